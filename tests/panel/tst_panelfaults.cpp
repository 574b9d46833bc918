// A port panel under real transport faults: the serial device (a socat pseudo-terminal) vanishes
// while the panel sends in a loop, and a TCP peer resets the connection (SO_LINGER 0) in the
// middle of a flood. Nothing that reached this computer before the fault may be missing from the
// pane or the log, the panel says what happened, and the reconnect rules still hold.
#include "connection/connectionsettings.h"
#include "panel/portlistcache.h"
#include "panel/receivepane.h"
#include "panel/serialportwidget.h"
#include "settings/formatsetting.h"
#include "ptypair.h"
#include "serialpanelrig.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>


#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

constexpr int Wait = 20000;

bool anyMessage(const QSignalSpy &spy, const QString &text)
{
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.value(0).toString() == text)
            return true;
    }
    return false;
}

// The log after its header (the header ends with the start time's line; serial logs add the
// port and baud rate lines).
QByteArray logBody(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    qsizetype at = all.indexOf("\nLaunch at: ");
    if (at < 0)
        return {};
    at = all.indexOf('\n', at + 1) + 1;
    if (all.mid(at).startsWith("Port Name: "))
        at = all.indexOf("\n\n", at) + 2;
    return all.mid(at);
}

// Numbered text lines, so that a gap or a repeat shows where it is.
QByteArray floodText(int bytes)
{
    QByteArray out;
    for (int n = 0; out.size() < bytes; ++n)
        out += "flood line " + QByteArray::number(n).rightJustified(8, '0') + " abcdefghijklmnopqrstuvwxyz0123456789\n";
    return out;
}

int unsentBytes(qintptr socket)
{
    int queued = -1;
    return ::ioctl(int(socket), SIOCOUTQ, &queued) == 0 ? queued : -1;
}

} // namespace

class TestPanelFaults : public QObject
{
    Q_OBJECT

private slots:
    void init() { PortListCache::invalidate(); }
    void serialDeviceVanishesDuringASendLoop();
    void tcpPeerResetsDuringAFlood_data();
    void tcpPeerResetsDuringAFlood();
};

// The panel sends "ping" every 10 ms; the device goes away mid-loop and comes back. The loss
// is reported and waited out, the loop's sends into the lost port go nowhere quietly, and once
// the device is back under its name the panel reopens it and the loop carries on.
void TestPanelFaults::serialDeviceVanishesDuringASendLoop()
{
    SerialPanelRig rig;
    START_RIG(rig, nullptr, 115200, false);
    SerialPortWidget &panel = *rig.panel;
    PtyPair &pty = rig.pty;
    panel.setAutoReconnect(true);
    QSignalSpy messages(panel.form().statusbar, &QStatusBar::messageChanged);
    FormatSetting format = panel.formatSetting();
    format.AutoSend = true;
    format.SendInterval = 10;
    format.SendTimeUnit = 0;
    panel.setFormatSetting(format);
    panel.form().textEdit->setPlainText(QStringLiteral("ping"));
    QVERIFY(panel.openConnection());

    QByteArray heard;
    QVERIFY(QTest::qWaitFor([&] {
        heard += rig.device.readAll();
        return heard.count("ping") >= 5;
    }, Wait));

    rig.device.close();
    pty.stop();
    QTRY_VERIFY_WITH_TIMEOUT(panel.isReconnecting(), Wait);
    QVERIFY(!panel.isOpen());
    QVERIFY(anyMessage(messages, QStringLiteral("Serial Port %1 lost, waiting for it to come back...").arg(pty.portA())));
    const quint32 sentBeforeReturn = panel.txCount();

    QVERIFY2(pty.start(), qPrintable(pty.error()));
    QTRY_VERIFY_WITH_TIMEOUT(panel.isOpen(), Wait);
    QVERIFY(anyMessage(messages, QStringLiteral("Serial Port %1 RECONNECTED").arg(pty.portA())));
    rig.device.setPortName(pty.portB());
    QVERIFY(rig.device.open(QIODevice::ReadWrite));
    heard.clear();
    QVERIFY2(QTest::qWaitFor([&] {
        heard += rig.device.readAll();
        return heard.count("ping") >= 5;
    }, Wait), "the send loop did not carry on after the device came back");
    QVERIFY(panel.txCount() > sentBeforeReturn);
    panel.closeConnection();
    qunsetenv("VTX_EXTRA_PORTS");
}

void TestPanelFaults::tcpPeerResetsDuringAFlood_data()
{
    QTest::addColumn<bool>("autoReconnect");
    QTest::addColumn<bool>("hex");
    QTest::newRow("text, auto-reconnect on") << true << false;
    QTest::newRow("hex, auto-reconnect off") << false << true;
}

// The peer floods 2 MiB, waits until this computer's TCP stack has acknowledged all of it, and
// resets the connection. Every one of those bytes is counted, shown and logged; the panel
// reports the lost connection (and, with auto-reconnect, connects again).
void TestPanelFaults::tcpPeerResetsDuringAFlood()
{
    QFETCH(bool, autoReconnect);
    QFETCH(bool, hex);
    QTemporaryDir dir;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));

    SerialPortWidget panel(0);
    panel.setAutoReconnect(autoReconnect);
    QSignalSpy messages(panel.form().statusbar, &QStatusBar::messageChanged);
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnTcpClient;
    settings.targetHost = QStringLiteral("127.0.0.1");
    settings.targetPort = server.serverPort();
    settings.name = QStringLiteral("TCP/UDP");
    panel.setConnectionSettings(settings);
    FormatSetting format = panel.formatSetting();
    format.ReceiveMsgForamt = hex ? MsgHex : MsgText;
    format.RxAutoFeedLine = false; // a pause between chunks must not add a line break here
    format.DisplayBufferSize = 64 * 1024 * 1024;
    format.LogSaveFlag = true;
    format.LogFilePath = dir.filePath(QStringLiteral("flood.log"));
    format.LogRotateAtSize = false;
    format.NeedHourTimeStamp = false;
    panel.setFormatSetting(format);
    QVERIFY(panel.openConnection());
    QVERIFY(server.waitForNewConnection(Wait));
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);

    const QByteArray flood = floodText(2 * 1024 * 1024);
    peer->write(flood);
    // Everything left the peer and this computer's stack acknowledged it: it is here.
    QVERIFY(QTest::qWaitFor([&] { return peer->bytesToWrite() == 0 && unsentBytes(peer->socketDescriptor()) == 0; }, Wait));
    const linger reset{1, 0};
    QCOMPARE(::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    peer->abort();

    QTRY_COMPARE_WITH_TIMEOUT(qint64(panel.rxCount()), qint64(flood.size()), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(panel.queuedBytes(), qint64(0), Wait);
    if (autoReconnect) {
        QTRY_VERIFY_WITH_TIMEOUT(anyMessage(messages, QStringLiteral("Connection lost, reconnecting...")), Wait);
        // The peer still listens: the panel is back within a reconnect tick or two.
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), Wait);
    }
    QString error;
    QVERIFY2(panel.saveLog(&error), qPrintable(error));

    const QString pane = panel.form().textBrowser->toPlainText();
    if (hex) {
        const QByteArray fromPane = QByteArray::fromHex(pane.toLatin1());
        QCOMPARE(fromPane.size(), flood.size());
        QVERIFY(fromPane == flood);
        QVERIFY(QByteArray::fromHex(logBody(format.LogFilePath)) == flood);
    } else {
        QCOMPARE(pane.size(), flood.size());
        QVERIFY(pane.toLatin1() == flood);
        const QByteArray logged = logBody(format.LogFilePath);
        QCOMPARE(logged.size(), flood.size());
        QVERIFY(logged == flood);
    }
    panel.closeConnection();
}

QTEST_MAIN(TestPanelFaults)
#include "tst_panelfaults.moc"
