// The desktop client's own classes against the real veltrix-cloud process: what a user does in
// the Account dialog and what the app does at start-up, without scripted replies in between.
#include "cloud/accountsession.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"

#include "cloudserviceprocess.h"
#include "testsettings.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class tst_DesktopAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void registerSignInStaySignedInAndSignOut();
    void refusalsArriveAsAccountReplies_data();
    void refusalsArriveAsAccountReplies();

private:
    // Waits for the next account reply of the service client (or fails on a network error).
    QJsonObject nextAccountReply();
    QJsonObject nextQuotaReply();

    std::unique_ptr<TemporarySettingsHome> m_settings;
    std::unique_ptr<CloudServiceProcess> m_service;
    QString m_refusalText; // the first refusal's description; every refusal must say the same
};

void tst_DesktopAccount::initTestCase()
{
    m_settings = std::make_unique<TemporarySettingsHome>();
    m_service = std::make_unique<CloudServiceProcess>(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(m_service->start());
    qputenv("VTX_HOST", m_service->baseUrl().toString(QUrl::StripTrailingSlash).toUtf8());
    QVERIFY(!DeviceIdentity::ensureCid().isEmpty());
    QVERIFY(m_service->addUser(QStringLiteral("known@example.org"), QStringLiteral("known"),
                               QStringLiteral("the real password")));
}

void tst_DesktopAccount::cleanupTestCase()
{
    qunsetenv("VTX_HOST");
    if (m_service)
        QCOMPARE(m_service->stop(), 0);
}

QJsonObject tst_DesktopAccount::nextAccountReply()
{
    NetworkServices *net = NetworkServices::instance();
    QSignalSpy replies(net, &NetworkServices::accountResponse);
    QSignalSpy errors(net, &NetworkServices::networkError);
    if (!QTest::qWaitFor([&] { return !replies.isEmpty() || !errors.isEmpty(); }, 15000)) {
        qWarning("no reply from the service");
        return {};
    }
    if (!errors.isEmpty()) {
        qWarning() << "network error:" << errors.first();
        return {};
    }
    return replies.first().first().toJsonObject();
}

QJsonObject tst_DesktopAccount::nextQuotaReply()
{
    QSignalSpy replies(NetworkServices::instance(), &NetworkServices::cloudQuotaResponse);
    if (!replies.wait(15000))
        return {};
    return replies.first().first().toJsonObject();
}

void tst_DesktopAccount::registerSignInStaySignedInAndSignOut()
{
    NetworkServices *net = NetworkServices::instance();
    AccountSession *session = AccountSession::instance();
    const QString email = QStringLiteral("engineer@example.org");
    const QString password = QStringLiteral("correct horse battery");
    const QString cid = DeviceIdentity::readCid();

    // Register: a code by mail (the service logs it when no mail command is set), then the form.
    net->requestRegisterCode(email);
    QJsonObject reply = nextAccountReply();
    QVERIFY2(reply.value(QLatin1String("status")).toBool(), qPrintable(reply.value(QLatin1String("description")).toString()));
    const QString code = m_service->waitForLog(
        QStringLiteral("registration code for %1 is (\\d{6})").arg(QRegularExpression::escape(email)));
    QCOMPARE(code.size(), 6);

    session->setRememberMe(true);
    net->registerAccount(email, QStringLiteral("engineer"), password, code, cid, DeviceIdentity::deviceName(),
                         NetworkServices::clientVersion());
    reply = nextAccountReply();
    QVERIFY2(reply.contains(QLatin1String("access_token")), qPrintable(reply.value(QLatin1String("description")).toString()));
    session->applySignInReply(reply);
    QVERIFY(session->isSignedIn());
    QCOMPARE(session->email(), email);
    QCOMPARE(session->username(), QStringLiteral("engineer"));

    // Bind this installation, read the account and the quota as "My Account" does.
    net->bindDevice(session->accessToken(), cid, DeviceIdentity::deviceName(), NetworkServices::clientVersion());
    reply = nextAccountReply();
    QVERIFY2(reply.value(QLatin1String("status")).toBool(), qPrintable(reply.value(QLatin1String("description")).toString()));

    net->fetchAccount(session->accessToken());
    reply = nextAccountReply();
    QCOMPARE(reply.value(QLatin1String("user")).toObject().value(QLatin1String("email")).toString(), email);
    QVERIFY(reply.value(QLatin1String("user")).toObject().value(QLatin1String("confirmed")).toBool());

    connect(net, &NetworkServices::cloudQuotaResponse, session, &AccountSession::applyQuotaReply,
            Qt::UniqueConnection);
    net->fetchCloudQuota(session->accessToken());
    QVERIFY(!nextQuotaReply().isEmpty());
    QVERIFY(session->quota().valid);
    QVERIFY(!session->quota().month.isEmpty());
    QVERIFY(session->quota().upFreeLimit > 0);

    // A restart: the access token is gone, the stored refresh token brings the session back.
    session->reload();
    QVERIFY(!session->isSignedIn());
    QVERIFY(session->hasRefreshToken());
    const QString oldRefresh = session->refreshToken();
    QVERIFY(session->requestRefresh(cid));
    reply = nextAccountReply();
    QVERIFY2(reply.contains(QLatin1String("access_token")), qPrintable(reply.value(QLatin1String("description")).toString()));
    session->applySignInReply(reply);
    QVERIFY(session->isSignedIn());
    QVERIFY(session->refreshToken() != oldRefresh); // rotated

    // Sign out: the service revokes the tokens, so the refresh token that was current is refused.
    const QString lastRefresh = session->refreshToken();
    net->signOut(session->accessToken(), lastRefresh);
    reply = nextAccountReply();
    QVERIFY(reply.value(QLatin1String("status")).toBool());
    session->clear();
    QVERIFY(!session->isSignedIn());
    QVERIFY(!session->hasRefreshToken());

    net->refreshToken(lastRefresh, cid);
    reply = nextAccountReply();
    QCOMPARE(reply.value(QLatin1String("status")).toBool(true), false);
    QVERIFY(!reply.contains(QLatin1String("access_token")));
}

void tst_DesktopAccount::refusalsArriveAsAccountReplies_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << QStringLiteral("known@example.org") << QStringLiteral("not the password");
    QTest::newRow("unknown e-mail") << QStringLiteral("nobody@example.org") << QStringLiteral("whatever it is");
}

// A refused sign-in is an account reply with status false and a description for the user, the
// same text for both cases, never a network error (which the dialog would show as a transport
// failure).
void tst_DesktopAccount::refusalsArriveAsAccountReplies()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    NetworkServices::instance()->signIn(email, password, DeviceIdentity::readCid(), DeviceIdentity::deviceName(),
                                        NetworkServices::clientVersion());
    const QJsonObject reply = nextAccountReply();
    QCOMPARE(reply.value(QLatin1String("status")).toBool(true), false);
    QVERIFY(!reply.value(QLatin1String("description")).toString().isEmpty());
    QVERIFY(!reply.contains(QLatin1String("access_token")));
    if (m_refusalText.isEmpty())
        m_refusalText = reply.value(QLatin1String("description")).toString();
    QCOMPARE(reply.value(QLatin1String("description")).toString(), m_refusalText);
}

QTEST_GUILESS_MAIN(tst_DesktopAccount)
#include "tst_desktopaccount.moc"
