#pragma once

#include "codec/rxdata.h"
#include "panel/panetextshaper.h"

#include <QList>
#include <QString>

// The display text of one drain, shaped for the receive pane and gathered into as few runs as
// the colouring allows, so that the pane takes it in one insertion per run. With colouring on,
// a run holds consecutive items of one kind (received or sent); without it, the whole drain is
// one run. The batch keeps its buffers from one drain to the next: a flood then costs no fresh
// allocation (and no fresh pages) per drain.
class DisplayBatch
{
public:
    struct Run
    {
        int kind = rxData::Received;
        QString text;
    };

    // Starts a new batch. blockLength is the length of the pane's last block.
    void reset(bool coloured, const PaneShapeOptions &shape = PaneShapeOptions(),
               int blockLength = 0);

    // Adds one item's display text. wasAtLineStart tells whether the display stood at a line
    // start before the item; a text that is only LF then adds nothing. Without colouring every
    // CR is dropped and isEndWithLineFeed follows what is left.
    void add(int kind, const QString &text, bool wasAtLineStart, bool &isEndWithLineFeed);

    bool isColoured() const { return m_coloured; }
    bool isEmpty() const { return m_used == 0; }
    int runCount() const { return m_used; }
    const Run &run(int index) const { return m_runs.at(index); }
    // Display characters added (before shaping).
    qsizetype characters() const { return m_characters; }

private:
    bool m_coloured = false;
    PaneShapeOptions m_shape;
    int m_blockLength = 0;
    QList<Run> m_runs;
    int m_used = 0;
    qsizetype m_characters = 0;
};
