#pragma once

#include <QList>
#include <QString>

class PaneText;

// The occurrences of one keyword in a pane's text, which grows at its end and is trimmed at its
// front, kept up to date without searching the whole text again: update() searches only what
// was appended since the previous update (and the few characters before, where an occurrence
// may straddle the old end) and drops the occurrences trimmed away. Matches never span lines and
// are found left to right without overlapping, as a reader steps through them; a line shows
// under the view's line filter exactly when it holds one.
//
// Positions are the text's own, counted from the first character it ever held, so they stay
// valid while the front is cut away and nothing needs shifting.
class PaneSearchIndex
{
public:
    explicit PaneSearchIndex(const PaneText &text);

    // A new keyword or case rule drops every match; the next update() searches everything.
    void setPattern(const QString &keyword, Qt::CaseSensitivity cs);
    QString keyword() const { return m_keyword; }
    Qt::CaseSensitivity caseSensitivity() const { return m_cs; }

    // Drops what was trimmed away and searches what was appended since the last update.
    // Returns whether the matches changed.
    bool update();
    // Only drops the matches trimmed away since the last look, at once after a trim, so that
    // the count never includes text that is gone. Returns whether the matches changed.
    bool dropTrimmed();

    // Start positions in text order; every match is keyword().size() characters long.
    const QList<qint64> &matchPositions() const { return m_positions; }
    int matchCount() const { return int(m_positions.size()); }
    int matchLength() const { return int(m_keyword.size()); }
    // Index of the first match starting at or after position, matchCount() when none does.
    int lowerBound(qint64 position) const;

    // A text position that stays on its text (-1 for none); once that text is trimmed away it
    // is the text's new beginning.
    void setAnchor(qint64 position) { m_anchor = position; }
    qint64 anchor() const;

private:
    bool isSearchable() const;
    // After a trim cut into the first line: its matches are paired anew from its new start.
    bool repairFirstLine();

    const PaneText &m_text;
    QString m_keyword;
    Qt::CaseSensitivity m_cs = Qt::CaseSensitive;
    QList<qint64> m_positions;
    qint64 m_begin = 0;             // the text's beginning when trimmed matches were last dropped
    qint64 m_searchedTo = 0;        // the text's end at the last update
    bool m_selfOverlapping = false; // the keyword's end can start another occurrence
    qint64 m_anchor = -1;
};
