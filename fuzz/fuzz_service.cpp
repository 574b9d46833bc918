// Every endpoint of veltrix-cloud takes a JSON body, a query and path parts from anyone who can
// reach it. The real handlers run in process against a temporary SQLite file and answer over
// loopback; whatever arrives, the answer is a typed JSON object and never an internal error.
//
// Input: one byte picking the endpoint, one byte of flags (bit 0: signed in with the bearer
// token, bit 1: with the browser cookie), the path parts (and query) up to the first LF, then
// the body.
#include "server/cloudservice.h"
#include "server/database.h"
#include "server/secrets.h"
#include "server/servicecontext.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <httplib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Endpoint
{
    const char *method;
    const char *path; // "%" takes the fuzzed path parts
};

const Endpoint kEndpoints[] = {
    {"POST", "/api/v3/account/register/code"},
    {"POST", "/api/v3/account/register"},
    {"POST", "/api/v3/account/login"},
    {"POST", "/api/v3/account/token/refresh"},
    {"POST", "/api/v3/account/logout"},
    {"POST", "/api/v3/account/devices/bind"},
    {"GET", "/api/v3/account/me"},
    {"GET", "/api/v3/cloud/quota"},
    {"GET", "/api/v3/sync/items?%"},
    {"PUT", "/api/v3/sync/items/%"},
    {"POST", "/api/v3/console/heartbeat"},
    {"POST", "/api/v3/console/ports/snapshot"},
    {"GET", "/api/v3/console/commands/poll?%"},
    {"POST", "/api/v3/console/commands/%/result"},
    {"POST", "/api/v3/console/events"},
    {"POST", "/api/v3/web/login"},
    {"POST", "/api/v3/web/register"},
    {"POST", "/api/v3/web/logout"},
    {"GET", "/api/v3/web/account"},
    {"GET", "/api/v3/web/quota"},
    {"GET", "/api/v3/web/devices"},
    {"GET", "/api/v3/web/devices/%"},
    {"GET", "/api/v3/web/devices/%/traffic?%"},
    {"POST", "/api/v3/web/devices/%/commands"},
    {"GET", "/api/v3/web/commands/%"},
    {"GET", "/%"},
};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

struct Service
{
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    std::unique_ptr<ServiceContext> ctx;
    httplib::Server server;
    std::thread listener;
    int port = 0;
    std::string bearer;
    std::string cookie;
};
Service *service = nullptr;

// Bytes that would end the request line are escaped; everything else, "../" and "%2e" included,
// reaches the router as sent.
std::string pathText(const std::string &raw)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : raw) {
        if (c <= 0x20 || c >= 0x7f || c == '#') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string fill(const char *pattern, const std::string &parts)
{
    std::string out;
    std::string rest = parts;
    for (const char *p = pattern; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const size_t cut = rest.find('|');
        out += pathText(rest.substr(0, cut));
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    }
    return out;
}

httplib::Result send(httplib::Client &client, const std::string &method, const std::string &path,
                     const httplib::Headers &headers, const std::string &body)
{
    if (method == "GET")
        return client.Get(path, headers);
    if (method == "PUT")
        return client.Put(path, headers, body, "application/json");
    return client.Post(path, headers, body, "application/json");
}

bool isTypedReply(const std::string &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body));
    return doc.isObject() && doc.object().value(QLatin1String("type")).isString() &&
           doc.object().contains(QLatin1String("status"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    static QCoreApplication app(*argc, *argv);
    service = new Service;
    DatabaseUrl url;
    url.path = service->dir.filePath(QStringLiteral("cloud.db"));
    service->db = std::make_unique<Database>(url);
    QString error;
    if (!service->db->open(&error))
        std::abort();
    ServerConfig config;
    config.keepAliveSeconds = 5; // one connection for the whole run
    service->ctx = std::make_unique<ServiceContext>(config, *service->db);
    const qint64 user = service->ctx->accounts.createUser(
        QStringLiteral("fuzz@example.org"), QStringLiteral("fuzz"),
        Secrets::hashPassword(QStringLiteral("fuzzing password")), true, service->ctx->now());
    if (user == 0)
        std::abort();

    setUpServiceHandlers(service->server, *service->ctx);
    service->port = service->server.bind_to_any_port("127.0.0.1");
    if (service->port <= 0)
        std::abort();
    service->listener = std::thread([] { service->server.listen_after_bind(); });
    while (!service->server.is_running())
        std::this_thread::yield();

    httplib::Client client("127.0.0.1", service->port);
    const std::string credentials =
        R"({"email":"fuzz@example.org","password":"fuzzing password","cid":"fuzz-device"})";
    auto signIn = client.Post("/api/v3/account/login", credentials, "application/json");
    auto webSignIn = client.Post("/api/v3/web/login", {{"X-Veltrix-Request", "1"}}, credentials,
                                 "application/json");
    if (!signIn || signIn->status != 200 || !webSignIn || webSignIn->status != 200)
        std::abort();
    const QJsonObject tokens = QJsonDocument::fromJson(QByteArray::fromStdString(signIn->body)).object();
    service->bearer = "Bearer " + tokens.value(QLatin1String("access_token")).toString().toStdString();
    const std::string setCookie = webSignIn->get_header_value("Set-Cookie");
    service->cookie = setCookie.substr(0, setCookie.find(';'));
    if (tokens.value(QLatin1String("access_token")).toString().isEmpty() || service->cookie.empty())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const Endpoint &endpoint = kEndpoints[data[0] % std::size(kEndpoints)];
    const uint8_t flags = data[1];
    const std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
    const size_t lineEnd = rest.find('\n');
    const std::string parts = rest.substr(0, lineEnd);
    const std::string body = lineEnd == std::string::npos ? std::string() : rest.substr(lineEnd + 1);
    const std::string path = fill(endpoint.path, parts);

    // Signing out would end the sessions every later input relies on.
    const bool signsOut = std::string(endpoint.path).find("logout") != std::string::npos;
    httplib::Headers headers;
    if ((flags & 1) && !signsOut)
        headers.emplace("Authorization", service->bearer);
    if ((flags & 2) && !signsOut) {
        headers.emplace("Cookie", service->cookie);
        headers.emplace("X-Veltrix-Request", "1");
    }

    static httplib::Client client("127.0.0.1", service->port);
    client.set_keep_alive(true);
    httplib::Result reply = send(client, endpoint.method, path, headers, body);
    if (!reply) // a request line the HTTP layer refuses before any handler sees it
        return 0;
    if (reply->status >= 500 || !isTypedReply(reply->body)) {
        std::fprintf(stderr, "%s %s -> %d %s\n", endpoint.method, path.c_str(), reply->status,
                     reply->body.c_str());
        std::abort();
    }
    return 0;
}
