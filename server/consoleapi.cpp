/*
 * Serves the HTTP routes that a console device calls: heartbeat, port snapshot, command poll,
 * command result and traffic events. Every handler first passes requireDevice, which checks a
 * bearer token of type console and that the cid names a device of that token's account. Each
 * handler then works through ctx.devices and ctx.quota using a single ctx.now() timestamp. Most
 * replies carry presence: the cid, whether the device is watched and the account's remaining
 * upload quota. addConsoleRoutes binds each handler to ctx by reference, so ctx must outlive the
 * server.
 */
#include "apireply.h"
#include "apiroutes.h"
#include "servicecontext.h"

#include <QJsonArray>

namespace {

// Passed as the type with every reply and refusal here, including the bearer check.
const QString kType = QStringLiteral("console");
// The two counts also appear in refusal texts below, so each must change together with its text.
constexpr int kMaxEventsPerBatch = 256;
constexpr int kMaxPorts = 64;
constexpr qint64 kTouchEveryMs = 5000;

struct ConsoleCall
{
    qint64 userId = 0;
    DeviceRecord device;
};

// Every console request names its device; it must be bound to the token's account.
std::optional<ConsoleCall> requireDevice(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                         const QString &cid)
{
    const std::optional<qint64> user = Api::requireBearer(ctx, req, res, kType);
    if (!user)
        return std::nullopt;
    // An implausible cid is never looked up and gets the same 403 as a device bound to another
    // account.
    const std::optional<DeviceRecord> device = Api::isPlausibleCid(cid) ? ctx.devices.deviceOfUser(*user, cid) : std::nullopt;
    if (!device) {
        Api::fail(res, 403, kType, QStringLiteral("device_not_bound"), QStringLiteral("This computer is not linked to your account."));
        return std::nullopt;
    }
    return ConsoleCall{*user, *device};
}

QJsonObject presence(ServiceContext &ctx, const ConsoleCall &call, qint64 now)
{
    // up_remaining is read fresh for the account, not for the device.
    return QJsonObject{{QStringLiteral("cid"), call.device.cid},
                       {QStringLiteral("watching"), DeviceStore::isWatched(call.device, now)},
                       {QStringLiteral("up_remaining"), ctx.quota.state(call.userId, now).upRemaining()}};
}

void heartbeat(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!Api::readBody(req, res, kType, &body))
        return;
    const std::optional<ConsoleCall> call = requireDevice(ctx, req, res, body.value(QStringLiteral("cid")).toString());
    if (!call)
        return;
    const qint64 now = ctx.now();
    ctx.devices.heartbeat(call->device.id, body.value(QStringLiteral("session_id")).toString(),
                          body.value(QStringLiteral("version")).toString(), body.value(QStringLiteral("hostname")).toString(), now);
    Api::ok(res, kType, presence(ctx, *call, now));
}

void snapshot(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!Api::readBody(req, res, kType, &body))
        return;
    const std::optional<ConsoleCall> call = requireDevice(ctx, req, res, body.value(QStringLiteral("cid")).toString());
    if (!call)
        return;
    const QJsonValue ports = body.value(QStringLiteral("ports"));
    // The limit applies to the array as sent, before non-object entries are dropped: 70 objects
    // are refused, while 60 entries with 5 numbers among them keep 55.
    if (!ports.isArray() || ports.toArray().size() > kMaxPorts) {
        Api::fail(res, 400, kType, QStringLiteral("bad_request"), QStringLiteral("The snapshot needs a list of at most 64 ports."));
        return;
    }
    QJsonArray kept;
    for (const QJsonValue &port : ports.toArray()) {
        if (port.isObject())
            kept.append(port);
    }
    const qint64 now = ctx.now();
    ctx.devices.saveSnapshot(call->device.id, kept, now);
    Api::ok(res, kType, presence(ctx, *call, now));
}

QJsonObject commandForDevice(const CommandRecord &c)
{
    return QJsonObject{{QStringLiteral("command_id"), c.commandId},
                       {QStringLiteral("command"), c.command},
                       {QStringLiteral("session_id"), c.sessionId},
                       {QStringLiteral("port_key"), c.portKey},
                       {QStringLiteral("payload"), c.payload}};
}

void poll(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<ConsoleCall> call = requireDevice(ctx, req, res, Api::query(req, "cid"));
    if (!call)
        return;
    bool ok = false;
    // A missing or non-numeric limit becomes 16, and the bound follows: 0 becomes 1, and 500
    // becomes 64.
    int limit = Api::query(req, "limit").toInt(&ok);
    if (!ok)
        limit = 16;
    limit = qBound(1, limit, 64);
    const qint64 now = ctx.now();
    // A watched console polls every 2 s; its presence needs no write that often.
    if (now - call->device.lastSeen >= kTouchEveryMs)
        ctx.devices.touch(call->device.id, now);
    QJsonArray commands;
    // Commands go out in the order takeCommandsForDelivery returns them, each reduced to the
    // fields the device needs.
    for (const CommandRecord &c : ctx.devices.takeCommandsForDelivery(call->device.id, limit, now))
        commands.append(commandForDevice(c));
    QJsonObject reply = presence(ctx, *call, now);
    reply.insert(QStringLiteral("commands"), commands);
    Api::ok(res, kType, reply);
}

void result(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!Api::readBody(req, res, kType, &body))
        return;
    const std::optional<ConsoleCall> call = requireDevice(ctx, req, res, body.value(QStringLiteral("cid")).toString());
    if (!call)
        return;
    // Part 1 is the id captured by the regular expression of the result route.
    const QString commandId = Api::pathPart(req, 1);
    // The lookup goes through the account first, so a command id of another account is simply not
    // found.
    const std::optional<CommandRecord> command = ctx.devices.commandOfUser(call->userId, commandId);
    // A command of another device of the same account is as unknown here as a foreign one.
    if (!command || command->deviceId != call->device.id) {
        Api::fail(res, 404, kType, QStringLiteral("command_not_found"), QStringLiteral("No such command for this device."));
        return;
    }
    const QString status = body.value(QStringLiteral("status")).toString();
    if (status != QLatin1String("succeeded") && status != QLatin1String("failed")) {
        Api::fail(res, 400, kType, QStringLiteral("bad_request"), QStringLiteral("The result status must be succeeded or failed."));
        return;
    }
    // finishCommand gets the stored row id, not the id from the path. error_code and message are
    // passed even on success.
    ctx.devices.finishCommand(command->id, status == QLatin1String("succeeded"),
                              body.value(QStringLiteral("error_code")).toString(),
                              body.value(QStringLiteral("message")).toString(), ctx.now());
    Api::ok(res, kType, {{QStringLiteral("cid"), call->device.cid}, {QStringLiteral("command_id"), commandId}});
}

void events(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    // Events get their own, larger body limit.
    if (!Api::readBody(req, res, kType, &body, Api::kMaxEventsBody))
        return;
    const std::optional<ConsoleCall> call = requireDevice(ctx, req, res, body.value(QStringLiteral("cid")).toString());
    if (!call)
        return;
    const QJsonValue list = body.value(QStringLiteral("events"));
    if (!list.isArray() || list.toArray().size() > kMaxEventsPerBatch) {
        Api::fail(res, 400, kType, QStringLiteral("bad_request"), QStringLiteral("The request needs a list of at most 256 events."));
        return;
    }
    QList<ConsoleEvent> batch;
    qint64 total = 0;
    for (const QJsonValue &value : list.toArray()) {
        // A non-object entry reads as an empty object.
        const QJsonObject o = value.toObject();
        ConsoleEvent e;
        e.portKey = o.value(QStringLiteral("port_key")).toString();
        e.eventType = o.value(QStringLiteral("event_type")).toString();
        e.payloadText = o.value(QStringLiteral("payload_text")).toString();
        // Whole numbers only; anything else (1e300, 0.5, text) counts as missing.
        e.seq = o.value(QStringLiteral("seq")).toInteger(0);
        e.clientTime = o.value(QStringLiteral("client_time")).toInteger(0);
        // Counts UTF-8 bytes, not characters: "é" counts as 2.
        e.bytes = e.payloadText.toUtf8().size();
        // One bad event refuses the whole batch before anything is stored or counted.
        if (!Api::isPlainName(e.portKey) || (e.eventType != QLatin1String("rx") && e.eventType != QLatin1String("tx"))) {
            Api::fail(res, 400, kType, QStringLiteral("bad_request"),
                      QStringLiteral("Each event needs a port_key and an event_type of rx or tx."));
            return;
        }
        total += e.bytes;
        batch << e;
    }
    const qint64 now = ctx.now();
    // The whole batch is checked at once: with 900 bytes left, a 1000-byte batch is refused
    // entirely and nothing is kept.
    if (ctx.config.enforceQuota && total > ctx.quota.state(call->userId, now).upRemaining()) {
        Api::fail(res, 403, kType, QStringLiteral("quota_exceeded"),
                  QStringLiteral("The monthly cloud traffic quota is used up."));
        return;
    }
    // keepBytesPerDevice is handed to appendEvents for each device's stored traffic.
    if (!ctx.devices.appendEvents(call->device.id, batch, now, ctx.config.keepBytesPerDevice)) {
        Api::fail(res, 500, kType, QStringLiteral("internal_error"), QStringLiteral("The traffic could not be stored."));
        return;
    }
    // Usage is recorded only after storing succeeded, so a 500 costs no quota. It is recorded even
    // when the quota is not enforced.
    ctx.quota.record(call->userId, now, total, 0);
    QJsonObject reply = presence(ctx, *call, now);
    // accepted is the number of events, not bytes.
    reply.insert(QStringLiteral("accepted"), batch.size());
    Api::ok(res, kType, reply);
}

} // namespace

void addConsoleRoutes(httplib::Server &server, ServiceContext &ctx)
{
    // Wraps each plain function into a handler that keeps ctx by reference and the function
    // pointer by value.
    auto route = [&ctx](void (*handler)(ServiceContext &, const httplib::Request &, httplib::Response &)) {
        return [&ctx, handler](const httplib::Request &req, httplib::Response &res) { handler(ctx, req, res); };
    };
    server.Post("/api/v3/console/heartbeat", route(heartbeat));
    server.Post("/api/v3/console/ports/snapshot", route(snapshot));
    server.Get("/api/v3/console/commands/poll", route(poll));
    // The group in this pattern is what pathPart(req, 1) reads in result.
    server.Post(R"(/api/v3/console/commands/([^/]+)/result)", route(result));
    server.Post("/api/v3/console/events", route(events));
}
