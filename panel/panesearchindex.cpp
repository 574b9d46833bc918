#include "panel/panesearchindex.h"

#include "panel/panetext.h"

#include <algorithm>

PaneSearchIndex::PaneSearchIndex(const PaneText &text)
    : m_text(text)
    , m_begin(text.begin())
    , m_searchedTo(text.begin())
{
}

void PaneSearchIndex::setPattern(const QString &keyword, Qt::CaseSensitivity cs)
{
    if (keyword == m_keyword && cs == m_cs)
        return;
    m_keyword = keyword;
    m_cs = cs;
    m_positions.clear();
    m_begin = m_text.begin();
    m_searchedTo = m_text.begin();
    m_selfOverlapping = false;
    for (qsizetype k = 1; k < keyword.size() && !m_selfOverlapping; ++k)
        m_selfOverlapping = keyword.left(k).compare(keyword.right(k), cs) == 0;
}

int PaneSearchIndex::lowerBound(qint64 position) const
{
    return int(std::lower_bound(m_positions.cbegin(), m_positions.cend(), position)
               - m_positions.cbegin());
}

qint64 PaneSearchIndex::anchor() const
{
    return m_anchor < 0 ? -1 : qMax(m_anchor, m_text.begin());
}

bool PaneSearchIndex::isSearchable() const
{
    // Lines never match across their ends.
    return !m_keyword.isEmpty() && !m_keyword.contains(QLatin1Char('\n'));
}

bool PaneSearchIndex::dropTrimmed()
{
    const qint64 begin = m_text.begin();
    if (begin == m_begin)
        return false;
    m_begin = begin;
    // A match that began in the removed text is gone; the rest keep their text and positions.
    const int gone = lowerBound(begin);
    m_positions.remove(0, gone);
    bool changed = gone > 0;
    // A keyword that can overlap itself ("aa" in "aaaa") may pair up differently once its line
    // lost its start. Any other keyword has the same occurrences whatever the scan starts at.
    if (m_selfOverlapping && m_searchedTo > begin)
        changed = repairFirstLine() || changed;
    return changed;
}

bool PaneSearchIndex::repairFirstLine()
{
    const qint64 begin = m_text.begin();
    const qint64 limit = qMin(m_text.lineEnd(m_text.firstLine()), m_searchedTo);
    const QStringView head = m_text.slice(begin, limit);
    const qsizetype length = m_keyword.size();
    QList<qint64> found;
    // Once the new scan lands on a match the old one had, both go on alike from there.
    int kept = 0;
    bool inStep = false;
    for (qsizetype hit = head.indexOf(m_keyword, 0, m_cs); hit >= 0;
         hit = head.indexOf(m_keyword, hit + length, m_cs)) {
        const qint64 at = begin + hit;
        while (kept < m_positions.size() && m_positions.at(kept) < at)
            ++kept;
        if (kept < m_positions.size() && m_positions.at(kept) == at) {
            inStep = true;
            break;
        }
        found.append(at);
    }
    const int replaced = inStep ? kept : lowerBound(limit);
    if (std::equal(found.cbegin(), found.cend(), m_positions.cbegin(),
                   m_positions.cbegin() + replaced))
        return false;
    m_positions.remove(0, replaced);
    m_positions = found + m_positions;
    return true;
}

bool PaneSearchIndex::update()
{
    bool changed = dropTrimmed();
    const qint64 end = m_text.end();
    if (!isSearchable()) {
        changed = changed || !m_positions.isEmpty();
        m_positions.clear();
        m_searchedTo = end;
        return changed;
    }
    if (m_searchedTo == end)
        return changed;
    // The matches found so far lie wholly in the text searched before; a left-to-right scan
    // of everything would find exactly them again, so it resumes after the last of them, or a
    // keyword's length short of the old end where an occurrence may straddle it.
    const qsizetype length = m_keyword.size();
    qint64 resume = qMax(m_text.begin(), m_searchedTo - length + 1);
    if (!m_positions.isEmpty())
        resume = qMax(resume, m_positions.constLast() + length);
    m_searchedTo = end;
    const QStringView tail = m_text.slice(resume, end);
    for (qsizetype hit = tail.indexOf(m_keyword, 0, m_cs); hit >= 0;
         hit = tail.indexOf(m_keyword, hit + length, m_cs)) {
        m_positions.append(resume + hit);
        changed = true;
    }
    return changed;
}
