// The cloud console end to end on one machine: a port panel on a socat pseudo-terminal, the
// desktop's own console service talking to the real veltrix-cloud, and a browser session on the
// service's web API watching the device and sending it a command.
#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"
#include "connection/connectionsettings.h"
#include "panel/panelconsole.h"
#include "panel/serialportwidget.h"

#include "cloudserviceprocess.h"
#include "consolerig.h"
#include "serialpanelrig.h"
#include "testsettings.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Reply = CloudServiceProcess::Reply;

// Runs the cloud console end to end. initTestCase starts the cloud service process, points the
// desktop's network code at it through VTX_HOST, ensures the installation id and adds two
// accounts, and both tests share that service and id. browserWatchesAndDrivesAPanel binds the id
// to the owner, attaches a CloudConsoleService to a panel on a pseudo-terminal, and polls the web
// API through browser() for the device's ports, traffic and command states.
// anotherAccountSeesNothing then checks, against the same service, that the second account gets an
// empty list and 404s. cleanupTestCase clears VTX_HOST and expects the service to exit with 0.
class tst_DesktopConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void browserWatchesAndDrivesAPanel();
    void anotherAccountSeesNothing();

private:
    // Sends one web API request as the browser whose session headers are given; GET requests leave
    // the body as an empty object.
    Reply browser(const CloudServiceProcess::Headers &session, const QByteArray &method, const QString &path,
                  const QJsonObject &body = {});

    std::unique_ptr<TemporarySettingsHome> m_settings;
    std::unique_ptr<CloudServiceProcess> m_service;
    QString m_cid;
};

void tst_DesktopConsole::initTestCase()
{
    VTX_REQUIRE_SOCAT();
    // The temporary settings home is made before any of the calls below that may read or write
    // settings.
    m_settings = std::make_unique<TemporarySettingsHome>();
    m_service = std::make_unique<CloudServiceProcess>(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(m_service->start());
    qputenv("VTX_HOST", m_service->baseUrl().toString(QUrl::StripTrailingSlash).toUtf8());
    // Kept for both tests: every device path below is built from this id.
    m_cid = DeviceIdentity::ensureCid();
    // The owner is bound to the device; the other account exists only so anotherAccountSeesNothing
    // can check that nothing leaks across accounts.
    QVERIFY(m_service->addUser(QStringLiteral("owner@example.org"), QStringLiteral("owner"),
                               QStringLiteral("owner's password")));
    QVERIFY(m_service->addUser(QStringLiteral("other@example.org"), QStringLiteral("other"),
                               QStringLiteral("other's password")));
}

void tst_DesktopConsole::cleanupTestCase()
{
    qunsetenv("VTX_HOST");
    // m_service is null if initTestCase returned before creating it, so stop() is only expected to
    // return exit code 0 when there is a process.
    if (m_service)
        QCOMPARE(m_service->stop(), 0);
}

Reply tst_DesktopConsole::browser(const CloudServiceProcess::Headers &session, const QByteArray &method,
                                  const QString &path, const QJsonObject &body)
{
    // The fourth argument of call is left empty; only the session headers tell the service which
    // browser is asking.
    return m_service->call(method, path, body, {}, session);
}

void tst_DesktopConsole::browserWatchesAndDrivesAPanel()
{
    // The user signs in in the app, which binds the installation to the account.
    QVERIFY(ConsoleRig::signInAndBind(QStringLiteral("owner@example.org"),
                                      QStringLiteral("owner's password"), m_cid)
                .value(QLatin1String("status"))
                .toBool());

    // Panel 0 on the device's pseudo-terminal, watched by the console when a browser looks.
    SerialPanelRig rig;
    // On failure, the message is the pseudo-terminal's own error text.
    QVERIFY2(rig.start(), qPrintable(rig.pty.error()));
    SerialPortWidget &panel = *rig.panel;
    QSerialPort &device = rig.device;

    CloudConsoleService console;
    ConsoleRig::attachWithShortTimers(console, m_cid, panel);
    // Remote send is allowed here, so the send_text command below can reach the device; nothing
    // grants port control, which is why close_port must come back as permission_denied.
    console.setAllowRemoteSend(true);
    console.setEnabled(true);

    // The browser finds the device and its port from the snapshot.
    const CloudServiceProcess::Headers owner = ConsoleRig::browserSession(
        *m_service, QStringLiteral("owner@example.org"), QStringLiteral("owner's password"));
    // Empty headers mean the browser sign-in failed, and every request after that would be
    // anonymous.
    QVERIFY(!owner.isEmpty());
    const QString devicePath = QStringLiteral("/api/v3/web/devices/%1").arg(m_cid);
    QString portKey;
    // The snapshot can list no ports until the console has reported, so this polls for up to 15 s
    // and keeps the first port's key once one appears.
    QVERIFY(QTest::qWaitFor([&] {
        const QJsonArray ports = browser(owner, "GET", devicePath).json.value(QLatin1String("device"))
                                     .toObject().value(QLatin1String("ports")).toArray();
        if (!ports.isEmpty())
            portKey = ports.first().toObject().value(QLatin1String("port_key")).toString();
        return !portKey.isEmpty();
    }, 15000));
    QCOMPARE(portKey, QStringLiteral("ser-0"));
    // The device GETs above are the browser looking, so the console should have switched to
    // watching by now.
    QTRY_VERIFY_WITH_TIMEOUT(console.isWatching(), 15000);

    // A line the device writes shows in the browser's traffic.
    device.write("temperature=21.5\r\n");
    // Makes sure the line has left the device side before the traffic polls start.
    QVERIFY(device.waitForBytesWritten(2000));
    // Paging cursor: each poll asks only for events after it, and it takes the largest cursor
    // seen. For example, after=0 returning cursor 7 makes the next poll ask for after=7. qMax
    // keeps it from falling back to 0 when a reply has no cursor.
    qint64 cursor = 0;
    QString seen;
    // The line may arrive split over several events, so payload texts are concatenated and the
    // whole is searched; on timeout the text seen so far is printed.
    QVERIFY2(QTest::qWaitFor([&] {
        const Reply r = browser(owner, "GET", devicePath + QStringLiteral("/traffic?after=%1").arg(cursor));
        for (const QJsonValue &e : r.json.value(QLatin1String("events")).toArray())
            seen += e.toObject().value(QLatin1String("payload_text")).toString();
        cursor = qMax(cursor, qint64(r.json.value(QLatin1String("cursor")).toDouble()));
        return seen.contains(QLatin1String("temperature=21.5"));
    }, 20000), qPrintable(seen));

    // "AT" with CR LF typed in the browser arrives at the device byte for byte.
    const Reply made = browser(owner, "POST", devicePath + QStringLiteral("/commands"),
                               {{QStringLiteral("command"), QStringLiteral("send_text")},
                                {QStringLiteral("port_key"), portKey},
                                {QStringLiteral("payload"), QJsonObject{{QStringLiteral("text"), QStringLiteral("AT")},
                                                                        {QStringLiteral("line_ending"), QStringLiteral("crlf")}}}});
    // The reply body is printed if the service does not accept the command.
    QVERIFY2(made.status == 200, made.body.constData());
    const QString commandId = made.json.value(QLatin1String("command")).toObject().value(QLatin1String("command_id")).toString();
    QVERIFY(!commandId.isEmpty());
    // The four bytes received are compared in spaced hex, so a missing or extra CR or LF shows up
    // as a mismatch.
    QCOMPARE(rig.deviceReceived(4).toHex(' '), QByteArray("41 54 0d 0a"));
    QString state;
    // Either terminal state ends the wait, and only succeeded passes; a command still pending
    // after 15 s fails here.
    QVERIFY(QTest::qWaitFor([&] {
        state = browser(owner, "GET", QStringLiteral("/api/v3/web/commands/%1").arg(commandId))
                    .json.value(QLatin1String("command")).toObject().value(QLatin1String("state")).toString();
        return state == QLatin1String("succeeded") || state == QLatin1String("failed");
    }, 15000));
    QCOMPARE(state, QStringLiteral("succeeded"));

    // Port control was not granted: the close command is refused and the port stays open.
    const Reply close = browser(owner, "POST", devicePath + QStringLiteral("/commands"),
                                {{QStringLiteral("command"), QStringLiteral("close_port")},
                                 {QStringLiteral("port_key"), portKey},
                                 {QStringLiteral("payload"), QJsonObject()}});
    const QString closeId = close.json.value(QLatin1String("command")).toObject().value(QLatin1String("command_id")).toString();
    QJsonObject closeState;
    // Either terminal state stops the polling, and the error_code decides the outcome, so a close
    // that succeeded also fails the test.
    QVERIFY(QTest::qWaitFor([&] {
        closeState = browser(owner, "GET", QStringLiteral("/api/v3/web/commands/%1").arg(closeId))
                         .json.value(QLatin1String("command")).toObject();
        return closeState.value(QLatin1String("state")).toString() == QLatin1String("failed")
            || closeState.value(QLatin1String("state")).toString() == QLatin1String("succeeded");
    }, 15000));
    QCOMPARE(closeState.value(QLatin1String("error_code")).toString(), QStringLiteral("permission_denied"));
    // The panel must still be open, so the refusal did nothing to the port.
    QVERIFY(panel.isOpen());

    // The console is switched off while the panel and the rig still exist.
    console.setEnabled(false);
}

// A browser of another account sees no device and cannot reach this one by its id.
void tst_DesktopConsole::anotherAccountSeesNothing()
{
    const CloudServiceProcess::Headers other = ConsoleRig::browserSession(
        *m_service, QStringLiteral("other@example.org"), QStringLiteral("other's password"));
    QVERIFY(!other.isEmpty());
    // The second account has no bound installation, so its device list must come back 200 and
    // empty.
    const Reply list = browser(other, "GET", QStringLiteral("/api/v3/web/devices"));
    QCOMPARE(list.status, 200);
    QVERIFY(list.json.value(QLatin1String("devices")).toArray().isEmpty());
    const QString devicePath = QStringLiteral("/api/v3/web/devices/%1").arg(m_cid);
    // Each route for the owner's device id answers 404 to this account: the snapshot, the traffic
    // and, below, the command post.
    QCOMPARE(browser(other, "GET", devicePath).status, 404);
    QCOMPARE(browser(other, "GET", devicePath + QStringLiteral("/traffic?after=0")).status, 404);
    // The port key is written in, and the payload has no line ending, because this account could
    // never have read the snapshot.
    const Reply send = browser(other, "POST", devicePath + QStringLiteral("/commands"),
                               {{QStringLiteral("command"), QStringLiteral("send_text")},
                                {QStringLiteral("port_key"), QStringLiteral("ser-0")},
                                {QStringLiteral("payload"), QJsonObject{{QStringLiteral("text"), QStringLiteral("x")}}}});
    QCOMPARE(send.status, 404);
}

// QTEST_MAIN rather than the GUI-less variant, since the test builds a SerialPortWidget.
QTEST_MAIN(tst_DesktopConsole)
#include "tst_desktopconsole.moc"
