// Measures MB/s of the codec's per-byte paths: hex rendering and parsing, CRCs, the escape filter
// and the rendering of received items for the display.

#include "codec/ansifilter.h"
#include "codec/crcengine.h"
#include "codec/hexcodec.h"
#include "codec/rendering.h"
#include "settings/formatsetting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <zlib.h>

#include <cstdio>
#include <functional>

namespace {

// Each pass adds a size or CRC of its result here; the sum is never printed.
volatile quint64 sink = 0; // keeps results alive so nothing is optimised away

// Runs `pass` (which processes `bytes` input bytes) repeatedly for about half a second and
// returns the best MB/s of the runs.
double measure(qsizetype bytes, const std::function<void()> &pass)
{
    // The warm-up run is neither timed nor counted, so costs that only the first call pays do not
    // lower the best rate.
    pass(); // warm up: tables, allocations
    double best = 0;
    QElapsedTimer total;
    total.start();
    // The half-second window starts after the warm-up, and the do-while gives at least one timed
    // run. Only the fastest run counts, so runs slowed by other work on the machine drop out.
    do {
        QElapsedTimer timer;
        timer.start();
        pass();
        // Rates are in decimal MB. For example, 8388608 bytes in 0.02 s gives 8388608 / 1e6 / 0.02
        // = 419.4 MB/s.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        best = std::max(best, double(bytes) / 1e6 / seconds);
    } while (total.elapsed() < 500);
    return best;
}

void report(const char *name, double mbPerSecond)
{
    // The name is left-justified in 46 columns, and the rate is right-aligned in 9 with one
    // decimal, so the rows line up as a table.
    std::printf("  %-46s %9.1f MB/s\n", name, mbPerSecond);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives every run the same bytes, so results from separate runs compare
    // directly.
    QRandomGenerator random(7);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// ASCII lines of 60 bytes with CR LF, like a sensor printing readings.
QByteArray sensorLines(qsizetype size)
{
    QByteArray bytes;
    // The last line may overshoot `size` by up to 59 bytes, hence the extra 60 reserved.
    bytes.reserve(size + 60);
    // Lines are appended until `size` is reached. For 4 MiB this gives 69906 lines, 4194360 bytes,
    // since 4194304 is not a multiple of 60.
    for (int n = 0; bytes.size() < size; ++n) {
        QByteArray line = "T=" + QByteArray::number(1000 + n % 9000) +
                          " sensor reading value=" + QByteArray::number(n);
        // The line is padded with dots, or cut, to 58 characters, and CR LF makes 60. For n = 0,
        // "T=1000 sensor reading value=0" (29 characters) gets 29 dots.
        line = line.leftJustified(58, '.', true) + "\r\n";
        bytes += line;
    }
    return bytes;
}

// Renders `data` for the display as received items of `chunkSize` bytes, 1 ms apart.
double measureDisplay(const QByteArray &data, qsizetype chunkSize, const FormatSetting &format)
{
    QList<rxData> items;
    const QDateTime start = QDateTime::currentDateTime();
    // The items are built before timing, so only rendering is measured. `mid` makes the last item
    // shorter when the size is not a multiple of the chunk size. Each item is stamped 1 ms after
    // the previous one.
    for (qsizetype at = 0, n = 0; at < data.size(); at += chunkSize, ++n)
        items.append({start.addMSecs(n), rxData::Received, data.mid(at, chunkSize)});
    return measure(data.size(), [&] {
        // A fresh RenderState per pass makes every pass start alike, while one state is carried
        // through all items within the pass.
        RenderState state;
        for (const rxData &item : std::as_const(items))
            sink += decodeBufferForUi(item, format, state).size();
    });
}

// The same for the log, with a stamp expansion like the logging module's.
double measureLog(const QByteArray &data, qsizetype chunkSize, const FormatSetting &format)
{
    QList<rxData> items;
    const QDateTime start = QDateTime::currentDateTime();
    for (qsizetype at = 0, n = 0; at < data.size(); at += chunkSize, ++n)
        items.append({start.addMSecs(n), rxData::Received, data.mid(at, chunkSize)});
    // Gives each stamp as "[hh:mm:ss.zzz] ", from the time of day only.
    const LogStampFunction stamp = [](const QDateTime &time) {
        return QLatin1Char('[') + time.time().toString(QStringLiteral("hh:mm:ss.zzz")) +
               QLatin1String("] ");
    };
    return measure(data.size(), [&] {
        RenderState state;
        for (const rxData &item : std::as_const(items))
            sink += decodeBufferForLog(item, format, state, stamp).size();
    });
}

} // namespace

// Usage: bench_codec [section...]   sections: hex crc filter display (default: all)
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each argument after the program name picks a section by exact name. Unknown names match
    // nothing and are ignored.
    QStringList sections = app.arguments().mid(1);
    if (sections.isEmpty())
        sections = {"hex", "crc", "filter", "display"};
    // 8 MiB is a multiple of both 4096 and 65536, so the hex pieces below tile the buffer exactly:
    // 2048 or 128 pieces.
    const qsizetype size = 8 * 1024 * 1024;
    const QByteArray random = randomBytes(size);
    const QByteArray lines = sensorLines(4 * 1024 * 1024);

    if (sections.contains("hex")) {
        // Rendered in pieces of a receive chunk's size, and once as one whole buffer, where the
        // cost of fresh pages for the result (two bytes per character for a QString) dominates.
        for (qsizetype piece : {qsizetype(4096), qsizetype(65536), size}) {
            std::printf("Hex of %lld random bytes in pieces of %lld\n", qlonglong(size),
                        qlonglong(piece));
            // `render` returns a result's size. The rate is counted in input bytes, not in
            // rendered characters.
            auto inPieces = [&](auto render) {
                return measure(size, [&] {
                    for (qsizetype at = 0; at < size; at += piece)
                        sink += render(QByteArrayView(random).sliced(at, piece));
                });
            };
            report("QByteArray::toHex(' ')", inPieces([](QByteArrayView bytes) {
                       // fromRawData wraps the view without copying, so the timing covers only
                       // toHex.
                       return QByteArray::fromRawData(bytes.data(), bytes.size()).toHex(' ').size();
                   }));
            report("QString::fromLatin1(toHex(' '))", inPieces([](QByteArrayView bytes) {
                       return QString::fromLatin1(
                                  QByteArray::fromRawData(bytes.data(), bytes.size()).toHex(' '))
                           .size();
                   }));
            report("bytesToHexText",
                   inPieces([](QByteArrayView bytes) { return bytesToHexText(bytes).size(); }));
        }
        // The texts to parse are made once, outside timing. Rates count the parsed bytes, although
        // the text read is about three times longer.
        const QString hexText = bytesToHexText(random);
        const QByteArray hexBytes = random.toHex(' ');
        std::printf("Hex parsing of %lld bytes (MB/s of parsed bytes)\n", qlonglong(size));
        report("hexTextToBytes", measure(size, [&] { sink += hexTextToBytes(hexText).size(); }));
        report("QByteArray::fromHex",
               measure(size, [&] { sink += QByteArray::fromHex(hexBytes).size(); }));
    }
    if (sections.contains("crc")) {
        std::printf("CRC (%lld random bytes)\n", qlonglong(size));
        report("zlib crc32", measure(size, [&] {
                   // A running CRC seed of 0 starts a fresh zlib CRC-32 over the whole buffer in
                   // one call.
                   sink += crc32(0, reinterpret_cast<const Bytef *>(random.constData()),
                                 uInt(random.size()));
               }));
        report("CRC-32 (crc32IsoHdlc)", measure(size, [&] { sink += crc32IsoHdlc(random); }));
        report("CRC-16/MODBUS (crc16Modbus)", measure(size, [&] { sink += crc16Modbus(random); }));
        report("CRC-8 (crc8Smbus, bytewise)", measure(size, [&] { sink += crc8Smbus(random); }));
        // Goes through computeCrc's lookup by name, so that cost is part of the rate.
        report("computeCrc(\"CRC-5/USB\")",
               measure(size, [&] { sink += computeCrc(QStringLiteral("CRC-5/USB"), random); }));
    }
    if (sections.contains("filter")) {
        std::printf("Escape filter (%lld bytes of 60-byte lines)\n", qlonglong(lines.size()));
        // One AnsiFilterState serves a whole pass and is handed to every chunk in order. With
        // 4194360 bytes there are 1024 full chunks and a last one of 56 bytes, hence the min.
        report("filterAnsiEscapes, 4096-byte chunks", measure(lines.size(), [&] {
                   AnsiFilterState state;
                   for (qsizetype at = 0; at < lines.size(); at += 4096)
                       sink +=
                           filterAnsiEscapes(QByteArrayView(lines).sliced(
                                                 at, std::min<qsizetype>(4096, lines.size() - at)),
                                             state)
                               .size();
               }));
    }
    if (sections.contains("display")) {
        std::printf("Display rendering (%lld bytes of 60-byte lines)\n", qlonglong(lines.size()));
        // Text format with automatic line feeds is the base. `stamped` and `hex` are copies that
        // differ from it in one or two fields.
        FormatSetting text;
        text.ReceiveMsgForamt = MsgText;
        text.RxAutoFeedLine = true;
        FormatSetting stamped = text;
        // The Display Time flag affects the display runs. LogTimestampEnabled affects the log run
        // that also uses `stamped`.
        stamped.DisplayMsgTime = true;
        stamped.LogTimestampEnabled = true;
        FormatSetting hex = text;
        hex.ReceiveMsgForamt = MsgHex;
        // 60-byte items match the line length, so each item holds exactly one line. 4096-byte
        // items cut lines at arbitrary points.
        for (qsizetype chunk : {qsizetype(4096), qsizetype(60)}) {
            std::printf(" items of %lld bytes\n", qlonglong(chunk));
            report("text", measureDisplay(lines, chunk, text));
            report("text with Display Time", measureDisplay(lines, chunk, stamped));
            report("hex", measureDisplay(lines, chunk, hex));
            // The log run takes `stamped`, so its stamp function runs alongside the log rendering.
            report("log text with timestamps", measureLog(lines, chunk, stamped));
        }
    }
    return 0;
}
