// Receive throughput of the transport against the plainest reader of the same source.
//
//   bench_transport [--tcp-mb N] [--pty-mb N] [--rounds N] [--buffer-kb N]
//
// --buffer-kb sets the controller's read buffer size (and that of the bounded plain reader);
// 0 is unlimited.
//
// Each round runs every case once, alternating, so that the load of a shared machine falls on
// both sides alike; the best round (the least disturbed one) and the median are reported.
// Wall rates are bytes per second from the first byte to the last; CPU rates are bytes per
// second of CPU time of the receiving thread, which the load of other processes moves less.

#include "connection/connectioncontroller.h"
#include "connection/multiclientserver.h"

#include "ptypair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

// Size of each write by the sender threads and of the buffer of the plain read() loop: 65536
// bytes, so a 64 MiB pty run takes 1024 full writes.
constexpr int ChunkSize = 64 * 1024;
// Set once from --buffer-kb in main before any case runs. All controller cases, the bounded plain
// TCP client and plainSerialPort read it, while plainTcpClient passes 0, which Qt's
// QIODevice-based sockets treat as an unlimited read buffer.
qint64 readBufferSize = ConnectionController::DefaultReadBufferSize;

// CPU time of the receiving (main) thread: unlike wall time it hardly moves when other
// processes share the machine.
double threadCpuSeconds()
{
    // Zero-initialised so the result is defined even if clock_gettime fails, since its return
    // value is not checked.
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Folds both fields into one double: 3 s and 250000000 ns give 3.25.
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A default Result is what every failing case returns; main then prints "bytes missing" and
// records a rate of 0.
struct Result
{
    double seconds = -1; // wall time from the first byte to the last; < 0: bytes missing
    double cpuSeconds = 0;
};

// Receivers only count the bytes they get and never compare them with this pattern.
std::vector<char> pattern()
{
    std::vector<char> chunk(ChunkSize);
    for (int i = 0; i < ChunkSize; ++i)
        chunk[i] = char(i * 31 + 7);
    return chunk;
}

// Loops because write() may take fewer bytes than asked, as with a full socket or pty buffer. Any
// error returns false; the sender then stops and closes early, so the receiver falls short and its
// case ends with missing bytes once the deadline passes.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A blocking sender thread: writes total bytes to fd, then closes it.
std::thread sendThread(int fd, qint64 total)
{
    // Captures by value because the thread outlives this call. The last write is shortened: 100
    // KiB is one 64 KiB chunk and then 36 KiB.
    return std::thread([fd, total] {
        const std::vector<char> chunk = pattern();
        qint64 left = total;
        while (left > 0) {
            const size_t n = size_t(std::min<qint64>(left, ChunkSize));
            if (!writeAll(fd, chunk.data(), n))
                break;
            left -= qint64(n);
        }
        ::close(fd);
    });
}

// Binds port 0 so the kernel picks a free loopback port, then reads that port back with
// getsockname. A backlog of 1 is enough for the single connection each case accepts. Returns -1 if
// bind or listen fails.
int listenLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, 1) != 0)
        return -1;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// Returns the connected descriptor, or -1 if connect() fails.
int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 ? fd : -1;
}

// Runs the event loop until done() or the deadline; returns seconds from the first byte on.
struct Meter
{
    // Started by the first count(), so connection setup and the wait for the first byte are not
    // timed.
    QElapsedTimer clock;
    double cpuStart = 0;
    double cpuEnd = 0;
    qint64 received = 0;
    qint64 total = 0;
    QEventLoop loop;

    // The first call of a run starts both clocks, and the call that reaches total records the CPU
    // end and leaves the loop. The wall clock keeps running and is read later by result().
    void count(qint64 n)
    {
        if (received == 0) {
            clock.start();
            cpuStart = threadCpuSeconds();
        }
        received += n;
        if (received >= total) {
            cpuEnd = threadCpuSeconds();
            loop.quit();
        }
    }
    double run()
    {
        // Caps a run at 120000 ms, two minutes, so a case whose bytes stop still returns. Because
        // the timer is tied to the loop's lifetime, it goes away with the Meter.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        // Skips exec() if count() already reached total, because a quit() issued before exec()
        // does not end a later exec().
        if (received < total)
            loop.exec();
        return clock.isValid() ? clock.nsecsElapsed() / 1e9 : 0;
    }
    Result result() const
    {
        // Any shortfall yields the default Result, whose negative seconds mark the run as missing
        // bytes.
        if (received != total)
            return Result{};
        return Result{clock.nsecsElapsed() / 1e9, cpuEnd - cpuStart};
    }
};

// --- TCP, this side connects (TCP client mode) -------------------------------------------

Result plainTcpClientWith(qint64 total, qint64 readBufferSize)
{
    quint16 port = 0;
    const int listener = listenLoopback(&port);
    // The sender thread accepts the single connection and runs a blocking sender to the end, so
    // the main thread only receives. Its captures by reference stay valid because it is joined
    // before return.
    std::thread sender([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        sendThread(fd, total).join();
    });
    Meter meter;
    meter.total = total;
    QTcpSocket socket;
    socket.setReadBufferSize(readBufferSize);
    // readAll() drains everything buffered, so each readyRead counts all bytes that arrived since
    // the previous one.
    QObject::connect(&socket, &QTcpSocket::readyRead,
                     [&] { meter.count(socket.readAll().size()); });
    // The connect is asynchronous; both the connection and the data are handled inside
    // meter.run()'s event loop.
    socket.connectToHost(QHostAddress::LocalHost, port);
    meter.run();
    sender.join();
    ::close(listener);
    return meter.result();
}

Result plainTcpClient(qint64 total)
{
    // 0 means no read buffer limit, the reference for the bounded and controller cases.
    return plainTcpClientWith(total, 0);
}

// The same with the read buffer bound the controller uses, to tell its cost from the buffer's.
Result plainTcpClientBounded(qint64 total)
{
    return plainTcpClientWith(total, readBufferSize);
}

Result controllerTcpClient(qint64 total)
{
    quint16 port = 0;
    const int listener = listenLoopback(&port);
    std::thread sender([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        sendThread(fd, total).join();
    });
    Meter meter;
    meter.total = total;
    ConnectionController controller;
    controller.setReadBufferSize(readBufferSize);
    QObject::connect(&controller, &ConnectionController::readyRead,
                     [&] { meter.count(controller.readAll(ConnTcpClient).size()); });
    // Points the controller at the listener bound above; the sender thread accepts it on its side.
    controller.start(QStringLiteral("127.0.0.1"), port);
    meter.run();
    sender.join();
    ::close(listener);
    return meter.result();
}

// --- TCP, a client connects to this side (TCP server mode) --------------------------------

Result plainTcpServer(qint64 total)
{
    QTcpServer server;
    // Port 0 lets the system choose; serverPort() then hands the chosen port to the sender thread.
    server.listen(QHostAddress::Any, 0);
    Meter meter;
    meter.total = total;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // QTcpServer makes the accepted socket its child, so it is destroyed along with the server
        // when this function returns.
        QTcpSocket *client = server.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead,
                         [&meter, client] { meter.count(client->readAll().size()); });
    });
    // The connection waits in the listen backlog until meter.run() starts the event loop that
    // accepts it.
    std::thread sender([&] { sendThread(connectLoopback(server.serverPort()), total).join(); });
    meter.run();
    sender.join();
    return meter.result();
}

Result controllerTcpServer(qint64 total)
{
    ConnectionController controller;
    controller.setReadBufferSize(readBufferSize);
    Meter meter;
    meter.total = total;
    QObject::connect(&controller, &ConnectionController::serverMessage, [&](const QString &peer) {
        meter.count(controller.serverPeerData(peer).size());
    });
    controller.startServer(0);
    // The port the system chose for startServer(0).
    const quint16 port = controller.server()->serverPort();
    std::thread sender([&] { sendThread(connectLoopback(port), total).join(); });
    meter.run();
    sender.join();
    return meter.result();
}

// --- Pseudo-terminal ------------------------------------------------------------------------

std::thread ptySender(const QString &path, qint64 total)
{
    // Opens the other end of the pair write-only; O_NOCTTY keeps it from becoming the controlling
    // terminal.
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
    return sendThread(fd, total);
}

Result plainPtyRead(qint64 total)
{
    PtyPair pty;
    if (!pty.start())
        return Result{};
    // cfmakeraw turns off echo and byte translation by the line discipline. VMIN 1 with VTIME 0
    // makes each read() block until at least one byte is there.
    const int fd = ::open(pty.portA().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
    std::thread sender = ptySender(pty.portB(), total);
    std::vector<char> buffer(ChunkSize);
    qint64 received = 0;
    QElapsedTimer clock;
    double cpuStart = 0;
    // A blocking loop on the main thread with no event loop. A read() returning 0 or an error ends
    // it early, and the shortfall is then reported as missing bytes.
    while (received < total) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        if (received == 0) {
            clock.start();
            cpuStart = threadCpuSeconds();
        }
        received += n;
    }
    // Measured before the join so that waiting for the sender thread is not timed.
    const Result result{clock.nsecsElapsed() / 1e9, threadCpuSeconds() - cpuStart};
    sender.join();
    ::close(fd);
    return received == total ? result : Result{};
}

// Qt's own serial port with nothing around it, to tell the controller's cost from Qt's.
Result plainSerialPort(qint64 total)
{
    PtyPair pty;
    if (!pty.start())
        return Result{};
    QSerialPort port(pty.portA());
    port.setReadBufferSize(readBufferSize);
    // ReadWrite is requested even though this case only reads; a failed open returns the default
    // Result.
    if (!port.open(QIODevice::ReadWrite))
        return Result{};
    Meter meter;
    meter.total = total;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { meter.count(port.readAll().size()); });
    std::thread sender = ptySender(pty.portB(), total);
    meter.run();
    sender.join();
    return meter.result();
}

Result controllerPty(qint64 total)
{
    PtyPair pty;
    if (!pty.start())
        return Result{};
    ConnectionController controller;
    controller.setReadBufferSize(readBufferSize);
    ConnectionSettings settings;
    settings.name = pty.portA();
    settings.baudRate = 115200;
    if (!controller.openPort(settings, QString(), pty.portA(), true))
        return Result{};
    Meter meter;
    meter.total = total;
    QObject::connect(&controller, &ConnectionController::readyRead,
                     [&] { meter.count(controller.readAll(ConnSerial).size()); });
    std::thread sender = ptySender(pty.portB(), total);
    meter.run();
    sender.join();
    return meter.result();
}

// Returns the argument after the flag, or the fallback if the flag is absent or last. ["--rounds",
// "3"] gives 3, and a non-numeric value gives 0 because toLongLong fails to 0.
qint64 argValue(const QStringList &args, const QString &name, qint64 fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toLongLong() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Under this pattern only warning messages keep their text.
    qSetMessagePattern(QStringLiteral("%{if-warning}%{message}%{endif}"));
    const QStringList args = app.arguments();
    // MiB to bytes: the default of 512 becomes 536870912.
    const qint64 tcpBytes = argValue(args, QStringLiteral("--tcp-mb"), 512) * 1024 * 1024;
    const qint64 ptyBytes = argValue(args, QStringLiteral("--pty-mb"), 64) * 1024 * 1024;
    const int rounds = int(argValue(args, QStringLiteral("--rounds"), 5));
    // The default is shown in KiB and turned back into bytes; --buffer-kb 0 gives 0, which means
    // unlimited.
    readBufferSize = argValue(args, QStringLiteral("--buffer-kb"), readBufferSize / 1024) * 1024;
    const bool haveSocat = PtyPair::socatAvailable();

    // baseline names another case whose picked rates serve as 100%; nullptr marks a reference case
    // with an empty comparison column.
    struct Case
    {
        const char *name;
        std::function<Result(qint64)> run;
        qint64 bytes;
        const char *baseline;
    };
    std::vector<Case> cases = {
        {"tcp client: plain QTcpSocket", plainTcpClient, tcpBytes, nullptr},
        {"tcp client: plain, bounded buffer", plainTcpClientBounded, tcpBytes,
         "tcp client: plain QTcpSocket"},
        {"tcp client: ConnectionController", controllerTcpClient, tcpBytes,
         "tcp client: plain QTcpSocket"},
        {"tcp server: plain QTcpServer", plainTcpServer, tcpBytes, nullptr},
        {"tcp server: ConnectionController", controllerTcpServer, tcpBytes,
         "tcp server: plain QTcpServer"},
    };
    // The pty cases are only added when PtyPair::socatAvailable() reports true.
    if (haveSocat) {
        cases.push_back({"pty: plain read() loop", plainPtyRead, ptyBytes, nullptr});
        cases.push_back(
            {"pty: plain QSerialPort", plainSerialPort, ptyBytes, "pty: plain read() loop"});
        cases.push_back(
            {"pty: ConnectionController", controllerPty, ptyBytes, "pty: plain read() loop"});
    } else {
        std::printf("socat not found: pseudo-terminal cases skipped\n");
    }

    // Per case the wall rates and the rates per second of receiving-thread CPU of every round.
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> rates;
    for (int round = 0; round < rounds; ++round) {
        for (const Case &c : cases) {
            const Result r = c.run(c.bytes);
            // MB here means 10^6 bytes: 536870912 bytes in 2 s gives 268.4 MB/s. A failed run has
            // seconds of -1 and records 0.
            const double wall = r.seconds > 0 ? c.bytes / r.seconds / 1e6 : 0;
            const double cpu = r.cpuSeconds > 0 ? c.bytes / r.cpuSeconds / 1e6 : 0;
            std::printf("round %d  %-34s %9.1f MB/s wall %9.1f MB/cpu-s%s\n", round + 1, c.name,
                        wall, cpu, r.seconds < 0 ? "  (bytes missing!)" : "");
            std::fflush(stdout);
            rates[c.name].first.push_back(wall);
            rates[c.name].second.push_back(cpu);
        }
    }
    // Takes its vector by value so sorting leaves the stored rates untouched. For an even count it
    // picks the upper of the two middle values, so 4 rounds give index 2.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const auto best = [](const std::vector<double> &v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    const auto table = [&](const char *title,
                           const std::function<double(const std::vector<double> &)> &pick) {
        std::printf(
            "\n%s of %d rounds (TCP %lld MiB, pty %lld MiB per run, read buffer %lld KiB)\n", title,
            rounds, tcpBytes >> 20, ptyBytes >> 20, readBufferSize >> 10);
        std::printf("%-34s %14s %8s %16s %8s\n", "", "wall", "vs plain", "receiver CPU",
                    "vs plain");
        for (const Case &c : cases) {
            const double wall = pick(rates[c.name].first);
            const double cpu = pick(rates[c.name].second);
            std::printf("%-34s %9.1f MB/s", c.name, wall);
            // rates is keyed by name, so a baseline that never ran yields an empty vector, pick
            // returns 0 and the percentage column stays blank.
            const double baseWall = c.baseline ? pick(rates[c.baseline].first) : 0;
            const double baseCpu = c.baseline ? pick(rates[c.baseline].second) : 0;
            if (baseWall > 0)
                std::printf(" %7.1f%%", 100.0 * wall / baseWall);
            else
                std::printf(" %8s", "");
            std::printf(" %9.1f MB/cpu-s", cpu);
            if (baseCpu > 0)
                std::printf(" %7.1f%%", 100.0 * cpu / baseCpu);
            std::printf("\n");
        }
    };
    table("best", best);
    table("median", median);
    return 0;
}
