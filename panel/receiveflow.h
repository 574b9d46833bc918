#pragma once

#include "codec/rendering.h"
#include "codec/rxdata.h"
#include "connection/sharedpasstime.h"
#include "panel/displaybatch.h"
#include "panel/trafficdrain.h"
#include "panel/trafficqueue.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <vector>

// The receive side of a port panel without its widgets: what arrived waits here for the
// display, with the rules that keep a flood from costing memory or freezing the window.
//
// Every transport appends to the traffic queue; the panel drains it into its pane in bounded
// slices whose size follows the measured cost per character. While the queue is behind, a
// stream (serial, TCP) is held back at its source so that the bytes wait with the driver and the
// peer; datagrams cannot be held back and are bounded in the queue instead, the rest dropped and
// counted. Bytes read while the panel is paused are held aside with their arrival times.
class ReceiveFlow
{
public:
    // Flow-control limits.
    static constexpr qint64 QueueHighWaterBytes = 4 * 1024 * 1024;
    static constexpr qint64 QueueLowWaterBytes = 1024 * 1024;
    static constexpr qint64 DatagramQueueLimitBytes = 16 * 1024 * 1024;
    // A read larger than this is queued in pieces of one time, so that a slice can stop between
    // them; the renderers carry a character or an escape split between pieces.
    static constexpr qsizetype MaxItemBytes = 32 * 1024;
    // The time a bounded slice may take, render and insert together.
    static constexpr int DrainBudgetMs = 6;
    // While more than this waits, the next slice follows shortly instead of at the next tick.
    static constexpr qint64 CatchUpAboveBytes = 256 * 1024;

    ReceiveFlow();
    ReceiveFlow(const ReceiveFlow &) = delete;
    ReceiveFlow &operator=(const ReceiveFlow &) = delete;

    // Received bytes as the display and the console take them: terminal escapes filtered out
    // of text.
    QByteArray filtered(QByteArray bytes, bool asText);
    // Queues one item; datagram items are refused beyond the datagram limit.
    void enqueue(QByteArray bytes, int kind, const QDateTime &time, bool datagram);

    // Bytes read while paused, kept with their arrival time.
    void hold(QByteArray bytes, const QDateTime &arrived);
    std::vector<rxData> takeHeld();
    qint64 heldBytes() const { return m_heldBytes; }

    // Bytes waiting for the display, held ones included.
    qint64 backlog() const { return m_queue.bytes() + m_heldBytes; }
    // Whether a transport should be held back now, given whether it already is: streams above
    // the high water mark until below the low one; datagrams never.
    bool receivePausedFor(bool stream, bool pausedNow) const;

    // The limits of one slice: bounded by the budget and the cost estimates, or an unbounded
    // drain (closing, a lost connection) in large slices.
    DrainLimits sliceLimits(bool bounded, bool renderLog) const;
    // The window's time, shared by every flow: in each SharedBudgetWindowMs the bounded slices
    // of all flows together take about DrainBudgetMs, so that sixteen busy panels do not each
    // take a slice in the same pass of the event loop. A flow may start a slice while the
    // budget lasts, when it has little to drain, or when the others took little of the window
    // (one panel flooded beside quiet ones is not held back by them). A window ends only
    // between passes: while slices follow each other with less than SharedBudgetPassGapMs
    // between them, the pass they make goes on in the same window (up to four windows long),
    // so that sixteen timers due at once do not drain a budget per window in one pass.
    static constexpr int SharedBudgetWindowMs = 2 * DrainBudgetMs;
    static constexpr int SharedBudgetPassGapMs = 1;
    bool sharedBudgetLeft() const;
    void chargeSharedBudget(qint64 sliceNs);
    // Another window length (tests); starts a fresh window.
    static void setSharedBudgetWindowMs(int ms);
    // The clock the windows run on, in nanoseconds (tests; empty: the steady clock); starts a
    // fresh window.
    static void setSharedBudgetClock(std::function<qint64()> nowNs);
    // Feeds the cost of the last slice into the estimates.
    void learnCost(qint64 decodeNs, qint64 insertNs, qsizetype characters);
    double decodeNsPerChar() const { return m_decodeNsPerChar; }
    double insertNsPerChar() const { return m_insertNsPerChar; }
    bool wantsCatchUp() const { return m_queue.bytes() > CatchUpAboveBytes; }
    // A backlog this small drains in a fraction of the budget: never held back.
    static constexpr qint64 CheapSliceBytes = 32 * 1024;

    // Characters to cut from the front of a pane of count characters with the given buffer
    // size: half the buffer's worth once over it (all of it for a buffer of 0 or 1); 0 if none.
    static int trimCount(int count, int bufferSize);
    // After a slice this long, trimming waits for the next pass of the event loop so that the
    // two never add up to one stall.
    static bool defersTrimAfter(qint64 sliceNs);

    TrafficQueue &queue() { return m_queue; }
    const TrafficQueue &queue() const { return m_queue; }
    RenderState &render() { return m_render; }
    DisplayBatch &batch() { return m_batch; }

    void setDatagramLimit(qint64 bytes) { m_datagramLimit = bytes; }
    qint64 datagramLimit() const { return m_datagramLimit; }

private:
    TrafficQueue m_queue;
    DisplayBatch m_batch;
    RenderState m_render;
    std::vector<rxData> m_held;
    qint64 m_heldBytes = 0;
    qint64 m_datagramLimit = DatagramQueueLimitBytes;
    // Cost estimates of the last slices, in nanoseconds per display character, so that a slice
    // asks for no more text than fits in the budget.
    double m_decodeNsPerChar = 30.0;
    double m_insertNsPerChar = 60.0;
    // This flow's part of the shared budget's current window.
    SharedPassTime::Share m_budgetShare;
};
