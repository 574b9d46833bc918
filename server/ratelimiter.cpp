/*
 * Counts hits per bucket in fixed time windows held in rate_limits. A single upsert increments the
 * count and returns the new total. removeOld drops windows that started more than a day ago.
 */
#include "ratelimiter.h"

#include <QSqlQuery>

bool RateLimiter::hit(const QString &bucket, int limit, qint64 windowMs, qint64 now)
{
    // Aligns to the window start. For example, now 125000 with windowMs 60000 gives 120000.
    // windowMs must not be zero.
    const qint64 window = now - now % windowMs;
    QSqlQuery q = m_db.run(QStringLiteral("INSERT INTO rate_limits (bucket, window_start, hits) VALUES (?, ?, 1) "
                                          "ON CONFLICT (bucket, window_start) DO UPDATE SET hits = rate_limits.hits + 1 "
                                          "RETURNING hits"),
                           {bucket, window});
    // A database failure lets the request through; the request itself then fails on its own.
    if (!q.next())
        return true;
    return q.value(0).toInt() <= limit;
}

void RateLimiter::removeOld(qint64 now)
{
    m_db.run(QStringLiteral("DELETE FROM rate_limits WHERE window_start < ?"), {now - 24 * 3600 * 1000LL});
}
