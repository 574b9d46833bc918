#include "cloudservice.h"

#include "apireply.h"
#include "apiroutes.h"
#include "database.h"
#include "guardedlistener.h"
#include "servicecontext.h"
#include "servicelog.h"

#include <QDir>
#include <QFileInfo>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr qint64 kHousekeepingMs = 60 * 1000;

void housekeeping(ServiceContext &ctx)
{
    const qint64 now = ctx.now();
    ctx.accounts.removeExpired(now);
    const int dropped = ctx.devices.prune(now, static_cast<qint64>(ctx.config.keepHours) * 3600 * 1000);
    if (dropped > 0)
        qCInfo(lcCloud) << "housekeeping: dropped" << dropped << "console events older than" << ctx.config.keepHours << "hours";
    ctx.limits.removeOld(now);
}

} // namespace

void setUpServiceHandlers(httplib::Server &server, ServiceContext &ctx)
{
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"}});
    server.set_payload_max_length(static_cast<size_t>(Api::kMaxBody));
    // A worker thread stays with a kept-alive connection while it waits for the next request,
    // so thousands of mostly idle consoles would hold the whole pool. By default every answer
    // closes its connection; a reverse proxy in front can still keep its clients' connections,
    // and a small installation may turn keep-alive on.
    if (ctx.config.keepAliveSeconds > 0) {
        server.set_keep_alive_timeout(ctx.config.keepAliveSeconds);
        server.set_keep_alive_max_count(100);
    } else {
        server.set_keep_alive_max_count(1);
    }
    server.set_read_timeout(10);
    server.set_write_timeout(10);

    // Refused before a byte of the body is read: cpp-httplib reads a chunked body whole
    // whatever its size, and reads (and discards) an over-long one to its announced end before
    // it answers 413, so both would let a client make the service read without end. A body
    // only somewhat over the limit is still read and dropped by the library: answering before
    // it arrived and closing would reset the connection under a client still sending, and it
    // would see no answer at all.
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        const QString type = Api::typeForPath(req.path);
        if (req.has_header("Transfer-Encoding")) {
            Api::fail(res, 411, type, QStringLiteral("length_required"), QStringLiteral("The request needs a Content-Length."));
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string length = req.get_header_value("Content-Length");
        if (!length.empty() && (length.size() > 12 || std::strtoull(length.c_str(), nullptr, 10) > static_cast<unsigned long long>(Api::kMaxDiscardedBody))) {
            Api::fail(res, 413, type, QStringLiteral("payload_too_large"), QStringLiteral("The request is too large."));
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get("/healthz", [&ctx](const httplib::Request &, httplib::Response &res) {
        QSqlQuery q = ctx.db.run(QStringLiteral("SELECT 1"));
        const bool up = q.next();
        res.status = up ? 200 : 503;
        res.set_content(up ? "{\"status\":\"ok\"}" : "{\"status\":\"database unavailable\"}", "application/json");
    });
    addAccountRoutes(server, ctx);
    addSyncRoutes(server, ctx);
    addConsoleRoutes(server, ctx);
    addWebRoutes(server, ctx);
    addPageRoutes(server, ctx);

    // Refusals made by the HTTP layer itself (unknown path, body over the limit, malformed
    // request) still carry the typed body the client routes on.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const QString type = Api::typeForPath(req.path);
        switch (res.status) {
        case 413:
            Api::fail(res, 413, type, QStringLiteral("payload_too_large"), QStringLiteral("The request is too large."));
            break;
        case 404:
            Api::fail(res, 404, type, QStringLiteral("not_found"), QStringLiteral("This service does not offer that."));
            break;
        default:
            Api::fail(res, res.status, type, QStringLiteral("bad_request"), QStringLiteral("The request was not understood."));
            break;
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr) {
        Api::fail(res, 500, Api::typeForPath(req.path), QStringLiteral("internal_error"),
                  QStringLiteral("The service failed to answer. Please try again later."));
    });
}

int runService(const ServerConfig &config)
{
    // Files the service makes (the database and its journal) are for its owner only.
    ::umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    // Every client holds a descriptor while it waits for its answer, idle ones included.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    DatabaseUrl url;
    QString error;
    if (!parseDatabaseUrl(config.databaseUrl, &url, &error)) {
        std::fprintf(stderr, "veltrix-cloud: %s\n", qPrintable(error));
        return 2;
    }
    // Every thread started from here on inherits the blocked set; one thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Database db(url);
    if (!db.open(&error)) {
        std::fprintf(stderr, "veltrix-cloud: %s\n", qPrintable(error));
        return 1;
    }
    ServiceContext ctx(config, db);

    std::unique_ptr<httplib::Server> served;
    if (!config.tlsCert.isEmpty()) {
        auto tls = std::make_unique<httplib::SSLServer>(QFile::encodeName(config.tlsCert).constData(),
                                                        QFile::encodeName(config.tlsKey).constData());
        if (!tls->is_valid()) {
            std::fprintf(stderr, "veltrix-cloud: cannot load the TLS certificate or key\n");
            return 1;
        }
        served = std::move(tls);
    } else {
        served = std::make_unique<httplib::Server>();
    }
    setUpServiceHandlers(*served, ctx);
    GuardedListener listener(std::move(served), config.threads, config.requestTimeoutSeconds, !config.tlsCert.isEmpty(),
                             config.keepAliveSeconds > 0);

    const std::string host = config.listenHost.toStdString();
    int port = config.listenPort;
    if (port == 0) {
        port = listener.bindToAnyPort(host);
        if (port < 0) {
            std::fprintf(stderr, "veltrix-cloud: cannot listen on %s\n", host.c_str());
            return 1;
        }
    } else if (!listener.bindToPort(host, port)) {
        std::fprintf(stderr, "veltrix-cloud: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }

    if (!listener.widenBacklog())
        qCWarning(lcCloud) << "cannot widen the listen backlog; bursts of connections may wait";

    const QString scheme = config.tlsCert.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    const QString shownHost = config.listenHost.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(config.listenHost) : config.listenHost;
    std::printf("veltrix-cloud listening on %s://%s:%d\n", qPrintable(scheme), qPrintable(shownHost), port);
    std::fflush(stdout);
    qCInfo(lcCloud).noquote() << "database:" << (url.postgres ? QStringLiteral("PostgreSQL %1/%2").arg(url.host, url.name) : url.path)
                              << "| registration:" << registrationModeName(config.registration)
                              << "| quota enforced:" << config.enforceQuota;
    if (config.mailCommand.isEmpty())
        qCInfo(lcCloud) << "no mail command set: registration codes are written to this log";

    std::atomic<bool> stopping{false};
    std::atomic<bool> signalled{false};
    std::thread signalWaiter([&] {
        const timespec tick{0, 200 * 1000 * 1000};
        while (!stopping.load()) {
            if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) {
                qCInfo(lcCloud) << "stopping: finishing the requests in progress";
                signalled = true;
                stopping = true;
                listener.stop();
            }
        }
    });
    std::thread housekeeper([&] {
        qint64 waited = kHousekeepingMs;
        while (!stopping.load()) {
            if (waited >= kHousekeepingMs) {
                housekeeping(ctx);
                waited = 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            waited += 200;
        }
    });

    const bool listened = listener.listen();
    stopping = true;
    signalWaiter.join();
    housekeeper.join();
    qCInfo(lcCloud) << "stopped";
    return (listened || signalled.load()) ? 0 : 1;
}
