#pragma once

#include "codec/rxdata.h"

#include <deque>

// A panel's traffic items in arrival order, waiting for the display drain. It knows how many
// bytes it holds so that the panel can stop reading a stream (and leave the bytes with the
// driver or the peer) while the display is behind, and it refuses items beyond a hard limit for
// transports that cannot be held back (UDP), counting what it refused.
class TrafficQueue
{
public:
    void append(rxData item);
    // Appends unless the queue would then hold more than limitBytes; a refused item is counted
    // as dropped. An empty queue always takes the item, so one oversized datagram still shows.
    bool appendWithin(rxData item, qint64 limitBytes);

    bool isEmpty() const { return m_items.empty(); }
    qsizetype size() const { return qsizetype(m_items.size()); }
    qint64 bytes() const { return m_bytes; }

    rxData takeFirst();
    void clear();

    // Bytes and items refused by appendWithin since construction or resetDropped().
    qint64 droppedBytes() const { return m_droppedBytes; }
    qint64 droppedItems() const { return m_droppedItems; }
    void resetDropped();

private:
    std::deque<rxData> m_items;
    qint64 m_bytes = 0;
    qint64 m_droppedBytes = 0;
    qint64 m_droppedItems = 0;
};
