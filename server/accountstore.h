#pragma once

#include "database.h"

#include <QList>
#include <QString>

#include <optional>

struct UserRecord
{
    qint64 id = 0;
    QString email;
    QString username;
    QString passwordHash;
    bool confirmed = false;
    qint64 purchasedBytes = 0;
    qint64 createdAt = 0;
};

struct IssuedTokens
{
    QString accessToken;
    QString refreshToken;
};

enum class CodeCheck { Accepted, Wrong, Missing, Expired, TooManyTries };
enum class RefreshOutcome { Rotated, Unknown, Reused, Expired, Failed };

// Users, registration codes, bearer tokens and browser sessions. Tokens and codes are looked
// up by their SHA-256 hash; the clear values exist only in the replies.
class AccountStore
{
public:
    static constexpr qint64 kAccessLifetimeMs = 3600 * 1000LL;
    static constexpr qint64 kRefreshLifetimeMs = 60 * 24 * 3600 * 1000LL;
    static constexpr qint64 kWebSessionLifetimeMs = 7 * 24 * 3600 * 1000LL;
    static constexpr qint64 kCodeLifetimeMs = 15 * 60 * 1000LL;
    static constexpr int kCodeMaxTries = 5;

    explicit AccountStore(Database &db) : m_db(db) {}

    static QString normalizeEmail(const QString &email);
    static bool isPlausibleEmail(const QString &email);

    std::optional<UserRecord> userByEmail(const QString &email);
    std::optional<UserRecord> userById(qint64 id);
    QList<UserRecord> users();
    // Returns the new id, or 0 when the e-mail is taken (or the database failed).
    qint64 createUser(const QString &email, const QString &username, const QString &passwordHash,
                      bool confirmed, qint64 now);
    bool approveUser(const QString &email);
    bool removeUser(const QString &email);
    bool addPurchasedBytes(const QString &email, qint64 bytes);

    bool saveCode(const QString &email, const QString &code, qint64 now);
    // A code is single use: an accepted one is deleted. A wrong try counts; after five the
    // code is dead and a new one must be requested.
    CodeCheck checkCode(const QString &email, const QString &code, qint64 now);

    // Nothing when the tokens could not be stored: tokens the service does not know would only
    // make the client fail later with a misleading "sign in again".
    std::optional<IssuedTokens> issueTokens(qint64 userId, const QString &cid, qint64 now, const QString &family = QString());
    std::optional<qint64> userForAccessToken(const QString &token, qint64 now);
    // Rotation: the presented token is spent and a new pair of the same family issued. A spent
    // token presented again means it was copied: the whole family is revoked.
    RefreshOutcome refresh(const QString &refreshToken, qint64 now, IssuedTokens *out, qint64 *userId);
    void revokeFamilyOfRefreshToken(const QString &refreshToken);
    void revokeAccessToken(const QString &accessToken);

    // Empty when the session could not be stored.
    QString createWebSession(qint64 userId, qint64 now);
    std::optional<qint64> userForWebSession(const QString &token, qint64 now);
    void deleteWebSession(const QString &token);

    // Drops expired tokens, sessions and codes.
    void removeExpired(qint64 now);

private:
    void revokeFamily(const QString &family);
    // The two inserts of issueTokens, inside the caller's write transaction.
    std::optional<IssuedTokens> insertTokens(qint64 userId, const QString &cid, qint64 now, const QString &family);
    Database &m_db;
};
