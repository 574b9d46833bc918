#pragma once

#include "connection/connectionsettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class ConnectionController;

// A port panel's auto-reconnect: while it is on, a serial device that vanished is reopened
// once it is listed again, and a TCP client that lost or failed its connection dials again,
// every IntervalMs. It tells the user what it does (statusMessage) and the panel when the
// connection is back (restored).
class AutoReconnect : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 2000;

    // settings: the panel's current connection settings, asked for on every attempt.
    AutoReconnect(ConnectionController *controller,
                  std::function<ConnectionSettings()> settings, QObject *parent = nullptr);

    // Also tells the controller, which then reports a vanished serial device.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // A lost serial port is being waited for.
    bool isWaitingForPort() const { return m_waitingForPort; }
    bool isArmed() const { return m_timer.isActive(); }
    // The time between attempts (IntervalMs unless a test wants it shorter). A serial port's
    // attempt trusts a port listing no older than this.
    void setIntervalMs(int ms) { m_timer.setInterval(ms); }

    // Stops every attempt (the user closed, reopened or changed the connection).
    void disarm();

    // The events that arm it; active: the panel's connection is meant to run (not closed).
    void connectionFailed(bool active);
    void serialPortLost(bool active);
    void tcpConnectionLost(bool active);

    // One attempt (the timer's tick).
    void attempt();

signals:
    void statusMessage(const QString &message, int timeoutMs);
    // The connection is back; portName is the serial port reopened (empty for TCP).
    void restored(const QString &portName);

private:
    ConnectionController *m_controller;
    std::function<ConnectionSettings()> m_settings;
    QTimer m_timer;
    bool m_enabled = false;
    bool m_waitingForPort = false;
};
