#include "app/displayrefresh.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
// Events that follow from a refresh, or from drawing, and change nothing it shows.
bool changesNothingShown(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::DeferredDelete:
        return true;
    default:
        return false;
    }
}
} // namespace

DisplayRefresh::DisplayRefresh(int intervalMs, std::function<void()> refresh, QObject *parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
    , m_intervalMs(intervalMs)
{
    m_monotonic.start();
    m_clock = [this] { return m_monotonic.elapsed(); };
    m_timer.setParent(this);
    m_timer.setObjectName(QStringLiteral("displayTimer"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DisplayRefresh::run);
    setWatching(true);
}

DisplayRefresh::~DisplayRefresh()
{
    setWatching(false);
}

void DisplayRefresh::setWatching(bool on)
{
    if (on == m_watching || !QCoreApplication::instance())
        return;
    m_watching = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

qint64 DisplayRefresh::sinceRefresh() const
{
    return m_lastRefresh < 0 ? m_intervalMs : m_clock() - m_lastRefresh;
}

void DisplayRefresh::request()
{
    if (m_timer.isActive())
        return;
    const qint64 wait = qBound<qint64>(0, m_intervalMs - sinceRefresh(), qint64(m_intervalMs));
    // The first change after a quiet spell shows at once; later ones wait for a frame to join.
    m_timer.start(int(wait > 0 ? wait + FrameWaitMs : 0));
}

bool DisplayRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && m_timer.isActive() && !m_running
        && sinceRefresh() >= m_intervalMs) {
        // A window is about to repaint: what the refresh changes is drawn in the same frame.
        m_timer.stop();
        run();
        return false;
    }
    // The refresh's own timer and what a refresh sets off (a label's new text, say) would
    // otherwise keep a quiet window refreshing for ever.
    if (!m_running && !m_timer.isActive() && !changesNothingShown(event)
        && !(watched == &m_timer && event->type() == QEvent::Timer))
        request();
    return false;
}

void DisplayRefresh::run()
{
    m_lastRefresh = m_clock();
    m_running = true;
    m_refresh();
    m_running = false;
    ++m_refreshCount;
}
