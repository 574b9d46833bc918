/*
 * Reads and writes one account's JSON items in the sync_items table, keyed by namespace and item
 * key, with a revision number on each row. items and item run SELECTs whose five columns readItem
 * turns into a SyncItem, and SyncItem::toJson gives the reply shape. store is an optimistic write.
 * A base revision of 0 inserts revision 1, and any other base updates only a row still at that
 * revision, adding one to it. The caller learns whether the write was stored, hit a conflict or
 * failed.
 */
#include "syncstore.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

// Reads columns by position, so every SELECT that feeds it must list namespace, item_key,
// revision, payload and updated_at in that order. A payload that is not a JSON object comes back
// as an empty object.
SyncItem readItem(const QSqlQuery &q)
{
    SyncItem item;
    item.ns = q.value(0).toString();
    item.key = q.value(1).toString();
    item.revision = q.value(2).toLongLong();
    item.payload = QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object();
    item.updatedAt = q.value(4).toLongLong();
    return item;
}

} // namespace

QJsonObject SyncItem::toJson() const
{
    return QJsonObject{{QStringLiteral("namespace"), ns},
                       {QStringLiteral("item_key"), key},
                       {QStringLiteral("revision"), revision},
                       {QStringLiteral("payload"), payload},
                       {QStringLiteral("updated_at"), updatedAt}};
}

QList<SyncItem> SyncStore::items(qint64 userId, const QString &ns)
{
    QList<SyncItem> out;
    // An empty namespace means all namespaces, sorted by namespace and then by key.
    QSqlQuery q = ns.isEmpty()
        ? m_db.run(QStringLiteral("SELECT namespace, item_key, revision, payload, updated_at FROM sync_items "
                                  "WHERE user_id = ? ORDER BY namespace, item_key"), {userId})
        : m_db.run(QStringLiteral("SELECT namespace, item_key, revision, payload, updated_at FROM sync_items "
                                  "WHERE user_id = ? AND namespace = ? ORDER BY item_key"), {userId, ns});
    while (q.next())
        out << readItem(q);
    return out;
}

std::optional<SyncItem> SyncStore::item(qint64 userId, const QString &ns, const QString &key)
{
    QSqlQuery q = m_db.run(QStringLiteral("SELECT namespace, item_key, revision, payload, updated_at FROM sync_items "
                                          "WHERE user_id = ? AND namespace = ? AND item_key = ?"),
                           {userId, ns, key});
    if (q.next())
        return readItem(q);
    return std::nullopt;
}

SyncStoreOutcome SyncStore::store(qint64 userId, const QString &ns, const QString &key, qint64 baseRevision,
                                  const QJsonObject &payload, qint64 now, SyncItem *result)
{
    const QString text = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    // Example: with revision 3 stored, base 3 writes revision 4 and base 2 matches no row. Base 0
    // on a key that already exists hits DO NOTHING and returns no row.
    QSqlQuery q = baseRevision == 0
        ? m_db.run(QStringLiteral("INSERT INTO sync_items (user_id, namespace, item_key, revision, payload, updated_at) "
                                  "VALUES (?, ?, ?, 1, ?, ?) ON CONFLICT (user_id, namespace, item_key) DO NOTHING "
                                  "RETURNING revision"),
                   {userId, ns, key, text, now})
        : m_db.run(QStringLiteral("UPDATE sync_items SET revision = revision + 1, payload = ?, updated_at = ? "
                                  "WHERE user_id = ? AND namespace = ? AND item_key = ? AND revision = ? RETURNING revision"),
                   {text, now, userId, ns, key, baseRevision});
    // An inactive query means the statement itself failed. An active query with no returned row
    // means the revision guard or the conflict clause stopped the write.
    if (!q.isActive())
        return SyncStoreOutcome::Failed;
    if (!q.next())
        return SyncStoreOutcome::Conflict;
    // result must point to a SyncItem and is filled only on Stored.
    result->ns = ns;
    result->key = key;
    result->revision = q.value(0).toLongLong();
    result->payload = payload;
    result->updatedAt = now;
    return SyncStoreOutcome::Stored;
}
