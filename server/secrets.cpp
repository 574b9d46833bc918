/*
 * Wraps libsodium for random tokens, ids and six-digit codes, SHA-256 token hashes, and Argon2id
 * password hashing. Every Argon2id call holds a slot of one process-wide gate, which lets at most
 * two run at once while other callers wait. initialize() must succeed before any other call uses
 * libsodium.
 */
#include "secrets.h"

#include <QCryptographicHash>

#include <condition_variable>
#include <mutex>
#include <sodium.h>

namespace {

// Argon2id holds 64 MiB while it runs; a handful of parallel sign-ins must not multiply that.
class HashGate
{
public:
    void acquire()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Blocks until fewer than two hashes are running, and rechecks after every wake-up.
        m_wake.wait(lock, [this] { return m_running < 2; });
        ++m_running;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
        }
        // Freeing one slot wakes one waiter. The notify runs after the lock is dropped.
        m_wake.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_running = 0;
};

HashGate &hashGate()
{
    static HashGate gate;
    return gate;
}

// Holds a gate slot for its scope, so the slot is released on every return path.
struct GateHold
{
    GateHold() { hashGate().acquire(); }
    ~GateHold() { hashGate().release(); }
};

QString dummyHash()
{
    // Built once, on first use, at the cost of one full hash. Later calls reuse it.
    static const QString hash = Secrets::hashPassword(QStringLiteral("no account has this password"));
    return hash;
}

} // namespace

namespace Secrets {

bool initialize()
{
    return sodium_init() >= 0;
}

QString newToken()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    const QByteArray raw(reinterpret_cast<const char *>(bytes), sizeof bytes);
    // Wipes the stack copy of the random bytes.
    sodium_memzero(bytes, sizeof bytes);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newId()
{
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

QString newCode()
{
    // Uniform over 0 to 999999 without modulo bias, zero-padded to six digits: 4217 becomes
    // "004217".
    return QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0'));
}

QString hashToken(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString hashPassword(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    GateHold hold;
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &storedHash, const QString &password)
{
    const QByteArray hash = storedHash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // An empty stored hash is rejected before any hashing and without taking a slot.
    if (hash.isEmpty())
        return false;
    GateHold hold;
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

void verifyDummyPassword(const QString &password)
{
    // dummyHash() is evaluated before verifyPassword takes its slot, so building it never waits on
    // this thread's own slot.
    verifyPassword(dummyHash(), password);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // The early return on a length mismatch reveals only the length. Equal lengths are compared in
    // constant time.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace Secrets
