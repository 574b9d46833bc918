/*
 * Reads and updates each account's monthly traffic. state() joins this month's usage row with the
 * account's purchased balance. record() adds traffic in one upsert that returns the new totals,
 * then charges whatever crossed a free limit against the purchased balance. Months come from
 * ServiceClock::monthOf, so usage rows are keyed by UTC "yyyy-MM".
 */
#include "quotastore.h"

#include "serviceclock.h"

#include <QSqlQuery>

#include <algorithm>

qint64 QuotaState::upRemaining() const
{
    // The unused free part is clamped at zero before the balance is added. For example, a limit of
    // 100 with 130 used gives 0 plus the purchased bytes.
    return std::max<qint64>(0, upFreeLimit - upUsed) + purchasedBytes;
}

qint64 QuotaState::downRemaining() const
{
    return std::max<qint64>(0, downFreeLimit - downUsed) + purchasedBytes;
}

QuotaState QuotaStore::state(qint64 userId, qint64 now)
{
    QuotaState s;
    s.month = ServiceClock::monthOf(now);
    s.upFreeLimit = m_upFree;
    s.downFreeLimit = m_downFree;
    QSqlQuery usage = m_db.run(QStringLiteral("SELECT up_used, down_used FROM quota_usage WHERE user_id = ? AND month = ?"),
                               {userId, s.month});
    if (usage.next()) {
        s.upUsed = usage.value(0).toLongLong();
        s.downUsed = usage.value(1).toLongLong();
    }
    // Ends the first result before the second statement runs on the same database.
    usage.finish();
    QSqlQuery user = m_db.run(QStringLiteral("SELECT purchased_bytes FROM users WHERE id = ?"), {userId});
    if (user.next())
        s.purchasedBytes = user.value(0).toLongLong();
    return s;
}

void QuotaStore::record(qint64 userId, qint64 now, qint64 upBytes, qint64 downBytes)
{
    // With nothing to add, no usage row is created. Negative amounts are counted as zero below.
    if (upBytes <= 0 && downBytes <= 0)
        return;
    // The new totals come back from the same statement, so concurrent writers each see their
    // own step and the overflow is charged exactly once.
    QSqlQuery q = m_db.run(QStringLiteral("INSERT INTO quota_usage (user_id, month, up_used, down_used) VALUES (?, ?, ?, ?) "
                                          "ON CONFLICT (user_id, month) DO UPDATE SET "
                                          "up_used = quota_usage.up_used + excluded.up_used, "
                                          "down_used = quota_usage.down_used + excluded.down_used "
                                          "RETURNING up_used, down_used"),
                           {userId, ServiceClock::monthOf(now), std::max<qint64>(0, upBytes), std::max<qint64>(0, downBytes)});
    // With no row back, the insert failed, so no overflow is charged.
    if (!q.next())
        return;
    const qint64 upAfter = q.value(0).toLongLong();
    const qint64 downAfter = q.value(1).toLongLong();
    q.finish();
    chargeOverflow(userId, upAfter, std::max<qint64>(0, upBytes), m_upFree);
    chargeOverflow(userId, downAfter, std::max<qint64>(0, downBytes), m_downFree);
}

qint64 QuotaStore::chargeOverflow(qint64 userId, qint64 usedAfter, qint64 added, qint64 freeLimit)
{
    const qint64 before = usedAfter - added;
    // Only the part of the overflow that this call added is charged. Limit 100, before 90, added
    // 30, after 120: 20 - 0 = 20. Before 110, added 10, after 120: 20 - 10 = 10.
    const qint64 overflow = std::max<qint64>(0, usedAfter - freeLimit) - std::max<qint64>(0, before - freeLimit);
    if (overflow > 0) {
        // The balance stops at zero and never goes negative, even when the overflow exceeds it.
        m_db.run(QStringLiteral("UPDATE users SET purchased_bytes = CASE WHEN purchased_bytes > ? "
                                "THEN purchased_bytes - ? ELSE 0 END WHERE id = ?"),
                 {overflow, overflow, userId});
    }
    return overflow;
}
