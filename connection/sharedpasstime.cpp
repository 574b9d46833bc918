/*
 * Tallies the time charged in the current pass and numbers the passes; each Share keeps the number
 * of the pass its own tally belongs to, so a share from an earlier pass counts as zero without
 * being visited. A pass ends only when roll() or charge() sees it over.
 */
#include "connection/sharedpasstime.h"

#include <QElapsedTimer>

#include <limits>
#include <utility>

namespace {
// Half the minimum, so that `at - m_lastEndNs` cannot overflow, while the first roll still sees a
// long pause.
constexpr qint64 LongAgo = std::numeric_limits<qint64>::min() / 2;
} // namespace

SharedPassTime::SharedPassTime(qint64 gapNs, qint64 windowNs)
    : m_gapNs(gapNs)
    , m_windowNs(windowNs)
    , m_lastEndNs(LongAgo)
{
}

qint64 SharedPassTime::nowNs()
{
    if (m_testClock)
        return m_testClock();
    // One clock for every instance, started by the first call.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed();
}

void SharedPassTime::roll(qint64 at)
{
    const qint64 age = at - m_passStartNs;
    const bool paused = at - m_lastEndNs >= m_gapNs;
    // With windowNs 2 ms, a pass rolls once it is 2 ms old and a 1 ms pause followed, or at 8 ms
    // regardless; with no window, a pause alone ends it.
    if (age >= m_windowNs && (paused || (m_windowNs > 0 && age >= 4 * m_windowNs)))
        startPass(at);
}

qint64 SharedPassTime::spentByOthersNs(const Share &share) const
{
    return m_spentNs - (share.m_pass == m_pass ? share.m_spentNs : 0);
}

void SharedPassTime::charge(Share &share, qint64 startNs, qint64 endNs)
{
    roll(startNs);
    // A share last charged in an earlier pass drops its old tally before adding.
    if (share.m_pass != m_pass) {
        share.m_pass = m_pass;
        share.m_spentNs = 0;
    }
    share.m_spentNs += endNs - startNs;
    m_spentNs += endNs - startNs;
    m_lastEndNs = endNs;
}

void SharedPassTime::setWindowNs(qint64 windowNs)
{
    m_windowNs = windowNs;
    startPass(nowNs());
}

void SharedPassTime::setClock(std::function<qint64()> nowNs)
{
    m_testClock = std::move(nowNs);
    m_lastEndNs = LongAgo;
    startPass(this->nowNs());
}

void SharedPassTime::startPass(qint64 at)
{
    m_passStartNs = at;
    ++m_pass;
    m_spentNs = 0;
}
