#include "loopbacktcppeer.h"

#include <QTest>

LoopbackTcpPeer::LoopbackTcpPeer() = default;

bool LoopbackTcpPeer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QTcpSocket *LoopbackTcpPeer::waitForClient(int timeoutMs)
{
    // On a time-out the answer is the latest earlier client, if any.
    (void)QTest::qWaitFor([this] { return m_server.hasPendingConnections(); }, timeoutMs);
    while (m_server.hasPendingConnections()) {
        m_client = m_server.nextPendingConnection();
        m_received.clear();
    }
    return m_client;
}

QByteArray LoopbackTcpPeer::received()
{
    if (m_client)
        m_received.append(m_client->readAll());
    return m_received;
}

bool LoopbackTcpPeer::waitForReceived(qsizetype bytes, int timeoutMs)
{
    return QTest::qWaitFor([this, bytes] { return received().size() >= bytes; }, timeoutMs);
}

quint16 LoopbackTcpPeer::unusedPort()
{
    // Bind a port, remember it and let it go: nothing listens there for the rest of the test.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
