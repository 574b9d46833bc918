#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The TCP server of a panel in server mode: any number of clients on one listening port, kept in
// the order they were accepted so that the panel can address one by its row.
//
// Every chunk a client sends is stored as that client's latest data and announced through
// newMessage(peer key); receivers read it during the emission (serverPeerData), before the next
// chunk replaces it.
//
// Flow control: with a read buffer size set, a client socket stops taking bytes from the kernel
// once that many are waiting, so a client cannot make this process grow without bound. While
// receiving is paused nothing is read from the clients; resuming delivers what waits.
class MultiClientServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit MultiClientServer(QObject *parent = nullptr);
    ~MultiClientServer() override;

    // Closes the listening socket and every client, forgets all latest data and emits
    // connectionStateChange once.
    void closeAll();

    int clientCount() const { return int(m_clients.size()); }
    // Null for a row outside 0..clientCount()-1.
    QTcpSocket *clientAt(int row) const;
    const QList<QTcpSocket *> &clients() const { return m_clients; }
    // Keys of the clients in row order.
    QStringList clientKeys() const;

    // The last chunk the client with this key sent; empty for an unknown key.
    QByteArray latestData(const QString &peerKey) const { return m_latestData.value(peerKey); }

    // "%1:%2": peer address in text form (an IPv4 client as plain IPv4) and peer port in
    // decimal, as taken when the client was accepted (a socket forgets its peer once it
    // disconnects).
    QString peerKey(const QTcpSocket *client) const;

    // Applied to every client, now and later. 0 means unlimited (Qt's default).
    void setReadBufferSize(qint64 size);
    qint64 readBufferSize() const { return m_readBufferSize; }

    // While paused, received bytes stay with the sockets (and, once their buffers are full, in the
    // kernel). Resuming delivers what waits, client by client, from the next event loop pass.
    void setReceivePaused(bool paused);
    bool isReceivePaused() const { return m_receivePaused; }

signals:
    void connectionStateChange();
    void newMessage(const QString &message);

public slots:
    void handleNewConnection();
    void clientDisconnected();
    void readReady();

private:
    void deliver(QTcpSocket *client);
    void deliverWaitingData();

    QList<QTcpSocket *> m_clients;
    QHash<const QTcpSocket *, QString> m_clientKeys;
    QMap<QString, QByteArray> m_latestData;
    qint64 m_readBufferSize = 0;
    bool m_receivePaused = false;
    bool m_resumeScheduled = false;
    bool m_stateChangeScheduled = false;
};
