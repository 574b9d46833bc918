#pragma once

#include <QtGlobal>

#include <functional>

// The time that participants of one kind (the serial receivers, the panels' drains) spend in
// the current pass of the event loop, told apart by participant. All live on the GUI thread.
//
// Timers and notifiers due together run one after another in one pass; the window answers only
// once it is over. A pass ends at a pause of gapNs without charged work. With a window, it also
// lasts at least windowNs from its start, and ends after four windows even without a pause.
class SharedPassTime
{
public:
    // A participant's part of the current pass.
    class Share
    {
        friend class SharedPassTime;
        quint64 m_pass = 0;
        qint64 m_spentNs = 0;
    };

    explicit SharedPassTime(qint64 gapNs, qint64 windowNs = 0);

    qint64 nowNs();
    // Starts the next pass at `at` if the current one is over.
    void roll(qint64 at);
    // Spent in the current pass, by all and by others than share.
    qint64 spentNs() const { return m_spentNs; }
    qint64 spentByOthersNs(const Share &share) const;
    // Work of share from startNs to endNs; the pass is judged at the work's start.
    void charge(Share &share, qint64 startNs, qint64 endNs);

    // Tests: another window length or clock (empty: the steady clock); a fresh pass starts.
    void setWindowNs(qint64 windowNs);
    void setClock(std::function<qint64()> nowNs);

private:
    void startPass(qint64 at);

    const qint64 m_gapNs;
    qint64 m_windowNs;
    std::function<qint64()> m_testClock;
    quint64 m_pass = 1;
    qint64 m_passStartNs = 0;
    qint64 m_spentNs = 0;
    qint64 m_lastEndNs;
};
