/*
 * Starts a separate service process for each test row and checks what that process serves to
 * browsers. With --web-dir pointing at the web folder of the source tree, the pages, their scripts
 * and the desktop app's traffic address come back under a restrictive Content-Security-Policy with
 * framing denied. Without that option, the traffic address is a JSON 404. The registration rows
 * start the service in open or review mode, read a six-digit code from the service log through
 * requestCode, and post it to the web registration endpoint; only a successful row may set a
 * session cookie, and no row may return tokens.
 */
#include "cloudserviceprocess.h"

#include <QRegularExpression>
#include <QTest>

// What the service adds for the browser pages: the pages and their scripts under a policy that
// admits nothing from elsewhere, the address the desktop app opens for traffic, and registration
// that ends in a browser session instead of tokens.
class tst_CloudWebPages : public QObject
{
    Q_OBJECT

private slots:
    void pagesCarryAStrictContentPolicy_data();
    void pagesCarryAStrictContentPolicy();
    void noPagesWithoutAWebFolder();
    void registrationFromThePage_data();
    void registrationFromThePage();

private:
    // Built from VTX_TEST_SOURCE_DIR, so the pages come from the checkout; if the variable is
    // unset, only /server/web is left.
    static QString webDir() { return qEnvironmentVariable("VTX_TEST_SOURCE_DIR") + QStringLiteral("/server/web"); }
};

namespace {
const QByteArray kRequestHeader = "X-Veltrix-Request";

// Returns an empty string when the code request is not answered with 200; otherwise it waits for
// the service to log the code for this email. escape() keeps the dots in the address literal
// inside the pattern.
QString requestCode(CloudServiceProcess &service, const QString &email)
{
    const CloudServiceProcess::Reply r = service.call("POST", QStringLiteral("/api/v3/account/register/code"),
                                                      {{QStringLiteral("email"), email}});
    if (r.status != 200)
        return QString();
    return service.waitForLog(QStringLiteral("registration code for %1 is (\\d{6})").arg(QRegularExpression::escape(email)));
}
} // namespace

void tst_CloudWebPages::pagesCarryAStrictContentPolicy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bodyPart");

    QTest::newRow("front page") << "/" << QByteArray("text/html") << QByteArray("Sign in to Veltrix Cloud");
    QTest::newRow("device page") << "/device.html" << QByteArray("text/html") << QByteArray("Request snapshot");
    QTest::newRow("script module") << "/js/trafficview.js" << QByteArray("text/javascript") << QByteArray("class TrafficView");
    // This path is not a file name, yet it must still answer with an HTML page.
    QTest::newRow("traffic address of the desktop app") << "/telemetry/traffic" << QByteArray("text/html")
                                                        << QByteArray("Cloud traffic");
}

void tst_CloudWebPages::pagesCarryAStrictContentPolicy()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bodyPart);
    // A fresh process for each row, started with the web folder.
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(service.start({QStringLiteral("--web-dir"), webDir()}));

    const CloudServiceProcess::Reply r = service.call("GET", path);
    QCOMPARE(r.status, 200);
    QVERIFY2(r.header("Content-Type").startsWith(contentType), r.header("Content-Type").constData());
    QVERIFY(r.body.contains(bodyPart));
    const QByteArray policy = r.header("Content-Security-Policy");
    // Together the four directives allow no source by default, and allow scripts, connections and
    // framing only as stated; unsafe-inline must be absent as well.
    QVERIFY2(policy.contains("default-src 'none'") && policy.contains("script-src 'self'")
                 && policy.contains("connect-src 'self'") && policy.contains("frame-ancestors 'none'"),
             policy.constData());
    QVERIFY(!policy.contains("unsafe-inline"));
    QCOMPARE(r.header("X-Frame-Options"), QByteArray("DENY"));
}

void tst_CloudWebPages::noPagesWithoutAWebFolder()
{
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    // Started without --web-dir, so no pages are served.
    QVERIFY(service.start());
    const CloudServiceProcess::Reply r = service.call("GET", QStringLiteral("/telemetry/traffic"));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.json.value(QStringLiteral("code")).toString(), QStringLiteral("not_found"));
}

void tst_CloudWebPages::registrationFromThePage_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<bool>("rightCode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    QTest::newRow("open: signed in by cookie") << "open" << true << true << 200 << QString();
    // Same open mode and the right code; leaving out the request header alone turns the result
    // into 403.
    QTest::newRow("without the request header") << "open" << false << true << 403 << "missing_request_header";
    QTest::newRow("wrong code") << "open" << true << false << 400 << "invalid_code";
    // Review mode accepts the right code but holds the new account back with 403.
    QTest::newRow("review: held back") << "review" << true << true << 403 << "account_pending_review";
}

void tst_CloudWebPages::registrationFromThePage()
{
    QFETCH(QString, mode);
    QFETCH(bool, withHeader);
    QFETCH(bool, rightCode);
    QFETCH(int, status);
    QFETCH(QString, code);
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(service.start({QStringLiteral("--registration"), mode}));
    const QString email = QStringLiteral("dee@example.org");
    const QString sent = requestCode(service, email);
    QVERIFY(!sent.isEmpty());
    // The wrong code is picked so it always differs from the one sent: 000000, unless that was the
    // code sent, in which case 111111.
    const QString typed = rightCode ? sent : (sent == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));

    CloudServiceProcess::Headers headers;
    // The header is added only for the rows that ask for it.
    if (withHeader)
        headers.append({kRequestHeader, "1"});
    const CloudServiceProcess::Reply r = service.call(
        "POST", QStringLiteral("/api/v3/web/register"),
        {{QStringLiteral("email"), email}, {QStringLiteral("code"), typed}, {QStringLiteral("username"), QStringLiteral("dee")},
         {QStringLiteral("password"), QStringLiteral("dee password")}},
        {}, headers);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json.value(QStringLiteral("type")).toString(), QStringLiteral("account"));
    QCOMPARE(r.json.value(QStringLiteral("code")).toString(), code);
    QVERIFY2(!r.json.contains(QStringLiteral("access_token")) && !r.json.contains(QStringLiteral("refresh_token")),
             "a browser gets a cookie, never tokens its scripts could read");
    const QByteArray setCookie = r.header("Set-Cookie");
    // Every refused row must also set no cookie; the checks after this point apply only to a
    // successful registration.
    if (status != 200) {
        QVERIFY(setCookie.isEmpty());
        return;
    }
    QVERIFY(setCookie.contains("HttpOnly") && setCookie.contains("SameSite=Strict"));
    // The cookie is the name=value text before the first ';'; using it on /api/v3/web/account
    // proves that the new session is signed in as dee.
    const QByteArray cookie = setCookie.left(setCookie.indexOf(';'));
    const CloudServiceProcess::Reply me = service.call("GET", QStringLiteral("/api/v3/web/account"), {}, {}, {{"Cookie", cookie}});
    QCOMPARE(me.status, 200);
    QCOMPARE(me.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("username")).toString(), QStringLiteral("dee"));
}

QTEST_GUILESS_MAIN(tst_CloudWebPages)
#include "tst_cloudwebpages.moc"
