/*
 * Serves the settings-sync endpoints. One lists a user's items, optionally limited to a namespace.
 * The other stores one item, guarded by its revision. Both handlers check the bearer token first
 * and answer JSON tagged with type "sync". A stale base revision gets a 409 that carries the
 * server's current copy, so the client can merge and retry.
 */
#include "apireply.h"
#include "apiroutes.h"
#include "servicecontext.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kType = QStringLiteral("sync");
// Measured on the compact JSON of the payload. Whitespace in the request body does not count.
constexpr qint64 kMaxPayload = 256 * 1024;

void listItems(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<qint64> user = Api::requireBearer(ctx, req, res, kType);
    // Without a user id the handler stops here and adds nothing to the response.
    if (!user)
        return;
    const QString ns = Api::query(req, "namespace");
    // An empty namespace lists every namespace. A non-empty one must be a plain name.
    if (!ns.isEmpty() && !Api::isPlainName(ns)) {
        Api::fail(res, 400, kType, QStringLiteral("invalid_name"), QStringLiteral("The namespace is not a plain name."));
        return;
    }
    QJsonArray items;
    for (const SyncItem &item : ctx.sync.items(*user, ns))
        items.append(item.toJson());
    Api::ok(res, kType, {{QStringLiteral("items"), items}});
}

void storeItem(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<qint64> user = Api::requireBearer(ctx, req, res, kType);
    QJsonObject body;
    if (!user || !Api::readBody(req, res, kType, &body))
        return;
    const QString ns = Api::pathPart(req, 1);
    const QString key = Api::pathPart(req, 2);
    if (!Api::isPlainName(ns) || !Api::isPlainName(key)) {
        Api::fail(res, 400, kType, QStringLiteral("invalid_name"), QStringLiteral("Namespace and key must be plain names."));
        return;
    }
    // A missing base_revision passes the check below and is read as revision 0.
    const QJsonValue base = body.value(QStringLiteral("base_revision"));
    const QJsonValue payload = body.value(QStringLiteral("payload"));
    // A revision is a whole number from 0 up; 1e300 or 1.5 would not survive the conversion.
    const bool baseIsRevision = base.isUndefined() || (base.isDouble() && base.toInteger(-1) >= 0);
    if (!baseIsRevision || !payload.isObject()) {
        Api::fail(res, 400, kType, QStringLiteral("bad_request"),
                  QStringLiteral("The request needs an integer base_revision and an object payload."));
        return;
    }
    if (QJsonDocument(payload.toObject()).toJson(QJsonDocument::Compact).size() > kMaxPayload) {
        Api::fail(res, 413, kType, QStringLiteral("payload_too_large"), QStringLiteral("The settings are too large to sync (at most 256 KiB)."));
        return;
    }
    const qint64 baseRevision = base.toInteger(0);
    SyncItem stored;
    switch (ctx.sync.store(*user, ns, key, baseRevision, payload.toObject(), ctx.now(), &stored)) {
    case SyncStoreOutcome::Stored:
        Api::ok(res, kType, {{QStringLiteral("item"), stored.toJson()}});
        return;
    // The conflict reply carries the current server item. If it cannot be read, an item holding
    // only the namespace and key is sent.
    case SyncStoreOutcome::Conflict: {
        SyncItem current;
        current.ns = ns;
        current.key = key;
        if (const std::optional<SyncItem> item = ctx.sync.item(*user, ns, key))
            current = *item;
        QJsonObject reply{{QStringLiteral("type"), kType},
                          {QStringLiteral("status"), false},
                          {QStringLiteral("code"), QStringLiteral("revision_conflict")},
                          {QStringLiteral("description"), QStringLiteral("The settings were changed on another computer.")},
                          {QStringLiteral("server_item"), current.toJson()}};
        Api::send(res, 409, reply);
        return;
    }
    case SyncStoreOutcome::Failed:
        Api::fail(res, 500, kType, QStringLiteral("internal_error"), QStringLiteral("The settings could not be stored."));
        return;
    }
}

} // namespace

void addSyncRoutes(httplib::Server &server, ServiceContext &ctx)
{
    server.Get("/api/v3/sync/items", [&ctx](const httplib::Request &req, httplib::Response &res) { listItems(ctx, req, res); });
    // The two captured path segments are the namespace and the key, which pathPart reads as parts
    // 1 and 2.
    server.Put(R"(/api/v3/sync/items/([^/]+)/([^/]+))",
               [&ctx](const httplib::Request &req, httplib::Response &res) { storeItem(ctx, req, res); });
}
