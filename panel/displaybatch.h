#pragma once

#include "codec/rxdata.h"

#include <QList>
#include <QString>

// The display text of one drain, gathered into as few runs as the colouring allows so that the
// pane takes it in one insertion per run. With colouring on, a run holds consecutive items of
// one kind (received or sent); without it, the whole drain is one run.
class DisplayBatch
{
public:
    struct Run
    {
        int kind = rxData::Received;
        QString text;
    };

    explicit DisplayBatch(bool coloured = false)
        : m_coloured(coloured)
    {}

    bool isColoured() const { return m_coloured; }

    // Adds one item's display text. wasAtLineStart tells whether the display stood at a line
    // start before the item; a text that is only LF then adds nothing. Without colouring every
    // CR is dropped and isEndWithLineFeed follows what is left.
    void add(int kind, QString text, bool wasAtLineStart, bool &isEndWithLineFeed);

    bool isEmpty() const { return m_runs.isEmpty(); }
    const QList<Run> &runs() const { return m_runs; }
    qsizetype characters() const { return m_characters; }

private:
    bool m_coloured;
    QList<Run> m_runs;
    qsizetype m_characters = 0;
};
