#pragma once

#include "database.h"

#include <QString>

// Fixed-window counters kept in the database, so that every instance behind a load balancer
// counts the same tries.
class RateLimiter
{
public:
    explicit RateLimiter(Database &db) : m_db(db) {}

    // Counts one hit on the bucket; false when that hit goes over the limit for the window.
    bool hit(const QString &bucket, int limit, qint64 windowMs, qint64 now);
    void removeOld(qint64 now);

private:
    Database &m_db;
};
