#include "connection/sharedreadpass.h"

#include <QElapsedTimer>

#include <limits>
#include <utility>

namespace {

struct Pass
{
    QElapsedTimer clock;
    std::function<qint64()> testClock;
    quint64 number = 1;
    qint64 spentNs = 0;
    qint64 lastReadEndNs = std::numeric_limits<qint64>::min() / 2;

    qint64 nowNs()
    {
        if (testClock)
            return testClock();
        if (!clock.isValid())
            clock.start();
        return clock.nsecsElapsed();
    }
};

Pass pass;

} // namespace

qint64 SharedReadPass::allowance(qint64 fullBudget)
{
    m_startNs = pass.nowNs();
    if (m_startNs - pass.lastReadEndNs >= PassGapMs * 1000000LL) {
        ++pass.number;
        pass.spentNs = 0;
    }
    if (m_pass != pass.number) {
        m_pass = pass.number;
        m_spentNs = 0;
    }
    const qint64 othersNs = pass.spentNs - m_spentNs;
    return othersNs < PassBudgetMs * 1000000LL ? fullBudget : qMin(fullBudget, HeldBackBytes);
}

void SharedReadPass::charge()
{
    const qint64 now = pass.nowNs();
    const qint64 spent = now - m_startNs;
    m_spentNs += spent;
    pass.spentNs += spent;
    pass.lastReadEndNs = now;
}

void SharedReadPass::setClock(std::function<qint64()> nowNs)
{
    pass.testClock = std::move(nowNs);
    pass.lastReadEndNs = std::numeric_limits<qint64>::min() / 2;
    ++pass.number;
    pass.spentNs = 0;
}
