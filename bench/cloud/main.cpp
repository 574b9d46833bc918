// Load on veltrix-cloud as a team's installation would give it: idle consoles (heartbeat every
// 20 s, poll every 30 s), watched consoles (poll every 2 s, 8 KiB of events every 2 s, heartbeat
// every 20 s) and browsers that read a watched device's traffic every second. Every request is
// its own connection, as the service closes each after answering. Prints latency per kind,
// errors, and the service's peak memory and processor time.
//
//   bench_cloud [--seconds 120] [--idle 2000] [--watched 100] [--browsers 20] [--postgres] [--threads N]
#include "cloudserviceprocess.h"
#include "privatepostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Each Kind indexes the arrays in Stats and kKindNames, so the names must stay in this order;
// KindCount is the array length.
enum Kind { Heartbeat, Poll, Events, Traffic, Probe, KindCount };
const char *const kKindNames[] = {"heartbeat", "poll", "events", "browser traffic", "healthz probe (floor)"};

struct Stats
{
    std::vector<double> ms[KindCount];
    // Counts every reply whose status is not 200, including transport failures and timeouts, which
    // leave the status at 0.
    int errors[KindCount] = {};
    // Both counters cover only polls from watched devices.
    int watchingReplies = 0;
    int watchedPolls = 0;
};

struct Target
{
    // The host is always the local machine, so only the port differs between instances.
    quint16 port;
};

using Done = std::function<void(int status, const QByteArray &body)>;

// One HTTP/1.1 exchange on a fresh connection; the time runs from connecting to the last byte.
void exchange(const Target &target, Kind kind, const QByteArray &method, const QByteArray &path, const QByteArray &headers,
              const QByteArray &body, Stats *stats, Done done = {})
{
    // The state lives on the heap because exchange returns at once, while the lambdas run later on
    // the event loop; finish frees it.
    auto *socket = new QTcpSocket;
    auto *timer = new QElapsedTimer;
    auto *received = new QByteArray;
    auto *finished = new bool(false);
    timer->start();
    auto finish = [=](bool transportOk) {
        // The disconnect, the error signal and the 10 s timeout can each call finish, but only the
        // first one counts.
        if (*finished)
            return;
        *finished = true;
        int status = 0;
        QByteArray replyBody;
        if (transportOk) {
            // "HTTP/1.1 200 OK" gives status 200; a reply without a status line leaves 0 and
            // counts as an error.
            const int lineEnd = received->indexOf("\r\n");
            const QList<QByteArray> statusLine = received->left(lineEnd).split(' ');
            if (statusLine.size() >= 2)
                status = statusLine.at(1).toInt();
            const int split = received->indexOf("\r\n\r\n");
            if (split >= 0)
                replyBody = received->mid(split + 4);
        }
        // Latency is recorded for failures too, so a timed-out exchange adds about 10000 ms.
        stats->ms[kind].push_back(timer->nsecsElapsed() / 1e6);
        if (status != 200)
            ++stats->errors[kind];
        if (done)
            done(status, replyBody);
        socket->deleteLater();
        delete timer;
        delete received;
        // The flag is freed on a later turn, so calls still arriving in this turn find it set.
        QTimer::singleShot(0, [finished] { delete finished; });
    };
    QObject::connect(socket, &QTcpSocket::connected, socket, [=] {
        // Connection: close makes the server end the connection, and that end marks the end of the
        // reply.
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
        // Body headers are sent for every non-GET request or any non-empty body; a bare GET
        // carries none.
        if (!body.isEmpty() || method != "GET")
            request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        request += "\r\n" + body;
        socket->write(request);
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] { *received += socket->readAll(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [=] {
        *received += socket->readAll();
        finish(true);
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [=](QAbstractSocket::SocketError e) {
        // A close by the server is the normal end of a reply; the disconnected handler deals with
        // it.
        if (e != QAbstractSocket::RemoteHostClosedError)
            finish(false);
    });
    // The socket is the context object, so this timer is dropped once the socket has been deleted.
    QTimer::singleShot(10000, socket, [=] { finish(false); });
    socket->connectToHost(QHostAddress::LocalHost, target.port);
}

// Takes the value at the rounded rank. With 10 samples, p 0.95 gives index 9.05, rounded down to 9
// (the maximum), and p 0.5 gives index 5. The vector is copied so that sorting leaves the caller's
// data alone.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

// Returns the trimmed rest of the first line that starts with key, or an empty array if the file
// cannot be read or the key is absent.
QByteArray procField(qint64 pid, const char *file, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return {};
}

double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The split starts after the last ')' and the space after it, because the command name in
    // parentheses may itself contain spaces or parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    // The first three fields of /proc/loadavg are the 1, 5 and 15 minute averages.
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray();
}

struct Device
{
    QByteArray cid;
    QByteArray token;
    int instance = 0;
    bool watched = false;
    // A running event counter that continues across this device's batches.
    int seq = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int seconds = 120, idle = 2000, watched = 100, browsers = 20;
    bool postgres = false;
    QStringList serviceOptions;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        // A missing value after an option reads as 0.
        auto next = [&] { return args.value(++i).toInt(); };
        if (a == QLatin1String("--seconds")) seconds = next();
        else if (a == QLatin1String("--idle")) idle = next();
        else if (a == QLatin1String("--watched")) watched = next();
        else if (a == QLatin1String("--browsers")) browsers = next();
        else if (a == QLatin1String("--postgres")) postgres = true;
        else if (a == QLatin1String("--threads")) serviceOptions << QStringLiteral("--threads") << args.value(++i);
        else {
            std::fprintf(stderr, "usage: bench_cloud [--seconds N] [--idle N] [--watched N] [--browsers N] [--postgres] [--threads N]\n");
            return 2;
        }
    }

    PrivatePostgres cluster;
    // With PostgreSQL, two instances share one database; otherwise a single instance runs alone.
    const int instanceCount = postgres ? 2 : 1;
    std::vector<std::unique_ptr<CloudServiceProcess>> services;
    if (postgres) {
        QString why;
        if (!cluster.start(&why)) {
            std::fprintf(stderr, "bench_cloud: no PostgreSQL: %s\n", qPrintable(why));
            return 1;
        }
    }
    for (int i = 0; i < instanceCount; ++i) {
        services.push_back(std::make_unique<CloudServiceProcess>(QStringLiteral(VTX_CLOUD_BINARY)));
        if (postgres)
            services.back()->setDatabaseUrl(cluster.url());
        if (!services.back()->start(serviceOptions)) {
            std::fprintf(stderr, "bench_cloud: the service did not start: %s\n", qPrintable(services.back()->log()));
            return 1;
        }
    }
    // All setup calls go to the first instance.
    CloudServiceProcess &setup = *services.front();

    // One account per browser; the consoles are spread over the accounts, each browser watching
    // the watched consoles of its own account.
    std::printf("setting up %d accounts, %d devices...\n", browsers, idle + watched);
    std::fflush(stdout);
    const QString password = QStringLiteral("bench password");
    std::vector<Device> devices;
    std::vector<QByteArray> cookies;
    std::vector<std::vector<int>> watchedOf(static_cast<size_t>(browsers));
    // Each account yields a bearer token that its consoles use and a session cookie that its
    // browser uses.
    for (int a = 0; a < browsers; ++a) {
        const QString email = QStringLiteral("bench%1@example.org").arg(a);
        if (!setup.addUser(email, QStringLiteral("bench%1").arg(a), password))
            return 1;
        const QByteArray token = setup.signIn(email, password, QStringLiteral("bench")).toUtf8();
        const CloudServiceProcess::Reply web = setup.call("POST", QStringLiteral("/api/v3/web/login"),
            {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, {}, {{"X-Veltrix-Request", "1"}});
        // Keeps only name=value, the part before the first ';'.
        const QByteArray cookie = web.header("Set-Cookie").split(';').first();
        if (token.isEmpty() || cookie.isEmpty())
            return 1;
        cookies.push_back(cookie);
        // Integer division drops remainders. For example, 2000 idle, 100 watched and 20 browsers
        // give 105 devices per account, of which the first 5 are watched; with 3 browsers only 99
        // consoles are watched.
        const int perAccount = (idle + watched) / browsers;
        for (int d = 0; d < perAccount; ++d) {
            Device dev;
            dev.cid = QStringLiteral("bench-%1-%2").arg(a).arg(d).toUtf8();
            dev.token = token;
            dev.watched = d < watched / browsers;
            // Devices alternate between instances by their global index.
            dev.instance = static_cast<int>(devices.size()) % instanceCount;
            setup.call("POST", QStringLiteral("/api/v3/account/devices/bind"), {{QStringLiteral("cid"), QString::fromUtf8(dev.cid)}},
                       QString::fromUtf8(token));
            if (dev.watched)
                watchedOf[static_cast<size_t>(a)].push_back(static_cast<int>(devices.size()));
            devices.push_back(dev);
        }
    }

    Stats stats;
    std::vector<Target> targets;
    for (const auto &s : services)
        targets.push_back({s->port()});
    // The CPU baseline is taken after setup, so each instance's processor figure covers only the
    // load phase.
    std::vector<double> cpuBefore;
    for (const auto &s : services)
        cpuBefore.push_back(cpuSeconds(s->processId()));

    const QByteArray payload4k(4096, 'x');
    std::vector<std::unique_ptr<QTimer>> timers;
    auto every = [&](int periodMs, std::function<void()> tick) {
        auto t = std::make_unique<QTimer>();
        // Coarse timers would be lined up by Qt into bursts; real consoles are not in step.
        t->setTimerType(Qt::PreciseTimer);
        // A random start within one period spreads the first ticks, and after that each timer
        // repeats at its period.
        const int phase = static_cast<int>(QRandomGenerator::global()->bounded(periodMs));
        QTimer *raw = t.get();
        QObject::connect(raw, &QTimer::timeout, tick);
        QTimer::singleShot(phase, Qt::PreciseTimer, raw, [raw, periodMs, tick] {
            tick();
            raw->start(periodMs);
        });
        timers.push_back(std::move(t));
    };

    for (Device &d : devices) {
        // The pointer stays valid because devices is not resized after setup.
        Device *dev = &d;
        const QByteArray auth = "Authorization: Bearer " + dev->token + "\r\n";
        const Target target = targets[static_cast<size_t>(dev->instance)];
        every(20000, [=, &stats] {
            const QByteArray body = "{\"cid\":\"" + dev->cid + "\",\"session_id\":\"0123456789abcdef0123456789abcdef\","
                                    "\"version\":\"0.1.0\",\"hostname\":\"bench\"}";
            exchange(target, Heartbeat, "POST", "/api/v3/console/heartbeat", auth, body, &stats);
        });
        every(dev->watched ? 2000 : 30000, [=, &stats] {
            exchange(target, Poll, "GET", "/api/v3/console/commands/poll?cid=" + dev->cid + "&limit=16", auth, {}, &stats,
                     [=, &stats](int, const QByteArray &reply) {
                         if (!dev->watched)
                             return;
                         ++stats.watchedPolls;
                         if (QJsonDocument::fromJson(reply).object().value(QStringLiteral("watching")).toBool())
                             ++stats.watchingReplies;
                     });
        });
        if (dev->watched) {
            // Two events of 4096 bytes every 2 s, or 8 KiB per interval; seq advances once per
            // event.
            every(2000, [=, &stats] {
                QByteArray events = "{\"cid\":\"" + dev->cid + "\",\"events\":[";
                for (int i = 0; i < 2; ++i) {
                    ++dev->seq;
                    events += (i ? "," : "") + QByteArray("{\"port_key\":\"ser-0\",\"event_type\":\"rx\",\"payload_text\":\"") + payload4k
                              + "\",\"seq\":" + QByteArray::number(dev->seq) + ",\"client_time\":1700000000000}";
                }
                events += "]}";
                exchange(target, Events, "POST", "/api/v3/console/events", auth, events, &stats);
            });
        }
    }
    for (int b = 0; b < browsers; ++b) {
        const QByteArray headers = "Cookie: " + cookies[static_cast<size_t>(b)] + "\r\n";
        // With two instances, the browsers alternate between them, starting with the second; with
        // one, they all share it.
        const Target target = targets[static_cast<size_t>((b + 1) % instanceCount)];
        // Each watched device has its own cursor, which starts at 0 and moves to the reply's
        // cursor, so later reads ask only for newer traffic.
        auto cursor = std::make_shared<std::vector<qint64>>(watchedOf[static_cast<size_t>(b)].size(), 0);
        auto turn = std::make_shared<size_t>(0);
        const std::vector<int> mine = watchedOf[static_cast<size_t>(b)];
        if (mine.empty())
            continue;
        every(1000, [=, &stats, &devices] {
            // Each browser reads one of its devices per second, in turn.
            const size_t i = (*turn)++ % mine.size();
            const QByteArray cid = devices[static_cast<size_t>(mine[i])].cid;
            exchange(target, Traffic, "GET", "/api/v3/web/devices/" + cid + "/traffic?after=" + QByteArray::number((*cursor)[i]) + "&limit=500",
                     headers, {}, &stats, [=](int status, const QByteArray &reply) {
                         if (status == 200)
                             (*cursor)[i] = QJsonDocument::fromJson(reply).object().value(QStringLiteral("cursor")).toInteger();
                     });
        });
    }

    // A trivial request ten times a second shows the floor that the machine itself sets.
    every(100, [&stats, t = targets.front()] { exchange(t, Probe, "GET", "/healthz", {}, {}, &stats); });

    std::printf("load average before: %s\n", loadAverage().constData());
    std::printf("running for %d s with %d idle consoles, %d watched, %d browsers on %s...\n", seconds,
                idle, watched, browsers, postgres ? "two instances sharing PostgreSQL" : "one instance with SQLite");
    std::fflush(stdout);
    // After the run, the timers stop and 11 s more, longer than the 10 s exchange timeout, let
    // every outstanding exchange finish.
    QTimer::singleShot(seconds * 1000, &app, [&] {
        for (auto &t : timers)
            t->stop();
        // Let the requests under way finish.
        QTimer::singleShot(11000, &app, &QCoreApplication::quit);
    });
    app.exec();

    std::printf("load average after: %s\n", loadAverage().constData());
    std::printf("\n| requests | count | errors | p50 ms | p95 ms | p99 ms | max ms |\n|---|---|---|---|---|---|---|\n");
    std::vector<double> all;
    int errors = 0;
    for (int k = 0; k < KindCount; ++k) {
        const auto &v = stats.ms[k];
        // The probe is kept out of the totals because it measures the machine, not the load.
        if (k != Probe) {
            all.insert(all.end(), v.begin(), v.end());
            errors += stats.errors[k];
        }
        std::printf("| %s | %zu | %d | %.1f | %.1f | %.1f | %.1f |\n", kKindNames[k], v.size(), stats.errors[k], percentile(v, 0.5),
                    percentile(v, 0.95), percentile(v, 0.99), percentile(v, 1.0));
    }
    std::printf("| all but the probe | %zu | %d | %.1f | %.1f | %.1f | %.1f |\n", all.size(), errors, percentile(all, 0.5), percentile(all, 0.95),
                percentile(all, 0.99), percentile(all, 1.0));
    // The rate divides the non-probe requests by the run length, not counting the final drain.
    std::printf("\n%.0f requests per second; watched consoles told watching in %d of %d polls\n", all.size() / double(seconds),
                stats.watchingReplies, stats.watchedPolls);
    for (size_t i = 0; i < services.size(); ++i) {
        const qint64 pid = services[i]->processId();
        // VmHWM is the peak resident memory and VmRSS the current one; the processor figure is the
        // time used since the baseline.
        std::printf("instance %zu: peak memory %s, now %s, threads %s, processor %.1f s\n", i + 1,
                    procField(pid, "status", "VmHWM:").constData(), procField(pid, "status", "VmRSS:").constData(),
                    procField(pid, "status", "Threads:").constData(), cpuSeconds(pid) - cpuBefore[i]);
    }
    // The client's figure covers the whole run, setup included, because no baseline is taken for
    // it.
    std::printf("bench client: processor %.1f s\n", cpuSeconds(QCoreApplication::applicationPid()));
    for (auto &s : services)
        s->stop();
    // The exit status is 1 if any non-probe request failed.
    return errors == 0 ? 0 : 1;
}
