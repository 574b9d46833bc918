/*
 * Every SharedReadPass charges into one process-wide SharedPassTime with a PassGapMs gap and no
 * window; allowance() marks a read's start and charge() books it.
 */
#include "connection/sharedreadpass.h"

#include <utility>

namespace {
SharedPassTime &readTime()
{
    static SharedPassTime time(SharedReadPass::PassGapMs * 1000000LL);
    return time;
}
} // namespace

qint64 SharedReadPass::allowance(qint64 fullBudget)
{
    m_startNs = readTime().nowNs();
    readTime().roll(m_startNs);
    // For example, if others read 5 ms this pass and the budget is 256 KiB, the answer is 16 KiB.
    return readTime().spentByOthersNs(m_share) < PassBudgetMs * 1000000LL
               ? fullBudget
               : qMin(fullBudget, HeldBackBytes);
}

void SharedReadPass::charge()
{
    readTime().charge(m_share, m_startNs, readTime().nowNs());
}

void SharedReadPass::setClock(std::function<qint64()> nowNs)
{
    readTime().setClock(std::move(nowNs));
}
