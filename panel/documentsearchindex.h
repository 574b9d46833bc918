#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <climits>

class QTextDocument;

// The occurrences of one keyword in a text document that grows at its end and is trimmed at its
// front, kept up to date without searching the whole document again: the index listens to the
// document's contentsChange, shifts its positions when the front is cut away and, on update(),
// searches only the text changed since the last update. Matches never span lines (blocks) and
// are found left to right without overlapping, as QTextDocument::find steps through them
// (non-breaking spaces match a plain space).
//
// It can also hide every line without a match (the receive pane's filter), again touching only
// lines that changed since the last pass.
class DocumentSearchIndex : public QObject
{
    Q_OBJECT
public:
    explicit DocumentSearchIndex(QTextDocument *document, QObject *parent = nullptr);

    QTextDocument *document() const { return m_document; }

    // A new keyword or case rule drops every match; the next update() searches everything.
    void setPattern(const QString &keyword, Qt::CaseSensitivity cs);
    QString keyword() const { return m_keyword; }
    Qt::CaseSensitivity caseSensitivity() const { return m_cs; }

    // Searches what changed since the last update; false when nothing had changed.
    bool update();
    bool isUpToDate() const { return m_dirtyFrom == INT_MAX && !m_rescanFirstLine; }

    // Start positions in document order; every match is keyword().size() characters long.
    const QVector<int> &matchPositions() const { return m_positions; }
    int matchCount() const { return int(m_positions.size()); }
    int matchLength() const { return int(m_keyword.size()); }
    // Index of the first match starting at or after position, matchCount() when none does.
    int lowerBound(int position) const;

    // A document position that follows the edits (-1 for none): text inserted or removed before
    // it moves it, and when the text under it is removed it lands where the removal was.
    void setAnchor(int position) { m_anchor = position; }
    int anchor() const { return m_anchor; }

    // With active set, every line shows exactly when it holds a match (update() first); else
    // every line shows. Returns whether any line's visibility changed; the caller then repaints.
    bool applyFilter(bool active);

private:
    void onContentsChange(int from, int removed, int added);
    void searchRange(int from, int to, QVector<int> &positions) const;

    QTextDocument *m_document;
    QString m_keyword;
    Qt::CaseSensitivity m_cs = Qt::CaseSensitive;
    QVector<int> m_positions;
    int m_dirtyFrom = INT_MAX;       // first position whose text changed since update()
    bool m_selfOverlapping = false;  // the keyword's end can start another occurrence
    bool m_rescanFirstLine = false;
    int m_anchor = -1;
    // Filter bookkeeping: lines from this position on may need their visibility re-evaluated.
    int m_filterDirtyFrom = INT_MAX;
    bool m_filterFirstLineStale = false;
    bool m_filterActive = false;
    bool m_filterStale = true;      // keyword, case or switch changed: evaluate every line
    bool m_anyHidden = false;
};
