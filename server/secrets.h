#pragma once

#include <QByteArray>
#include <QString>

// Passwords, tokens and codes. Everything random comes from libsodium; tokens are kept in the
// database only as SHA-256 hashes, passwords only as Argon2id strings.
namespace Secrets {

bool initialize();

// 32 random bytes as URL-safe Base64 without padding (43 characters).
QString newToken();
// 16 random bytes as 32 lower-case hex digits.
QString newId();
// Six decimal digits, uniformly drawn.
QString newCode();
// Lower-case hex SHA-256 of the UTF-8 text.
QString hashToken(const QString &token);

// Argon2id (libsodium's interactive limits). At most two hashes run at once so that a burst
// of sign-ins cannot take the machine's memory.
QString hashPassword(const QString &password);
bool verifyPassword(const QString &storedHash, const QString &password);
// Spends the same time as a real check, for unknown accounts.
void verifyDummyPassword(const QString &password);

bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace Secrets
