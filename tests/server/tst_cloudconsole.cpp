/*
 * Exercises the console endpoints a desktop client calls (heartbeat, port snapshot, command poll
 * and result, traffic events, quota) and checks through the cookie-based web API what a browser
 * then sees. init starts a service with free limits of 1000 bytes up and 100 bytes down and adds
 * Ann; cleanup deletes it, so every slot begins with an empty database. The helpers keep the
 * request order the service needs: deviceSignIn signs in with a cid and binds it before any
 * console call, and browserSignIn turns the login's Set-Cookie into the value web sends back with
 * the request header. Time rules are tested by shifting the service clock with setClockOffset, not
 * by waiting.
 */
#include "cloudserviceprocess.h"

#include <QJsonArray>
#include <QTest>

// The device's side of the cloud console together with the browser API that drives it:
// heartbeats, snapshots, watching, commands with redelivery and results, traffic in order,
// quota with month roll-over, pruning, and two accounts that cannot reach each other.
class tst_CloudConsole : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void consoleNeedsABoundDevice();
    void watchingFollowsTheBrowserWithinTenSeconds();
    void snapshotReachesTheBrowser();
    void commandRoundTripWithRedelivery();
    void trafficArrivesInOrderSinceACursor();
    void keptTrafficIsBoundedPerDevice();
    void oldTrafficIsDroppedAfterTheKeptHours();
    void quotaCountsEventsAndSendCommands();
    void enforcedQuotaStopsUploadsUntilTheMonthRollsOver();
    void purchasedBytesExtendTheLimits();
    void browserCallsNeedTheRequestHeaderAndASession();
    void accountsCannotReachEachOther();

private:
    // A signed-in browser, reduced to the name=value pair of its session cookie, which web sends
    // back as the Cookie header.
    struct Browser
    {
        QString cookie;
    };
    Browser browserSignIn(CloudServiceProcess &service, const QString &email);
    CloudServiceProcess::Reply web(CloudServiceProcess &service, const Browser &b, const QByteArray &method, const QString &path,
                                   const QJsonObject &body = {});
    QString deviceSignIn(CloudServiceProcess &service, const QString &email, const QString &cid);
    CloudServiceProcess::Reply heartbeat(CloudServiceProcess &service, const QString &token, const QString &cid,
                                         const QString &session = QStringLiteral("0123456789abcdef0123456789abcdef"));
    CloudServiceProcess::Reply poll(CloudServiceProcess &service, const QString &token, const QString &cid);
    CloudServiceProcess::Reply postEvents(CloudServiceProcess &service, const QString &token, const QString &cid,
                                          const QStringList &texts, int firstSeq = 1);

    // Service for the current slot, created and started in init and deleted in cleanup; slots that
    // need other start options build a local CloudServiceProcess beside it.
    CloudServiceProcess *m_service = nullptr;
};

namespace {
// Every account in these tests uses this password; browserSignIn and deviceSignIn always send it.
const QString kPassword = QStringLiteral("console password");
const QString kCid = QStringLiteral("65a1b2c3-00ff-0001-a01e-a1b2c3d4e5f6");
// Same value as heartbeat's default session, which commandRoundTripWithRedelivery expects to come
// back on each delivered command.
const QString kSession = QStringLiteral("0123456789abcdef0123456789abcdef");

// A console or web call succeeded only if the HTTP status is 200 and the JSON body's status field
// is true; a missing field counts as false.
bool ok(const CloudServiceProcess::Reply &r)
{
    return r.status == 200 && r.json.value(QStringLiteral("status")).toBool();
}
} // namespace

void tst_CloudConsole::init()
{
    m_service = new CloudServiceProcess(QStringLiteral(VTX_CLOUD_BINARY));
    // Small free limits make the quota arithmetic easy to check: consoleNeedsABoundDevice expects
    // 1000 up remaining, and quotaCountsEventsAndSendCommands works against the 100 down.
    QVERIFY(m_service->start({QStringLiteral("--up-free-limit"), QStringLiteral("1000"),
                              QStringLiteral("--down-free-limit"), QStringLiteral("100")}));
    QVERIFY(m_service->addUser(QStringLiteral("ann@example.org"), QStringLiteral("ann"), kPassword));
}

void tst_CloudConsole::cleanup()
{
    delete m_service;
    m_service = nullptr;
}

tst_CloudConsole::Browser tst_CloudConsole::browserSignIn(CloudServiceProcess &service, const QString &email)
{
    // Logs in with the request header, which browserCallsNeedTheRequestHeaderAndASession shows is
    // required for a cookie to come back.
    const CloudServiceProcess::Reply r = service.call("POST", QStringLiteral("/api/v3/web/login"),
                                                      {{QStringLiteral("email"), email}, {QStringLiteral("password"), kPassword}}, {},
                                                      {{"X-Veltrix-Request", "1"}});
    const QByteArray setCookie = r.header("Set-Cookie");
    // Keeps only the text before the first ';' and drops attributes such as HttpOnly and SameSite;
    // "vtx_session=abc; HttpOnly" becomes "vtx_session=abc".
    return {QString::fromLatin1(setCookie.left(setCookie.indexOf(';')))};
}

CloudServiceProcess::Reply tst_CloudConsole::web(CloudServiceProcess &service, const Browser &b, const QByteArray &method,
                                                 const QString &path, const QJsonObject &body)
{
    // Every browser-side path sits under /api/v3/web and needs both the session cookie and the
    // request header; the device token argument is left empty.
    return service.call(method, QStringLiteral("/api/v3/web") + path, body, {},
                        {{"Cookie", b.cookie.toLatin1()}, {"X-Veltrix-Request", "1"}});
}

QString tst_CloudConsole::deviceSignIn(CloudServiceProcess &service, const QString &email, const QString &cid)
{
    // Signs in on behalf of cid, then binds it as "lab-pc" with client version 0.1.0, the values
    // snapshotReachesTheBrowser later expects. The bind reply is not checked; a failed bind shows
    // up as a 403 on the next console call.
    const QString token = service.signIn(email, kPassword, cid);
    service.call("POST", QStringLiteral("/api/v3/account/devices/bind"),
                 {{QStringLiteral("cid"), cid}, {QStringLiteral("device_name"), QStringLiteral("lab-pc")},
                  {QStringLiteral("client_version"), QStringLiteral("0.1.0")}}, token);
    return token;
}

CloudServiceProcess::Reply tst_CloudConsole::heartbeat(CloudServiceProcess &service, const QString &token, const QString &cid,
                                                       const QString &session)
{
    // Reports the device online for a client session; the reply carries watching and up_remaining,
    // which several slots read.
    return service.call("POST", QStringLiteral("/api/v3/console/heartbeat"),
                        {{QStringLiteral("cid"), cid}, {QStringLiteral("session_id"), session},
                         {QStringLiteral("version"), QStringLiteral("0.1.0")}, {QStringLiteral("hostname"), QStringLiteral("lab-pc")}},
                        token);
}

CloudServiceProcess::Reply tst_CloudConsole::poll(CloudServiceProcess &service, const QString &token, const QString &cid)
{
    // Asks for at most 16 pending commands for cid; the reply also carries the watching flag.
    return service.call("GET", QStringLiteral("/api/v3/console/commands/poll?cid=%1&limit=16").arg(cid), {}, token);
}

CloudServiceProcess::Reply tst_CloudConsole::postEvents(CloudServiceProcess &service, const QString &token, const QString &cid,
                                                        const QStringList &texts, int firstSeq)
{
    // Builds one event per text on port ser-0: even indices are rx and odd ones tx, seq counts up
    // from firstSeq, and client_time goes up by one per event. For example, three texts with
    // firstSeq 4 give seq 4, 5 and 6, typed rx, tx and rx.
    QJsonArray events;
    for (int i = 0; i < texts.size(); ++i) {
        events.append(QJsonObject{{QStringLiteral("port_key"), QStringLiteral("ser-0")},
                                  {QStringLiteral("event_type"), i % 2 ? QStringLiteral("tx") : QStringLiteral("rx")},
                                  {QStringLiteral("payload_text"), texts.at(i)},
                                  {QStringLiteral("seq"), firstSeq + i},
                                  {QStringLiteral("client_time"), 1700000000000.0 + i}});
    }
    return service.call("POST", QStringLiteral("/api/v3/console/events"),
                        {{QStringLiteral("cid"), cid}, {QStringLiteral("events"), events}}, token);
}

void tst_CloudConsole::consoleNeedsABoundDevice()
{
    const QString token = m_service->signIn(QStringLiteral("ann@example.org"), kPassword, kCid);
    // Signed in with the cid but not yet bound, so the console refuses with 403 and a device_ code
    // in a console-typed error.
    const CloudServiceProcess::Reply unbound = heartbeat(*m_service, token, kCid);
    QCOMPARE(unbound.status, 403);
    QCOMPARE(unbound.json.value(QStringLiteral("type")).toString(), QStringLiteral("console"));
    QVERIFY(unbound.json.value(QStringLiteral("code")).toString().startsWith(QLatin1String("device_")));
    // With no token at all the answer is 401, kept apart from the 403 for an unbound device.
    QCOMPARE(heartbeat(*m_service, QString(), kCid).status, 401);

    // The binding is made under a second sign-in, yet the first token's heartbeat then passes, so
    // the console checks the binding, not which token bound it.
    deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    const CloudServiceProcess::Reply bound = heartbeat(*m_service, token, kCid);
    QVERIFY(ok(bound));
    QCOMPARE(bound.json.value(QStringLiteral("cid")).toString(), kCid);
    // toBool(true) makes a missing watching field fail the comparison instead of passing as false.
    QCOMPARE(bound.json.value(QStringLiteral("watching")).toBool(true), false);
    // Nothing has been sent yet, so the whole 1000-byte free upload limit from init remains.
    QCOMPARE(bound.json.value(QStringLiteral("up_remaining")).toInteger(), 1000);
}

void tst_CloudConsole::watchingFollowsTheBrowserWithinTenSeconds()
{
    const QString token = deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    QVERIFY(ok(heartbeat(*m_service, token, kCid)));
    const Browser browser = browserSignIn(*m_service, QStringLiteral("ann@example.org"));
    QVERIFY(!browser.cookie.isEmpty());
    // Signing in through the browser alone does not count as watching.
    QVERIFY(!heartbeat(*m_service, token, kCid).json.value(QStringLiteral("watching")).toBool());

    // Opening the device in the browser turns watching on, as both heartbeat and poll report.
    QVERIFY(ok(web(*m_service, browser, "GET", QStringLiteral("/devices/") + kCid)));
    QVERIFY(heartbeat(*m_service, token, kCid).json.value(QStringLiteral("watching")).toBool());
    QVERIFY(poll(*m_service, token, kCid).json.value(QStringLiteral("watching")).toBool());
    // Offsets of 9 and 11 seconds sit on either side of the ten-second window after the last
    // browser view: still watching at 9, no longer at 11.
    m_service->setClockOffset(9);
    QVERIFY(poll(*m_service, token, kCid).json.value(QStringLiteral("watching")).toBool());
    m_service->setClockOffset(11);
    QVERIFY(!poll(*m_service, token, kCid).json.value(QStringLiteral("watching")).toBool());
    // Reading the traffic counts as viewing too.
    QVERIFY(ok(web(*m_service, browser, "GET", QStringLiteral("/devices/%1/traffic?after=0").arg(kCid))));
    QVERIFY(poll(*m_service, token, kCid).json.value(QStringLiteral("watching")).toBool());
}

void tst_CloudConsole::snapshotReachesTheBrowser()
{
    const QString token = deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    QVERIFY(ok(heartbeat(*m_service, token, kCid)));
    // A port as the client describes it; the browser must later get exactly this object back.
    const QJsonObject port{{QStringLiteral("port_key"), QStringLiteral("ser-0")},
                           {QStringLiteral("display_name"), QStringLiteral("/dev/ttyUSB0")},
                           {QStringLiteral("title"), QStringLiteral("/dev/ttyUSB0")},
                           {QStringLiteral("connection_mode"), QStringLiteral("0")},
                           {QStringLiteral("is_open"), true},
                           {QStringLiteral("baud_rate"), 115200},
                           {QStringLiteral("rx_bytes"), 10},
                           {QStringLiteral("tx_bytes"), 4},
                           {QStringLiteral("capabilities"), QJsonArray{QStringLiteral("send_text"), QStringLiteral("set_port_config")}}};
    const CloudServiceProcess::Reply snap = m_service->call("POST", QStringLiteral("/api/v3/console/ports/snapshot"),
                                                            {{QStringLiteral("cid"), kCid}, {QStringLiteral("session_id"), kSession},
                                                             {QStringLiteral("ports"), QJsonArray{port}}}, token);
    // The snapshot is tied to the same session id that the heartbeat used.
    QVERIFY(ok(snap));

    const Browser browser = browserSignIn(*m_service, QStringLiteral("ann@example.org"));
    // The browser's device list must show the single bound device, online, with the hostname from
    // the heartbeat and the client version from the bind.
    const QJsonArray devices = web(*m_service, browser, "GET", QStringLiteral("/devices")).json.value(QStringLiteral("devices")).toArray();
    QCOMPARE(devices.size(), 1);
    const QJsonObject device = devices.at(0).toObject();
    QCOMPARE(device.value(QStringLiteral("cid")).toString(), kCid);
    QCOMPARE(device.value(QStringLiteral("online")).toBool(), true);
    QCOMPARE(device.value(QStringLiteral("hostname")).toString(), QStringLiteral("lab-pc"));
    QCOMPARE(device.value(QStringLiteral("client_version")).toString(), QStringLiteral("0.1.0"));
    QCOMPARE(device.value(QStringLiteral("ports")).toArray(), QJsonArray{port});

    // Two minutes without a heartbeat, the device reads offline; toBool(true) makes a missing
    // online field fail, and last_seen must stay set.
    m_service->setClockOffset(120);
    const QJsonObject later = web(*m_service, browser, "GET", QStringLiteral("/devices/") + kCid).json.value(QStringLiteral("device")).toObject();
    QCOMPARE(later.value(QStringLiteral("online")).toBool(true), false);
    QVERIFY(later.value(QStringLiteral("last_seen")).toInteger() > 0);
}

void tst_CloudConsole::commandRoundTripWithRedelivery()
{
    const QString token = deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    QVERIFY(ok(heartbeat(*m_service, token, kCid)));
    const Browser browser = browserSignIn(*m_service, QStringLiteral("ann@example.org"));
    const QJsonObject payload{{QStringLiteral("text"), QStringLiteral("AT")}, {QStringLiteral("line_ending"), QStringLiteral("crlf")}};
    // Queues a send_text command from the browser; its id is what the device later sees in the
    // poll.
    const CloudServiceProcess::Reply created = web(*m_service, browser, "POST", QStringLiteral("/devices/%1/commands").arg(kCid),
                                                   {{QStringLiteral("command"), QStringLiteral("send_text")},
                                                    {QStringLiteral("port_key"), QStringLiteral("ser-0")},
                                                    {QStringLiteral("payload"), payload}});
    QVERIFY(ok(created));
    const QString commandId = created.json.value(QStringLiteral("command")).toObject().value(QStringLiteral("command_id")).toString();
    QVERIFY(!commandId.isEmpty());

    // The first poll hands over the command with the session the heartbeat reported, and the
    // browser then sees it as delivered.
    const QJsonArray delivered = poll(*m_service, token, kCid).json.value(QStringLiteral("commands")).toArray();
    QCOMPARE(delivered.size(), 1);
    const QJsonObject command = delivered.at(0).toObject();
    QCOMPARE(command.value(QStringLiteral("command_id")).toString(), commandId);
    QCOMPARE(command.value(QStringLiteral("command")).toString(), QStringLiteral("send_text"));
    QCOMPARE(command.value(QStringLiteral("session_id")).toString(), kSession);
    QCOMPARE(command.value(QStringLiteral("port_key")).toString(), QStringLiteral("ser-0"));
    QCOMPARE(command.value(QStringLiteral("payload")).toObject(), payload);
    QCOMPARE(web(*m_service, browser, "GET", QStringLiteral("/commands/") + commandId).json.value(QStringLiteral("command"))
                 .toObject().value(QStringLiteral("state")).toString(), QStringLiteral("delivered"));

    // Not again at once; again after 30 s without a result.
    QVERIFY(poll(*m_service, token, kCid).json.value(QStringLiteral("commands")).toArray().isEmpty());
    // 29 and 31 seconds sit on either side of that 30-second wait.
    m_service->setClockOffset(29);
    QVERIFY(poll(*m_service, token, kCid).json.value(QStringLiteral("commands")).toArray().isEmpty());
    m_service->setClockOffset(31);
    QCOMPARE(poll(*m_service, token, kCid).json.value(QStringLiteral("commands")).toArray().size(), 1);

    // The device reports a failure; the reply echoes the command id and cid, and the browser reads
    // state, error code and message as sent.
    const CloudServiceProcess::Reply result = m_service->call("POST", QStringLiteral("/api/v3/console/commands/%1/result").arg(commandId),
                                                              {{QStringLiteral("cid"), kCid}, {QStringLiteral("status"), QStringLiteral("failed")},
                                                               {QStringLiteral("error_code"), QStringLiteral("permission_denied")},
                                                               {QStringLiteral("message"), QStringLiteral("remote send is disabled on the device")}},
                                                              token);
    QVERIFY(ok(result));
    QCOMPARE(result.json.value(QStringLiteral("command_id")).toString(), commandId);
    QCOMPARE(result.json.value(QStringLiteral("cid")).toString(), kCid);
    const QJsonObject state = web(*m_service, browser, "GET", QStringLiteral("/commands/") + commandId).json.value(QStringLiteral("command")).toObject();
    QCOMPARE(state.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
    QCOMPARE(state.value(QStringLiteral("error_code")).toString(), QStringLiteral("permission_denied"));
    QCOMPARE(state.value(QStringLiteral("message")).toString(), QStringLiteral("remote send is disabled on the device"));

    // A finished command is never delivered again, and a repeated result changes nothing.
    m_service->setClockOffset(120);
    QVERIFY(poll(*m_service, token, kCid).json.value(QStringLiteral("commands")).toArray().isEmpty());
    QVERIFY(ok(m_service->call("POST", QStringLiteral("/api/v3/console/commands/%1/result").arg(commandId),
                               {{QStringLiteral("cid"), kCid}, {QStringLiteral("status"), QStringLiteral("succeeded")}}, token)));
    QCOMPARE(web(*m_service, browser, "GET", QStringLiteral("/commands/") + commandId).json.value(QStringLiteral("command"))
                 .toObject().value(QStringLiteral("state")).toString(), QStringLiteral("failed"));

    // A command name outside those the other slots use, here reboot, is refused with 400.
    const CloudServiceProcess::Reply unknown = web(*m_service, browser, "POST", QStringLiteral("/devices/%1/commands").arg(kCid),
                                                   {{QStringLiteral("command"), QStringLiteral("reboot")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")}});
    QCOMPARE(unknown.status, 400);
}

void tst_CloudConsole::trafficArrivesInOrderSinceACursor()
{
    const QString token = deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    const Browser browser = browserSignIn(*m_service, QStringLiteral("ann@example.org"));
    // Three events with seq 1 to 3 alternate rx, tx, rx, so the second one reads as tx.
    QVERIFY(ok(postEvents(*m_service, token, kCid, {QStringLiteral("one\r\n"), QStringLiteral("AT\r\n"), QStringLiteral("two")})));
    const CloudServiceProcess::Reply first = web(*m_service, browser, "GET", QStringLiteral("/devices/%1/traffic?after=0").arg(kCid));
    const QJsonArray events = first.json.value(QStringLiteral("events")).toArray();
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0).toObject().value(QStringLiteral("payload_text")).toString(), QStringLiteral("one\r\n"));
    QCOMPARE(events.at(1).toObject().value(QStringLiteral("event_type")).toString(), QStringLiteral("tx"));
    QCOMPARE(events.at(2).toObject().value(QStringLiteral("seq")).toInt(), 3);
    // The cursor from a traffic read is passed as after= in the next read, so only newer events
    // come back.
    const qint64 cursor = first.json.value(QStringLiteral("cursor")).toInteger();

    QVERIFY(ok(postEvents(*m_service, token, kCid, {QStringLiteral("three"), QStringLiteral("four")}, 4)));
    // After the cursor only seq 4 and 5 come back, in order; reading again after the newest cursor
    // returns nothing.
    const CloudServiceProcess::Reply next = web(*m_service, browser, "GET", QStringLiteral("/devices/%1/traffic?after=%2").arg(kCid).arg(cursor));
    const QJsonArray newer = next.json.value(QStringLiteral("events")).toArray();
    QCOMPARE(newer.size(), 2);
    QCOMPARE(newer.at(0).toObject().value(QStringLiteral("seq")).toInt(), 4);
    QCOMPARE(newer.at(1).toObject().value(QStringLiteral("payload_text")).toString(), QStringLiteral("four"));
    QVERIFY(web(*m_service, browser, "GET", QStringLiteral("/devices/%1/traffic?after=%2").arg(kCid)
                    .arg(next.json.value(QStringLiteral("cursor")).toInteger())).json.value(QStringLiteral("events")).toArray().isEmpty());

    // An event_type other than the rx and tx that postEvents uses, here "both", is refused with
    // 400.
    const CloudServiceProcess::Reply badType = m_service->call("POST", QStringLiteral("/api/v3/console/events"),
        {{QStringLiteral("cid"), kCid}, {QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("port_key"), QStringLiteral("ser-0")},
                                                                                           {QStringLiteral("event_type"), QStringLiteral("both")}}}}}, token);
    QCOMPARE(badType.status, 400);
    // 260 events of 1000 bytes each, about 260000 bytes of payload in one request, must be turned
    // away with 413 and a console-typed error.
    QJsonArray tooMany;
    const QString chunk(1000, QLatin1Char('x'));
    for (int i = 0; i < 260; ++i)
        tooMany.append(QJsonObject{{QStringLiteral("port_key"), QStringLiteral("ser-0")}, {QStringLiteral("event_type"), QStringLiteral("rx")},
                                   {QStringLiteral("payload_text"), chunk}, {QStringLiteral("seq"), i}});
    const CloudServiceProcess::Reply oversize = m_service->call("POST", QStringLiteral("/api/v3/console/events"),
                                                                {{QStringLiteral("cid"), kCid}, {QStringLiteral("events"), tooMany}}, token);
    QCOMPARE(oversize.status, 413);
    QCOMPARE(oversize.json.value(QStringLiteral("type")).toString(), QStringLiteral("console"));
}

void tst_CloudConsole::keptTrafficIsBoundedPerDevice()
{
    CloudServiceProcess small(QStringLiteral(VTX_CLOUD_BINARY));
    // A separate service that keeps at most 100 bytes of traffic per device.
    QVERIFY(small.start({QStringLiteral("--keep-bytes"), QStringLiteral("100")}));
    QVERIFY(small.addUser(QStringLiteral("ann@example.org"), QStringLiteral("ann"), kPassword));
    const QString token = deviceSignIn(small, QStringLiteral("ann@example.org"), kCid);
    QStringList texts;
    for (int i = 0; i < 12; ++i)
        texts << QStringLiteral("line %1 ..").arg(i, 2, 10, QLatin1Char('0')); // 10 bytes each
    QVERIFY(ok(postEvents(small, token, kCid, texts)));
    const Browser browser = browserSignIn(small, QStringLiteral("ann@example.org"));
    const QJsonArray kept = web(small, browser, "GET", QStringLiteral("/devices/%1/traffic").arg(kCid)).json.value(QStringLiteral("events")).toArray();
    QCOMPARE(kept.size(), 10);
    QCOMPARE(kept.first().toObject().value(QStringLiteral("payload_text")).toString(), QStringLiteral("line 02 .."));
    QCOMPARE(kept.last().toObject().value(QStringLiteral("payload_text")).toString(), QStringLiteral("line 11 .."));
}

void tst_CloudConsole::oldTrafficIsDroppedAfterTheKeptHours()
{
    const QString token = deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    // Posted at the real current time, so the stored event ages once the clock moves.
    QVERIFY(ok(postEvents(*m_service, token, kCid, {QStringLiteral("yesterday's reading")})));
    // The same object is stopped and started again, so the event must survive the restart for
    // housekeeping to find it.
    QCOMPARE(m_service->stop(), 0);

    // Housekeeping runs at start-up and then every minute; a day and an hour later the event
    // is past the default 24 hours.
    m_service->setClockOffset(25 * 3600);
    QVERIFY(m_service->start());
    // The log must report exactly one dropped event, and the browser then reads an empty traffic
    // list.
    QVERIFY(!m_service->waitForLog(QStringLiteral("housekeeping: dropped 1 console events")).isEmpty());
    const Browser browser = browserSignIn(*m_service, QStringLiteral("ann@example.org"));
    QVERIFY(web(*m_service, browser, "GET", QStringLiteral("/devices/%1/traffic").arg(kCid)).json.value(QStringLiteral("events")).toArray().isEmpty());
}

void tst_CloudConsole::quotaCountsEventsAndSendCommands()
{
    const QString token = deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    QVERIFY(ok(heartbeat(*m_service, token, kCid)));
    // "é" is two bytes in UTF-8: what counts is bytes, not characters.
    QVERIFY(ok(postEvents(*m_service, token, kCid, {QStringLiteral("héllo"), QStringLiteral("abc")})));
    const Browser browser = browserSignIn(*m_service, QStringLiteral("ann@example.org"));
    QVERIFY(ok(web(*m_service, browser, "POST", QStringLiteral("/devices/%1/commands").arg(kCid),
                   {{QStringLiteral("command"), QStringLiteral("send_hex")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")},
                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("hex"), QStringLiteral("41 42 43")}}}})));
    QVERIFY(ok(web(*m_service, browser, "POST", QStringLiteral("/devices/%1/commands").arg(kCid),
                   {{QStringLiteral("command"), QStringLiteral("send_text")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")},
                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("text"), QStringLiteral("AT")}, {QStringLiteral("line_ending"), QStringLiteral("crlf")}}}})));
    QVERIFY(ok(web(*m_service, browser, "POST", QStringLiteral("/devices/%1/commands").arg(kCid),
                   {{QStringLiteral("command"), QStringLiteral("close_port")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")}})));

    // Quota as the device sees it; enforcement is off in init, so usage is counted but nothing is
    // refused.
    const CloudServiceProcess::Reply q = m_service->call("GET", QStringLiteral("/api/v3/cloud/quota"), {}, token);
    QVERIFY(ok(q));
    QCOMPARE(q.json.value(QStringLiteral("type")).toString(), QStringLiteral("quota"));
    QCOMPARE(q.json.value(QStringLiteral("enforced")).toBool(true), false);
    QVERIFY(!q.json.value(QStringLiteral("month")).toString().isEmpty());
    const QJsonObject up = q.json.value(QStringLiteral("up")).toObject();
    const QJsonObject down = q.json.value(QStringLiteral("down")).toObject();
    // Up counts the uploaded bytes of both rx and tx events: "héllo" is 6 bytes and "abc" 3, so 9
    // are used and 1000 - 9 = 991 remain.
    QCOMPARE(up.value(QStringLiteral("used")).toInteger(), 9);
    QCOMPARE(up.value(QStringLiteral("free_limit")).toInteger(), 1000);
    QCOMPARE(up.value(QStringLiteral("remaining")).toInteger(), 991);
    // Down counts command payload bytes: hex "41 42 43" is 3 bytes, "AT" with crlf is 4 and
    // close_port adds none, so 7 are used and 100 - 7 = 93 remain.
    QCOMPARE(down.value(QStringLiteral("used")).toInteger(), 7);
    QCOMPARE(down.value(QStringLiteral("remaining")).toInteger(), 93);
    QCOMPARE(q.json.value(QStringLiteral("purchased_bytes")).toInteger(), 0);
    // The browser's quota view must hold the same up object as the device's.
    QCOMPARE(web(*m_service, browser, "GET", QStringLiteral("/quota")).json.value(QStringLiteral("up")).toObject(), up);
}

void tst_CloudConsole::enforcedQuotaStopsUploadsUntilTheMonthRollsOver()
{
    CloudServiceProcess enforced(QStringLiteral(VTX_CLOUD_BINARY));
    // Enforced, with limits small enough to cross in one or two requests: 20 bytes up and 3 down.
    QVERIFY(enforced.start({QStringLiteral("--enforce-quota"), QStringLiteral("--up-free-limit"), QStringLiteral("20"),
                            QStringLiteral("--down-free-limit"), QStringLiteral("3")}));
    QVERIFY(enforced.addUser(QStringLiteral("ann@example.org"), QStringLiteral("ann"), kPassword));
    // Start half an hour before the end of a month, so that an hour later is a new month.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Midnight UTC on the first day of next month; toEnd is the number of seconds left until then.
    const QDateTime monthEnd(QDate(now.date().year(), now.date().month(), 1).addMonths(1), QTime(0, 0), Qt::UTC);
    const qint64 toEnd = now.secsTo(monthEnd);
    // With toEnd at 7200, for example, this offset is 5400, and the later toEnd + 600 is 7800, ten
    // minutes into the next month.
    enforced.setClockOffset(toEnd - 1800);
    const QString token = deviceSignIn(enforced, QStringLiteral("ann@example.org"), kCid);

    // 15 bytes fit within 20, but 6 more would make 21, so the second upload is refused whole and
    // 20 - 15 = 5 remain.
    QVERIFY(ok(postEvents(enforced, token, kCid, {QString(15, QLatin1Char('a'))})));
    const CloudServiceProcess::Reply over = postEvents(enforced, token, kCid, {QString(6, QLatin1Char('b'))}, 2);
    QCOMPARE(over.status, 403);
    QCOMPARE(over.json.value(QStringLiteral("type")).toString(), QStringLiteral("console"));
    QCOMPARE(over.json.value(QStringLiteral("code")).toString(), QStringLiteral("quota_exceeded"));
    QCOMPARE(heartbeat(enforced, token, kCid).json.value(QStringLiteral("up_remaining")).toInteger(), 5);

    const Browser browser = browserSignIn(enforced, QStringLiteral("ann@example.org"));
    // "ATZ" with a cr ending is 4 bytes against a 3-byte down limit, so the command is refused.
    const CloudServiceProcess::Reply tooMuch = web(enforced, browser, "POST", QStringLiteral("/devices/%1/commands").arg(kCid),
        {{QStringLiteral("command"), QStringLiteral("send_text")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")},
         {QStringLiteral("payload"), QJsonObject{{QStringLiteral("text"), QStringLiteral("ATZ")}, {QStringLiteral("line_ending"), QStringLiteral("cr")}}}});
    QCOMPARE(tooMuch.json.value(QStringLiteral("code")).toString(), QStringLiteral("quota_exceeded"));

    // Month key read before the clock crosses into the next month.
    const QString oldMonth = enforced.call("GET", QStringLiteral("/api/v3/cloud/quota"), {}, token).json.value(QStringLiteral("month")).toString();
    enforced.setClockOffset(toEnd + 600);
    const CloudServiceProcess::Reply fresh = enforced.call("GET", QStringLiteral("/api/v3/cloud/quota"), {}, token);
    // In the new month the month key differs, up usage is back at 0 and enforcement is still on,
    // so the 6 bytes refused before now pass.
    QVERIFY(fresh.json.value(QStringLiteral("month")).toString() != oldMonth);
    QCOMPARE(fresh.json.value(QStringLiteral("up")).toObject().value(QStringLiteral("used")).toInteger(), 0);
    QCOMPARE(fresh.json.value(QStringLiteral("enforced")).toBool(), true);
    QVERIFY(ok(postEvents(enforced, token, kCid, {QString(6, QLatin1Char('b'))}, 2)));
}

void tst_CloudConsole::purchasedBytesExtendTheLimits()
{
    CloudServiceProcess enforced(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(enforced.start({QStringLiteral("--enforce-quota"), QStringLiteral("--up-free-limit"), QStringLiteral("10")}));
    QVERIFY(enforced.addUser(QStringLiteral("ann@example.org"), QStringLiteral("ann"), kPassword));
    // Grants 8 purchased bytes through the admin command before the device signs in.
    QCOMPARE(enforced.admin({QStringLiteral("quota"), QStringLiteral("add"), QStringLiteral("ann@example.org"), QStringLiteral("8")}), 0);
    const QString token = deviceSignIn(enforced, QStringLiteral("ann@example.org"), kCid);
    // The upload that remains is the 10 free bytes plus the 8 purchased, 18 in all.
    QCOMPARE(heartbeat(enforced, token, kCid).json.value(QStringLiteral("up_remaining")).toInteger(), 18);
    // 14 bytes: 10 free, 4 from the purchased balance.
    QVERIFY(ok(postEvents(enforced, token, kCid, {QString(14, QLatin1Char('a'))})));
    const CloudServiceProcess::Reply q = enforced.call("GET", QStringLiteral("/api/v3/cloud/quota"), {}, token);
    // The purchased balance falls from 8 to 4 and 4 bytes of upload remain, so 5 more bytes are
    // then refused.
    QCOMPARE(q.json.value(QStringLiteral("purchased_bytes")).toInteger(), 4);
    QCOMPARE(q.json.value(QStringLiteral("up")).toObject().value(QStringLiteral("remaining")).toInteger(), 4);
    QCOMPARE(postEvents(enforced, token, kCid, {QString(5, QLatin1Char('a'))}, 2).json.value(QStringLiteral("code")).toString(),
             QStringLiteral("quota_exceeded"));
}

void tst_CloudConsole::browserCallsNeedTheRequestHeaderAndASession()
{
    // Without the header a cross-site form could sign a victim's browser in, or send commands.
    const CloudServiceProcess::Reply noHeader = m_service->call("POST", QStringLiteral("/api/v3/web/login"),
        {{QStringLiteral("email"), QStringLiteral("ann@example.org")}, {QStringLiteral("password"), kPassword}});
    // Login without the request header is refused with 403 and sets no cookie.
    QCOMPARE(noHeader.status, 403);
    QVERIFY(noHeader.header("Set-Cookie").isEmpty());

    const CloudServiceProcess::Reply login = m_service->call("POST", QStringLiteral("/api/v3/web/login"),
        {{QStringLiteral("email"), QStringLiteral("ann@example.org")}, {QStringLiteral("password"), kPassword}}, {}, {{"X-Veltrix-Request", "1"}});
    QVERIFY(ok(login));
    const QByteArray cookie = login.header("Set-Cookie");
    // The session cookie is named vtx_session and is marked HttpOnly and SameSite=Strict.
    QVERIFY2(cookie.startsWith("vtx_session="), cookie.constData());
    QVERIFY(cookie.contains("HttpOnly"));
    QVERIFY(cookie.contains("SameSite=Strict"));
    QVERIFY(!cookie.contains("Secure")); // plain http on loopback
    const Browser browser{QString::fromLatin1(cookie.left(cookie.indexOf(';')))};

    deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    // A command sent with a valid cookie but without the request header must be refused with the
    // missing_request_header code.
    const CloudServiceProcess::Reply forged = m_service->call("POST", QStringLiteral("/api/v3/web/devices/%1/commands").arg(kCid),
        {{QStringLiteral("command"), QStringLiteral("close_port")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")}}, {},
        {{"Cookie", browser.cookie.toLatin1()}});
    QCOMPARE(forged.status, 403);
    QCOMPARE(forged.json.value(QStringLiteral("code")).toString(), QStringLiteral("missing_request_header"));

    // No cookie gives 401; after logout the same cookie gives 401 again, so logout ends the
    // session on the service side.
    QCOMPARE(m_service->call("GET", QStringLiteral("/api/v3/web/devices")).status, 401);
    QCOMPARE(web(*m_service, browser, "GET", QStringLiteral("/account")).json.value(QStringLiteral("user")).toObject()
                 .value(QStringLiteral("email")).toString(), QStringLiteral("ann@example.org"));
    QVERIFY(ok(web(*m_service, browser, "POST", QStringLiteral("/logout"))));
    QCOMPARE(web(*m_service, browser, "GET", QStringLiteral("/devices")).status, 401);

    CloudServiceProcess secure(QStringLiteral(VTX_CLOUD_BINARY));
    // With an https public URL the cookie gets Secure even though no certificate is given to this
    // service.
    QVERIFY(secure.start({QStringLiteral("--public-url"), QStringLiteral("https://cloud.example.org")}));
    QVERIFY(secure.addUser(QStringLiteral("ann@example.org"), QStringLiteral("ann"), kPassword));
    QVERIFY(secure.call("POST", QStringLiteral("/api/v3/web/login"),
                        {{QStringLiteral("email"), QStringLiteral("ann@example.org")}, {QStringLiteral("password"), kPassword}}, {},
                        {{"X-Veltrix-Request", "1"}}).header("Set-Cookie").contains("; Secure"));
}

void tst_CloudConsole::accountsCannotReachEachOther()
{
    // A second account with the same password; from here on Eve tries each way to reach Ann's
    // device, traffic and command.
    QVERIFY(m_service->addUser(QStringLiteral("eve@example.org"), QStringLiteral("eve"), kPassword));
    const QString annToken = deviceSignIn(*m_service, QStringLiteral("ann@example.org"), kCid);
    QVERIFY(ok(heartbeat(*m_service, annToken, kCid)));
    QVERIFY(ok(postEvents(*m_service, annToken, kCid, {QStringLiteral("secret reading")})));
    const Browser ann = browserSignIn(*m_service, QStringLiteral("ann@example.org"));
    // Ann queues open_port, but her device never polls, so the command is still pending at the
    // final checks.
    const QString commandId = web(*m_service, ann, "POST", QStringLiteral("/devices/%1/commands").arg(kCid),
                                  {{QStringLiteral("command"), QStringLiteral("open_port")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")}})
                                  .json.value(QStringLiteral("command")).toObject().value(QStringLiteral("command_id")).toString();
    QVERIFY(!commandId.isEmpty());

    const Browser eve = browserSignIn(*m_service, QStringLiteral("eve@example.org"));
    QVERIFY(web(*m_service, eve, "GET", QStringLiteral("/devices")).json.value(QStringLiteral("devices")).toArray().isEmpty());
    // Each browser route on Ann's device or command answers Eve with 404.
    QCOMPARE(web(*m_service, eve, "GET", QStringLiteral("/devices/") + kCid).status, 404);
    QCOMPARE(web(*m_service, eve, "GET", QStringLiteral("/devices/%1/traffic?after=0").arg(kCid)).status, 404);
    QCOMPARE(web(*m_service, eve, "POST", QStringLiteral("/devices/%1/commands").arg(kCid),
                 {{QStringLiteral("command"), QStringLiteral("close_port")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")}}).status, 404);
    QCOMPARE(web(*m_service, eve, "GET", QStringLiteral("/commands/") + commandId).status, 404);

    // Eve's desktop cannot speak for Ann's device: not bind it, not poll it, not answer its commands.
    const QString eveToken = m_service->signIn(QStringLiteral("eve@example.org"), kPassword, kCid);
    // Binding a cid that is already bound to Ann is a 409 conflict.
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/account/devices/bind"), {{QStringLiteral("cid"), kCid}}, eveToken).status, 409);
    // Console calls that name Ann's cid with Eve's token are refused with 403, as for an unbound
    // device.
    QCOMPARE(poll(*m_service, eveToken, kCid).status, 403);
    QCOMPARE(heartbeat(*m_service, eveToken, kCid).status, 403);
    QCOMPARE(postEvents(*m_service, eveToken, kCid, {QStringLiteral("fake")}).status, 403);
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/console/commands/%1/result").arg(commandId),
                             {{QStringLiteral("cid"), kCid}, {QStringLiteral("status"), QStringLiteral("succeeded")}}, eveToken).status, 403);
    const QString eveCid = QStringLiteral("eve-device");
    // Eve binds a device of her own; the reply is not checked.
    m_service->call("POST", QStringLiteral("/api/v3/account/devices/bind"), {{QStringLiteral("cid"), eveCid}}, eveToken);
    // Even from her own cid, a result for Ann's command gets 404.
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/console/commands/%1/result").arg(commandId),
                             {{QStringLiteral("cid"), eveCid}, {QStringLiteral("status"), QStringLiteral("succeeded")}}, eveToken).status, 404);

    // Ann's command is still waiting for Ann's device, unchanged.
    QCOMPARE(web(*m_service, ann, "GET", QStringLiteral("/commands/") + commandId).json.value(QStringLiteral("command")).toObject()
                 .value(QStringLiteral("state")).toString(), QStringLiteral("pending"));
    // Ann's next poll still receives the one command.
    QCOMPARE(poll(*m_service, annToken, kCid).json.value(QStringLiteral("commands")).toArray().size(), 1);
}

QTEST_GUILESS_MAIN(tst_CloudConsole)
#include "tst_cloudconsole.moc"
