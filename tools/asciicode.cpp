/*
 * Shows a read-only dialog with one table row for each of codes 0 to 127 and columns for binary,
 * decimal, hex, abbreviation or glyph, and description. The constructor sets up the table, makes
 * the four narrow columns as wide as the widest header needs, fills the rows with fillTable and
 * then sizes the window so the longest description fits. fillTable takes every cell from the
 * static text functions, which depend only on the code, so they give the same texts without a
 * table.
 */
#include "tools/asciicode.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kCodeCount = 128;
constexpr int kRowHeight = 21;
constexpr int kNarrowColumnWidth = 75;
constexpr int kDescriptionColumnWidth = 190;

struct ControlCode
{
    // Short mnemonic shown in the abbreviation column.
    const char *abbreviation;
    const char *description;
};

// Codes 0 to 31. The backslash sequences are shown as typed in C, not interpreted.
const ControlCode kControlCodes[32] = {
    {"NUL", "\\0 Null character"},
    {"SOH", "Start of Header"},
    {"STX", "Start of Text"},
    {"ETX", "End of Text"},
    {"EOT", "End of Transmission"},
    {"ENQ", "Enquiry"},
    {"ACK", "Acknowledgment"},
    {"BEL", "\\a Bell"},
    {"BS", "\\b Backspace"},
    {"HT", "\\t Horizontal Tab"},
    {"LF", "\\n Line feed"},
    {"VT", "\\v Vertical Tab"},
    {"FF", "\\f Form feed"},
    {"CR", "\\r Carriage return"},
    {"SO", "Shift Out"},
    {"SI", "Shift In"},
    {"DLE", "Data Link Escape"},
    {"DC1", "Device Control 1 (oft. XON)"},
    {"DC2", "Device Control 2"},
    {"DC3", "Device Control 3 (oft. XOFF)"},
    {"DC4", "Device Control 4"},
    {"NAK", "Negative Acknowledgement"},
    {"SYN", "Synchronous idle"},
    {"ETB", "End of Transmission Block"},
    {"CAN", "Cancel"},
    {"EM", "End of Medium"},
    {"SUB", "Substitute"},
    {"ESC", "\\e Escape"},
    {"FS", "File Separator"},
    {"GS", "Group Separator"},
    {"RS", "Record Separator"},
    {"US", "Unit Separator"},
};

// First printable code; codes below it use kControlCodes, which has exactly one entry for each.
constexpr int kSpace = 32;
// The only control code above the printable range.
constexpr int kDelete = 127;

} // namespace

AsciiCode::AsciiCode(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AsciiCode"));
    setWindowTitle(tr("ASCII Code Chart"));

    // Row n holds code n, so fillTable can use the code as the row index.
    m_table = new QTableWidget(kCodeCount, 5, this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setHorizontalHeaderLabels(
        {tr("Binary"), tr("Decimal"), tr("Hex"), tr("Abbr/Glyph"), tr("Description")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAlternatingRowColors(true);
    // Row n is code n; a 1-based row header would only suggest otherwise.
    m_table->verticalHeader()->setVisible(false);
    // Lowered along with the default so rows can be as short as kRowHeight even where the style's
    // minimum is larger.
    m_table->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setStretchLastSection(true);
    QFont font(QStringLiteral("Consolas"));
    // The hint lets a monospace font stand in where Consolas is missing, so the padded binary and
    // hex texts stay aligned.
    font.setStyleHint(QFont::Monospace);
    m_table->setFont(font);
    // A header wider than its column (the header draws the current column's title in bold,
    // "Abbr/Glyph" in some fonts and languages) widens the column rather than being clipped.
    int narrowWidth = kNarrowColumnWidth;
    // All four narrow columns share one width, the largest of 75 and their header hints; if one
    // header needs 90, all four become 90.
    for (int column = 0; column < 4; ++column)
        narrowWidth = qMax(narrowWidth, m_table->horizontalHeader()->sectionSizeHint(column));
    for (int column = 0; column < 4; ++column)
        m_table->setColumnWidth(column, narrowWidth);
    // Only a starting width; the stretching last section takes any space left over.
    m_table->setColumnWidth(4, kDescriptionColumnWidth);
    fillTable();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // The Close button has the reject role, so rejected is the signal it emits.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(buttons);

    // The description column stretches, so the window opens wide enough for the longest one
    // where the monospace fallback is wider than Consolas.
    int descriptionWidth = kDescriptionColumnWidth;
    // Printable codes have an empty description and add nothing; 12 pixels of room are added to
    // each measured text.
    for (int code = 0; code < kCodeCount; ++code)
        descriptionWidth = qMax(descriptionWidth,
                                m_table->fontMetrics().horizontalAdvance(description(code)) + 12);
    // With the default widths this is 4 × 75 + 190 = 490 pixels plus the vertical scroll bar and
    // the table frame on both sides.
    const int tableWidth = 4 * narrowWidth + descriptionWidth +
                           m_table->verticalScrollBar()->sizeHint().width() +
                           2 * m_table->frameWidth();
    // The layout's left and right margins are added so the table itself gets the computed width;
    // the height is fixed at 600.
    resize(tableWidth + layout->contentsMargins().left() + layout->contentsMargins().right(), 600);
}

QString AsciiCode::binaryText(int code)
{
    // Padded with spaces, not zeros, to eight places: code 5 gives "     101".
    return QStringLiteral("%1").arg(code, 8, 2, QLatin1Char(' '));
}

QString AsciiCode::hexText(int code)
{
    // Two places padded with a space, upper-cased: code 10 gives " A" and 127 gives "7F".
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char(' ')).toUpper();
}

QString AsciiCode::abbreviation(int code)
{
    // Codes 0 to 31 use the table, 127 is DEL, 32 to 126 show their own character (32 a blank),
    // and any other value gives an empty string.
    if (code >= 0 && code < kSpace)
        return QString::fromLatin1(kControlCodes[code].abbreviation);
    if (code == kDelete)
        return QStringLiteral("DEL");
    if (code >= kSpace && code < kDelete)
        return QString(QChar(code));
    return QString();
}

QString AsciiCode::description(int code)
{
    // Only codes 0 to 32 and 127 have a description; printable characters and out-of-range values
    // give an empty string.
    if (code >= 0 && code < kSpace)
        return QString::fromLatin1(kControlCodes[code].description);
    if (code == kSpace)
        return QStringLiteral("Space");
    if (code == kDelete)
        return QStringLiteral("Delete");
    return QString();
}

void AsciiCode::fillTable()
{
    // The table owns each item once setItem is called.
    for (int code = 0; code < kCodeCount; ++code) {
        const QString cells[] = {binaryText(code), QString::number(code), hexText(code),
                                 abbreviation(code), description(code)};
        for (int column = 0; column < 5; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // Only the three number columns are right-aligned, so their padded texts line up.
            if (column < 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(code, column, item);
        }
        m_table->setRowHeight(code, kRowHeight);
    }
}
