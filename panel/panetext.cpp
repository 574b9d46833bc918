/*
 * Keeps the pane's characters in one string whose front is cut away, with two sorted deques beside
 * it: the start of each held line and the start of each colour run. Appending records a line start
 * after each line feed and opens a run only when the colour changes. Trimming advances m_base and
 * drops the line starts and runs that lie wholly before it, so the first entry of each deque stays
 * equal to begin().
 */
#include "panel/panetext.h"

#include <algorithm>

PaneText::PaneText()
{
    m_lineStarts.push_back(0);
    m_runs.push_back({0, Colour()});
}

void PaneText::append(QStringView text, Colour colour)
{
    if (text.isEmpty())
        return;
    const qint64 start = end();
    // An empty last run is recoloured instead of being followed by a second run at the same start,
    // so no two runs share a start for runAt's binary search.
    if (m_runs.back().colour != colour) {
        if (m_runs.back().start == start)
            m_runs.back().colour = colour; // the last run is still empty
        else
            m_runs.push_back({start, colour});
    }
    m_text.append(text);
    // Each line feed at offset at starts a line at start + at + 1; for example, appending "ab\ncd"
    // at position 10 records a line start of 13.
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
        m_lineStarts.push_back(start + at + 1);
}

void PaneText::trimFront(qint64 n)
{
    n = qBound<qint64>(0, n, size());
    if (n == 0)
        return;
    m_text.remove(0, qsizetype(n));
    m_base += n;
    // Lines that start at or before the new beginning: all but the last of them are gone, and
    // that one now starts at the beginning.
    while (m_lineStarts.size() > 1 && m_lineStarts[1] <= m_base) {
        m_lineStarts.pop_front();
        ++m_firstLine;
    }
    // This also runs when no line start was dropped: the first line then lost its front and now
    // starts at the new beginning.
    m_lineStarts.front() = m_base;
    while (m_runs.size() > 1 && m_runs[1].start <= m_base)
        m_runs.pop_front();
    m_runs.front().start = m_base;
}

void PaneText::clear()
{
    trimFront(size());
}

qint64 PaneText::lineStart(qint64 line) const
{
    // Lines are indexed from m_firstLine, so line must be one of those held.
    return m_lineStarts[std::size_t(line - m_firstLine)];
}

qint64 PaneText::lineEnd(qint64 line) const
{
    const std::size_t index = std::size_t(line - m_firstLine) + 1;
    // The next line's start minus one is this line's line feed; the last line has no next start
    // and runs to end().
    return index < m_lineStarts.size() ? m_lineStarts[index] - 1 : end();
}

qint64 PaneText::lineAt(qint64 position) const
{
    // The last line starting at or before position.
    const auto after = std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), position);
    // This happens only for a position before the first held line start, that is, before begin().
    if (after == m_lineStarts.cbegin())
        return m_firstLine;
    return m_firstLine + qint64(after - m_lineStarts.cbegin()) - 1;
}

QStringView PaneText::slice(qint64 from, qint64 to) const
{
    // Both ends are clamped into the held text, with to never before from, so out-of-range
    // positions give a shorter or empty view.
    from = qBound(begin(), from, end());
    to = qBound(from, to, end());
    return QStringView(m_text).mid(qsizetype(from - m_base), qsizetype(to - from));
}

std::deque<PaneText::ColourRun>::const_iterator PaneText::runAt(qint64 position) const
{
    const auto after = std::upper_bound(
        m_runs.cbegin(), m_runs.cend(), position,
        [](qint64 p, const ColourRun &run) { return p < run.start; });
    // A position before the first run maps to the first run.
    return after == m_runs.cbegin() ? after : after - 1;
}
