// The browser's API under /api/v3/web/. A browser signs in with a cookie (HttpOnly,
// SameSite=Strict, Secure behind https) instead of a bearer token; every state-changing call
// must also carry the header X-Veltrix-Request, which a form on another site cannot send.
#include "accountreplies.h"
#include "apireply.h"
#include "apiroutes.h"
#include "credentialcheck.h"
#include "servicecontext.h"
#include "servicelog.h"

#include <QJsonArray>
#include <QUrl>

namespace {

// The session cookie's name. sessionCookie writes it, and requireSession and logout read it back
// through Api::cookie, so this one constant keeps the three in step.
const char kCookie[] = "vtx_session";
const QString kConsole = QStringLiteral("console");
const QString kAccount = QStringLiteral("account");
// traffic uses the default when limit is absent or not a number, then clamps to
// 1..kMaxTrafficLimit. So limit=5000 gives 2000, and limit=0 or a negative value gives 1.
constexpr int kDefaultTrafficLimit = 500;
constexpr int kMaxTrafficLimit = 2000;
// The minimum gap between two markViewed writes for the same device in viewedDevice.
constexpr qint64 kViewWriteEveryMs = 2000;

// Builds the Set-Cookie value. Example: value abc with 3600 seconds gives vtx_session=abc; Path=/;
// Max-Age=3600; HttpOnly; SameSite=Strict. Path=/ makes the browser send the cookie to every route
// of the service.
QString sessionCookie(ServiceContext &ctx, const QString &value, qint64 maxAgeSeconds)
{
    QString cookie = QStringLiteral("%1=%2; Path=/; Max-Age=%3; HttpOnly; SameSite=Strict")
                         .arg(QLatin1String(kCookie), value).arg(maxAgeSeconds);
    // Browsers refuse a Secure cookie over plain http, so the flag is added only when the public
    // URL is https or a TLS certificate is configured.
    if (QUrl(ctx.config.publicUrl).scheme() == QLatin1String("https") || !ctx.config.tlsCert.isEmpty())
        cookie += QStringLiteral("; Secure");
    return cookie;
}

// Only the exact value 1 passes. An absent header reads as an empty string and, like any other
// value, gets the 403 written here, after which the caller just returns.
bool requireRequestHeader(const httplib::Request &req, httplib::Response &res, const QString &type)
{
    if (req.get_header_value("X-Veltrix-Request") == "1")
        return true;
    Api::fail(res, 403, type, QStringLiteral("missing_request_header"),
              QStringLiteral("The request lacks the X-Veltrix-Request header."));
    return false;
}

// Resolves the cookie to a user id at the current time. When there is no match the 401 is already
// written, so callers return on nullopt without touching res again.
std::optional<qint64> requireSession(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                     const QString &type)
{
    const std::optional<qint64> user = ctx.accounts.userForWebSession(Api::cookie(req, QLatin1String(kCookie)), ctx.now());
    if (!user)
        Api::fail(res, 401, type, QStringLiteral("unauthorized"), QStringLiteral("Please sign in."));
    return user;
}

// online is judged against the now passed in, so a list built with one now gives every device the
// same cutoff.
QJsonObject deviceJson(const DeviceRecord &d, qint64 now)
{
    return QJsonObject{{QStringLiteral("cid"), d.cid},
                       {QStringLiteral("device_name"), d.deviceName},
                       {QStringLiteral("hostname"), d.hostname},
                       {QStringLiteral("client_version"), d.clientVersion},
                       {QStringLiteral("online"), DeviceStore::isOnline(d, now)},
                       {QStringLiteral("last_seen"), d.lastSeen},
                       {QStringLiteral("bound_at"), d.boundAt},
                       {QStringLiteral("ports"), d.ports},
                       {QStringLiteral("ports_at"), d.portsAt}};
}

QJsonObject commandJson(const CommandRecord &c)
{
    return QJsonObject{{QStringLiteral("command_id"), c.commandId},
                       {QStringLiteral("cid"), c.cid},
                       {QStringLiteral("command"), c.command},
                       {QStringLiteral("port_key"), c.portKey},
                       {QStringLiteral("payload"), c.payload},
                       {QStringLiteral("state"), c.state},
                       {QStringLiteral("created_at"), c.createdAt},
                       {QStringLiteral("error_code"), c.errorCode},
                       {QStringLiteral("message"), c.message}};
}

// Shared by login and registerAccount once the user is known. An empty token from createWebSession
// means nothing was stored, so no cookie is set and the failure reply goes out instead.
void startBrowserSession(ServiceContext &ctx, httplib::Response &res, const UserRecord &user)
{
    const QString token = ctx.accounts.createWebSession(user.id, ctx.now());
    if (token.isEmpty()) {
        qCWarning(lcCloud) << "web: a browser session could not be stored in the database";
        Api::failSignInNotStored(res, kAccount);
        return;
    }
    // kWebSessionLifetimeMs is in milliseconds and Max-Age wants seconds, hence the division by
    // 1000.
    res.set_header("Set-Cookie", sessionCookie(ctx, token, AccountStore::kWebSessionLifetimeMs / 1000).toStdString());
    Api::ok(res, kAccount, {{QStringLiteral("user"), AccountReplies::user(user)}});
}

void login(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    // The header is checked before the body is read. Because || short-circuits, a request without
    // the header never reaches readBody, and each check writes its own failure reply.
    if (!requireRequestHeader(req, res, kAccount) || !Api::readBody(req, res, kAccount, &body))
        return;
    // checkCredentials has already written the error reply when it returns nothing, so this
    // function only returns.
    const std::optional<UserRecord> user = checkCredentials(ctx, req, res, body.value(QStringLiteral("email")).toString(),
                                                            body.value(QStringLiteral("password")).toString());
    if (!user)
        return;
    startBrowserSession(ctx, res, *user);
}

// Registration from the sign-in page: the same checks as the desktop's, and on success the browser
// is signed in with a session cookie instead of receiving tokens.
void registerAccount(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!requireRequestHeader(req, res, kAccount) || !Api::readBody(req, res, kAccount, &body))
        return;
    // registerWithCode reads its fields from the whole body and, like checkCredentials, has
    // already replied when it returns nothing.
    const std::optional<UserRecord> user = registerWithCode(ctx, req, res, body);
    if (!user)
        return;
    startBrowserSession(ctx, res, *user);
}

void logout(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    // Logout needs the header but no valid session. Whatever cookie value arrives is deleted, the
    // browser is told to drop the cookie through an empty value with Max-Age=0, and the reply is
    // ok either way.
    if (!requireRequestHeader(req, res, kAccount))
        return;
    ctx.accounts.deleteWebSession(Api::cookie(req, QLatin1String(kCookie)));
    res.set_header("Set-Cookie", sessionCookie(ctx, QString(), 0).toStdString());
    Api::ok(res, kAccount);
}

void account(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<qint64> userId = requireSession(ctx, req, res, kAccount);
    if (!userId)
        return;
    // A session can outlive its user row; that case answers 401, the same as a missing session.
    const std::optional<UserRecord> user = ctx.accounts.userById(*userId);
    if (!user) {
        Api::fail(res, 401, kAccount, QStringLiteral("unauthorized"), QStringLiteral("Please sign in."));
        return;
    }
    Api::ok(res, kAccount, {{QStringLiteral("user"), AccountReplies::user(*user)}});
}

void quota(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    // The reply type here is quota, for both the 401 and the ok reply.
    const std::optional<qint64> user = requireSession(ctx, req, res, QStringLiteral("quota"));
    if (user)
        Api::ok(res, QStringLiteral("quota"), quotaReply(ctx, *user));
}

void devices(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<qint64> user = requireSession(ctx, req, res, kConsole);
    if (!user)
        return;
    const qint64 now = ctx.now();
    QJsonArray list;
    for (const DeviceRecord &d : ctx.devices.devicesOfUser(*user))
        list.append(deviceJson(d, now));
    Api::ok(res, kConsole, {{QStringLiteral("devices"), list}});
}

// Looking at a device, or at its traffic, is what makes the device upload: it is watched for
// ten seconds after each such call.
std::optional<DeviceRecord> viewedDevice(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<qint64> user = requireSession(ctx, req, res, kConsole);
    if (!user)
        return std::nullopt;
    // The lookup is scoped to the signed-in user, so a device on another account answers 404, just
    // like a device that does not exist.
    std::optional<DeviceRecord> device = ctx.devices.deviceOfUser(*user, Api::pathPart(req, 1));
    if (!device) {
        Api::fail(res, 404, kConsole, QStringLiteral("device_not_found"), QStringLiteral("No such device on your account."));
        return std::nullopt;
    }
    // A page polls every second; within the ten-second window a write every two seconds is
    // plenty and keeps the database's single writer free for the devices.
    const qint64 now = ctx.now();
    // Example: viewedAt 10000 and now 11500 skip the write, while now 12000 writes. The local copy
    // is updated too, so the returned record carries the new viewedAt.
    if (now - device->viewedAt >= kViewWriteEveryMs) {
        device->viewedAt = now;
        ctx.devices.markViewed(device->id, now);
    }
    return device;
}

void device(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<DeviceRecord> d = viewedDevice(ctx, req, res);
    if (!d)
        return;
    QJsonObject reply = deviceJson(*d, ctx.now());
    // traffic_cursor is the device's last event id, which the traffic route can take as its
    // starting after value.
    reply.insert(QStringLiteral("traffic_cursor"), ctx.devices.lastEventId(d->id));
    Api::ok(res, kConsole, {{QStringLiteral("device"), reply}});
}

void traffic(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<DeviceRecord> d = viewedDevice(ctx, req, res);
    if (!d)
        return;
    bool ok = false;
    // after must be a non-negative integer. Anything else, including a missing parameter, starts
    // from 0.
    qint64 after = Api::query(req, "after").toLongLong(&ok);
    if (!ok || after < 0)
        after = 0;
    int limit = Api::query(req, "limit").toInt(&ok);
    if (!ok)
        limit = kDefaultTrafficLimit;
    limit = qBound(1, limit, kMaxTrafficLimit);
    QJsonArray list;
    // cursor starts at after, so an empty batch hands back the same cursor; otherwise it ends as
    // the id of the last event listed. Example: after=40 with events 41, 42 and 45 returns cursor
    // 45.
    qint64 cursor = after;
    for (const ConsoleEvent &e : ctx.devices.eventsAfter(d->id, after, limit)) {
        list.append(QJsonObject{{QStringLiteral("id"), e.id},
                                {QStringLiteral("port_key"), e.portKey},
                                {QStringLiteral("event_type"), e.eventType},
                                {QStringLiteral("payload_text"), e.payloadText},
                                {QStringLiteral("seq"), e.seq},
                                {QStringLiteral("client_time"), e.clientTime},
                                {QStringLiteral("received_at"), e.receivedAt}});
        cursor = e.id;
    }
    Api::ok(res, kConsole, {{QStringLiteral("cid"), d->cid}, {QStringLiteral("events"), list}, {QStringLiteral("cursor"), cursor}});
}

// Bytes a send command will put on the device's port, as the device will build them.
qint64 sendBytes(const QString &command, const QJsonObject &payload)
{
    // The length is counted in UTF-8 bytes plus the line ending. Example: text AT with crlf counts
    // 2 + 2 = 4, é alone counts 2, and an unrecognised line_ending adds nothing.
    if (command == QLatin1String("send_text")) {
        const QString ending = payload.value(QStringLiteral("line_ending")).toString();
        const qint64 extra = ending == QLatin1String("crlf") ? 2 : (ending == QLatin1String("cr") || ending == QLatin1String("lf")) ? 1 : 0;
        return payload.value(QStringLiteral("text")).toString().toUtf8().size() + extra;
    }
    if (command == QLatin1String("send_hex"))
        return QByteArray::fromHex(payload.value(QStringLiteral("hex")).toString().toLatin1()).size();
    // Commands other than the two sends put nothing on the port, so they are charged 0 bytes.
    return 0;
}

bool isKnownCommand(const QString &command)
{
    // Built once, on the first call. A command must match one of these names exactly, case
    // included.
    static const QStringList known = {QStringLiteral("send_text"), QStringLiteral("send_hex"), QStringLiteral("open_port"),
                                      QStringLiteral("close_port"), QStringLiteral("set_port_config"),
                                      QStringLiteral("request_snapshot")};
    return known.contains(command);
}

void createCommand(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    // The header and body are checked before the session, so a request without the header gets 403
    // even when it also has no cookie.
    if (!requireRequestHeader(req, res, kConsole) || !Api::readBody(req, res, kConsole, &body))
        return;
    const std::optional<qint64> user = requireSession(ctx, req, res, kConsole);
    if (!user)
        return;
    const std::optional<DeviceRecord> d = ctx.devices.deviceOfUser(*user, Api::pathPart(req, 1));
    if (!d) {
        Api::fail(res, 404, kConsole, QStringLiteral("device_not_found"), QStringLiteral("No such device on your account."));
        return;
    }
    const QString command = body.value(QStringLiteral("command")).toString();
    const QString portKey = body.value(QStringLiteral("port_key")).toString();
    const QJsonValue payload = body.value(QStringLiteral("payload"));
    if (!isKnownCommand(command)) {
        Api::fail(res, 400, kConsole, QStringLiteral("unknown_command"), QStringLiteral("Unknown command."));
        return;
    }
    // Every command except request_snapshot needs a port_key that Api::isPlainName accepts. The
    // payload may be missing or an object, but no other JSON type.
    if ((command != QLatin1String("request_snapshot") && !Api::isPlainName(portKey))
        || (!payload.isUndefined() && !payload.isObject())) {
        Api::fail(res, 400, kConsole, QStringLiteral("bad_request"), QStringLiteral("The command needs a port_key and an object payload."));
        return;
    }
    const qint64 now = ctx.now();
    // A missing payload becomes an empty object here and in the queued command, so send_text with
    // no text counts only its line ending.
    const qint64 bytes = sendBytes(command, payload.toObject());
    // Quota is checked before queueing and charged after it, with the same byte count, so a
    // command that fails to queue (500) consumes nothing.
    if (ctx.config.enforceQuota && bytes > ctx.quota.state(*user, now).downRemaining()) {
        Api::fail(res, 403, kConsole, QStringLiteral("quota_exceeded"), QStringLiteral("The monthly cloud traffic quota is used up."));
        return;
    }
    const std::optional<CommandRecord> created = ctx.devices.createCommand(*d, command, portKey, payload.toObject(), now);
    if (!created) {
        Api::fail(res, 500, kConsole, QStringLiteral("internal_error"), QStringLiteral("The command could not be queued."));
        return;
    }
    ctx.quota.record(*user, now, 0, bytes);
    Api::ok(res, kConsole, {{QStringLiteral("command"), commandJson(*created)}});
}

void commandState(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<qint64> user = requireSession(ctx, req, res, kConsole);
    if (!user)
        return;
    // Scoped to the user, like the device lookups, so another account's command id answers 404.
    const std::optional<CommandRecord> c = ctx.devices.commandOfUser(*user, Api::pathPart(req, 1));
    if (!c) {
        Api::fail(res, 404, kConsole, QStringLiteral("command_not_found"), QStringLiteral("No such command on your account."));
        return;
    }
    Api::ok(res, kConsole, {{QStringLiteral("command"), commandJson(*c)}});
}

} // namespace

void addWebRoutes(httplib::Server &server, ServiceContext &ctx)
{
    // Adapts each free handler to the httplib callback shape by capturing ctx by reference, so ctx
    // must outlive the server.
    auto route = [&ctx](void (*handler)(ServiceContext &, const httplib::Request &, httplib::Response &)) {
        return [&ctx, handler](const httplib::Request &req, httplib::Response &res) { handler(ctx, req, res); };
    };
    server.Post("/api/v3/web/login", route(login));
    server.Post("/api/v3/web/register", route(registerAccount));
    server.Post("/api/v3/web/logout", route(logout));
    server.Get("/api/v3/web/account", route(account));
    server.Get("/api/v3/web/quota", route(quota));
    server.Get("/api/v3/web/devices", route(devices));
    // httplib matches a regex route against the whole path, and [^/]+ stops at a slash, so
    // /devices/x/traffic reaches traffic rather than device.
    server.Get(R"(/api/v3/web/devices/([^/]+))", route(device));
    server.Get(R"(/api/v3/web/devices/([^/]+)/traffic)", route(traffic));
    server.Post(R"(/api/v3/web/devices/([^/]+)/commands)", route(createCommand));
    server.Get(R"(/api/v3/web/commands/([^/]+))", route(commandState));
}
