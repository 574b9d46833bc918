#include "panel/receiveflow.h"

#include "codec/ansifilter.h"

#include <QElapsedTimer>

#include <utility>

namespace {
// Above this many bytes queued the pane joins lines into larger blocks (a flood); below it
// every line is a block of its own, as the find bar's line filter expects.
constexpr qint64 GroupLinesAbove = 32 * 1024;
// An unbounded drain still goes in slices of this size so that trimming keeps up and no single
// string grows huge.
constexpr qsizetype UnboundedSliceCharacters = 2 * 1024 * 1024;
// Each insertion also pays a fixed price (the view lays out and repaints its end), so a slice
// never shrinks below a size that keeps that price small per character.
constexpr qsizetype MinSliceCharacters = 256 * 1024;
// Slices with fewer characters say little about the cost per character.
constexpr qsizetype MinCharactersToLearn = 16 * 1024;
// With many flows behind at once each slice gets its share of the budget, down to this size.
constexpr qsizetype MinSharedSliceCharacters = 64 * 1024;

// Flows of the process that are behind; the panels all live on the GUI thread.
int floodedFlowCount = 0;

// The time their slices took in the current window.
struct SharedBudget
{
    QElapsedTimer clock;
    qint64 windowStartNs = 0;
    qint64 spentNs = 0;
    qint64 windowNs = ReceiveFlow::SharedBudgetWindowMs * 1000000LL;

    void roll()
    {
        if (!clock.isValid())
            clock.start();
        const qint64 now = clock.nsecsElapsed();
        if (now - windowStartNs >= windowNs) {
            windowStartNs = now;
            spentNs = 0;
        }
    }
};
SharedBudget sharedBudget;

double blend(double estimate, double sample)
{
    return qBound(1.0, estimate * 0.7 + sample * 0.3, 100000.0);
}
} // namespace

ReceiveFlow::ReceiveFlow()
{
    m_render.isEndWithLineFeed = true; // an empty pane stands at a line start
}

ReceiveFlow::~ReceiveFlow()
{
    if (m_flooded)
        --floodedFlowCount;
}

int ReceiveFlow::floodedFlows()
{
    return floodedFlowCount;
}

bool ReceiveFlow::sharedBudgetLeft()
{
    if (floodedFlowCount <= 1)
        return true;
    sharedBudget.roll();
    return sharedBudget.spentNs < DrainBudgetMs * 1000000LL;
}

void ReceiveFlow::chargeSharedBudget(qint64 sliceNs)
{
    sharedBudget.roll();
    sharedBudget.spentNs += sliceNs;
}

void ReceiveFlow::setSharedBudgetWindowMs(int ms)
{
    sharedBudget.roll();
    sharedBudget.windowNs = qMax(1, ms) * 1000000LL;
    sharedBudget.windowStartNs = sharedBudget.clock.nsecsElapsed();
    sharedBudget.spentNs = 0;
}

void ReceiveFlow::updateFlooded() const
{
    const bool flooded = wantsCatchUp();
    if (flooded != m_flooded) {
        m_flooded = flooded;
        floodedFlowCount += flooded ? 1 : -1;
    }
}

QByteArray ReceiveFlow::filtered(QByteArray bytes, bool asText)
{
    if (!asText)
        return bytes;
    return filterAnsiEscapes(bytes, m_render.ansiFilter);
}

void ReceiveFlow::enqueue(QByteArray bytes, int kind, const QDateTime &time, bool datagram)
{
    if (bytes.isEmpty())
        return;
    if (datagram) {
        m_queue.appendWithin(rxData{time, kind, std::move(bytes)}, m_datagramLimit);
    } else if (bytes.size() <= MaxItemBytes) {
        m_queue.append(rxData{time, kind, std::move(bytes)});
    } else {
        for (qsizetype at = 0; at < bytes.size(); at += MaxItemBytes)
            m_queue.append(rxData{time, kind, bytes.mid(at, MaxItemBytes)});
    }
    updateFlooded();
}

void ReceiveFlow::hold(QByteArray bytes, const QDateTime &arrived)
{
    m_heldBytes += bytes.size();
    m_held.push_back(rxData{arrived, rxData::Received, std::move(bytes)});
}

std::vector<rxData> ReceiveFlow::takeHeld()
{
    m_heldBytes = 0;
    return std::exchange(m_held, {});
}

bool ReceiveFlow::receivePausedFor(bool stream, bool pausedNow) const
{
    if (!stream)
        return false;
    const qint64 waiting = backlog();
    if (!pausedNow)
        return waiting > QueueHighWaterBytes;
    return waiting >= QueueLowWaterBytes;
}

DrainLimits ReceiveFlow::sliceLimits(bool bounded, bool renderLog) const
{
    DrainLimits limits;
    if (bounded) {
        updateFlooded();
        const int sharing = qMax(1, floodedFlowCount);
        const qint64 budgetNs = DrainBudgetMs * 1000000LL / sharing;
        limits.deadline = QDeadlineTimer(std::chrono::nanoseconds(budgetNs));
        const qsizetype floor = qMax(MinSharedSliceCharacters, MinSliceCharacters / sharing);
        limits.maxDisplayCharacters =
            qMax(floor, qsizetype(budgetNs / (m_decodeNsPerChar + m_insertNsPerChar)));
    } else {
        limits.maxDisplayCharacters = UnboundedSliceCharacters;
    }
    limits.renderLog = renderLog;
    return limits;
}

bool ReceiveFlow::groupLinesFor(bool filtering) const
{
    return !filtering && m_queue.bytes() > GroupLinesAbove;
}

void ReceiveFlow::learnCost(qint64 decodeNs, qint64 insertNs, qsizetype characters)
{
    updateFlooded();
    if (characters < MinCharactersToLearn)
        return;
    m_decodeNsPerChar = blend(m_decodeNsPerChar, double(decodeNs) / characters);
    m_insertNsPerChar = blend(m_insertNsPerChar, double(insertNs) / characters);
}

int ReceiveFlow::trimCount(int count, int bufferSize)
{
    const int limit = qMax(0, bufferSize);
    if (count <= limit)
        return 0;
    return limit / 2 > 0 ? qMin(count, limit / 2) : count;
}

bool ReceiveFlow::defersTrimAfter(qint64 sliceNs)
{
    return sliceNs > DrainBudgetMs * 500000LL;
}
