/*
 * Runs two service processes, A and B, against one private PostgreSQL cluster and checks that what
 * is written through one is seen through the other. initTestCase starts the cluster, gives both
 * processes its URL, starts them and adds one account through A. cleanupTestCase stops both
 * processes before the database. In each scenario the device side holds a bearer token and the
 * browser side holds a session cookie plus the request header, and the steps keep switching
 * between A and B. Qt runs the slots in the order they are declared, and both slots share the
 * account and the device id kCid.
 */
#include "cloudserviceprocess.h"
#include "privatepostgres.h"

#include <QJsonArray>
#include <QTest>

// Two service instances on one PostgreSQL, as behind a load balancer: a device talks to one,
// a browser to the other, and each sees what the other did. The database is a private cluster
// in a temporary folder, run by an unprivileged user; without PostgreSQL the test skips.
class tst_CloudPostgres : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void deviceOnOneInstanceBrowserOnTheOther();
    void syncConflictsAcrossInstances();

private:
    // Owns the temporary cluster; its url() goes to both processes, so every table they use is
    // shared.
    PrivatePostgres m_postgres;
    // Both processes run the same binary; they differ only in which calls the slots send to them.
    CloudServiceProcess m_a{QStringLiteral(VTX_CLOUD_BINARY)};
    CloudServiceProcess m_b{QStringLiteral(VTX_CLOUD_BINARY)};
};

namespace {
const QString kPassword = QStringLiteral("postgres test password");
const QString kCid = QStringLiteral("70000000-1111-0001-a0aa-222222222222");

// A call counts as passed only with HTTP 200 and a true status field in the JSON body; a 200 whose
// status field is missing or false fails.
bool ok(const CloudServiceProcess::Reply &r)
{
    return r.status == 200 && r.json.value(QStringLiteral("status")).toBool();
}
} // namespace

void tst_CloudPostgres::initTestCase()
{
    QString why;
    // The reason filled in by start() becomes the skip message, so a machine without PostgreSQL
    // reports why instead of failing.
    if (!m_postgres.start(&why))
        QSKIP(qPrintable(why + QStringLiteral("; the two-instance test cannot run here")));

    // The first instance applies the schema; the second finds it in place.
    m_a.setDatabaseUrl(m_postgres.url());
    m_b.setDatabaseUrl(m_postgres.url());
    // && short-circuits: A starts first, and if it fails B is not started; both logs go into the
    // failure message.
    QVERIFY2(m_a.start() && m_b.start(), qPrintable(m_a.log() + m_b.log()));
    // Adding the two counts lets the schema line appear in either log but requires exactly one,
    // which shows the second instance did not apply the schema again.
    QCOMPARE(m_a.log().count(QLatin1String("applied schema version 1")) + m_b.log().count(QLatin1String("applied schema version 1")), 1);
    // The account is added through A only; every later step through B relies on reading it from
    // the shared database.
    QVERIFY(m_a.addUser(QStringLiteral("ann@example.org"), QStringLiteral("ann"), kPassword));
}

void tst_CloudPostgres::cleanupTestCase()
{
    // The services stop before the database, so no process is left running against a stopped
    // cluster.
    m_a.stop();
    m_b.stop();
    m_postgres.stop();
}

void tst_CloudPostgres::deviceOnOneInstanceBrowserOnTheOther()
{
    // The desktop signs in on A; its token works on B as well.
    const QString token = m_a.signIn(QStringLiteral("ann@example.org"), kPassword, kCid);
    QVERIFY(!token.isEmpty());
    // Binding on B with a token issued by A is the first proof that sign-in state is shared.
    QVERIFY(ok(m_b.call("POST", QStringLiteral("/api/v3/account/devices/bind"), {{QStringLiteral("cid"), kCid}}, token)));
    const QJsonObject beat{{QStringLiteral("cid"), kCid}, {QStringLiteral("session_id"), QStringLiteral("s-1")},
                           {QStringLiteral("version"), QStringLiteral("0.1.0")}, {QStringLiteral("hostname"), QStringLiteral("lab")}};
    // Before any browser has opened the device, the heartbeat reports nobody watching; the same
    // heartbeat repeated after the browser fetch below must report true.
    QVERIFY(!m_a.call("POST", QStringLiteral("/api/v3/console/heartbeat"), beat, token).json.value(QStringLiteral("watching")).toBool());

    const CloudServiceProcess::Reply login = m_b.call("POST", QStringLiteral("/api/v3/web/login"),
        {{QStringLiteral("email"), QStringLiteral("ann@example.org")}, {QStringLiteral("password"), kPassword}}, {}, {{"X-Veltrix-Request", "1"}});
    // Only the name=value part before the first ';' is kept as the Cookie value; attributes such
    // as the path are dropped.
    const QByteArray cookie = login.header("Set-Cookie").split(';').first();
    const CloudServiceProcess::Headers browser{{"Cookie", cookie}, {"X-Veltrix-Request", "1"}};
    const CloudServiceProcess::Reply device = m_b.call("GET", QStringLiteral("/api/v3/web/devices/") + kCid, {}, {}, browser);
    QVERIFY(ok(device));
    QCOMPARE(device.json.value(QStringLiteral("device")).toObject().value(QStringLiteral("hostname")).toString(), QStringLiteral("lab"));
    // The browser viewing the device on B turns watching true in A's heartbeat reply, so the
    // viewer state is kept where both instances read it.
    QVERIFY(m_a.call("POST", QStringLiteral("/api/v3/console/heartbeat"), beat, token).json.value(QStringLiteral("watching")).toBool());

    // The browser creates the command on B, and it must show up in the device's poll on A.
    const CloudServiceProcess::Reply created = m_b.call("POST", QStringLiteral("/api/v3/web/devices/%1/commands").arg(kCid),
        {{QStringLiteral("command"), QStringLiteral("send_text")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")},
         {QStringLiteral("payload"), QJsonObject{{QStringLiteral("text"), QStringLiteral("AT")}, {QStringLiteral("line_ending"), QStringLiteral("crlf")}}}},
        {}, browser);
    QVERIFY(ok(created));
    const QString commandId = created.json.value(QStringLiteral("command")).toObject().value(QStringLiteral("command_id")).toString();

    const QJsonArray commands = m_a.call("GET", QStringLiteral("/api/v3/console/commands/poll?cid=%1&limit=16").arg(kCid), {}, token)
                                    .json.value(QStringLiteral("commands")).toArray();
    // Exactly one pending command comes back, and it carries the session s-1 that the heartbeat
    // announced.
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).toObject().value(QStringLiteral("command_id")).toString(), commandId);
    QCOMPARE(commands.at(0).toObject().value(QStringLiteral("session_id")).toString(), QStringLiteral("s-1"));
    // The result is reported on A; B must then show the command in state succeeded.
    QVERIFY(ok(m_a.call("POST", QStringLiteral("/api/v3/console/commands/%1/result").arg(commandId),
                        {{QStringLiteral("cid"), kCid}, {QStringLiteral("status"), QStringLiteral("succeeded")}}, token)));
    QVERIFY(ok(m_a.call("POST", QStringLiteral("/api/v3/console/events"),
                        {{QStringLiteral("cid"), kCid},
                         {QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("port_key"), QStringLiteral("ser-0")},
                                                                           {QStringLiteral("event_type"), QStringLiteral("rx")},
                                                                           {QStringLiteral("payload_text"), QStringLiteral("OK\r\n")},
                                                                           {QStringLiteral("seq"), 1}, {QStringLiteral("client_time"), 1.0}}}}},
                        token)));

    QCOMPARE(m_b.call("GET", QStringLiteral("/api/v3/web/commands/") + commandId, {}, {}, browser).json.value(QStringLiteral("command"))
                 .toObject().value(QStringLiteral("state")).toString(), QStringLiteral("succeeded"));
    // after=0 asks for the traffic from the start, so the single rx event sent through A is the
    // whole list.
    const QJsonArray traffic = m_b.call("GET", QStringLiteral("/api/v3/web/devices/%1/traffic?after=0").arg(kCid), {}, {}, browser)
                                   .json.value(QStringLiteral("events")).toArray();
    QCOMPARE(traffic.size(), 1);
    QCOMPARE(traffic.at(0).toObject().value(QStringLiteral("payload_text")).toString(), QStringLiteral("OK\r\n"));
    QCOMPARE(m_b.call("GET", QStringLiteral("/api/v3/web/quota"), {}, {}, browser).json.value(QStringLiteral("up")).toObject()
                 .value(QStringLiteral("used")).toInteger(), 4);
}

void tst_CloudPostgres::syncConflictsAcrossInstances()
{
    // This token comes from B and is presented to A, the reverse of the first scenario.
    const QString token = m_b.signIn(QStringLiteral("ann@example.org"), kPassword, kCid);
    const QString path = QStringLiteral("/api/v3/sync/items/settings.session/default");
    const CloudServiceProcess::Reply first = m_a.call("PUT", path, {{QStringLiteral("base_revision"), 0},
                                                                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("n"), 1}}}}, token);
    QVERIFY(ok(first));
    // This write is also based on revision 0, which the write through A already moved past, so B
    // answers 409 and includes the payload stored through A.
    const CloudServiceProcess::Reply stale = m_b.call("PUT", path, {{QStringLiteral("base_revision"), 0},
                                                                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("n"), 2}}}}, token);
    QCOMPARE(stale.status, 409);
    QCOMPARE(stale.json.value(QStringLiteral("server_item")).toObject().value(QStringLiteral("payload")).toObject(),
             (QJsonObject{{QStringLiteral("n"), 1}}));

    // Refresh on B a token issued on A; the spent one presented to A again ends the sign-in everywhere.
    CloudServiceProcess::Reply login;
    // signIn fills login with the full reply so the refresh token can be read; the returned access
    // token is not used here.
    m_a.signIn(QStringLiteral("ann@example.org"), kPassword, kCid, &login);
    const QString refreshToken = login.json.value(QStringLiteral("refresh_token")).toString();
    const CloudServiceProcess::Reply rotated = m_b.call("POST", QStringLiteral("/api/v3/account/token/refresh"),
                                                        {{QStringLiteral("refresh_token"), refreshToken}});
    QVERIFY(ok(rotated));
    // Replaying on A the refresh token that was already spent on B is refused.
    QCOMPARE(m_a.call("POST", QStringLiteral("/api/v3/account/token/refresh"), {{QStringLiteral("refresh_token"), refreshToken}}).status, 401);
    // The access token issued by the rotation stops working as well, so the replay ended the whole
    // sign-in and not just the spent token.
    QCOMPARE(m_b.call("GET", QStringLiteral("/api/v3/account/me"), {}, rotated.json.value(QStringLiteral("access_token")).toString()).status, 401);
}

QTEST_GUILESS_MAIN(tst_CloudPostgres)
#include "tst_cloudpostgres.moc"
