/*
 * Shows a PaneText as wrapped rows in a scroll area and lets the reader scroll, select and copy.
 * m_rows keeps the row count of each held line (0 when the line filter hides it), and m_totalRows
 * keeps their sum. The top of the view is kept both as a line and row (m_topLine, m_topRow) and as
 * the rows above it (m_rowsAboveTop); setTop keeps these in step and syncScrollBar mirrors them
 * into the scroll bar. Lines that isSimple accepts are wrapped and drawn glyph by glyph through
 * m_glyphs, and the others go through QTextLayouts cached in m_layouts. append and trimFront
 * recount only the lines they change.
 */
#include "panel/paneview.h"

#include "panel/glyphbyglyph.h"
#include "panel/panescrollbar.h"

#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Between the view's edges and its text, as a plain-text editor leaves it.
constexpr int Margin = 4;
// Layouts of lines Qt lays out are kept for the lines shown, up to this many.
constexpr int KeptLayouts = 512;

int pixel(std::int64_t x64)
{
    return int((x64 + 32) >> 6);
}

} // namespace

PaneView::PaneView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // The bar is a PaneScrollBar so that append, trimFront and the other changes below can batch
    // its repaint decisions with PaneScrollBarChanges.
    m_scrollBar = new PaneScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(m_scrollBar);
    // Always there: a bar that came and went with the text would change the width the lines
    // wrap at, and wrap them all again, as the first screenful arrives.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    viewport()->setCursor(Qt::IBeamCursor);
    // The view fills what it paints itself, in the same pass as its text.
    viewport()->setAutoFillBackground(false);
    // paintEvent fills every part of its region with the base colour before drawing, so Qt need
    // not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // An empty text has one line, which is given one row before any line is measured.
    m_rows.push_back(1);
    // Sets the glyphs, ascent and row height that every row count below depends on.
    applyFont();
}

PaneView::~PaneView() = default;

// ---- text ------------------------------------------------------------------------------------

void PaneView::append(QStringView text, PaneText::Colour colour)
{
    if (text.isEmpty())
        return;
    // Holds the bar's repaint decision until append returns, when range and value have both
    // settled.
    const PaneScrollBarChanges barChanges(m_scrollBar);
    // This is taken before the text grows: the view counts as following when no row lay below it.
    const bool follow = isAtEnd();
    // New text continues the last line; every line after it is new.
    const qint64 changedLine = m_text.endLine() - 1;
    m_layouts.remove(changedLine); // it grows
    m_text.append(text, colour);

    // Recounts the changed line and adds a count for each new line, keeping m_totalRows equal to
    // the sum of m_rows.
    const int lastRows = rowsOf(changedLine);
    m_totalRows += lastRows - m_rows.back();
    m_rows.back() = lastRows;
    for (qint64 line = changedLine + 1; line < m_text.endLine(); ++line) {
        const int rows = rowsOf(line);
        m_rows.push_back(rows);
        m_totalRows += rows;
    }

    if (follow)
        scrollToEnd(); // moves the lines already shown: a copy, no text drawn
    else
        syncScrollBar();
    // The changed line and everything after it, where shown; all of the view when following
    // the end took the top past the changed line (what scrolled up was blank).
    int y = 0;
    // When lineY fails, the changed line is above the top and y stays 0, so all of the view is
    // repainted. When y is at or past the view's height, the changed line lies below the view and
    // nothing is repainted.
    if (!lineY(changedLine, y) || y < viewport()->height()) {
        y = qMax(0, y);
        viewport()->update(0, y, viewport()->width(), viewport()->height() - y);
    }
}

void PaneView::trimFront(qint64 n)
{
    n = qBound<qint64>(0, n, m_text.size());
    if (n == 0)
        return;
    const PaneScrollBarChanges barChanges(m_scrollBar);
    // This is read before the counts change, as in append.
    const bool follow = isAtEnd();
    const qint64 oldFirst = m_text.firstLine();
    // When the trim cuts into the top line, its rows are wrapped anew: the reader's row is the
    // one that then holds the first character of the row he looks at.
    QVarLengthArray<RowSpan, 4> spans;
    // -1 means the trim leaves the top line whole or removes it entirely.
    qint64 topStart = -1;
    // lineAt(begin + n) is the line that will be first after the trim. Only when the top line is
    // that line does the trim cut into it, and the start of the reader's row is noted.
    if (m_topLine == m_text.lineAt(m_text.begin() + n)) {
        rowSpans(m_topLine, spans);
        // qMin keeps the index within the spans when m_topRow exceeds them.
        topStart = spans[qMin(m_topRow, int(spans.size()) - 1)].start;
    }
    m_text.trimFront(n);
    // Drops the count and any cached layout of each whole line the trim removed, from the old
    // first line up to the new one.
    for (qint64 line = oldFirst; line < m_text.firstLine(); ++line) {
        m_totalRows -= m_rows.front();
        m_rows.pop_front();
        if (!m_layouts.isEmpty())
            m_layouts.remove(line);
    }
    const qint64 first = m_text.firstLine();
    m_layouts.remove(first); // it lost its front
    // The new first line is recounted, because its shortened text may wrap into fewer rows.
    const int firstRows = rowsOf(first);
    m_totalRows += firstRows - m_rows.front();
    m_rows.front() = firstRows;

    // Selection ends inside the removed text move to the new beginning, so the selection never
    // spans text that is gone.
    m_anchor = qMax(m_anchor, m_text.begin());
    m_cursor = qMax(m_cursor, m_text.begin());
    if (m_topLine < first) {
        m_topLine = first; // what the reader looked at is gone: the oldest text kept
        m_topRow = 0;
    } else if (topStart >= 0) {
        // The reader's row is the last new row that starts at or before topStart. For example,
        // with new row starts 150, 230 and 310 and topStart 240, m_topRow becomes 1.
        rowSpans(first, spans);
        m_topRow = 0; // also when his row is gone: the oldest text kept
        while (m_topRow + 1 < spans.size() && spans[m_topRow + 1].start <= topStart)
            ++m_topRow;
    }
    // The filter may hide the new top line; this moves the top to a shown line and recomputes
    // m_rowsAboveTop from the new counts.
    placeTopOnShownLine();
    // A view that followed the end stays at the end after the rows above it are gone.
    if (follow)
        setTop(maxTopRows());
    syncScrollBar();
    viewport()->update();
    // This is emitted once the view's counts, top and selection are consistent again.
    emit textTrimmed();
}

void PaneView::clearText()
{
    const PaneScrollBarChanges barChanges(m_scrollBar);
    m_text.clear();
    // The cleared text keeps one empty line, which rowsOf counts as 0 rows when a filter is set.
    m_rows.assign(1, rowsOf(m_text.firstLine())); // the empty line, unless the filter hides it
    m_totalRows = m_rows.front();
    m_topLine = m_text.firstLine();
    m_topRow = 0;
    m_rowsAboveTop = 0;
    m_anchor = m_cursor = m_text.begin();
    m_layouts.clear();
    syncScrollBar();
    viewport()->update();
    // Emits the same signal as a trim, since all the old text is gone.
    emit textTrimmed();
}

// ---- wrapping --------------------------------------------------------------------------------

void PaneView::applyFont()
{
    // The raw font of Qt's own layout of the view's text: the same glyphs at the same size.
    QTextLayout probe(QStringLiteral("x"), font());
    probe.beginLayout();
    probe.createLine();
    probe.endLayout();
    const QList<QGlyphRun> runs = probe.glyphRuns();
    // Unless exactly one glyph run comes back, an empty QRawFont is passed instead.
    m_glyphs = PaneGlyphs::forFont(runs.size() == 1 ? runs.first().rawFont() : QRawFont());
    const QFontMetricsF metrics(font());
    m_ascent = qRound(metrics.ascent());
    // The height is at least one pixel, so the divisions by m_rowHeight in visibleRows and
    // positionAt never divide by zero.
    m_rowHeight = qMax(1, int(std::ceil(metrics.ascent() + metrics.descent())));
    // Cached layouts were made with the old font.
    m_layouts.clear();
}

int PaneView::wrapWidth64() const
{
    // This is the width the text may take, in 64ths of a pixel, at least one pixel even when the
    // viewport is narrower than its margins. For example, a 300-pixel viewport gives (300 - 8) *
    // 64 = 18688.
    return qMax(1, viewport()->width() - 2 * Margin) * 64;
}

// Returns 0 when a filter is set and the line lacks it, 1 for a simple line whose whole advance
// fits, and otherwise the number of wrapped rows.
int PaneView::rowsOf(qint64 line) const
{
    const QStringView text = m_text.lineText(line);
    if (!m_filter.isEmpty() && !text.contains(m_filter, m_filterCase))
        return 0;
    if (isSimple(text)) {
        // Measuring the whole line first spares the per-character wrap for the common line that
        // fits.
        if (m_glyphs->advance(text) <= wrapWidth64())
            return 1;
        QVarLengthArray<RowSpan, 4> rows;
        rowSpans(line, rows);
        return int(rows.size());
    }
    // An empty layout still counts as one row, since an empty line is shown as a row.
    if (QTextLayout *layout = layoutOf(line))
        return qMax(1, layout->lineCount());
    return 1;
}

// Fills rows with the text positions of each row of the line as it is drawn. For lines that are
// not simple it uses the cached layout, and for simple lines it uses the greedy wrap below.
void PaneView::rowSpans(qint64 line, QVarLengthArray<RowSpan, 4> &rows) const
{
    rows.clear();
    const qint64 start = m_text.lineStart(line);
    const QStringView text = m_text.lineText(line);
    if (!isSimple(text)) {
        QTextLayout *layout = layoutOf(line);
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine row = layout->lineAt(i);
            rows.append({start + row.textStart(), start + row.textStart() + row.textLength()});
        }
        // A layout with no rows, or no layout at all, still yields one span covering the line, so
        // callers can always read rows[0].
        if (rows.isEmpty())
            rows.append({start, start + text.size()});
        return;
    }
    // Greedy, as a terminal's reader expects: a row ends after its last space when the next
    // word does not fit, or at the edge inside a word longer than a row. Spaces hang past the
    // edge rather than start a row.
    const std::int64_t width = wrapWidth64();
    qsizetype rowStart = 0;
    // -1 means no space has been seen in the current row yet.
    qsizetype afterSpace = -1;
    std::int64_t x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const std::int32_t advance = m_glyphs->advance(text[i]);
        if (c == u' ') {
            x += advance;
            afterSpace = i + 1;
            continue;
        }
        // Twice at most: the part of a word carried to a new row may itself leave no room.
        while (x + advance > width && i > rowStart) {
            // The row breaks after its last space when there is one; otherwise it breaks just
            // before this character. The check i > rowStart keeps at least one character on each
            // row, so a character wider than a row stands alone.
            const qsizetype next = afterSpace > rowStart ? afterSpace : i;
            rows.append({start + rowStart, start + next});
            rowStart = next;
            afterSpace = -1;
            // x restarts at the width of the part carried to the new row. If that part still
            // overflows, the loop breaks again right before i.
            x = m_glyphs->advance(text.mid(rowStart, i - rowStart));
        }
        x += advance;
    }
    rows.append({start + rowStart, start + text.size()});
}

QTextLayout *PaneView::layoutOf(qint64 line) const
{
    if (const auto found = m_layouts.constFind(line); found != m_layouts.constEnd())
        return found->get();
    // At the limit the whole cache is cleared instead of one entry being evicted; shown lines are
    // laid out again on demand.
    if (m_layouts.size() >= KeptLayouts)
        m_layouts.clear();
    const QString text = m_text.lineText(line).toString();
    // Most text beyond Latin-1 that a device sends (Cyrillic, CJK, box drawing) needs no
    // shaping: placed glyph by glyph it is laid out over twice as fast.
    QFont layoutFont = font();
    if (canPlaceGlyphByGlyph(text))
        layoutFont.setStyleStrategy(QFont::StyleStrategy(layoutFont.styleStrategy()
                                                         | QFont::PreferNoShaping));
    auto layout = std::make_shared<QTextLayout>(text, layoutFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> colours;
    const qint64 start = m_text.lineStart(line);
    const qint64 end = m_text.lineEnd(line);
    // Only coloured runs become formats, with offsets relative to the line's start; plain text
    // takes the painter's pen.
    for (auto run = m_text.runAt(start); run != m_text.runsEnd() && run->start < end; ++run) {
        if (run->colour.plain)
            continue;
        const qint64 from = qMax(run->start, start);
        const auto next = run + 1;
        // A run ends where the next run begins, or at the line's end for the last run.
        const qint64 to = next == m_text.runsEnd() ? end : qMin(next->start, end);
        QTextCharFormat format;
        format.setForeground(QColor::fromRgba(run->colour.rgb));
        colours.append({int(from - start), int(to - from), format});
    }
    layout->setFormats(colours);
    layout->beginLayout();
    qreal y = 0;
    // This is the same width as wrapWidth64, in whole pixels.
    const qreal lineWidth = qMax(1, viewport()->width() - 2 * Margin);
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(lineWidth);
        row.setPosition(QPointF(0, y));
        // Each row is placed one m_rowHeight below the previous one, matching the fixed row height
        // that simple lines use, so row counts and y positions agree across both kinds of line.
        y += m_rowHeight;
    }
    layout->endLayout();
    QTextLayout *kept = layout.get();
    m_layouts.insert(line, std::move(layout));
    return kept;
}

void PaneView::recountRows()
{
    // This is taken first, because the setTop and syncScrollBar calls below change m_followsEnd.
    const bool follow = m_followsEnd;
    // Remembers the width that the counts were made at, so resizeEvent can tell whether wrapping
    // changed.
    m_rowsWidth = viewport()->width();
    m_layouts.clear();
    m_totalRows = 0;
    for (qint64 line = m_text.firstLine(); line < m_text.endLine(); ++line) {
        const int rows = rowsOf(line);
        m_rows[std::size_t(line - m_text.firstLine())] = rows;
        m_totalRows += rows;
    }
    // Counting every line can lay out any number of them, so the cache is cleared again
    // afterwards.
    m_layouts.clear();
    placeTopOnShownLine();
    if (follow)
        m_rowsAboveTop = -1; // forces setTop to place the end
    setTop(follow ? maxTopRows() : qMin(m_rowsAboveTop, maxTopRows()));
    syncScrollBar();
    viewport()->update();
}

// ---- scrolling -------------------------------------------------------------------------------

void PaneView::placeTopOnShownLine()
{
    // Steps down past hidden lines. The last line is kept even when it is hidden, since the top
    // must be some held line.
    while (rowsAt(m_topLine) == 0 && m_topLine < m_text.endLine() - 1) {
        ++m_topLine;
        m_topRow = 0;
    }
    // With a hidden top line, rowsAt gives 0 and m_topRow becomes 0.
    m_topRow = qBound(0, m_topRow, qMax(0, rowsAt(m_topLine) - 1));
    m_rowsAboveTop = rowsBefore(m_topLine) + m_topRow;
}

// Sums m_rows from the first held line, so its cost grows with the number of lines above.
qint64 PaneView::rowsBefore(qint64 line) const
{
    qint64 rows = 0;
    for (qint64 l = m_text.firstLine(); l < line; ++l)
        rows += rowsAt(l);
    return rows;
}

int PaneView::visibleRows() const
{
    // Counts only whole rows; a partly shown last row does not count, and the result is at least
    // 1.
    return qMax(1, viewport()->height() / m_rowHeight);
}

qint64 PaneView::maxTopRows() const
{
    // For example, 100 rows with 30 visible give 70. When the text has fewer rows than fit, the
    // result is 0.
    return qMax<qint64>(0, m_totalRows - visibleRows());
}

bool PaneView::isAtEnd() const
{
    // True when the top is at or past the last place it can take, and always true when all rows
    // fit.
    return m_rowsAboveTop >= maxTopRows();
}

void PaneView::scrollToEnd()
{
    setTop(maxTopRows());
}

void PaneView::setTop(qint64 rowsAbove)
{
    rowsAbove = qBound<qint64>(0, rowsAbove, maxTopRows());
    const qint64 old = m_rowsAboveTop;
    if (rowsAbove == old)
        return;
    // Walk to it from the nearest known row: the top, the first or the last line.
    qint64 line = m_topLine;
    qint64 lineRows = old - m_topRow; // rows above the line
    // When old is -1 (a forced placement) or the target is nearer the first line than the top
    // line, the walk starts from the first line.
    if (old < 0 || rowsAbove < qAbs(rowsAbove - lineRows)) {
        line = m_text.firstLine();
        lineRows = 0;
    }
    // The walk starts from the last line when that is nearer still. For example, with 1000 rows,
    // the top line starting at row 498 and a target of 990, the distances are 10 against 492.
    if (m_totalRows - rowsAbove < qAbs(rowsAbove - lineRows)) {
        line = m_text.endLine() - 1;
        lineRows = m_totalRows - m_rows.back();
    }
    // Walks back while the line starts below the target, then forward while the target lies past
    // the line; both walks stop at the held lines' ends.
    while (lineRows > rowsAbove && line > m_text.firstLine()) {
        --line;
        lineRows -= rowsAt(line);
    }
    while (lineRows + rowsAt(line) <= rowsAbove && line < m_text.endLine() - 1) {
        lineRows += rowsAt(line);
        ++line;
    }
    m_topLine = line;
    m_topRow = int(rowsAbove - lineRows);
    m_rowsAboveTop = rowsAbove;
    syncScrollBar();

    // With old at -1 the move counts as unbounded, so the whole view is repainted.
    const qint64 moved = old < 0 ? LLONG_MAX : rowsAbove - old;
    // A move of less than a screen scrolls the pixels already drawn, and Qt repaints only the
    // exposed strip. For example, 3 rows at 16-pixel rows scroll by -48.
    if (qAbs(moved) < visibleRows())
        viewport()->scroll(0, int(-moved * m_rowHeight));
    else
        viewport()->update();
}

void PaneView::syncScrollBar()
{
    // recountRows and resizeEvent read m_followsEnd to decide whether to stay at the end.
    m_followsEnd = isAtEnd();
    // Setting the bar's value makes the scroll area call scrollContentsBy; this flag keeps that
    // call from feeding the value back into setTop.
    m_settingScrollBar = true;
    // Row counts are 64-bit while the bar takes int, so the range is capped at INT_MAX.
    const int maximum = int(qMin<qint64>(maxTopRows(), INT_MAX));
    m_scrollBar->setRange(0, maximum);
    m_scrollBar->setPageStep(visibleRows());
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(int(qMin<qint64>(m_rowsAboveTop, maximum)));
    m_settingScrollBar = false;
}

// Drags, wheel turns and triggerAction calls arrive here; the pixel deltas are ignored and the
// bar's value is taken as the rows above the top.
void PaneView::scrollContentsBy(int, int)
{
    if (!m_settingScrollBar)
        setTop(m_scrollBar->value());
}

// Gives y of the line's first row relative to the view, and false when the line is above the top.
// Summing stops once past the view's height, so a line far below gets some y beyond the height
// instead of its exact place.
bool PaneView::lineY(qint64 line, int &y) const
{
    if (line < m_topLine)
        return false;
    qint64 at = -qint64(m_topRow) * m_rowHeight;
    const int height = viewport()->height();
    for (qint64 l = m_topLine; l < line && at <= height; ++l)
        at += qint64(rowsAt(l)) * m_rowHeight;
    // The cap keeps the result within int.
    y = int(qMin<qint64>(at, INT_MAX / 2));
    return true;
}

void PaneView::ensureVisible(qint64 position)
{
    const qint64 line = m_text.lineAt(position);
    QVarLengthArray<RowSpan, 4> rows;
    rowSpans(line, rows);
    int row = 0;
    // The row holding position is the last span that starts at or before it.
    while (row + 1 < rows.size() && rows[row + 1].start <= position)
        ++row;
    const qint64 above = rowsBefore(line) + row;
    // The view scrolls as little as needed: the row comes in at the top when above and at the
    // bottom when below.
    if (above < m_rowsAboveTop)
        setTop(above);
    else if (above >= m_rowsAboveTop + visibleRows())
        setTop(above - visibleRows() + 1);
}

void PaneView::resizeEvent(QResizeEvent *event)
{
    const PaneScrollBarChanges barChanges(m_scrollBar);
    QAbstractScrollArea::resizeEvent(event);
    // Only a width change rewraps. After a height change alone, the top moves only to stay at the
    // end or to come back within the new maximum.
    if (m_rowsWidth != viewport()->width())
        recountRows();
    else if (m_followsEnd || m_rowsAboveTop > maxTopRows())
        setTop(maxTopRows());
    // The page step follows the new height even when nothing else changed.
    syncScrollBar();
}

void PaneView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyFont();
        // The font changes row height and advances, so every line is counted again.
        recountRows();
    }
}

// ---- painting --------------------------------------------------------------------------------

QColor PaneView::colourOf(const PaneText::Colour &colour) const
{
    return colour.plain ? palette().text().color() : QColor::fromRgba(colour.rgb);
}

// Returns the image the painter draws into, but only when the view draws glyphs itself, the raster
// engine paints a QImage in one of two 32-bit formats, the transform is a translation by whole
// pixels at a device pixel ratio of 1, and the glyphs are usable. offsetInImage then maps view
// coordinates into the image. Otherwise it returns null, and rows are drawn through QPainter.
QImage *PaneView::glyphTarget(QPainter &painter, QPoint &offsetInImage)
{
    if (!m_drawsGlyphsItself)
        return nullptr;
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(engine->paintDevice());
    if (image->format() != QImage::Format_RGB32
        && image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || image->devicePixelRatio() != 1.0
        || transform.dx() != qRound(transform.dx()) || transform.dy() != qRound(transform.dy()))
        return nullptr;
    if (!m_glyphs->usable())
        return nullptr;
    offsetInImage = QPoint(qRound(transform.dx()), qRound(transform.dy()));
    return image;
}

void PaneView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    // Each rectangle of the region is filled rather than its bounding rect, since the viewport is
    // marked opaque and nothing else clears it.
    for (const QRect &area : event->region())
        painter.fillRect(area, palette().base());
    QPoint offsetInImage;
    QImage *image = glyphTarget(painter, offsetInImage);
    // Direct glyph writes go past the painter's clip, so they are bounded by the region in image
    // coordinates, cut to the image.
    const QRegion clipInImage =
        image ? event->region().translated(offsetInImage) & image->rect() : QRegion();
    painter.setClipRegion(event->region());

    // Glyphs may reach into the rows beside their own (marks, a fallback font taller than the
    // view's): the rows next to the area are drawn too, clipped to it.
    const int top = clip.top() - m_rowHeight;
    const int bottom = clip.bottom() + m_rowHeight;
    // This is the y of the top line's first row, negative when the top row lies inside the line.
    int y = -m_topRow * m_rowHeight;
    for (qint64 line = m_topLine; line < m_text.endLine() && y <= bottom; ++line) {
        const int rows = rowsAt(line);
        // Hidden lines take no space, and y stays where it is.
        if (rows == 0)
            continue;
        const int lineBottom = y + rows * m_rowHeight;
        if (lineBottom > top) {
            if (isSimple(m_text.lineText(line))) {
                QVarLengthArray<RowSpan, 4> spans;
                rowSpans(line, spans);
                for (int r = 0; r < spans.size(); ++r) {
                    const int rowY = y + r * m_rowHeight;
                    // A row is drawn when it overlaps the area widened by one row on each side.
                    if (rowY + m_rowHeight > top && rowY <= bottom)
                        paintSimpleRow(painter, image, clipInImage, offsetInImage,
                                       spans[r].start, spans[r].end, rowY);
                }
            } else {
                paintLayoutLine(painter, line, y, clip);
            }
        }
        y = lineBottom;
    }
}

// Cuts a simple row into parts of one foreground and background, fills the backgrounds, and then
// draws the glyphs. The glyphs are written straight into the image when glyphTarget allowed it;
// otherwise they are drawn as QGlyphRuns.
void PaneView::paintSimpleRow(QPainter &painter, QImage *image, const QRegion &clipInImage,
                              QPoint offsetInImage, qint64 start, qint64 end, int y)
{
    struct Part
    {
        qint64 start;
        qint64 end;
        QColor foreground;
        QColor background; // invalid: none
    };
    // Cut the row where its colour, the selection or a highlight changes.
    QVarLengthArray<qint64, 16> cuts;
    cuts.append(start);
    cuts.append(end);
    for (auto run = m_text.runAt(start); run != m_text.runsEnd() && run->start < end; ++run)
        if (run->start > start)
            cuts.append(run->start);
    const qint64 selStart = selectionStart();
    const qint64 selEnd = selectionEnd();
    if (selStart < end && selEnd > start) {
        cuts.append(qMax(selStart, start));
        cuts.append(qMin(selEnd, end));
    }
    QVarLengthArray<const Highlight *, 8> lit;
    for (const Highlight &h : m_highlights) {
        if (h.start < end && h.start + h.length > start) {
            lit.append(&h);
            cuts.append(qMax(h.start, start));
            cuts.append(qMin(h.start + h.length, end));
        }
    }
    // Sorted and deduplicated, consecutive cuts bound the parts. For example, a row [10, 30) with
    // a run starting at 20 and a selection [15, 25) gives cuts 10, 15, 20, 25 and 30, and four
    // parts.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    QVarLengthArray<Part, 16> parts;
    auto run = m_text.runAt(start);
    for (int i = 0; i + 1 < cuts.size(); ++i) {
        const qint64 from = cuts[i];
        // Advances to the run covering the part's start, which only moves forward because the cuts
        // are sorted.
        while (run + 1 != m_text.runsEnd() && (run + 1)->start <= from)
            ++run;
        Part part{from, cuts[i + 1], colourOf(run->colour), QColor()};
        // Later highlights override earlier ones. A highlight without a foreground keeps the run's
        // colour.
        for (const Highlight *h : lit) {
            if (h->start <= from && from < h->start + h->length) {
                part.background = h->background;
                if (h->foreground.isValid())
                    part.foreground = h->foreground;
            }
        }
        // The selection is applied last, so it shows over highlights.
        if (from >= selStart && from < selEnd) {
            part.background = palette().highlight().color();
            part.foreground = palette().highlightedText().color();
        }
        parts.append(part);
    }

    const std::int64_t x0 = std::int64_t(Margin) * 64;
    const qint64 rowStart = start;
    // Measures from the row's start, so x matches the pen positions that the glyphs are drawn at.
    const auto xAt = [&](qint64 position) {
        return x0 + m_glyphs->advance(m_text.slice(rowStart, position));
    };
    for (const Part &part : parts) {
        if (part.background.isValid()) {
            const int left = pixel(xAt(part.start));
            const int right = pixel(xAt(part.end));
            painter.fillRect(QRect(left, y, right - left, m_rowHeight), part.background);
        }
    }

    const QStringView row = m_text.slice(start, end);
    const int baseline = y + m_ascent;
    // The direct path is taken only when every part's foreground is fully opaque, an image target
    // exists, and m_glyphs can draw and prepare this row; anything else falls back to QPainter.
    bool opaque = true;
    for (const Part &part : parts)
        opaque = opaque && part.foreground.alpha() == 255;
    if (image && opaque && m_glyphs->canDraw(row)
        && m_glyphs->prepare(row, x0 + std::int64_t(offsetInImage.x()) * 64)) {
        std::int64_t pen = x0 + std::int64_t(offsetInImage.x()) * 64;
        for (const Part &part : parts)
            pen = m_glyphs->draw(*image, clipInImage, pen, baseline + offsetInImage.y(),
                                 m_text.slice(part.start, part.end), part.foreground.rgba());
        // Counts the rows drawn through the direct path.
        ++m_rowsDrawnGlyphByGlyph;
        return;
    }
    // Qt draws the same glyphs at the same places.
    std::int64_t pen = x0;
    for (const Part &part : parts) {
        const QStringView text = m_text.slice(part.start, part.end);
        QList<quint32> glyphs;
        QList<QPointF> positions;
        glyphs.reserve(text.size());
        positions.reserve(text.size());
        for (const QChar c : text) {
            glyphs.append(m_glyphs->glyphIndex(c));
            // Positions accumulate from the same advances the wrap measured, so glyphs land where
            // rowSpans placed the row's text.
            positions.append(QPointF(pen / 64.0, baseline));
            pen += m_glyphs->advance(c);
        }
        QGlyphRun glyphRun;
        glyphRun.setRawFont(m_glyphs->font());
        glyphRun.setGlyphIndexes(glyphs);
        glyphRun.setPositions(positions);
        painter.setPen(part.foreground);
        painter.drawGlyphRun(QPointF(), glyphRun);
    }
}

// Highlights and then the selection become format ranges over the cached layout, in offsets from
// the line's start, and are drawn over the line's own colours.
void PaneView::paintLayoutLine(QPainter &painter, qint64 line, int y, const QRect &clip)
{
    QTextLayout *layout = layoutOf(line);
    if (!layout)
        return;
    const qint64 start = m_text.lineStart(line);
    const qint64 end = m_text.lineEnd(line);
    QList<QTextLayout::FormatRange> over;
    for (const Highlight &h : m_highlights) {
        if (h.start < end && h.start + h.length > start) {
            QTextCharFormat format;
            format.setBackground(h.background);
            if (h.foreground.isValid())
                format.setForeground(h.foreground);
            const qint64 from = qMax(h.start, start);
            over.append({int(from - start), int(qMin(h.start + h.length, end) - from), format});
        }
    }
    if (selectionStart() < end && selectionEnd() > start) {
        QTextCharFormat format;
        format.setBackground(palette().highlight());
        format.setForeground(palette().highlightedText());
        const qint64 from = qMax(selectionStart(), start);
        over.append({int(from - start), int(qMin(selectionEnd(), end) - from), format});
    }
    // The pen gives the colour of text that no format colours.
    painter.setPen(palette().text().color());
    layout->draw(&painter, QPointF(Margin, y), over, clip);
}

// ---- selecting -------------------------------------------------------------------------------

qint64 PaneView::positionAt(const QPoint &point) const
{
    // The row under the point, counted from the top row.
    qint64 rowsDown = qint64(qMax(0, point.y())) / m_rowHeight + m_topRow;
    qint64 line = m_topLine;
    // Below the last line, a point maps to the last line, and rowsDown is then clamped to its last
    // row.
    while (line < m_text.endLine() - 1) {
        const int rows = rowsAt(line);
        if (rowsDown < rows)
            break;
        rowsDown -= rows;
        ++line;
    }
    QVarLengthArray<RowSpan, 4> rows;
    rowSpans(line, rows);
    const RowSpan row = rows[int(qMin<qint64>(rowsDown, rows.size() - 1))];
    if (!isSimple(m_text.lineText(line))) {
        QTextLayout *layout = layoutOf(line);
        const int index = int(qMin<qint64>(rowsDown, layout->lineCount() - 1));
        // For lines that are not simple, the layout's own hit test gives the offset within the
        // line.
        return m_text.lineStart(line) + layout->lineAt(index).xToCursor(point.x() - Margin);
    }
    // The nearest boundary between characters; a row's end is the line's end only on its
    // last row (elsewhere it is the first character of the next row).
    std::int64_t x = std::int64_t(Margin) * 64;
    const std::int64_t target = std::int64_t(point.x()) * 64;
    // On a wrapped row, the row's end equals the next row's start; stopping one earlier keeps a
    // click at the row's right edge on this row.
    const qint64 last = row.end == m_text.lineEnd(line) ? row.end : row.end - 1;
    for (qint64 p = row.start; p < last; ++p) {
        const std::int32_t advance = m_glyphs->advance(m_text.slice(p, p + 1)[0]);
        // A point left of a character's middle gives the position before that character, so a
        // click lands on the nearer boundary.
        if (target < x + advance / 2)
            return p;
        x += advance;
    }
    return last;
}

void PaneView::moveCursor(qint64 position, bool keepAnchor)
{
    // A position outside the text is clamped into it.
    position = qBound(m_text.begin(), position, m_text.end());
    const qint64 oldStart = selectionStart();
    const qint64 oldEnd = selectionEnd();
    m_cursor = position;
    if (!keepAnchor)
        m_anchor = position;
    // Only a change of the selected range repaints; moving the cursor with nothing selected draws
    // nothing.
    if (oldStart != selectionStart() || oldEnd != selectionEnd())
        viewport()->update();
}

void PaneView::setSelection(qint64 anchor, qint64 cursor)
{
    // The anchor is set first; the cursor then moves with the anchor kept.
    moveCursor(anchor, false);
    moveCursor(cursor, true);
}

void PaneView::selectAll()
{
    setSelection(m_text.begin(), m_text.end());
}

QString PaneView::selectedText() const
{
    return m_text.slice(selectionStart(), selectionEnd()).toString();
}

void PaneView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void PaneView::setLineFilter(const QString &keyword, Qt::CaseSensitivity cs)
{
    // With an empty keyword the case rule has no effect, so a change of it alone is ignored.
    if (keyword == m_filter && (keyword.isEmpty() || cs == m_filterCase))
        return;
    m_filter = keyword;
    m_filterCase = cs;
    const PaneScrollBarChanges barChanges(m_scrollBar);
    // Every line's count depends on the filter, so all lines are counted again.
    recountRows();
}

void PaneView::setHighlights(QVector<Highlight> highlights)
{
    // A repaint of all of the view, where a drain alone repaints only the lines it changed.
    if (highlights == m_highlights)
        return;
    m_highlights = std::move(highlights);
    viewport()->update();
}

void PaneView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        setTop(0);
        return;
    }
    if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        scrollToEnd();
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp:
        // Keys scroll through the bar, by the steps syncScrollBar set (one row, or a page of
        // visible rows), and reach setTop through scrollContentsBy.
        m_scrollBar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        m_scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Up:
        m_scrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Down:
        m_scrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    default:
        break;
    }
    // Other typed text is passed on through textTyped; the view never changes its text itself.
    if (!event->text().isEmpty()) {
        emit textTyped(event->text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PaneView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_selecting = true;
    // Shift keeps the anchor, so a shift-click extends the selection.
    moveCursor(positionAt(event->position().toPoint()),
               event->modifiers() & Qt::ShiftModifier);
}

void PaneView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls a row at a time.
    if (point.y() < 0)
        setTop(m_rowsAboveTop - 1);
    else if (point.y() >= viewport()->height())
        setTop(m_rowsAboveTop + 1);
    moveCursor(positionAt(point), true);
}

void PaneView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The primary selection is set only on platforms that have one.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void PaneView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const qint64 at = positionAt(event->position().toPoint());
    const qint64 line = m_text.lineAt(at);
    const qint64 lineStart = m_text.lineStart(line);
    const QStringView text = m_text.lineText(line);
    const auto inWord = [&](qint64 p) {
        // The loops below only read positions inside the line.
        const QChar c = text[qsizetype(p - lineStart)];
        return c.isLetterOrNumber() || c == u'_';
    };
    qint64 from = at;
    qint64 to = at;
    // Word characters are letters, digits and underscores; the word grows both ways from the
    // clicked position.
    while (from > lineStart && inWord(from - 1))
        --from;
    while (to < lineStart + text.size() && inWord(to))
        ++to;
    // Keeps m_selecting set, so a drag after the double click extends the selection.
    m_selecting = true;
    setSelection(from, to);
}

void PaneView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One notch is 120 units of angleDelta; smaller deltas, as from touchpads, give 0 steps and
    // change nothing.
    const int steps = event->angleDelta().y() / 120;
    QFont zoomed = font();
    const qreal size = zoomed.pointSizeF();
    // pointSizeF is -1 for a font sized in pixels, and such fonts are not zoomed.
    if (steps == 0 || size <= 0)
        return;
    // Each step changes the size by one point, and the size never goes below one point.
    zoomed.setPointSizeF(qMax<qreal>(1, size + steps));
    setFont(zoomed);
}
