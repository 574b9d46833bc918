#include "connection/multiclientserver.h"

#include "connection/connectionlogging.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
// The server listens on both protocols, so an IPv4 client shows up as ::ffff:a.b.c.d; the
// Connections list shows it the way the user typed it on the other side.
QString clientKey(const QTcpSocket *client)
{
    QHostAddress address = client->peerAddress();
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        address = QHostAddress(ipv4);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(client->peerPort());
}
} // namespace

MultiClientServer::MultiClientServer(QObject *parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &MultiClientServer::handleNewConnection);
}

MultiClientServer::~MultiClientServer()
{
    // The clients are children of this server and would go with it anyway; closing them first
    // keeps their disconnect signals from reaching a half-destroyed object.
    const QSignalBlocker blocker(this);
    closeAll();
}

void MultiClientServer::closeAll()
{
    close();
    for (QTcpSocket *client : std::as_const(m_clients)) {
        client->disconnect(this);
        client->close();
        if (client->state() != QAbstractSocket::UnconnectedState)
            client->abort();
        client->deleteLater();
    }
    m_clients.clear();
    m_clientKeys.clear();
    m_latestData.clear();
    emit connectionStateChange();
}

QTcpSocket *MultiClientServer::clientAt(int row) const
{
    return row >= 0 && row < m_clients.size() ? m_clients.at(row) : nullptr;
}

QStringList MultiClientServer::clientKeys() const
{
    QStringList keys;
    keys.reserve(m_clients.size());
    for (const QTcpSocket *client : m_clients)
        keys.append(peerKey(client));
    return keys;
}

QString MultiClientServer::peerKey(const QTcpSocket *client) const
{
    const auto known = m_clientKeys.constFind(client);
    return known != m_clientKeys.constEnd() ? *known : clientKey(client);
}

void MultiClientServer::setReadBufferSize(qint64 size)
{
    m_readBufferSize = qMax<qint64>(0, size);
    for (QTcpSocket *client : std::as_const(m_clients))
        client->setReadBufferSize(m_readBufferSize);
}

void MultiClientServer::setReceivePaused(bool paused)
{
    if (m_receivePaused == paused)
        return;
    m_receivePaused = paused;
    if (paused || m_resumeScheduled)
        return;
    // Not from inside this call: the caller is usually the receiver of newMessage, in the
    // middle of its own bookkeeping.
    m_resumeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_resumeScheduled = false;
        deliverWaitingData();
    });
}

void MultiClientServer::handleNewConnection()
{
    // QTcpServer announces every accepted socket on its own, even when it accepts several in
    // one pass. The sockets are hooked up at once, so that none of their signals is missed, and
    // the new client set is announced once, after the pass.
    while (hasPendingConnections()) {
        QTcpSocket *client = nextPendingConnection();
        if (!client)
            break;
        client->setReadBufferSize(m_readBufferSize);
        connect(client, &QTcpSocket::disconnected, this, &MultiClientServer::clientDisconnected);
        connect(client, &QTcpSocket::readyRead, this, &MultiClientServer::readReady);
        m_clients.append(client);
        m_clientKeys.insert(client, clientKey(client));
        qCDebug(lcConnection) << "MultiClientServer: client" << m_clientKeys.value(client);
    }
    if (m_stateChangeScheduled)
        return;
    m_stateChangeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_stateChangeScheduled = false;
        emit connectionStateChange();
    });
}

void MultiClientServer::clientDisconnected()
{
    auto *client = qobject_cast<QTcpSocket *>(sender());
    if (!client)
        return;
    // Bytes that arrived just before the peer left would go with the socket: hand them over
    // now, paused or not (at most one read buffer).
    if (client->bytesAvailable() > 0)
        deliver(client);
    client->disconnect(this);
    m_clients.removeAll(client);
    m_clientKeys.remove(client);
    client->deleteLater();
    emit connectionStateChange();
}

void MultiClientServer::readReady()
{
    auto *client = qobject_cast<QTcpSocket *>(sender());
    if (!client || m_receivePaused)
        return;
    deliver(client);
}

void MultiClientServer::deliver(QTcpSocket *client)
{
    QByteArray data = client->readAll();
    if (data.isEmpty())
        return;
    const QString key = peerKey(client);
    m_latestData.insert(key, std::move(data));
    emit newMessage(key);
}

void MultiClientServer::deliverWaitingData()
{
    // A client may leave, or the receiver pause again, during any newMessage; a copy of the
    // list keeps the iteration valid and the row order of delivery.
    const QList<QTcpSocket *> clients = m_clients;
    for (QTcpSocket *client : clients) {
        if (m_receivePaused)
            return;
        if (m_clients.contains(client) && client->bytesAvailable() > 0)
            deliver(client);
    }
}
