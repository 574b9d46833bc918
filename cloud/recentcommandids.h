#pragma once

#include <QSet>
#include <QString>

#include <deque>

// The command ids the console ran lately, so that a command the service delivers twice runs
// once. Remembers at most Capacity ids and forgets the oldest first.
class RecentCommandIds
{
public:
    static constexpr int Capacity = 128;

    // True when id is new (and now remembered); false for a repeat.
    bool remember(const QString &id)
    {
        if (m_ids.contains(id))
            return false;
        m_ids.insert(id);
        m_order.push_back(id);
        while (int(m_order.size()) > Capacity) {
            m_ids.remove(m_order.front());
            m_order.pop_front();
        }
        return true;
    }

    int size() const { return int(m_order.size()); }

private:
    QSet<QString> m_ids;
    std::deque<QString> m_order;
};
