/*
 * Holds the account state in one application-owned AccountSession. The user id, email, username
 * and remember-me choice live in QSettings, and the refresh token is stored through
 * TokenProtection. The access token, its expiry and the quota exist only in memory. instance()
 * creates the object on first use, and load() fills it from the store. applySignInReply takes a
 * server reply, derives the expiry from expires_in and persists it, while clear() wipes both
 * memory and store. The refresh token is written only while remember-me is on and is removed
 * otherwise. Times come from a settable clock, so expiry and throttling can follow a clock other
 * than the system's.
 */
#include "cloud/accountsession.h"

#include "cloud/cloudlog.h"
#include "cloud/networkservices.h"
#include "cloud/tokenprotection.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

namespace {

const char *const userIdKey = "AccountUserId";
const char *const emailKey = "AccountEmail";
const char *const usernameKey = "AccountUsername";
const char *const rememberMeKey = "AccountRememberMe";
const char *const refreshTokenKey = "AccountRefreshToken";
// Of these keys, this file only removes syncRevisionKey, in clear().
const char *const syncRevisionKey = "AccountSyncRevision";

QSettings openStore()
{
    return QSettings(appSettingsOrganization(), appSettingsApplication());
}

// The store holds the refresh token: only its owner may read it. The file is made owner-only
// before the token goes in, and again after the write, which may have replaced the file.
void restrictToOwner(const QString &path)
{
    QFile file(path);
    // A missing file is created empty with owner-only permissions, along with its directory; if it
    // cannot be created, the function returns without a warning.
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return;
        file.close();
    }
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qCWarning(lcCloud) << "AccountSession: cannot make the settings file owner-only";
}

qint64 integer(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toInteger();
}

} // namespace

AccountSession *AccountSession::instance()
{
    // QPointer turns null if the session is deleted, for example along with the application
    // object, so a later call builds a new one instead of returning a dangling pointer.
    static QPointer<AccountSession> session;
    if (!session)
        session = new AccountSession(QCoreApplication::instance());
    return session;
}

AccountSession::AccountSession(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("accountSession"));
    load();
}

void AccountSession::setClock(const Clock &clock)
{
    m_clock = clock;
}

QDateTime AccountSession::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

bool AccountSession::isAccountReply(const QJsonObject &reply)
{
    // Case and surrounding spaces are ignored: " Account " matches.
    return reply.value(QLatin1String("type")).toString().toLower().trimmed() ==
           QLatin1String("account");
}

bool AccountSession::isSignedIn() const
{
    // Requires the expiry to lie more than ExpiryMarginSeconds ahead. With a margin of 60, a token
    // expiring in 100 s counts as signed in, and one expiring in 30 s does not.
    return !m_accessToken.isEmpty() && m_accessExpiry.isValid() &&
           now().addSecs(ExpiryMarginSeconds) < m_accessExpiry;
}

QString AccountSession::displayName() const
{
    if (!m_username.isEmpty())
        return m_username;
    if (!m_email.isEmpty())
        return m_email;
    return tr("Not signed in");
}

void AccountSession::reload()
{
    // These fields are never stored, so load() cannot restore them; after reload the session is
    // signed out until a refresh succeeds.
    m_accessToken.clear();
    m_accessExpiry = QDateTime();
    m_lastRefreshRequest = QDateTime();
    m_quota = Quota();
    load();
}

void AccountSession::load()
{
    const QSettings settings = openStore();
    m_userId = settings.value(QLatin1String(userIdKey)).toInt();
    m_email = settings.value(QLatin1String(emailKey)).toString();
    m_username = settings.value(QLatin1String(usernameKey)).toString();
    // Defaults to true when no choice was ever stored.
    m_rememberMe = settings.value(QLatin1String(rememberMeKey), true).toBool();
    const QString stored = settings.value(QLatin1String(refreshTokenKey)).toString();
    m_refreshToken = stored.isEmpty()
                         ? QString()
                         : TokenProtection::unprotect(stored, TokenProtection::seed(settings));
}

void AccountSession::writeRefreshToken()
{
    QSettings settings = openStore();
    if (m_rememberMe && !m_refreshToken.isEmpty()) {
        restrictToOwner(settings.fileName());
        settings.setValue(
            QLatin1String(refreshTokenKey),
            TokenProtection::protect(m_refreshToken, TokenProtection::seed(settings)));
        settings.sync();
        restrictToOwner(settings.fileName());
    } else {
        // With remember-me off or no token, any token stored earlier is removed.
        settings.remove(QLatin1String(refreshTokenKey));
    }
}

void AccountSession::persist()
{
    {
        // The inner scope destroys this QSettings, which writes its changes, before
        // writeRefreshToken opens its own.
        QSettings settings = openStore();
        settings.setValue(QLatin1String(userIdKey), m_userId);
        settings.setValue(QLatin1String(emailKey), m_email);
        settings.setValue(QLatin1String(usernameKey), m_username);
        settings.setValue(QLatin1String(rememberMeKey), m_rememberMe);
    }
    writeRefreshToken();
}

void AccountSession::applySignInReply(const QJsonObject &reply)
{
    const QJsonObject user = reply.value(QLatin1String("user")).toObject();
    // Only fields present in the reply are overwritten, so a reply without "user" keeps the stored
    // identity.
    if (user.contains(QLatin1String("id")))
        m_userId = user.value(QLatin1String("id")).toInt();
    if (user.contains(QLatin1String("email")))
        m_email = user.value(QLatin1String("email")).toString();
    if (user.contains(QLatin1String("username")))
        m_username = user.value(QLatin1String("username")).toString();
    if (reply.contains(QLatin1String("access_token")))
        m_accessToken = reply.value(QLatin1String("access_token")).toString();
    if (reply.contains(QLatin1String("refresh_token")))
        m_refreshToken = reply.value(QLatin1String("refresh_token")).toString();
    // A missing expires_in uses the default, a negative value becomes 0, which counts as expired
    // at once, and larger values are clamped to MaxExpiresInSeconds.
    const qint64 expiresIn = qBound<qint64>(
        0, reply.value(QLatin1String("expires_in")).toInteger(DefaultExpiresInSeconds),
        MaxExpiresInSeconds);
    m_accessExpiry = now().addSecs(expiresIn);
    // Clears the throttle so that a new token may be refreshed at once when needed.
    m_lastRefreshRequest = QDateTime();
    persist();
    emit changed();
}

bool AccountSession::requestRefresh(const QString &cid)
{
    if (m_refreshToken.isEmpty())
        return false;
    const QDateTime current = now();
    // Inside the throttle window it returns true without sending; false comes only when there is
    // no refresh token.
    if (m_lastRefreshRequest.isValid() && m_lastRefreshRequest.msecsTo(current) < RefreshThrottleMs)
        return true;
    m_lastRefreshRequest = current;
    NetworkServices::instance()->refreshToken(m_refreshToken, cid);
    return true;
}

void AccountSession::setRememberMe(bool remember)
{
    // An unchanged value returns early and does not touch the store.
    if (remember == m_rememberMe)
        return;
    m_rememberMe = remember;
    openStore().setValue(QLatin1String(rememberMeKey), m_rememberMe);
    writeRefreshToken();
}

void AccountSession::clear()
{
    m_userId = 0;
    m_email.clear();
    m_username.clear();
    m_accessToken.clear();
    m_refreshToken.clear();
    m_accessExpiry = QDateTime();
    m_lastRefreshRequest = QDateTime();
    m_quota = Quota();
    QSettings settings = openStore();
    // rememberMeKey is not removed, so the choice survives signing out.
    for (const char *key : {userIdKey, emailKey, usernameKey, refreshTokenKey, syncRevisionKey})
        settings.remove(QLatin1String(key));
    emit changed();
}

void AccountSession::applyQuotaReply(const QJsonObject &reply)
{
    const QJsonObject up = reply.value(QLatin1String("up")).toObject();
    const QJsonObject down = reply.value(QLatin1String("down")).toObject();
    // Missing fields read as 0 or empty, and the quota is still marked valid.
    m_quota.month = reply.value(QLatin1String("month")).toString();
    m_quota.enforced = reply.value(QLatin1String("enforced")).toBool();
    m_quota.purchasedBytes = integer(reply, "purchased_bytes");
    m_quota.upUsed = integer(up, "used");
    m_quota.upFreeLimit = integer(up, "free_limit");
    m_quota.upRemaining = integer(up, "remaining");
    m_quota.downUsed = integer(down, "used");
    m_quota.downFreeLimit = integer(down, "free_limit");
    m_quota.downRemaining = integer(down, "remaining");
    m_quota.valid = true;
}

void AccountSession::setUploadRemaining(qint64 remaining, bool enforced)
{
    // Updates only the upload remainder and enforcement; the other quota fields keep their values.
    m_quota.upRemaining = remaining;
    m_quota.enforced = enforced;
    m_quota.valid = true;
}
