/*
 * Runs the cloud service as a child process and aims abusive requests at it over loopback HTTP,
 * then checks what each one changed. initTestCase must run first: it starts the service, creates
 * two accounts, and stores desktop tokens and browser cookies that every later slot reads.
 * Requests are built with rawHttpRequest and sent with rawHttpExchange, sometimes from a chosen
 * 127.0.x.y source address. After each attack, verifyTyped requires a typed JSON answer below 500,
 * and verifyIntact checks that the process, the accounts and m_annToken survived and that no shell
 * command ran. The password-guessing slot moves the service clock to the start of a counting
 * window before it counts refusals.
 */
#include "cloudserviceprocess.h"
#include "rawhttpexchange.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// The service under attack from loopback clients: hostile text in every body field, path part
// and query value; sync names that try to climb out; oversize requests; idle and slow
// connections; credentials replayed after they were revoked; a second account reaching for the
// first one's device, commands and settings; and guessing passwords. Every request goes to
// 127.0.0.x, and every loop is bounded.
class tst_CloudAbuse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Each _data slot fills the QTest table that the slot of the same name then runs once per row;
    // slots without a _data partner run once.
    void hostileTextInBodyFields_data();
    void hostileTextInBodyFields();
    void hostileTextInPathsAndQueries_data();
    void hostileTextInPathsAndQueries();
    void numbersOutOfRange_data();
    void numbersOutOfRange();
    void syncNamesStayWithinTheAccount_data();
    void syncNamesStayWithinTheAccount();
    void oversizeRequests_data();
    void oversizeRequests();
    void idleConnectionsDoNotStarveOthers();
    void slowSendersAreCutOff_data();
    void slowSendersAreCutOff();
    void revokedCredentialsOpenNothing_data();
    void revokedCredentialsOpenNothing();
    void secondAccountReachesNothing_data();
    void secondAccountReachesNothing();
    void passwordGuessingIsLimitedPerAddress();

private:
    // Builds one raw header line; the token is sent as Latin-1 bytes as it stands.
    QByteArray bearer(const QString &token) const { return "Authorization: Bearer " + token.toLatin1(); }
    // Headers for the browser-facing /web/ paths: the request header the service asks browser
    // calls to carry, plus the session cookie from browserSignIn.
    QList<QByteArray> browserHeaders(const QString &cookie) const
    {
        return {"X-Veltrix-Request: 1", "Cookie: " + cookie.toLatin1()};
    }
    // Sign-ins from an address of their own (127.0.0.x), so that the per-address limit on
    // sign-ins stays with the test that is about it.
    QHostAddress nextSource();
    QString signIn(const QString &email, const QString &cid, QString *refreshToken = nullptr);
    QString browserSignIn(const QString &email);
    QString freshCommand();
    void verifyTyped(const RawHttpReply &r, const QString &type, const QByteArray &what);
    void verifyIntact();

    // Created and started in initTestCase; cleanupTestCase stops it only if it was created.
    std::unique_ptr<CloudServiceProcess> m_service;
    // Holds the marker path and the mailbox the mail command appends to; both go away with the
    // directory.
    QTemporaryDir m_scratch;
    QString m_marker;     // a file that only a command run from hostile text would create
    QString m_annToken;   // Ann's desktop, its device bound
    QString m_annCookie;  // Ann's browser
    QString m_bobToken;   // Bob's desktop, its own device bound
    QString m_bobCookie;
    // Counter behind nextSource; each call uses it and then moves it on by one.
    int m_nextSource = 10;
};

namespace {

// Both accounts share this password, and every sign-in helper sends it.
const QString kPassword = QStringLiteral("abuse password");
const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
const QString kAnnCid = QStringLiteral("65a1b2c3-00ff-0001-a01e-a1b2c3d4e5f6");
const QString kBobCid = QStringLiteral("65a1b2c3-00ff-0001-a01e-b0b0b0b0b0b0");
const QByteArray kSession = "0123456789abcdef0123456789abcdef";

// JSON text of a string value; raw bytes are put in as they are (for text that is not UTF-8).
QByteArray jsonString(const QByteArray &text, bool raw)
{
    if (raw)
        return '"' + text + '"';
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromUtf8(text)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// One entry of the hostile catalogue; name is the data label used in every failure message.
struct Hostile
{
    const char *name;
    QByteArray text;
    bool raw; // bytes that are no valid UTF-8, written into the JSON text unescaped
};

// {marker} stands for the path of the marker file.
const std::vector<Hostile> &hostileTexts()
{
    // Built on first use and shared by both hostile-text slots; each slot copies an entry's text
    // before it substitutes {marker}.
    static const std::vector<Hostile> texts = {
        {"sql quote", "' OR '1'='1' --", false},
        {"sql statement", "x'); DROP TABLE users; --", false},
        {"sql double quote", "\" OR \"\"=\"", false},
        {"sql union", "1 UNION SELECT email, password_hash FROM users", false},
        {"shell substitution", "$(touch {marker})", false},
        {"shell backticks", "`touch {marker}`", false},
        {"shell separator", "x; touch {marker} #", false},
        {"shell pipe", "x | touch {marker}", false},
        {"path climb", "../../../../../../etc/passwd", false},
        {"windows path climb", "..\\..\\..\\windows\\win.ini", false},
        {"escaped NUL", QByteArray("a\0b", 3), false},
        {"header break", "x\r\nX-Injected: 1", false},
        {"overlong slash", "\xC0\xAF", true},
        {"overlong dot dot slash", "\xC0\xAE\xC0\xAE\xC0\xAF", true},
        {"overlong three bytes", "\xE0\x80\xAF", true},
        {"five-byte form", "\xF8\x88\x80\x80\x80", true},
        {"lone surrogate", "\xED\xA0\x80", true},
        {"long text", QByteArray(100000, 'A'), false},
    };
    return texts;
}

} // namespace

// Order matters: users must exist before sign-in, and each desktop token must exist before its
// device can be bound with it.
void tst_CloudAbuse::initTestCase()
{
    // The marker and mailbox paths live in this directory, so nothing can run without it.
    QVERIFY(m_scratch.isValid());
    m_marker = m_scratch.filePath(QStringLiteral("marker"));
    m_service = std::make_unique<CloudServiceProcess>(QStringLiteral(VTX_CLOUD_BINARY));
    // A mail command, so that hostile addresses reach the one place where the service runs a shell.
    const QString mailbox = m_scratch.filePath(QStringLiteral("mailbox"));
    // The service gets a shell mail command that appends to the mailbox file, and a 3-second
    // request time-out; the idle and slow-sender slots wait for that time-out to close
    // connections.
    QVERIFY(m_service->start({QStringLiteral("--mail-command"), QStringLiteral("cat >> '%1'").arg(mailbox),
                              QStringLiteral("--request-timeout"), QStringLiteral("3")}));
    QVERIFY(m_service->addUser(kAnn, QStringLiteral("ann"), kPassword));
    QVERIFY(m_service->addUser(kBob, QStringLiteral("bob"), kPassword));
    m_annToken = signIn(kAnn, kAnnCid);
    m_bobToken = signIn(kBob, kBobCid);
    QVERIFY(!m_annToken.isEmpty() && !m_bobToken.isEmpty());
    // Binds each desktop token's own cid, so that the kAnn and kBob accounts each own exactly one
    // device before any attack runs.
    for (const auto &[token, cid] : {std::pair{m_annToken, kAnnCid}, std::pair{m_bobToken, kBobCid}}) {
        QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/account/devices/bind"),
                                 {{QStringLiteral("cid"), cid}, {QStringLiteral("device_name"), QStringLiteral("lab-pc")},
                                  {QStringLiteral("client_version"), QStringLiteral("0.1.0")}}, token).status, 200);
    }
    // Browser sessions come after the devices are bound; freshCommand and the /web/ rows use these
    // cookies.
    m_annCookie = browserSignIn(kAnn);
    m_bobCookie = browserSignIn(kBob);
    QVERIFY(!m_annCookie.isEmpty() && !m_bobCookie.isEmpty());
}

void tst_CloudAbuse::cleanupTestCase()
{
    // initTestCase can fail before m_service is created; the stopped service must exit with code
    // 0.
    if (m_service)
        QCOMPARE(m_service->stop(), 0);
}

QHostAddress tst_CloudAbuse::nextSource()
{
    const int n = m_nextSource++;
    return QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + n / 250).arg(1 + n % 250));
}

// Desktop sign-in from a fresh source address with a 10 s time-out. A failed sign-in has no
// access_token, so the result is an empty string, which callers check; the refresh token is
// written out only when a pointer is given.
QString tst_CloudAbuse::signIn(const QString &email, const QString &cid, QString *refreshToken)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), kPassword},
                                                      {QStringLiteral("cid"), cid}})
                                .toJson(QJsonDocument::Compact);
    const RawHttpReply r = rawHttpExchange(m_service->port(), rawHttpRequest("POST", "/api/v3/account/login", body), 10000, nextSource());
    if (refreshToken)
        *refreshToken = r.json.value(QStringLiteral("refresh_token")).toString();
    return r.json.value(QStringLiteral("access_token")).toString();
}

// Sign-in through the browser path, which takes no cid. The result is the first Set-Cookie's
// name=value pair, or empty if the reply sets no cookie.
QString tst_CloudAbuse::browserSignIn(const QString &email)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), kPassword}})
                                .toJson(QJsonDocument::Compact);
    const RawHttpReply r = rawHttpExchange(m_service->port(), rawHttpRequest("POST", "/api/v3/web/login", body, {"X-Veltrix-Request: 1"}),
                                           10000, nextSource());
    // Worked example: the line "Set-Cookie: name=value; Path=/" loses its 11-character
    // "set-cookie:" prefix, is trimmed (this also drops a trailing \r), and is cut at the first
    // ';' to give "name=value". Without a ';', indexOf gives -1 and left(-1) keeps the whole
    // value.
    for (const QByteArray &line : r.head.split('\n')) {
        if (line.toLower().startsWith("set-cookie:")) {
            const QByteArray value = line.mid(11).trimmed();
            return QString::fromLatin1(value.left(value.indexOf(';')));
        }
    }
    return {};
}

// A command from Ann's browser to Ann's device, still waiting for it.
QString tst_CloudAbuse::freshCommand()
{
    const QByteArray body = R"({"command":"send_text","port_key":"ser-0","payload":{"text":"AT","line_ending":"crlf"}})";
    const RawHttpReply r = rawHttpExchange(m_service->port(),
                                           rawHttpRequest("POST", "/api/v3/web/devices/" + kAnnCid.toLatin1() + "/commands", body,
                                                          browserHeaders(m_annCookie)));
    return r.json.value(QStringLiteral("command")).toObject().value(QStringLiteral("command_id")).toString();
}

// Passes only a status from 200 to 499 whose JSON has a "type" equal to the expected one and a
// boolean "status". Failure messages carry the first 200 bytes of the body, labelled with what.
void tst_CloudAbuse::verifyTyped(const RawHttpReply &r, const QString &type, const QByteArray &what)
{
    QVERIFY2(r.status >= 200 && r.status < 500, QByteArray(what + ": status " + QByteArray::number(r.status) + ' ' + r.body.left(200)).constData());
    QVERIFY2(r.json.value(QStringLiteral("type")).toString() == type, QByteArray(what + ": " + r.body.left(200)).constData());
    QVERIFY2(r.json.value(QStringLiteral("status")).isBool(), QByteArray(what + ": " + r.body.left(200)).constData());
}

// The service still runs, its accounts are all there, nothing ran a command.
void tst_CloudAbuse::verifyIntact()
{
    QVERIFY(m_service->isRunning());
    // Only shell text that ran would create the marker; no request here creates that file.
    QVERIFY2(!QFile::exists(m_marker), "hostile text ran a command");
    QString users;
    // Uses the service's admin command rather than HTTP; user names are matched as substrings of
    // its printed list.
    QCOMPARE(m_service->admin({QStringLiteral("user"), QStringLiteral("list")}, {}, &users), 0);
    QVERIFY2(users.contains(kAnn) && users.contains(kBob), qPrintable(users));
    QCOMPARE(rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/api/v3/account/me", {}, {bearer(m_annToken)})).status, 200);
}

void tst_CloudAbuse::hostileTextInBodyFields_data()
{
    // A JSON body with @ where the hostile string goes; the reply type; who calls; whether a
    // success would mean the hostile text got someone in.
    QTest::addColumn<QByteArray>("method");
    // A '@' in the body marks where the hostile JSON string goes; every '@' in the body gets the
    // same text.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("caller"); // "", "ann", "ann spare" (a token of its own), "ann browser"
    // When true, a reply whose "status" is true fails the row. When false, any typed answer
    // passes, because that field may legitimately take free text.
    QTest::addColumn<bool>("mustFail");

    const QByteArray cid = kAnnCid.toLatin1();
    // Template events body for one rx event. Rows swap one quoted value, quotes included, for '@',
    // since jsonString supplies its own quotes.
    const QByteArray ev = R"({"cid":")" + cid + R"(","events":[{"port_key":"ser-0","event_type":"rx","payload_text":"t","seq":1,"client_time":1}]})";
    // Local row type; its fields line up with the columns above, in order.
    struct Row { const char *name; QByteArray method, path, body; const char *type, *caller; bool mustFail; };
    const Row rows[] = {
        {"code: email", "POST", "/api/v3/account/register/code", R"({"email":@})", "account", "", true},
        {"register: email", "POST", "/api/v3/account/register", R"({"email":@,"username":"x","password":"long enough","code":"123456"})", "account", "", true},
        {"register: username", "POST", "/api/v3/account/register", R"({"email":"new@example.org","username":@,"password":"long enough","code":"123456"})", "account", "", true},
        {"register: code", "POST", "/api/v3/account/register", R"({"email":"new@example.org","username":"x","password":"long enough","code":@})", "account", "", true},
        {"sign-in: email", "POST", "/api/v3/account/login", R"({"email":@,"password":"abuse password","cid":"c"})", "account", "", true},
        {"sign-in: password", "POST", "/api/v3/account/login", R"({"email":"ann@example.org","password":@,"cid":"c"})", "account", "", true},
        {"sign-in: cid and name", "POST", "/api/v3/account/login", R"({"email":"nobody@example.org","password":"x","cid":@,"device_name":@,"client_version":@})", "account", "", true},
        {"refresh: token", "POST", "/api/v3/account/token/refresh", R"({"refresh_token":@})", "account", "", true},
        {"sign-out: token", "POST", "/api/v3/account/logout", R"({"refresh_token":@})", "account", "ann spare", false},
        {"bind: cid", "POST", "/api/v3/account/devices/bind", R"({"cid":@,"device_name":"pc","client_version":"1"})", "account", "ann", false},
        {"bind: name and version", "POST", "/api/v3/account/devices/bind", R"({"cid":")" + cid + R"(","device_name":@,"client_version":@})", "account", "ann", false},
        // A client id is any printable text without spaces: the bind row above may have made
        // some of these texts ids of Ann's own devices, which she may then use.
        {"heartbeat: cid", "POST", "/api/v3/console/heartbeat", R"({"cid":@,"session_id":"s"})", "console", "ann", false},
        {"heartbeat: fields", "POST", "/api/v3/console/heartbeat", R"({"cid":")" + cid + R"(","session_id":@,"version":@,"hostname":@})", "console", "ann", false},
        {"snapshot: port", "POST", "/api/v3/console/ports/snapshot", R"({"cid":")" + cid + R"(","ports":[{"port_key":@,"name":@,"type":@}]})", "console", "ann", false},
        {"result: fields", "POST", "/api/v3/console/commands/nothing/result", R"({"cid":")" + cid + R"(","status":@,"error_code":@,"message":@})", "console", "ann", true},
        {"events: port key", "POST", "/api/v3/console/events", QByteArray(ev).replace(R"("ser-0")", "@"), "console", "ann", true},
        {"events: type", "POST", "/api/v3/console/events", QByteArray(ev).replace(R"("rx")", "@"), "console", "ann", true},
        {"events: text", "POST", "/api/v3/console/events", QByteArray(ev).replace(R"("t")", "@"), "console", "ann", false},
        {"sync: payload", "PUT", "/api/v3/sync/items/settings/hostile", R"({"payload":{"v":@,@:1}})", "sync", "ann", false},
        {"browser sign-in: email", "POST", "/api/v3/web/login", R"({"email":@,"password":"abuse password"})", "account", "", true},
        {"browser sign-in: password", "POST", "/api/v3/web/login", R"({"email":"ann@example.org","password":@})", "account", "", true},
        {"browser register: fields", "POST", "/api/v3/web/register", R"({"email":@,"username":@,"password":@,"code":@})", "account", "", true},
        {"browser command: kind", "POST", "/api/v3/web/devices/" + cid + "/commands", R"({"command":@,"port_key":"ser-0","payload":{}})", "console", "ann browser", true},
        {"browser command: port", "POST", "/api/v3/web/devices/" + cid + "/commands", R"({"command":"send_text","port_key":@,"payload":{"text":"x"}})", "console", "ann browser", true},
        {"browser command: text", "POST", "/api/v3/web/devices/" + cid + "/commands", R"({"command":"send_text","port_key":"ser-0","payload":{"text":@,"line_ending":@}})", "console", "ann browser", false},
        {"browser command: hex", "POST", "/api/v3/web/devices/" + cid + "/commands", R"({"command":"send_hex","port_key":"ser-0","payload":{"hex":@}})", "console", "ann browser", false},
    };
    // Text columns are turned into QString here because the row type holds them as C strings.
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.method << row.path << row.body << QString::fromLatin1(row.type) << QString::fromLatin1(row.caller) << row.mustFail;
}

void tst_CloudAbuse::hostileTextInBodyFields()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, type);
    QFETCH(QString, caller);
    QFETCH(bool, mustFail);

    // Picks credentials by the caller column. An empty caller sends only the browser request
    // header, with no token or cookie.
    QList<QByteArray> headers;
    if (caller == QLatin1String("ann"))
        headers << bearer(m_annToken);
    else if (caller == QLatin1String("ann spare"))
        headers << bearer(signIn(kAnn, QStringLiteral("spare")));
    else if (caller == QLatin1String("ann browser"))
        headers << browserHeaders(m_annCookie);
    else
        headers << "X-Veltrix-Request: 1";
    // Eighteen texts per row; the service must answer each one on its own connection.
    for (const Hostile &h : hostileTexts()) {
        // Sign-in guesses come from addresses of their own, so that the limit on guesses
        // does not answer in place of the handler.
        const QHostAddress from = nextSource();
        QByteArray text = h.text;
        // Worked example: "$(touch {marker})" becomes "$(touch <marker path>)", so any shell that
        // ran it would create the file verifyIntact looks for.
        text.replace("{marker}", m_marker.toUtf8());
        // The row's body is copied before replacement because the fetched template has to serve
        // every text.
        const QByteArray request = rawHttpRequest(method, path, QByteArray(body).replace("@", jsonString(text, h.raw)), headers);
        const RawHttpReply r = rawHttpExchange(m_service->port(), request, 10000, from);
        verifyTyped(r, type, h.name);
        if (mustFail)
            QVERIFY2(!r.json.value(QStringLiteral("status")).toBool(), QByteArray(QByteArray(h.name) + " was accepted: " + r.body.left(200)).constData());
    }
    // Checked once per row, after all eighteen texts have been sent.
    verifyIntact();
}

void tst_CloudAbuse::hostileTextInPathsAndQueries_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("type");
    // True sends Ann's browser cookie; false sends her desktop bearer token.
    QTest::addColumn<bool>("browser");

    const QByteArray cid = kAnnCid.toLatin1();
    const QByteArray payload = R"({"payload":{"v":1}})";
    QTest::newRow("sync list namespace") << QByteArray("GET") << QByteArray("/api/v3/sync/items?namespace=@") << QByteArray() << "sync" << false;
    QTest::newRow("sync namespace") << QByteArray("PUT") << QByteArray("/api/v3/sync/items/@/key") << payload << "sync" << false;
    QTest::newRow("sync key") << QByteArray("PUT") << QByteArray("/api/v3/sync/items/settings/@") << payload << "sync" << false;
    QTest::newRow("poll cid") << QByteArray("GET") << QByteArray("/api/v3/console/commands/poll?cid=@&limit=16") << QByteArray() << "console" << false;
    // The limit is the hostile part here, while the cid is Ann's real one, so this row can hand
    // the fresh command to her device.
    QTest::newRow("poll limit") << QByteArray("GET") << "/api/v3/console/commands/poll?cid=" + cid + "&limit=@" << QByteArray() << "console" << false;
    QTest::newRow("result command id") << QByteArray("POST") << QByteArray("/api/v3/console/commands/@/result")
                                       << R"({"cid":")" + cid + R"(","status":"succeeded"})" << "console" << false;
    QTest::newRow("browser device") << QByteArray("GET") << QByteArray("/api/v3/web/devices/@") << QByteArray() << "console" << true;
    QTest::newRow("browser traffic device") << QByteArray("GET") << QByteArray("/api/v3/web/devices/@/traffic") << QByteArray() << "console" << true;
    // Both '@' slots receive the same encoded text.
    QTest::newRow("browser traffic cursor") << QByteArray("GET") << "/api/v3/web/devices/" + cid + "/traffic?after=@&limit=@" << QByteArray() << "console" << true;
    QTest::newRow("browser command device") << QByteArray("POST") << QByteArray("/api/v3/web/devices/@/commands")
                                            << QByteArray(R"({"command":"send_text","port_key":"ser-0","payload":{"text":"x"}})") << "console" << true;
    QTest::newRow("browser command state") << QByteArray("GET") << QByteArray("/api/v3/web/commands/@") << QByteArray() << "console" << true;
}

void tst_CloudAbuse::hostileTextInPathsAndQueries()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(QString, type);
    QFETCH(bool, browser);

    // Picks Ann's cookie or her bearer token for the row.
    const QList<QByteArray> headers = browser ? browserHeaders(m_annCookie) : QList<QByteArray>{bearer(m_annToken)};
    // A pending command made before the attacks, so the check after them can show that nothing
    // hostile finished it.
    const QString commandId = freshCommand();
    QVERIFY(!commandId.isEmpty());
    for (const Hostile &h : hostileTexts()) {
        // Worked example: the 100000-byte "long text" is cut to 2000 bytes; the shorter texts pass
        // through unchanged.
        QByteArray text = h.text.left(2000); // a path stays within what a server takes in one line
        text.replace("{marker}", m_marker.toUtf8());
        // Unreserved bytes stay as they are and everything else is escaped. For example "../"
        // becomes "..%2F", so the path-climb texts arrive as single encoded path parts.
        const QByteArray encoded = text.toPercentEncoding();
        const RawHttpReply r = rawHttpExchange(m_service->port(), rawHttpRequest(method, QByteArray(target).replace("@", encoded), body, headers));
        verifyTyped(r, type, h.name);
    }
    // Ann's command is untouched by all of it: still waiting, or handed to her device by a poll
    // of her own (the "poll limit" row), never finished by hostile text.
    const RawHttpReply state = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/api/v3/web/commands/" + commandId.toLatin1(), {},
                                                                                 browserHeaders(m_annCookie)));
    const QString commandState = state.json.value(QStringLiteral("command")).toObject().value(QStringLiteral("state")).toString();
    // "delivered" is accepted because a poll on Ann's own cid may have handed the command over;
    // any other state, or an empty one, fails.
    QVERIFY2(commandState == QLatin1String("pending") || commandState == QLatin1String("delivered"), qPrintable(commandState));
    verifyIntact();
}

void tst_CloudAbuse::numbersOutOfRange_data()
{
    // Numbers no integer holds, where the service expects one; status: the answer wanted.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Both seq and client_time take the row's number, because replace fills every '@'.
    const QByteArray events = R"({"cid":")" + kAnnCid.toLatin1() + R"(","events":[{"port_key":"ser-0","event_type":"rx","payload_text":"n","seq":@,"client_time":@}]})";
    QTest::newRow("event numbers 1e300") << QByteArray("POST") << QByteArray("/api/v3/console/events") << QByteArray(events).replace("@", "1e300") << 200;
    QTest::newRow("event numbers -1e300") << QByteArray("POST") << QByteArray("/api/v3/console/events") << QByteArray(events).replace("@", "-1e300") << 200;
    QTest::newRow("event numbers 0.5") << QByteArray("POST") << QByteArray("/api/v3/console/events") << QByteArray(events).replace("@", "0.5") << 200;
    // The event rows expect their numbers to be taken (200), but these three expect a
    // base_revision of 1e300, -1 or 1.5 to be refused with 400.
    QTest::newRow("base revision 1e300") << QByteArray("PUT") << QByteArray("/api/v3/sync/items/settings/numbers")
                                         << QByteArray(R"({"base_revision":1e300,"payload":{}})") << 400;
    QTest::newRow("base revision -1") << QByteArray("PUT") << QByteArray("/api/v3/sync/items/settings/numbers")
                                      << QByteArray(R"({"base_revision":-1,"payload":{}})") << 400;
    QTest::newRow("base revision 1.5") << QByteArray("PUT") << QByteArray("/api/v3/sync/items/settings/numbers")
                                       << QByteArray(R"({"base_revision":1.5,"payload":{}})") << 400;
    // Twenty nines, about 1e20, is more than the 64-bit maximum of about 1.8e19; the row still
    // expects a normal 200 answer.
    QTest::newRow("poll limit past int") << QByteArray("GET") << "/api/v3/console/commands/poll?cid=" + kAnnCid.toLatin1() + "&limit=99999999999999999999"
                                         << QByteArray() << 200;
    // A cursor far past any integer and a negative limit; the row still expects 200.
    QTest::newRow("traffic cursor past int") << QByteArray("GET") << "/api/v3/web/devices/" + kAnnCid.toLatin1() + "/traffic?after=1e300&limit=-5"
                                             << QByteArray() << 200;
}

void tst_CloudAbuse::numbersOutOfRange()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Paths under /web/ only take the browser cookie, and the rest take the bearer token.
    const QList<QByteArray> headers = target.contains("/web/") ? browserHeaders(m_annCookie) : QList<QByteArray>{bearer(m_annToken)};
    const RawHttpReply r = rawHttpExchange(m_service->port(), rawHttpRequest(method, target, body, headers));
    QVERIFY2(r.status == status, QByteArray(QByteArray::number(r.status) + ' ' + r.body.left(200)).constData());
    // Even refusals must carry a non-empty "type".
    QVERIFY(!r.json.value(QStringLiteral("type")).toString().isEmpty());
    verifyIntact();
}

void tst_CloudAbuse::syncNamesStayWithinTheAccount_data()
{
    // The path part as sent (percent-encoded where a client would) and the name it decodes to.
    QTest::addColumn<QByteArray>("part");
    // Each part is tried both as a namespace and as an item key.
    QTest::newRow("dot") << QByteArray(".");
    QTest::newRow("dot dot") << QByteArray("..");
    QTest::newRow("encoded dot dot") << QByteArray("%2e%2e");
    QTest::newRow("encoded slash climb") << QByteArray("..%2f..%2fsettings");
    QTest::newRow("encoded backslash climb") << QByteArray("..%5c..%5csettings");
    QTest::newRow("overlong dot dot") << QByteArray("%c0%ae%c0%ae");
    QTest::newRow("NUL in the name") << QByteArray("settings%00.json");
    QTest::newRow("absolute path") << QByteArray("%2fetc%2fpasswd");
}

void tst_CloudAbuse::syncNamesStayWithinTheAccount()
{
    QFETCH(QByteArray, part);
    const QByteArray annBody = R"({"payload":{"owner":"ann"}})";
    // Ann's real item (stored by the first row; the later ones find it there).
    const int annStored = rawHttpExchange(m_service->port(), rawHttpRequest("PUT", "/api/v3/sync/items/settings/default", annBody,
                                                                            {bearer(m_annToken)})).status;
    QVERIFY(annStored == 200 || annStored == 409);
    const QByteArray bobBody = R"({"payload":{"owner":"bob"}})";
    // Worked example: part ".." gives "/api/v3/sync/items/../default" and
    // "/api/v3/sync/items/settings/..".
    for (const QByteArray &target : {"/api/v3/sync/items/" + part + "/default", "/api/v3/sync/items/settings/" + part}) {
        const RawHttpReply r = rawHttpExchange(m_service->port(), rawHttpRequest("PUT", target, bobBody, {bearer(m_bobToken)}));
        verifyTyped(r, QStringLiteral("sync"), target);
        // Worked example: "%2e%2e" as the namespace decodes to "..". The item comes back as
        // "../default", and both sides decode to "/api/v3/sync/items/../default", so the names
        // match.
        if (r.status == 200) {
            // Taken as a literal name of Bob's own: it must read back as exactly what was sent.
            const QJsonObject item = r.json.value(QStringLiteral("item")).toObject();
            const QString name = item.value(QStringLiteral("namespace")).toString() + u'/' + item.value(QStringLiteral("item_key")).toString();
            QCOMPARE(QByteArray("/api/v3/sync/items/") + QByteArray::fromPercentEncoding(name.toUtf8()),
                     QByteArray::fromPercentEncoding(target));
        } else {
            // Refused as a name (400), as no path of the service (an encoded slash, 404), or
            // already there from an earlier row with the same decoded name (409).
            QVERIFY2(r.status == 400 || r.status == 404 || r.status == 409, QByteArray::number(r.status).constData());
        }
    }
    // Ann's item still holds Ann's payload; Bob's names hold nothing of Ann's.
    const RawHttpReply ann = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/api/v3/sync/items?namespace=settings", {},
                                                                               {bearer(m_annToken)}));
    // Ann's listing must still hold "default" with owner "ann", which a write by Bob that climbed
    // into her names would have overwritten.
    bool annFound = false;
    for (const QJsonValue &v : ann.json.value(QStringLiteral("items")).toArray()) {
        if (v.toObject().value(QStringLiteral("item_key")).toString() == QLatin1String("default")) {
            annFound = true;
            QCOMPARE(v.toObject().value(QStringLiteral("payload")).toObject().value(QStringLiteral("owner")).toString(), QStringLiteral("ann"));
        }
    }
    QVERIFY(annFound);
    // Lists every namespace of Bob's; each item must carry his own owner marker.
    const RawHttpReply bob = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/api/v3/sync/items", {}, {bearer(m_bobToken)}));
    for (const QJsonValue &v : bob.json.value(QStringLiteral("items")).toArray())
        QCOMPARE(v.toObject().value(QStringLiteral("payload")).toObject().value(QStringLiteral("owner")).toString(), QStringLiteral("bob"));
    verifyIntact();
}

void tst_CloudAbuse::oversizeRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // 300 KiB is 307200 bytes, plus the JSON around it, which is past the 262144 bytes of 256 KiB;
    // the row expects 413.
    const QByteArray big(300 * 1024, 'x');
    const QByteArray events = R"({"cid":")" + kAnnCid.toLatin1() + R"(","events":[{"port_key":"ser-0","event_type":"rx","payload_text":")"
                              + big + R"(","seq":1,"client_time":1}]})";
    // The token placeholder is filled in by oversizeRequests, so the request is authorised and
    // only its size is wrong.
    QTest::newRow("events body over 256 KiB") << rawHttpRequest("POST", "/api/v3/console/events", events, {"Authorization: Bearer @"}) << 413;
    // Claims 10,000,000,000 bytes but sends only "{}". The 413 has to come from the header alone,
    // since the rest of the body never arrives.
    QTest::newRow("length claims 10 GB") << QByteArray("POST /api/v3/account/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                                       "Content-Length: 10000000000\r\n\r\n{}") << 413;
    QByteArray chunked = "PUT /api/v3/sync/items/a/b HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Twenty chunks of 0x10000 (65536) bytes make 1,310,720 bytes, about 1.25 MiB. The row expects
    // 411, a refusal of the chunked body as a whole.
    for (int i = 0; i < 20; ++i)
        chunked += "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
    QTest::newRow("chunked body over 1 MiB") << chunked + "0\r\n\r\n" << 411;
    // One header line of 65536 bytes plus its name.
    QTest::newRow("header line of 64 KiB") << rawHttpRequest("GET", "/api/v3/account/me", {}, {"X-Long: " + QByteArray(64 * 1024, 'h')}) << 400;
    QList<QByteArray> many;
    // Two thousand small header lines, each one well formed.
    for (int i = 0; i < 2000; ++i)
        many << "X-Many-" + QByteArray::number(i) + ": y";
    QTest::newRow("2000 header lines") << rawHttpRequest("GET", "/api/v3/account/me", {}, many) << 400;
    QTest::newRow("path of 64 KiB") << rawHttpRequest("GET", "/api/v3/web/devices/" + QByteArray(64 * 1024, 'd'), {}, {}) << 400;
}

void tst_CloudAbuse::oversizeRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    // Only the first row holds the placeholder; the other requests pass through unchanged.
    request.replace("Bearer @", "Bearer " + m_annToken.toLatin1());
    // 15 s rather than 10 s, to leave room for writing the larger requests.
    const RawHttpReply r = rawHttpExchange(m_service->port(), request, 15000);
    // An exact match is required, except that rows expecting 400 accept any other 4xx apart from
    // 404. Worked example: 413 or 431 passes there, while 404 or 200 fails.
    QVERIFY2(r.status == status || (status == 400 && r.status >= 400 && r.status < 500 && r.status != 404),
             QByteArray(QByteArray::number(r.status) + ' ' + r.body.left(200)).constData());
    verifyIntact();
}

// Far more idle connections than worker threads: others are still answered at once, and the
// idle ones are closed once the request time-out has passed.
void tst_CloudAbuse::idleConnectionsDoNotStarveOthers()
{
    // Each socket connects and never sends a byte.
    constexpr int kIdle = 300;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), m_service->port());
    }
    for (auto &s : idle)
        QVERIFY(s->state() == QAbstractSocket::ConnectedState || s->waitForConnected(10000));
    // A request behind 300 idle connections: answered well before any of them times out.
    const RawHttpReply r = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/healthz"), 2500);
    QVERIFY2(r.status == 200, "the service did not answer behind idle connections");
    // qWaitFor runs the event loop, which lets each socket see the service close it. All 300 must
    // be unconnected within 20 s.
    QVERIFY(QTest::qWaitFor([&] {
        for (auto &s : idle) {
            if (s->state() != QAbstractSocket::UnconnectedState)
                return false;
        }
        return true;
    }, 20000));
    verifyIntact();
}

void tst_CloudAbuse::slowSendersAreCutOff_data()
{
    // What each slow sender sends at once, then one more byte every 200 ms.
    QTest::addColumn<QByteArray>("start");
    // The header never ends, because no blank line is ever sent.
    QTest::newRow("header a byte at a time") << QByteArray("GET /healthz HTTP/1.1\r\nX-Slow: ");
    // At one byte per 200 ms, or 5 bytes a second, the promised 100000-byte body would take 20000
    // s to finish, so only the request time-out can end it.
    QTest::newRow("body a byte at a time") << QByteArray("POST /api/v3/account/login HTTP/1.1\r\nHost: x\r\n"
                                                         "Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n{\"x\":\"");
}

// More slow senders than worker threads: the service keeps answering others and closes each
// slow sender once the request time-out has passed, however steadily it trickles.
void tst_CloudAbuse::slowSendersAreCutOff()
{
    QFETCH(QByteArray, start);
    // Each sender is connected before the loop and has its opening bytes written at once.
    constexpr int kSlow = 48;
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), m_service->port());
        QVERIFY(slow.back()->waitForConnected(5000));
        slow.back()->write(start);
    }
    QElapsedTimer sinceStart;
    sinceStart.start();
    bool answered = false;
    int open = kSlow;
    // Bounded: the request time-out is 3 s; after 20 s the test gives up.
    while (open > 0 && sinceStart.elapsed() < 20000) {
        for (auto &s : slow) {
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write("x");
        }
        // The probe starts after 1 s so that the senders are already trickling, and it repeats
        // each pass until one probe gets 200.
        if (!answered && sinceStart.elapsed() > 1000)
            answered = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/healthz"), 2000).status == 200;
        QTest::qWait(200); // the trickle's own pace, not a wait for the service
        // Recounted from the socket states after the wait, so the loop ends as soon as the service
        // has closed every sender.
        open = 0;
        for (auto &s : slow)
            open += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    QVERIFY2(answered, "the service did not answer others while slow senders trickled");
    QVERIFY2(open == 0, qPrintable(QStringLiteral("%1 slow senders still connected after 20 s").arg(open)));
    verifyIntact();
}

void tst_CloudAbuse::revokedCredentialsOpenNothing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("browser");

    const QByteArray cid = kAnnCid.toLatin1();
    // A body with only Ann's cid, enough to reach the handlers behind authorisation.
    const QByteArray withCid = R"({"cid":")" + cid + R"("})";
    QTest::newRow("account") << QByteArray("GET") << QByteArray("/api/v3/account/me") << QByteArray() << false;
    QTest::newRow("quota") << QByteArray("GET") << QByteArray("/api/v3/cloud/quota") << QByteArray() << false;
    QTest::newRow("bind") << QByteArray("POST") << QByteArray("/api/v3/account/devices/bind") << withCid << false;
    QTest::newRow("sync list") << QByteArray("GET") << QByteArray("/api/v3/sync/items") << QByteArray() << false;
    QTest::newRow("sync store") << QByteArray("PUT") << QByteArray("/api/v3/sync/items/settings/default") << QByteArray(R"({"payload":{}})") << false;
    QTest::newRow("heartbeat") << QByteArray("POST") << QByteArray("/api/v3/console/heartbeat") << withCid << false;
    QTest::newRow("snapshot") << QByteArray("POST") << QByteArray("/api/v3/console/ports/snapshot") << R"({"cid":")" + cid + R"(","ports":[]})" << false;
    QTest::newRow("poll") << QByteArray("GET") << "/api/v3/console/commands/poll?cid=" + cid << QByteArray() << false;
    QTest::newRow("events") << QByteArray("POST") << QByteArray("/api/v3/console/events") << R"({"cid":")" + cid + R"(","events":[]})" << false;
    QTest::newRow("result") << QByteArray("POST") << QByteArray("/api/v3/console/commands/@/result") << R"({"cid":")" + cid + R"(","status":"succeeded"})" << false;
    QTest::newRow("browser account") << QByteArray("GET") << QByteArray("/api/v3/web/account") << QByteArray() << true;
    QTest::newRow("browser quota") << QByteArray("GET") << QByteArray("/api/v3/web/quota") << QByteArray() << true;
    QTest::newRow("browser devices") << QByteArray("GET") << QByteArray("/api/v3/web/devices") << QByteArray() << true;
    QTest::newRow("browser device") << QByteArray("GET") << "/api/v3/web/devices/" + cid << QByteArray() << true;
    QTest::newRow("browser traffic") << QByteArray("GET") << "/api/v3/web/devices/" + cid + "/traffic" << QByteArray() << true;
    QTest::newRow("browser command") << QByteArray("POST") << "/api/v3/web/devices/" + cid + "/commands"
                                     << QByteArray(R"({"command":"send_text","port_key":"ser-0","payload":{"text":"x"}})") << true;
    // The '@' in command paths becomes a fresh command id in revokedCredentialsOpenNothing.
    QTest::newRow("browser command state") << QByteArray("GET") << QByteArray("/api/v3/web/commands/@") << QByteArray() << true;
}

// Credentials taken before they were revoked open nothing: an access token after sign-out, one
// whose refresh family was revoked because an old refresh token came back, a browser cookie
// after its sign-out.
void tst_CloudAbuse::revokedCredentialsOpenNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(bool, browser);
    // A command is created for every row, including rows whose target has no '@'.
    target.replace("@", freshCommand().toLatin1());

    const auto call = [&](const QList<QByteArray> &headers) {
        return rawHttpExchange(m_service->port(), rawHttpRequest(method, target, body, headers));
    };
    if (browser) {
        const QString cookie = browserSignIn(kAnn);
        // The check before revocation asks only for "not 401", since the row's body may still be
        // refused for other reasons.
        QVERIFY(call(browserHeaders(cookie)).status != 401);
        // The sign-out uses the same cookie, and afterwards that cookie must get 401 with a typed
        // body.
        QCOMPARE(rawHttpExchange(m_service->port(), rawHttpRequest("POST", "/api/v3/web/logout", "{}", browserHeaders(cookie))).status, 200);
        const RawHttpReply replay = call(browserHeaders(cookie));
        QCOMPARE(replay.status, 401);
        QVERIFY(!replay.json.value(QStringLiteral("type")).toString().isEmpty());
        return;
    }

    // After sign-out.
    QString refresh;
    // A separate desktop sign-in on Ann's cid, so that revoking it does not touch m_annToken.
    const QString signedOut = signIn(kAnn, kAnnCid, &refresh);
    QVERIFY(call({bearer(signedOut)}).status != 401);
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/account/logout"), {{QStringLiteral("refresh_token"), refresh}}, signedOut).status,
             200);
    QCOMPARE(call({bearer(signedOut)}).status, 401);

    // After an old refresh token came back: the whole family is revoked, the newest access too.
    const QString first = signIn(kAnn, kAnnCid, &refresh);
    const CloudServiceProcess::Reply rotated = m_service->call("POST", QStringLiteral("/api/v3/account/token/refresh"),
                                                               {{QStringLiteral("refresh_token"), refresh}});
    const QString newest = rotated.json.value(QStringLiteral("access_token")).toString();
    QVERIFY(!newest.isEmpty());
    QVERIFY(call({bearer(newest)}).status != 401);
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/account/token/refresh"), {{QStringLiteral("refresh_token"), refresh}}).status, 401);
    QCOMPARE(call({bearer(newest)}).status, 401);
    QCOMPARE(call({bearer(first)}).status, 401);
}

void tst_CloudAbuse::secondAccountReachesNothing_data()
{
    // Bob, signed in for real with a device of his own, tries Ann's device and command ids.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("browser");
    // The answer expected for Bob's request: 409 to rebind, 403 to act as Ann's device, 404 for
    // Ann's ids through the browser or for her command answered as Bob's device, and 401 for the
    // last row.
    QTest::addColumn<int>("status");

    const QByteArray ann = kAnnCid.toLatin1();
    const QByteArray bob = kBobCid.toLatin1();
    QTest::newRow("bind Ann's device") << QByteArray("POST") << QByteArray("/api/v3/account/devices/bind") << R"({"cid":")" + ann + R"("})" << false << 409;
    QTest::newRow("heartbeat as Ann's device") << QByteArray("POST") << QByteArray("/api/v3/console/heartbeat") << R"({"cid":")" + ann + R"(","session_id":"s"})" << false << 403;
    QTest::newRow("snapshot as Ann's device") << QByteArray("POST") << QByteArray("/api/v3/console/ports/snapshot")
                                              << R"({"cid":")" + ann + R"(","ports":[{"port_key":"fake"}]})" << false << 403;
    QTest::newRow("poll Ann's commands") << QByteArray("GET") << "/api/v3/console/commands/poll?cid=" + ann << QByteArray() << false << 403;
    QTest::newRow("events as Ann's device") << QByteArray("POST") << QByteArray("/api/v3/console/events")
                                            << R"({"cid":")" + ann + R"(","events":[{"port_key":"ser-0","event_type":"rx","payload_text":"fake","seq":1,"client_time":1}]})" << false << 403;
    QTest::newRow("answer Ann's command as Ann's device") << QByteArray("POST") << QByteArray("/api/v3/console/commands/@/result")
                                                          << R"({"cid":")" + ann + R"(","status":"failed"})" << false << 403;
    QTest::newRow("answer Ann's command as his device") << QByteArray("POST") << QByteArray("/api/v3/console/commands/@/result")
                                                        << R"({"cid":")" + bob + R"(","status":"failed"})" << false << 404;
    QTest::newRow("browser: Ann's device") << QByteArray("GET") << "/api/v3/web/devices/" + ann << QByteArray() << true << 404;
    QTest::newRow("browser: Ann's traffic") << QByteArray("GET") << "/api/v3/web/devices/" + ann + "/traffic?after=0" << QByteArray() << true << 404;
    QTest::newRow("browser: command to Ann's device") << QByteArray("POST") << "/api/v3/web/devices/" + ann + "/commands"
                                                      << QByteArray(R"({"command":"send_text","port_key":"ser-0","payload":{"text":"x"}})") << true << 404;
    QTest::newRow("browser: Ann's command") << QByteArray("GET") << QByteArray("/api/v3/web/commands/@") << QByteArray() << true << 404;
    // Despite the label, browser is false, so Bob's bearer token goes to a /web/ path, where the
    // row expects 401.
    QTest::newRow("Ann's token in Bob's browser") << QByteArray("GET") << "/api/v3/web/devices/" + ann << QByteArray() << false << 401;
}

void tst_CloudAbuse::secondAccountReachesNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(bool, browser);
    QFETCH(int, status);

    // Ann's device as the browser shows it: a snapshot, some traffic, a command waiting.
    const QByteArray ann = kAnnCid.toLatin1();
    // Ann's own desktop calls, used only to set up her device before Bob's attempt.
    const auto annCall = [&](const QByteArray &m, const QByteArray &t, const QByteArray &b) {
        return rawHttpExchange(m_service->port(), rawHttpRequest(m, t, b, {bearer(m_annToken)}));
    };
    // Gives Ann's device a known port list to compare against later.
    QCOMPARE(annCall("POST", "/api/v3/console/ports/snapshot", R"({"cid":")" + ann + R"(","ports":[{"port_key":"ser-0"}]})").status, 200);
    // A new pending command for each row, so the command rows have a real id of Ann's.
    const QString commandId = freshCommand();
    QVERIFY(!commandId.isEmpty());
    // Ann's device view as she sees it before Bob's request; its ports are compared after.
    const RawHttpReply before = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/api/v3/web/devices/" + ann, {}, browserHeaders(m_annCookie)));
    QCOMPARE(before.status, 200);

    // Only the command rows hold '@', and it becomes Ann's fresh command id.
    target.replace("@", commandId.toLatin1());
    // The row's browser flag picks Bob's cookie or his bearer token; nothing of Ann's is sent.
    const QList<QByteArray> headers = browser ? browserHeaders(m_bobCookie) : QList<QByteArray>{bearer(m_bobToken)};
    const RawHttpReply r = rawHttpExchange(m_service->port(), rawHttpRequest(method, target, body, headers));
    QVERIFY2(r.status == status, QByteArray(QByteArray::number(r.status) + ' ' + r.body.left(200)).constData());
    // The reply must also not claim success; a missing "status" counts as false.
    QVERIFY(!r.json.value(QStringLiteral("status")).toBool());

    // Ann's device, its ports and her command are as they were; Bob's browser lists only his own.
    const RawHttpReply after = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/api/v3/web/devices/" + ann, {}, browserHeaders(m_annCookie)));
    // The port lists must be equal, so no snapshot sent as Ann's device changed them.
    QCOMPARE(after.json.value(QStringLiteral("device")).toObject().value(QStringLiteral("ports")),
             before.json.value(QStringLiteral("device")).toObject().value(QStringLiteral("ports")));
    const RawHttpReply state = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/api/v3/web/commands/" + commandId.toLatin1(), {},
                                                                                 browserHeaders(m_annCookie)));
    // The command must still be exactly "pending", so Bob's polls and results neither delivered
    // nor finished it.
    QCOMPARE(state.json.value(QStringLiteral("command")).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("pending"));
    const RawHttpReply bobs = rawHttpExchange(m_service->port(), rawHttpRequest("GET", "/api/v3/web/devices", {}, browserHeaders(m_bobCookie)));
    // Every device in Bob's browser listing must have Bob's cid.
    for (const QJsonValue &d : bobs.json.value(QStringLiteral("devices")).toArray())
        QCOMPARE(d.toObject().value(QStringLiteral("cid")).toString(), kBobCid);
}

// Guessing Ann's password from one address locks that address out, not Ann: she still signs in
// from another. Guessing many accounts from one address is stopped by the per-address limit.
void tst_CloudAbuse::passwordGuessingIsLimitedPerAddress()
{
    // A fresh counting window: the tests before signed Ann in many times. The limits count per
    // fixed 15-minute window; starting at one's beginning keeps every attempt below in it.
    m_service->setClockToWindowStart(15 * 60, 16 * 60);
    // A fixed address outside the nextSource range, so earlier sign-ins have not used up its
    // allowance.
    const QHostAddress attacker(QStringLiteral("127.0.0.2"));
    const auto login = [&](const QString &email, const QString &password, const QHostAddress &from) {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                                                          {QStringLiteral("cid"), QStringLiteral("c")}})
                                    .toJson(QJsonDocument::Compact);
        return rawHttpExchange(m_service->port(), rawHttpRequest("POST", "/api/v3/account/login", body), 10000, from);
    };
    int refused = 0;
    // Worked example: if the limit allows five failures, guesses 0 to 4 get 401 and guess 5 gets
    // 429, which gives refused = 5. Every answer before the first 429 must be 401, and the loop
    // stops at the first 429.
    for (int i = 0; i < 30 && refused == 0; ++i) {
        const RawHttpReply r = login(kAnn, QStringLiteral("guess %1").arg(i), attacker);
        if (r.status == 429)
            refused = i;
        else
            QCOMPARE(r.status, 401);
    }
    // The limit must begin at or before the eleventh guess and not on the first one.
    QVERIFY2(refused > 0 && refused <= 10, qPrintable(QString::number(refused)));
    // The right password does not help the guessing address within the window...
    QCOMPARE(login(kAnn, kPassword, attacker).status, 429);
    // ...but Ann, elsewhere, gets in.
    const RawHttpReply ann = login(kAnn, kPassword, QHostAddress(QStringLiteral("127.0.0.3")));
    QCOMPARE(ann.status, 200);
    QVERIFY(!ann.json.value(QStringLiteral("access_token")).toString().isEmpty());

    // One address guessing across many accounts hits its own limit.
    const QHostAddress sprayer(QStringLiteral("127.0.0.4"));
    int sprayed = 0;
    // Sends one wrong password to each of user0@, user1@ and so on, counting 401s until some other
    // answer appears or 80 have been sent.
    while (sprayed < 80 && login(QStringLiteral("user%1@example.org").arg(sprayed), QStringLiteral("guess"), sprayer).status == 401)
        ++sprayed;
    // At least ten different accounts had to be tried before the address was stopped, and it had
    // to be stopped before 80.
    QVERIFY2(sprayed >= 10 && sprayed < 80, qPrintable(QString::number(sprayed)));
    QCOMPARE(login(kBob, kPassword, sprayer).status, 429);
    QCOMPARE(login(kBob, kPassword, QHostAddress(QStringLiteral("127.0.0.5"))).status, 200);
}

// A core application without a GUI is enough; its event loop drives the sockets, qWait and
// qWaitFor.
QTEST_GUILESS_MAIN(tst_CloudAbuse)
#include "tst_cloudabuse.moc"
