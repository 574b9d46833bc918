#include "panel/receivepane.h"

#include "panel/displaybatch.h"
#include "panel/glyphbyglyph.h"
#include "panel/panescrollbar.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

ReceivePane::ReceivePane(QWidget *parent)
    : QPlainTextEdit(parent)
{
    m_scrollBar = new PaneScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(m_scrollBar);
    applyShapingChoice();
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    document()->setUndoRedoEnabled(false);
}

void ReceivePane::appendBatch(const DisplayBatch &batch, const QColor &rxColour,
                              const QColor &txColour)
{
    if (batch.isEmpty())
        return;
    shapeFromNowOnIfNeeded(batch);
    const bool follow = isAtEnd();
    const int firstChanged = document()->blockCount() - 1;
    const PaneScrollBarChanges barChanges(m_scrollBar);

    // The plain-text layout asks for the whole viewport to be repainted whenever an edit adds
    // more than one block, which is every drain of a few lines. Its requests are held back
    // during the edit and replaced below by what the edit really changed: the scroll to the
    // end moves the lines already shown (a copy, no text drawn) and only the changed and new
    // lines are painted.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const bool wasBlocked = layout->blockSignals(true);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // Placed, not moved: a move looks up the line of the block the cursor starts in (the
    // pane's first) and measures where on it the cursor stands, on every drain.
    cursor.setPosition(document()->characterCount() - 1);
    for (int i = 0; i < batch.runCount(); ++i) {
        const DisplayBatch::Run &run = batch.run(i);
        QTextCharFormat format;
        if (batch.isColoured())
            format.setForeground(run.kind == rxData::Sent ? txColour : rxColour);
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
    layout->blockSignals(wasBlocked);
    emit layout->documentSizeChanged(layout->documentSize()); // the scroll bars follow

    if (follow)
        scrollToEnd();
    repaintBlocksFrom(firstChanged);
}

void ReceivePane::repaintBlocksFrom(int blockNumber)
{
    const QRect visible = viewport()->rect();
    const QPointF offset = contentOffset();
    // Blocks above the view are skipped without asking for their geometry: that would lay out
    // every line of a flood's slice, which the pane otherwise never does.
    const int first = qMax(blockNumber, firstVisibleBlock().blockNumber());
    for (QTextBlock block = document()->findBlockByNumber(first); block.isValid();
         block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRect area = blockBoundingGeometry(block).translated(offset).toAlignedRect();
        if (area.top() > visible.bottom())
            break;
        // The full width: a line that got shorter, or the block's right margin, is repainted too.
        const QRect row(visible.left(), area.top() - 1, visible.width(), area.height() + 2);
        if (row.intersects(visible))
            viewport()->update(row);
    }
}

int ReceivePane::lastBlockLength() const
{
    return document()->lastBlock().length() - 1;
}

int ReceivePane::characterCount() const
{
    return document()->characterCount() - 1;
}

void ReceivePane::trimFront(int n)
{
    if (n <= 0)
        return;
    QScrollBar *bar = verticalScrollBar();
    const PaneScrollBarChanges barChanges(m_scrollBar);
    const bool follow = isAtEnd();
    int topPosition = -1;
    int lineOffset = 0;
    if (!follow) {
        const QTextBlock top = firstVisibleBlock();
        topPosition = top.position();
        lineOffset = bar->value() - top.firstLineNumber();
    }

    QTextCursor cursor(document());
    cursor.setPosition(0);
    cursor.setPosition(qMin(n, characterCount()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_removedCharacters += n;
    applyShapingChoice(); // the text that needed shaping may be gone now

    if (follow) {
        scrollToEnd();
    } else if (topPosition >= n) {
        const QTextBlock top = document()->findBlock(topPosition - n);
        bar->setValue(top.firstLineNumber() + qMax(0, lineOffset));
    } else {
        bar->setValue(0); // what the reader looked at is gone: show the oldest text kept
    }
}

bool ReceivePane::isAtEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void ReceivePane::scrollToEnd()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ReceivePane::applyShapingChoice()
{
    // Device output is mostly plain text in a monospaced font, which Qt can place glyph by
    // glyph without its shaping engine: that was a fifth of the cost of showing a line at
    // everyday rates (every line is shaped to be laid out and again to be drawn). The
    // preference is a property of the font, and Qt then skips shaping whatever the text, so
    // the pane keeps it only until text arrives that needs shaping (see canPlaceGlyphByGlyph).
    // A burst of noise (a device at the wrong baud rate) may decode to a few marks or
    // right-to-left letters; once trimmed or cleared away, they no longer cost every later line
    // its shaping.
    const bool glyphByGlyph = m_removedCharacters >= m_needsShapingBefore;
    const bool preferred = font().styleStrategy() & QFont::PreferNoShaping;
    if (preferred == glyphByGlyph)
        return;
    QFont chosen = font();
    chosen.setStyleStrategy(QFont::StyleStrategy(glyphByGlyph
                                                     ? chosen.styleStrategy() | QFont::PreferNoShaping
                                                     : chosen.styleStrategy() & ~QFont::PreferNoShaping));
    setFont(chosen);
}

void ReceivePane::shapeFromNowOnIfNeeded(const DisplayBatch &batch)
{
    bool needed = false;
    qsizetype length = 0;
    for (int i = 0; i < batch.runCount(); ++i) {
        const QString &text = batch.run(i).text;
        length += text.size();
        needed = needed || !canPlaceGlyphByGlyph(text);
    }
    if (!needed)
        return;
    m_needsShapingBefore = m_removedCharacters + characterCount() + length;
    // The whole pane is laid out again with shaping, once: a mark that combines with a letter
    // of an earlier drain is drawn on it.
    applyShapingChoice();
}

void ReceivePane::clearText()
{
    clear();
    m_needsShapingBefore = m_removedCharacters;
    applyShapingChoice();
}

void ReceivePane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        applyShapingChoice();
        m_glyphs.reset();
    }
    QPlainTextEdit::changeEvent(event);
}

void ReceivePane::keyPressEvent(QKeyEvent *event)
{
    // Copy and select-all stay with the pane; every other key that makes text may go out.
    if (!event->text().isEmpty() && !event->matches(QKeySequence::Copy)
        && !event->matches(QKeySequence::SelectAll))
        emit textTyped(event->text());
    QPlainTextEdit::keyPressEvent(event);
}
