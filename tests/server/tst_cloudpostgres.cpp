#include "cloudserviceprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <unistd.h>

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
    bool runAsOwner(const QString &program, const QStringList &args, QString *output = nullptr);
    QString serverBinary(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_binDir;
    QString m_runAs;   // the unprivileged user when this test runs as root
    QString m_dataDir;
    quint16 m_port = 0;
    bool m_clusterUp = false;
    CloudServiceProcess m_a{QStringLiteral(VTX_CLOUD_BINARY)};
    CloudServiceProcess m_b{QStringLiteral(VTX_CLOUD_BINARY)};
};

namespace {
const QString kPassword = QStringLiteral("postgres test password");
const QString kCid = QStringLiteral("70000000-1111-0001-a0aa-222222222222");

bool ok(const CloudServiceProcess::Reply &r)
{
    return r.status == 200 && r.json.value(QStringLiteral("status")).toBool();
}
} // namespace

QString tst_CloudPostgres::serverBinary(const QString &name) const
{
    return QDir(m_binDir).filePath(name);
}

bool tst_CloudPostgres::runAsOwner(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir.path());
    if (m_runAs.isEmpty())
        p.start(program, args);
    else
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} + args);
    const bool finished = p.waitForFinished(120000);
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void tst_CloudPostgres::initTestCase()
{
    QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (initdb.isEmpty()) {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &v : versions) {
            const QString candidate = QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v);
            if (QFileInfo(candidate).isExecutable())
                initdb = candidate;
        }
    }
    if (initdb.isEmpty())
        QSKIP("PostgreSQL is not installed (Debian package postgresql); the two-instance test cannot run");
    m_binDir = QFileInfo(initdb).absolutePath();
    if (!QFileInfo(serverBinary(QStringLiteral("pg_ctl"))).isExecutable())
        QSKIP("pg_ctl is missing next to initdb; the two-instance test cannot run");

    // PostgreSQL refuses to run as root.
    if (::geteuid() == 0) {
        m_runAs = QStringLiteral("nobody");
        const QByteArray dir = QFile::encodeName(m_dir.path());
        if (::chown(dir.constData(), 65534, 65534) != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            QSKIP("running as root without a way to hand the cluster to the user nobody; the two-instance test cannot run");
    }

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_port = probe.serverPort();
    probe.close();

    m_dataDir = m_dir.filePath(QStringLiteral("cluster"));
    QString out;
    if (!runAsOwner(initdb, {QStringLiteral("-D"), m_dataDir, QStringLiteral("-U"), QStringLiteral("veltrix"),
                             QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                             QStringLiteral("--no-sync")}, &out))
        QSKIP(qPrintable(QStringLiteral("initdb could not make a private cluster here; the two-instance test cannot run: %1").arg(out.right(300))));
    const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off").arg(m_port).arg(m_dir.path());
    QVERIFY2(runAsOwner(serverBinary(QStringLiteral("pg_ctl")),
                        {QStringLiteral("-D"), m_dataDir, QStringLiteral("-o"), options, QStringLiteral("-l"),
                         m_dir.filePath(QStringLiteral("postgres.log")), QStringLiteral("-w"), QStringLiteral("start")}, &out),
             qPrintable(out));
    m_clusterUp = true;

    // The first instance applies the schema; the second finds it in place.
    const QString url = QStringLiteral("postgresql://veltrix@127.0.0.1:%1/postgres").arg(m_port);
    m_a.setDatabaseUrl(url);
    m_b.setDatabaseUrl(url);
    QVERIFY2(m_a.start() && m_b.start(), qPrintable(m_a.log() + m_b.log()));
    QCOMPARE(m_a.log().count(QLatin1String("applied schema version 1")) + m_b.log().count(QLatin1String("applied schema version 1")), 1);
    QVERIFY(m_a.addUser(QStringLiteral("ann@example.org"), QStringLiteral("ann"), kPassword));
}

void tst_CloudPostgres::cleanupTestCase()
{
    m_a.stop();
    m_b.stop();
    if (m_clusterUp)
        runAsOwner(serverBinary(QStringLiteral("pg_ctl")), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"), QStringLiteral("fast"),
                                                           QStringLiteral("-w"), QStringLiteral("stop")});
}

void tst_CloudPostgres::deviceOnOneInstanceBrowserOnTheOther()
{
    // The desktop signs in on A; its token works on B as well.
    const QString token = m_a.signIn(QStringLiteral("ann@example.org"), kPassword, kCid);
    QVERIFY(!token.isEmpty());
    QVERIFY(ok(m_b.call("POST", QStringLiteral("/api/v3/account/devices/bind"), {{QStringLiteral("cid"), kCid}}, token)));
    const QJsonObject beat{{QStringLiteral("cid"), kCid}, {QStringLiteral("session_id"), QStringLiteral("s-1")},
                           {QStringLiteral("version"), QStringLiteral("0.1.0")}, {QStringLiteral("hostname"), QStringLiteral("lab")}};
    QVERIFY(!m_a.call("POST", QStringLiteral("/api/v3/console/heartbeat"), beat, token).json.value(QStringLiteral("watching")).toBool());

    const CloudServiceProcess::Reply login = m_b.call("POST", QStringLiteral("/api/v3/web/login"),
        {{QStringLiteral("email"), QStringLiteral("ann@example.org")}, {QStringLiteral("password"), kPassword}}, {}, {{"X-Veltrix-Request", "1"}});
    const QByteArray cookie = login.header("Set-Cookie").split(';').first();
    const CloudServiceProcess::Headers browser{{"Cookie", cookie}, {"X-Veltrix-Request", "1"}};
    const CloudServiceProcess::Reply device = m_b.call("GET", QStringLiteral("/api/v3/web/devices/") + kCid, {}, {}, browser);
    QVERIFY(ok(device));
    QCOMPARE(device.json.value(QStringLiteral("device")).toObject().value(QStringLiteral("hostname")).toString(), QStringLiteral("lab"));
    QVERIFY(m_a.call("POST", QStringLiteral("/api/v3/console/heartbeat"), beat, token).json.value(QStringLiteral("watching")).toBool());

    const CloudServiceProcess::Reply created = m_b.call("POST", QStringLiteral("/api/v3/web/devices/%1/commands").arg(kCid),
        {{QStringLiteral("command"), QStringLiteral("send_text")}, {QStringLiteral("port_key"), QStringLiteral("ser-0")},
         {QStringLiteral("payload"), QJsonObject{{QStringLiteral("text"), QStringLiteral("AT")}, {QStringLiteral("line_ending"), QStringLiteral("crlf")}}}},
        {}, browser);
    QVERIFY(ok(created));
    const QString commandId = created.json.value(QStringLiteral("command")).toObject().value(QStringLiteral("command_id")).toString();

    const QJsonArray commands = m_a.call("GET", QStringLiteral("/api/v3/console/commands/poll?cid=%1&limit=16").arg(kCid), {}, token)
                                    .json.value(QStringLiteral("commands")).toArray();
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.at(0).toObject().value(QStringLiteral("command_id")).toString(), commandId);
    QCOMPARE(commands.at(0).toObject().value(QStringLiteral("session_id")).toString(), QStringLiteral("s-1"));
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
    const QJsonArray traffic = m_b.call("GET", QStringLiteral("/api/v3/web/devices/%1/traffic?after=0").arg(kCid), {}, {}, browser)
                                   .json.value(QStringLiteral("events")).toArray();
    QCOMPARE(traffic.size(), 1);
    QCOMPARE(traffic.at(0).toObject().value(QStringLiteral("payload_text")).toString(), QStringLiteral("OK\r\n"));
    QCOMPARE(m_b.call("GET", QStringLiteral("/api/v3/web/quota"), {}, {}, browser).json.value(QStringLiteral("up")).toObject()
                 .value(QStringLiteral("used")).toInteger(), 4);
}

void tst_CloudPostgres::syncConflictsAcrossInstances()
{
    const QString token = m_b.signIn(QStringLiteral("ann@example.org"), kPassword, kCid);
    const QString path = QStringLiteral("/api/v3/sync/items/settings.session/default");
    const CloudServiceProcess::Reply first = m_a.call("PUT", path, {{QStringLiteral("base_revision"), 0},
                                                                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("n"), 1}}}}, token);
    QVERIFY(ok(first));
    const CloudServiceProcess::Reply stale = m_b.call("PUT", path, {{QStringLiteral("base_revision"), 0},
                                                                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("n"), 2}}}}, token);
    QCOMPARE(stale.status, 409);
    QCOMPARE(stale.json.value(QStringLiteral("server_item")).toObject().value(QStringLiteral("payload")).toObject(),
             (QJsonObject{{QStringLiteral("n"), 1}}));

    // Refresh on B a token issued on A; the spent one presented to A again ends the sign-in everywhere.
    CloudServiceProcess::Reply login;
    m_a.signIn(QStringLiteral("ann@example.org"), kPassword, kCid, &login);
    const QString refreshToken = login.json.value(QStringLiteral("refresh_token")).toString();
    const CloudServiceProcess::Reply rotated = m_b.call("POST", QStringLiteral("/api/v3/account/token/refresh"),
                                                        {{QStringLiteral("refresh_token"), refreshToken}});
    QVERIFY(ok(rotated));
    QCOMPARE(m_a.call("POST", QStringLiteral("/api/v3/account/token/refresh"), {{QStringLiteral("refresh_token"), refreshToken}}).status, 401);
    QCOMPARE(m_b.call("GET", QStringLiteral("/api/v3/account/me"), {}, rotated.json.value(QStringLiteral("access_token")).toString()).status, 401);
}

QTEST_GUILESS_MAIN(tst_CloudPostgres)
#include "tst_cloudpostgres.moc"
