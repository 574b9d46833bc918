#include "devicestore.h"

#include "secrets.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

const char kDeviceColumns[] = "id, cid, user_id, device_name, client_version, hostname, session_id, bound_at, "
                              "last_seen, viewed_at, ports, ports_at";

DeviceRecord readDevice(const QSqlQuery &q)
{
    DeviceRecord d;
    d.id = q.value(0).toLongLong();
    d.cid = q.value(1).toString();
    d.userId = q.value(2).toLongLong();
    d.deviceName = q.value(3).toString();
    d.clientVersion = q.value(4).toString();
    d.hostname = q.value(5).toString();
    d.sessionId = q.value(6).toString();
    d.boundAt = q.value(7).toLongLong();
    d.lastSeen = q.value(8).toLongLong();
    d.viewedAt = q.value(9).toLongLong();
    d.ports = QJsonDocument::fromJson(q.value(10).toString().toUtf8()).array();
    d.portsAt = q.value(11).toLongLong();
    return d;
}

const char kCommandColumns[] = "c.id, c.command_id, c.device_id, d.cid, c.command, c.session_id, c.port_key, c.payload, "
                               "c.state, c.created_at, c.deliveries, c.error_code, c.message";

CommandRecord readCommand(const QSqlQuery &q)
{
    CommandRecord c;
    c.id = q.value(0).toLongLong();
    c.commandId = q.value(1).toString();
    c.deviceId = q.value(2).toLongLong();
    c.cid = q.value(3).toString();
    c.command = q.value(4).toString();
    c.sessionId = q.value(5).toString();
    c.portKey = q.value(6).toString();
    c.payload = QJsonDocument::fromJson(q.value(7).toString().toUtf8()).object();
    c.state = q.value(8).toString();
    c.createdAt = q.value(9).toLongLong();
    c.deliveries = q.value(10).toInt();
    c.errorCode = q.value(11).toString();
    c.message = q.value(12).toString();
    return c;
}

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

BindOutcome DeviceStore::bind(qint64 userId, const QString &cid, const QString &deviceName, const QString &clientVersion,
                              qint64 now)
{
    // Insert or refresh in one statement; a row of another account is left untouched and
    // returns nothing, which is how a foreign binding shows.
    QSqlQuery q = m_db.run(QStringLiteral("INSERT INTO devices (cid, user_id, device_name, client_version, bound_at) "
                                          "VALUES (?, ?, ?, ?, ?) ON CONFLICT (cid) DO UPDATE SET "
                                          "device_name = excluded.device_name, client_version = excluded.client_version "
                                          "WHERE devices.user_id = excluded.user_id RETURNING id"),
                           {cid, userId, deviceName.left(200), clientVersion.left(64), now});
    if (!q.isActive())
        return BindOutcome::Failed;
    return q.next() ? BindOutcome::Bound : BindOutcome::OtherAccount;
}

std::optional<DeviceRecord> DeviceStore::deviceOfUser(qint64 userId, const QString &cid)
{
    QSqlQuery q = m_db.run(QStringLiteral("SELECT %1 FROM devices WHERE cid = ? AND user_id = ?").arg(QLatin1String(kDeviceColumns)),
                           {cid, userId});
    if (q.next())
        return readDevice(q);
    return std::nullopt;
}

QList<DeviceRecord> DeviceStore::devicesOfUser(qint64 userId)
{
    QList<DeviceRecord> out;
    QSqlQuery q = m_db.run(QStringLiteral("SELECT %1 FROM devices WHERE user_id = ? ORDER BY id").arg(QLatin1String(kDeviceColumns)),
                           {userId});
    while (q.next())
        out << readDevice(q);
    return out;
}

void DeviceStore::heartbeat(qint64 deviceId, const QString &sessionId, const QString &version, const QString &hostname,
                            qint64 now)
{
    m_db.run(QStringLiteral("UPDATE devices SET session_id = ?, client_version = ?, hostname = ?, last_seen = ? WHERE id = ?"),
             {sessionId.left(64), version.left(64), hostname.left(200), now, deviceId});
}

void DeviceStore::touch(qint64 deviceId, qint64 now)
{
    m_db.run(QStringLiteral("UPDATE devices SET last_seen = ? WHERE id = ?"), {now, deviceId});
}

void DeviceStore::saveSnapshot(qint64 deviceId, const QJsonArray &ports, qint64 now)
{
    m_db.run(QStringLiteral("UPDATE devices SET ports = ?, ports_at = ?, last_seen = ? WHERE id = ?"),
             {QString::fromUtf8(QJsonDocument(ports).toJson(QJsonDocument::Compact)), now, now, deviceId});
}

void DeviceStore::markViewed(qint64 deviceId, qint64 now)
{
    m_db.run(QStringLiteral("UPDATE devices SET viewed_at = ? WHERE id = ?"), {now, deviceId});
}

bool DeviceStore::isWatched(const DeviceRecord &device, qint64 now)
{
    return device.viewedAt > 0 && now - device.viewedAt < kWatchWindowMs;
}

bool DeviceStore::isOnline(const DeviceRecord &device, qint64 now)
{
    return device.lastSeen > 0 && now - device.lastSeen < kOnlineWindowMs;
}

std::optional<CommandRecord> DeviceStore::createCommand(const DeviceRecord &device, const QString &command,
                                                        const QString &portKey, const QJsonObject &payload, qint64 now)
{
    CommandRecord c;
    c.commandId = Secrets::newId();
    c.deviceId = device.id;
    c.cid = device.cid;
    c.command = command;
    // The device runs port commands only for its own current session, so a command made for an
    // earlier run of the application is refused there rather than acting on a stale view.
    c.sessionId = device.sessionId;
    c.portKey = portKey;
    c.payload = payload;
    c.state = QStringLiteral("pending");
    c.createdAt = now;
    QSqlQuery q = m_db.run(QStringLiteral("INSERT INTO commands (command_id, device_id, command, session_id, port_key, payload, "
                                          "state, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                           {c.commandId, c.deviceId, c.command, c.sessionId, c.portKey, compact(payload), c.state, now});
    if (!q.next())
        return std::nullopt;
    c.id = q.value(0).toLongLong();
    return c;
}

QList<CommandRecord> DeviceStore::takeCommandsForDelivery(qint64 deviceId, int limit, qint64 now)
{
    QList<CommandRecord> out;
    QSqlQuery q = m_db.run(QStringLiteral("SELECT %1 FROM commands c JOIN devices d ON d.id = c.device_id "
                                          "WHERE c.device_id = ? AND (c.state = 'pending' OR (c.state = 'delivered' AND c.delivered_at <= ?)) "
                                          "ORDER BY c.id LIMIT ?").arg(QLatin1String(kCommandColumns)),
                           {deviceId, now - kRedeliverAfterMs, limit});
    while (q.next())
        out << readCommand(q);
    q.finish();
    for (CommandRecord &c : out) {
        m_db.run(QStringLiteral("UPDATE commands SET state = 'delivered', delivered_at = ?, deliveries = deliveries + 1 "
                                "WHERE id = ? AND state IN ('pending', 'delivered')"),
                 {now, c.id});
        c.state = QStringLiteral("delivered");
        ++c.deliveries;
    }
    return out;
}

std::optional<CommandRecord> DeviceStore::commandOfUser(qint64 userId, const QString &commandId)
{
    QSqlQuery q = m_db.run(QStringLiteral("SELECT %1 FROM commands c JOIN devices d ON d.id = c.device_id "
                                          "WHERE c.command_id = ? AND d.user_id = ?").arg(QLatin1String(kCommandColumns)),
                           {commandId, userId});
    if (q.next())
        return readCommand(q);
    return std::nullopt;
}

bool DeviceStore::finishCommand(qint64 commandRowId, bool succeeded, const QString &errorCode, const QString &message,
                                qint64 now)
{
    // The device may post a result again when it missed the acknowledgement; the first one stays.
    QSqlQuery q = m_db.run(QStringLiteral("UPDATE commands SET state = ?, error_code = ?, message = ?, finished_at = ? "
                                          "WHERE id = ? AND state IN ('pending', 'delivered')"),
                           {succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed"), errorCode.left(64),
                            message.left(1000), now, commandRowId});
    return q.isActive();
}

bool DeviceStore::appendEvents(qint64 deviceId, const QList<ConsoleEvent> &events, qint64 now, qint64 keepBytes)
{
    qint64 added = 0;
    {
        Database::WriteTransaction tx(m_db);
        for (const ConsoleEvent &e : events) {
            QSqlQuery q = m_db.run(QStringLiteral("INSERT INTO events (device_id, port_key, event_type, payload_text, seq, "
                                                  "client_time, received_at, bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                                   {deviceId, e.portKey, e.eventType, e.payloadText, e.seq, e.clientTime, now, e.bytes});
            if (!q.isActive())
                return false;
            added += e.bytes;
        }
        QSqlQuery kept = m_db.run(QStringLiteral("UPDATE devices SET kept_bytes = kept_bytes + ?, last_seen = ? WHERE id = ? RETURNING kept_bytes"),
                                  {added, now, deviceId});
        if (!kept.next())
            return false;
        qint64 total = kept.value(0).toLongLong();
        kept.finish();
        // Oldest first, in small steps, until the device is back under its allowance.
        while (total > keepBytes) {
            QSqlQuery oldest = m_db.run(QStringLiteral("SELECT id, bytes FROM events WHERE device_id = ? ORDER BY id LIMIT 256"),
                                        {deviceId});
            qint64 lastId = -1;
            qint64 freed = 0;
            while (oldest.next() && total - freed > keepBytes) {
                lastId = oldest.value(0).toLongLong();
                freed += oldest.value(1).toLongLong();
            }
            oldest.finish();
            if (lastId < 0)
                break;
            m_db.run(QStringLiteral("DELETE FROM events WHERE device_id = ? AND id <= ?"), {deviceId, lastId});
            m_db.run(QStringLiteral("UPDATE devices SET kept_bytes = kept_bytes - ? WHERE id = ?"), {freed, deviceId});
            total -= freed;
        }
        if (!tx.commit())
            return false;
    }
    return true;
}

QList<ConsoleEvent> DeviceStore::eventsAfter(qint64 deviceId, qint64 afterId, int limit)
{
    QList<ConsoleEvent> out;
    QSqlQuery q = m_db.run(QStringLiteral("SELECT id, port_key, event_type, payload_text, seq, client_time, received_at, bytes "
                                          "FROM events WHERE device_id = ? AND id > ? ORDER BY id LIMIT ?"),
                           {deviceId, afterId, limit});
    while (q.next()) {
        ConsoleEvent e;
        e.id = q.value(0).toLongLong();
        e.portKey = q.value(1).toString();
        e.eventType = q.value(2).toString();
        e.payloadText = q.value(3).toString();
        e.seq = q.value(4).toLongLong();
        e.clientTime = q.value(5).toLongLong();
        e.receivedAt = q.value(6).toLongLong();
        e.bytes = q.value(7).toLongLong();
        out << e;
    }
    return out;
}

qint64 DeviceStore::lastEventId(qint64 deviceId)
{
    QSqlQuery q = m_db.run(QStringLiteral("SELECT MAX(id) FROM events WHERE device_id = ?"), {deviceId});
    return q.next() ? q.value(0).toLongLong() : 0;
}

int DeviceStore::prune(qint64 now, qint64 keepMs)
{
    const qint64 cutoff = now - keepMs;
    // Keep the per-device byte count true while dropping old traffic.
    m_db.run(QStringLiteral("UPDATE devices SET kept_bytes = (SELECT COALESCE(SUM(bytes), 0) FROM events "
                            "WHERE events.device_id = devices.id AND events.received_at > ?) "
                            "WHERE id IN (SELECT DISTINCT device_id FROM events WHERE received_at <= ?)"),
             {cutoff, cutoff});
    QSqlQuery dropped = m_db.run(QStringLiteral("DELETE FROM events WHERE received_at <= ?"), {cutoff});
    const int events = dropped.isActive() ? dropped.numRowsAffected() : 0;
    dropped.finish();
    m_db.run(QStringLiteral("DELETE FROM commands WHERE created_at <= ? AND state IN ('succeeded', 'failed')"), {cutoff});
    // Commands that never reached their device within the kept period are given up.
    m_db.run(QStringLiteral("UPDATE commands SET state = 'failed', error_code = 'not_delivered', "
                            "message = 'the device did not answer', finished_at = ? "
                            "WHERE created_at <= ? AND state IN ('pending', 'delivered')"),
             {now, cutoff});
    return events;
}
