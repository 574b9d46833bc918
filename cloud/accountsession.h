#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

// The signed-in account of this process: user, tokens and the last known cloud traffic quota.
// The access token lives in memory only; the refresh token is kept in the settings store (in
// protected form, in an owner-only file) while "Keep me signed in" is on.
class AccountSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int ExpiryMarginSeconds = 30;
    static constexpr qint64 RefreshThrottleMs = 15000;
    static constexpr int DefaultExpiresInSeconds = 3600;
    // A longer lifetime than this (a broken or hostile service) counts as this long: beyond the
    // range of a date-time it would leave no valid expiry, and the session never signed in.
    static constexpr qint64 MaxExpiresInSeconds = qint64(366) * 24 * 3600;

    using Clock = std::function<QDateTime()>; // the current time, UTC

    // Created on first use, with its persisted state loaded.
    static AccountSession *instance();

    // A reply of the account domain: "type" is "account" (in any letter case, trimmed, as the
    // service client routes it).
    static bool isAccountReply(const QJsonObject &reply);

    bool isSignedIn() const;
    bool hasRefreshToken() const { return !m_refreshToken.isEmpty(); }
    QString displayName() const;

    int userId() const { return m_userId; }
    QString email() const { return m_email; }
    QString username() const { return m_username; }
    QString accessToken() const { return m_accessToken; }
    QString refreshToken() const { return m_refreshToken; }
    bool rememberMe() const { return m_rememberMe; }
    QDateTime accessExpiry() const { return m_accessExpiry; }

    void applySignInReply(const QJsonObject &reply);
    // Sends a token refresh unless one went out less than 15 s ago. False only without a
    // refresh token.
    bool requestRefresh(const QString &cid);
    void setRememberMe(bool remember);
    // Sign-out: forgets the account and its stored keys; "AccountRememberMe" stays.
    void clear();

    // Cloud traffic quota.
    struct Quota
    {
        bool valid = false;
        bool enforced = false;
        QString month;
        qint64 upUsed = 0, upFreeLimit = 0, upRemaining = 0;
        qint64 downUsed = 0, downFreeLimit = 0, downRemaining = 0;
        qint64 purchasedBytes = 0;
    };
    const Quota &quota() const { return m_quota; }
    void applyQuotaReply(const QJsonObject &reply);
    void setUploadRemaining(qint64 remaining, bool enforced);

    // Tests: a replaceable clock, and a fresh load from the settings store as at a restart.
    void setClock(const Clock &clock);
    void reload();

signals:
    void changed();

private:
    explicit AccountSession(QObject *parent);
    QDateTime now() const;
    void load();
    void persist();
    void writeRefreshToken();

    Clock m_clock;
    int m_userId = 0;
    QString m_email;
    QString m_username;
    QString m_accessToken;
    QString m_refreshToken;
    bool m_rememberMe = true;
    QDateTime m_accessExpiry;
    QDateTime m_lastRefreshRequest;
    Quota m_quota;
};
