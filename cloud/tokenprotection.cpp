/*
 * Derives a byte keystream from a key text and the "ValueD" number and XORs a token's UTF-8 bytes
 * with it, storing the result as Base64. unprotect reverses the same steps, so a token reads back
 * only with the seed it was written with.
 */
#include "cloud/tokenprotection.h"

#include <QCryptographicHash>
#include <QSettings>

namespace TokenProtection {

QString keySettingName()
{
    return QStringLiteral("AccountTokenKey");
}

QString defaultKey()
{
    return QStringLiteral("BPO.r9.ecjvcut.1r6o4n");
}

QByteArray seed(const QString &key, const QString &valueD)
{
    bool ok = false;
    const qint64 number = valueD.toLongLong(&ok);
    // For example, ValueD "42" gives the key bytes followed by ":42", while "x" or an empty value
    // gives ":0".
    return key.toUtf8() + ':' + QByteArray::number(ok ? number : 0);
}

QByteArray seed(const QSettings &settings)
{
    // An absent key setting falls back to defaultKey.
    return seed(settings.value(keySettingName(), defaultKey()).toString(),
                settings.value(QStringLiteral("ValueD")).toString());
}

QByteArray keystream(const QByteArray &seed, qsizetype length)
{
    QByteArray out;
    QByteArray block = seed;
    while (out.size() < length) {
        // Each 32-byte block hashes the previous block with the seed appended, and the first
        // hashes the seed twice; a 40-byte request takes two blocks and drops the last 24 bytes.
        block = QCryptographicHash::hash(block + seed, QCryptographicHash::Sha256);
        out += block;
    }
    out.truncate(length);
    return out;
}

namespace {

QByteArray xorWith(QByteArray data, const QByteArray &seed)
{
    const QByteArray key = keystream(seed, data.size());
    // XOR is its own inverse, so this one function both hides and restores the bytes.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data.at(i) ^ key.at(i));
    return data;
}

} // namespace

QString protect(const QString &token, const QByteArray &seed)
{
    // An empty token is stored as empty text rather than as an encoded value.
    if (token.isEmpty())
        return QString();
    return QString::fromLatin1(xorWith(token.toUtf8(), seed).toBase64());
}

QString unprotect(const QString &stored, const QByteArray &seed)
{
    // An empty stored string decodes to an empty token.
    return QString::fromUtf8(xorWith(QByteArray::fromBase64(stored.toLatin1()), seed));
}

} // namespace TokenProtection
