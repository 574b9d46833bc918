/*
 * Tests the controller's UDP handling against real QUdpSocket endpoints on the loopback address.
 * init creates a new controller bound to a port the system chose before every test, and cleanup
 * deletes the senders and then the controller, so each test starts with no peers. Senders come
 * from newSender so that cleanup owns them. readUntil polls readUdpSocket with the event loop
 * running, because datagrams reach the controller only as that loop turns. Peers are told apart by
 * address and port, and replies pick a peer by row.
 */
#include "connection/connectioncontroller.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

// UDP modes of the controller against real sockets on 127.0.0.1.
class TestConnectionControllerUdp : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void peersAreKeyedByAddressAndPort();
    void rebindClearsThePeersOnce();
    void sendTakesLiteralAddressesOnly_data();
    void sendTakesLiteralAddressesOnly();
    void replyGoesToTheChosenOrFirstPeer_data();
    void replyGoesToTheChosenOrFirstPeer();
    void replyWithoutPeersSaysSo();
    void bindFailureIsReported();
    void closeAbortsAndClearsPeers();
    void boundedReadsLeaveTheRestQueued();

private:
    bool bindController();
    QUdpSocket *newSender();
    QList<UdpDatagram> readUntil(int count);

    // Created in init and deleted in cleanup; null between tests.
    ConnectionController *m_controller = nullptr;
    // Port the controller bound to, read back after asking for port 0.
    quint16 m_port = 0;
    // Owned here and deleted in cleanup.
    QList<QUdpSocket *> m_senders;
};

void TestConnectionControllerUdp::init()
{
    m_controller = new ConnectionController;
    QVERIFY(bindController());
}

void TestConnectionControllerUdp::cleanup()
{
    qDeleteAll(m_senders);
    m_senders.clear();
    delete m_controller;
    m_controller = nullptr;
}

bool TestConnectionControllerUdp::bindController()
{
    // Port 0 asks the system for any free port.
    m_controller->bindUdp(0);
    // A successful bind shows up as the ConnUdpServer mode being open.
    if (!m_controller->isOpen(ConnUdpServer))
        return false;
    // A port read back as 0 also counts as failure.
    m_port = m_controller->udpSocket()->localPort();
    return m_port != 0;
}

QUdpSocket *TestConnectionControllerUdp::newSender()
{
    auto *sender = new QUdpSocket;
    // Bound before sending, so its port, and with it its peer key, is known and stays the same
    // across datagrams.
    sender->bind(QHostAddress::LocalHost, 0);
    m_senders.append(sender);
    return sender;
}

QList<UdpDatagram> TestConnectionControllerUdp::readUntil(int count)
{
    QList<UdpDatagram> datagrams;
    // The caller checks how many came.
    (void)QTest::qWaitFor(
        [&] {
            // Each poll appends whatever the controller has read by then; the loop stops at count
            // or after 10 s.
            datagrams += m_controller->readUdpSocket();
            return datagrams.size() >= count;
        },
        10000);
    return datagrams;
}

void TestConnectionControllerUdp::peersAreKeyedByAddressAndPort()
{
    QSignalSpy peersChanged(m_controller, &ConnectionController::udpPeersChanged);
    QUdpSocket *a = newSender();
    QUdpSocket *b = newSender(); // same host, another port
    a->writeDatagram("a1", QHostAddress::LocalHost, m_port);
    a->writeDatagram("a2", QHostAddress::LocalHost, m_port);
    QList<UdpDatagram> got = readUntil(2);
    QCOMPARE(got.size(), 2);
    // Two datagrams from one sender add one peer and emit udpPeersChanged once; a repeat from the
    // same key does not emit it again.
    QCOMPARE(peersChanged.count(), 1);
    b->writeDatagram("b1", QHostAddress::LocalHost, m_port);
    got += readUntil(1);
    QCOMPARE(got.size(), 3);
    // A new port on the same host is a new peer and emits the signal again.
    QCOMPARE(peersChanged.count(), 2);

    const QString keyA = QStringLiteral("127.0.0.1:%1").arg(a->localPort());
    const QString keyB = QStringLiteral("127.0.0.1:%1").arg(b->localPort());
    QCOMPARE(got.at(0).data, QByteArray("a1"));
    QCOMPARE(got.at(1).data, QByteArray("a2"));
    QCOMPARE(got.at(2).data, QByteArray("b1"));
    QCOMPARE(got.at(0).peerKey, keyA);
    QCOMPARE(got.at(2).peerKey, keyB);

    // Peers are listed in the order they were first heard; lastDatagram is the latest one, "a2",
    // and lastSeen is set.
    const QList<UdpPeer> &peers = m_controller->udpPeers();
    QCOMPARE(peers.size(), 2);
    QCOMPARE(peers.at(0).key(), keyA);
    QCOMPARE(peers.at(0).port, a->localPort());
    QCOMPARE(peers.at(0).lastDatagram, QByteArray("a2"));
    QVERIFY(peers.at(0).lastSeen.isValid());
    QCOMPARE(peers.at(1).key(), keyB);
}

void TestConnectionControllerUdp::rebindClearsThePeersOnce()
{
    QSignalSpy peersChanged(m_controller, &ConnectionController::udpPeersChanged);
    newSender()->writeDatagram("x", QHostAddress::LocalHost, m_port);
    QCOMPARE(readUntil(1).size(), 1);
    QCOMPARE(peersChanged.count(), 1);

    // Rebinding while a peer is known clears the list and emits exactly one more signal.
    QVERIFY(bindController());
    QCOMPARE(peersChanged.count(), 2);
    QVERIFY(m_controller->udpPeers().isEmpty());

    QVERIFY(bindController()); // no peers to clear: no signal
    QCOMPARE(peersChanged.count(), 2);
}

void TestConnectionControllerUdp::sendTakesLiteralAddressesOnly_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("IPv4 literal is sent") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("host name is not looked up") << QStringLiteral("localhost") << false;
    QTest::newRow("garbage is not sent") << QStringLiteral("127.0.0.1.5") << false;
}

void TestConnectionControllerUdp::sendTakesLiteralAddressesOnly()
{
    QFETCH(QString, host);
    QFETCH(bool, delivered);
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));

    // A datagram only goes to a literal address; a name is not resolved and a malformed address is
    // not sent.
    m_controller->udpSend("probe", host, receiver.localPort());
    // A marker behind it shows when the probe would have arrived.
    m_controller->udpSend("marker", QStringLiteral("127.0.0.1"), receiver.localPort());

    QList<QByteArray> got;
    const bool markerCame = QTest::qWaitFor(
        [&] {
            while (receiver.hasPendingDatagrams())
                got.append(receiver.receiveDatagram().data());
            return got.contains("marker");
        },
        10000);
    QVERIFY(markerCame);
    // By the time the marker has arrived, the probe is either there or was never sent.
    QCOMPARE(got.contains("probe"), delivered);
    QVERIFY(got.contains("marker"));
}

void TestConnectionControllerUdp::replyGoesToTheChosenOrFirstPeer_data()
{
    // row is the peer row passed to sendUdpToPeer; -1 and 9 fall back to the first peer.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("receiver");
    QTest::newRow("second row answers the second peer") << 1 << 1;
    QTest::newRow("nothing selected answers the first peer") << -1 << 0;
    QTest::newRow("row beyond the peers answers the first peer") << 9 << 0;
}

void TestConnectionControllerUdp::replyGoesToTheChosenOrFirstPeer()
{
    QFETCH(int, row);
    QFETCH(int, receiver);
    QUdpSocket *peers[2] = {newSender(), newSender()};
    for (QUdpSocket *peer : peers) {
        peer->writeDatagram("hi", QHostAddress::LocalHost, m_port);
        // Waiting for each datagram before the next sender fixes the peers' row order.
        QCOMPARE(readUntil(1).size(), 1);
    }

    m_controller->sendUdpToPeer("reply", row);
    QTRY_VERIFY_WITH_TIMEOUT(peers[receiver]->hasPendingDatagrams(), 10000);
    // The chosen peer gets the reply.
    QCOMPARE(peers[receiver]->receiveDatagram().data(), QByteArray("reply"));
    // A marker sent to the other peer next shows when a stray reply would have arrived there.
    m_controller->sendUdpToPeer("marker", 1 - receiver);
    QTRY_VERIFY_WITH_TIMEOUT(peers[1 - receiver]->hasPendingDatagrams(), 10000);
    QCOMPARE(peers[1 - receiver]->receiveDatagram().data(), QByteArray("marker"));
}

void TestConnectionControllerUdp::replyWithoutPeersSaysSo()
{
    QSignalSpy messages(m_controller, &ConnectionController::statusMessage);
    // With no peer heard yet, nothing is sent and a single statusMessage explains why, with 3000
    // as its second argument.
    m_controller->sendUdpToPeer("reply", 0);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("No UDP peer to reply to yet"));
    QCOMPARE(messages.at(0).at(1).toInt(), 3000);

    m_controller->sendUdpToPeer(QByteArray(), 0); // empty: nothing, not even the message
    QCOMPARE(messages.count(), 1);
}

void TestConnectionControllerUdp::bindFailureIsReported()
{
    // A socket that does not share its port keeps everyone else off it.
    QUdpSocket occupant;
    QVERIFY(occupant.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = occupant.localPort();
    QSignalSpy errors(m_controller, &ConnectionController::errorOccurred);
    QSignalSpy messages(m_controller, &ConnectionController::statusMessage);

    // The controller's socket from init is rebound onto the taken port.
    m_controller->bindUdp(port);

    // The error text is the prefix with the port, followed by a non-empty reason; the same text
    // goes once to statusMessage with 5000.
    QCOMPARE(errors.count(), 1);
    const QString text = errors.at(0).at(0).toString();
    const QString prefix = QStringLiteral("UDP bind to port %1 FAILED: ").arg(port);
    QVERIFY2(text.startsWith(prefix) && text.size() > prefix.size(), qPrintable(text));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), text);
    QCOMPARE(messages.at(0).at(1).toInt(), 5000);
    // The socket object survives the failed bind, but the mode is not open.
    QVERIFY(m_controller->udpSocket());
    QVERIFY(!m_controller->isOpen(ConnUdpClient));
}

void TestConnectionControllerUdp::closeAbortsAndClearsPeers()
{
    newSender()->writeDatagram("x", QHostAddress::LocalHost, m_port);
    QCOMPARE(readUntil(1).size(), 1);
    QSignalSpy peersChanged(m_controller, &ConnectionController::udpPeersChanged);

    // Closing through ConnUdpClient also leaves the server and group modes closed.
    m_controller->closePort(ConnUdpClient, QString());

    QVERIFY(!m_controller->isOpen(ConnUdpServer));
    QVERIFY(!m_controller->isOpen(ConnUdpGroup));
    QVERIFY(m_controller->udpSocket()); // kept for the next bind
    QVERIFY(m_controller->udpPeers().isEmpty());
    // Clearing the one known peer emits udpPeersChanged once.
    QCOMPARE(peersChanged.count(), 1);
}

void TestConnectionControllerUdp::boundedReadsLeaveTheRestQueued()
{
    QSignalSpy announced(m_controller, &ConnectionController::udpReadyRead);
    // Connected after the controller: once this saw the socket's news, the controller did too.
    QSignalSpy socketReady(m_controller->udpSocket(), &QUdpSocket::readyRead);
    // While paused, datagrams stay queued in the socket and udpReadyRead is not emitted.
    m_controller->setReceivePaused(true);
    QUdpSocket *sender = newSender();
    for (int i = 0; i < 5; ++i)
        sender->writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, m_port);
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->hasPendingDatagrams(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!socketReady.isEmpty(), 10000);
    // The socket had signalled and the datagrams were pending, yet nothing was announced.
    QCOMPARE(announced.count(), 0);

    // Resuming announces the datagrams that queued up during the pause.
    m_controller->setReceivePaused(false);
    QVERIFY(announced.wait(10000));
    // With a limit of 2, the read returns only the two oldest, "0" and "1", and leaves the rest
    // pending.
    const QList<UdpDatagram> firstTwo = m_controller->readUdpSocket(2);
    QCOMPARE(firstTwo.size(), 2);
    QCOMPARE(firstTwo.at(0).data, QByteArray("0"));
    QCOMPARE(firstTwo.at(1).data, QByteArray("1"));
    QVERIFY(m_controller->hasPendingDatagrams());

    // What was left is announced again.
    announced.clear();
    QVERIFY(announced.wait(10000));
    QList<UdpDatagram> rest = readUntil(3);
    QCOMPARE(rest.size(), 3);
    // The rest come in order, ending with "4".
    QCOMPARE(rest.at(2).data, QByteArray("4"));
}

QTEST_GUILESS_MAIN(TestConnectionControllerUdp)
#include "tst_connectioncontroller_udp.moc"
