/*
 * Drives NetworkServices against a scripted local HTTP responder to check the requests it sends,
 * the signal each reply is routed to, the single networkError each kind of failure ends in, and
 * which service addresses it agrees to contact. init gives every case a fresh settings home,
 * clears VTX_HOST, starts the responder and points the stored host at it before taking the shared
 * NetworkServices instance. cleanup waits until no request is pending and restores the default
 * timeout, because that instance lives on into the next case. A networkError carries the request's
 * domain, a user message, and a detail text whose first line is the URL and whose second is the
 * HTTP status line or another reason.
 */
#include "cloud/networkservices.h"
#include "loopbacktcppeer.h"
#include "scriptedhttpresponder.h"
#include "testsettings.h"

#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

using Reply = ScriptedHttpResponder::Reply;
using Call = std::function<void(NetworkServices *)>;
// Both types must be registered with the meta-type system to serve as QTest column types.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(Call)

namespace {

// The exact user-facing texts expected as networkError's second argument; any change in their
// wording must be matched here.
const QString featureMissing = QStringLiteral(
    "The server does not offer this feature yet. The service may be under maintenance or being "
    "upgraded; please try again later or check for a newer version.");
const QString declined =
    QStringLiteral("The server declined the request. Please sign in again and retry.");
const QString internalError =
    QStringLiteral("The server encountered an internal error. Please try again later.");
const QString unexpected =
    QStringLiteral("The server returned an unexpected response. Please try again later.");
const QString noResponse = QStringLiteral(
    "The server did not respond in time. Please check your network connection and try again.");
const QString cannotConnect = QStringLiteral(
    "Could not connect to the server. Please check your network connection and try again.");

// A typed account body with status false, which is delivered as accountResponse even under a 401
// rather than treated as a failure.
QJsonObject accountRefusal()
{
    return {{QStringLiteral("type"), QStringLiteral("account")},
            {QStringLiteral("status"), false},
            {QStringLiteral("description"), QStringLiteral("Wrong password.")},
            {QStringLiteral("code"), QStringLiteral("bad_credentials")}};
}

// Writes HostAddress into the settings store that NetworkServices reads its service address from
// while VTX_HOST is unset.
void setHost(const QString &address)
{
    QSettings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"))
        .setValue(QStringLiteral("HostAddress"), address);
}

} // namespace

// The cases share one NetworkServices instance, so each case's spies see only signals from its own
// requests as long as cleanup has drained the previous ones.
class TestNetworkServices : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void failuresEndInOneMessage_data();
    void failuresEndInOneMessage();
    void timeoutAndRefusedConnection_data();
    void timeoutAndRefusedConnection();
    void routingByType_data();
    void routingByType();
    void requestsAsTheServiceExpects_data();
    void requestsAsTheServiceExpects();
    void baseAddress_data();
    void baseAddress();
    void plainHttpOnlyToThisMachine_data();
    void plainHttpOnlyToThisMachine();
    void insecureAddressIsNotContacted();
    void redirectToAnotherOriginIsNotFollowed();
    void tlsFailureIsNotIgnored();

private:
    std::unique_ptr<TemporarySettingsHome> m_home;
    std::unique_ptr<ScriptedHttpResponder> m_responder;
    // Taken from NetworkServices::instance() in init; the cases never delete it.
    NetworkServices *m_services = nullptr;
};

void TestNetworkServices::init()
{
    m_home = std::make_unique<TemporarySettingsHome>();
    // VTX_HOST takes precedence over the stored host, so it must be cleared before the responder's
    // address is stored.
    qunsetenv("VTX_HOST");
    m_responder = std::make_unique<ScriptedHttpResponder>();
    // The responder must be listening before its baseUrl names a usable port.
    QVERIFY(m_responder->listen());
    setHost(m_responder->baseUrl());
    m_services = NetworkServices::instance();
}

void TestNetworkServices::cleanup()
{
    // Replies still under way would reach the next test.
    QTRY_COMPARE(NetworkServices::instance()->pendingRequests(), 0);
    // Some cases shorten the transfer timeout; it is put back here because the instance is shared
    // by every case.
    m_services->setTransferTimeoutForTests(NetworkServices::DefaultTransferTimeoutMs);
    qunsetenv("VTX_HOST");
    m_responder.reset();
    m_home.reset();
}

// Row by row the reply table: what the user is told for each kind of failed reply.
void TestNetworkServices::failuresEndInOneMessage_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message"); // empty: delivered as accountResponse instead
    // The second line of the error detail, after the URL line.
    QTest::addColumn<QString>("statusLine");

    // A 200 whose body is not usable JSON still fails, with the generic unexpected-response
    // message.
    QTest::newRow("HTML page with 200")
        << Reply::raw(200, "text/html", "<html><body>Welcome</body></html>") << unexpected
        << "HTTP status: 200 OK";
    QTest::newRow("truncated JSON with 200")
        << Reply::raw(200, "application/json", "{\"type\":\"account\",\"sta") << unexpected
        << "HTTP status: 200 OK";
    QTest::newRow("401 with an account object is a reply, not a failure")
        << Reply::json(401, accountRefusal()) << QString() << QString();
    // 401 and 403 without a typed body both give the declined message.
    QTest::newRow("401 without JSON") << Reply::raw(401, "text/html", "<h1>401</h1>") << declined
                                      << "HTTP status: 401 Unauthorized";
    QTest::newRow("403 empty body")
        << Reply::raw(403, "text/plain", "") << declined << "HTTP status: 403 Forbidden";
    // 404, 405 and 501 all give the feature-missing message.
    QTest::newRow("404") << Reply::raw(404, "text/html", "<h1>Not Found</h1>") << featureMissing
                         << "HTTP status: 404 Not Found";
    QTest::newRow("405") << Reply::raw(405, "text/plain", "no") << featureMissing
                         << "HTTP status: 405 Method Not Allowed";
    QTest::newRow("501") << Reply::raw(501, "text/plain", "no") << featureMissing
                         << "HTTP status: 501 Not Implemented";
    QTest::newRow("500") << Reply::raw(500, "text/html", "<h1>oops</h1>") << internalError
                         << "HTTP status: 500 Internal Server Error";
    // JSON alone is not enough: without a type the 503 is still a failure, grouped with 500 as an
    // internal error.
    QTest::newRow("503 with JSON but no type")
        << Reply::json(503, {{QStringLiteral("error"), QStringLiteral("down")}}) << internalError
        << "HTTP status: 503 Service Unavailable";
    // Any other 4xx status puts its number into the message.
    QTest::newRow("other 4xx names its status")
        << Reply::raw(429, "text/plain", "slow down")
        << "The server rejected the request (HTTP 429). Please try again later."
        << "HTTP status: 429 Too Many Requests";
}

void TestNetworkServices::failuresEndInOneMessage()
{
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    QFETCH(QString, statusLine);
    m_responder->script("/api/v3/account/me", reply);
    QSignalSpy errors(m_services, &NetworkServices::networkError);
    QSignalSpy accounts(m_services, &NetworkServices::accountResponse);

    m_services->fetchAccount(QStringLiteral("token"));

    // An empty message marks the row whose reply must arrive as accountResponse instead of
    // networkError.
    if (message.isEmpty()) {
        QTRY_COMPARE(accounts.size(), 1);
        QCOMPARE(accounts.at(0).at(0).toJsonObject(), accountRefusal());
        // The reply was handled whole, and a request ends in one signal from that handling.
        QCOMPARE(m_services->pendingRequests(), 0);
        QCOMPARE(errors.size(), 0);
        return;
    }
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(accounts.size(), 0);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("account"));
    QCOMPARE(errors.at(0).at(1).toString(), message);
    // The detail is split on newlines: the URL line first, then the status line.
    const QStringList detail = errors.at(0).at(2).toString().split(QLatin1Char('\n'));
    QCOMPARE(detail.value(0),
             QStringLiteral("URL: %1/api/v3/account/me").arg(m_responder->baseUrl()));
    QCOMPARE(detail.value(1), statusLine);
}

void TestNetworkServices::timeoutAndRefusedConnection_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    QTest::newRow("server accepts but never answers") << false << noResponse;
    QTest::newRow("nothing listens") << true << cannotConnect;
}

void TestNetworkServices::timeoutAndRefusedConnection()
{
    QFETCH(bool, refused);
    QFETCH(QString, message);
    // unusedPort gives a port where nothing listens, so the connection is refused at once.
    if (refused)
        setHost(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackTcpPeer::unusedPort()));
    else
        m_responder->script("/api/v3/cloud/quota", Reply::noAnswer());
    // 300 ms lets the never-answering case time out quickly; cleanup restores the default.
    m_services->setTransferTimeoutForTests(300);
    QSignalSpy errors(m_services, &NetworkServices::networkError);

    m_services->fetchCloudQuota(QStringLiteral("token"));

    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("cloud"));
    QCOMPARE(errors.at(0).at(1).toString(), message);
    const QStringList detail = errors.at(0).at(2).toString().split(QLatin1Char('\n'));
    QVERIFY(detail.value(0).startsWith(QLatin1String("URL: http://127.0.0.1:")));
    QCOMPARE(detail.size(), 2); // no status line, the transport error's text
    QVERIFY(!detail.value(1).isEmpty());
}

void TestNetworkServices::routingByType_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonValue>("type");
    // The name of the one spy expected to fire; error stands for networkError.
    QTest::addColumn<QString>("signal"); // "" for dropped

    QTest::newRow("account") << 200 << QJsonValue(QStringLiteral("account")) << "account";
    QTest::newRow("sync") << 200 << QJsonValue(QStringLiteral("sync")) << "sync";
    // The type is trimmed and lower-cased before routing, yet the emitted object keeps the
    // original text, as checked at the end.
    QTest::newRow("' Sync ' is trimmed and lower-cased")
        << 200 << QJsonValue(QStringLiteral(" Sync ")) << "sync";
    QTest::newRow("quota") << 200 << QJsonValue(QStringLiteral("quota")) << "quota";
    QTest::newRow("console") << 200 << QJsonValue(QStringLiteral("console")) << "console";
    // Even with a 409 status, a body with a known type is routed as a normal reply.
    QTest::newRow("error status with a typed body is delivered")
        << 409 << QJsonValue(QStringLiteral("sync")) << "sync";
    QTest::newRow("unknown text is dropped") << 200 << QJsonValue(QStringLiteral("weather")) << "";
    QTest::newRow("number type without error is dropped") << 200 << QJsonValue(5) << "";
    QTest::newRow("missing type without error is dropped") << 200 << QJsonValue() << "";
    // A non-text type counts as no type, so the 500 status decides and the reply ends as a
    // failure.
    QTest::newRow("number type with an error status is a failure")
        << 500 << QJsonValue(5) << "error";
}

void TestNetworkServices::routingByType()
{
    QFETCH(int, status);
    QFETCH(QJsonValue, type);
    QFETCH(QString, signal);
    QJsonObject body{{QStringLiteral("status"), true}};
    // A default QJsonValue is null, so the missing-type row sends a body without a type key.
    if (!type.isUndefined() && !type.isNull())
        body.insert(QStringLiteral("type"), type);
    m_responder->script("/api/v3/cloud/quota", Reply::json(status, body));

    QSignalSpy account(m_services, &NetworkServices::accountResponse);
    QSignalSpy sync(m_services, &NetworkServices::syncResponse);
    QSignalSpy quota(m_services, &NetworkServices::cloudQuotaResponse);
    QSignalSpy console(m_services, &NetworkServices::consoleResponse);
    QSignalSpy error(m_services, &NetworkServices::networkError);
    const QList<QPair<QString, QSignalSpy *>> spies = {{QStringLiteral("account"), &account},
                                                       {QStringLiteral("sync"), &sync},
                                                       {QStringLiteral("quota"), &quota},
                                                       {QStringLiteral("console"), &console},
                                                       {QStringLiteral("error"), &error}};

    m_services->fetchCloudQuota(QStringLiteral("token"));
    // Waiting for the request to arrive first means a later pendingRequests of 0 really follows
    // the handling, not a request that has not yet started.
    QVERIFY(m_responder->waitForRequests(1));

    if (signal.isEmpty()) {
        // Dropped: once the reply was handled, nothing may have fired.
        QTRY_COMPARE(m_services->pendingRequests(), 0);
    } else {
        // Only the expected spy is waited on; the loop below then checks that no other signal
        // fired.
        for (const auto &spy : spies) {
            if (spy.first == signal)
                QTRY_COMPARE(spy.second->size(), 1);
        }
    }
    for (const auto &spy : spies)
        QCOMPARE(spy.second->size(), spy.first == signal ? 1 : 0);
    // The sync object is passed on as received, so its type is compared with the raw value,
    // including the untrimmed text.
    if (signal == QLatin1String("sync"))
        QCOMPARE(sync.at(0).at(0).toJsonObject().value(QStringLiteral("type")), type);
}

// Rows give a call on the service, the HTTP method, the request target with any query, the JSON
// body, the Authorization value, and the domain reported with the responder's 404.
void TestNetworkServices::requestsAsTheServiceExpects_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QByteArray>("authorization"); // empty: no header at all
    QTest::addColumn<QString>("domain");

    const QString cid = QStringLiteral("6571a2b3-1f2e-0001-a05c-0123456789ab");
    QTest::newRow("request registration code")
        << Call([](NetworkServices *s) { s->requestRegisterCode(QStringLiteral("a@b.example")); })
        << QByteArray("POST") << QByteArray("/api/v3/account/register/code")
        << QJsonObject{{"email", "a@b.example"}} << QByteArray() << "account";
    QTest::newRow("register account")
        << Call([cid](NetworkServices *s) {
               s->registerAccount("a@b.example", "ann", "pw 1", "123456", cid, "bench-pc", "1.2.3");
           })
        << QByteArray("POST") << QByteArray("/api/v3/account/register")
        << QJsonObject{{"email", "a@b.example"},   {"username", "ann"}, {"password", "pw 1"},
                       {"code", "123456"},         {"cid", cid},        {"device_name", "bench-pc"},
                       {"client_version", "1.2.3"}}
        << QByteArray() << "account";
    QTest::newRow("sign in") << Call([cid](NetworkServices *s) {
        s->signIn("a@b.example", "secret", cid, "bench-pc", "1.2.3");
    }) << QByteArray("POST") << QByteArray("/api/v3/account/login")
                             << QJsonObject{{"email", "a@b.example"},
                                            {"password", "secret"},
                                            {"cid", cid},
                                            {"device_name", "bench-pc"},
                                            {"client_version", "1.2.3"}}
                             << QByteArray() << "account";
    QTest::newRow("refresh token")
        << Call([cid](NetworkServices *s) { s->refreshToken("rt-1", cid); }) << QByteArray("POST")
        << QByteArray("/api/v3/account/token/refresh")
        << QJsonObject{{"refresh_token", "rt-1"}, {"cid", cid}} << QByteArray() << "account";
    QTest::newRow("sign out") << Call([](NetworkServices *s) { s->signOut("at-1", "rt-1"); })
                              << QByteArray("POST") << QByteArray("/api/v3/account/logout")
                              << QJsonObject{{"refresh_token", "rt-1"}} << QByteArray("Bearer at-1")
                              << "account";
    // An empty access token means the Authorization header is left out entirely, not sent empty.
    QTest::newRow("sign out with an empty token sends no Authorization")
        << Call([](NetworkServices *s) { s->signOut(QString(), "rt-1"); }) << QByteArray("POST")
        << QByteArray("/api/v3/account/logout") << QJsonObject{{"refresh_token", "rt-1"}}
        << QByteArray() << "account";
    QTest::newRow("bind device")
        << Call([cid](NetworkServices *s) { s->bindDevice("at-1", cid, "bench-pc", "1.2.3"); })
        << QByteArray("POST") << QByteArray("/api/v3/account/devices/bind")
        << QJsonObject{{"cid", cid}, {"device_name", "bench-pc"}, {"client_version", "1.2.3"}}
        << QByteArray("Bearer at-1") << "account";
    QTest::newRow("fetch account") << Call([](NetworkServices *s) { s->fetchAccount("at-1"); })
                                   << QByteArray("GET") << QByteArray("/api/v3/account/me")
                                   << QJsonObject() << QByteArray("Bearer at-1") << "account";
    // The domain follows the kind of call, not the path prefix alone: quota is reported as cloud.
    QTest::newRow("fetch cloud quota is domain cloud")
        << Call([](NetworkServices *s) { s->fetchCloudQuota("at-1"); }) << QByteArray("GET")
        << QByteArray("/api/v3/cloud/quota") << QJsonObject() << QByteArray("Bearer at-1")
        << "cloud";
    QTest::newRow("fetch sync items of a namespace")
        << Call([](NetworkServices *s) { s->fetchSyncItems("at-1", "settings.session"); })
        << QByteArray("GET") << QByteArray("/api/v3/sync/items?namespace=settings.session")
        << QJsonObject() << QByteArray("Bearer at-1") << "sync";
    // An empty namespace drops the query string altogether.
    QTest::newRow("fetch all sync items: no query")
        << Call([](NetworkServices *s) { s->fetchSyncItems("at-1", QString()); })
        << QByteArray("GET") << QByteArray("/api/v3/sync/items") << QJsonObject()
        << QByteArray("Bearer at-1") << "sync";
    // The namespace and key form the path, while the base revision travels in the body next to the
    // payload.
    QTest::newRow("store sync item")
        << Call([](NetworkServices *s) {
               s->storeSyncItem("at-1", "settings.session", "default", 7,
                                QJsonObject{{"schema", "vtx.session-settings"}});
           })
        << QByteArray("PUT") << QByteArray("/api/v3/sync/items/settings.session/default")
        << QJsonObject{{"base_revision", 7},
                       {"payload", QJsonObject{{"schema", "vtx.session-settings"}}}}
        << QByteArray("Bearer at-1") << "sync";
    const QJsonObject consoleBody{{"cid", cid}, {"session_id", "0123abcd"}};
    QTest::newRow("console heartbeat")
        << Call([consoleBody](NetworkServices *s) { s->consoleHeartbeat("at-1", consoleBody); })
        << QByteArray("POST") << QByteArray("/api/v3/console/heartbeat") << consoleBody
        << QByteArray("Bearer at-1") << "console";
    QTest::newRow("console port snapshot")
        << Call([consoleBody](NetworkServices *s) { s->consolePortSnapshot("at-1", consoleBody); })
        << QByteArray("POST") << QByteArray("/api/v3/console/ports/snapshot") << consoleBody
        << QByteArray("Bearer at-1") << "console";
    QTest::newRow("poll console commands")
        << Call([cid](NetworkServices *s) { s->pollConsoleCommands("at-1", cid, 16); })
        << QByteArray("GET")
        << QByteArray("/api/v3/console/commands/poll?cid=" + cid.toLatin1() + "&limit=16")
        << QJsonObject() << QByteArray("Bearer at-1") << "console";
    QTest::newRow("post command result") << Call([](NetworkServices *s) {
        s->postCommandResult("at-1", "cmd-42", QJsonObject{{"status", "succeeded"}});
    }) << QByteArray("POST") << QByteArray("/api/v3/console/commands/cmd-42/result")
                                         << QJsonObject{{"status", "succeeded"}}
                                         << QByteArray("Bearer at-1") << "console";
    QTest::newRow("post console events")
        << Call([consoleBody](NetworkServices *s) { s->postConsoleEvents("at-1", consoleBody); })
        << QByteArray("POST") << QByteArray("/api/v3/console/events") << consoleBody
        << QByteArray("Bearer at-1") << "console";
}

void TestNetworkServices::requestsAsTheServiceExpects()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QJsonObject, body);
    QFETCH(QByteArray, authorization);
    QFETCH(QString, domain);
    QSignalSpy errors(m_services, &NetworkServices::networkError);

    call(m_services);

    QVERIFY(m_responder->waitForRequests(1));
    const ScriptedHttpResponder::Request request = m_responder->requests().constFirst();
    QCOMPARE(request.method, method);
    QCOMPARE(request.target, target);
    // Checking both presence and value tells an empty header apart from a missing one.
    QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
    QCOMPARE(request.header("Authorization"), authorization);
    // GET requests carry no body; every other method must send a JSON object with the matching
    // content type.
    if (method == "GET") {
        QVERIFY(request.body.isEmpty());
    } else {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.json(), body);
    }
    // The responder's default 404 labels the failure with the caller's domain.
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), domain);
}

void TestNetworkServices::baseAddress_data()
{
    // The text unset is a marker meaning the variable is not set at all.
    QTest::addColumn<QByteArray>("environment"); // "unset" for no variable
    QTest::addColumn<QString>("setting");        // empty: no key
    QTest::addColumn<QString>("expected");

    // With neither variable nor setting, the built-in default is used.
    QTest::newRow("default is the service's own default")
        << QByteArray("unset") << QString() << "http://127.0.0.1:8787";
    QTest::newRow("setting") << QByteArray("unset") << "https://vtx.example.org"
                             << "https://vtx.example.org";
    // A set VTX_HOST overrides the setting, once trimmed of white space.
    QTest::newRow("VTX_HOST wins, trimmed")
        << QByteArray("  https://staging.example.org \n") << "https://vtx.example.org"
        << "https://staging.example.org";
    // A VTX_HOST made only of white space counts as unset.
    QTest::newRow("white-space VTX_HOST falls back to the setting")
        << QByteArray("   ") << "https://vtx.example.org"
        << "https://vtx.example.org";
    QTest::newRow("white-space VTX_HOST and no setting gives the default")
        << QByteArray(" \t") << QString() << "http://127.0.0.1:8787";
}

void TestNetworkServices::baseAddress()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    NetworkServices::setStoredHostAddress(setting);
    if (environment != "unset")
        qputenv("VTX_HOST", environment);
    QCOMPARE(NetworkServices::baseAddress(), expected);
}

// https is allowed for any host, but plain http only for loopback hosts: 127.x.x.x, ::1, or
// localhost in any case.
void TestNetworkServices::plainHttpOnlyToThisMachine_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https anywhere") << "https://vtx.example.org/api" << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8787/api" << true;
    QTest::newRow("http to 127.8.9.10") << "http://127.8.9.10/api" << true;
    QTest::newRow("http to ::1") << "http://[::1]:8787/api" << true;
    QTest::newRow("http to localhost") << "http://LocalHost:8787/api" << true;
    QTest::newRow("http to another machine") << "http://vtx.example.org/api" << false;
    QTest::newRow("http to a LAN address") << "http://192.168.1.20:8787/api" << false;
    // The host must equal localhost exactly; a name that merely begins with it is refused.
    QTest::newRow("http to a name that only starts like localhost")
        << "http://localhost.example.org/api" << false;
    // A URL without a scheme, or with any scheme other than http or https, is refused.
    QTest::newRow("no scheme") << "127.0.0.1:8787/api" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/api" << false;
}

void TestNetworkServices::plainHttpOnlyToThisMachine()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(NetworkServices::isAllowedServiceUrl(QUrl(url)), allowed);
}

// A password for a plain-http address on another machine is never sent; the user learns why.
void TestNetworkServices::insecureAddressIsNotContacted()
{
    // Reported at once with the refusal's detail: no connection was tried.
    qputenv("VTX_HOST", "http://vtx.example.org");
    QSignalSpy errors(m_services, &NetworkServices::networkError);
    QSignalSpy accounts(m_services, &NetworkServices::accountResponse);

    // The refusal comes before any connection attempt, so the password never leaves the machine.
    m_services->signIn("a@b.example", "secret", "cid", "pc", "1.2.3");
    QCOMPARE(errors.size(), 0); // reported from the event loop, like every other outcome

    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("account"));
    QCOMPARE(errors.at(0).at(1).toString(), cannotConnect);
    // In place of a status line, the second detail line states why the address was refused.
    QCOMPARE(errors.at(0).at(2).toString(),
             QStringLiteral("URL: http://vtx.example.org/api/v3/account/login\n"
                            "this service address needs https://"));
    QCOMPARE(accounts.size(), 0);
}

void TestNetworkServices::redirectToAnotherOriginIsNotFollowed()
{
    // A second responder on another port is a different origin; it should receive nothing.
    ScriptedHttpResponder elsewhere;
    QVERIFY(elsewhere.listen());
    Reply redirect = Reply::raw(307, "text/plain", "", "Temporary Redirect");
    redirect.headers.append({"Location", elsewhere.baseUrl().toLatin1() + "/api/v3/account/login"});
    m_responder->script("/api/v3/account/login", redirect);
    QSignalSpy errors(m_services, &NetworkServices::networkError);

    m_services->signIn("a@b.example", "secret", "cid", "pc", "1.2.3");

    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), cannotConnect);
    // The redirect is not followed, so nothing reaches the other responder, and the outcome is
    // reported as a failure to connect.
    QCOMPARE(elsewhere.requests().size(), 0);
}

void TestNetworkServices::tlsFailureIsNotIgnored()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    // A peer that answers the handshake with plain text, as a wrong or intercepted server
    // would: the request must end as a failure, and its body must never reach the peer.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
    QByteArray seen;
    // Each connection collects whatever arrives and answers with plain HTTP text, which is no
    // valid TLS reply.
    connect(&peer, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = peer.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&seen, socket] {
            seen += socket->readAll();
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        });
    });
    // The https address makes the client start a TLS handshake with the plain-text peer.
    qputenv("VTX_HOST", QStringLiteral("https://127.0.0.1:%1").arg(peer.serverPort()).toUtf8());
    QSignalSpy errors(m_services, &NetworkServices::networkError);

    m_services->signIn("a@b.example", "secret", "cid", "pc", "1.2.3");

    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(1).toString(),
             QStringLiteral("A secure connection to the server could not be established. "
                            "Please check your network environment."));
    // Something must have arrived, proving a connection was made, yet none of it may contain the
    // password.
    QVERIFY(!seen.isEmpty());
    QVERIFY(!seen.contains("secret"));
}

// Runs every private slot as a test case under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestNetworkServices)
#include "tst_networkservices.moc"
