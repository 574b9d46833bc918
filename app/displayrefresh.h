#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs the window's refresh (its actions and status bar follow the panels) after something has
// happened in the application, and at most once per interval. What the refresh shows changes
// only while the event loop delivers an event (traffic, a timer of a panel, the user), so a quiet
// window is not woken ten times a second to find nothing new; the first change after a quiet
// spell shows at once, and a busy window is refreshed once per interval as before.
//
// While the window draws (a device talking, fifty frames a second), a refresh that is due joins
// the next frame instead of drawing the status bar in a frame of its own: it runs just before a
// window repaints, once the interval has passed, and its timer waits a frame longer.
class DisplayRefresh : public QObject
{
    Q_OBJECT

public:
    DisplayRefresh(int intervalMs, std::function<void()> refresh, QObject *parent = nullptr);
    ~DisplayRefresh() override;

    // Refreshes as soon as the interval since the last refresh allows.
    void request();
    // Off: only request() and refreshes by hand; for tests that must not be overtaken.
    void setWatching(bool on);
    const QTimer &timer() const { return m_timer; }
    qint64 refreshCount() const { return m_refreshCount; }
    // Milliseconds from any fixed start; a monotonic clock unless a test sets one.
    void setClock(std::function<qint64()> msecs) { m_clock = std::move(msecs); }

    // How much longer than the interval the timer waits for a frame to join.
    static constexpr int FrameWaitMs = 25;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();

    qint64 sinceRefresh() const;

    QTimer m_timer;
    QElapsedTimer m_monotonic;
    std::function<qint64()> m_clock;
    qint64 m_lastRefresh = -1;
    std::function<void()> m_refresh;
    int m_intervalMs;
    bool m_watching = false;
    bool m_running = false;
    qint64 m_refreshCount = 0;
};
