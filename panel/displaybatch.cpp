/*
 * Gathers one drain's display text into runs for the receive pane. reset starts a batch and add
 * appends shaped text, opening a new run whenever the kind changes; run buffers are reused across
 * drains.
 */
#include "panel/displaybatch.h"

void DisplayBatch::reset(bool coloured, const PaneShapeOptions &shape, int blockLength)
{
    m_coloured = coloured;
    m_shape = shape;
    // Without colouring the shaper drops CRs, matching the line-feed test in add.
    m_shape.dropCarriageReturns = !coloured;
    m_blockLength = blockLength;
    for (int i = 0; i < m_used; ++i)
        m_runs[i].text.resize(0); // keeps the capacity
    m_used = 0;
    m_characters = 0;
}

void DisplayBatch::add(int kind, const QString &text, bool wasAtLineStart, bool &isEndWithLineFeed)
{
    if (wasAtLineStart && text.size() == 1 && text.at(0) == QLatin1Char('\n'))
        return;
    if (!m_coloured) {
        qsizetype last = text.size() - 1;
        while (last >= 0 && text.at(last) == QLatin1Char('\r'))
            --last;
        // Trailing CRs are skipped first, so "ab\n\r" counts as ending with LF, since its CR will
        // be dropped.
        isEndWithLineFeed = last >= 0 && text.at(last) == QLatin1Char('\n');
        kind = 0; // one run for everything: no colour to tell apart
    }
    if (text.isEmpty())
        return;
    m_characters += text.size();
    if (m_used == 0 || m_runs.at(m_used - 1).kind != kind) {
        if (m_used == m_runs.size())
            m_runs.append(Run());
        m_runs[m_used].kind = kind;
        m_runs[m_used].text.resize(0);
        ++m_used;
    }
    appendShapedText(m_runs[m_used - 1].text, text, m_blockLength, m_shape);
}
