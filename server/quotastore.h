#pragma once

#include "database.h"

#include <QString>

// One account's cloud traffic for one UTC month. Purchased bytes are a balance that extends
// both monthly free limits: traffic beyond a free limit is taken from it, and what is left
// carries over to later months.
struct QuotaState
{
    QString month;
    qint64 upUsed = 0;
    qint64 downUsed = 0;
    qint64 upFreeLimit = 0;
    qint64 downFreeLimit = 0;
    qint64 purchasedBytes = 0;

    qint64 upRemaining() const;
    qint64 downRemaining() const;
};

class QuotaStore
{
public:
    QuotaStore(Database &db, qint64 upFreeLimit, qint64 downFreeLimit)
        : m_db(db), m_upFree(upFreeLimit), m_downFree(downFreeLimit) {}

    QuotaState state(qint64 userId, qint64 now);
    // Adds traffic to this month's figures and takes what goes beyond a free limit from the
    // purchased balance.
    void record(qint64 userId, qint64 now, qint64 upBytes, qint64 downBytes);

private:
    qint64 chargeOverflow(qint64 userId, qint64 usedAfter, qint64 added, qint64 freeLimit);

    Database &m_db;
    qint64 m_upFree;
    qint64 m_downFree;
};
