/*
 * Checks that a PaneSearchIndex watching a PaneText keeps the same match positions that a full
 * rescan of every held line finds. After each batch of appends, front trims and clears, update()
 * brings the index up to date, and its list is compared to referenceMatches. Between updates,
 * dropTrimmed() removes matches whose text is gone. The anchor moves with text edits without any
 * update call, and a new pattern makes update() search all held text again.
 */
#include "panel/panesearchindex.h"

#include "panel/panetext.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// What a reader stepping through every line held finds: each line's occurrences left to right,
// without overlap, none across a line's end.
QList<qint64> referenceMatches(const PaneText &text, const QString &keyword, Qt::CaseSensitivity cs)
{
    QList<qint64> positions;
    // An empty keyword matches nothing, so the index must report no matches either.
    if (keyword.isEmpty())
        return positions;
    for (qint64 line = text.firstLine(); line < text.endLine(); ++line) {
        const QStringView lineText = text.lineText(line);
        // Each search resumes after the previous hit, so "aa" in "aaaa" finds 0 and 2, not 1. Each
        // line is searched alone, so no hit spans a line end.
        for (qsizetype hit = lineText.indexOf(keyword, 0, cs); hit >= 0;
             hit = lineText.indexOf(keyword, hit + keyword.size(), cs)) {
            positions.append(text.lineStart(line) + hit);
        }
    }
    return positions;
}

// Edits: "+text" appends, "-n" trims n characters from the front, "c" clears; "-1|+x" makes
// several edits in a row.
void apply(PaneText &text, const QString &edits)
{
    // Anything starting with neither '+' nor '-', such as "c", clears.
    for (const QString &edit : edits.split(QLatin1Char('|'))) {
        if (edit.startsWith(QLatin1Char('+')))
            text.append(edit.mid(1));
        else if (edit.startsWith(QLatin1Char('-')))
            text.trimFront(edit.mid(1).toLongLong());
        else
            text.clear();
    }
}
} // namespace

class TestPaneSearchIndex : public QObject
{
    Q_OBJECT
private slots:
    void followsAppendsAndTrims_data();
    void followsAppendsAndTrims();
    void randomStreamMatchesFullSearch_data();
    void randomStreamMatchesFullSearch();
    void dropTrimmedLeavesOnlyTextHeld();
    void anchorFollowsEdits_data();
    void anchorFollowsEdits();
    void newPatternSearchesEverything();
};

void TestPaneSearchIndex::followsAppendsAndTrims_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("keyword split across two appends")
        << "ERR" << true << QStringList{"+ok\nE", "+R", "+R 1\n"};
    QTest::newRow("partial line extended by the next drain")
        << "abc" << true << QStringList{"+xxab", "+cxxabc", "+\nabc"};
    QTest::newRow("trim through a match drops it")
        << "ERR" << true << QStringList{"+xERRy\nERR\n", "-2"};
    QTest::newRow("trim mid-line keeps the later match on that line")
        << "ERR" << true << QStringList{"+ab ERR cd ERR\nERR\n", "-5", "+ERR"};
    QTest::newRow("trim across several lines")
        << "a" << true << QStringList{"+a\nb\na\nb\n", "-5", "+a\n"};
    // "aaa" has one hit, at 0; one more 'a' makes "aaaa" with hits at 0 and 2; "aaaaa" still has 0
    // and 2, and the new line adds one at 6.
    QTest::newRow("matches are taken left to right without overlap")
        << "aa" << true << QStringList{"+aaa", "+a", "+a\naa"};
    // "aaaaa" has hits at 0 and 2. After trimming one character the line starts at 1, and a rescan
    // finds 1 and 3, so the index cannot simply keep 2.
    QTest::newRow("trim inside an overlapping run")
        << "aa" << true << QStringList{"+aaaaa", "-1", "+a"};
    QTest::newRow("trim inside an overlapping run on a finished line")
        << "aa" << true << QStringList{"+aaaaa\naaa\n", "-1", "-1", "+aa"};
    // The second step trims and appends before one update, as between two drains.
    QTest::newRow("trim and append between two updates")
        << "aba" << true << QStringList{"+ababa\nab", "-1|+a\nababa"};
    QTest::newRow("case-insensitive") << "ok" << false << QStringList{"+OK ok Ok\n", "+oK"};
    QTest::newRow("clearing empties, new text is found again")
        << "ERR" << true << QStringList{"+ERR\nERR", "c", "+x ERR"};
    // The keyword holds a line end, and hits never cross one, so no hit is ever expected.
    QTest::newRow("no match across a line's end")
        << "a\nb" << true << QStringList{"+a\nb a\nb\n", "+a", "+\nb"};
    QTest::newRow("trim of the whole text") << "x" << true << QStringList{"+xx\nx", "-5", "+x"};
}

void TestPaneSearchIndex::followsAppendsAndTrims()
{
    QFETCH(QString, keyword);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, steps);
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;

    PaneText text;
    PaneSearchIndex index(text);
    index.setPattern(keyword, cs);
    for (const QString &step : std::as_const(steps)) {
        apply(text, step);
        // update() catches up on everything since the last call, and the list must equal the full
        // search after every step.
        index.update();
        QCOMPARE(index.matchPositions(), referenceMatches(text, keyword, cs));
    }
}

void TestPaneSearchIndex::randomStreamMatchesFullSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("short keyword") << "ab" << true << 1u;
    QTest::newRow("keyword with repeats") << "aba" << true << 2u;
    QTest::newRow("single letter, case-insensitive") << "A" << false << 3u;
    QTest::newRow("keyword longer than most chunks") << "abab ba" << false << 4u;
    QTest::newRow("keyword of one repeated letter") << "aaa" << true << 5u;
}

void TestPaneSearchIndex::randomStreamMatchesFullSearch()
{
    QFETCH(QString, keyword);
    QFETCH(bool, caseSensitive);
    QFETCH(quint32, seed);
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;

    // A fixed seed per row keeps the stream the same on every run.
    QRandomGenerator random(seed);
    const QString alphabet = QStringLiteral("abAB \n");
    PaneText text;
    PaneSearchIndex index(text);
    index.setPattern(keyword, cs);
    for (int round = 0; round < 400; ++round) {
        // Several edits between two updates, as between two drains; the bar drops trimmed
        // matches as soon as a trim happens, so some trims are followed by that.
        const int edits = 1 + random.bounded(3);
        for (int e = 0; e < edits; ++e) {
            // Out of twelve: one clears; three trim when text is held and otherwise append; the
            // rest append one to eleven characters from the alphabet, newline and both cases
            // included.
            const int kind = random.bounded(12);
            if (kind == 0) {
                text.clear();
            } else if (kind < 4 && !text.isEmpty()) {
                // Trims between one character and all the text held.
                text.trimFront(1 + random.bounded(int(text.size())));
                if (random.bounded(2) == 0)
                    index.dropTrimmed();
            } else {
                QString chunk;
                for (int n = random.bounded(1, 12); n > 0; --n)
                    chunk += alphabet.at(random.bounded(int(alphabet.size())));
                text.append(chunk);
            }
        }
        index.update();
        QCOMPARE(index.matchPositions(), referenceMatches(text, keyword, cs));
    }
}

// Between a trim and the next update the bar shows the count it has: it must not include text
// that is gone, and what remains must still be occurrences.
void TestPaneSearchIndex::dropTrimmedLeavesOnlyTextHeld()
{
    PaneText text;
    text.append(QStringLiteral("ERR 1\nERR 2\nok\nERR 4\n"));
    PaneSearchIndex index(text);
    index.setPattern(QStringLiteral("ERR"), Qt::CaseSensitive);
    index.update();
    // The lines start at 0, 6, 12 and 15, and "ok" has no hit.
    QCOMPARE(index.matchPositions(), (QList<qint64>{0, 6, 15}));

    text.append(QStringLiteral("ERR 5\n"));
    text.trimFront(7); // into "ERR 2"
    // Trimming 7 cuts into "ERR 2" at 6, so the hits at 0 and 6 go. dropTrimmed reports true for
    // that, then false when nothing more goes.
    QVERIFY(index.dropTrimmed());
    QCOMPARE(index.matchPositions(), QList<qint64>{15});
    QVERIFY(!index.dropTrimmed());
    // The appended line waits for update().
    QVERIFY(index.update());
    // "ERR 5" was appended at 21, the old end.
    QCOMPARE(index.matchPositions(), (QList<qint64>{15, 21}));
    // With no edit since the last update, update() reports false.
    QVERIFY(!index.update());

    text.clear();
    // After a clear, dropTrimmed alone empties the list.
    QVERIFY(index.dropTrimmed());
    QCOMPARE(index.matchCount(), 0);
}

void TestPaneSearchIndex::anchorFollowsEdits_data()
{
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<QString>("step");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("textThere");

    // The text is "line1\nline2\nline3"; the anchor is on "line2".
    QTest::newRow("appending leaves it") << qint64(6) << "+more" << qint64(6) << "line2";
    QTest::newRow("trimming before it leaves it on its text")
        << qint64(6) << "-4" << qint64(6) << "line2";
    // Trimming 8 passes the anchor at 6, so it moves to the new beginning, 8, where "ne2\nl"
    // starts.
    QTest::newRow("trimming it away moves it to the new beginning")
        << qint64(6) << "-8" << qint64(8) << "ne2\nl";
    // The text is 17 characters, so the clear moves the beginning to 17, and "new" is appended
    // there.
    QTest::newRow("clearing moves it to the new beginning")
        << qint64(6) << "c|+new" << qint64(17) << "new";
    // -1 means no anchor, and edits leave it that way.
    QTest::newRow("no anchor stays none") << qint64(-1) << "-8" << qint64(-1) << "";
}

void TestPaneSearchIndex::anchorFollowsEdits()
{
    QFETCH(qint64, anchor);
    QFETCH(QString, step);
    QFETCH(qint64, expected);
    QFETCH(QString, textThere);

    PaneText text;
    text.append(QStringLiteral("line1\nline2\nline3"));
    PaneSearchIndex index(text);
    index.setAnchor(anchor);
    apply(text, step);
    QCOMPARE(index.anchor(), expected);
    if (expected >= 0)
        QCOMPARE(text.slice(expected, expected + textThere.size()).toString(), textThere);
}

void TestPaneSearchIndex::newPatternSearchesEverything()
{
    PaneText text;
    text.append(QStringLiteral("Alpha beta\nALPHA\n"));
    PaneSearchIndex index(text);
    index.setPattern(QStringLiteral("alpha"), Qt::CaseSensitive);
    index.update();
    // A case-sensitive "alpha" finds neither "Alpha" nor "ALPHA".
    QCOMPARE(index.matchCount(), 0);
    index.setPattern(QStringLiteral("alpha"), Qt::CaseInsensitive);
    // Changing only the case sensitivity makes update() search all held text again, finding hits
    // at 0 and 11.
    QVERIFY(index.update());
    QCOMPARE(index.matchPositions(), (QList<qint64>{0, 11}));
    QCOMPARE(index.matchLength(), 5);
    // lowerBound gives the index of the first match at or after a position. From 1 that is the hit
    // at 11, index 1; from 12 none is left, giving 2, the count.
    QCOMPARE(index.lowerBound(1), 1);
    QCOMPARE(index.lowerBound(12), 2);
    // An empty pattern leaves no matches.
    index.setPattern(QString(), Qt::CaseInsensitive);
    index.update();
    QCOMPARE(index.matchCount(), 0);
}

QTEST_GUILESS_MAIN(TestPaneSearchIndex)
#include "tst_panesearchindex.moc"
