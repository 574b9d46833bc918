/*
 * Drives a ConnectionController through its TCP client and TCP server modes against real sockets
 * on the loopback address. It checks the results through the controller's signals, its read calls
 * and the sockets it exposes. Client tests use a LoopbackTcpPeer as the remote end, and server
 * tests connect plain QTcpSocket clients to a port the system chose. Each test keeps its
 * controller and peers on the stack, so nothing carries over from one test function to the next.
 * Delivery over loopback needs the event loop to run, so the checks wait through QTRY macros or
 * QSignalSpy::wait with timeouts rather than checking once.
 */
#include "connection/connectioncontroller.h"
#include "connection/multiclientserver.h"

#include "loopbacktcppeer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

// TCP client and TCP server modes of the controller against real peers on 127.0.0.1.
class TestConnectionControllerTcp : public QObject
{
    Q_OBJECT
private slots:
    void clientReceivesThroughReadyRead();
    void bytesSentWhileConnectingGoFirstAndInOrder();
    void refusedConnectionReportsAndDropsPendingBytes();
    void secondStartDoesNothing();
    void peerClosingIsReportedAndItsLastBytesAreKept();
    void closePortAbortsQuietly();
    void pausedClientHoldsBoundedBytesAndLosesNone();

    void serverForwardsClientsAndMessages();
    void serverSendGoesToTheChosenOrFirstClient_data();
    void serverSendGoesToTheChosenOrFirstClient();
    void serverRestartBeginsWithoutClients();
    void serverListenFailureIsSilent();
};

void TestConnectionControllerTcp::clientReceivesThroughReadyRead()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    ConnectionController controller;
    QSignalSpy readyRead(&controller, &ConnectionController::readyRead);

    // The controller is given only a host and a port; the peer then has to accept before the
    // client side can count as open.
    controller.start(QStringLiteral("127.0.0.1"), peer.port());
    QTcpSocket *remote = peer.waitForClient();
    QVERIFY(remote);
    // isOpen is polled, because it may turn true only after the event loop has run.
    QTRY_VERIFY(controller.isOpen(ConnTcpClient));

    remote->write("hello");
    QVERIFY(readyRead.wait(10000));
    // Five bytes arrived: read with a limit of 2 returns "he", and readAll then returns the
    // remaining 3.
    QCOMPARE(controller.bytesAvailable(ConnTcpClient), 5);
    QCOMPARE(controller.read(ConnTcpClient, 2), QByteArray("he"));
    QCOMPARE(controller.readAll(ConnTcpClient), QByteArray("llo"));
    // Reading through the server mode yields nothing, so the client's bytes are not visible
    // through the other mode.
    QCOMPARE(controller.readAll(ConnTcpServer), QByteArray());
}

void TestConnectionControllerTcp::bytesSentWhileConnectingGoFirstAndInOrder()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    ConnectionController controller;

    controller.start(QStringLiteral("127.0.0.1"), peer.port());
    // These checks make sure the sends below really happen before the connection is complete.
    QVERIFY(controller.tcpSocket());
    QVERIFY(controller.tcpSocket()->state() != QAbstractSocket::ConnectedState);
    controller.tcpSend("one,");
    controller.tcpSend("two,");
    // Sending an empty array must leave the byte count unchanged, which the count of 8 below
    // confirms.
    controller.tcpSend(QByteArray()); // nothing, not even an empty write

    QVERIFY(peer.waitForClient());
    // 8 is the length of "one,two,", which must arrive as soon as the connection completes.
    QVERIFY(peer.waitForReceived(8));
    QTRY_VERIFY(controller.isOpen(ConnTcpClient));
    controller.tcpSend("three");
    // 13 is 8 plus the 5 bytes of "three", which has to come after the bytes queued while
    // connecting.
    QVERIFY(peer.waitForReceived(13));
    QCOMPARE(peer.received(), QByteArray("one,two,three"));
}

void TestConnectionControllerTcp::refusedConnectionReportsAndDropsPendingBytes()
{
    // The connect to a port with no listener is refused; a result of 0 would make the test
    // meaningless, so it is rejected.
    const quint16 closedPort = LoopbackTcpPeer::unusedPort();
    QVERIFY(closedPort != 0);
    ConnectionController controller;
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);

    controller.start(QStringLiteral("127.0.0.1"), closedPort);
    // These bytes are queued during a connect that fails, so they must never reach any later peer.
    controller.tcpSend("never delivered");
    QVERIFY(errors.wait(10000));

    // The first argument of the first errorOccurred is the whole message: the fixed prefix
    // followed by a non-empty reason.
    const QString text = errors.at(0).at(0).toString();
    QVERIFY2(text.startsWith(QStringLiteral("TCP connect FAILED: ")), qPrintable(text));
    QVERIFY(text.size() > QStringLiteral("TCP connect FAILED: ").size());
    // The same text is sent once through statusMessage, with 5000 as its second argument.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), text);
    QCOMPARE(messages.at(0).at(1).toInt(), 5000);
    // After the failure the controller holds no socket and the client mode is closed.
    QCOMPARE(controller.tcpSocket(), nullptr);
    QVERIFY(!controller.isOpen(ConnTcpClient));

    // A later connection starts clean: the bytes of the failed attempt are gone.
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    // The same controller is reused, so the stale bytes would show up here if they had been kept.
    controller.start(QStringLiteral("127.0.0.1"), peer.port());
    controller.tcpSend("fresh");
    QVERIFY(peer.waitForClient());
    QVERIFY(peer.waitForReceived(5));
    // Anything left of the failed attempt would be on the wire before a later chunk.
    controller.tcpSend("!");
    QVERIFY(peer.waitForReceived(6));
    // Only "fresh!" arrives: the failed attempt left nothing behind.
    QCOMPARE(peer.received(), QByteArray("fresh!"));
}

void TestConnectionControllerTcp::secondStartDoesNothing()
{
    LoopbackTcpPeer first;
    LoopbackTcpPeer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    ConnectionController controller;

    controller.start(QStringLiteral("127.0.0.1"), first.port());
    QTcpSocket *connecting = controller.tcpSocket();
    // A second start while the first connection is still being made keeps the same socket and does
    // not go to the second peer.
    controller.start(QStringLiteral("127.0.0.1"), second.port());
    QCOMPARE(controller.tcpSocket(), connecting);

    QVERIFY(first.waitForClient());
    QTRY_VERIFY(controller.isOpen(ConnTcpClient));
    // The same holds once the connection is open.
    controller.start(QStringLiteral("127.0.0.1"), second.port());
    QCOMPARE(controller.tcpSocket(), connecting);
    // The second peer sees no client within 200 ms.
    QCOMPARE(second.waitForClient(200), nullptr);
}

void TestConnectionControllerTcp::peerClosingIsReportedAndItsLastBytesAreKept()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    ConnectionController controller;
    QByteArray received;
    QList<QByteArray> order;
    // The handler drains everything on each readyRead and records the order of events next to the
    // bytes.
    connect(&controller, &ConnectionController::readyRead, this, [&] {
        received.append(controller.readAll(ConnTcpClient));
        order.append("readyRead");
    });
    connect(&controller, &ConnectionController::tcpClientDisconnected, this,
            [&] { order.append("disconnected"); });

    controller.start(QStringLiteral("127.0.0.1"), peer.port());
    QTcpSocket *remote = peer.waitForClient();
    QVERIFY(remote);
    QTRY_VERIFY(controller.isOpen(ConnTcpClient));

    // Held back, so the bytes are still in the socket when the peer goes.
    controller.setReceivePaused(true);
    remote->write("goodbye");
    // 7 is the length of "goodbye"; because reading is paused, the bytes stay in the socket and
    // the handler has not been called yet.
    QTRY_COMPARE_WITH_TIMEOUT(controller.bytesAvailable(ConnTcpClient), 7, 10000);
    // The peer leaves while the controller still holds unread bytes.
    remote->disconnectFromHost();

    QTRY_VERIFY_WITH_TIMEOUT(order.contains("disconnected"), 10000);
    // The held bytes must still reach readyRead, come before the disconnect, and the disconnect
    // must be reported only once.
    QCOMPARE(received, QByteArray("goodbye"));
    QCOMPARE(order.first(), QByteArray("readyRead"));
    QCOMPARE(order.count("disconnected"), 1);
    // Once the peer has gone, the controller no longer exposes a socket.
    QCOMPARE(controller.tcpSocket(), nullptr);
}

void TestConnectionControllerTcp::closePortAbortsQuietly()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    ConnectionController controller;
    controller.start(QStringLiteral("127.0.0.1"), peer.port());
    QTcpSocket *remote = peer.waitForClient();
    QVERIFY(remote);
    QTRY_VERIFY(controller.isOpen(ConnTcpClient));
    QSignalSpy disconnected(&controller, &ConnectionController::tcpClientDisconnected);
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);
    // QPointer turns null when the socket object is destroyed, so the test can see a deletion that
    // happens later through the event loop.
    const QPointer<QTcpSocket> socket = controller.tcpSocket();
    QVERIFY(socket);

    // tcpClientDisconnected is counted straight after the call, so it has to be emitted before
    // closePort returns.
    controller.closePort(ConnTcpClient, QString());

    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!controller.isOpen(ConnTcpClient));
    QCOMPARE(controller.tcpSocket(), nullptr);
    // The peer sees the connection go away.
    QTRY_COMPARE_WITH_TIMEOUT(remote->state(), QAbstractSocket::UnconnectedState, 10000);
    // Once the socket is gone, nothing of it can reach the controller any more.
    QTRY_VERIFY(socket.isNull());
    // A close made on this side is not reported as an error.
    QCOMPARE(errors.count(), 0);
    QCOMPARE(disconnected.count(), 1);

    controller.closePort(ConnTcpClient, QString()); // nothing left to close
    QCOMPARE(disconnected.count(), 1);
}

void TestConnectionControllerTcp::pausedClientHoldsBoundedBytesAndLosesNone()
{
    // 64 KiB cap on what the controller's socket may hold unread.
    constexpr qint64 bufferSize = 64 * 1024;
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    ConnectionController controller;
    controller.setReadBufferSize(bufferSize);
    QByteArray received;
    int readyReadWhilePaused = 0;
    connect(&controller, &ConnectionController::readyRead, this, [&] {
        if (controller.isReceivePaused())
            ++readyReadWhilePaused;
        received.append(controller.readAll(ConnTcpClient));
    });

    controller.start(QStringLiteral("127.0.0.1"), peer.port());
    QTcpSocket *remote = peer.waitForClient();
    QVERIFY(remote);
    QTRY_VERIFY(controller.isOpen(ConnTcpClient));

    // 16 MiB is far more than the cap, so the sender has to be held back rather than everything
    // being read in.
    QByteArray payload(16 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i % 253);
    controller.setReceivePaused(true);
    remote->write(payload);

    // While paused, the unread bytes stop at exactly the cap.
    QTRY_COMPARE_WITH_TIMEOUT(controller.bytesAvailable(ConnTcpClient), bufferSize, 10000);
    QCOMPARE(received.size(), 0);
    // No readyRead is emitted while paused.
    QCOMPARE(readyReadWhilePaused, 0);
    QVERIFY(remote->bytesToWrite() > 0); // the rest waits with the sender

    // After resuming, all 16 MiB must arrive complete and in order; the transfer is given 30 s.
    controller.setReceivePaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), payload.size(), 30000);
    QVERIFY(received == payload);
}

void TestConnectionControllerTcp::serverForwardsClientsAndMessages()
{
    ConnectionController controller;
    QSignalSpy changes(&controller, &ConnectionController::serverConnectionsChanged);
    QList<QByteArray> chunks;
    QStringList peers;
    // Each serverMessage names the peer key, and that peer's chunk is fetched with serverPeerData
    // inside the handler.
    connect(&controller, &ConnectionController::serverMessage, this, [&](const QString &peer) {
        peers.append(peer);
        chunks.append(controller.serverPeerData(peer));
    });

    QVERIFY(!controller.isOpen(ConnTcpServer));
    // Before any start, the server address is empty.
    QCOMPARE(controller.serverAddress(), QString());
    // Port 0 lets the system choose; the chosen port is read back from server().
    controller.startServer(0);
    QVERIFY(controller.isOpen(ConnTcpServer));
    const quint16 port = controller.server()->serverPort();
    // The address text is the any-address followed by ":" and the port.
    QCOMPARE(controller.serverAddress(),
             QStringLiteral("%1:%2").arg(QHostAddress(QHostAddress::Any).toString()).arg(port));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(10000));
    QTRY_COMPARE(controller.server()->clientCount(), 1);
    QTRY_VERIFY(changes.count() >= 2); // the start's close, then the client

    client.write("ping");
    QTRY_COMPARE(chunks.size(), 1);
    QCOMPARE(chunks.at(0), QByteArray("ping"));
    // The key is the client's own address and port as the server sees them.
    QCOMPARE(peers.at(0), QStringLiteral("127.0.0.1:%1").arg(client.localPort()));
    QCOMPARE(controller.server()->clientKeys(), QStringList{peers.at(0)});
    // An unknown key returns an empty array.
    QCOMPARE(controller.serverPeerData(QStringLiteral("nobody:1")), QByteArray());

    // Closing the server mode drops every client, and the remote end sees its connection close.
    controller.closePort(ConnTcpServer, QString());
    QVERIFY(!controller.isOpen(ConnTcpServer));
    QCOMPARE(controller.server()->clientCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
}

void TestConnectionControllerTcp::serverSendGoesToTheChosenOrFirstClient_data()
{
    // row is the selection passed to tcpServerSend, and receiver is the index of the client
    // expected to get the bytes; -1 and rows past the end fall back to the first client.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("receiver");
    QTest::newRow("second row goes to the second client") << 1 << 1;
    QTest::newRow("nothing selected goes to the first client") << -1 << 0;
    QTest::newRow("row beyond the clients goes to the first client") << 7 << 0;
}

void TestConnectionControllerTcp::serverSendGoesToTheChosenOrFirstClient()
{
    QFETCH(int, row);
    QFETCH(int, receiver);
    ConnectionController controller;
    // There is no server yet, so this send must do nothing.
    controller.tcpServerSend("before any server", 0); // no server: nothing happens
    controller.startServer(0);
    const quint16 port = controller.server()->serverPort();
    // There is a server but no client; if these bytes were kept, the readAll below would return
    // more than "data".
    controller.tcpServerSend("before any client", 0);

    QTcpSocket clients[2];
    for (int i = 0; i < 2; ++i) {
        clients[i].connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(clients[i].waitForConnected(10000));
        // Waiting for each count in turn makes the clients' rows follow their connection order.
        QTRY_COMPARE(controller.server()->clientCount(), i + 1);
    }

    controller.tcpServerSend("data", row);
    QTRY_COMPARE_WITH_TIMEOUT(clients[receiver].bytesAvailable(), 4, 10000);
    QCOMPARE(clients[receiver].readAll(), QByteArray("data"));
    // The other client's first bytes are the ones sent to it next: "data" would have come first.
    controller.tcpServerSend("next", 1 - receiver);
    QTRY_VERIFY_WITH_TIMEOUT(clients[1 - receiver].bytesAvailable() >= 4, 10000);
    QCOMPARE(clients[1 - receiver].readAll(), QByteArray("next"));
}

void TestConnectionControllerTcp::serverRestartBeginsWithoutClients()
{
    ConnectionController controller;
    controller.startServer(0);
    const quint16 port = controller.server()->serverPort();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(10000));
    QTRY_COMPARE(controller.server()->clientCount(), 1);
    MultiClientServer *server = controller.server();

    // Restarting on the same port keeps the same server object but starts it with no clients.
    controller.startServer(port);
    QCOMPARE(controller.server(), server);
    QVERIFY(controller.isOpen(ConnTcpServer));
    QCOMPARE(controller.server()->clientCount(), 0);
    // The old client's connection is closed by the restart.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
}

void TestConnectionControllerTcp::serverListenFailureIsSilent()
{
    QTcpServer occupant;
    // Any address and port 0: this takes a port that the controller then tries to listen on.
    QVERIFY(occupant.listen(QHostAddress::Any, 0));
    ConnectionController controller;
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);

    controller.startServer(occupant.serverPort());

    QVERIFY(!controller.isOpen(ConnTcpServer));
    QCOMPARE(controller.serverAddress(), QString());
    // A failed listen leaves the mode closed, with neither a status message nor an error, unlike
    // the client connect and UDP bind failures.
    QCOMPARE(messages.count(), 0);
    QCOMPARE(errors.count(), 0);
}

// Uses a core application with no GUI; the socket waits still get an event loop.
QTEST_GUILESS_MAIN(TestConnectionControllerTcp)
#include "tst_connectioncontroller_tcp.moc"
