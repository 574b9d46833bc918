#pragma once

#include "panel/paneglyphs.h"
#include "panel/panetext.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QTextLayout>

#include <cstdint>
#include <deque>
#include <memory>

class PaneScrollBar;

// A read-only view of device output held in a PaneText: lines wrapped at the view's width,
// scrolled by rows, drawn with the font's own advances. A line of printable Latin-1 (nearly all
// device output) is wrapped and placed by a table of advances and drawn by PaneGlyphs straight
// into the window's image; any other line is laid out and drawn by Qt's QTextLayout. Nothing
// is laid out for lines that are not shown, so taking text costs a copy and a scan, whatever
// the rate.
//
// Scrolling: a reader at the bottom follows new text; one who has scrolled up keeps his place,
// also while the front of the text is trimmed away under him, until what he looked at is gone
// (the view then shows the oldest text kept).
//
// Selecting: by mouse (drag, shift-click, double-click for a word) and select all; copy puts
// the selection on the clipboard with line feeds between lines. Highlights (the find bar's
// matches) are drawn under the text in their own colours.
class PaneView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Highlight
    {
        qint64 start = 0;
        qint64 length = 0;
        QColor background;
        QColor foreground; // invalid: the text keeps its colour
        bool operator==(const Highlight &o) const
        {
            return start == o.start && length == o.length && background == o.background
                   && foreground == o.foreground;
        }
    };

    explicit PaneView(QWidget *parent = nullptr);
    ~PaneView() override;

    const PaneText &text() const { return m_text; }
    // All text held, lines separated by line feeds.
    QString toPlainText() const { return m_text.slice(m_text.begin(), m_text.end()).toString(); }

    // Appends text in one colour (a plain colour takes the palette's text colour).
    void append(QStringView text, PaneText::Colour colour = PaneText::Colour());
    // Removes the first n characters.
    void trimFront(qint64 n);
    // Removes all text.
    void clearText();

    bool isAtEnd() const;
    void scrollToEnd();
    // The first line shown and how many of its rows are above the view.
    qint64 topLine() const { return m_topLine; }
    int topRow() const { return m_topRow; }
    // Rows of all lines at the current width.
    qint64 rowCount() const { return m_totalRows; }
    int rowHeight() const { return m_rowHeight; }

    // The selection, [start, end) in text positions; empty when start == end.
    qint64 selectionStart() const { return qMin(m_anchor, m_cursor); }
    qint64 selectionEnd() const { return qMax(m_anchor, m_cursor); }
    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    void setSelection(qint64 anchor, qint64 cursor);
    void selectAll();
    void copy() const;
    // Scrolls as little as needed to show the row holding position.
    void ensureVisible(qint64 position);
    // The text position nearest to a point of the viewport.
    qint64 positionAt(const QPoint &point) const;

    // With a keyword, only the lines that hold it are shown (also those appended later); an
    // empty keyword shows every line.
    void setLineFilter(const QString &keyword, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    QString lineFilter() const { return m_filter; }
    bool isLineShown(qint64 line) const { return rowsAt(line) > 0; }

    // Repaints the view only when they differ from those shown (the find bar sets them again
    // after every drain).
    void setHighlights(QVector<Highlight> highlights);
    const QVector<Highlight> &highlights() const { return m_highlights; }

    // Whether lines of Latin-1 are drawn by PaneGlyphs (on by default; off, Qt draws the same
    // glyphs at the same places), and the rows drawn so since creation.
    void setDrawsGlyphsItself(bool on) { m_drawsGlyphsItself = on; }
    qint64 rowsDrawnGlyphByGlyph() const { return m_rowsDrawnGlyphByGlyph; }

signals:
    void textTyped(const QString &text);
    // After the front was trimmed (or all text cleared).
    void textTrimmed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Ctrl with the wheel makes the text larger or smaller, as in Qt's text views.
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct RowSpan
    {
        qint64 start;
        qint64 end; // the row's last character is end - 1 (spaces it wraps after included)
    };
    void applyFont();
    // Rows of a line at the current width, 0 when the filter hides it.
    int rowsOf(qint64 line) const;
    int rowsAt(qint64 line) const { return m_rows[std::size_t(line - m_text.firstLine())]; }
    // Recounts every line's rows and places the top again (after a change of width, font or
    // filter).
    void recountRows();
    // Moves the top off a line the filter hides (or that is gone) and counts the rows above.
    void placeTopOnShownLine();
    // Rows of the lines held before this one.
    qint64 rowsBefore(qint64 line) const;
    // The rows of a line, in order.
    void rowSpans(qint64 line, QVarLengthArray<RowSpan, 4> &rows) const;
    // Whether a line is placed by the font's advances (see PaneGlyphs::hasGlyphs) rather than
    // laid out by Qt.
    bool isSimple(QStringView text) const { return m_glyphs->hasGlyphs(text); }
    // Qt's layout of a line that is not simple, laid out at the current width; kept while shown.
    QTextLayout *layoutOf(qint64 line) const;

    int visibleRows() const;
    qint64 maxTopRows() const;
    // Moves the top to the row rowsAbove rows below the first one.
    void setTop(qint64 rowsAbove);
    void syncScrollBar();
    int wrapWidth64() const;
    // The viewport's y of a line's first row; false when the line is above the top.
    bool lineY(qint64 line, int &y) const;

    void paintSimpleRow(QPainter &painter, QImage *image, const QRegion &clipInImage,
                        QPoint offsetInImage, qint64 start, qint64 end, int y);
    void paintLayoutLine(QPainter &painter, qint64 line, int y, const QRect &clip);
    QImage *glyphTarget(QPainter &painter, QPoint &offsetInImage);
    QColor colourOf(const PaneText::Colour &colour) const;

    void moveCursor(qint64 position, bool keepAnchor);

    PaneText m_text;
    PaneScrollBar *m_scrollBar = nullptr;
    std::deque<int> m_rows; // per line held
    qint64 m_totalRows = 1;
    qint64 m_topLine = 0;
    int m_topRow = 0;
    qint64 m_rowsAboveTop = 0;
    bool m_settingScrollBar = false;

    int m_rowHeight = 1;
    int m_ascent = 0;
    // The font's Latin-1 glyphs and advances, shared by the views with the same font.
    std::shared_ptr<PaneGlyphs> m_glyphs;
    // Dropped whenever the rows are counted again, as the width they were laid out at may have
    // changed.
    mutable QHash<qint64, std::shared_ptr<QTextLayout>> m_layouts;
    int m_rowsWidth = -1; // the viewport width the rows were counted at
    // Whether the reader is at the end, as it was before a resize changed what the end is.
    bool m_followsEnd = true;

    qint64 m_anchor = 0;
    qint64 m_cursor = 0;
    bool m_selecting = false;
    QVector<Highlight> m_highlights;
    QString m_filter;
    Qt::CaseSensitivity m_filterCase = Qt::CaseSensitive;

    bool m_drawsGlyphsItself = true;
    qint64 m_rowsDrawnGlyphByGlyph = 0;
};
