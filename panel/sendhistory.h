#pragma once

#include <QString>
#include <QStringList>

// The send history of a panel, newest first. A new entry moves an equal one to the front; the
// oldest entry goes only once the list has grown past MaxKept, so the list holds at most
// MaxKept + 1 entries.
class SendHistory
{
public:
    static constexpr int MaxKept = 256;
    // Selector items show at most this many characters of an entry.
    static constexpr int LabelLength = 80;

    const QStringList &entries() const { return m_entries; }
    void setEntries(const QStringList &entries) { m_entries = entries; }
    void clear() { m_entries.clear(); }

    // A text frame's entry is kept as typed; a hex frame's in upper case.
    void addText(const QString &entry);
    void addHex(const QString &entry) { addText(entry.toUpper()); }

    // What the history selector shows for an entry.
    static QString label(const QString &entry);

private:
    QStringList m_entries;
};
