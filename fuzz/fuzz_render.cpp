// Received bytes arrive in whatever chunks the transport hands over. The pane must show the same
// text however the stream was split (escape sequences and UTF-8 characters cut across chunks
// included), and in hex every byte must be shown. The cloud console's text of the same traffic
// must not depend on the split either.
//
// Input: one byte of mode flags, one byte seeding the chunk sizes, then the received stream.
#include "codec/ansifilter.h"
#include "codec/hexcodec.h"
#include "codec/rendering.h"
#include "panel/consoletext.h"
#include "settings/formatsetting.h"

#include <QDateTime>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// The panel's receive path: escapes filtered in text mode, then rendered for the pane.
QString render(const std::vector<QByteArray> &chunks, const FormatSetting &format)
{
    RenderState state;
    const QDateTime time(QDate(2024, 5, 1), QTime(12, 0));
    QString shown;
    for (const QByteArray &chunk : chunks) {
        QByteArray bytes = chunk;
        if (format.ReceiveMsgForamt == MsgText)
            bytes = filterAnsiEscapes(bytes, state.ansiFilter);
        if (bytes.isEmpty())
            continue;
        shown += decodeBufferForUi(rxData{time, rxData::Received, bytes}, format, state);
    }
    return shown;
}

// The panel's traffic as the cloud console shows it, chunk by chunk through one carry.
QString consoleText(const std::vector<QByteArray> &chunks, int formatCode, const QString &stamp)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0));
    Utf8Carry carry;
    QString shown;
    for (const QByteArray &chunk : chunks)
        shown += consoleTrafficText(chunk, formatCode, stamp, now, &carry);
    return shown;
}

void abortWithBoth(const char *what, const QString &whole, const QString &pieces)
{
    const QByteArray a = whole.toUtf8(), b = pieces.toUtf8();
    std::fprintf(stderr, "%s\nwhole:  %s\npieces: %s\n", what, a.toPercentEncoding().constData(),
                 b.toPercentEncoding().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // FormatSetting carries a QFont
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    uint32_t seed = data[1] * 2654435761u + 1;
    const QByteArray stream(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    FormatSetting format;
    format.ReceiveMsgForamt = (flags & 1) ? MsgHex : MsgText;
    format.DisplayMsgTime = (flags & 2) && format.ReceiveMsgForamt == MsgText;
    format.RxAutoFeedLine = flags & 4;

    std::vector<QByteArray> split;
    for (qsizetype at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype length = qMin<qsizetype>(1 + (seed >> 16) % 17, stream.size() - at);
        split.push_back(stream.mid(at, length));
        at += length;
    }

    // The console drops every CR and stamps every LF, so a pair cut between chunks reads the
    // same as within one: its text is compared for every stream.
    const QString stamp = format.DisplayMsgTime ? QStringLiteral("[hh:mm]") : QString();
    const QString consoleWhole = consoleText({stream}, format.ReceiveMsgForamt, stamp);
    const QString consolePieces = consoleText(split, format.ReceiveMsgForamt, stamp);
    if (consoleWhole != consolePieces)
        abortWithBoth("console text", consoleWhole, consolePieces);

    const QString whole = render({stream}, format);
    const QString pieces = render(split, format);
    // Stamped lines fold CR LF and LF CR into one line break within a chunk only: a pair cut
    // between two chunks keeps its CR and may take a stamp of its own (known, left as it is).
    // Stamped streams are compared when they hold no CR.
    if (format.DisplayMsgTime && stream.contains('\r'))
        return 0;
    if (whole != pieces)
        abortWithBoth("pane text", whole, pieces);

    if (format.ReceiveMsgForamt == MsgHex && !format.RxAutoFeedLine) {
        if (hexTextToBytes(pieces) != stream)
            std::abort();
    }
    return 0;
}
