#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A TCP peer on 127.0.0.1 for transport tests: listens on a free port, accepts clients and keeps
// everything the latest one sent. Drive it with the event loop (QTRY_* or waitFor*).
class LoopbackTcpPeer
{
public:
    LoopbackTcpPeer();

    // Listens on 127.0.0.1 at a port the system picks.
    bool listen();
    quint16 port() const { return m_server.serverPort(); }

    // The most recently accepted client; null until one connected. Waits up to timeoutMs.
    QTcpSocket *waitForClient(int timeoutMs = 10000);
    QTcpSocket *client() const { return m_client; }

    // Bytes received from the latest client so far (its socket is read on every call).
    QByteArray received();
    bool waitForReceived(qsizetype bytes, int timeoutMs = 10000);

    // Stops accepting; already accepted clients stay.
    void close() { m_server.close(); }

    // A loopback port that nothing listens on right now, for refused connections.
    static quint16 unusedPort();

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_received;
};
