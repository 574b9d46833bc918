// Auto-reconnect of a port panel: a serial device (a socat pseudo-terminal reached through a
// stable link listed in VTX_EXTRA_PORTS) that goes away and comes back, and a TCP peer that
// stops and starts listening again. Nothing received before the loss or after the return may
// be missing from the pane.

#include "connection/connectioncontroller.h"
#include "connection/connectionsettings.h"
#include "connection/serialportenumerator.h"
#include "panel/portlistcache.h"
#include "panel/receivepane.h"
#include "panel/serialportwidget.h"
#include "ptypair.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// Upper bound in milliseconds for every wait here. Serial loss and return involve an external
// process, hence 20 s.
constexpr int Wait = 20000;
// The panel polls its ports and tries again much sooner than a user's panel does, so that a
// loss and a return take a fraction of a second here.
constexpr int PortPollMs = 100;
constexpr int ReconnectMs = 150;

QString pane(const SerialPortWidget &panel)
{
    return panel.form().textBrowser->toPlainText();
}

// The first argument of messageChanged is the new status-bar text; the check is true if any
// emission matched it exactly.
bool anyMessage(const QSignalSpy &spy, const QString &text)
{
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.value(0).toString() == text)
            return true;
    }
    return false;
}

// Counts the exact matches; each comparison adds 1 or 0. Used to tell repeated reconnect attempts
// with the same text apart.
int countMessages(const QSignalSpy &spy, const QString &text)
{
    int n = 0;
    for (const QList<QVariant> &arguments : spy)
        n += arguments.value(0).toString() == text;
    return n;
}

// Sets serial mode at 19200 baud, a value a later test reads back after the reopen. The result of
// openConnection is ignored; callers check isOpen themselves.
void openSerial(SerialPortWidget &panel, const QString &port)
{
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnSerial;
    settings.name = port;
    settings.baudRate = 19200;
    panel.setConnectionSettings(settings);
    panel.openConnection();
}

// Writes from the other end of the pseudo-terminal pair. The QSerialPort closes when it goes out
// of scope; false means the open or the write failed.
bool deviceWrites(const QString &port, const QByteArray &bytes)
{
    QSerialPort device(port);
    if (!device.open(QIODevice::ReadWrite))
        return false;
    device.write(bytes);
    return device.waitForBytesWritten(Wait);
}
} // namespace

class TestPortPanelReconnect : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void serialDeviceBackUnderSameNameIsReopened();
    void serialDeviceBackUnderAnotherNameIsNotReopened();
    void reconnectOpensOnlyThePanelsOwnPort_data();
    void reconnectOpensOnlyThePanelsOwnPort();
    void stoppingWhileWaitingStopsAtOnce_data();
    void stoppingWhileWaitingStopsAtOnce();
    void serialLossWithoutAutoReconnectOnlyCloses();
    void tcpClientReconnectsToRestartedServer();

private:
    // Port listings since the test started: the port poll and the reconnect ticks list ports
    // (at most once per poll interval, shared), so this shows time passing without a fixed
    // sleep.
    int m_listings = 0;
    bool waitForListings(int more);
};

// Invalidating the cache keeps a listing from an earlier test from being reused. The provider
// counts each listing, then returns the real system ports.
void TestPortPanelReconnect::init()
{
    PortListCache::invalidate();
    m_listings = 0;
    SerialPortEnumerator::setProvider([this] {
        ++m_listings;
        return SerialPortEnumerator::systemPorts();
    });
}

void TestPortPanelReconnect::cleanup()
{
    // Removes the counting provider set in init, so later tests do not count into this object.
    SerialPortEnumerator::setProvider({});
}

// The target is taken relative to the count at the call, so earlier listings do not satisfy it.
bool TestPortPanelReconnect::waitForListings(int more)
{
    const int target = m_listings + more;
    return QTest::qWaitFor([this, target] { return m_listings >= target; }, Wait);
}

void TestPortPanelReconnect::serialDeviceBackUnderSameNameIsReopened()
{
    VTX_REQUIRE_SOCAT();
    PtyPair pty;
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    qputenv("VTX_EXTRA_PORTS", pty.portA().toLocal8Bit());
    SerialPortWidget panel(0);
    // Short poll and retry intervals keep each loss and return well inside Wait.
    panel.setPollIntervals(PortPollMs, ReconnectMs);
    panel.setAutoReconnect(true);
    // The spy is attached before opening so every status message of the session is recorded.
    QSignalSpy messages(panel.form().statusbar, &QStatusBar::messageChanged);
    openSerial(panel, pty.portA());
    QVERIFY(panel.isOpen());

    QVERIFY(deviceWrites(pty.portB(), "before\n"));
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("before\n"), Wait);

    // Stopping the pair removes the device, which the panel must notice and start waiting for.
    pty.stop();
    QTRY_VERIFY_WITH_TIMEOUT(panel.isReconnecting(), Wait);
    QVERIFY(!panel.isOpen());
    QVERIFY(anyMessage(messages, QStringLiteral("Serial Port %1 lost, waiting for it to come "
                                                "back...")
                                     .arg(pty.portA())));

    QVERIFY2(pty.start(), qPrintable(pty.error()));
    QTRY_VERIFY_WITH_TIMEOUT(panel.isOpen(), Wait);
    QVERIFY(!panel.isReconnecting());
    QVERIFY(anyMessage(messages, QStringLiteral("Serial Port %1 RECONNECTED").arg(pty.portA())));
    QCOMPARE(panel.runState(), int(SerialPortWidget::Running));
    // Reopened with the panel's own settings.
    QCOMPARE(panel.controller()->serialPort()->baudRate(), 19200);

    QVERIFY(deviceWrites(pty.portB(), "after\n"));
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("before\nafter\n"), Wait);
    // 13 bytes: 7 for "before\n" plus 6 for "after\n"; nothing was lost or repeated across the
    // reconnect.
    QCOMPARE(panel.rxCount(), quint32(13));
}

void TestPortPanelReconnect::serialDeviceBackUnderAnotherNameIsNotReopened()
{
    VTX_REQUIRE_SOCAT();
    PtyPair pty;
    PtyPair other;
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    // Both names are listed, but other's device exists only after other.start(); its appearance
    // must not count as the lost port returning.
    qputenv("VTX_EXTRA_PORTS", (pty.portA() + QLatin1Char(':') + other.portA()).toLocal8Bit());
    SerialPortWidget panel(0);
    panel.setPollIntervals(PortPollMs, ReconnectMs);
    panel.setAutoReconnect(true);
    openSerial(panel, pty.portA());
    QVERIFY(panel.isOpen());

    pty.stop();
    QTRY_VERIFY_WITH_TIMEOUT(panel.isReconnecting(), Wait);
    QVERIFY2(other.start(), qPrintable(other.error()));
    QVERIFY(waitForListings(6)); // at least two reconnect ticks
    QVERIFY(!panel.isOpen());
    // After those ticks the panel still waits only for its own port name.
    QVERIFY(panel.isReconnecting());
}

void TestPortPanelReconnect::reconnectOpensOnlyThePanelsOwnPort_data()
{
    QTest::addColumn<bool>("namedWhenOpening");
    QTest::newRow("port set in the panel's settings") << false;
    QTest::newRow("port named when opening, as on the command line") << true;
}

// Another port is listed first (as ttyS0 is on most machines): while the device is away, and
// when it returns, nothing may fall back to that first port.
void TestPortPanelReconnect::reconnectOpensOnlyThePanelsOwnPort()
{
    // One row takes the port from the settings; the other passes it to openConnection while the
    // box shows a different port.
    QFETCH(bool, namedWhenOpening);
    VTX_REQUIRE_SOCAT();
    PtyPair first;
    PtyPair device;
    QVERIFY2(first.start(), qPrintable(first.error()));
    QVERIFY2(device.start(), qPrintable(device.error()));
    qputenv("VTX_EXTRA_PORTS", (first.portA() + QLatin1Char(':') + device.portA()).toLocal8Bit());
    SerialPortWidget panel(0);
    panel.setPollIntervals(PortPollMs, ReconnectMs);
    panel.setAutoReconnect(true);
    QSignalSpy messages(panel.form().statusbar, &QStatusBar::messageChanged);
    if (namedWhenOpening) {
        QVERIFY(panel.currentRealPortName() != device.portA()); // the box shows another port
        QVERIFY(panel.openConnection(device.portA()));
    } else {
        openSerial(panel, device.portA());
    }
    QVERIFY(panel.isOpen());
    // Either way, the settings and the box end up naming the device that was opened.
    QCOMPARE(panel.connectionSettings().name, device.portA());
    QCOMPARE(panel.currentRealPortName(), device.portA());

    device.stop();
    QTRY_VERIFY_WITH_TIMEOUT(panel.isReconnecting(), Wait);
    QVERIFY(waitForListings(3)); // the port poll has refilled the box without the device
    QCOMPARE(panel.currentRealPortName(), device.portA());
    // While waiting, the status text names the lost port, not the first listed one.
    QVERIFY(panel.statusText().contains(device.portA()));
    QVERIFY(!panel.isOpen());

    QVERIFY2(device.start(), qPrintable(device.error()));
    QTRY_VERIFY_WITH_TIMEOUT(panel.isOpen(), Wait);
    // The reopened port is the device itself, not first.portA(), which stayed available the whole
    // time.
    QCOMPARE(panel.controller()->serialPort()->portName(), device.portA());
    QVERIFY(anyMessage(messages, QStringLiteral("Serial Port %1 RECONNECTED").arg(device.portA())));
    QVERIFY(deviceWrites(device.portB(), "back\n"));
    QTRY_VERIFY_WITH_TIMEOUT(pane(panel).endsWith(QStringLiteral("back\n")), Wait);
    QCOMPARE(panel.currentRealPortName(), device.portA());
}

void TestPortPanelReconnect::stoppingWhileWaitingStopsAtOnce_data()
{
    QTest::addColumn<bool>("closePanel");
    QTest::newRow("auto-reconnect switched off") << false;
    QTest::newRow("panel closed") << true;
}

void TestPortPanelReconnect::stoppingWhileWaitingStopsAtOnce()
{
    // Stopping is done either by closing the panel or by switching auto-reconnect off.
    QFETCH(bool, closePanel);
    VTX_REQUIRE_SOCAT();
    PtyPair pty;
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    qputenv("VTX_EXTRA_PORTS", pty.portA().toLocal8Bit());
    SerialPortWidget panel(0);
    panel.setPollIntervals(PortPollMs, ReconnectMs);
    panel.setAutoReconnect(true);
    openSerial(panel, pty.portA());
    pty.stop();
    QTRY_VERIFY_WITH_TIMEOUT(panel.isReconnecting(), Wait);

    if (closePanel) {
        panel.closeConnection();
    } else {
        panel.setAutoReconnect(false);
        QVERIFY(!panel.controller()->autoReconnect());
    }
    // Checked immediately, with no wait: stopping must end the reconnect state synchronously.
    QVERIFY(!panel.isReconnecting());
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    // Six listings give any reconnect tick that still ran the chance to reopen the returned
    // device; the panel must stay closed.
    QVERIFY(waitForListings(6));
    QVERIFY(!panel.isOpen());
    if (closePanel)
        QCOMPARE(panel.runState(), int(SerialPortWidget::Closed));
}

void TestPortPanelReconnect::serialLossWithoutAutoReconnectOnlyCloses()
{
    VTX_REQUIRE_SOCAT();
    PtyPair pty;
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    qputenv("VTX_EXTRA_PORTS", pty.portA().toLocal8Bit());
    SerialPortWidget panel(0);
    panel.setPollIntervals(PortPollMs, ReconnectMs);
    openSerial(panel, pty.portA());
    QVERIFY(deviceWrites(pty.portB(), "last words"));
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("last words"), Wait);
    pty.stop();
    // Without auto-reconnect the panel closes and the status says CLOSED instead of waiting.
    QTRY_VERIFY_WITH_TIMEOUT(panel.statusText().contains(QStringLiteral("CLOSED")), Wait);
    QCOMPARE(panel.runState(), int(SerialPortWidget::Closed));
    QVERIFY(!panel.isReconnecting());
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    QVERIFY(waitForListings(6));
    QVERIFY(!panel.isOpen());
}

void TestPortPanelReconnect::tcpClientReconnectsToRestartedServer()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    SerialPortWidget panel(0);
    panel.setPollIntervals(PortPollMs, ReconnectMs);
    panel.setAutoReconnect(true);
    QSignalSpy messages(panel.form().statusbar, &QStatusBar::messageChanged);
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnTcpClient;
    settings.targetHost = QStringLiteral("127.0.0.1");
    settings.targetPort = port;
    panel.setConnectionSettings(settings);
    QVERIFY(panel.openConnection());
    QVERIFY(server.waitForNewConnection(Wait));
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write("before\n");
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("before\n"), Wait);

    // The peer goes away and refuses new connections for a while.
    server.close();
    peer->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(anyMessage(messages, QStringLiteral("Connection lost, reconnecting...")),
                             Wait);
    const QString attempt = QStringLiteral("Reconnecting to 127.0.0.1:%1 ...").arg(port);
    // At least two identical attempt messages show the panel retrying while refused.
    QTRY_VERIFY_WITH_TIMEOUT(countMessages(messages, attempt) >= 2, Wait);
    QVERIFY(!panel.isOpen());

    // Listening again on the same port, which the panel keeps targeting.
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), Wait);
    QTcpSocket *back = server.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(anyMessage(messages, QStringLiteral("TCP connection RESTORED")), Wait);
    QCOMPARE(panel.runState(), int(SerialPortWidget::Running));
    back->write("after\n");
    QTRY_COMPARE_WITH_TIMEOUT(pane(panel), QStringLiteral("before\nafter\n"), Wait);

    // Switching off stops the attempts at once.
    server.close();
    back->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isOpen(), Wait);
    panel.setAutoReconnect(false);
    const int attempts = countMessages(messages, attempt);
    QVERIFY(waitForListings(6));
    // The attempt count taken after switching off must not grow over the next six listings.
    QCOMPARE(countMessages(messages, attempt), attempts);
}

QTEST_MAIN(TestPortPanelReconnect)
#include "tst_portpanelreconnect.moc"
