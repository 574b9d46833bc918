/*
 * Drives reconnection from one timer: the panel reports a failure or a lost connection, which
 * starts the timer, and each tick runs attempt against settings fetched fresh from the callback. A
 * serial attempt waits until the port list contains the configured name and then reopens it. A TCP
 * client attempt creates a client when none exists, and otherwise waits for its socket to reach
 * the connected state. A success, a disabled state, a port already open or any other mode stops
 * the timer.
 */
#include "panel/autoreconnect.h"

#include "connection/connectioncontroller.h"
#include "panel/portlistcache.h"

#include <QCoreApplication>

#include <utility>

namespace {
// The messages belong to the panel the user sees them in.
QString panelTr(const char *text) { return QCoreApplication::translate("SerialPortWidget", text); }
} // namespace

AutoReconnect::AutoReconnect(ConnectionController *controller,
                             std::function<ConnectionSettings()> settings, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_settings(std::move(settings))
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AutoReconnect::attempt);
}

void AutoReconnect::setEnabled(bool on)
{
    m_enabled = on;
    m_controller->setAutoReconnect(on);
    if (!on)
        disarm();
}

void AutoReconnect::disarm()
{
    m_timer.stop();
    m_waitingForPort = false;
}

void AutoReconnect::connectionFailed(bool active)
{
    // Only a TCP client is armed by a failed connect. The isActive check keeps a running timer
    // from being restarted, which would push its next tick back by a full interval.
    if (m_enabled && active && m_settings().connMode == ConnTcpClient && !m_timer.isActive())
        m_timer.start();
}

void AutoReconnect::serialPortLost(bool active)
{
    const ConnectionSettings settings = m_settings();
    if (!m_enabled || !active || settings.connMode != ConnSerial)
        return;
    m_waitingForPort = true;
    emit statusMessage(panelTr("Serial Port %1 lost, waiting for it to come back...").arg(settings.name),
                       3000);
    m_timer.start();
}

void AutoReconnect::tcpConnectionLost(bool active)
{
    if (!m_enabled || !active || m_settings().connMode != ConnTcpClient)
        return;
    emit statusMessage(panelTr("Connection lost, reconnecting..."), 3000);
    m_timer.start();
}

void AutoReconnect::attempt()
{
    if (!m_enabled) {
        disarm();
        return;
    }
    const ConnectionSettings settings = m_settings();
    switch (settings.connMode) {
    case ConnSerial: {
        // There is no lost port pending, or the port is open again already, so there is nothing
        // left to do.
        if (!m_waitingForPort || m_controller->isOpen(ConnSerial)) {
            disarm();
            return;
        }
        const QString name = settings.name;
        // A listing up to one interval old is accepted. While the port is still missing, the timer
        // keeps ticking.
        if (!PortListCache::names(m_timer.interval()).contains(name))
            return;
        // A failed open leaves the timer running, so the next tick tries again.
        if (!m_controller->openPort(settings, name, name, true))
            return;
        disarm();
        emit restored(name);
        emit statusMessage(panelTr("Serial Port %1 RECONNECTED").arg(name), 3000);
        return;
    }
    case ConnTcpClient: {
        // Without a client object, this tick only starts one. A later tick finds it and checks its
        // state.
        if (!m_controller->hasTcpClient()) {
            emit statusMessage(
                panelTr("Reconnecting to %1:%2 ...").arg(settings.targetHost).arg(settings.targetPort),
                2000);
            m_controller->start(settings.targetHost, quint16(settings.targetPort));
            return;
        }
        // Still connecting: the next tick checks again instead of starting another client.
        if (m_controller->status(ConnTcpClient).socketState != QAbstractSocket::ConnectedState)
            return;
        disarm();
        emit restored(QString());
        emit statusMessage(panelTr("TCP connection RESTORED"), 3000);
        return;
    }
    default:
        disarm();
        return;
    }
}
