#pragma once

#include "database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct DeviceRecord
{
    qint64 id = 0;
    QString cid;
    qint64 userId = 0;
    QString deviceName;
    QString clientVersion;
    QString hostname;
    QString sessionId;
    qint64 boundAt = 0;
    qint64 lastSeen = 0;
    qint64 viewedAt = 0;
    QJsonArray ports;
    qint64 portsAt = 0;
};

struct CommandRecord
{
    qint64 id = 0;
    QString commandId;
    qint64 deviceId = 0;
    QString cid;
    QString command;
    QString sessionId;
    QString portKey;
    QJsonObject payload;
    QString state; // "pending", "delivered", "succeeded", "failed"
    qint64 createdAt = 0;
    int deliveries = 0;
    QString errorCode;
    QString message;
};

struct ConsoleEvent
{
    qint64 id = 0;
    QString portKey;
    QString eventType;
    QString payloadText;
    qint64 seq = 0;
    qint64 clientTime = 0;
    qint64 receivedAt = 0;
    qint64 bytes = 0;
};

enum class BindOutcome { Bound, OtherAccount, Failed };

// Devices bound to accounts, their latest port snapshot, the command queue and the kept
// console traffic.
class DeviceStore
{
public:
    static constexpr qint64 kRedeliverAfterMs = 30 * 1000;
    static constexpr qint64 kWatchWindowMs = 10 * 1000;
    static constexpr qint64 kOnlineWindowMs = 60 * 1000;

    explicit DeviceStore(Database &db) : m_db(db) {}

    BindOutcome bind(qint64 userId, const QString &cid, const QString &deviceName, const QString &clientVersion, qint64 now);
    std::optional<DeviceRecord> deviceOfUser(qint64 userId, const QString &cid);
    QList<DeviceRecord> devicesOfUser(qint64 userId);

    void heartbeat(qint64 deviceId, const QString &sessionId, const QString &version, const QString &hostname, qint64 now);
    void touch(qint64 deviceId, qint64 now);
    void saveSnapshot(qint64 deviceId, const QJsonArray &ports, qint64 now);
    void markViewed(qint64 deviceId, qint64 now);
    static bool isWatched(const DeviceRecord &device, qint64 now);
    static bool isOnline(const DeviceRecord &device, qint64 now);

    std::optional<CommandRecord> createCommand(const DeviceRecord &device, const QString &command, const QString &portKey,
                                               const QJsonObject &payload, qint64 now);
    // Commands never delivered, and those delivered more than 30 s ago without a result, oldest
    // first; each is marked delivered now.
    QList<CommandRecord> takeCommandsForDelivery(qint64 deviceId, int limit, qint64 now);
    std::optional<CommandRecord> commandOfUser(qint64 userId, const QString &commandId);
    bool finishCommand(qint64 commandRowId, bool succeeded, const QString &errorCode, const QString &message, qint64 now);

    // Appends the events and drops the device's oldest ones beyond keepBytes.
    bool appendEvents(qint64 deviceId, const QList<ConsoleEvent> &events, qint64 now, qint64 keepBytes);
    QList<ConsoleEvent> eventsAfter(qint64 deviceId, qint64 afterId, int limit);
    qint64 lastEventId(qint64 deviceId);

    // Drops traffic and finished commands older than keepMs; returns the number of events dropped.
    int prune(qint64 now, qint64 keepMs);

private:
    Database &m_db;
};
