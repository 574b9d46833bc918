/*
 * Drives the cloud service binary as a child process and checks its account endpoints from
 * outside, through HTTP calls, the service log and operator commands. Each test slot gets a fresh
 * service from init and loses it in cleanup. Tests that need other startup flags or environment
 * start their own CloudServiceProcess on the stack, and it goes away when the slot returns. The
 * helpers requestCode and registerAccount chain the two registration steps: ask for a code, read
 * it back from the log, then post the full registration body. Time-bound rules are checked by
 * shifting the service's clock through setClockOffset and setClockToWindowStart rather than by
 * waiting.
 */
#include "cloudserviceprocess.h"

#include <QFile>
#include <QTest>

// Accounts as the desktop client and an operator meet them: registration codes, the three
// registration modes, sign-in, token refresh with rotation and reuse detection, expiry by the
// service's clock, sign-out, device binding and rate limits.
class tst_CloudAccounts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registerWithCodeFromLog();
    void codeIsSingleUseAndDiesAfterFiveWrongTries();
    void codeExpiresAfterFifteenMinutes();
    void registrationRefusals_data();
    void registrationRefusals();
    void reviewModeHoldsAccountsUntilApproved();
    void closedModeRefusesCodesAndAccounts();
    void mailCommandReceivesThePlainMessage();
    void signInFailsAlikeForUnknownEmailAndWrongPassword();
    void accessTokenExpiresAfterAnHour();
    void refreshRotatesAndReuseRevokesTheFamily();
    void signOutRevokesBothTokens();
    void bindRefusesADeviceOfAnotherAccount();
    void signInIsRateLimitedPerEmail();
    void codesAreRateLimitedPerAddress_data();
    void codesAreRateLimitedPerAddress();
    void malformedRequests_data();
    void malformedRequests();

private:
    QString requestCode(CloudServiceProcess &service, const QString &email);
    CloudServiceProcess::Reply registerAccount(CloudServiceProcess &service, const QString &email, const QString &code);

    // Owned by the fixture: created in init and deleted and cleared in cleanup, so it is only
    // meaningful inside a test slot.
    CloudServiceProcess *m_service = nullptr;
};

namespace {

// Shared by every account these tests create, and searched for in the log to show that the
// password never reaches it.
const QString kPassword = QStringLiteral("open sesame");

// Builds a registration body whose other fields pass every check, so a test can overwrite a single
// field and see which refusal that one field causes; the email and code come from the caller.
QJsonObject registration(const QString &email, const QString &code)
{
    return {{QStringLiteral("email"), email},
            {QStringLiteral("username"), QStringLiteral("tester")},
            {QStringLiteral("password"), kPassword},
            {QStringLiteral("code"), code},
            {QStringLiteral("cid"), QStringLiteral("cid-reg")},
            {QStringLiteral("device_name"), QStringLiteral("bench")},
            {QStringLiteral("client_version"), QStringLiteral("0.1.0")}};
}

// Reads the code field of a reply; a missing or non-string field gives an empty string, which then
// simply fails the comparison it is used in.
QString code(const CloudServiceProcess::Reply &r)
{
    return r.json.value(QStringLiteral("code")).toString();
}

} // namespace

// Runs before every test slot, so no account, code, token or rate-limit counter carries over from
// one test into the next.
void tst_CloudAccounts::init()
{
    // The path of the service binary comes from the build through VTX_CLOUD_BINARY.
    m_service = new CloudServiceProcess(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(m_service->start());
}

// Qt Test calls this after every slot, failed ones included, so each init starts from a null
// pointer.
void tst_CloudAccounts::cleanup()
{
    delete m_service;
    m_service = nullptr;
}

// Returns the six-digit code the service logged for this address, or an empty string if the
// request was refused.
QString tst_CloudAccounts::requestCode(CloudServiceProcess &service, const QString &email)
{
    const CloudServiceProcess::Reply r = service.call("POST", QStringLiteral("/api/v3/account/register/code"),
                                                      {{QStringLiteral("email"), email}});
    // A refused request, either a non-200 status or a false status field, returns an empty string
    // without reading the log, so callers see it as a code of the wrong size or a refused
    // registration.
    if (r.status != 200 || !r.json.value(QStringLiteral("status")).toBool())
        return QString();
    // The address is escaped before it goes into the pattern, so its dots match literally; the
    // capture group picks out the six digits the tests then use as the code.
    return service.waitForLog(QStringLiteral("registration code for %1 is (\\d{6})").arg(QRegularExpression::escape(email)));
}

CloudServiceProcess::Reply tst_CloudAccounts::registerAccount(CloudServiceProcess &service, const QString &email, const QString &c)
{
    return service.call("POST", QStringLiteral("/api/v3/account/register"), registration(email, c));
}

void tst_CloudAccounts::registerWithCodeFromLog()
{
    // The default service has no mail command, so the code goes to the log, where requestCode
    // reads it.
    const QString c = requestCode(*m_service, QStringLiteral("new@example.org"));
    QCOMPARE(c.size(), 6);
    // The address is cased differently from the one the code was asked for, and the profile below
    // expects the lower-case form, so addresses are matched and stored without regard to case.
    const CloudServiceProcess::Reply r = registerAccount(*m_service, QStringLiteral("New@Example.org"), c);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json.value(QStringLiteral("type")).toString(), QStringLiteral("account"));
    QVERIFY(r.json.value(QStringLiteral("status")).toBool());
    // 3600 seconds is the one-hour access-token lifetime that accessTokenExpiresAfterAnHour checks
    // against a shifted clock.
    QCOMPARE(r.json.value(QStringLiteral("expires_in")).toInt(), 3600);
    QVERIFY(!r.json.value(QStringLiteral("refresh_token")).toString().isEmpty());
    const QString token = r.json.value(QStringLiteral("access_token")).toString();

    const CloudServiceProcess::Reply me = m_service->call("GET", QStringLiteral("/api/v3/account/me"), {}, token);
    QCOMPARE(me.status, 200);
    const QJsonObject user = me.json.value(QStringLiteral("user")).toObject();
    QVERIFY(user.value(QStringLiteral("id")).toInt() > 0);
    QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("new@example.org"));
    QCOMPARE(user.value(QStringLiteral("username")).toString(), QStringLiteral("tester"));
    // Registering with a code counts as a confirmed address, with no separate confirmation step.
    QCOMPARE(user.value(QStringLiteral("confirmed")).toBool(), true);

    // Nothing secret reaches the log: not the password, not a token.
    const QString log = m_service->log();
    QVERIFY(!log.contains(kPassword));
    QVERIFY(!log.contains(token));
    QVERIFY(!log.contains(r.json.value(QStringLiteral("refresh_token")).toString()));

    // The address is taken now; asking again sends nothing but answers the same.
    const CloudServiceProcess::Reply again = m_service->call("POST", QStringLiteral("/api/v3/account/register/code"),
                                                             {{QStringLiteral("email"), QStringLiteral("new@example.org")}});
    QCOMPARE(again.status, 200);
    // Exactly one log line for this address shows that no second code was issued, while the caller
    // still got 200 as for a free address.
    QCOMPARE(m_service->log().count(QLatin1String("registration code for new@example.org")), 1);
}

void tst_CloudAccounts::codeIsSingleUseAndDiesAfterFiveWrongTries()
{
    const QString first = requestCode(*m_service, QStringLiteral("one@example.org"));
    QCOMPARE(registerAccount(*m_service, QStringLiteral("one@example.org"), first).status, 200);
    // Reusing the spent code fails with invalid_code, the same answer a wrong guess gets.
    QCOMPARE(code(registerAccount(*m_service, QStringLiteral("one@example.org"), first)), QStringLiteral("invalid_code"));

    const QString c = requestCode(*m_service, QStringLiteral("two@example.org"));
    // Picks a code that surely differs from the real one: 000000, or 111111 if the real code
    // happens to be 000000.
    const QString wrong = c == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Four wrong guesses still answer invalid_code; the fifth answers 429, and after that even the
    // right code gets 429, so the code is dead and not merely locked against guesses.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(code(registerAccount(*m_service, QStringLiteral("two@example.org"), wrong)), QStringLiteral("invalid_code"));
    const CloudServiceProcess::Reply fifth = registerAccount(*m_service, QStringLiteral("two@example.org"), wrong);
    QCOMPARE(fifth.status, 429);
    QCOMPARE(code(fifth), QStringLiteral("code_attempts_exceeded"));
    // The right code is no use any more.
    QCOMPARE(registerAccount(*m_service, QStringLiteral("two@example.org"), c).status, 429);
}

void tst_CloudAccounts::codeExpiresAfterFifteenMinutes()
{
    const QString c = requestCode(*m_service, QStringLiteral("late@example.org"));
    // 15 * 60 + 1 = 901 seconds, one past the fifteen-minute lifetime; an expired code is refused
    // with 400 and the same invalid_code as a wrong one.
    m_service->setClockOffset(15 * 60 + 1);
    const CloudServiceProcess::Reply r = registerAccount(*m_service, QStringLiteral("late@example.org"), c);
    QCOMPARE(r.status, 400);
    QCOMPARE(code(r), QStringLiteral("invalid_code"));
}

void tst_CloudAccounts::registrationRefusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expectedCode");
    QTest::newRow("password shorter than 8") << "password" << "short" << "weak_password";
    QTest::newRow("empty password") << "password" << "" << "weak_password";
    // Two spaces: a user name made only of whitespace counts as no name.
    QTest::newRow("no user name") << "username" << "  " << "invalid_username";
    // A CR LF in the address would start a new header line in the mail the service composes, so
    // such an address is refused as invalid_email.
    QTest::newRow("line break in the address") << "email" << "a@example.org\r\nBcc: x@y.z" << "invalid_email";
    QTest::newRow("no code") << "code" << "" << "invalid_code";
}

void tst_CloudAccounts::registrationRefusals()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, expectedCode);
    // The code 123456 is never issued. The first four rows still get their own field codes rather
    // than invalid_code, so field checks come before the code lookup; the last row blanks the code
    // anyway.
    QJsonObject body = registration(QStringLiteral("refused@example.org"), QStringLiteral("123456"));
    body.insert(field, value);
    const CloudServiceProcess::Reply r = m_service->call("POST", QStringLiteral("/api/v3/account/register"), body);
    QCOMPARE(r.status, 400);
    // toBool(true) defaults to true, so a reply with no status field fails this comparison instead
    // of passing as false.
    QCOMPARE(r.json.value(QStringLiteral("status")).toBool(true), false);
    QCOMPARE(code(r), expectedCode);
    // Every refusal must carry a non-empty human-readable description besides its machine code.
    QVERIFY(!r.json.value(QStringLiteral("description")).toString().isEmpty());
}

void tst_CloudAccounts::reviewModeHoldsAccountsUntilApproved()
{
    CloudServiceProcess review(QStringLiteral(VTX_CLOUD_BINARY));
    // In review mode the registration call answers 403 with account_pending_review and no tokens,
    // yet the account exists, since the operator can approve it afterwards.
    QVERIFY(review.start({QStringLiteral("--registration"), QStringLiteral("review")}));
    const QString c = requestCode(review, QStringLiteral("wait@example.org"));
    const CloudServiceProcess::Reply r = registerAccount(review, QStringLiteral("wait@example.org"), c);
    QCOMPARE(r.status, 403);
    QCOMPARE(code(r), QStringLiteral("account_pending_review"));
    QVERIFY(!r.json.contains(QStringLiteral("access_token")));

    CloudServiceProcess::Reply login;
    // signIn fills login with the raw reply; an empty return means refused, here with the same
    // pending-review code as registration.
    QVERIFY(review.signIn(QStringLiteral("wait@example.org"), kPassword, QStringLiteral("cid"), &login).isEmpty());
    QCOMPARE(code(login), QStringLiteral("account_pending_review"));

    // admin runs an operator command against this service; exit status 0 means the approval took
    // effect, after which the same password signs in.
    QCOMPARE(review.admin({QStringLiteral("user"), QStringLiteral("approve"), QStringLiteral("wait@example.org")}), 0);
    QVERIFY(!review.signIn(QStringLiteral("wait@example.org"), kPassword).isEmpty());
}

void tst_CloudAccounts::closedModeRefusesCodesAndAccounts()
{
    // Set through its environment variable, as a systemd unit would.
    CloudServiceProcess closed(QStringLiteral(VTX_CLOUD_BINARY));
    // No command-line flag is passed, so closed mode here comes from the variable alone.
    QProcessEnvironment env;
    env.insert(QStringLiteral("VTX_CLOUD_REGISTRATION"), QStringLiteral("closed"));
    QVERIFY(closed.start({}, env));
    const CloudServiceProcess::Reply codeReply = closed.call("POST", QStringLiteral("/api/v3/account/register/code"),
                                                             {{QStringLiteral("email"), QStringLiteral("x@example.org")}});
    QCOMPARE(codeReply.status, 403);
    QCOMPARE(code(codeReply), QStringLiteral("registration_closed"));
    // The account endpoint refuses as well, and it answers registration_closed rather than
    // invalid_code for the made-up code, so the mode is checked first.
    QCOMPARE(code(registerAccount(closed, QStringLiteral("x@example.org"), QStringLiteral("123456"))), QStringLiteral("registration_closed"));
    // Accounts the operator adds still sign in.
    QVERIFY(closed.addUser(QStringLiteral("staff@example.org"), QStringLiteral("staff"), kPassword));
    QVERIFY(!closed.signIn(QStringLiteral("staff@example.org"), kPassword).isEmpty());
}

void tst_CloudAccounts::mailCommandReceivesThePlainMessage()
{
    CloudServiceProcess mailing(QStringLiteral(VTX_CLOUD_BINARY));
    // The mailbox sits in the service's own folder; the shell command writes the whole message it
    // receives on standard input into that file.
    const QString mailbox = mailing.folder() + QStringLiteral("/mailbox");
    QVERIFY(mailing.start({QStringLiteral("--mail-command"), QStringLiteral("cat > '%1'").arg(mailbox),
                           QStringLiteral("--public-url"), QStringLiteral("https://cloud.example.org")}));
    const CloudServiceProcess::Reply r = mailing.call("POST", QStringLiteral("/api/v3/account/register/code"),
                                                      {{QStringLiteral("email"), QStringLiteral("mail@example.org")}});
    QCOMPARE(r.status, 200);
    // The file is read right after the 200 reply, so the test relies on the mail command having
    // finished before the service answers.
    QFile file(mailbox);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString message = QString::fromUtf8(file.readAll());
    // Headers must end in CR LF, and a blank CR LF line must separate them from the body; the
    // whole message is printed if the check fails.
    QVERIFY2(message.contains(QLatin1String("To: <mail@example.org>\r\n")), qPrintable(message));
    QVERIFY(message.contains(QLatin1String("From: Veltrix Cloud <noreply@cloud.example.org>\r\n")));
    QVERIFY(message.contains(QLatin1String("Subject: ")));
    QVERIFY(message.contains(QLatin1String("\r\n\r\n")));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("code is (\\d{6})")).match(message);
    QVERIFY(m.hasMatch());
    // With a mail command the code stays out of the log.
    QVERIFY(!mailing.log().contains(m.captured(1)));
    // A mailed code registers exactly like a logged one.
    QCOMPARE(registerAccount(mailing, QStringLiteral("mail@example.org"), m.captured(1)).status, 200);
}

void tst_CloudAccounts::signInFailsAlikeForUnknownEmailAndWrongPassword()
{
    QVERIFY(m_service->addUser(QStringLiteral("known@example.org"), QStringLiteral("known"), kPassword));
    CloudServiceProcess::Reply wrongPassword, unknown;
    QVERIFY(m_service->signIn(QStringLiteral("known@example.org"), QStringLiteral("not it at all"), QStringLiteral("c"), &wrongPassword).isEmpty());
    QVERIFY(m_service->signIn(QStringLiteral("nobody@example.org"), kPassword, QStringLiteral("c"), &unknown).isEmpty());
    QCOMPARE(wrongPassword.status, 401);
    QCOMPARE(unknown.status, 401);
    // Comparing the raw bodies byte for byte, not just the status, means a caller cannot tell a
    // missing account from a wrong password by the reply.
    QCOMPARE(wrongPassword.body, unknown.body);
    QCOMPARE(code(unknown), QStringLiteral("invalid_credentials"));
}

void tst_CloudAccounts::accessTokenExpiresAfterAnHour()
{
    QVERIFY(m_service->addUser(QStringLiteral("clock@example.org"), QStringLiteral("clock"), kPassword));
    const QString token = m_service->signIn(QStringLiteral("clock@example.org"), kPassword);
    // 3590 seconds is ten seconds inside the 3600-second lifetime, and 3601 is one second past it.
    m_service->setClockOffset(3590);
    QCOMPARE(m_service->call("GET", QStringLiteral("/api/v3/account/me"), {}, token).status, 200);
    m_service->setClockOffset(3601);
    const CloudServiceProcess::Reply expired = m_service->call("GET", QStringLiteral("/api/v3/account/me"), {}, token);
    QCOMPARE(expired.status, 401);
    // Error replies carry the type of the area the path belongs to: account for /account/me, quota
    // for /cloud/quota, as malformedRequests also shows.
    QCOMPARE(expired.json.value(QStringLiteral("type")).toString(), QStringLiteral("account"));
    QCOMPARE(m_service->call("GET", QStringLiteral("/api/v3/cloud/quota"), {}, token).json.value(QStringLiteral("type")).toString(),
             QStringLiteral("quota"));
}

void tst_CloudAccounts::refreshRotatesAndReuseRevokesTheFamily()
{
    QVERIFY(m_service->addUser(QStringLiteral("rot@example.org"), QStringLiteral("rot"), kPassword));
    CloudServiceProcess::Reply login;
    // The sign-in is tied to cid-rot, and the refresh lambda below sends the same cid with every
    // token.
    m_service->signIn(QStringLiteral("rot@example.org"), kPassword, QStringLiteral("cid-rot"), &login);
    const QString firstRefresh = login.json.value(QStringLiteral("refresh_token")).toString();
    auto refresh = [&](const QString &token) {
        return m_service->call("POST", QStringLiteral("/api/v3/account/token/refresh"),
                               {{QStringLiteral("refresh_token"), token}, {QStringLiteral("cid"), QStringLiteral("cid-rot")}});
    };

    const CloudServiceProcess::Reply rotated = refresh(firstRefresh);
    QCOMPARE(rotated.status, 200);
    const QString secondRefresh = rotated.json.value(QStringLiteral("refresh_token")).toString();
    const QString secondAccess = rotated.json.value(QStringLiteral("access_token")).toString();
    // Each refresh issues a new refresh token and spends the old one.
    QVERIFY(!secondRefresh.isEmpty() && secondRefresh != firstRefresh);
    QCOMPARE(rotated.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("email")).toString(), QStringLiteral("rot@example.org"));
    QCOMPARE(m_service->call("GET", QStringLiteral("/api/v3/account/me"), {}, secondAccess).status, 200);

    // The spent token comes back: somebody copied it. The whole sign-in ends.
    const CloudServiceProcess::Reply reused = refresh(firstRefresh);
    QCOMPARE(reused.status, 401);
    QCOMPARE(code(reused), QStringLiteral("refresh_token_reused"));
    // After the reuse, the newest refresh token and the access token issued with it are dead too,
    // so the legitimate holder must sign in again.
    QCOMPARE(refresh(secondRefresh).status, 401);
    QCOMPARE(m_service->call("GET", QStringLiteral("/api/v3/account/me"), {}, secondAccess).status, 401);

    // Another sign-in of the same account is a family of its own and lives on.
    const QString other = m_service->signIn(QStringLiteral("rot@example.org"), kPassword);
    QCOMPARE(m_service->call("GET", QStringLiteral("/api/v3/account/me"), {}, other).status, 200);
    // A token the service never issued gets invalid_refresh_token, not refresh_token_reused, so
    // only a known spent token revokes a family.
    QCOMPARE(code(refresh(QStringLiteral("never-issued"))), QStringLiteral("invalid_refresh_token"));
}

void tst_CloudAccounts::signOutRevokesBothTokens()
{
    QVERIFY(m_service->addUser(QStringLiteral("out@example.org"), QStringLiteral("out"), kPassword));
    CloudServiceProcess::Reply login;
    const QString access = m_service->signIn(QStringLiteral("out@example.org"), kPassword, QStringLiteral("c"), &login);
    const QString refreshToken = login.json.value(QStringLiteral("refresh_token")).toString();
    // Logout takes the refresh token in the body and the access token as the call's token
    // argument; both must stop working afterwards.
    const CloudServiceProcess::Reply out = m_service->call("POST", QStringLiteral("/api/v3/account/logout"),
                                                           {{QStringLiteral("refresh_token"), refreshToken}}, access);
    QCOMPARE(out.status, 200);
    QCOMPARE(m_service->call("GET", QStringLiteral("/api/v3/account/me"), {}, access).status, 401);
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/account/token/refresh"),
                             {{QStringLiteral("refresh_token"), refreshToken}}).status, 401);
}

void tst_CloudAccounts::bindRefusesADeviceOfAnotherAccount()
{
    QVERIFY(m_service->addUser(QStringLiteral("first@example.org"), QStringLiteral("first"), kPassword));
    QVERIFY(m_service->addUser(QStringLiteral("second@example.org"), QStringLiteral("second"), kPassword));
    const QString first = m_service->signIn(QStringLiteral("first@example.org"), kPassword);
    const QString second = m_service->signIn(QStringLiteral("second@example.org"), kPassword);
    // Both accounts use this same cid, so the second bind meets a device the first account already
    // holds.
    const QJsonObject bind{{QStringLiteral("cid"), QStringLiteral("5f0c1a2b-0a1b-0001-a0c3-0123456789ab")},
                           {QStringLiteral("device_name"), QStringLiteral("lab-pc")},
                           {QStringLiteral("client_version"), QStringLiteral("0.1.0")}};
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/account/devices/bind"), bind, first).status, 200);
    // Binding again from the same account is fine (it refreshes name and version).
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/account/devices/bind"), bind, first).status, 200);
    const CloudServiceProcess::Reply refused = m_service->call("POST", QStringLiteral("/api/v3/account/devices/bind"), bind, second);
    // Only the device_ prefix of the conflict code is fixed; the rest is left open.
    QCOMPARE(refused.status, 409);
    QVERIFY(code(refused).startsWith(QLatin1String("device_")));
    // Without any token the call gets 401 before any device check.
    QCOMPARE(m_service->call("POST", QStringLiteral("/api/v3/account/devices/bind"), bind).status, 401);
    // An empty cid is refused with a device_ code even for an authorised caller.
    QVERIFY(code(m_service->call("POST", QStringLiteral("/api/v3/account/devices/bind"), {{QStringLiteral("cid"), QString()}}, first))
                .startsWith(QLatin1String("device_")));
}

void tst_CloudAccounts::signInIsRateLimitedPerEmail()
{
    QVERIFY(m_service->addUser(QStringLiteral("limit@example.org"), QStringLiteral("limit"), kPassword));
    // The limits count per fixed 15-minute window: the guesses all fall into one.
    m_service->setClockToWindowStart(15 * 60, 0);
    CloudServiceProcess::Reply r;
    // Ten wrong guesses still get 401, and the eleventh attempt gets 429, so at most ten attempts
    // per email pass in one window.
    for (int i = 0; i < 10; ++i) {
        m_service->signIn(QStringLiteral("limit@example.org"), QStringLiteral("guess %1").arg(i), QStringLiteral("c"), &r);
        QCOMPARE(r.status, 401);
    }
    // The right password does not help within the window.
    QVERIFY(m_service->signIn(QStringLiteral("limit@example.org"), kPassword, QStringLiteral("c"), &r).isEmpty());
    QCOMPARE(r.status, 429);
    QCOMPARE(code(r), QStringLiteral("too_many_requests"));
    // A rate-limit refusal carries the type of the endpoint's area like any other error.
    QCOMPARE(r.json.value(QStringLiteral("type")).toString(), QStringLiteral("account"));
    // The next window opens again.
    m_service->setClockToWindowStart(15 * 60, 16 * 60);
    QVERIFY(!m_service->signIn(QStringLiteral("limit@example.org"), kPassword).isEmpty());
}

void tst_CloudAccounts::codesAreRateLimitedPerAddress_data()
{
    // limitedAcrossForwardedAddresses says whether a later request with a different forwarded
    // address still counts against the exhausted limit.
    QTest::addColumn<bool>("trustProxy");
    QTest::addColumn<bool>("limitedAcrossForwardedAddresses");
    // Without trust the header is the caller's word and changes nothing.
    QTest::newRow("direct: X-Forwarded-For ignored") << false << true;
    QTest::newRow("behind a trusted proxy: per forwarded address") << true << false;
}

void tst_CloudAccounts::codesAreRateLimitedPerAddress()
{
    QFETCH(bool, trustProxy);
    QFETCH(bool, limitedAcrossForwardedAddresses);
    CloudServiceProcess service(QStringLiteral(VTX_CLOUD_BINARY));
    // --trust-forwarded-for makes the service take the X-Forwarded-For header as the caller's
    // address.
    QVERIFY(service.start(trustProxy ? QStringList{QStringLiteral("--trust-forwarded-for")} : QStringList{}));
    // Each request uses a new email, user0 to user21, so only the per-address limit can trigger,
    // never a per-email one.
    auto ask = [&](int i, const QByteArray &forwardedFor) {
        return service.call("POST", QStringLiteral("/api/v3/account/register/code"),
                            {{QStringLiteral("email"), QStringLiteral("user%1@example.org").arg(i)}}, {},
                            {{"X-Forwarded-For", forwardedFor}}).status;
    };
    // Twenty requests pass and the twenty-first is refused, so the limit is twenty code requests
    // per address in the window.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(ask(i, "198.51.100.7"), 200);
    QCOMPARE(ask(20, "198.51.100.7"), 429);
    // With trust, the forwarded value differs from the earlier one, so this request is counted
    // apart and passes; without trust, every request comes from the same connection and stays at
    // 429.
    QCOMPARE(ask(21, "203.0.113.5, 198.51.100.8"), limitedAcrossForwardedAddresses ? 429 : 200);
}

void tst_CloudAccounts::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expectedCode");
    // A form-encoded body and a JSON array are both refused with bad_json: the body must be a JSON
    // object.
    QTest::newRow("not JSON") << QByteArray("POST") << "/api/v3/account/login" << QByteArray("email=a") << 400 << "account" << "bad_json";
    QTest::newRow("JSON array") << QByteArray("POST") << "/api/v3/account/login" << QByteArray("[1,2]") << 400 << "account" << "bad_json";
    QTest::newRow("truncated JSON") << QByteArray("POST") << "/api/v3/console/heartbeat" << QByteArray("{\"cid\":") << 400 << "console" << "bad_json";
    // 1 MiB plus 10 bytes, just over the limit. The call has no token, yet the answer is 413
    // rather than 401, so the size check runs before authorisation on this route.
    QTest::newRow("body over 1 MiB") << QByteArray("PUT") << "/api/v3/sync/items/a/b" << QByteArray(1024 * 1024 + 10, 'x') << 413 << "sync" << "payload_too_large";
    // An unknown path under /cloud still gets the quota type, so the type follows the path prefix
    // and does not depend on a known route.
    QTest::newRow("unknown path") << QByteArray("GET") << "/api/v3/cloud/nothing" << QByteArray() << 404 << "quota" << "not_found";
}

void tst_CloudAccounts::malformedRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, type);
    QFETCH(QString, expectedCode);
    // callRaw sends the body bytes unchanged and without a token, so the service sees the
    // malformed input exactly as listed.
    const CloudServiceProcess::Reply r = m_service->callRaw(method, path, body);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json.value(QStringLiteral("type")).toString(), type);
    // toBool(true) makes a missing status field fail here, as in registrationRefusals.
    QCOMPARE(r.json.value(QStringLiteral("status")).toBool(true), false);
    QCOMPARE(code(r), expectedCode);
}

QTEST_GUILESS_MAIN(tst_CloudAccounts)
#include "tst_cloudaccounts.moc"
