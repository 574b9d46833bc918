#include "panel/receiveflow.h"

#include "codec/ansifilter.h"

#include <utility>

namespace {
// An unbounded drain still goes in slices of this size so that trimming keeps up and no single
// string grows huge.
constexpr qsizetype UnboundedSliceCharacters = 2 * 1024 * 1024;
// Each insertion also pays a fixed price (the view lays out and repaints its end), so a slice
// never shrinks below a size that keeps that price small per character.
constexpr qsizetype MinSliceCharacters = 256 * 1024;
// Slices with fewer characters say little about the cost per character.
constexpr qsizetype MinCharactersToLearn = 16 * 1024;

// The time the bounded slices of all flows took in the current window.
SharedPassTime &sharedBudget()
{
    static SharedPassTime time(ReceiveFlow::SharedBudgetPassGapMs * 1000000LL,
                               ReceiveFlow::SharedBudgetWindowMs * 1000000LL);
    return time;
}

constexpr qint64 BudgetNs = ReceiveFlow::DrainBudgetMs * 1000000LL;

double blend(double estimate, double sample)
{
    return qBound(1.0, estimate * 0.7 + sample * 0.3, 100000.0);
}
} // namespace

ReceiveFlow::ReceiveFlow()
{
    m_render.isEndWithLineFeed = true; // an empty pane stands at a line start
}

bool ReceiveFlow::sharedBudgetLeft() const
{
    if (m_queue.bytes() <= CheapSliceBytes)
        return true;
    SharedPassTime &budget = sharedBudget();
    budget.roll(budget.nowNs());
    return budget.spentNs() < BudgetNs || budget.spentByOthersNs(m_budgetShare) < BudgetNs / 2;
}

void ReceiveFlow::chargeSharedBudget(qint64 sliceNs)
{
    const qint64 now = sharedBudget().nowNs();
    sharedBudget().charge(m_budgetShare, now - sliceNs, now);
}

void ReceiveFlow::setSharedBudgetWindowMs(int ms)
{
    sharedBudget().setWindowNs(qMax(1, ms) * 1000000LL);
}

void ReceiveFlow::setSharedBudgetClock(std::function<qint64()> nowNs)
{
    sharedBudget().setClock(std::move(nowNs));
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
        limits.deadline = QDeadlineTimer(std::chrono::nanoseconds(BudgetNs));
        limits.maxDisplayCharacters = qMax(
            MinSliceCharacters, qsizetype(BudgetNs / (m_decodeNsPerChar + m_insertNsPerChar)));
    } else {
        limits.maxDisplayCharacters = UnboundedSliceCharacters;
    }
    limits.renderLog = renderLog;
    return limits;
}

void ReceiveFlow::learnCost(qint64 decodeNs, qint64 insertNs, qsizetype characters)
{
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
