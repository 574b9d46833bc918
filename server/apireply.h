#pragma once

#include <QJsonObject>
#include <QString>

#include <httplib.h>

#include <optional>

struct ServiceContext;

// The reply envelope every API answer carries: "type" for the client's routing, "status",
// and on failure "description" (for the user) and "code" (for programs), with a fitting HTTP
// status beside it.
namespace Api {

constexpr qint64 kMaxBody = 1024 * 1024;
// A body over kMaxBody but within this is read and dropped before the 413, so that a client
// still sending it gets the answer instead of a reset; a larger one is refused unread.
constexpr qint64 kMaxDiscardedBody = 16 * kMaxBody;
constexpr qint64 kMaxEventsBody = 256 * 1024;

void send(httplib::Response &res, int httpStatus, const QJsonObject &body);
void ok(httplib::Response &res, const QString &type, QJsonObject fields = {});
void fail(httplib::Response &res, int httpStatus, const QString &type, const QString &code, const QString &description);
// The database would not store a sign-in or session: 503, the caller may try again later.
void failSignInNotStored(httplib::Response &res, const QString &type);

// Parses the body as one JSON object; answers 413 or 400 itself and returns false otherwise.
bool readBody(const httplib::Request &req, httplib::Response &res, const QString &type, QJsonObject *out,
              qint64 maxBytes = kMaxBody);

QString bearerToken(const httplib::Request &req);
// The caller's address for rate limits: the peer, or behind a trusted reverse proxy the last
// address of X-Forwarded-For (the one the proxy itself added; earlier ones the caller can forge).
QString clientAddress(const ServiceContext &ctx, const httplib::Request &req);
QString cookie(const httplib::Request &req, const QString &name);
QString query(const httplib::Request &req, const char *key);
QString pathPart(const httplib::Request &req, int index);

// The signed-in account of a bearer token; answers 401 itself when there is none.
std::optional<qint64> requireBearer(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                    const QString &type);
// Answers 429 itself when the bucket is over its limit.
bool withinLimit(ServiceContext &ctx, httplib::Response &res, const QString &type, const QString &bucket, int limit,
                 qint64 windowMs);

// A plain name for namespaces, keys and port keys: letters, digits, '.', '_', '-'.
bool isPlainName(const QString &text, int maxLength = 64);
// A client id as the desktop sends it: printable ASCII without spaces.
bool isPlausibleCid(const QString &cid);

QString typeForPath(const std::string &path);

} // namespace Api
