#pragma once

#include "connection/sharedpasstime.h"

// The time the serial receivers of the process spend reading in one pass of the event loop.
//
// Sixteen flooded ports are readable together, and each reads up to its budget per pass
// (256 KiB, about 2 ms from a pseudo-terminal): one pass would read for 30 ms before the
// window could answer. While the other receivers have read for PassBudgetMs in the current
// pass, a receiver reads only a small share; the rest waits in the driver for the next pass,
// which holds the device back. A receiver alone is never held back by its own reads. A pass
// ends at a pause of PassGapMs without reads (all receivers live on the GUI thread).
class SharedReadPass
{
public:
    static constexpr int PassBudgetMs = 4;
    static constexpr int PassGapMs = 1;
    // What a held-back receiver still reads, so that every port makes progress in every pass.
    static constexpr qint64 HeldBackBytes = 16 * 1024;

    // At the start of a read: how many bytes this receiver may read now, up to fullBudget.
    qint64 allowance(qint64 fullBudget);
    // At the end of the read that started with allowance().
    void charge();

    // The clock, in nanoseconds (tests; empty: the steady clock).
    static void setClock(std::function<qint64()> nowNs);

private:
    SharedPassTime::Share m_share;
    qint64 m_startNs = 0;
};
