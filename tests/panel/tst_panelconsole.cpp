// A port panel's side of the cloud console against real peers (a socat pseudo-terminal as the
// serial device, a loopback TCP server): remote commands through the console service reach the
// device byte for byte, remote send, open, close and serial parameters with their error codes,
// the snapshot object, and the traffic a watched panel reports.

#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/networkservices.h"
#include "codec/hexcodec.h"
#include "connection/connectioncontroller.h"
#include "connection/connectionsettings.h"
#include "loopbacktcppeer.h"
#include "panel/panelconsole.h"
#include "panel/receivepane.h"
#include "panel/serialportwidget.h"
#include "serialpanelrig.h"
#include "scriptedhttpresponder.h"
#include "testsettings.h"

#include <QJsonArray>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Reply = ScriptedHttpResponder::Reply;
using Result = ConsolePort::Result;

namespace {
// Starts from the panel's current settings, so only mode, name, host and port change, then points
// the panel at a loopback TCP peer.
void configureTcpClient(SerialPortWidget &panel, quint16 port)
{
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnTcpClient;
    settings.name = QStringLiteral("TCP/UDP");
    settings.targetHost = QStringLiteral("127.0.0.1");
    settings.targetPort = port;
    panel.setConnectionSettings(settings);
}

// Joins, in order, the text argument of each recorded consoleTraffic call whose direction flag
// matches isTx. The arguments are port key, direction (true for sent) and text.
QString textOf(const QList<QList<QVariant>> &signals_, bool isTx)
{
    QString text;
    for (const QList<QVariant> &arguments : signals_) {
        if (arguments.at(1).toBool() == isTx)
            text += arguments.at(2).toString();
    }
    return text;
}
} // namespace

class TestPanelConsole : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sendCommandsReachTheDeviceExactly();
    void remoteSendIsCountedAndReportedOnce();
    void sendOnAClosedPortFails();
    void serialParameters_data();
    void serialParameters();
    void parametersOnAnOpenPortReopenIt();
    void parametersOnlyForASerialPort();
    void openAndClose();
    void failedOpenSaysWhy();
    void snapshots_data();
    void snapshots();
    void displayNames_data();
    void displayNames();
    void floodReportsOnlyWhatTheConsoleCanKeep();
    void keptTail_data();
    void keptTail();

private:
    // Created afresh in init() before every test function and dropped last in cleanup(), so no
    // test sees another's settings.
    std::unique_ptr<TemporarySettingsHome> m_home;
};

void TestPanelConsole::init()
{
    m_home = std::make_unique<TemporarySettingsHome>();
}

void TestPanelConsole::cleanup()
{
    // Waiting until no request is pending keeps a late result post from one test from reaching the
    // next. Only then are the session and the host override cleared.
    QTRY_COMPARE(NetworkServices::instance()->pendingRequests(), 0);
    AccountSession::instance()->clear();
    qunsetenv("VTX_HOST");
    m_home.reset();
}

// The whole road of a remote send: a console reply with commands, the service's checks, the
// panel, the device. No checksum or line ending of the panel's own applies.
void TestPanelConsole::sendCommandsReachTheDeviceExactly()
{
    SerialPanelRig rig;
    START_RIG(rig);
    // Local sends get a CRC-16/MODBUS checksum and an automatic line feed. The byte check below
    // shows that neither touches a remote send.
    FormatSetting format = rig.panel->formatSetting();
    format.SendChecksum = 4; // CRC-16/MODBUS on local sends
    format.TxAutoFeedLine = true;
    rig.panel->setFormatSetting(format);

    ScriptedHttpResponder responder;
    QVERIFY(responder.listen());
    // Every request the service makes is answered with a 200 console reply, so result posts
    // succeed and can be read back.
    responder.setDefaultReply(Reply::json(200, {{"type", "console"}, {"status", true}}));
    // VTX_HOST carries the responder's URL, which the service's requests go to in this test;
    // cleanup() removes it.
    qputenv("VTX_HOST", responder.baseUrl().toUtf8());
    // A sign-in reply with an access token gives the account session a token before the service
    // starts.
    AccountSession::instance()->applySignInReply({{"access_token", "at"}, {"expires_in", 3600}});
    CloudConsoleService service;
    service.setCid(QStringLiteral("c"));
    // The service sees only the rig's panel, whose console answers to the port key "ser-0".
    service.setPanelProvider([&] { return QList<ConsolePort *>{rig.panel->console()}; });
    service.setEnabled(true);
    service.setAllowRemoteSend(true);
    // Builds one console command for "ser-0", tagged with the service's current session id.
    const auto send = [&](const char *id, const char *name, const QJsonObject &payload) {
        return QJsonObject{{"command_id", id}, {"command", name},
                           {"session_id", service.sessionId()}, {"port_key", "ser-0"},
                           {"payload", payload}};
    };
    // Feeds the reply straight to the service as if fetched. It carries text with CRLF, five hex
    // digits, and a payload with no hex digit at all.
    service.onConsoleResponse(
        {{"status", true},
         {"commands", QJsonArray{send("1", "send_text", {{"text", "AT"}, {"line_ending", "crlf"}}),
                                 send("2", "send_hex", {{"hex", "41 42 4"}}),
                                 send("3", "send_hex", {{"hex", "zz"}})}}});

    // The seven bytes are "AT" with CR LF, then the digits 4,1,4,2,4 as 04 14 24, as if led by a
    // zero; "zz" adds nothing. Neither a checksum nor an extra line feed was appended.
    QCOMPARE(rig.deviceReceived(7).toHex(' '), QByteArray("41 54 0d 0a 04 14 24"));
    // txCount counts every byte sent remotely: 4 plus 3.
    QCOMPARE(rig.panel->txCount(), 7u);
    // The failed command posts its result asynchronously, with internal_error and "empty payload".
    QTRY_COMPARE(responder.requestsTo("/api/v3/console/commands/3/result").size(), 1);
    const QJsonObject failed = responder.requestsTo("/api/v3/console/commands/3/result")[0].json();
    QCOMPARE(failed.value("error_code").toString(), QStringLiteral("internal_error"));
    QCOMPARE(failed.value("message").toString(), QStringLiteral("empty payload"));
    QCOMPARE(responder.requestsTo("/api/v3/console/commands/1/result")[0].json().value("status"),
             QJsonValue("succeeded"));
    service.setEnabled(false);
}

void TestPanelConsole::remoteSendIsCountedAndReportedOnce()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    // Panel number 3 gives the port key "tcpc-3" checked below.
    SerialPortWidget panel(3);
    configureTcpClient(panel, peer.port());
    FormatSetting format = panel.formatSetting();
    // DisplaySendMsg shows sent data in the receive view, which is checked through the text
    // browser.
    format.DisplaySendMsg = true;
    panel.setFormatSetting(format);
    QVERIFY(panel.openConnection());
    QVERIFY(peer.waitForClient());
    QTRY_VERIFY(panel.isOpen());
    QSignalSpy traffic(&panel, &SerialPortWidget::consoleTraffic);
    // Only a watched console emits consoleTraffic; the spy exists beforehand, so it records every
    // report.
    panel.console()->setWatched(true);

    // A remote send goes out exactly as given: four bytes.
    QCOMPARE(panel.console()->remoteSend("hi\r\n").ok, true);
    QVERIFY(peer.waitForReceived(4));
    QCOMPARE(peer.received(), QByteArray("hi\r\n"));
    QCOMPARE(panel.txCount(), 4u);
    // Shown as sent data, and reported to the console once, as sent.
    QTRY_VERIFY(panel.form().textBrowser->toPlainText().contains(QStringLiteral("hi")));
    QTRY_COMPARE(traffic.size(), 1);
    panel.console()->flush(); // anything still held back would go out now
    QCOMPARE(traffic.size(), 1);
    QCOMPARE(traffic.at(0).at(0).toString(), QStringLiteral("tcpc-3"));
    QCOMPARE(traffic.at(0).at(1).toBool(), true);
    // The report of the 4 sent bytes reads "hi\n"; the CR is not in the reported text.
    QCOMPARE(traffic.at(0).at(2).toString(), QStringLiteral("hi\n"));
    // The open client's snapshot: no serial parameters, the counters as they stand.
    const QJsonObject snapshot = panel.console()->snapshot();
    // The connection mode is the string "2" for a TCP client, the same as in the snapshots rows.
    QCOMPARE(snapshot.value("connection_mode").toString(), QStringLiteral("2"));
    QCOMPARE(snapshot.value("is_open").toBool(), true);
    QCOMPARE(snapshot.value("tx_bytes").toInteger(), 4);
    QVERIFY(!snapshot.contains("baud_rate"));
    QVERIFY(!snapshot.value("capabilities").toArray().contains(QStringLiteral("set_port_config")));

    // Unwatched: nothing more, and what waited when the watching ended still went out.
    peer.client()->write("late");
    QTRY_VERIFY(panel.rxCount() == 4);
    // Ending the watch sends what was held back, so "late" is already reported without a flush.
    panel.console()->setWatched(false);
    QCOMPARE(textOf(traffic, false), QStringLiteral("late"));
    // Data received after the watch ended is counted (4 + 5 = 9) but never reported, even on a
    // flush.
    peer.client()->write("quiet");
    QTRY_VERIFY(panel.rxCount() == 9);
    panel.console()->flush();
    QCOMPARE(traffic.size(), 2);
}

void TestPanelConsole::sendOnAClosedPortFails()
{
    SerialPortWidget panel(0);
    configureTcpClient(panel, LoopbackTcpPeer::unusedPort());
    // The port is never opened, so the send fails with port_closed and an empty message, and no
    // byte is counted.
    const Result result = panel.console()->remoteSend("x");
    QVERIFY(!result.ok);
    QCOMPARE(result.errorCode, QStringLiteral("port_closed"));
    QVERIFY(result.message.isEmpty());
    QCOMPARE(panel.txCount(), 0u);
}

void TestPanelConsole::serialParameters_data()
{
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("error");     // empty: success
    QTest::addColumn<QStringList>("fields"); // baud, data bits, parity, stop bits, flow (code:label)

    // These are the rig's settings as started: 115200 baud, 8 data bits, no parity, one stop bit,
    // no flow control. The codes equal QSerialPort's enum values: parity Even 2, Odd 3, Space 4,
    // Mark 5; stop bits 1.5 is 3; flow RTS/CTS 1 and XON/XOFF 2.
    const QStringList unchanged{"115200", "8:8", "0:None", "1:1", "0:None"};
    // An unknown parity name is not an error; the parity stays at none and the call still
    // succeeds.
    QTest::newRow("parity \"Even\" is no parity: names are case-sensitive")
        << QJsonObject{{"parity", "Even"}} << QString() << unchanged;
    QTest::newRow("parity even") << QJsonObject{{"parity", "even"}} << QString()
                                 << QStringList{"115200", "8:8", "2:Even", "1:1", "0:None"};
    QTest::newRow("parity odd, mark, space in turn: space")
        << QJsonObject{{"parity", "space"}} << QString()
        << QStringList{"115200", "8:8", "4:Space", "1:1", "0:None"};
    QTest::newRow("parity mark") << QJsonObject{{"parity", "mark"}} << QString()
                                 << QStringList{"115200", "8:8", "5:Mark", "1:1", "0:None"};
    QTest::newRow("stop bits 1.5 on a closed port") << QJsonObject{{"stop_bits", 1.5}} << QString()
                                                    << QStringList{"115200", "8:8", "0:None", "3:1.5", "0:None"};
    QTest::newRow("stop bits 2") << QJsonObject{{"stop_bits", 2}} << QString()
                                 << QStringList{"115200", "8:8", "0:None", "2:2", "0:None"};
    // Stop bits 3 is not refused either; the setting becomes one stop bit.
    QTest::newRow("stop bits 3 is one") << QJsonObject{{"stop_bits", 3}} << QString() << unchanged;
    QTest::newRow("flow rtscts") << QJsonObject{{"flow_control", "rtscts"}} << QString()
                                 << QStringList{"115200", "8:8", "0:None", "1:1", "1:RTS/CTS"};
    QTest::newRow("flow xonxoff") << QJsonObject{{"flow_control", "xonxoff"}} << QString()
                                  << QStringList{"115200", "8:8", "0:None", "1:1", "2:XON/XOFF"};
    QTest::newRow("all at once")
        << QJsonObject{{"baud_rate", 57600}, {"data_bits", 7}, {"parity", "odd"},
                       {"stop_bits", 2}, {"flow_control", "none"}}
        << QString() << QStringList{"57600", "7:7", "3:Odd", "2:2", "0:None"};
    // A refused field leaves every field unchanged, even a valid one sent with it, such as parity
    // "even" here or stop bits 2 below. So all checks run before any value is applied.
    QTest::newRow("baud rate that is no number is refused")
        << QJsonObject{{"baud_rate", "fast"}, {"parity", "even"}}
        << QStringLiteral("baud_rate must be a positive number") << unchanged;
    QTest::newRow("baud rate 0 is refused") << QJsonObject{{"baud_rate", 0}}
                                            << QStringLiteral("baud_rate must be a positive number") << unchanged;
    QTest::newRow("negative baud rate is refused")
        << QJsonObject{{"baud_rate", -9600}} << QStringLiteral("baud_rate must be a positive number")
        << unchanged;
    QTest::newRow("9 data bits are refused")
        << QJsonObject{{"data_bits", 9}, {"stop_bits", 2}}
        << QStringLiteral("data_bits must be 5, 6, 7 or 8") << unchanged;
    QTest::newRow("4 data bits are refused") << QJsonObject{{"data_bits", 4}}
                                             << QStringLiteral("data_bits must be 5, 6, 7 or 8") << unchanged;
}

void TestPanelConsole::serialParameters()
{
    QFETCH(QJsonObject, payload);
    QFETCH(QString, error);
    QFETCH(QStringList, fields);
    SerialPanelRig rig;
    // The rig starts at 115200 baud with the port closed, as the check at the end confirms.
    START_RIG(rig, nullptr, 115200, false);
    // settingsChanged fires once for an accepted change and never for a refused one.
    QSignalSpy changed(rig.panel.get(), &SerialPortWidget::settingsChanged);

    const Result result = rig.panel->console()->remoteSetSerialParameters(payload);
    QCOMPARE(result.ok, error.isEmpty());
    QCOMPARE(result.message, error);
    // Every refusal uses the code internal_error and carries the message from the data row; a
    // success has neither.
    QCOMPARE(result.errorCode, error.isEmpty() ? QString() : QStringLiteral("internal_error"));
    const ConnectionSettings s = rig.panel->connectionSettings();
    QCOMPARE((QStringList{QString::number(s.baudRate),
                          QStringLiteral("%1:%2").arg(s.dataBits).arg(s.dataBitsText),
                          QStringLiteral("%1:%2").arg(s.parity).arg(s.parityText),
                          QStringLiteral("%1:%2").arg(s.stopBits).arg(s.stopBitsText),
                          QStringLiteral("%1:%2").arg(s.flowControl).arg(s.flowControlText)}),
             fields);
    QCOMPARE(changed.size(), error.isEmpty() ? 1 : 0);
    QVERIFY(!rig.panel->isOpen()); // a closed port stays closed
    // The device name is kept whatever parameters change.
    QCOMPARE(s.name, rig.pty.portA());
}

void TestPanelConsole::parametersOnAnOpenPortReopenIt()
{
    SerialPanelRig rig;
    START_RIG(rig);
    // (A pseudo-terminal takes baud rates but refuses parity.)
    const Result result = rig.panel->console()->remoteSetSerialParameters({{"baud_rate", 57600}});
    // Applying parameters to an open port reopens it; the controller's QSerialPort then runs at
    // 57600.
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(rig.panel->isOpen());
    QCOMPARE(rig.panel->controller()->serialPort()->baudRate(), 57600);

    // Reopening fails when the device is gone: the new values stay, the port stays closed.
    rig.pty.stop();
    // With the pseudo-terminal gone, the reopen fails. 9600 is still stored, the port stays
    // closed, and the message is not empty.
    const Result gone = rig.panel->console()->remoteSetSerialParameters({{"baud_rate", 9600}});
    QVERIFY(!gone.ok);
    QCOMPARE(gone.errorCode, QStringLiteral("internal_error"));
    QVERIFY(!gone.message.isEmpty());
    QVERIFY(!rig.panel->isOpen());
    QCOMPARE(rig.panel->connectionSettings().baudRate, 9600);
}

void TestPanelConsole::parametersOnlyForASerialPort()
{
    SerialPortWidget panel(1);
    // A TCP client has no serial parameters. The call is refused with its own message, and the
    // settings compare equal to before.
    configureTcpClient(panel, 7000);
    const ConnectionSettings before = panel.connectionSettings();
    const Result result = panel.console()->remoteSetSerialParameters({{"baud_rate", 9600}});
    QVERIFY(!result.ok);
    QCOMPARE(result.errorCode, QStringLiteral("internal_error"));
    QCOMPARE(result.message, QStringLiteral("only a serial port has parameters"));
    QVERIFY(panel.connectionSettings() == before);
}

void TestPanelConsole::openAndClose()
{
    SerialPanelRig rig;
    START_RIG(rig, nullptr, 115200, false);
    PanelConsole *console = rig.panel->console();
    // remoteOpen() opens a closed port.
    QVERIFY(console->remoteOpen().ok);
    QVERIFY(rig.panel->isOpen());

    // Opening an open port changes nothing.
    QSignalSpy changed(rig.panel.get(), &SerialPortWidget::settingsChanged);
    const ConnectionSettings before = rig.panel->connectionSettings();
    // The same QSerialPort object stays open and settingsChanged stays silent, so a second open
    // neither reopens the port nor rewrites the settings.
    const QSerialPort *port = rig.panel->controller()->serialPort();
    QVERIFY(console->remoteOpen().ok);
    QVERIFY(rig.panel->isOpen());
    QVERIFY(rig.panel->controller()->serialPort() == port && port->isOpen());
    QVERIFY(rig.panel->connectionSettings() == before);
    QCOMPARE(changed.size(), 0);

    QVERIFY(console->remoteClose().ok);
    QVERIFY(!rig.panel->isOpen());
    // Closing an already closed port is a success, not an error.
    QVERIFY(console->remoteClose().ok);
}

void TestPanelConsole::failedOpenSaysWhy()
{
    // A serial device that went away: the panel's own error is the message.
    SerialPanelRig rig;
    START_RIG(rig, nullptr, 115200, false);
    rig.pty.stop();
    const Result gone = rig.panel->console()->remoteOpen();
    QVERIFY(!gone.ok);
    QCOMPARE(gone.errorCode, QStringLiteral("internal_error"));
    QVERIFY2(!gone.message.isEmpty() && gone.message != QLatin1String("failed to open the port"),
             qPrintable(gone.message));
    // The message is the panel's lastError(), not the general fallback text.
    QCOMPARE(gone.message, rig.panel->lastError());

    // A TCP server whose port is taken reports no error of its own: the general message.
    SerialPortWidget panel(0);
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnTcpServer;
    // A listener already holding the same loopback port makes the server's open fail, and
    // remoteOpen() falls back to "failed to open the port".
    LoopbackTcpPeer taken;
    QVERIFY(taken.listen());
    settings.targetPort = taken.port();
    panel.setConnectionSettings(settings);
    const Result busy = panel.console()->remoteOpen();
    QVERIFY(!busy.ok);
    QCOMPARE(busy.errorCode, QStringLiteral("internal_error"));
    QCOMPARE(busy.message, QStringLiteral("failed to open the port"));
}

void TestPanelConsole::snapshots_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QJsonObject>("expected");

    // The TCP row reports no baud_rate and no set_port_config, though the panel's baudRate is
    // 38400; the serial row has both.
    QTest::newRow("TCP client: no baud rate, no serial parameters")
        << int(ConnTcpClient)
        << QJsonObject{{"port_key", "tcpc-2"},
                       {"display_name", "TCP Client 127.0.0.1:7000"},
                       {"title", "TCP Client 127.0.0.1:7000"},
                       {"connection_mode", "2"},
                       {"is_open", false},
                       {"rx_bytes", 0},
                       {"tx_bytes", 0},
                       {"capabilities", QJsonArray{"send_text", "send_hex", "open_port", "close_port"}}};
    QTest::newRow("serial port")
        << int(ConnSerial)
        << QJsonObject{{"port_key", "ser-2"},
                       {"display_name", "/dev/ttyV9"},
                       {"title", "/dev/ttyV9"},
                       {"connection_mode", "0"},
                       {"is_open", false},
                       {"baud_rate", 38400},
                       {"rx_bytes", 0},
                       {"tx_bytes", 0},
                       {"capabilities", QJsonArray{"send_text", "send_hex", "open_port", "close_port",
                                                   "set_port_config"}}};
}

void TestPanelConsole::snapshots()
{
    QFETCH(int, mode);
    QFETCH(QJsonObject, expected);
    // Panel number 2 yields the keys "tcpc-2" and "ser-2". The port is never opened, so is_open is
    // false and both counters are 0.
    SerialPortWidget panel(2);
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = mode;
    settings.name = mode == ConnSerial ? QStringLiteral("/dev/ttyV9") : QStringLiteral("TCP/UDP");
    settings.baudRate = 38400;
    settings.targetHost = QStringLiteral("127.0.0.1");
    settings.targetPort = 7000;
    panel.setConnectionSettings(settings);
    // The whole object is compared, so an extra or a missing field fails the row.
    QCOMPARE(panel.console()->snapshot(), expected);
}

void TestPanelConsole::displayNames_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::newRow("serial") << int(ConnSerial) << QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("TCP server") << int(ConnTcpServer) << QStringLiteral("TCP Server :6000");
    QTest::newRow("TCP client") << int(ConnTcpClient) << QStringLiteral("TCP Client 10.0.0.7:6000");
    QTest::newRow("UDP server") << int(ConnUdpServer) << QStringLiteral("UDP Server :60000");
    QTest::newRow("UDP client") << int(ConnUdpClient) << QStringLiteral("UDP 10.0.0.7:6000");
    QTest::newRow("UDP group") << int(ConnUdpGroup) << QStringLiteral("UDP 10.0.0.7:6000");
    // Mode 3 has no transport name; panel index 4 is shown as "Port 5", one higher.
    QTest::newRow("no transport") << 3 << QStringLiteral("Port 5");
}

void TestPanelConsole::displayNames()
{
    QFETCH(int, mode);
    QFETCH(QString, name);
    // Only name and host are set; the ports in the expected names come from a default
    // ConnectionSettings.
    ConnectionSettings settings;
    settings.name = QStringLiteral("/dev/ttyUSB0");
    settings.targetHost = QStringLiteral("10.0.0.7");
    // displayName() is static and needs no panel. Serial shows the device name, TCP and UDP
    // servers show only ":port", the clients show host and port, and UDP client and group read the
    // same.
    QCOMPARE(PanelConsole::displayName(mode, settings, 4), name);
}

// A flood into a watched panel: every report is bounded, and the newest data gets through.
void TestPanelConsole::floodReportsOnlyWhatTheConsoleCanKeep()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    SerialPortWidget panel(0);
    configureTcpClient(panel, peer.port());
    QVERIFY(panel.openConnection());
    QTcpSocket *client = peer.waitForClient();
    QVERIFY(client);
    QSignalSpy traffic(&panel, &SerialPortWidget::consoleTraffic);
    panel.console()->setWatched(true);

    // Builds 64-byte lines, each a counter zero-padded to 63 digits plus '\n', until there are at
    // least 4 MiB, then adds "END\n" to mark the newest data.
    QByteArray flood;
    for (int i = 0; flood.size() < 4 * 1024 * 1024; ++i)
        flood += QByteArray::number(i).rightJustified(63, '0') + '\n';
    flood += "END\n";
    client->write(flood);
    // Waits up to 30 seconds until every byte is counted as received.
    QTRY_COMPARE_WITH_TIMEOUT(panel.rxCount(), quint32(flood.size()), 30000);
    // The reports end with the newest data, the closing "END\n" line.
    QTRY_VERIFY(textOf(traffic, false).endsWith(QStringLiteral("END\n")));
    // Every report is a piece of the flood no larger than what the console keeps.
    for (const QList<QVariant> &arguments : traffic) {
        const QString text = arguments.at(2).toString();
        // Each report is no longer than keptBytes(MsgText) and is a contiguous piece of the flood,
        // so cut reports drop data but never garble it.
        QVERIFY2(text.size() <= PanelConsole::keptBytes(MsgText), qPrintable(QString::number(text.size())));
        QVERIFY(QString::fromLatin1(flood).contains(text));
    }
}

void TestPanelConsole::keptTail_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QByteArray lines;
    // 16-byte lines until there are at least 200000 bytes, well past what text keeps.
    while (lines.size() < 200000)
        lines += "0123456789abcde\n";
    QTest::newRow("text keeps its newest 64 KiB")
        << int(MsgText) << lines << QString::fromLatin1(lines.right(PanelConsole::keptBytes(MsgText)));
    // 100000 identical bytes with a different last one, so the expected hex must end on that byte.
    QByteArray binary(100000, '\x5a');
    binary.back() = '\x01';
    // keptBytes(MsgHex) is the byte count kept for hex rendering, compared after bytesToHexText.
    QTest::newRow("hex keeps what fills the queue as hex")
        << int(MsgHex) << binary
        << bytesToHexText(binary.right(PanelConsole::keptBytes(MsgHex)));
    // Two-byte characters; the cut falls after a lead byte, so the tail starts with half of one.
    QByteArray accents;
    while (accents.size() < 70000)
        accents += "\xC3\xA9";
    // The trailing 'x' makes the length odd (70001 bytes), so cutting an even length from the end
    // starts on the second byte of a pair, as the check below confirms.
    accents += 'x';
    const QByteArray tail = accents.right(PanelConsole::keptBytes(MsgText));
    QVERIFY(uchar(tail.at(0)) == 0xA9);
    QTest::newRow("a cut character is skipped, not garbled")
        << int(MsgText) << accents << QString::fromUtf8(tail.mid(1));
}

// The flush renders only the newest bytes, whatever arrived since the last one.
void TestPanelConsole::keptTail()
{
    QFETCH(int, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    SerialPortWidget panel(0);
    FormatSetting settings = panel.formatSetting();
    // ReceiveMsgForamt chooses text or hex rendering for the reports.
    settings.ReceiveMsgForamt = format;
    panel.setFormatSetting(settings);
    QSignalSpy traffic(&panel, &SerialPortWidget::consoleTraffic);
    panel.console()->setWatched(true);
    // The bytes go in as 1000-byte pieces with no flush in between, so all of them wait for the
    // single flush.
    for (qsizetype at = 0; at < bytes.size(); at += 1000)
        panel.console()->report(bytes.mid(at, 1000), false);
    panel.console()->flush();
    // One flush gives one report, holding only the newest bytes in the chosen format.
    QCOMPARE(traffic.size(), 1);
    QCOMPARE(traffic.at(0).at(2).toString(), expected);
}

QTEST_MAIN(TestPanelConsole)
#include "tst_panelconsole.moc"
