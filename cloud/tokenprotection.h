#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

// The stored form of the refresh token: its UTF-8 bytes XORed with a SHA-256 keystream and
// written as Base64. It keeps the token out of plain sight in the settings file; the file's
// owner-only permissions are what protect it.
namespace TokenProtection {

// The setting that holds the key text of the keystream, and its default. Stores written by
// earlier versions used the default, so it must not change.
QString keySettingName(); // "AccountTokenKey"
QString defaultKey();     // "BPO.r9.ecjvcut.1r6o4n"

// key, ':', then "ValueD" read as a 64-bit integer in decimal (0 when it is not a number).
QByteArray seed(const QSettings &settings);
QByteArray seed(const QString &key, const QString &valueD);

QByteArray keystream(const QByteArray &seed, qsizetype length);

QString protect(const QString &token, const QByteArray &seed);
QString unprotect(const QString &stored, const QByteArray &seed);

} // namespace TokenProtection
