/*
 * Checks an incremental keyword index kept on a QTextDocument against a fresh search. After each
 * append, front trim or clear, update() must leave matchPositions() equal to what stepping
 * QTextDocument::find finds. Each test builds the index on the document, sets a pattern with
 * setPattern(), then drives it with edits followed by update(). The anchor tests show setAnchor()
 * positions moving with edits without any update(). The filter tests call applyFilter() after
 * update() and read back which blocks are visible, including blocks whose text changed through a
 * trim that merged lines.
 */
#include "panel/documentsearchindex.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace {
// What stepping QTextDocument::find through the whole document finds.
QVector<int> referenceMatches(QTextDocument *doc, const QString &keyword, Qt::CaseSensitivity cs)
{
    // Positions are selection starts in document order. An empty keyword yields none, the same as
    // the index with an empty pattern.
    QVector<int> positions;
    if (keyword.isEmpty())
        return positions;
    const QTextDocument::FindFlags flags =
        cs == Qt::CaseSensitive ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    QTextCursor cursor(doc);
    // Each find starts where the previous match ended, so matches are taken left to right without
    // overlap: in "aaaa" the keyword "aa" gives 0 and 2, never 1.
    while (true) {
        cursor = doc->find(keyword, cursor, flags);
        // find() returns a null cursor once no further match exists, which ends the loop.
        if (cursor.isNull() || !cursor.hasSelection())
            break;
        positions.append(cursor.selectionStart());
    }
    return positions;
}

void append(QTextDocument *doc, const QString &text)
{
    // insertText() turns each "\n" into a new block, so one append can both extend the last line
    // and add lines.
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void trimFront(QTextDocument *doc, int n)
{
    QTextCursor cursor(doc);
    // The edit block makes the removal a single change to the document rather than one per
    // character.
    cursor.beginEditBlock();
    cursor.setPosition(0);
    // Removing across a block separator merges what is left of the cut block into the first block;
    // filterReevaluatesLineCutByTrim relies on this.
    cursor.setPosition(n, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

QStringList visibleLines(QTextDocument *doc)
{
    QStringList lines;
    // Hidden blocks are skipped, so the result is what the filter left on screen. A trailing
    // newline leaves a last empty block that shows as "" when visible.
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        if (b.isVisible())
            lines.append(b.text());
    }
    return lines;
}
} // namespace

class TestDocumentSearchIndex : public QObject
{
    Q_OBJECT
private slots:
    void followsAppendsAndTrims_data();
    void followsAppendsAndTrims();
    void randomStreamMatchesFullSearch_data();
    void randomStreamMatchesFullSearch();
    void anchorFollowsEdits_data();
    void anchorFollowsEdits();
    void newPatternSearchesEverything();
    void filterHidesLinesWithoutMatch();
    void filterReevaluatesLineCutByTrim();
    void filterFollowsAppendedLines();
};

void TestDocumentSearchIndex::followsAppendsAndTrims_data()
{
    // Steps: "+text" appends, "-n" trims n characters from the front, "c" clears.
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("keyword split across two appends")
        << "ERR" << true << QStringList{"+ok\nE", "+R", "+R 1\n"};
    QTest::newRow("partial line extended by the next drain")
        << "abc" << true << QStringList{"+xxab", "+cxxabc", "+\nabc"};
    QTest::newRow("trim through a match drops it") << "ERR" << true
                                                   << QStringList{"+xERRy\nERR\n", "-2"};
    QTest::newRow("trim mid-line keeps the later match on that line")
        << "ERR" << true << QStringList{"+ab ERR cd ERR\nERR\n", "-5", "+ERR"};
    QTest::newRow("trim across several lines") << "a" << true
                                               << QStringList{"+a\nb\na\nb\n", "-5", "+a\n"};
    QTest::newRow("matches are taken left to right without overlap")
        << "aa" << true << QStringList{"+aaa", "+a", "+a\naa"};
    QTest::newRow("trim inside an overlapping run") << "aa" << true
                                                    << QStringList{"+aaaaa", "-1", "+a"};
    QTest::newRow("case-insensitive") << "ok" << false << QStringList{"+OK ok Ok\n", "+oK"};
    QTest::newRow("clearing empties, new text is found again")
        << "ERR" << true << QStringList{"+ERR\nERR", "c", "+x ERR"};
    QTest::newRow("non-breaking space matches a space")
        << "a b" << true << QStringList{QStringLiteral("+a\u00a0b a b\n")};
    QTest::newRow("trim of the whole document") << "x" << true << QStringList{"+xx\nx", "-5", "+x"};
}

void TestDocumentSearchIndex::followsAppendsAndTrims()
{
    QFETCH(QString, keyword);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, steps);
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;

    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    DocumentSearchIndex index(&doc);
    index.setPattern(keyword, cs);
    for (const QString &step : std::as_const(steps)) {
        if (step.startsWith(QLatin1Char('+')))
            append(&doc, step.mid(1));
        else if (step.startsWith(QLatin1Char('-')))
            trimFront(&doc, qMin(step.mid(1).toInt(), doc.characterCount() - 1));
        else
            doc.clear();
        // update() runs once per step and must account for everything since the previous call; its
        // result is then compared with a full search.
        index.update();
        QCOMPARE(index.matchPositions(), referenceMatches(&doc, keyword, cs));
    }
}

void TestDocumentSearchIndex::randomStreamMatchesFullSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("short keyword") << "ab" << true << 1u;
    QTest::newRow("keyword with repeats") << "aba" << true << 2u;
    QTest::newRow("single letter, case-insensitive") << "A" << false << 3u;
    QTest::newRow("keyword longer than most chunks") << "abab ba" << false << 4u;
}

void TestDocumentSearchIndex::randomStreamMatchesFullSearch()
{
    QFETCH(QString, keyword);
    QFETCH(bool, caseSensitive);
    QFETCH(quint32, seed);
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;

    QRandomGenerator random(seed);
    const QString alphabet = QStringLiteral("abAB \n");
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    DocumentSearchIndex index(&doc);
    index.setPattern(keyword, cs);
    // 400 rounds of random edits are checked against the reference search; the fixed seed of each
    // row makes a failure repeat.
    for (int round = 0; round < 400; ++round) {
        // Several edits between two updates, as between two drains.
        const int edits = 1 + random.bounded(3);
        for (int e = 0; e < edits; ++e) {
            // About one edit in five trims, and only when the document holds text; bounded(n)
            // returns 0 to n-1.
            if (random.bounded(5) == 0 && doc.characterCount() > 1) {
                // Trims 1 to characterCount()-1 characters, so a trim can take the whole text but
                // never the final separator.
                trimFront(&doc, 1 + random.bounded(doc.characterCount() - 1));
            } else {
                QString chunk;
                // Chunks hold 1 to 11 characters from an alphabet with both cases, spaces and
                // newlines, so matches get split across appends and across lines.
                for (int n = random.bounded(1, 12); n > 0; --n)
                    chunk += alphabet.at(random.bounded(alphabet.size()));
                append(&doc, chunk);
            }
        }
        index.update();
        QCOMPARE(index.matchPositions(), referenceMatches(&doc, keyword, cs));
    }
}

void TestDocumentSearchIndex::anchorFollowsEdits_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("expected");

    // The text is "line1\nline2\nline3", so anchor 6 is the start of "line2". Trimming 4 leaves it
    // at 2; trimming 8 removes it and it falls to 0.
    QTest::newRow("appending leaves it") << 6 << "+more" << 6;
    QTest::newRow("trimming before it shifts it") << 6 << "-4" << 2;
    QTest::newRow("trimming it away moves it to the start") << 6 << "-8" << 0;
    QTest::newRow("clearing moves it to the start") << 6 << "c" << 0;
}

void TestDocumentSearchIndex::anchorFollowsEdits()
{
    QFETCH(int, anchor);
    QFETCH(QString, step);
    QFETCH(int, expected);

    QTextDocument doc;
    append(&doc, QStringLiteral("line1\nline2\nline3"));
    DocumentSearchIndex index(&doc);
    index.setAnchor(anchor);
    if (step.startsWith(QLatin1Char('+')))
        append(&doc, step.mid(1));
    else if (step.startsWith(QLatin1Char('-')))
        trimFront(&doc, step.mid(1).toInt());
    else
        doc.clear();
    // No update() runs between the edit and the check, so the anchor is moved as the document
    // changes.
    QCOMPARE(index.anchor(), expected);
}

void TestDocumentSearchIndex::newPatternSearchesEverything()
{
    QTextDocument doc;
    append(&doc, QStringLiteral("Alpha beta\nALPHA\n"));
    DocumentSearchIndex index(&doc);
    index.setPattern(QStringLiteral("alpha"), Qt::CaseSensitive);
    index.update();
    // Case-sensitive "alpha" matches neither "Alpha" nor "ALPHA".
    QCOMPARE(index.matchCount(), 0);
    index.setPattern(QStringLiteral("alpha"), Qt::CaseInsensitive);
    // update() must report true here: a pattern change alone, with no edit, is work for it and
    // rescans the whole text.
    QVERIFY(index.update());
    // "Alpha beta\n" is 11 characters long, so the second match starts at 11.
    QCOMPARE(index.matchPositions(), (QVector<int>{0, 11}));
    // lowerBound(p) gives the index of the first match at or after p. For p = 1 it skips the match
    // at 0 and returns index 1; p = 12 is past both matches and returns the count, 2.
    QCOMPARE(index.lowerBound(1), 1);
    QCOMPARE(index.lowerBound(12), 2);
    index.setPattern(QString(), Qt::CaseInsensitive);
    index.update();
    QCOMPARE(index.matchCount(), 0);
}

void TestDocumentSearchIndex::filterHidesLinesWithoutMatch()
{
    QTextDocument doc;
    append(&doc, QStringLiteral("ok 1\nERR 2\nok 3\nxERRx\n"));
    DocumentSearchIndex index(&doc);
    index.setPattern(QStringLiteral("ERR"), Qt::CaseSensitive);
    index.update();
    // applyFilter() returns true when visibility changed; the repeat call changes nothing and
    // returns false.
    QVERIFY(index.applyFilter(true));
    // The final empty block after the last newline has no match, so it is hidden too.
    QCOMPARE(visibleLines(&doc), (QStringList{"ERR 2", "xERRx"}));
    QVERIFY(!index.applyFilter(true));

    index.setPattern(QStringLiteral("ok"), Qt::CaseSensitive);
    index.update();
    QVERIFY(index.applyFilter(true));
    QCOMPARE(visibleLines(&doc), (QStringList{"ok 1", "ok 3"}));

    // Turning the filter off shows every block again, the empty last one included.
    QVERIFY(index.applyFilter(false));
    QCOMPARE(visibleLines(&doc), (QStringList{"ok 1", "ERR 2", "ok 3", "xERRx", ""}));
    QVERIFY(!index.applyFilter(false));
}

void TestDocumentSearchIndex::filterReevaluatesLineCutByTrim()
{
    QTextDocument doc;
    append(&doc, QStringLiteral("no\nERR here\n"));
    DocumentSearchIndex index(&doc);
    index.setPattern(QStringLiteral("ERR"), Qt::CaseSensitive);
    index.update();
    index.applyFilter(true);
    QCOMPARE(visibleLines(&doc), QStringList{"ERR here"});

    // Cutting "no\nE" merges the rest of the ERR line into the hidden first line.
    trimFront(&doc, 4);
    // After the cut the first block reads "RR here" and has no match, so it stays hidden. The
    // appended line fills the empty last block, which must now show.
    append(&doc, QStringLiteral("ERR new\n"));
    index.update();
    index.applyFilter(true);
    QCOMPARE(visibleLines(&doc), QStringList{"ERR new"});

    // And a first line that still holds a match must show even if it was hidden before.
    QTextDocument doc2;
    append(&doc2, QStringLiteral("hidden\nkeep ERR\n"));
    DocumentSearchIndex index2(&doc2);
    index2.setPattern(QStringLiteral("ERR"), Qt::CaseSensitive);
    index2.update();
    index2.applyFilter(true);
    // Trimming 9 characters removes "hidden\nke", leaving "ep ERR" in the block that was hidden.
    trimFront(&doc2, 9);
    index2.update();
    index2.applyFilter(true);
    QCOMPARE(visibleLines(&doc2), QStringList{"ep ERR"});
}

void TestDocumentSearchIndex::filterFollowsAppendedLines()
{
    QTextDocument doc;
    append(&doc, QStringLiteral("ERR 1\nnothing"));
    DocumentSearchIndex index(&doc);
    index.setPattern(QStringLiteral("ERR"), Qt::CaseSensitive);
    index.update();
    index.applyFilter(true);
    QCOMPARE(visibleLines(&doc), QStringList{"ERR 1"});

    // The hidden partial line gets its keyword later; new lines come and go with the keyword.
    append(&doc, QStringLiteral(" ERR\nquiet\nERR 3\n"));
    index.update();
    index.applyFilter(true);
    // "quiet" and the new empty last block stay hidden.
    QCOMPARE(visibleLines(&doc), (QStringList{"ERR 1", "nothing ERR", "ERR 3"}));
}

// QTEST_MAIN builds the test's main(); the moc include supplies the Q_OBJECT code for a class
// declared in this .cpp.
QTEST_MAIN(TestDocumentSearchIndex)
#include "tst_documentsearchindex.moc"
