/*
 * Sends every request to the cloud service and turns each reply into a signal. Each public
 * operation calls send with a domain label, a path under baseAddress, an optional bearer token and
 * a JSON body or query. send refuses addresses that fail isAllowedServiceUrl, tags the request
 * with the domain and counts it in m_pending. The single QNetworkAccessManager hands every reply
 * to onFinished, which lowers the count, parses the body and either passes a typed JSON object to
 * route or emits networkError with the domain. A reply that parses, has no string type and no
 * transport error is only logged.
 */
#include "cloud/networkservices.h"

#include "cloud/cloudlog.h"
#include "cloud/servicemessages.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#ifndef VTX_CLIENT_VERSION
// Used when the build defines no version, so clientVersion still yields three dot-separated
// numbers.
#define VTX_CLIENT_VERSION "0.0.0"
#endif

namespace {

const char *const hostAddressKey = "HostAddress";

QSettings openStore()
{
    return QSettings(appSettingsOrganization(), appSettingsApplication());
}

// Only "localhost" in any letter case, or a literal loopback address, counts. Other host names are
// not looked up, so a name that resolves to this machine still needs https.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Indexed by Method's value, so this list must stay in the enum's order: Get, Post, Put.
const char *methodName(int method)
{
    static const char *const names[] = {"[NetworkServices] GET", "[NetworkServices] POST",
                                        "[NetworkServices] PUT"};
    return names[method];
}

} // namespace

// The QPointer clears itself when the application object deletes the instance, so a later call
// makes a new one instead of returning a dangling pointer.
NetworkServices *NetworkServices::instance()
{
    static QPointer<NetworkServices> services;
    if (!services)
        services = new NetworkServices(QCoreApplication::instance());
    return services;
}

NetworkServices::NetworkServices(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("networkServices"));
    // A transfer that receives no data for this long is aborted; userMessage turns a timeout or
    // cancel error into the "did not respond in time" text.
    m_manager->setTransferTimeout(DefaultTransferTimeoutMs);
    // A redirect must not carry a password or token to another origin, where it might travel
    // over plain http.
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // Every reply of this manager ends in onFinished, so replies need no connections of their own.
    connect(m_manager, &QNetworkAccessManager::finished, this, &NetworkServices::onFinished);
}

QString NetworkServices::defaultHostAddress()
{
    return QStringLiteral("http://127.0.0.1:8787");
}

QString NetworkServices::hostFromEnvironment()
{
    return qEnvironmentVariable("VTX_HOST").trimmed();
}

QString NetworkServices::storedHostAddress()
{
    return openStore().value(QLatin1String(hostAddressKey)).toString();
}

void NetworkServices::setStoredHostAddress(const QString &address)
{
    QSettings settings = openStore();
    if (address.isEmpty())
        settings.remove(QLatin1String(hostAddressKey));
    else
        settings.setValue(QLatin1String(hostAddressKey), address);
}

// Read on every call, so changing VTX_HOST or the setting affects the next request. A VTX_HOST of
// only spaces counts as unset.
QString NetworkServices::baseAddress()
{
    const QString fromEnvironment = hostFromEnvironment();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return openStore().value(QLatin1String(hostAddressKey), defaultHostAddress()).toString();
}

bool NetworkServices::isAllowedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QString NetworkServices::clientVersion()
{
    return QStringLiteral(VTX_CLIENT_VERSION);
}

void NetworkServices::setTransferTimeoutForTests(int ms)
{
    m_manager->setTransferTimeout(ms);
}

int NetworkServices::transferTimeout() const
{
    return m_manager->transferTimeout();
}

// The path is appended to the base text as is, and the query items replace the URL's query, so a
// poll ends in "?cid=...&limit=...".
void NetworkServices::send(Method method, const QString &domain, const QString &path,
                           const QString &accessToken, const QJsonObject &body,
                           const QList<QPair<QString, QString>> &query)
{
    QUrl url(baseAddress() + path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto &item : query)
            items.addQueryItem(item.first, item.second);
        url.setQuery(items);
    }

    if (!isAllowedServiceUrl(url)) {
        // Sign-in and tokens must not cross a network in the clear: the request is not sent and
        // ends like a connection that could not be made.
        qCWarning(lcCloud) << "[NetworkServices] not sent, the address needs https:"
                           << url.toDisplayString();
        // Status 0 with ProtocolUnknownError passes none of userMessage's earlier tests, so the
        // user sees the "Could not connect to the server" text. The detail is the URL line
        // followed by the https note, with no status line.
        const QString message =
            ServiceMessages::userMessage(0, QNetworkReply::ProtocolUnknownError);
        const QString detail =
            ServiceMessages::detailText(url, 0, QString(), ServiceMessages::insecureAddressText());
        // Queued, so the error reaches listeners after send has returned, as a real reply would.
        // m_pending is not raised for a request that was never made.
        QMetaObject::invokeMethod(
            this, [this, domain, message, detail] { emit networkError(domain, message, detail); },
            Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(url);
    // The domain travels with the request and comes back on the reply, which is how onFinished
    // names the failing area without a table of open replies.
    request.setAttribute(QNetworkRequest::User, domain);
    // Account calls made before sign-in pass an empty token and so send no Authorization header.
    if (!accessToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    qCDebug(lcCloud) << methodName(int(method)) << url.toDisplayString();

    // Raised before the manager call and lowered in onFinished, so pendingRequests counts the
    // replies still to arrive.
    ++m_pending;
    switch (method) {
    case Method::Get:
        m_manager->get(request);
        break;
    case Method::Post:
    case Method::Put: {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // GET sends no body. POST and PUT always send the body as JSON, so an empty body still
        // goes out as an empty JSON object.
        const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Indented);
        if (method == Method::Post)
            m_manager->post(request, data);
        else
            m_manager->put(request, data);
        break;
    }
    }
}

void NetworkServices::onFinished(QNetworkReply *reply)
{
    // deleteLater rather than delete, because the reply is read below and must not be destroyed
    // inside the finished signal that delivers it.
    reply->deleteLater();
    --m_pending;
    const QString domain = reply->request().attribute(QNetworkRequest::User).toString();
    const QByteArray body = reply->readAll();
    // 0 when the reply carries no HTTP status, as after a refused connection; userMessage treats 0
    // as no status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();

    // Builds both networkError texts from this reply. The transport error text is added only when
    // there is a transport error, and the reason phrase is empty when there is no status line.
    const auto fail = [&] {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        emit networkError(domain, ServiceMessages::userMessage(status, error),
                          ServiceMessages::detailText(
                              reply->url(), status, reason,
                              error != QNetworkReply::NoError ? reply->errorString() : QString()));
    };

    // An empty or non-JSON body fails here. For a 200 reply with such a body, the error is
    // NoError, so the user gets the "unexpected response" text.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isNull()) {
        // The body itself may carry account data, so only its size is logged.
        qCWarning(lcCloud) << "[NetworkServices]" << reply->url().toDisplayString()
                           << reply->errorString() << "body bytes:" << body.size();
        fail();
        return;
    }

    // A JSON array gives an empty object here, which has no type and falls through to the checks
    // below.
    const QJsonObject response = document.object();
    const QJsonValue type = response.value(QLatin1String("type"));
    // A typed object is routed even when the HTTP status or transport reports an error. A 401 body
    // with type "account" therefore reaches accountResponse, and its handler must read the failure
    // from the object.
    if (type.isString()) {
        route(response);
        return;
    }
    if (error != QNetworkReply::NoError) {
        qCWarning(lcCloud) << "[NetworkServices]" << reply->url().toDisplayString()
                           << reply->errorString();
        fail();
        return;
    }
    // A parsed, untyped reply without a transport error emits no signal.
    qCDebug(lcCloud) << "[NetworkServices] Unknown message type:" << type;
}

void NetworkServices::route(const QJsonObject &response)
{
    // The type is matched case-insensitively after trimming, so " Sync " goes to syncResponse; an
    // unknown type is only logged.
    const QString type = response.value(QLatin1String("type")).toString().toLower().trimmed();
    if (type == QLatin1String("account"))
        emit accountResponse(response);
    else if (type == QLatin1String("sync"))
        emit syncResponse(response);
    else if (type == QLatin1String("quota"))
        emit cloudQuotaResponse(response);
    else if (type == QLatin1String("console"))
        emit consoleResponse(response);
    else
        qCDebug(lcCloud) << "[NetworkServices] Unknown message type:" << type;
}

// ---------------------------------------------------------------------------------------------
// Operations

void NetworkServices::requestRegisterCode(const QString &email)
{
    send(Method::Post, QStringLiteral("account"), QStringLiteral("/api/v3/account/register/code"),
         QString(), QJsonObject{{QStringLiteral("email"), email}});
}

void NetworkServices::registerAccount(const QString &email, const QString &username,
                                      const QString &password, const QString &code,
                                      const QString &cid, const QString &deviceName,
                                      const QString &clientVersion)
{
    send(Method::Post, QStringLiteral("account"), QStringLiteral("/api/v3/account/register"),
         QString(),
         QJsonObject{{QStringLiteral("email"), email},
                     {QStringLiteral("username"), username},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("cid"), cid},
                     {QStringLiteral("device_name"), deviceName},
                     {QStringLiteral("client_version"), clientVersion}});
}

void NetworkServices::signIn(const QString &email, const QString &password, const QString &cid,
                             const QString &deviceName, const QString &clientVersion)
{
    send(Method::Post, QStringLiteral("account"), QStringLiteral("/api/v3/account/login"),
         QString(),
         QJsonObject{{QStringLiteral("email"), email},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("cid"), cid},
                     {QStringLiteral("device_name"), deviceName},
                     {QStringLiteral("client_version"), clientVersion}});
}

// Sends no access token; the service gets only the refresh token and cid in the body.
void NetworkServices::refreshToken(const QString &refreshToken, const QString &cid)
{
    send(
        Method::Post, QStringLiteral("account"), QStringLiteral("/api/v3/account/token/refresh"),
        QString(),
        QJsonObject{{QStringLiteral("refresh_token"), refreshToken}, {QStringLiteral("cid"), cid}});
}

void NetworkServices::signOut(const QString &accessToken, const QString &refreshToken)
{
    send(Method::Post, QStringLiteral("account"), QStringLiteral("/api/v3/account/logout"),
         accessToken, QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
}

void NetworkServices::bindDevice(const QString &accessToken, const QString &cid,
                                 const QString &deviceName, const QString &clientVersion)
{
    send(Method::Post, QStringLiteral("account"), QStringLiteral("/api/v3/account/devices/bind"),
         accessToken,
         QJsonObject{{QStringLiteral("cid"), cid},
                     {QStringLiteral("device_name"), deviceName},
                     {QStringLiteral("client_version"), clientVersion}});
}

void NetworkServices::fetchAccount(const QString &accessToken)
{
    send(Method::Get, QStringLiteral("account"), QStringLiteral("/api/v3/account/me"), accessToken);
}

void NetworkServices::fetchCloudQuota(const QString &accessToken)
{
    // Failures report the domain "cloud", while a successful reply reaches cloudQuotaResponse only
    // when its type is "quota".
    send(Method::Get, QStringLiteral("cloud"), QStringLiteral("/api/v3/cloud/quota"), accessToken);
}

void NetworkServices::fetchSyncItems(const QString &accessToken, const QString &nameSpace)
{
    // An empty nameSpace sends no query at all, rather than an empty "namespace" parameter.
    QList<QPair<QString, QString>> query;
    if (!nameSpace.isEmpty())
        query.append({QStringLiteral("namespace"), nameSpace});
    send(Method::Get, QStringLiteral("sync"), QStringLiteral("/api/v3/sync/items"), accessToken,
         QJsonObject(), query);
}

void NetworkServices::storeSyncItem(const QString &accessToken, const QString &nameSpace,
                                    const QString &key, int baseRevision,
                                    const QJsonObject &payload)
{
    // The only PUT request. nameSpace and key become two path segments as given, and base_revision
    // goes with the payload in the body.
    send(Method::Put, QStringLiteral("sync"),
         QStringLiteral("/api/v3/sync/items/%1/%2").arg(nameSpace, key), accessToken,
         QJsonObject{{QStringLiteral("base_revision"), baseRevision},
                     {QStringLiteral("payload"), payload}});
}

void NetworkServices::consoleHeartbeat(const QString &accessToken, const QJsonObject &body)
{
    send(Method::Post, QStringLiteral("console"), QStringLiteral("/api/v3/console/heartbeat"),
         accessToken, body);
}

void NetworkServices::consolePortSnapshot(const QString &accessToken, const QJsonObject &body)
{
    send(Method::Post, QStringLiteral("console"), QStringLiteral("/api/v3/console/ports/snapshot"),
         accessToken, body);
}

// limit is sent as decimal text, so 20 becomes "limit=20".
void NetworkServices::pollConsoleCommands(const QString &accessToken, const QString &cid, int limit)
{
    send(Method::Get, QStringLiteral("console"), QStringLiteral("/api/v3/console/commands/poll"),
         accessToken, QJsonObject(),
         {{QStringLiteral("cid"), cid}, {QStringLiteral("limit"), QString::number(limit)}});
}

void NetworkServices::postCommandResult(const QString &accessToken, const QString &commandId,
                                        const QJsonObject &body)
{
    // The id comes from the service; encoded, it stays one path segment whatever it holds.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(commandId));
    // For an id "a/b" the path becomes "/api/v3/console/commands/a%2Fb/result".
    send(Method::Post, QStringLiteral("console"),
         QStringLiteral("/api/v3/console/commands/%1/result").arg(segment), accessToken, body);
}

void NetworkServices::postConsoleEvents(const QString &accessToken, const QJsonObject &body)
{
    send(Method::Post, QStringLiteral("console"), QStringLiteral("/api/v3/console/events"),
         accessToken, body);
}
