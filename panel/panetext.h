#pragma once

#include <QRgb>
#include <QString>
#include <QStringView>

#include <deque>

// The colour of a part of a pane's text; plain parts take the view's text colour.
struct PaneTextColour
{
    bool plain = true;
    QRgb rgb = 0;
    bool operator==(const PaneTextColour &o) const
    {
        return plain == o.plain && (plain || rgb == o.rgb);
    }
    bool operator!=(const PaneTextColour &o) const { return !(*this == o); }
};

// The text of a receive pane: lines appended at the end and trimmed at the front, each part in
// the colour it was received in. A rich-text document pays per character for every insertion
// (a scan for block breaks, a piece table, block records, a fresh copy of its whole text after a
// trim) although device output needs none of it; here appending is a copy and a vectorised scan
// for line feeds, and trimming moves the start of the text and drops whole lines.
//
// Positions and line numbers count from the first character and line ever held, trimmed ones
// included, so that a place kept by a view or a search stays valid while the front is cut away.
// As in a text document, lines are separated by one line feed each, which counts as a
// character, and an empty text has one empty line.
class PaneText
{
public:
    using Colour = PaneTextColour;
    struct ColourRun
    {
        qint64 start; // position of its first character
        Colour colour;
    };

    PaneText();

    // Appends text in one colour; a line feed ends the current line.
    void append(QStringView text, Colour colour = Colour());
    // Removes the first n characters (at most all of them).
    void trimFront(qint64 n);
    // Removes everything; positions go on counting from where the text ended.
    void clear();

    // Positions of the first character held and after the last one.
    qint64 begin() const { return m_base; }
    qint64 end() const { return m_base + m_text.size(); }
    qint64 size() const { return end() - begin(); }
    bool isEmpty() const { return size() == 0; }

    // Line numbers held: firstLine() to endLine() - 1; there is always at least one.
    qint64 firstLine() const { return m_firstLine; }
    qint64 endLine() const { return m_firstLine + qint64(m_lineStarts.size()); }
    qint64 lineCount() const { return qint64(m_lineStarts.size()); }
    // The first character of a line held, and the end of its text (its line feed, or end()).
    qint64 lineStart(qint64 line) const;
    qint64 lineEnd(qint64 line) const;
    QStringView lineText(qint64 line) const { return slice(lineStart(line), lineEnd(line)); }
    int lastLineLength() const { return int(end() - lineStart(endLine() - 1)); }
    // The line holding position (a line feed belongs to the line it ends); positions outside
    // the text give the first or last line.
    qint64 lineAt(qint64 position) const;

    // The characters between two positions held, line feeds included.
    QStringView slice(qint64 from, qint64 to) const;
    // The colour runs that cover [from, to), in order; the first may start before from.
    std::deque<ColourRun>::const_iterator runAt(qint64 position) const;
    std::deque<ColourRun>::const_iterator runsEnd() const { return m_runs.cend(); }

private:
    // The characters held. Trimming erases at its front, which Qt does by moving the start
    // of the data; appending later reuses the freed room, so the text stays in pages already
    // touched instead of being copied into fresh ones.
    QString m_text;
    qint64 m_base = 0; // the position of m_text's first character
    qint64 m_firstLine = 0;
    std::deque<qint64> m_lineStarts;
    std::deque<ColourRun> m_runs;
};
