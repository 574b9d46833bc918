// A port panel in the network modes against loopback peers: TCP client, TCP server with several
// clients, UDP server and client; opening, receiving, sending, closing and the status texts.

#include "connection/connectioncontroller.h"
#include "connection/connectionsettings.h"
#include "loopbacktcppeer.h"
#include "panel/connectionsettingswidget.h"
#include "panel/receivepane.h"
#include "panel/serialportwidget.h"

#include <QLabel>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>

namespace {
// Upper bound in milliseconds for every wait in this file, so a test that stalls fails after 10 s
// instead of hanging.
constexpr int Wait = 10000;

// Binding to port 0 makes the system pick a free UDP port. The probe socket is destroyed on
// return, which releases the port again for the panel or a test socket to bind.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Starts from the panel's current settings and changes only the network fields, so everything else
// stays as it was. targetPort is set in every mode. A UDP server also takes port as its listening
// port; any other mode puts localPort (0 by default) into udpLocalPort instead.
void configure(SerialPortWidget &panel, int mode, quint16 port, quint16 localPort = 0)
{
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = mode;
    settings.name = QStringLiteral("TCP/UDP");
    settings.targetHost = QStringLiteral("127.0.0.1");
    settings.targetPort = port;
    if (mode == ConnUdpServer)
        settings.udpServerPort = port;
    else
        settings.udpLocalPort = localPort;
    panel.setConnectionSettings(settings);
}

QString pane(const SerialPortWidget &panel)
{
    return panel.form().textBrowser->toPlainText();
}

// Collects readAll() output until at least atLeast bytes have come or Wait runs out. The result is
// returned either way, possibly short, so the caller's comparison is the real check. For example,
// two "one" frames arriving in separate reads still add up to "oneone".
QByteArray readUntil(QIODevice &device, qsizetype atLeast)
{
    QByteArray got;
    // The caller checks what came.
    (void)QTest::qWaitFor(
        [&] {
            got += device.readAll();
            return got.size() >= atLeast;
        },
        Wait);
    return got;
}

// Connects client to the panel's server and waits until the panel lists `rows` clients.
bool connectClient(const SerialPortWidget &panel, QTcpSocket &client, quint16 port, int rows)
{
    // waitForConnected only covers the client side. qWaitFor then processes events so the panel
    // can handle the new connection, and it succeeds once the panel's list holds exactly rows
    // entries.
    client.connectToHost(QHostAddress::LocalHost, port);
    return client.waitForConnected(Wait) && QTest::qWaitFor([&] {
        return panel.form().clientTw->topLevelItemCount() == rows;
    }, Wait);
}

// The panel as a TCP server on a free port with two clients connected and listed in order.
bool serveTwoClients(SerialPortWidget &panel, QTcpSocket &first, QTcpSocket &second)
{
    // The clients connect one after the other, each waiting for its row. This makes the first
    // client row 0 and the second row 1, which the send-to-selected tests rely on.
    const quint16 port = LoopbackTcpPeer::unusedPort();
    configure(panel, ConnTcpServer, port);
    return panel.openConnection() && connectClient(panel, first, port, 1) &&
           connectClient(panel, second, port, 2);
}
} // namespace

class TestPortPanelNetwork : public QObject
{
    Q_OBJECT
private slots:
    void tcpClientOpensReceivesSendsCloses();
    void tcpClientSendWithoutSocketConnectsFirst();
    void tcpServerWaitsThenListsClients();
    void tcpServerSendGoesToFirstClientAndKeepsBoth();
    void tcpServerSendToSelectedClient();
    void udpServerAnswersPeer();
    void udpClientSendsAndShowsBoundStatus();
    void udpDatagramsBeyondLimitAreCountedAndReported();
    void modeChangeClosesNetworkConnection();
    void consoleTrafficOnlyWhileWatched();
};

void TestPortPanelNetwork::tcpClientOpensReceivesSendsCloses()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    SerialPortWidget panel(2);
    configure(panel, ConnTcpClient, peer.port());
    QVERIFY(panel.openConnection());
    // The key joins the mode prefix and the index given to the constructor: here 2 gives "tcpc-2".
    QCOMPARE(panel.portKey(), QStringLiteral("tcpc-2"));
    QTcpSocket *client = peer.waitForClient();
    QVERIFY(client);
    // The connection completes asynchronously, so isOpen is polled rather than checked once.
    QTRY_VERIFY_WITH_TIMEOUT(panel.isOpen(), Wait);
    panel.onRefreshAvalablePorts();
    // The status text is read after the refresh call above, which is when it reflects the
    // established connection.
    QCOMPARE(panel.statusText(), QStringLiteral("<font color = green>Connection is established. </font>"));
    QCOMPARE(panel.form().sendButton->text(), QStringLiteral("Send"));

    client->write("from peer\n");
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("from peer\n"), Wait);
    // 10 bytes is the length of "from peer\n": nine characters plus the newline.
    QCOMPARE(panel.rxCount(), quint32(10));

    panel.form().textEdit->setPlainText(QStringLiteral("to peer"));
    panel.on_sendButton_clicked();
    // 7 is the length of "to peer".
    QVERIFY(peer.waitForReceived(7));
    QCOMPARE(peer.received(), QByteArray("to peer"));

    panel.closeConnection();
    QCOMPARE(panel.runState(), int(SerialPortWidget::Closed));
    QCOMPARE(panel.statusText(),
             QStringLiteral("<font color = red>The socket is not connected </font>"));
    // Closing on the panel's side must reach the peer, whose socket ends up unconnected.
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, Wait);
}

void TestPortPanelNetwork::tcpClientSendWithoutSocketConnectsFirst()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    // No openConnection here: pressing Send alone is expected to connect first and then deliver
    // the 5 bytes of "early".
    SerialPortWidget panel(0);
    configure(panel, ConnTcpClient, peer.port());
    panel.form().textEdit->setPlainText(QStringLiteral("early"));
    panel.on_sendButton_clicked();
    QVERIFY(peer.waitForClient());
    QVERIFY(peer.waitForReceived(5));
    QCOMPARE(peer.received(), QByteArray("early"));
}

void TestPortPanelNetwork::tcpServerWaitsThenListsClients()
{
    const quint16 port = LoopbackTcpPeer::unusedPort();
    SerialPortWidget panel(1);
    configure(panel, ConnTcpServer, port);
    QVERIFY(panel.openConnection());
    // The client list is shown in TCP server mode.
    QVERIFY(panel.form().clientTw->isVisibleTo(&panel));
    panel.onRefreshAvalablePorts();
    QVERIFY2(panel.statusText().startsWith(QStringLiteral("<font color = green>Waiting for "
                                                          "Connections on ")),
             qPrintable(panel.statusText()));
    QVERIFY(panel.statusText().contains(QStringLiteral(":%1...").arg(port)));
    // With no client connected the button reads "Open"; once a client is listed it reads "Send".
    QCOMPARE(panel.form().sendButton->text(), QStringLiteral("Open"));

    QTcpSocket client;
    QVERIFY(connectClient(panel, client, port, 1));
    // Each row shows the client as address:port, using the client's own local port.
    QCOMPARE(panel.form().clientTw->topLevelItem(0)->text(0),
             QStringLiteral("127.0.0.1:%1").arg(client.localPort()));
    panel.onRefreshAvalablePorts();
    QVERIFY(panel.statusText().contains(QStringLiteral("Listening on ")));
    QCOMPARE(panel.form().sendButton->text(), QStringLiteral("Send"));

    client.write("hi server");
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("hi server"), Wait);
}

void TestPortPanelNetwork::tcpServerSendGoesToFirstClientAndKeepsBoth()
{
    SerialPortWidget panel(0);
    QTcpSocket first;
    QTcpSocket second;
    QVERIFY(serveTwoClients(panel, first, second));

    // Pressing Send twice must not restart the listening server: both clients stay.
    panel.form().textEdit->setPlainText(QStringLiteral("one"));
    panel.on_sendButton_clicked();
    panel.on_sendButton_clicked();
    // With no row selected both presses go to the first client: 2 x 3 bytes give "oneone".
    QCOMPARE(readUntil(first, 6), QByteArray("oneone"));
    QCOMPARE(panel.form().clientTw->topLevelItemCount(), 2);
    QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(second.state(), QAbstractSocket::ConnectedState);
    // The second client got nothing before a frame meant for it.
    panel.form().clientTw->setCurrentItem(panel.form().clientTw->topLevelItem(1));
    panel.form().textEdit->setPlainText(QStringLiteral("mark"));
    panel.on_sendButton_clicked();
    // Reading exactly "mark" shows that none of the earlier "one" frames reached the second
    // client.
    QCOMPARE(readUntil(second, 4), QByteArray("mark"));
}

void TestPortPanelNetwork::tcpServerSendToSelectedClient()
{
    SerialPortWidget panel(0);
    QTcpSocket first;
    QTcpSocket second;
    QVERIFY(serveTwoClients(panel, first, second));

    QTreeWidget *list = panel.form().clientTw;
    list->setCurrentItem(list->topLevelItem(1));
    panel.form().textEdit->setPlainText(QStringLiteral("two"));
    panel.on_sendButton_clicked();
    // Only the second client is read; selecting its row routes the frame there.
    QCOMPARE(readUntil(second, 3), QByteArray("two"));
}

void TestPortPanelNetwork::udpServerAnswersPeer()
{
    const quint16 port = freeUdpPort();
    SerialPortWidget panel(0);
    configure(panel, ConnUdpServer, port);
    QVERIFY(panel.openConnection());
    // The UDP server key uses "udps" with the panel index 0.
    QCOMPARE(panel.portKey(), QStringLiteral("udps-0"));
    QUdpSocket peer;
    // The peer binds first so that it has a fixed address the panel can list and answer.
    QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
    peer.writeDatagram("ping", QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("ping"), Wait);
    // The server lists a UDP peer once a datagram arrives from it, in the same address:port form
    // as TCP clients.
    QTRY_COMPARE_WITH_TIMEOUT(panel.form().clientTw->topLevelItemCount(), 1, Wait);
    QCOMPARE(panel.form().clientTw->topLevelItem(0)->text(0),
             QStringLiteral("127.0.0.1:%1").arg(peer.localPort()));

    // Send twice: the socket keeps its peers (no re-bind between presses).
    panel.form().textEdit->setPlainText(QStringLiteral("pong"));
    panel.on_sendButton_clicked();
    panel.on_sendButton_clicked();
    // Each press must produce its own datagram, so two are read one after the other.
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), Wait);
    QCOMPARE(peer.receiveDatagram().data(), QByteArray("pong"));
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), Wait);
    QCOMPARE(peer.receiveDatagram().data(), QByteArray("pong"));
}

void TestPortPanelNetwork::udpClientSendsAndShowsBoundStatus()
{
    QUdpSocket target;
    QVERIFY(target.bind(QHostAddress::LocalHost, 0));
    // A fixed local port lets the test check both the status text and the sender port of the
    // datagram.
    const quint16 localPort = freeUdpPort();
    SerialPortWidget panel(4);
    configure(panel, ConnUdpClient, target.localPort(), localPort);
    QVERIFY(panel.openConnection());
    QCOMPARE(panel.portKey(), QStringLiteral("udpc-4"));
    panel.onRefreshAvalablePorts();
    QCOMPARE(panel.statusText(),
             QStringLiteral("<font color = green>UDP socket is bound to 0.0.0.0:%1. </font>")
                 .arg(localPort));
    panel.form().textEdit->setPlainText(QStringLiteral("datagram"));
    panel.on_sendButton_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(target.hasPendingDatagrams(), Wait);
    const QNetworkDatagram datagram = target.receiveDatagram();
    QCOMPARE(datagram.data(), QByteArray("datagram"));
    QCOMPARE(datagram.senderPort(), int(localPort));

    panel.closeConnection();
    // After closing, the status is expected in red.
    QVERIFY(panel.statusText().contains(QStringLiteral("color = red")));
}

void TestPortPanelNetwork::udpDatagramsBeyondLimitAreCountedAndReported()
{
    const quint16 port = freeUdpPort();
    SerialPortWidget panel(0);
    configure(panel, ConnUdpServer, port);
    // 1000-byte limit against three 600-byte datagrams. The first fits (600). Adding the second
    // would make 1200 > 1000, so the second and third are dropped: 1200 bytes dropped, 600 queued.
    // rxCount still counts all 1800 received bytes.
    panel.setDatagramQueueLimit(1000);
    QVERIFY(panel.openConnection());
    panel.pause(); // nothing is drained: the queue only grows
    QUdpSocket peer;
    for (int i = 0; i < 3; ++i)
        peer.writeDatagram(QByteArray(600, char('a' + i)), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(panel.rxCount(), quint32(1800), Wait);
    QCOMPARE(panel.droppedBytes(), 1200);
    QCOMPARE(panel.queuedBytes(), 600);

    panel.onRefreshAvalablePorts();
    const QString message = panel.form().statusbar->currentMessage();
    QVERIFY2(message.contains(QStringLiteral("dropped"))
                 && message.contains(QLocale().toString(qint64(1200))),
             qPrintable(message));

    QVERIFY(panel.openConnection());
    // After openConnection again the queue is drained: only the first datagram's 600 'a' bytes
    // reach the pane.
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QString(600, QLatin1Char('a')), Wait);
}

void TestPortPanelNetwork::modeChangeClosesNetworkConnection()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    SerialPortWidget panel(0);
    configure(panel, ConnTcpClient, peer.port());
    QVERIFY(panel.openConnection());
    QTcpSocket *client = peer.waitForClient();
    QVERIFY(client);
    // Emitting the settings widget's signal directly stands for the user changing the
    // configuration; the panel must close at once and the peer must see the socket drop.
    emit panel.form().connectionWidget->connectionConfigChanged();
    QCOMPARE(panel.runState(), int(SerialPortWidget::Closed));
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, Wait);
    QVERIFY(!panel.isOpen());
}

void TestPortPanelNetwork::consoleTrafficOnlyWhileWatched()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    SerialPortWidget panel(0);
    configure(panel, ConnTcpClient, peer.port());
    // The spy is attached before opening so that any emission at all would be counted.
    QSignalSpy traffic(&panel, &SerialPortWidget::consoleTraffic);
    QVERIFY(panel.openConnection());
    QTcpSocket *client = peer.waitForClient();
    QVERIFY(client);
    client->write("quiet");
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("quiet"), Wait);
    // Without the monitor switch, received data reaches the pane but emits no traffic signal.
    QCOMPARE(traffic.count(), 0);

    panel.setCloudMonitor(true);
    client->write("a\r\nb");
    QTRY_COMPARE_WITH_TIMEOUT(traffic.count(), 1, Wait);
    // Arguments: the port key, a flag that is false for received data, and the text with "\r\n"
    // turned into "\n".
    QCOMPARE(traffic.at(0).at(0).toString(), QStringLiteral("tcpc-0"));
    QCOMPARE(traffic.at(0).at(1).toBool(), false);
    QCOMPARE(traffic.at(0).at(2).toString(), QStringLiteral("a\nb"));

    panel.sendData("out");
    QTRY_COMPARE(traffic.count(), 2);
    // Data sent with sendData is reported with the flag set to true.
    QCOMPARE(traffic.at(1).at(1).toBool(), true);
    QCOMPARE(traffic.at(1).at(2).toString(), QStringLiteral("out"));
}

QTEST_MAIN(TestPortPanelNetwork)
#include "tst_portpanelnetwork.moc"
