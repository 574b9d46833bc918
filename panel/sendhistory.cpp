/*
 * Keeps entries newest first without duplicates; labels cut entries longer than LabelLength.
 */
#include "panel/sendhistory.h"

void SendHistory::addText(const QString &entry)
{
    if (m_entries.size() > MaxKept)
        m_entries.removeLast();
    m_entries.removeAll(entry);
    m_entries.prepend(entry);
}

QString SendHistory::label(const QString &entry)
{
    return entry.size() >= LabelLength ? entry.left(LabelLength) : entry;
}
