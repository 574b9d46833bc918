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

void DisplayRefresh::request()
{
    if (m_timer.isActive())
        return;
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : m_intervalMs;
    m_timer.start(int(qBound<qint64>(0, m_intervalMs - since, qint64(m_intervalMs))));
}

bool DisplayRefresh::eventFilter(QObject *watched, QEvent *event)
{
    // The refresh's own timer and what a refresh sets off (a label's new text, say) would
    // otherwise keep a quiet window refreshing for ever.
    if (!m_running && !m_timer.isActive() && !changesNothingShown(event)
        && !(watched == &m_timer && event->type() == QEvent::Timer))
        request();
    return false;
}

void DisplayRefresh::run()
{
    m_sinceRefresh.start();
    m_running = true;
    m_refresh();
    m_running = false;
    ++m_refreshCount;
}
