// Measures the log path of a flooded panel: every received chunk is rendered for the log
// (decodeBufferForLog), appended to the LogWriter and flushed, either only every 5 s of traffic
// as the panel's save timer does, or also whenever the writer asks for it (flushWanted). The
// same input bytes written with a plain QFile give the yardstick.
//
//   bench_logpath [megabytes=100] [folder=the temporary folder]

#include "codec/rendering.h"
#include "codec/rxdata.h"
#include "logging/lognaming.h"
#include "logging/logwriter.h"
#include "settings/formatsetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <ctime>

namespace {

constexpr double MiB = 1024.0 * 1024.0;
// A device flooding the port: chunks as a serial or socket read hands them over.
constexpr qsizetype ChunkSize = 4096;
constexpr double TrafficBytesPerSecond = 10.0 * MiB;
constexpr qint64 SaveIntervalMs = 5000;
constexpr int Rounds = 3;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Sensor-style text lines of varying length, CR LF terminated.
QByteArray makeInput(qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes + 128);
    quint32 seed = 12345;
    for (int n = 0; out.size() < bytes; ++n) {
        seed = seed * 1103515245u + 12345u;
        const int temp = int(seed >> 16) % 4000;
        const int volts = int(seed >> 8) % 500;
        out += "seq=" + QByteArray::number(n) + " T=" + QByteArray::number(temp / 100.0, 'f', 2) +
               " V=" + QByteArray::number(volts / 100.0, 'f', 2) + " status=OK";
        if (n % 7 == 0)
            out += " note=" + QByteArray(int(seed % 40), 'x');
        out += "\r\n";
    }
    out.truncate(bytes);
    return out;
}

// The traffic items as the panel queues them: read chunks with their arrival times. Made
// before the clock starts; reading and stamping the chunks is the receive path's work.
QList<rxData> makeItems(const QByteArray &input)
{
    QList<rxData> items;
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    for (qsizetype offset = 0; offset < input.size(); offset += ChunkSize) {
        rxData item;
        item.time = QDateTime::fromMSecsSinceEpoch(startMs +
                                                   qint64(offset / TrafficBytesPerSecond * 1000.0));
        item.kind = rxData::Received;
        item.bytes = input.mid(offset, ChunkSize);
        items.append(item);
    }
    return items;
}

struct Result
{
    double seconds = 1e9;
    double cpu = 1e9;
    double renderSeconds = 0;
    double appendSeconds = 0;
    double flushSeconds = 0;
    qint64 fileBytes = 0;
    qsizetype peakBuffer = 0;
    int flushes = 0;

    // Keeps the faster of two rounds (wall and processor time each on its own).
    void keepBest(const Result &other)
    {
        const double cpuBest = qMin(cpu, other.cpu);
        if (other.seconds < seconds)
            *this = other;
        cpu = cpuBest;
    }
};

Result runLogPath(const QList<rxData> &items, const QString &path, bool timestamps, bool earlyFlush)
{
    FormatSetting format;
    format.LogSaveFlag = true;
    format.ReceiveMsgForamt = MsgText;
    format.LogTimestampEnabled = timestamps;
    format.LogRotateAtSize = false; // one file, so that its size is the whole output
    format.LogFilePath = path;
    format.ResolvedLogFilePath = path;

    RenderState state;
    const LogStampFunction stamp = [&format](const QDateTime &time) {
        return expandTimePattern(time, format.LogFileTime);
    };
    LogWriter writer;
    // A panel connects flushWanted queued: the flush runs once the current append is done.
    bool flushWanted = false;
    if (earlyFlush)
        QObject::connect(&writer, &LogWriter::flushWanted, [&flushWanted] { flushWanted = true; });
    const QString header = QStringLiteral("Port Name: bench\n Baudrate: 921600\n\n");
    auto flush = [&](Result &r) {
        QElapsedTimer step;
        step.start();
        if (!writer.flush(format, QStringLiteral("bench"), header))
            qFatal("flush failed");
        r.flushSeconds += step.nsecsElapsed() / 1e9;
        ++r.flushes;
    };

    Result r;
    QElapsedTimer total;
    QElapsedTimer step;
    qint64 trafficBytes = 0;
    qint64 nextSaveMs = SaveIntervalMs;
    const double cpuStart = cpuSeconds();
    total.start();
    for (const rxData &item : items) {
        step.start();
        const QString text = decodeBufferForLog(item, format, state, stamp);
        r.renderSeconds += step.nsecsElapsed() / 1e9;
        step.start();
        writer.append(text, format);
        r.appendSeconds += step.nsecsElapsed() / 1e9;
        r.peakBuffer = qMax(r.peakBuffer, writer.pendingBytes());

        // From the byte count: converting the local item time back costs more than a flush.
        trafficBytes += item.bytes.size();
        const qint64 trafficMs = qint64(trafficBytes / TrafficBytesPerSecond * 1000.0);
        if (trafficMs >= nextSaveMs) {
            nextSaveMs += SaveIntervalMs;
            flushWanted = true;
        }
        if (flushWanted) {
            flushWanted = false;
            flush(r);
        }
    }
    flush(r);
    r.seconds = total.nsecsElapsed() / 1e9;
    r.cpu = cpuSeconds() - cpuStart;
    r.fileBytes = QFileInfo(path).size();
    return r;
}

Result runPlainWrite(const QList<rxData> &items, const QString &path)
{
    Result r;
    QElapsedTimer total;
    const double cpuStart = cpuSeconds();
    total.start();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        qFatal("cannot open %s", qPrintable(path));
    for (const rxData &item : items) {
        if (file.write(item.bytes) != item.bytes.size())
            qFatal("plain write failed");
    }
    file.close();
    r.seconds = total.nsecsElapsed() / 1e9;
    r.cpu = cpuSeconds() - cpuStart;
    r.fileBytes = QFileInfo(path).size();
    return r;
}

// Nanoseconds per call of the stamp expansion and, for scale, of Qt's formatter for the same
// stamp. Times differ from call to call, as the stamps of consecutive lines do.
void measureStampExpansion(QTextStream &out)
{
    constexpr int Calls = 1000000;
    const QString pattern = QStringLiteral("[%h:%m:%s.%z] ");
    const QDateTime base = QDateTime::currentDateTime();
    QList<QDateTime> times;
    for (int i = 0; i < 1000; ++i)
        times.append(base.addMSecs(i * 7));
    qsizetype sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Calls; ++i)
        sink += expandTimePattern(times.at(i % 1000), pattern).size();
    const double expandNs = double(timer.nsecsElapsed()) / Calls;
    timer.start();
    for (int i = 0; i < Calls; ++i)
        sink += times.at(i % 1000).toString(QStringLiteral("[hh:mm:ss.zzz] ")).size();
    const double qtNs = double(timer.nsecsElapsed()) / Calls;
    out << "stamp expansion: " << QString::number(expandNs, 'f', 0)
        << " ns per call (QDateTime::toString of the same stamp: " << QString::number(qtNs, 'f', 0)
        << " ns)" << (sink == 0 ? " !" : "") << "\n\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The writer's diagnostics ("Create log file ...") would only clutter the table.
    qSetMessagePattern(QStringLiteral("%{if-warning}%{message}%{endif}"));
    const QStringList args = app.arguments();
    const int megabytes = args.size() > 1 ? args.at(1).toInt() : 100;
    const QString folder = args.size() > 2 ? args.at(2) : QDir::tempPath();
    QTemporaryDir tempDir(QDir(folder).filePath(QStringLiteral("logpath-XXXXXX")));
    if (megabytes <= 0 || !tempDir.isValid()) {
        std::fprintf(stderr, "usage: bench_logpath [megabytes=100] [folder]\n");
        return 2;
    }

    const QByteArray input = makeInput(qint64(megabytes) * 1024 * 1024);
    const QList<rxData> items = makeItems(input);
    const double inputMiB = input.size() / MiB;
    QTextStream out(stdout);
    out << "log path: " << megabytes << " MiB of received text lines in " << ChunkSize
        << "-byte chunks (10 MiB/s of traffic time), into " << tempDir.path() << "\n"
        << "rates are input MiB per second of wall time and of processor time, fastest of "
        << Rounds << " rounds\n\n";

    measureStampExpansion(out);

    int round = 0;
    auto plain = [&] {
        const QString path = tempDir.filePath(QStringLiteral("plain-%1.log").arg(++round));
        const Result r = runPlainWrite(items, path);
        QFile::remove(path);
        return r;
    };
    auto logPath = [&](bool stamps, bool early) {
        const QString path = tempDir.filePath(QStringLiteral("log-%1.log").arg(++round));
        const Result r = runLogPath(items, path, stamps, early);
        QFile::remove(path);
        return r;
    };

    // Other work on the machine and the kernel's write-back disturb single runs: the cases take
    // turns and each keeps its fastest round.
    plain(); // warm the page cache and the allocator once
    Result plainWrite, noStamps, stamps, noStampsEarly, stampsEarly;
    for (int i = 0; i < Rounds; ++i) {
        plainWrite.keepBest(plain());
        noStamps.keepBest(logPath(false, false));
        stamps.keepBest(logPath(true, false));
        noStampsEarly.keepBest(logPath(false, true));
        stampsEarly.keepBest(logPath(true, true));
    }

    out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
               .arg(QStringLiteral("case"), -38)
               .arg(QStringLiteral("wall MiB/s"), 10)
               .arg(QStringLiteral("of plain"), 8)
               .arg(QStringLiteral("cpu MiB/s"), 10)
               .arg(QStringLiteral("of plain"), 8)
               .arg(QStringLiteral("render/append/flush s, file MiB, peak buffer MiB"));
    double worstWall = 1e9;
    double worstCpu = 1e9;
    auto row = [&](const QString &name, const Result &r) {
        const double wallShare = plainWrite.seconds / r.seconds;
        const double cpuShare = plainWrite.cpu / r.cpu;
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(name, -38)
                   .arg(inputMiB / r.seconds, 10, 'f', 1)
                   .arg(wallShare, 8, 'f', 2)
                   .arg(inputMiB / r.cpu, 10, 'f', 1)
                   .arg(cpuShare, 8, 'f', 2);
        if (r.flushes > 0) {
            out << QStringLiteral("  %1/%2/%3, %4, %5 (%6 flushes)")
                       .arg(r.renderSeconds, 0, 'f', 2)
                       .arg(r.appendSeconds, 0, 'f', 2)
                       .arg(r.flushSeconds, 0, 'f', 2)
                       .arg(r.fileBytes / MiB, 0, 'f', 1)
                       .arg(r.peakBuffer / MiB, 0, 'f', 1)
                       .arg(r.flushes);
            worstWall = qMin(worstWall, wallShare);
            worstCpu = qMin(worstCpu, cpuShare);
        }
        out << '\n';
    };
    row(QStringLiteral("plain QFile write"), plainWrite);
    row(QStringLiteral("log, no stamps, 5 s flushes"), noStamps);
    row(QStringLiteral("log, stamp per line, 5 s flushes"), stamps);
    row(QStringLiteral("log, no stamps, flushWanted flushes"), noStampsEarly);
    row(QStringLiteral("log, stamp per line, flushWanted flushes"), stampsEarly);
    out << "\ngoal: the log path at least 0.25 of the plain write: worst case "
        << QString::number(worstWall, 'f', 2) << " (wall), " << QString::number(worstCpu, 'f', 2)
        << " (cpu): " << (qMin(worstWall, worstCpu) >= 0.25 ? "met" : "NOT met") << '\n';
    return 0;
}
