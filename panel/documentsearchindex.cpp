#include "panel/documentsearchindex.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

DocumentSearchIndex::DocumentSearchIndex(QTextDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    // A document reports contentsChange only once it has a layout.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this,
            &DocumentSearchIndex::onContentsChange);
}

void DocumentSearchIndex::setPattern(const QString &keyword, Qt::CaseSensitivity cs)
{
    if (keyword == m_keyword && cs == m_cs)
        return;
    m_keyword = keyword;
    m_cs = cs;
    m_positions.clear();
    m_dirtyFrom = 0;
    m_rescanFirstLine = false;
    m_filterStale = true;
    m_selfOverlapping = false;
    for (qsizetype k = 1; k < keyword.size() && !m_selfOverlapping; ++k)
        m_selfOverlapping = keyword.left(k).compare(keyword.right(k), cs) == 0;
}

int DocumentSearchIndex::lowerBound(int position) const
{
    return int(std::lower_bound(m_positions.cbegin(), m_positions.cend(), position)
               - m_positions.cbegin());
}

void DocumentSearchIndex::onContentsChange(int from, int removed, int added)
{
    if (m_anchor >= 0) {
        if (m_anchor >= from + removed)
            m_anchor += added - removed;
        else if (m_anchor > from)
            m_anchor = from;
    }

    if (from == 0 && added == 0 && removed > 0) {
        // The front was cut away: what follows keeps its text, so its matches only move.
        // A match that began in the removed text is gone.
        const auto firstKept = std::lower_bound(m_positions.begin(), m_positions.end(), removed);
        m_positions.erase(m_positions.begin(), firstKept);
        for (int &position : m_positions)
            position -= removed;
        if (m_dirtyFrom != INT_MAX)
            m_dirtyFrom = qMax(0, m_dirtyFrom - removed);
        if (m_filterDirtyFrom != INT_MAX)
            m_filterDirtyFrom = qMax(0, m_filterDirtyFrom - removed);
        // The line cut in two now starts the document and carries the first line's visibility.
        m_filterFirstLineStale = true;
        // A keyword that can overlap itself ("aa" in "aaaa") may be paired up differently once
        // the line lost its start; the pairing restarts at every line, so only that line can
        // differ.
        m_rescanFirstLine = m_rescanFirstLine || m_selfOverlapping;
        return;
    }
    // Anything else (appending, clearing, an edit in the middle): positions before the change
    // stay valid; everything from it on is searched again by update().
    m_dirtyFrom = qMin(m_dirtyFrom, from);
    m_filterDirtyFrom = qMin(m_filterDirtyFrom, from);
}

void DocumentSearchIndex::searchRange(int from, int to, QVector<int> &positions) const
{
    if (from >= to)
        return;
    // A selection's text costs a tree walk per fragment (two per line); copying the whole
    // document is several times cheaper per character, so large ranges take that road.
    QString text;
    int base = from;
    if (qint64(to - from) * 4 >= m_document->characterCount()) {
        text = m_document->toRawText();
        base = 0;
    } else {
        QTextCursor cursor(m_document);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        text = cursor.selectedText();
    }
    // QTextDocument::find matches a non-breaking space with a plain one; so does the index.
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    const QStringView range = QStringView(text).mid(from - base, to - from);
    const qsizetype length = m_keyword.size();
    for (qsizetype hit = range.indexOf(m_keyword, 0, m_cs); hit >= 0;
         hit = range.indexOf(m_keyword, hit + length, m_cs)) {
        positions.append(from + int(hit));
    }
}

bool DocumentSearchIndex::update()
{
    if (m_dirtyFrom == INT_MAX && !m_rescanFirstLine)
        return false;
    int dirtyFrom = m_dirtyFrom;
    m_dirtyFrom = INT_MAX;
    const bool rescanFirstLine = m_rescanFirstLine;
    m_rescanFirstLine = false;
    const int length = int(m_keyword.size());
    if (length == 0 || m_keyword.contains(QChar::ParagraphSeparator)) {
        // Nothing to find (lines never match across their ends).
        const bool had = !m_positions.isEmpty();
        m_positions.clear();
        return had;
    }
    const int end = m_document->characterCount() - 1;

    if (rescanFirstLine) {
        const int lineEnd = m_document->firstBlock().length() - 1;
        if (dirtyFrom <= lineEnd) {
            dirtyFrom = 0;
        } else {
            QVector<int> head;
            searchRange(0, lineEnd, head);
            m_positions.erase(m_positions.begin(), m_positions.begin() + lowerBound(lineEnd));
            m_positions = head + m_positions;
        }
    }
    if (dirtyFrom == INT_MAX)
        return true;

    // Keep the matches that lie wholly in the unchanged text; the left-to-right scan would find
    // exactly those again, so it resumes after the last of them.
    const int keepBelow = dirtyFrom - length + 1;
    m_positions.resize(lowerBound(keepBelow));
    int resume = qMax(0, keepBelow);
    if (!m_positions.isEmpty())
        resume = qMax(resume, m_positions.constLast() + length);
    searchRange(resume, end, m_positions);
    return true;
}

bool DocumentSearchIndex::applyFilter(bool active)
{
    const bool fullPass = m_filterStale || active != m_filterActive;
    const int dirtyFrom = m_filterDirtyFrom;
    const bool firstLineStale = m_filterFirstLineStale;
    m_filterActive = active;
    m_filterStale = false;
    m_filterDirtyFrom = INT_MAX;
    m_filterFirstLineStale = false;

    if (!active && !m_anyHidden)
        return false;

    int changedFrom = INT_MAX;
    int changedTo = -1;
    // A line shows while the filter is off, or when a match starts on it (matches never span
    // lines). Positions are summed up along the walk: asking a block for its position costs a
    // tree walk of its own.
    auto evaluate = [&](QTextBlock block, int start, int &matchIndex) {
        const int length = block.length();
        bool visible = true;
        if (active) {
            const int end = start + length - 1;
            while (matchIndex < m_positions.size() && m_positions.at(matchIndex) < start)
                ++matchIndex;
            visible = matchIndex < m_positions.size() && m_positions.at(matchIndex) < end;
        }
        if (block.isVisible() == visible)
            return;
        block.setVisible(visible);
        changedFrom = qMin(changedFrom, start);
        changedTo = qMax(changedTo, start + length);
    };
    auto evaluateFrom = [&](QTextBlock block) {
        int start = block.position();
        int matchIndex = lowerBound(start);
        for (; block.isValid(); block = block.next()) {
            evaluate(block, start, matchIndex);
            start += block.length();
        }
    };

    // Hidden lines take no room only once the layout has been told they changed. The layout
    // walks every line of the range it is given, so the first line and the new tail of an
    // incremental pass are reported apart instead of as one span over the whole document.
    bool changed = false;
    auto flush = [&] {
        if (changedTo < 0)
            return;
        changedTo = qMin(changedTo, m_document->characterCount());
        m_document->markContentsDirty(changedFrom, changedTo - changedFrom);
        changedFrom = INT_MAX;
        changedTo = -1;
        changed = true;
    };

    if (fullPass || !active) {
        evaluateFrom(m_document->firstBlock());
        m_anyHidden = active;
        flush();
        return changed;
    }
    if (firstLineStale) {
        int matchIndex = 0;
        evaluate(m_document->firstBlock(), 0, matchIndex);
        flush();
    }
    if (dirtyFrom != INT_MAX) {
        evaluateFrom(m_document->findBlock(qMin(dirtyFrom, m_document->characterCount() - 1)));
        flush();
    }
    return changed;
}
