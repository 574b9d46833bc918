/*
 * Draws each batch run in the send or receive colour when coloured; trimFront clamps its count and
 * adds only what it cut to the running total removedCharacters reports.
 */
#include "panel/receivepane.h"

#include "panel/displaybatch.h"

ReceivePane::ReceivePane(QWidget *parent)
    : PaneView(parent)
{
}

void ReceivePane::appendBatch(const DisplayBatch &batch, const QColor &rxColour,
                              const QColor &txColour)
{
    for (int i = 0; i < batch.runCount(); ++i) {
        const DisplayBatch::Run &run = batch.run(i);
        PaneText::Colour colour;
        if (batch.isColoured()) {
            colour.plain = false;
            colour.rgb = (run.kind == rxData::Sent ? txColour : rxColour).rgba();
        }
        append(run.text, colour);
    }
}

void ReceivePane::trimFront(int n)
{
    // Clamping keeps a negative count, or one past the pane's size, from overstating what was
    // removed.
    n = qBound(0, n, characterCount());
    if (n == 0)
        return;
    PaneView::trimFront(n);
    m_removedCharacters += n;
}
