/*
 * Holds received items first in, first out, with a byte total that append and takeFirst keep in
 * step, and drop counters that only appendWithin raises.
 */
#include "panel/trafficqueue.h"

#include <utility>

void TrafficQueue::append(rxData item)
{
    m_bytes += item.bytes.size();
    m_items.push_back(std::move(item));
}

bool TrafficQueue::appendWithin(rxData item, qint64 limitBytes)
{
    // An empty queue always accepts, so one oversized item still gets through. With a limit of 100
    // and 80 bytes queued, a 30-byte item is dropped.
    if (!m_items.empty() && m_bytes + item.bytes.size() > limitBytes) {
        m_droppedBytes += item.bytes.size();
        ++m_droppedItems;
        return false;
    }
    append(std::move(item));
    return true;
}

rxData TrafficQueue::takeFirst()
{
    // The caller must make sure the queue is not empty.
    rxData item = std::move(m_items.front());
    m_items.pop_front();
    m_bytes -= item.bytes.size();
    return item;
}

void TrafficQueue::clear()
{
    m_items.clear();
    // Drop counters survive a clear; only resetDropped zeroes them.
    m_bytes = 0;
}

void TrafficQueue::resetDropped()
{
    m_droppedBytes = 0;
    m_droppedItems = 0;
}
