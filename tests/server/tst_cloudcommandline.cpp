/*
 * Runs the service binary as a child process and checks, from the outside, what an operator sees:
 * help text, one-line usage refusals, admin subcommands against a live database, file modes,
 * shutdown with a request in flight, the health endpoint and TLS start-up. One-shot invocations go
 * through runCli, which starts no server. Slots that need a running service construct their own
 * CloudServiceProcess, start it, then use admin, call or signIn on it. Nothing is shared between
 * slots, so each one can run alone.
 */
#include "cloudserviceprocess.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>

// The command line as an operator meets it: help, clear refusals, the admin commands on the
// database of a running service, the file's permissions and a clean stop.
class tst_CloudCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void help();
    void badArguments_data();
    void badArguments();
    void databaseFileIsPrivate();
    void adminCommandsWhileServing();
    void sigtermDrainsAndExitsZero();
    void healthz();
    void servesHttpsWithACertificate();
};

namespace {

// Exit code and both output streams of one run of the binary, as runCli collects them.
struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

// Starts the binary with args, waits up to 20 seconds for it to exit and returns its exit code
// with stdout and stderr decoded as UTF-8. No service is started first, so callers use it only for
// help and for arguments the binary must refuse.
Outcome runCli(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME points at a directory that does not exist, so whatever the binary resolves
    // through that standard variable cannot land in the tester's own data directory.
    env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/nonexistent-veltrix-test"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VTX_CLOUD_BINARY), args);
    p.waitForFinished(20000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

void tst_CloudCommandLine::help()
{
    // Help must exit 0 and print on stdout every subcommand, option and environment variable
    // listed below; QVERIFY2 names the word that is absent.
    const Outcome o = runCli({QStringLiteral("--help")});
    QCOMPARE(o.code, 0);
    for (const char *word : {"serve", "user add", "user approve", "user list", "quota add", "quota show", "device list",
                             "--listen", "--db", "--public-url", "--tls-cert", "--tls-key", "--registration",
                             "--mail-command", "--up-free-limit", "--down-free-limit", "--enforce-quota",
                             "VTX_CLOUD_LISTEN", "VTX_CLOUD_DB"})
        QVERIFY2(o.out.contains(QLatin1String(word)), word);
}

// Each row pairs arguments that must be refused with a fragment the error must mention. For
// example, --keep-alive 600 must cite the allowed 0 to 60 range, and --tls-cert without --tls-key
// must name the missing option.
void tst_CloudCommandLine::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("no command") << QStringList{} << QStringLiteral("missing command");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("serve"), QStringLiteral("--frobnicate"), QStringLiteral("x")} << QStringLiteral("--frobnicate");
    QTest::newRow("listen without port") << QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("localhost")} << QStringLiteral("HOST:PORT");
    QTest::newRow("registration mode") << QStringList{QStringLiteral("serve"), QStringLiteral("--registration"), QStringLiteral("maybe")} << QStringLiteral("open, review or closed");
    QTest::newRow("limit not a number") << QStringList{QStringLiteral("serve"), QStringLiteral("--up-free-limit"), QStringLiteral("lots")} << QStringLiteral("bytes");
    QTest::newRow("keep-alive too long") << QStringList{QStringLiteral("serve"), QStringLiteral("--keep-alive"), QStringLiteral("600")} << QStringLiteral("0 to 60");
    QTest::newRow("certificate without key") << QStringList{QStringLiteral("serve"), QStringLiteral("--tls-cert"), QStringLiteral("c.pem")} << QStringLiteral("--tls-key");
    QTest::newRow("unknown admin command") << QStringList{QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("a@b.c")} << QStringLiteral("unknown command");
}

void tst_CloudCommandLine::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    const Outcome o = runCli(args);
    // Exit code 2 marks a usage error, kept apart from the 1 that admin commands return for
    // refused input in adminCommandsWhileServing.
    QCOMPARE(o.code, 2);
    QVERIFY2(o.err.contains(mentions), qPrintable(o.err));
    // After trimming, stderr may hold no newline, so the refusal is exactly one line; a usage dump
    // printed after it fails this check.
    QCOMPARE(o.err.trimmed().count(QLatin1Char('\n')), 0);
}

void tst_CloudCommandLine::databaseFileIsPrivate()
{
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(service.start());
    const QFileInfo db(service.databaseUrl());
    QVERIFY(db.exists());
    // Masking out the group and other read and write bits must leave nothing, so only the owner
    // may read or write the database.
    QCOMPARE(db.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    // The -wal and -shm side files are checked only if present, and only for read bits.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QFileInfo side(service.databaseUrl() + QLatin1String(suffix));
        if (side.exists())
            QCOMPARE(side.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
}

void tst_CloudCommandLine::adminCommandsWhileServing()
{
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(service.start({QStringLiteral("--registration"), QStringLiteral("review")}));
    QString out, err;

    // The password arrives on stdin; "short" has 5 characters, so the command must exit 1 and name
    // the 8-character minimum.
    QCOMPARE(service.admin({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("Ann@Example.org"), QStringLiteral("ann")},
                           "short\n", &out, &err), 1);
    QVERIFY2(err.contains(QLatin1String("8 characters")), qPrintable(err));
    QVERIFY(service.addUser(QStringLiteral("Ann@Example.org"), QStringLiteral("ann"), QStringLiteral("correct horse")));
    // Differs from the existing account only in letter case, so it must be refused as a duplicate
    // with exit 1.
    QCOMPARE(service.admin({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ann@example.org"), QStringLiteral("again")},
                           "correct horse\n", &out, &err), 1);

    // Added by the operator, so confirmed: the running service lets her in.
    QVERIFY(!service.signIn(QStringLiteral("ann@example.org"), QStringLiteral("correct horse")).isEmpty());

    QCOMPARE(service.admin({QStringLiteral("user"), QStringLiteral("list")}, {}, &out), 0);
    QVERIFY2(out.contains(QLatin1String("ann@example.org\tann\tconfirmed")), qPrintable(out));

    // The admin command grants 5000 purchased bytes, which quota show must then report on a
    // tab-separated line.
    QCOMPARE(service.admin({QStringLiteral("quota"), QStringLiteral("add"), QStringLiteral("ann@example.org"), QStringLiteral("5000")}, {}, &out), 0);
    QCOMPARE(service.admin({QStringLiteral("quota"), QStringLiteral("show"), QStringLiteral("ann@example.org")}, {}, &out), 0);
    QVERIFY2(out.contains(QLatin1String("purchased\t5000")), qPrintable(out));

    const QString token = service.signIn(QStringLiteral("ann@example.org"), QStringLiteral("correct horse"), QStringLiteral("cid-ann"));
    // Binding cid-ann as "bench" through the HTTP API must show up in the admin device list of the
    // same running service.
    QCOMPARE(service.call("POST", QStringLiteral("/api/v3/account/devices/bind"),
                          {{QStringLiteral("cid"), QStringLiteral("cid-ann")}, {QStringLiteral("device_name"), QStringLiteral("bench")}},
                          token).status, 200);
    QCOMPARE(service.admin({QStringLiteral("device"), QStringLiteral("list"), QStringLiteral("ann@example.org")}, {}, &out), 0);
    QVERIFY2(out.contains(QLatin1String("cid-ann\tbench")), qPrintable(out));

    // Removal takes effect on the running service at once: Ann's earlier token gets 401, and
    // approving the removed account exits 1 with "no account".
    QCOMPARE(service.admin({QStringLiteral("user"), QStringLiteral("remove"), QStringLiteral("ann@example.org")}, {}, &out), 0);
    QCOMPARE(service.call("GET", QStringLiteral("/api/v3/account/me"), {}, token).status, 401);
    QCOMPARE(service.admin({QStringLiteral("user"), QStringLiteral("approve"), QStringLiteral("ann@example.org")}, {}, &out, &err), 1);
    QVERIFY(err.contains(QLatin1String("no account")));
}

void tst_CloudCommandLine::sigtermDrainsAndExitsZero()
{
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(service.start());
    QVERIFY(service.addUser(QStringLiteral("bo@example.org"), QStringLiteral("bo"), QStringLiteral("long enough")));
    // A sign-in takes the Argon2id time; stopping while it runs must still answer it. The
    // first request opens the connection that a worker then watches, so the sign-in is in the
    // service's hands once its bytes are sent.
    QNetworkAccessManager network;
    const QString base = service.baseUrl().toString();
    // Warm-up request, waited for before the sign-in is sent, so the sign-in travels over a
    // connection the service already holds.
    QNetworkReply *warmUp = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/healthz"))));
    QTRY_VERIFY_WITH_TIMEOUT(warmUp->isFinished(), 10000);
    warmUp->deleteLater();
    QNetworkRequest request(QUrl(base + QStringLiteral("/api/v3/account/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body("{\"email\":\"bo@example.org\",\"password\":\"long enough\"}");
    QNetworkReply *reply = network.post(request, body);
    bool sent = false;
    // sent becomes true once the whole body is uploaded; a total of 0 never counts as finished.
    connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64 done, qint64 total) { sent = total > 0 && done == total; });
    // Stop is requested only after the body has left or the reply has already come back, so the
    // sign-in is either in flight or done.
    QTRY_VERIFY_WITH_TIMEOUT(sent || reply->isFinished(), 10000);
    // stop() must report exit code 0, and the reply to the in-flight sign-in must still finish
    // with HTTP 200.
    QCOMPARE(service.stop(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    QVERIFY(service.log().contains(QLatin1String("stopped")));
}

void tst_CloudCommandLine::healthz()
{
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(service.start());
    // /healthz must answer 200 with a JSON status of "ok".
    const CloudServiceProcess::Reply r = service.call("GET", QStringLiteral("/healthz"));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    // An open connection would hold one of the worker threads.
    QCOMPARE(r.header("Connection"), QByteArray("close"));
}

void tst_CloudCommandLine::servesHttpsWithACertificate()
{
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    const QString cert = service.folder() + QStringLiteral("/cert.pem");
    const QString key = service.folder() + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                              QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                              QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-keyout"), key,
                                              QStringLiteral("-out"), cert});
    // Without an openssl command that succeeds within 60 seconds, the slot is skipped rather than
    // failed.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        QSKIP("the openssl command could not make a test certificate");

    QVERIFY(service.start({QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key}));
    // With a certificate the base URL must switch to https, and the session cookie from web login
    // must carry the Secure attribute.
    QCOMPARE(service.baseUrl().scheme(), QStringLiteral("https"));
    QCOMPARE(service.call("GET", QStringLiteral("/healthz")).status, 200);
    QVERIFY(service.addUser(QStringLiteral("tls@example.org"), QStringLiteral("tls"), QStringLiteral("over https")));
    const CloudServiceProcess::Reply login = service.call("POST", QStringLiteral("/api/v3/web/login"),
        {{QStringLiteral("email"), QStringLiteral("tls@example.org")}, {QStringLiteral("password"), QStringLiteral("over https")}}, {},
        {{"X-Veltrix-Request", "1"}});
    QVERIFY(login.header("Set-Cookie").contains("; Secure"));

    CloudServiceProcess broken(QStringLiteral(VTX_CLOUD_BINARY));
    // Passing the key as the certificate and the certificate as the key must make start() fail,
    // with the log naming the TLS certificate.
    QVERIFY(!broken.start({QStringLiteral("--tls-cert"), key, QStringLiteral("--tls-key"), cert}));
    QVERIFY2(broken.log().contains(QLatin1String("TLS certificate")), qPrintable(broken.log()));
}

QTEST_GUILESS_MAIN(tst_CloudCommandLine)
#include "tst_cloudcommandline.moc"
