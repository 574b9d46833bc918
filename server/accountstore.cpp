/*
 * Keeps accounts, registration codes, bearer and refresh tokens and browser sessions in the SQL
 * database behind m_db. Each e-mail is normalized before it is stored or looked up, and tokens and
 * codes are stored only as hashes, so a lookup hashes the presented value. Tokens are issued in
 * pairs that share a family id: refresh() spends a refresh token and issues the next pair in the
 * same family, and presenting a spent or revoked one revokes the whole family. removeExpired
 * deletes rows whose expiry has passed.
 */
#include "accountstore.h"

#include "secrets.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// Column positions follow kUserColumns; the two must change together.
UserRecord readUser(const QSqlQuery &q)
{
    UserRecord u;
    u.id = q.value(0).toLongLong();
    u.email = q.value(1).toString();
    u.username = q.value(2).toString();
    u.passwordHash = q.value(3).toString();
    u.confirmed = q.value(4).toLongLong() != 0;
    u.purchasedBytes = q.value(5).toLongLong();
    u.createdAt = q.value(6).toLongLong();
    return u;
}

// The column list shared by every user SELECT, in the order readUser reads it.
const char kUserColumns[] = "id, email, username, password_hash, confirmed, purchased_bytes, created_at";

} // namespace

QString AccountStore::normalizeEmail(const QString &email)
{
    return email.trimmed().toLower();
}

bool AccountStore::isPlausibleEmail(const QString &email)
{
    // No white space, quotes, angle brackets or line breaks: the address goes into a mail
    // header, where a line break would let a caller write headers of their own.
    static const QRegularExpression shape(QStringLiteral("^[^\\s@<>\",;:()\\[\\]\\\\]+@[^\\s@<>\",;:()\\[\\]\\\\]+\\.[^\\s@<>\",;:()\\[\\]\\\\]+$"));
    return email.size() <= 254 && shape.match(email).hasMatch();
}

std::optional<UserRecord> AccountStore::userByEmail(const QString &email)
{
    QSqlQuery q = m_db.run(QStringLiteral("SELECT %1 FROM users WHERE email = ?").arg(QLatin1String(kUserColumns)),
                           {normalizeEmail(email)});
    if (q.next())
        return readUser(q);
    return std::nullopt;
}

std::optional<UserRecord> AccountStore::userById(qint64 id)
{
    QSqlQuery q = m_db.run(QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(QLatin1String(kUserColumns)), {id});
    if (q.next())
        return readUser(q);
    return std::nullopt;
}

// All users in ascending id order.
QList<UserRecord> AccountStore::users()
{
    QList<UserRecord> out;
    QSqlQuery q = m_db.run(QStringLiteral("SELECT %1 FROM users ORDER BY id").arg(QLatin1String(kUserColumns)));
    while (q.next())
        out << readUser(q);
    return out;
}

// ON CONFLICT DO NOTHING returns no row for an existing address, so the caller sees 0 rather than
// an error; a failed query also gives 0.
qint64 AccountStore::createUser(const QString &email, const QString &username, const QString &passwordHash,
                                bool confirmed, qint64 now)
{
    QSqlQuery q = m_db.run(QStringLiteral("INSERT INTO users (email, username, password_hash, confirmed, created_at) "
                                          "VALUES (?, ?, ?, ?, ?) ON CONFLICT (email) DO NOTHING RETURNING id"),
                           {normalizeEmail(email), username, passwordHash, confirmed ? 1 : 0, now});
    if (q.next())
        return q.value(0).toLongLong();
    return 0;
}

// True only when a row changed, so an unknown address gives false.
bool AccountStore::approveUser(const QString &email)
{
    QSqlQuery q = m_db.run(QStringLiteral("UPDATE users SET confirmed = 1 WHERE email = ?"), {normalizeEmail(email)});
    return q.isActive() && q.numRowsAffected() > 0;
}

bool AccountStore::removeUser(const QString &email)
{
    QSqlQuery q = m_db.run(QStringLiteral("DELETE FROM users WHERE email = ?"), {normalizeEmail(email)});
    return q.isActive() && q.numRowsAffected() > 0;
}

bool AccountStore::addPurchasedBytes(const QString &email, qint64 bytes)
{
    QSqlQuery q = m_db.run(QStringLiteral("UPDATE users SET purchased_bytes = purchased_bytes + ? WHERE email = ?"),
                           {bytes, normalizeEmail(email)});
    return q.isActive() && q.numRowsAffected() > 0;
}

// Replaces any earlier code for the address and resets its tries to 0; the hash covers
// "email:code", so one code hashes differently for two addresses.
bool AccountStore::saveCode(const QString &email, const QString &code, qint64 now)
{
    QSqlQuery q = m_db.run(QStringLiteral("INSERT INTO registration_codes (email, code_hash, expires_at, tries) VALUES (?, ?, ?, 0) "
                                          "ON CONFLICT (email) DO UPDATE SET code_hash = excluded.code_hash, "
                                          "expires_at = excluded.expires_at, tries = 0"),
                           {normalizeEmail(email), Secrets::hashToken(normalizeEmail(email) + QLatin1Char(':') + code),
                            now + kCodeLifetimeMs});
    return q.isActive();
}

// Counts each call as a try before checking the code, then answers TooManyTries, Expired, Wrong,
// Missing or Accepted, deleting the code on Accepted.
CodeCheck AccountStore::checkCode(const QString &email, const QString &code, qint64 now)
{
    const QString address = normalizeEmail(email);
    // Count the try first, so that parallel guesses cannot all pass the limit check.
    QSqlQuery counted = m_db.run(QStringLiteral("UPDATE registration_codes SET tries = tries + 1 WHERE email = ? "
                                                "RETURNING code_hash, expires_at, tries"),
                                 {address});
    // No row means no code was ever saved, or it expired and was removed, or it was already spent.
    if (!counted.next())
        return CodeCheck::Missing;
    const QByteArray stored = counted.value(0).toString().toLatin1();
    const qint64 expiresAt = counted.value(1).toLongLong();
    const int tries = counted.value(2).toInt();
    // Releases the result before the next statement runs on the same database.
    counted.finish();
    // With a limit of N, the Nth wrong guess already reports TooManyTries, and any later try is
    // refused before the code is compared, even if it is right.
    if (tries > kCodeMaxTries)
        return CodeCheck::TooManyTries;
    if (expiresAt <= now)
        return CodeCheck::Expired;
    const QByteArray presented = Secrets::hashToken(address + QLatin1Char(':') + code.trimmed()).toLatin1();
    if (!Secrets::constantTimeEquals(stored, presented))
        return tries >= kCodeMaxTries ? CodeCheck::TooManyTries : CodeCheck::Wrong;
    // Deleting by hash as well as address means a code replaced by saveCode in the meantime is not
    // removed here.
    QSqlQuery spent = m_db.run(QStringLiteral("DELETE FROM registration_codes WHERE email = ? AND code_hash = ?"),
                               {address, QString::fromLatin1(stored)});
    // Someone else spent it in the meantime.
    if (!spent.isActive() || spent.numRowsAffected() == 0)
        return CodeCheck::Missing;
    return CodeCheck::Accepted;
}

// With no family given, insertTokens starts a new one; refresh passes the old family to keep the
// chain together.
std::optional<IssuedTokens> AccountStore::issueTokens(qint64 userId, const QString &cid, qint64 now, const QString &family)
{
    // Both tokens or neither: a failed second insert rolls the first back.
    Database::WriteTransaction transaction(m_db);
    if (!transaction.isOpen())
        return std::nullopt;
    const std::optional<IssuedTokens> tokens = insertTokens(userId, cid, now, family);
    if (!tokens || !transaction.commit())
        return std::nullopt;
    return tokens;
}

// Only hashes are stored, so the plain tokens returned here exist nowhere else; both rows share
// the family so revokeFamily reaches both. Runs inside the caller's transaction.
std::optional<IssuedTokens> AccountStore::insertTokens(qint64 userId, const QString &cid, qint64 now, const QString &family)
{
    IssuedTokens tokens;
    tokens.accessToken = Secrets::newToken();
    tokens.refreshToken = Secrets::newToken();
    const QString fam = family.isEmpty() ? Secrets::newId() : family;
    const QSqlQuery access = m_db.run(QStringLiteral("INSERT INTO access_tokens (token_hash, user_id, family, expires_at) VALUES (?, ?, ?, ?)"),
                                      {Secrets::hashToken(tokens.accessToken), userId, fam, now + kAccessLifetimeMs});
    if (!access.isActive())
        return std::nullopt;
    const QSqlQuery refresh = m_db.run(QStringLiteral("INSERT INTO refresh_tokens (user_id, token_hash, family, cid, created_at, expires_at) "
                                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                                       {userId, Secrets::hashToken(tokens.refreshToken), fam, cid.left(128), now, now + kRefreshLifetimeMs});
    if (!refresh.isActive())
        return std::nullopt;
    return tokens;
}

// Expiry is checked in the query: a token whose expires_at equals now is already refused.
std::optional<qint64> AccountStore::userForAccessToken(const QString &token, qint64 now)
{
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery q = m_db.run(QStringLiteral("SELECT user_id FROM access_tokens WHERE token_hash = ? AND expires_at > ?"),
                           {Secrets::hashToken(token), now});
    if (q.next())
        return q.value(0).toLongLong();
    return std::nullopt;
}

// Example: token A is spent and pair B issued in the same family; if A is shown again, the family
// is revoked and B's tokens stop working too.
RefreshOutcome AccountStore::refresh(const QString &refreshToken, qint64 now, IssuedTokens *out, qint64 *userId)
{
    if (refreshToken.isEmpty())
        return RefreshOutcome::Unknown;
    const QString hash = Secrets::hashToken(refreshToken);
    QSqlQuery q = m_db.run(QStringLiteral("SELECT id, user_id, family, cid, expires_at, used_at, revoked "
                                          "FROM refresh_tokens WHERE token_hash = ?"),
                           {hash});
    if (!q.next())
        return RefreshOutcome::Unknown;
    const qint64 id = q.value(0).toLongLong();
    const qint64 user = q.value(1).toLongLong();
    const QString family = q.value(2).toString();
    const QString cid = q.value(3).toString();
    const qint64 expiresAt = q.value(4).toLongLong();
    // A null used_at means never spent; any value marks a spent token.
    const bool used = !q.value(5).isNull();
    const bool revoked = q.value(6).toLongLong() != 0;
    q.finish();

    if (used || revoked) {
        revokeFamily(family);
        return RefreshOutcome::Reused;
    }
    if (expiresAt <= now)
        return RefreshOutcome::Expired;
    // Spend it and issue the next pair in one transaction; of two racing refreshes with one
    // token only one spends it, and the other is treated as the reuse it is. A database that
    // cannot be written is no sign of a stolen token: rolled back, the token stays unspent.
    bool reused = false;
    std::optional<IssuedTokens> issued;
    {
        Database::WriteTransaction transaction(m_db);
        if (!transaction.isOpen())
            return RefreshOutcome::Failed;
        QSqlQuery spend = m_db.run(QStringLiteral("UPDATE refresh_tokens SET used_at = ? WHERE id = ? AND used_at IS NULL AND revoked = 0"),
                                   {now, id});
        if (!spend.isActive())
            return RefreshOutcome::Failed;
        // Zero affected rows means another refresh spent or revoked this token after the read
        // above.
        reused = spend.numRowsAffected() != 1;
        spend.finish();
        if (!reused) {
            issued = insertTokens(user, cid, now, family);
            if (!issued || !transaction.commit())
                return RefreshOutcome::Failed;
        }
    }
    // The family is revoked after the transaction block has closed, so these writes are not part
    // of the transaction left uncommitted.
    if (reused) {
        revokeFamily(family);
        return RefreshOutcome::Reused;
    }
    *out = *issued;
    *userId = user;
    return RefreshOutcome::Rotated;
}

// Refresh rows are only marked revoked, so a later use is still noticed as reuse; access rows are
// deleted, so userForAccessToken stops finding them at once.
void AccountStore::revokeFamily(const QString &family)
{
    m_db.run(QStringLiteral("UPDATE refresh_tokens SET revoked = 1 WHERE family = ?"), {family});
    m_db.run(QStringLiteral("DELETE FROM access_tokens WHERE family = ?"), {family});
}

// An unknown or empty token changes nothing.
void AccountStore::revokeFamilyOfRefreshToken(const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        return;
    QSqlQuery q = m_db.run(QStringLiteral("SELECT family FROM refresh_tokens WHERE token_hash = ?"),
                           {Secrets::hashToken(refreshToken)});
    if (q.next()) {
        const QString family = q.value(0).toString();
        q.finish();
        revokeFamily(family);
    }
}

// Revokes the whole family of the access token, its refresh tokens included.
void AccountStore::revokeAccessToken(const QString &accessToken)
{
    if (accessToken.isEmpty())
        return;
    QSqlQuery q = m_db.run(QStringLiteral("SELECT family FROM access_tokens WHERE token_hash = ?"),
                           {Secrets::hashToken(accessToken)});
    if (q.next()) {
        const QString family = q.value(0).toString();
        q.finish();
        revokeFamily(family);
    }
}

// Returns the plain token, or an empty string when the insert failed; only the hash is stored.
QString AccountStore::createWebSession(qint64 userId, qint64 now)
{
    const QString token = Secrets::newToken();
    const QSqlQuery q = m_db.run(QStringLiteral("INSERT INTO web_sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)"),
                                 {Secrets::hashToken(token), userId, now, now + kWebSessionLifetimeMs});
    return q.isActive() ? token : QString();
}

// As with access tokens, a session is refused once expires_at is not after now.
std::optional<qint64> AccountStore::userForWebSession(const QString &token, qint64 now)
{
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery q = m_db.run(QStringLiteral("SELECT user_id FROM web_sessions WHERE token_hash = ? AND expires_at > ?"),
                           {Secrets::hashToken(token), now});
    if (q.next())
        return q.value(0).toLongLong();
    return std::nullopt;
}

void AccountStore::deleteWebSession(const QString &token)
{
    if (!token.isEmpty())
        m_db.run(QStringLiteral("DELETE FROM web_sessions WHERE token_hash = ?"), {Secrets::hashToken(token)});
}

// Removing expired registration codes also drops their try counts; a new code starts again from 0
// in saveCode.
void AccountStore::removeExpired(qint64 now)
{
    m_db.run(QStringLiteral("DELETE FROM access_tokens WHERE expires_at <= ?"), {now});
    // Spent refresh tokens stay until they expire: presenting one again must still be noticed.
    m_db.run(QStringLiteral("DELETE FROM refresh_tokens WHERE expires_at <= ?"), {now});
    m_db.run(QStringLiteral("DELETE FROM web_sessions WHERE expires_at <= ?"), {now});
    m_db.run(QStringLiteral("DELETE FROM registration_codes WHERE expires_at <= ?"), {now});
}
