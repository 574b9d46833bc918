#pragma once

#include "panel/paneview.h"

#include <QColor>

class DisplayBatch;

// The receive pane of a port panel: a view of the device text that is only ever appended to at
// the end and trimmed at the front (see PaneView for scrolling, selecting and drawing).
//
// Key presses that produce text are offered through textTyped (the panel may send them).
class ReceivePane : public PaneView
{
    Q_OBJECT
public:
    explicit ReceivePane(QWidget *parent = nullptr);

    // Appends the batch (shaped for this pane, see PaneShapeOptions): received runs in rxColour
    // and sent runs in txColour when the batch is coloured, the text colour otherwise.
    void appendBatch(const DisplayBatch &batch, const QColor &rxColour, const QColor &txColour);
    // Characters in the last line, where the next text goes.
    int lastLineLength() const { return text().lastLineLength(); }

    // Characters in the pane (line breaks count one each).
    int characterCount() const { return int(text().size()); }
    // Removes the first n characters.
    void trimFront(int n);
    // Characters trimmed from the front since creation (clearing does not count).
    qint64 removedCharacters() const { return m_removedCharacters; }
    // The text of the line at the top of the view.
    QString topLineText() const { return text().lineText(topLine()).toString(); }

private:
    qint64 m_removedCharacters = 0;
};
