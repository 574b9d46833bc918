#pragma once

#include "panel/paneglyphs.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QTextBlock>

class DisplayBatch;
class PaneScrollBar;

// The receive pane of a port panel: a read-only plain-text view that is only ever appended to at
// the end and trimmed at the front. Plain text lays out only what is shown, undo is off (its
// history would grow without bound) and each drain goes in as one edit of a few insertions.
//
// Scrolling: a reader at the bottom follows new text; one who has scrolled up keeps his place,
// also when the front of the pane is trimmed away under him.
//
// Key presses that produce text are offered through textTyped (the panel may send them), then
// handled as usual.
class ReceivePane : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ReceivePane(QWidget *parent = nullptr);

    // Inserts the batch (shaped for this pane, see PaneShapeOptions) at the end: one insertion
    // per run, received runs in rxColour and sent runs in txColour when the batch is coloured,
    // the default format otherwise.
    void appendBatch(const DisplayBatch &batch, const QColor &rxColour, const QColor &txColour);
    // Characters in the last block, where the next text goes.
    int lastBlockLength() const;

    // Characters in the pane (line breaks count one each).
    int characterCount() const;
    // Removes the first n characters in one edit.
    void trimFront(int n);
    // Characters trimmed from the front since creation.
    qint64 removedCharacters() const { return m_removedCharacters; }
    // Removes all text.
    void clearText();

    // The block at the top of the view.
    QTextBlock topBlock() const { return firstVisibleBlock(); }

    // Whether the pane draws plain text itself (see paintEvent; on by default), and the blocks
    // it drew so since creation.
    void setDrawsPlainTextItself(bool on) { m_drawsPlainTextItself = on; }
    qint64 blocksDrawnGlyphByGlyph() const { return m_blocksDrawnGlyphByGlyph; }

    bool isAtEnd() const;
    void scrollToEnd();

signals:
    void textTyped(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    // QPlainTextEdit's painting, except that blocks of plain Latin-1 text without selections are
    // drawn by PaneGlyphs while glyphs are placed one by one (receivepanepaint.cpp).
    void paintEvent(QPaintEvent *event) override;

private:
    // Keeps the font's preference for placing glyphs without shaping in line with the text
    // the pane holds (see m_needsShapingBefore), whatever font the panel sets.
    void applyShapingChoice();
    void shapeFromNowOnIfNeeded(const DisplayBatch &batch);
    // Asks for a repaint of the shown part of the blocks from blockNumber to the end.
    void repaintBlocksFrom(int blockNumber);
    // The window image the painter draws on, where PaneGlyphs may draw too, and the pane's
    // viewport offset in it; null when the painter draws elsewhere or scaled.
    QImage *glyphTarget(QPainter &painter, QPoint &offsetInImage);
    // Draws a block's lines that the clip rectangle touches, as QTextLayout::draw would without
    // selections; false (and nothing drawn) when PaneGlyphs cannot draw all of them.
    bool drawBlockGlyphs(const QTextBlock &block, const QPointF &offset, const QRectF &clipRect,
                         QImage &image, const QRegion &clipInImage, QPoint offsetInImage,
                         QRgb textColour);

    PaneScrollBar *m_scrollBar = nullptr;
    qint64 m_removedCharacters = 0;
    // Text that needs shaping stands before this position, counted from the first character
    // the pane ever held (trimmed ones included); glyphs are placed one by one while none is
    // left in the pane.
    qint64 m_needsShapingBefore = 0;
    // Shared by the panes with the same font; taken at the first paint after a font change.
    std::shared_ptr<PaneGlyphs> m_glyphs;
    bool m_drawsPlainTextItself = true;
    qint64 m_blocksDrawnGlyphByGlyph = 0;
};
