#include "apireply.h"

#include "servicecontext.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace Api {

void send(httplib::Response &res, int httpStatus, const QJsonObject &body)
{
    res.status = httpStatus;
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    res.set_content(json.constData(), static_cast<size_t>(json.size()), "application/json");
}

void ok(httplib::Response &res, const QString &type, QJsonObject fields)
{
    fields.insert(QStringLiteral("type"), type);
    fields.insert(QStringLiteral("status"), true);
    send(res, 200, fields);
}

void fail(httplib::Response &res, int httpStatus, const QString &type, const QString &code, const QString &description)
{
    send(res, httpStatus, QJsonObject{{QStringLiteral("type"), type},
                                      {QStringLiteral("status"), false},
                                      {QStringLiteral("code"), code},
                                      {QStringLiteral("description"), description}});
}

void failSignInNotStored(httplib::Response &res, const QString &type)
{
    fail(res, 503, type, QStringLiteral("service_unavailable"),
         QStringLiteral("The service cannot sign you in right now. Please try again later."));
}

bool readBody(const httplib::Request &req, httplib::Response &res, const QString &type, QJsonObject *out, qint64 maxBytes)
{
    if (static_cast<qint64>(req.body.size()) > maxBytes) {
        fail(res, 413, type, QStringLiteral("payload_too_large"), QStringLiteral("The request is too large."));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(req.body.data(), static_cast<qsizetype>(req.body.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(res, 400, type, QStringLiteral("bad_json"), QStringLiteral("The request is not a valid JSON object."));
        return false;
    }
    *out = doc.object();
    return true;
}

QString bearerToken(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return QString();
    return QString::fromStdString(header.substr(prefix.size())).trimmed();
}

QString clientAddress(const ServiceContext &ctx, const httplib::Request &req)
{
    if (ctx.config.trustForwardedFor && req.has_header("X-Forwarded-For")) {
        const QString chain = QString::fromStdString(req.get_header_value("X-Forwarded-For"));
        const QString last = chain.section(QLatin1Char(','), -1).trimmed();
        if (!last.isEmpty())
            return last.left(64);
    }
    return QString::fromStdString(req.remote_addr);
}

QString cookie(const httplib::Request &req, const QString &name)
{
    const QString header = QString::fromStdString(req.get_header_value("Cookie"));
    const QStringList parts = header.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed() == name)
            return part.mid(eq + 1).trimmed();
    }
    return QString();
}

QString query(const httplib::Request &req, const char *key)
{
    return QString::fromStdString(req.get_param_value(key));
}

QString pathPart(const httplib::Request &req, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= req.matches.size())
        return QString();
    return QString::fromStdString(req.matches[static_cast<size_t>(index)].str());
}

std::optional<qint64> requireBearer(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                    const QString &type)
{
    const std::optional<qint64> user = ctx.accounts.userForAccessToken(bearerToken(req), ctx.now());
    if (!user)
        fail(res, 401, type, QStringLiteral("unauthorized"), QStringLiteral("Please sign in again."));
    return user;
}

bool withinLimit(ServiceContext &ctx, httplib::Response &res, const QString &type, const QString &bucket, int limit,
                 qint64 windowMs)
{
    if (ctx.limits.hit(bucket, limit, windowMs, ctx.now()))
        return true;
    res.set_header("Retry-After", std::to_string(windowMs / 1000));
    fail(res, 429, type, QStringLiteral("too_many_requests"),
         QStringLiteral("Too many attempts. Please wait a while and try again."));
    return false;
}

bool isPlainName(const QString &text, int maxLength)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return !text.isEmpty() && text.size() <= maxLength && plain.match(text).hasMatch();
}

bool isPlausibleCid(const QString &cid)
{
    static const QRegularExpression printable(QStringLiteral("^[!-~]+$"));
    return !cid.isEmpty() && cid.size() <= 128 && printable.match(cid).hasMatch();
}

QString typeForPath(const std::string &path)
{
    auto starts = [&](const char *prefix) { return path.rfind(prefix, 0) == 0; };
    if (starts("/api/v3/sync"))
        return QStringLiteral("sync");
    if (starts("/api/v3/cloud") || starts("/api/v3/web/quota"))
        return QStringLiteral("quota");
    if (starts("/api/v3/console") || starts("/api/v3/web/devices") || starts("/api/v3/web/commands"))
        return QStringLiteral("console");
    return QStringLiteral("account");
}

} // namespace Api
