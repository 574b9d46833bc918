/*
 * Tests the rendering that turns traffic items (time, direction, bytes) into display text and log
 * text. Scripted Steps, timed as milliseconds after baseTime, go through decodeBufferForUi or
 * decodeBufferForLog with one RenderState. Its UTF-8 carries, ANSI filter, line-start flags and
 * last-item time link each call to the ones before. The cases cover control characters shown as
 * white squares, UTF-8 split across chunks, CR/LF folding with stamps after line breaks, automatic
 * breaks after a pause, hex output, the log's separate state and pending stamp, decoder reset, and
 * items with no valid time.
 */
#include "codec/rendering.h"
#include "settings/formatsetting.h"

#include <QTest>

namespace {

// One traffic item of a scripted sequence: direction, milliseconds after the base time, bytes.
struct Step
{
    // Holds rxData::Received or rxData::Sent, set by the rx and tx helpers.
    int kind;
    // Offset from baseTime in milliseconds, measured against the 100 ms auto-feed interval of
    // testFormat.
    int ms;
    QByteArray bytes;
};
using Steps = QList<Step>;

Step rx(int ms, const QByteArray &bytes)
{
    return {rxData::Received, ms, bytes};
}

Step tx(int ms, const QByteArray &bytes)
{
    return {rxData::Sent, ms, bytes};
}

// Every stamp in the expected strings comes from this time: the ss.zzz patterns give 07.000 plus
// the step's offset, for example 07.010 for 10 ms.
const QDateTime baseTime(QDate(2026, 3, 5), QTime(9, 5, 7, 0));

rxData itemOf(const Step &step)
{
    return {baseTime.addMSecs(step.ms), step.kind, step.bytes};
}

FormatSetting testFormat()
{
    FormatSetting format;
    // 100 ms is the pause that triggers automatic line breaks. The distinct R and T stamp patterns
    // let expected text show which direction was stamped.
    format.AutoFeedInterval = 100;
    format.RxTimeFormat = QStringLiteral("[R ss.zzz]");
    format.TxTimeFormat = QStringLiteral("[T ss.zzz]");
    format.LogFileTime = QStringLiteral("<%s.%z>");
    return format;
}

// Stands in for the logging module's pattern expansion; uses only the time it is given.
QString expandForTest(const QDateTime &time)
{
    return QLatin1Char('<') + time.toString(QStringLiteral("ss.zzz")) + QLatin1Char('>');
}

// U+25A1 is the white square that decodeText shows in place of control characters other than TAB,
// LF and CR.
const QString square = QString(QChar(0x25A1));

} // namespace

// Lets a list of Step serve as a QTest data column.
Q_DECLARE_METATYPE(Steps)

class tst_Rendering : public QObject
{
    Q_OBJECT

private slots:
    void decodeText_data();
    void decodeText();
    void decoderJoinsCharacterSplitAcrossChunks_data();
    void decoderJoinsCharacterSplitAcrossChunks();
    void insertStampAfterLineBreaks_data();
    void insertStampAfterLineBreaks();
    void display_data();
    void display();
    void log_data();
    void log();
    void displayAndLogDecodeIndependently();
    void resetDecodersDropsHalfCharacter();
    void stampCacheFollowsPatternChange();
    void itemWithoutTime();
};

void tst_Rendering::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain ASCII") << QByteArray("Hello, world") << "Hello, world";
    QTest::newRow("TAB LF CR are kept") << QByteArray("a\tb\r\n") << "a\tb\r\n";
    QTest::newRow("SOH becomes a white square") << QByteArray("\x01"
                                                              "A")
                                                << square + "A";
    QTest::newRow("NUL becomes a white square") << QByteArray(1, '\0') << square;
    QTest::newRow("ESC and DEL become white squares") << QByteArray("\x1b\x7f") << square + square;
    // C1 controls are replaced as well; NEL arrives as the two UTF-8 bytes C2 85 and becomes a
    // single square.
    QTest::newRow("C1 control NEL becomes a white square") << QByteArray("\xc2\x85") << square;
    QTest::newRow("multi-byte characters")
        << QByteArray("\xc3\xa9\xe4\xb8\xad") << QString::fromUtf8("\xc3\xa9\xe4\xb8\xad");
    // A byte that is not valid UTF-8 becomes U+FFFD, which is kept as it is rather than turned
    // into a square.
    QTest::newRow("invalid UTF-8 becomes a replacement character, not a square")
        << QByteArray("\xff") << QString(QChar(QChar::ReplacementCharacter));
}

void tst_Rendering::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Decoding with no state, through a QStringDecoder and through a Utf8Carry must give the same
    // text for a complete buffer.
    QCOMPARE(::decodeText(bytes), text);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QCOMPARE(::decodeText(bytes, &decoder), text);
    Utf8Carry carry;
    QCOMPARE(::decodeText(bytes, &carry), text);
}

void tst_Rendering::decoderJoinsCharacterSplitAcrossChunks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two-byte character") << QByteArray("a\xc3\xa9z");
    QTest::newRow("three-byte character") << QByteArray("a\xe4\xb8\xadz");
    QTest::newRow("four-byte character") << QByteArray("a\xf0\x9f\x98\x80z");
    // Invalid input shows one replacement per byte the decoder rejects, wherever the cut falls.
    QTest::newRow("lead byte after an unfinished character") << QByteArray("a\xcb\xcb\xcbz");
    QTest::newRow("three-byte lead cut short by another") << QByteArray("\xe4\xb8\xe4\xb8\xadz");
    QTest::newRow("unfinished character before ASCII") << QByteArray("\xf0\x9f\x98z");
    QTest::newRow("overlong and out-of-range leads") << QByteArray("\xc0\x80\xe0\x80\x80\xf8\x88z");
}

void tst_Rendering::decoderJoinsCharacterSplitAcrossChunks()
{
    QFETCH(QByteArray, bytes);
    const QString whole = QString::fromUtf8(bytes);
    // For every cut, decoding both halves through one Utf8Carry must equal QString::fromUtf8 of
    // the whole, including the number of replacement characters.
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        Utf8Carry carry;
        QString text = ::decodeText(bytes.left(cut), &carry);
        text += ::decodeText(bytes.mid(cut), &carry);
        QCOMPARE(text, whole);
    }
}

void tst_Rendering::insertStampAfterLineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The stamp S goes after each line break that has text after it; a break at the very end gets
    // none.
    QTest::newRow("no line break") << "abc"
                                   << "abc";
    QTest::newRow("empty text") << QString() << QString();
    QTest::newRow("final LF gets no stamp") << "a\nb\n"
                                            << "a\nSb\n";
    QTest::newRow("only a LF") << "\n"
                               << "\n";
    QTest::newRow("two LFs") << "\n\n"
                             << "\nS\n";
    // CR LF and LF CR each fold into one LF, and only the CR of the pair is removed. So LF CR CR
    // keeps the second CR, and CR CR LF keeps the first.
    QTest::newRow("CR LF becomes LF") << "a\r\nb"
                                      << "a\nSb";
    QTest::newRow("LF CR becomes LF") << "a\n\rb"
                                      << "a\nSb";
    QTest::newRow("CR LF CR LF is two breaks") << "a\r\n\r\nb"
                                               << "a\nS\nSb";
    QTest::newRow("CR LF CR is one break") << "a\r\n\rb"
                                           << "a\nSb";
    QTest::newRow("LF CR CR keeps one CR") << "a\n\r\rb"
                                           << "a\nS\rb";
    QTest::newRow("CR CR LF keeps the first CR") << "a\r\r\n"
                                                 << "a\r\n";
    // The first LF takes the CR as its partner, so the final LF is a second break and the stamp
    // goes between them.
    QTest::newRow("LF CR LF is two breaks") << "\n\r\n"
                                            << "\nS\n";
    QTest::newRow("lone CR remains") << "a\rb"
                                     << "a\rb";
    QTest::newRow("trailing CR LF") << "a\r\n"
                                    << "a\n";
}

void tst_Rendering::insertStampAfterLineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::insertStampAfterLineBreaks(text, QStringLiteral("S")), expected);
}

void tst_Rendering::display_data()
{
    QTest::addColumn<bool>("displayTime");
    QTest::addColumn<bool>("autoFeed");
    QTest::addColumn<int>("rxFormat");
    QTest::addColumn<int>("txFormat");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");

    const QByteArray hex1("\x01"), hex2("\x02"), hex3("\x03");

    // With auto feed, a text chunk 10 ms after the previous item joins its line, while one 200 ms
    // later starts with LF.
    QTest::newRow("text chunks within the interval join")
        << false << true << 2 << 2 << Steps{rx(0, "AB"), rx(10, "CD")} << QStringList{"AB", "CD"};
    QTest::newRow("text chunk after a pause starts a new line")
        << false << true << 2 << 2 << Steps{rx(0, "AB"), rx(200, "CD")}
        << QStringList{"AB", "\nCD"};
    // No extra LF is added when the previous output already ended with a line feed.
    QTest::newRow("pause after a line feed adds no extra line")
        << false << true << 2 << 2 << Steps{rx(0, "AB\n"), rx(200, "CD")}
        << QStringList{"AB\n", "CD"};
    QTest::newRow("pause is ignored without auto feed")
        << false << false << 2 << 2 << Steps{rx(0, "AB"), rx(200, "CD")} << QStringList{"AB", "CD"};
    // The sent x at 150 ms gets a break because 150 ms passed since AB; CD, 50 ms after x, joins
    // it.
    QTest::newRow("text pause is measured from the last item of any kind")
        << false << true << 2 << 2 << Steps{rx(0, "AB"), tx(150, "x"), rx(200, "CD")}
        << QStringList{"AB", "\nx", "CD"};
    // Hex measures from the last break, not the last item. At 80 ms there is no break, but at 160
    // ms there is one, although only 80 ms passed since 02.
    QTest::newRow("hex chunks break when the interval since the last break passed")
        << false << true << 1 << 2 << Steps{rx(0, hex1), rx(80, hex2), rx(160, hex3)}
        << QStringList{"01 ", "02 ", "\n03 "};
    // An item earlier than the previous one (3,600,000 ms, then 10 ms) counts as a pause and
    // starts a new line; the item at 20 ms joins.
    QTest::newRow("hex chunk after the clock went back starts a new line")
        << false << true << 1 << 2 << Steps{rx(3600000, hex1), rx(10, hex2), rx(20, hex3)}
        << QStringList{"01 ", "\n02 ", "03 "};
    QTest::newRow("text chunk after the clock went back starts a new line")
        << false << true << 2 << 2 << Steps{rx(3600000, "AB"), rx(10, "CD"), rx(20, "EF")}
        << QStringList{"AB", "\nCD", "EF"};
    QTest::newRow("hex chunks stay on one line without auto feed")
        << false << false << 1 << 2 << Steps{rx(0, hex1), rx(500, hex2)}
        << QStringList{"01 ", "02 "};
    // A sent hex frame gets LF before it because the line held text, and LF after it, so the next
    // received text starts a fresh line.
    QTest::newRow("sent hex frame is shown on its own line")
        << false << false << 2 << 1 << Steps{rx(0, "ab"), tx(10, "\x01\x02"), rx(20, "cd")}
        << QStringList{"ab", "\n01 02 \n", "cd"};
    QTest::newRow("sent text at line start is shown as is")
        << false << false << 2 << 2 << Steps{tx(0, "AT"), rx(10, "OK")} << QStringList{"AT", "OK"};
    // Each line is stamped with its item's time. The trailing LF leaves the next line unstamped
    // until c arrives and is stamped 07.010.
    QTest::newRow("received text is stamped per line; the final LF waits for the next item")
        << true << false << 2 << 2 << Steps{rx(0, "a\nb\n"), rx(10, "c")}
        << QStringList{"[R 07.000]a\n[R 07.000]b\n", "[R 07.010]c"};
    QTest::newRow("received CR LF shows as LF, a lone CR remains")
        << true << false << 2 << 2 << Steps{rx(0, "a\r\nb\rc")}
        << QStringList{"[R 07.000]a\n[R 07.000]b\rc"};
    // The CR already shown stays in the first chunk's output; the LF opening the next chunk is
    // output as the break, and b gets that chunk's stamp.
    QTest::newRow("CR LF pair split across chunks")
        << true << false << 2 << 2 << Steps{rx(0, "a\r"), rx(10, "\nb")}
        << QStringList{"[R 07.000]a\r", "\n[R 07.010]b"};
    // The LF ended the first line. The CR opening the next chunk comes after the new line's stamp
    // instead of folding into the break.
    QTest::newRow("LF CR pair split across chunks")
        << true << false << 2 << 2 << Steps{rx(0, "a\n"), rx(10, "\rb")}
        << QStringList{"[R 07.000]a\n", "[R 07.010]\rb"};
    // With stamps on, text gets no pause break: CD joins AB 200 ms later and carries no stamp.
    QTest::newRow("stamped text ignores auto feed")
        << true << true << 2 << 2 << Steps{rx(0, "AB"), rx(200, "CD")}
        << QStringList{"[R 07.000]AB", "CD"};
    // Stamped hex still breaks by interval, and each new line carries the time of the item that
    // starts it.
    QTest::newRow("stamped hex breaks into stamped lines by the interval")
        << true << false << 1 << 2 << Steps{rx(0, hex1), rx(50, hex2), rx(200, hex3)}
        << QStringList{"[R 07.000]01 ", "02 ", "\n[R 07.200]03 "};
    QTest::newRow("stamped sent text goes on its own stamped lines")
        << true << false << 2 << 2 << Steps{rx(0, "x"), tx(10, "a\nb")}
        << QStringList{"[R 07.000]x", "\n[T 07.010]a\n[T 07.010]b"};
    QTest::newRow("stamped sent hex ends its line")
        << true << false << 2 << 1 << Steps{tx(0, "\x01\x02"), rx(5, "y")}
        << QStringList{"[T 07.000]01 02 \n", "[R 07.005]y"};
    // A lone lead byte shows nothing. The next chunk shows the whole character, with no pause
    // break added before it.
    QTest::newRow("UTF-8 character split across chunks shows whole once")
        << false << true << 2 << 2 << Steps{rx(0, "\xc3"), rx(300, "\xa9")}
        << QStringList{"", QString::fromUtf8("\xc3\xa9")};
    // The single stamp takes the time of the chunk that completes the character, 07.010.
    QTest::newRow("stamped UTF-8 character split across chunks gets one stamp")
        << true << false << 2 << 2 << Steps{rx(0, "\xe4\xb8"), rx(10, "\xad\n")}
        << QStringList{"", QString::fromUtf8("[R 07.010]\xe4\xb8\xad\n")};
    QTest::newRow("control characters show as white squares, TAB unchanged")
        << false << false << 2 << 2 << Steps{rx(0, "\x01\tA")} << QStringList{square + "\tA"};
    // Received code 3 and sent code 0 match no format, so each item yields an empty string.
    QTest::newRow("unknown format code renders nothing")
        << false << false << 3 << 0 << Steps{rx(0, "A"), tx(1, "B")} << QStringList{"", ""};
}

void tst_Rendering::display()
{
    QFETCH(bool, displayTime);
    QFETCH(bool, autoFeed);
    QFETCH(int, rxFormat);
    QFETCH(int, txFormat);
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);

    FormatSetting format = testFormat();
    format.DisplayMsgTime = displayTime;
    format.RxAutoFeedLine = autoFeed;
    format.ReceiveMsgForamt = rxFormat;
    format.SendMsgFormat = txFormat;
    RenderState state;
    QStringList shown;
    for (const Step &step : steps)
        shown.append(decodeBufferForUi(itemOf(step), format, state));
    QCOMPARE(shown, expected);
    const QString all = shown.join(QString());
    // After any non-empty output, isEndWithLineFeed must match whether the text ends with LF, and
    // lastDataMs must hold the key of the last item's time.
    if (!all.isEmpty())
        QCOMPARE(state.isEndWithLineFeed, all.endsWith(QLatin1Char('\n')));
    QCOMPARE(state.lastDataMs, RenderState::timeKey(itemOf(steps.last()).time));
}

void tst_Rendering::log_data()
{
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<bool>("pendingStamp");
    QTest::addColumn<bool>("lineStart");
    QTest::addColumn<bool>("autoFeed");
    QTest::addColumn<int>("rxFormat");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");

    const QByteArray hex1("\x01"), hex2("\x02"), hex3("\x03");

    // The log adds no pause break for text. For hex it keeps its own interval, so 03 at 200 ms
    // breaks while 02 at 50 ms joins.
    QTest::newRow("received text without stamps gets no automatic line feed")
        << false << false << true << true << 2 << Steps{rx(0, "AB"), rx(200, "CD")}
        << QStringList{"AB", "CD"};
    QTest::newRow("received hex without stamps breaks by the log's own interval")
        << false << false << true << true << 1 << Steps{rx(0, hex1), rx(50, hex2), rx(200, hex3)}
        << QStringList{"01 ", "02 ", "\n03 "};
    // When the line is not at start, the pending stamp is the first line's only stamp. At line
    // start the line also gets its own stamp, giving two.
    QTest::newRow("stamped received text, first item after opening carries the pending stamp")
        << true << true << false << false << 2 << Steps{rx(0, "a\nb\n"), rx(10, "c")}
        << QStringList{"<07.000>a\n<07.000>b\n", "<07.010>c"};
    QTest::newRow("pending stamp goes before an already stamped line")
        << true << true << true << false << 2 << Steps{rx(0, "a")}
        << QStringList{"<07.000><07.000>a"};
    // A sent item does not use up the pending stamp; the next received item gets both the pending
    // stamp and its own.
    QTest::newRow("pending stamp is only for received items")
        << true << true << true << false << 2 << Steps{tx(0, "s\n"), rx(10, "r")}
        << QStringList{"<07.000>s\n", "<07.010><07.010>r"};
    // Without timestamps the pending stamp is cleared without ever being written.
    QTest::newRow("pending stamp is not written without timestamps")
        << false << true << true << false << 2 << Steps{rx(0, "a"), rx(5, "b")}
        << QStringList{"a", "b"};
    // Stamped hex in the log opens with LF even on the first item, then breaks by interval with a
    // fresh stamp.
    QTest::newRow("stamped received hex always starts a new line")
        << true << false << true << false << 1 << Steps{rx(0, hex1), rx(50, hex2), rx(200, hex3)}
        << QStringList{"\n<07.000>01 ", "02 ", "\n<07.200>03 "};
    QTest::newRow("sent item mid-line goes on a new line")
        << false << false << true << false << 2 << Steps{rx(0, "x"), tx(10, "y")}
        << QStringList{"x", "\ny"};
    // CR LF in sent text is folded to LF in the log as well.
    QTest::newRow("stamped sent text") << true << false << true << false << 2
                                       << Steps{tx(0, "AT\r\n")} << QStringList{"<07.000>AT\n"};
    QTest::newRow("UTF-8 character split across chunks is logged whole once")
        << false << false << true << false << 2 << Steps{rx(0, "\xc3"), rx(10, "\xa9")}
        << QStringList{"", QString::fromUtf8("\xc3\xa9")};
}

void tst_Rendering::log()
{
    QFETCH(bool, timestamps);
    QFETCH(bool, pendingStamp);
    QFETCH(bool, lineStart);
    QFETCH(bool, autoFeed);
    QFETCH(int, rxFormat);
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);

    FormatSetting format = testFormat();
    format.LogTimestampEnabled = timestamps;
    format.RxAutoFeedLine = autoFeed;
    format.ReceiveMsgForamt = rxFormat;
    format.DisplayMsgTime = !timestamps; // the display's switch must not matter for the log
    RenderState state;
    state.logPendingStamp = pendingStamp;
    state.logLineStart = lineStart;
    QStringList logged;
    for (const Step &step : steps)
        logged.append(decodeBufferForLog(itemOf(step), format, state, expandForTest));
    QCOMPARE(logged, expected);
    // logLineStart must follow whether the logged text ends with LF, and the pending stamp must be
    // cleared after the items are processed.
    QCOMPARE(state.logLineStart, logged.join(QString()).endsWith(QLatin1Char('\n')));
    QVERIFY(!state.logPendingStamp);
}

void tst_Rendering::displayAndLogDecodeIndependently()
{
    FormatSetting format = testFormat();
    RenderState state;
    QString shown, logged;
    // The display and the log each keep their own UTF-8 carry. Feeding the same three chunks to
    // both must give the whole character once in each.
    for (const QByteArray &chunk : {QByteArray("x\xe4"), QByteArray("\xb8"), QByteArray("\xad")}) {
        const rxData item{baseTime, rxData::Received, chunk};
        shown += decodeBufferForUi(item, format, state);
        logged += decodeBufferForLog(item, format, state, expandForTest);
    }
    QCOMPARE(shown, QString::fromUtf8("x\xe4\xb8\xad"));
    QCOMPARE(logged, shown);
}

void tst_Rendering::resetDecodersDropsHalfCharacter()
{
    FormatSetting format = testFormat();
    RenderState state;
    // This leaves half a character in the display carry and an open CSI in the ANSI filter.
    // resetDecoders must drop both, so A then decodes on its own.
    decodeBufferForUi({baseTime, rxData::Received, "\xe4\xb8"}, format, state);
    filterAnsiEscapes("\x1b[", state.ansiFilter);
    state.resetDecoders();
    QCOMPARE(state.ansiFilter.state, 0);
    QCOMPARE(decodeBufferForUi({baseTime, rxData::Received, "A"}, format, state),
             QStringLiteral("A"));
}

void tst_Rendering::stampCacheFollowsPatternChange()
{
    FormatSetting format = testFormat();
    format.DisplayMsgTime = true;
    RenderState state;
    QCOMPARE(decodeBufferForUi({baseTime, rxData::Received, "a\n"}, format, state),
             QStringLiteral("[R 07.000]a\n"));
    // A pattern change between calls takes effect at once: the minutes of baseTime give (05), and
    // the stamp cached from the old pattern is not reused.
    format.RxTimeFormat = QStringLiteral("(mm)");
    QCOMPARE(decodeBufferForUi({baseTime, rxData::Received, "b\n"}, format, state),
             QStringLiteral("(05)b\n"));
}

void tst_Rendering::itemWithoutTime()
{
    // No stamp text and no pause can be taken from it, but the bytes are shown.
    FormatSetting format = testFormat();
    format.DisplayMsgTime = true;
    format.ReceiveMsgForamt = MsgHex;
    RenderState state;
    decodeBufferForUi(itemOf(rx(0, "a")), format, state);
    // An item with an invalid time is shown without a stamp and starts a new line. The next item
    // with a valid time also breaks and is stamped 07.001.
    QCOMPARE(decodeBufferForUi({QDateTime(), rxData::Received, "\x01"}, format, state),
             QStringLiteral("\n01 "));
    QCOMPARE(decodeBufferForUi(itemOf(rx(1, "\x02")), format, state),
             QStringLiteral("\n[R 07.001]02 "));
}

QTEST_GUILESS_MAIN(tst_Rendering)
#include "tst_rendering.moc"
