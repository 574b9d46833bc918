#include "cloud/accountsession.h"
#include "cloud/networkservices.h"
#include "cloud/tokenprotection.h"
#include "scriptedhttpresponder.h"
#include "serviceprobe.h"
#include "testsettings.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

QSettings store()
{
    return QSettings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
}

const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

QJsonObject signInReply(const QJsonObject &extra = {})
{
    QJsonObject reply{
        {"type", "account"},
        {"status", true},
        {"access_token", "at-1"},
        {"refresh_token", "rt-1"},
        {"expires_in", 900},
        {"user", QJsonObject{{"id", 42}, {"email", "ann@example.org"}, {"username", "ann"}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().isNull())
            reply.remove(it.key());
        else
            reply.insert(it.key(), it.value());
    }
    return reply;
}

} // namespace

class TestAccountSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void protectionFixedVectors_data();
    void protectionFixedVectors();
    void protectionRoundTrip_data();
    void protectionRoundTrip();
    void seedFollowsItsSettings_data();
    void seedFollowsItsSettings();

    void signedInUntilThirtySecondsBeforeExpiry_data();
    void signedInUntilThirtySecondsBeforeExpiry();
    void signInReplyKeepsWhatItLacks();
    void expiryStaysValidForAnyLifetime_data();
    void expiryStaysValidForAnyLifetime();
    void keepMeSignedInAcrossRestart_data();
    void keepMeSignedInAcrossRestart();
    void settingsFileIsOwnerOnlyOnceItHoldsTheToken();
    void turningRememberMeOffForgetsTheStoredToken();
    void refreshIsThrottled_data();
    void refreshIsThrottled();
    void refreshWithoutTokenIsRefused();
    void signOutKeepsRememberMe();
    void quotaReply();

private:
    void setNow(const QDateTime &now) { m_now = now; }

    std::unique_ptr<TemporarySettingsHome> m_home;
    std::unique_ptr<ScriptedHttpResponder> m_responder;
    AccountSession *m_session = nullptr;
    QDateTime m_now = start;
};

void TestAccountSession::init()
{
    m_home = std::make_unique<TemporarySettingsHome>();
    m_responder = std::make_unique<ScriptedHttpResponder>();
    QVERIFY(m_responder->listen());
    store().setValue(QStringLiteral("HostAddress"), m_responder->baseUrl());
    m_now = start;
    m_session = AccountSession::instance();
    m_session->setClock([this] { return m_now; });
    m_session->reload();
}

void TestAccountSession::cleanup()
{
    // Replies still under way would reach the next test.
    QTRY_COMPARE(NetworkServices::instance()->pendingRequests(), 0);
    m_session->setClock({});
    m_responder.reset();
    m_home.reset();
}

// Tokens stored by earlier versions must keep reading: these are computed independently of this
// code (SHA-256 keystream over "BPO.r9.ecjvcut.1r6o4n:<ValueD as integer>").
void TestAccountSession::protectionFixedVectors_data()
{
    QTest::addColumn<QString>("valueD");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("stored");
    QTest::newRow("ASCII token, CID in ValueD counts as 0")
        << "6571a2b3-1f2e-0001-a09a-0123456789ab"
        << "refresh-token-123"
        << "xDx2ITORMIY5agr+RC0KK1Y=";
    QTest::newRow("longer than one SHA-256 block, non-ASCII")
        << QString() << QString::fromUtf8("rt_éè_long_") + QString(40, QLatin1Char('x'))
        << "xC1PkP8h8PQhag/8dXhDYR2VtIAsNxMkO/BFtSsrYbETencvWXDBTP9kOpQpQXMgun4gnts=";
    QTest::newRow("numeric ValueD enters the seed") << "42"
                                                    << "abc"
                                                    << "xu4Z";
    QTest::newRow("empty token stores nothing") << QString() << QString() << QString();
}

void TestAccountSession::protectionFixedVectors()
{
    QFETCH(QString, valueD);
    QFETCH(QString, token);
    QFETCH(QString, stored);
    const QByteArray seed = TokenProtection::seed(TokenProtection::defaultKey(), valueD);
    QCOMPARE(TokenProtection::protect(token, seed), stored);
    QCOMPARE(TokenProtection::unprotect(stored, seed), token);
}

void TestAccountSession::protectionRoundTrip_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("JWT-like") << "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjQyfQ.c2lnbmF0dXJl";
    QTest::newRow("exactly 32 bytes") << QString(32, QLatin1Char('t'));
    QTest::newRow("65 bytes, three keystream blocks") << QString(65, QLatin1Char('z'));
    QTest::newRow("CJK") << QString::fromUtf8("令牌-刷新");
}

void TestAccountSession::protectionRoundTrip()
{
    QFETCH(QString, token);
    const QByteArray seed = TokenProtection::seed(store());
    const QString stored = TokenProtection::protect(token, seed);
    QVERIFY(!stored.contains(token));
    QCOMPARE(TokenProtection::unprotect(stored, seed), token);
}

void TestAccountSession::seedFollowsItsSettings_data()
{
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QVariant>("valueD");
    QTest::addColumn<QByteArray>("seed");
    QTest::newRow("defaults") << QVariant() << QVariant() << QByteArray("BPO.r9.ecjvcut.1r6o4n:0");
    QTest::newRow("CID is not a number")
        << QVariant() << QVariant(QStringLiteral("6571a2b3-1f2e-0001-a09a-0123456789ab"))
        << QByteArray("BPO.r9.ecjvcut.1r6o4n:0");
    QTest::newRow("negative number")
        << QVariant() << QVariant(QStringLiteral("-17")) << QByteArray("BPO.r9.ecjvcut.1r6o4n:-17");
    QTest::newRow("key from the setting")
        << QVariant(QStringLiteral("site-key")) << QVariant(QStringLiteral("9"))
        << QByteArray("site-key:9");
}

void TestAccountSession::seedFollowsItsSettings()
{
    QFETCH(QVariant, key);
    QFETCH(QVariant, valueD);
    QFETCH(QByteArray, seed);
    QSettings settings = store();
    if (key.isValid())
        settings.setValue(QStringLiteral("AccountTokenKey"), key);
    if (valueD.isValid())
        settings.setValue(QStringLiteral("ValueD"), valueD);
    QCOMPARE(TokenProtection::seed(settings), seed);
}

void TestAccountSession::signedInUntilThirtySecondsBeforeExpiry_data()
{
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("just signed in") << 0 << true;
    QTest::newRow("31 s before expiry") << 900 - 31 << true;
    QTest::newRow("30 s before expiry") << 900 - 30 << false;
    QTest::newRow("20 s before expiry") << 900 - 20 << false;
    QTest::newRow("after expiry") << 901 << false;
}

void TestAccountSession::signedInUntilThirtySecondsBeforeExpiry()
{
    QFETCH(int, secondsLater);
    QFETCH(bool, signedIn);
    m_session->applySignInReply(signInReply());
    setNow(start.addSecs(secondsLater));
    QCOMPARE(m_session->isSignedIn(), signedIn);
}

void TestAccountSession::signInReplyKeepsWhatItLacks()
{
    QSignalSpy changed(m_session, &AccountSession::changed);
    m_session->applySignInReply(signInReply());
    m_session->applySignInReply(
        QJsonObject{{"type", "account"}, {"status", true}, {"access_token", "at-2"}});

    QCOMPARE(changed.size(), 2);
    QCOMPARE(m_session->accessToken(), QStringLiteral("at-2"));
    QCOMPARE(m_session->refreshToken(), QStringLiteral("rt-1"));
    QCOMPARE(m_session->accessExpiry(), start.addSecs(3600));
    QCOMPARE(m_session->userId(), 42);
    QCOMPARE(m_session->displayName(), QStringLiteral("ann"));
}

void TestAccountSession::expiryStaysValidForAnyLifetime_data()
{
    QTest::addColumn<QJsonValue>("expiresIn");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("largest integer") << QJsonValue(qint64(std::numeric_limits<qint64>::max()))
                                     << AccountSession::MaxExpiresInSeconds;
    QTest::newRow("two years") << QJsonValue(2 * 366 * 24 * 3600)
                               << AccountSession::MaxExpiresInSeconds;
    QTest::newRow("negative") << QJsonValue(-5) << qint64(0);
    QTest::newRow("not a number") << QJsonValue(QStringLiteral("soon"))
                                  << qint64(AccountSession::DefaultExpiresInSeconds);
}

void TestAccountSession::expiryStaysValidForAnyLifetime()
{
    QFETCH(QJsonValue, expiresIn);
    QFETCH(qint64, seconds);
    m_session->applySignInReply(signInReply({{"expires_in", expiresIn}}));
    QCOMPARE(m_session->accessExpiry(), start.addSecs(seconds));
}

void TestAccountSession::keepMeSignedInAcrossRestart_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("kept") << true;
    QTest::newRow("not kept") << false;
}

void TestAccountSession::keepMeSignedInAcrossRestart()
{
    QFETCH(bool, remember);
    m_session->setRememberMe(remember);
    m_session->applySignInReply(signInReply());
    QVERIFY(m_session->isSignedIn());
    QCOMPARE(store().contains(QStringLiteral("AccountRefreshToken")), remember);
    {
        QFile file(store().fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("at-1")); // the access token is never written
    }

    m_session->reload(); // as after a restart: the access token lived in memory only

    QVERIFY(!m_session->isSignedIn());
    QCOMPARE(m_session->hasRefreshToken(), remember);
    QCOMPARE(m_session->refreshToken(), remember ? QStringLiteral("rt-1") : QString());
    QCOMPARE(m_session->email(), QStringLiteral("ann@example.org"));
    QCOMPARE(m_session->rememberMe(), remember);
}

void TestAccountSession::settingsFileIsOwnerOnlyOnceItHoldsTheToken()
{
    const QString path = store().fileName();
    m_session->applySignInReply(signInReply());
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser;
    QCOMPARE(QFile::permissions(path), ownerOnly);

    // Later writes by other parts of the program rewrite the file; it stays owner-only.
    store().setValue(QStringLiteral("LastBaudrate"), 115200);
    QCOMPARE(QFile::permissions(path), ownerOnly);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("rt-1"));
}

void TestAccountSession::turningRememberMeOffForgetsTheStoredToken()
{
    m_session->applySignInReply(signInReply());
    QVERIFY(store().contains(QStringLiteral("AccountRefreshToken")));
    m_session->setRememberMe(false);
    QVERIFY(!store().contains(QStringLiteral("AccountRefreshToken")));
    QCOMPARE(store().value(QStringLiteral("AccountRememberMe")).toBool(), false);
    m_session->setRememberMe(true);
    QCOMPARE(
        TokenProtection::unprotect(store().value(QStringLiteral("AccountRefreshToken")).toString(),
                                   TokenProtection::seed(store())),
        QStringLiteral("rt-1"));
}

void TestAccountSession::refreshIsThrottled_data()
{
    QTest::addColumn<qint64>("laterMs");
    QTest::addColumn<bool>("sentAgain");
    QTest::newRow("14.999 s later") << qint64(14999) << false;
    QTest::newRow("15 s later") << qint64(15000) << true;
    QTest::newRow("clock went back") << qint64(-60000) << false;
}

void TestAccountSession::refreshIsThrottled()
{
    QFETCH(qint64, laterMs);
    QFETCH(bool, sentAgain);
    m_session->applySignInReply(signInReply());

    QVERIFY(m_session->requestRefresh(QStringLiteral("cid-1")));
    QVERIFY(m_responder->waitForRequests(1));
    setNow(start.addMSecs(laterMs));
    QVERIFY(m_session->requestRefresh(QStringLiteral("cid-1")));

    if (sentAgain)
        QVERIFY(m_responder->waitForRequests(2));
    else
        QVERIFY(ServiceProbe::settle(*m_responder));
    const auto refreshes = m_responder->requestsTo("/api/v3/account/token/refresh");
    QCOMPARE(refreshes.size(), sentAgain ? 2 : 1);
    QCOMPARE(refreshes.constFirst().json(),
             (QJsonObject{{"refresh_token", "rt-1"}, {"cid", "cid-1"}}));
}

void TestAccountSession::refreshWithoutTokenIsRefused()
{
    QVERIFY(!m_session->requestRefresh(QStringLiteral("cid-1")));
    QCOMPARE(ServiceProbe::requestsBesideAProbe(*m_responder), 0);
}

void TestAccountSession::signOutKeepsRememberMe()
{
    m_session->applySignInReply(signInReply());
    m_session->applyQuotaReply(QJsonObject{{"purchased_bytes", 5}});
    store().setValue(QStringLiteral("AccountSyncRevision"), 7);
    QSignalSpy changed(m_session, &AccountSession::changed);

    m_session->clear();

    QCOMPARE(changed.size(), 1);
    QVERIFY(!m_session->isSignedIn());
    QVERIFY(!m_session->hasRefreshToken());
    QVERIFY(!m_session->quota().valid);
    QCOMPARE(m_session->displayName(), QStringLiteral("Not signed in"));
    const QStringList keys = store().allKeys();
    for (const char *gone : {"AccountUserId", "AccountEmail", "AccountUsername",
                             "AccountRefreshToken", "AccountSyncRevision"})
        QVERIFY2(!keys.contains(QLatin1String(gone)), gone);
    QCOMPARE(store().value(QStringLiteral("AccountRememberMe")).toBool(), true);
}

void TestAccountSession::quotaReply()
{
    m_session->applyQuotaReply(QJsonObject{
        {"type", "quota"},
        {"status", false}, // not consulted
        {"month", "2026-03"},
        {"enforced", true},
        {"purchased_bytes", 5368709120.0},
        {"up", QJsonObject{{"used", 1024}, {"free_limit", 104857600}, {"remaining", 104856576}}},
        {"down", QJsonObject{{"used", 3}}}});
    const AccountSession::Quota &quota = m_session->quota();
    QVERIFY(quota.valid);
    QVERIFY(quota.enforced);
    QCOMPARE(quota.month, QStringLiteral("2026-03"));
    QCOMPARE(quota.purchasedBytes, Q_INT64_C(5368709120));
    QCOMPARE(quota.upUsed, Q_INT64_C(1024));
    QCOMPARE(quota.upFreeLimit, Q_INT64_C(104857600));
    QCOMPARE(quota.upRemaining, Q_INT64_C(104856576));
    QCOMPARE(quota.downUsed, Q_INT64_C(3));
    QCOMPARE(quota.downFreeLimit, Q_INT64_C(0));

    m_session->setUploadRemaining(10, false);
    QCOMPARE(m_session->quota().upRemaining, Q_INT64_C(10));
    QVERIFY(!m_session->quota().enforced);
}

QTEST_GUILESS_MAIN(TestAccountSession)
#include "tst_accountsession.moc"
