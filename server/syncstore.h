#pragma once

#include "database.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct SyncItem
{
    QString ns;
    QString key;
    qint64 revision = 0;
    QJsonObject payload;
    qint64 updatedAt = 0;

    QJsonObject toJson() const;
};

enum class SyncStoreOutcome { Stored, Conflict, Failed };

// Per-account items by namespace and key. A write names the revision it was based on and
// succeeds only when that is still the stored one (0 for a new item), so of two concurrent
// writers exactly one wins and the other is told what is there now.
class SyncStore
{
public:
    explicit SyncStore(Database &db) : m_db(db) {}

    QList<SyncItem> items(qint64 userId, const QString &ns);
    std::optional<SyncItem> item(qint64 userId, const QString &ns, const QString &key);
    SyncStoreOutcome store(qint64 userId, const QString &ns, const QString &key, qint64 baseRevision,
                           const QJsonObject &payload, qint64 now, SyncItem *result);

private:
    Database &m_db;
};
