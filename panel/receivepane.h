#pragma once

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

    bool isAtEnd() const;
    void scrollToEnd();

signals:
    void textTyped(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Keeps the font's preference for placing glyphs without shaping in line with the text
    // the pane holds (see m_needsShapingBefore), whatever font the panel sets.
    void applyShapingChoice();
    void shapeFromNowOnIfNeeded(const DisplayBatch &batch);
    // Asks for a repaint of the shown part of the blocks from blockNumber to the end.
    void repaintBlocksFrom(int blockNumber);

    PaneScrollBar *m_scrollBar = nullptr;
    qint64 m_removedCharacters = 0;
    // Text that needs shaping stands before this position, counted from the first character
    // the pane ever held (trimmed ones included); glyphs are placed one by one while none is
    // left in the pane.
    qint64 m_needsShapingBefore = 0;
};
