// The port panel's logic that needs no widget: traffic queue, drain slices, display batching,
// pane text shaping, send history, line-by-line cursor and console text.

#include "codec/rendering.h"
#include "panel/consoletext.h"
#include "panel/displaybatch.h"
#include "panel/linebylinecursor.h"
#include "panel/panetextshaper.h"
#include "panel/sendhistory.h"
#include "panel/trafficdrain.h"
#include "panel/trafficqueue.h"
#include "settings/formatsetting.h"

#include <QtTest>

namespace {
// The fixed base time plus msecs makes item timestamps deterministic and lets tests order items.
rxData received(const QByteArray &bytes, qint64 msecs = 0)
{
    return rxData{QDateTime::fromMSecsSinceEpoch(1700000000000 + msecs), rxData::Received, bytes};
}

// Makes line feeds visible in failure output and lets the expected strings in shapeForPane_data be
// written with <lf>.
QString visible(QString text)
{
    text.replace(QLatin1Char('\n'), QStringLiteral("<lf>"));
    return text;
}
} // namespace

class TestPanelLogic : public QObject
{
    Q_OBJECT
private slots:
    void queueCountsBytes();
    void datagramLimitDropsAndCounts();
    void datagramLimitTakesOneOversizedItem();

    void batchRules_data();
    void batchRules();
    void colouredBatchKeepsRunsApart();

    void shapeForPane_data();
    void shapeForPane();
    void shapingCarriesBlockLengthAcrossCalls();

    void drainStopsAtCharacterLimit();
    void drainRendersLogOnlyWhenAsked();
    void drainKeepsChunkBoundaryState();

    void historyMovesDuplicateToFront();
    void historyKeepsAtMost257();
    void historyUpperCasesHex();
    void historyLabel_data();
    void historyLabel();

    void lineByLine_data();
    void lineByLine();

    void consoleText_data();
    void consoleText();
    void consoleTextSameWhereverCut_data();
    void consoleTextSameWhereverCut();
};

// bytes() is the sum of the queued payloads: 3 + 2 = 5, then 2 once "abc" is taken, then 0 after
// clear().
void TestPanelLogic::queueCountsBytes()
{
    TrafficQueue queue;
    queue.append(received("abc"));
    queue.append(received("de"));
    QCOMPARE(queue.bytes(), 5);
    QCOMPARE(queue.takeFirst().bytes, QByteArray("abc"));
    QCOMPARE(queue.bytes(), 2);
    queue.clear();
    QVERIFY(queue.isEmpty());
    QCOMPARE(queue.bytes(), 0);
}

// appendWithin accepts an item only while the queued total stays within the limit: 6 + 4 reaches
// exactly 10, the 3 and the 1 are refused and counted as 4 dropped bytes in 2 items, and after the
// 6-byte item is taken 4 + 5 = 9 fits.
void TestPanelLogic::datagramLimitDropsAndCounts()
{
    TrafficQueue queue;
    QVERIFY(queue.appendWithin(received(QByteArray(6, 'a')), 10));
    QVERIFY(queue.appendWithin(received(QByteArray(4, 'b')), 10));
    QVERIFY(!queue.appendWithin(received(QByteArray(3, 'c')), 10));
    QVERIFY(!queue.appendWithin(received(QByteArray(1, 'd')), 10));
    QCOMPARE(queue.bytes(), 10);
    QCOMPARE(queue.droppedBytes(), 4);
    QCOMPARE(queue.droppedItems(), 2);
    queue.takeFirst();
    QVERIFY(queue.appendWithin(received(QByteArray(5, 'e')), 10));
}

// An item larger than the whole limit still goes into an empty queue and is not counted as
// dropped.
void TestPanelLogic::datagramLimitTakesOneOversizedItem()
{
    TrafficQueue queue;
    QVERIFY(queue.appendWithin(received(QByteArray(50, 'x')), 10));
    QCOMPARE(queue.droppedBytes(), 0);
}

// Each row gives the items added in order, whether the display starts at a line start, the
// expected text of the single run, and the line-start state after the last item.
void TestPanelLogic::batchRules_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("startsAtLineStart");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("endsAtLineStart");

    QTest::newRow("lone LF at a line start inserts nothing")
        << QStringList{QStringLiteral("\n")} << true << QString() << true;
    QTest::newRow("lone LF after text ends the line")
        << QStringList{QStringLiteral("\n")} << false << QStringLiteral("\n") << true;
    QTest::newRow("line then lone LF inserts one break")
        << QStringList{QStringLiteral("ab\n"), QStringLiteral("\n")} << false
        << QStringLiteral("ab\n") << true;
    QTest::newRow("CR is dropped without colours")
        << QStringList{QStringLiteral("a\r\nb\r")} << true << QStringLiteral("a\nb") << false;
    QTest::newRow("CR LF alone counts as a line end after dropping CR")
        << QStringList{QStringLiteral("x"), QStringLiteral("\r\n")} << false
        << QStringLiteral("x\n") << true;
    QTest::newRow("items join into one run")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c\n")} << true
        << QStringLiteral("abc\n") << true;
}

void TestPanelLogic::batchRules()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, startsAtLineStart);
    QFETCH(QString, expected);
    QFETCH(bool, endsAtLineStart);

    DisplayBatch batch;
    // With colours off, items of the same kind merge and CR is dropped, so these rows produce at
    // most one run.
    batch.reset(false);
    bool lineStart = startsAtLineStart;
    for (const QString &text : texts) {
        const bool before = lineStart;
        lineStart = text.endsWith(QLatin1Char('\n')); // what the renderer reports
        batch.add(rxData::Received, text, before, lineStart);
    }
    QVERIFY(batch.runCount() <= 1);
    const QString all = batch.isEmpty() ? QString() : batch.run(0).text;
    QCOMPARE(visible(all), visible(expected));
    QCOMPARE(lineStart, endsAtLineStart);
}

void TestPanelLogic::colouredBatchKeepsRunsApart()
{
    // With colours on, a change of kind starts a new run: two received items merge, the sent item
    // stands alone, and the last received item opens a third run.
    DisplayBatch batch;
    batch.reset(true);
    bool lineStart = true;
    batch.add(rxData::Received, QStringLiteral("a\r"), false, lineStart);
    batch.add(rxData::Received, QStringLiteral("b"), false, lineStart);
    batch.add(rxData::Sent, QStringLiteral("c\n"), false, lineStart);
    batch.add(rxData::Received, QStringLiteral("d"), false, lineStart);
    QCOMPARE(batch.runCount(), 3);
    QCOMPARE(batch.run(0).text, QStringLiteral("a\nb")); // with colours a CR breaks the line
    QCOMPARE(batch.run(1).kind, int(rxData::Sent));
    QCOMPARE(batch.run(2).text, QStringLiteral("d"));

    // A new batch reuses the runs from the start.
    batch.reset(true);
    QVERIFY(batch.isEmpty());
    batch.add(rxData::Sent, QStringLiteral("e"), false, lineStart);
    QCOMPARE(batch.runCount(), 1);
    QCOMPARE(batch.run(0).text, QStringLiteral("e"));
}

void TestPanelLogic::shapeForPane_data()
{
    QTest::addColumn<QString>("text");
    // maxBlock is the longest block the pane may hold before a line break is inserted.
    QTest::addColumn<int>("maxBlock");
    QTest::addColumn<QString>("expected");

    QTest::newRow("LF stays a line break")
        << QStringLiteral("ab\ncd\n") << 4096 << QStringLiteral("ab<lf>cd<lf>");
    QTest::newRow("CR LF and lone CR are one break each")
        << QStringLiteral("a\r\nb\rc") << 4096 << QStringLiteral("a<lf>b<lf>c");
    // With a limit of 16, each of the first four blocks is 12 characters long and ends right after
    // a space.
    QTest::newRow("long line breaks after a space near the limit")
        << QStringLiteral("0A 1B 2C 3D 4E 5F 6A 7B 8C 9D AA BB CC DD EE FF 00 11 22 ")
        << 16
        << QStringLiteral("0A 1B 2C 3D <lf>4E 5F 6A 7B <lf>8C 9D AA BB <lf>CC DD EE FF <lf>00 11 22 ");
    // The space would allow a break, but the line feed right after it already ends the block, so
    // only one break appears.
    QTest::newRow("a space near the limit before a line end adds no empty line")
        << QStringLiteral("aaaaaaaaaaa \nb") << 16 << QStringLiteral("aaaaaaaaaaa <lf>b");
    // A paragraph separator, CR LF and a lone CR each become exactly one line feed.
    QTest::newRow("breaks deep in long runs")
        << QString(20, QLatin1Char('a')) + QChar(QChar::ParagraphSeparator) + QString(11, QLatin1Char('b'))
               + QStringLiteral("\r\n") + QString(9, QLatin1Char('c')) + QStringLiteral("\rd")
        << 4096
        << QString(20, QLatin1Char('a')) + QStringLiteral("<lf>") + QString(11, QLatin1Char('b'))
               + QStringLiteral("<lf>") + QString(9, QLatin1Char('c')) + QStringLiteral("<lf>d");
    // Without spaces the text is cut exactly at the limit: 40 characters become blocks of 16, 16
    // and 8.
    QTest::newRow("long line without spaces breaks at the limit")
        << QString(40, QLatin1Char('x')) << 16
        << QString(16, QLatin1Char('x')) + QStringLiteral("<lf>") + QString(16, QLatin1Char('x'))
               + QStringLiteral("<lf>") + QString(8, QLatin1Char('x'));
}

void TestPanelLogic::shapeForPane()
{
    QFETCH(QString, text);
    QFETCH(int, maxBlock);
    QFETCH(QString, expected);

    PaneShapeOptions options;
    options.maxBlockLength = maxBlock;
    int blockLength = 0;
    // blockLength is both read and updated: it is the length of the current block so far, and 0
    // here means the text starts a fresh block.
    const QString shaped = ::shapeForPane(text, blockLength, options);
    QCOMPARE(visible(shaped), expected);
    // Nothing but line breaks is added or changed, also when appending to earlier text.
    QString appended = QStringLiteral("x");
    int appendedLength = 0;
    // Appending must give the same result as shaping on its own, followed by concatenation.
    appendShapedText(appended, text, appendedLength, options);
    QCOMPARE(appended, QStringLiteral("x") + shaped);
    // Removing every line-end character from both the input and the output shows that shaping only
    // adds breaks or converts them.
    QString back = shaped;
    back.remove(QLatin1Char('\n'));
    QString plain = text;
    plain.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QChar(QChar::ParagraphSeparator));
    QCOMPARE(back, plain);
}

void TestPanelLogic::shapingCarriesBlockLengthAcrossCalls()
{
    PaneShapeOptions options;
    options.maxBlockLength = 16;
    // A block already 14 long takes two more characters before the break, and "cd" leaves
    // blockLength at 2.
    int blockLength = 14;
    QCOMPARE(visible(::shapeForPane(QStringLiteral("abcd"), blockLength, options)),
             QStringLiteral("ab<lf>cd"));
    QCOMPARE(blockLength, 2);
}

void TestPanelLogic::drainStopsAtCharacterLimit()
{
    FormatSetting format;
    RenderState state;
    TrafficQueue queue;
    for (int i = 0; i < 10; ++i)
        queue.append(received(QByteArray(100, 'a'), i));
    DrainLimits limits;
    limits.maxDisplayCharacters = 250;
    limits.renderLog = false;
    DisplayBatch batch;
    batch.reset(false);
    // The character limit is checked after each whole item: two items make 200 characters, the
    // third takes the batch to 300 and stops the drain, so a batch can pass the limit by up to one
    // item.
    DrainResult result = drainTraffic(queue, format, state, {}, limits, batch);
    QCOMPARE(result.items, 3);
    QCOMPARE(queue.size(), 7);
    QCOMPARE(batch.characters(), 300);

    // A negative limit drains everything left, here the remaining 7 items.
    limits.maxDisplayCharacters = -1;
    result = drainTraffic(queue, format, state, {}, limits, batch);
    QCOMPARE(result.items, 7);
    QVERIFY(queue.isEmpty());
}

void TestPanelLogic::drainRendersLogOnlyWhenAsked()
{
    FormatSetting format;
    RenderState state;
    TrafficQueue queue;
    queue.append(received("hello\n"));
    DrainLimits limits;
    limits.renderLog = false;
    DisplayBatch batch;
    // Log text is rendered only when renderLog is set; only the second drain's item, "again\n",
    // shows up in its log.
    QVERIFY(drainTraffic(queue, format, state, {}, limits, batch).log.isEmpty());
    queue.append(received("again\n"));
    limits.renderLog = true;
    QCOMPARE(drainTraffic(queue, format, state, {}, limits, batch).log, QStringLiteral("again\n"));
}

void TestPanelLogic::drainKeepsChunkBoundaryState()
{
    // A UTF-8 character split between two items, and a line start carried across drains.
    FormatSetting format;
    RenderState state;
    state.isEndWithLineFeed = true;
    TrafficQueue queue;
    // The trailing byte begins a two-byte character; the state holds it until the next item
    // completes it.
    queue.append(received("a\xC3"));
    DrainLimits limits;
    DisplayBatch batch;
    batch.reset(false);
    drainTraffic(queue, format, state, {}, limits, batch);
    const QString first = batch.run(0).text;
    queue.append(received("\xA9\n", 1));
    // A lone line feed arriving when the text already ends a line adds nothing, so the joined
    // output holds one line feed and the state stays at a line end.
    queue.append(received("\n", 2));
    batch.reset(false);
    drainTraffic(queue, format, state, {}, limits, batch);
    QCOMPARE(first + batch.run(0).text, QStringLiteral("a\u00e9\n"));
    QVERIFY(state.isEndWithLineFeed);
}

void TestPanelLogic::historyMovesDuplicateToFront()
{
    SendHistory history;
    history.addText(QStringLiteral("a"));
    history.addText(QStringLiteral("b"));
    // Adding an existing entry again moves it to the front instead of adding a duplicate.
    history.addText(QStringLiteral("a"));
    QCOMPARE(history.entries(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestPanelLogic::historyKeepsAtMost257()
{
    SendHistory history;
    for (int i = 0; i < 257; ++i)
        history.addText(QString::number(i));
    QCOMPARE(history.entries().size(), 257);
    history.addText(QStringLiteral("new"));
    QCOMPARE(history.entries().size(), 257);
    QCOMPARE(history.entries().first(), QStringLiteral("new"));
    QCOMPARE(history.entries().last(), QStringLiteral("1")); // "0", the oldest, went
    // At 257, an entry already listed still costs the oldest one.
    history.addText(QStringLiteral("100"));
    QCOMPARE(history.entries().size(), 256);
    QCOMPARE(history.entries().first(), QStringLiteral("100"));
}

void TestPanelLogic::historyUpperCasesHex()
{
    SendHistory history;
    // Hex entries are upper-cased as a whole, including the comment text, so entries that differ
    // only in case count as duplicates.
    history.addHex(QStringLiteral("0a ff // reply"));
    history.addHex(QStringLiteral("0A FF // REPLY"));
    QCOMPARE(history.entries(), QStringList{QStringLiteral("0A FF // REPLY")});
}

void TestPanelLogic::historyLabel_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("shown");
    QTest::newRow("79 characters shown whole") << 79 << 79;
    QTest::newRow("80 characters shown as 80") << 80 << 80;
    QTest::newRow("100 characters cut to 80") << 100 << 80;
}

void TestPanelLogic::historyLabel()
{
    QFETCH(int, length);
    QFETCH(int, shown);
    // Labels keep at most 80 characters of the entry.
    QCOMPARE(SendHistory::label(QString(length, QLatin1Char('x'))).size(), shown);
}

void TestPanelLogic::lineByLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The cursor returns the next line on each call and starts over at the first line after the
    // last one; an empty line between two line feeds is returned as an empty string.
    QTest::newRow("A LF LF B sends A, nothing, B, A")
        << QStringLiteral("A\n\nB")
        << QStringList{QStringLiteral("A"), QString(), QStringLiteral("B"), QStringLiteral("A")};
    QTest::newRow("trailing LF gives a last empty line")
        << QStringLiteral("x\n") << QStringList{QStringLiteral("x"), QString(), QStringLiteral("x")};
    QTest::newRow("single line repeats")
        << QStringLiteral("only") << QStringList{QStringLiteral("only"), QStringLiteral("only")};
}

void TestPanelLogic::lineByLine()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    LineByLineCursor cursor;
    QStringList got;
    for (int i = 0; i < expected.size(); ++i)
        got << cursor.next(text);
    QCOMPARE(got, expected);
}

void TestPanelLogic::consoleText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("expected");
    // In these rows a format of 2 is text and 1 is hex, as the row names say.
    QTest::newRow("text: CR LF and LF CR become LF, lone CR dropped")
        << QByteArray("a\r\nb\n\rc\rd") << 2 << QString() << QStringLiteral("a\nb\ncd");
    // The control byte becomes a white square, while the tab is kept as it is.
    QTest::newRow("text: control characters made visible")
        << QByteArray("\x01x\t") << 2 << QString() << QStringLiteral("\u25A1x\t");
    // The time is formatted from the fixed time below and written after each line feed, so hh:mm
    // gives 09:05.
    QTest::newRow("text: time after every LF")
        << QByteArray("a\nb\n") << 2 << QStringLiteral("[hh:mm]")
        << QStringLiteral("a\n[09:05]b\n[09:05]");
    // Each byte is written as two upper-case hex digits followed by a space.
    QTest::newRow("hex") << QByteArray("\x01\xff") << 1 << QString() << QStringLiteral("01 FF ");
}

void TestPanelLogic::consoleText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(QString, timeFormat);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2026, 3, 5), QTime(9, 5, 7));
    QCOMPARE(consoleTrafficText(bytes, format, timeFormat, now), expected);
}

// The transport cuts a stream anywhere; the console's text must not depend on where.
void TestPanelLogic::consoleTextSameWhereverCut_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("expected");
    QTest::newRow("character split after its lead bytes")
        << QByteArray("\xE2\x82") << QByteArray("\xAC") << QStringLiteral("\u20AC");
    QTest::newRow("four-byte character split after its lead byte")
        << QByteArray("a\xF0") << QByteArray("\x9F\x98\x80" "b") << QStringLiteral("a\U0001F600b");
    // An unfinished character followed by another lead byte: both are broken, neither is lost.
    QTest::newRow("lead byte after an unfinished character")
        << QByteArray("\xCB") << QByteArray("\xCBx") << QStringLiteral("\uFFFD\uFFFDx");
    QTest::newRow("unfinished character followed by plain text")
        << QByteArray("\xE2\x82") << QByteArray("x") << QStringLiteral("\uFFFD\uFFFDx");
}

void TestPanelLogic::consoleTextSameWhereverCut()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2026, 3, 5), QTime(9, 5, 7));
    QCOMPARE(consoleTrafficText(first + second, 2, QString(), now), expected);
    // The carry holds the unfinished trailing bytes of one call for the next, so the text cut in
    // two must equal the text decoded in one call.
    Utf8Carry carry;
    QString cut = consoleTrafficText(first, 2, QString(), now, &carry);
    cut += consoleTrafficText(second, 2, QString(), now, &carry);
    QCOMPARE(cut, expected);
}

QTEST_GUILESS_MAIN(TestPanelLogic)
#include "tst_panellogic.moc"
