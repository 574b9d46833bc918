/*
 * Tests MultiClientServer with real QTcpSocket clients on the loopback address. It covers client
 * rows and keys, how often connectionStateChange is emitted, newMessage with latestData for each
 * chunk, closeAll, and pausing with a bounded read buffer. init starts a server on a port the
 * system chose before each test, and cleanup drops the clients first and the server after them.
 * connectClient returns only after the server has counted and announced the new client, so spies
 * made later see only the test's own changes. keyOf builds the address:port key that the server
 * uses, from the client's local end.
 */
#include "connection/multiclientserver.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// True once a zero timer queued now has run: whatever the server had queued for its next pass
// ran before it.
bool nextPassGoneBy()
{
    // Gives the timer a receiver that is destroyed when the function returns.
    QObject context;
    bool ran = false;
    QTimer::singleShot(0, &context, [&ran] { ran = true; });
    // Gives up and returns false after 10 s.
    return QTest::qWaitFor([&ran] { return ran; }, 10000);
}

} // namespace

// Real clients on 127.0.0.1 against the server.
class TestMultiClientServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void departureShiftsRowsAndIsAnnouncedOnce();
    void clientsAcceptedInOnePassAreAnnouncedOnce();
    void everyChunkIsSeenDuringItsNewMessage();
    void clientsOnOneHostHaveDistinctKeys();
    void closeAllEmptiesTheListBeforeAnnouncing();
    void pausedServerHoldsBoundedBytesAndDeliversAllOnResume();
    void bytesOfADepartingClientAreDeliveredWhilePaused();

private:
    QTcpSocket *connectClient();
    QString keyOf(const QTcpSocket *client) const;

    // Reset in cleanup after the clients are gone.
    std::unique_ptr<MultiClientServer> m_server;
    // Clients stay alive until cleanup deletes them.
    std::vector<std::unique_ptr<QTcpSocket>> m_clients;
};

void TestMultiClientServer::init()
{
    m_server = std::make_unique<MultiClientServer>();
    // Listens on the loopback address only, on a port the system chose.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
}

void TestMultiClientServer::cleanup()
{
    // Clients go first, then the server.
    m_clients.clear();
    m_server.reset();
}

QTcpSocket *TestMultiClientServer::connectClient()
{
    // Count taken beforehand, so the wait below sees this client arrive.
    const int before = m_server->clientCount();
    // The spy is made before connecting so that the announcement cannot be missed.
    QSignalSpy announced(m_server.get(), &MultiClientServer::connectionStateChange);
    m_clients.push_back(std::make_unique<QTcpSocket>());
    QTcpSocket *client = m_clients.back().get();
    client->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    if (!client->waitForConnected(10000))
        return nullptr;
    // The server announces an accept from the next pass of its event loop; a test starts
    // counting announcements only after that one went by.
    const bool accepted = QTest::qWaitFor(
        [&] { return m_server->clientCount() > before && !announced.isEmpty(); }, 10000);
    // Null on timeout; callers check it with QVERIFY.
    return accepted ? client : nullptr;
}

QString TestMultiClientServer::keyOf(const QTcpSocket *client) const
{
    // The server sees our local end.
    return QStringLiteral("%1:%2").arg(client->localAddress().toString()).arg(client->localPort());
}

void TestMultiClientServer::departureShiftsRowsAndIsAnnouncedOnce()
{
    QTcpSocket *first = connectClient();
    QTcpSocket *second = connectClient();
    QTcpSocket *third = connectClient();
    QVERIFY(first && second && third);
    // Rows follow the order in which clients were accepted.
    QCOMPARE(m_server->clientKeys(), QStringList({keyOf(first), keyOf(second), keyOf(third)}));
    QTRY_COMPARE(m_server->clientCount(), 3);

    QSignalSpy changes(m_server.get(), &MultiClientServer::connectionStateChange);
    second->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 2, 10000);
    // One departure gives exactly one announcement.
    QCOMPARE(changes.count(), 1);
    // The later rows move up: the third client now holds row 1.
    QCOMPARE(m_server->clientKeys(), QStringList({keyOf(first), keyOf(third)}));
}

void TestMultiClientServer::clientsAcceptedInOnePassAreAnnouncedOnce()
{
    QSignalSpy changes(m_server.get(), &MultiClientServer::connectionStateChange);
    // The kernel completes all three handshakes before the server's event loop runs again, so
    // the server accepts them in one pass.
    for (int i = 0; i < 3; ++i) {
        m_clients.push_back(std::make_unique<QTcpSocket>());
        m_clients.back()->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    }
    for (auto &client : m_clients)
        QVERIFY(client->waitForConnected(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 3, 10000);
    QTRY_COMPARE(changes.count(), 1);
    // All three are in, so only an announcement already queued could follow; it would run
    // before a zero timer queued now.
    QVERIFY(nextPassGoneBy());
    // Three accepts in one pass gave a single announcement.
    QCOMPARE(changes.count(), 1);
}

void TestMultiClientServer::everyChunkIsSeenDuringItsNewMessage()
{
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    QStringList keys;
    QList<QByteArray> chunks;
    connect(m_server.get(), &MultiClientServer::newMessage, this, [&](const QString &key) {
        keys.append(key);
        // latestData is read inside the handler, where it holds the chunk for that signal;
        // afterwards it keeps only the last one.
        chunks.append(m_server->latestData(key));
    });

    client->write("first");
    QTRY_COMPARE(chunks.size(), 1);
    client->write("second");
    QTRY_COMPARE(chunks.size(), 2);

    QCOMPARE(chunks, QList<QByteArray>({"first", "second"}));
    QCOMPARE(keys, QStringList({keyOf(client), keyOf(client)}));
    QCOMPARE(m_server->latestData(keyOf(client)), QByteArray("second"));
    // A key the server never saw gives an empty array.
    QCOMPARE(m_server->latestData(QStringLiteral("10.0.0.1:1")), QByteArray());
}

void TestMultiClientServer::clientsOnOneHostHaveDistinctKeys()
{
    QTcpSocket *a = connectClient();
    QTcpSocket *b = connectClient();
    QVERIFY(a && b);
    QSignalSpy messages(m_server.get(), &MultiClientServer::newMessage);
    a->write("from a");
    b->write("from b");
    QTRY_COMPARE(messages.count(), 2);

    // Two clients on one host differ by port, so their keys and data stay apart.
    QVERIFY(keyOf(a) != keyOf(b));
    QCOMPARE(m_server->latestData(keyOf(a)), QByteArray("from a"));
    QCOMPARE(m_server->latestData(keyOf(b)), QByteArray("from b"));
}

void TestMultiClientServer::closeAllEmptiesTheListBeforeAnnouncing()
{
    QTcpSocket *a = connectClient();
    QTcpSocket *b = connectClient();
    QVERIFY(a && b);
    a->write("x");
    QTRY_COMPARE(m_server->latestData(keyOf(a)), QByteArray("x"));

    // -1 means the signal never came.
    int countAtSignal = -1;
    connect(m_server.get(), &MultiClientServer::connectionStateChange, this,
            [&] { countAtSignal = m_server->clientCount(); });
    // The signal is caught before closeAll returns, and by then the client list is already empty.
    m_server->closeAll();

    QCOMPARE(countAtSignal, 0);
    QVERIFY(!m_server->isListening());
    // The data of the closed clients is gone.
    QCOMPARE(m_server->latestData(keyOf(a)), QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(a->state(), QAbstractSocket::UnconnectedState, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(b->state(), QAbstractSocket::UnconnectedState, 10000);
}

void TestMultiClientServer::pausedServerHoldsBoundedBytesAndDeliversAllOnResume()
{
    constexpr qint64 bufferSize = 64 * 1024;
    // Set before the client connects; the server's socket for it then stops at exactly this size,
    // as checked below.
    m_server->setReadBufferSize(bufferSize);
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    // Row 0 is the server's socket for the only client.
    QTcpSocket *serverSide = m_server->clientAt(0);
    QVERIFY(serverSide);

    QByteArray payload(16 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + i / 251);

    QByteArray delivered;
    connect(m_server.get(), &MultiClientServer::newMessage, this, [&](const QString &key) {
        const QByteArray chunk = m_server->latestData(key);
        // No chunk delivered is larger than the read buffer.
        QVERIFY(chunk.size() <= bufferSize);
        delivered.append(chunk);
    });

    m_server->setReceivePaused(true);
    client->write(payload);
    // While paused, the server-side socket fills up to the buffer size and then stops.
    QTRY_COMPARE_WITH_TIMEOUT(serverSide->bytesAvailable(), bufferSize, 10000);
    QCOMPARE(delivered.size(), 0);
    // The sender is held back by the kernel rather than buffered here.
    QVERIFY(client->bytesToWrite() > 0);

    // Resuming delivers all 16 MiB complete and in order, within 30 s.
    m_server->setReceivePaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), payload.size(), 30000);
    QVERIFY(delivered == payload);
}

void TestMultiClientServer::bytesOfADepartingClientAreDeliveredWhilePaused()
{
    QTcpSocket *client = connectClient();
    QVERIFY(client);
    const QString key = keyOf(client);
    QList<QByteArray> seen;
    connect(m_server.get(), &MultiClientServer::newMessage, this,
            [&](const QString &k) { seen.append(m_server->latestData(k)); });
    QSignalSpy changes(m_server.get(), &MultiClientServer::connectionStateChange);

    // Paused, so the bytes are still unread when the client leaves.
    m_server->setReceivePaused(true);
    client->write("last words");
    client->disconnectFromHost();
    QVERIFY(changes.wait(10000));

    QCOMPARE(m_server->clientCount(), 0);
    // The held bytes still came through newMessage exactly once, and latestData keeps them even
    // though the client is gone.
    QCOMPARE(seen, QList<QByteArray>({"last words"}));
    QCOMPARE(m_server->latestData(key), QByteArray("last words"));
}

QTEST_GUILESS_MAIN(TestMultiClientServer)
#include "tst_multiclientserver.moc"
