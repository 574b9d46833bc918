/*
 * Tests the ASCII chart dialog through its table widget. A single dialog is built in initTestCase,
 * shared by every test function and deleted in cleanupTestCase. The tests check the table's shape
 * and sizes, that bold header titles fit their columns, the cell texts for sample codes, and rules
 * that hold across all 128 rows.
 */
#include "tools/asciicode.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QtTest>

class TestAsciiCode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete m_dialog; }
    void layout();
    void headersFitInBold();
    void rows_data();
    void rows();
    void everyControlCodeIsDescribedAndGlyphsAreNot();

private:
    // The row index is the character code; column 0 is binary and column 4 the description.
    QString cell(int row, int column) const { return m_table->item(row, column)->text(); }

    AsciiCode *m_dialog = nullptr;
    QTableWidget *m_table = nullptr;
};

void TestAsciiCode::initTestCase()
{
    m_dialog = new AsciiCode;
    // Later tests all read this table, so a missing one stops the run here.
    m_table = m_dialog->findChild<QTableWidget *>();
    QVERIFY(m_table);
}

void TestAsciiCode::layout()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("ASCII Code Chart"));
    QCOMPARE(m_table->rowCount(), 128);
    QCOMPARE(m_table->columnCount(), 5);
    const QStringList headers = {"Binary", "Decimal", "Hex", "Abbr/Glyph", "Description"};
    for (int column = 0; column < 5; ++column)
        QCOMPARE(m_table->horizontalHeaderItem(column)->text(), headers.at(column));
    // 75 each, or wider where a header needs it; the four stay alike.
    QVERIFY(m_table->columnWidth(0) >= 75);
    for (int column = 1; column < 4; ++column)
        QCOMPARE(m_table->columnWidth(column), m_table->columnWidth(0));
    // The description column has a fixed width, unlike the four columns that share one.
    QCOMPARE(m_table->columnWidth(4), 190);
    for (int row : {0, 64, 127})
        QCOMPARE(m_table->rowHeight(row), 21);
    QCOMPARE(m_table->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The header draws the current column's title in bold; it must not be clipped then.
void TestAsciiCode::headersFitInBold()
{
    const QHeaderView *header = m_table->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The header margin applies on both sides of the title, hence twice.
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Only the four shared-width columns are checked.
    for (int column = 0; column < 4; ++column) {
        const QString title = m_table->horizontalHeaderItem(column)->text();
        QVERIFY2(metrics.horizontalAdvance(title) + margins <= m_table->columnWidth(column),
                 qPrintable(title));
    }
}

void TestAsciiCode::rows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("cells");
    // Binary is right-aligned in eight characters and hex in two: code 10 gives "    1010" and "
    // A".
    QTest::newRow("NUL keeps its backslash zero literal")
        << 0 << QStringList{"       0", "0", " 0", "NUL", "\\0 Null character"};
    QTest::newRow("LF: padded binary and hex, literal backslash n")
        << 10 << QStringList{"    1010", "10", " A", "LF", "\\n Line feed"};
    QTest::newRow("ESC is described with a literal backslash e")
        << 27 << QStringList{"   11011", "27", "1B", "ESC", "\\e Escape"};
    QTest::newRow("space shows itself and is described")
        << 32 << QStringList{"  100000", "32", "20", " ", "Space"};
    QTest::newRow("A has no description")
        << 65 << QStringList{" 1000001", "65", "41", "A", ""};
    QTest::newRow("tilde is the last glyph")
        << 126 << QStringList{" 1111110", "126", "7E", "~", ""};
    QTest::newRow("DEL") << 127 << QStringList{" 1111111", "127", "7F", "DEL", "Delete"};
}

void TestAsciiCode::rows()
{
    QFETCH(int, code);
    QFETCH(QStringList, cells);
    for (int column = 0; column < 5; ++column)
        QCOMPARE(cell(code, column), cells.at(column));
}

void TestAsciiCode::everyControlCodeIsDescribedAndGlyphsAreNot()
{
    for (int code = 0; code < 128; ++code) {
        // Codes 0 to 32 and 127 carry a description; 33 to 126 show only their glyph. Example: 32
        // (space) is described, 33 is not.
        const bool described = code <= 32 || code == 127;
        QVERIFY2(cell(code, 4).isEmpty() != described, qPrintable(QString::number(code)));
        QCOMPARE(cell(code, 1), QString::number(code));
        // Eight characters even for 127, whose seven binary digits take one space of padding.
        QCOMPARE(cell(code, 0).size(), 8);
        // No cell may carry a raw control character: the chart shows names, not the codes.
        for (int column = 0; column < 5; ++column)
            for (QChar c : cell(code, column))
                QVERIFY2(c.unicode() >= 32 && c.unicode() != 127,
                         qPrintable(QString::number(code)));
    }
}

QTEST_MAIN(TestAsciiCode)
#include "tst_asciicode.moc"
