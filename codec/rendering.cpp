#include "codec/rendering.h"

#include "codec/hexcodec.h"
#include "settings/formatsetting.h"

#include <initializer_list>

namespace {

constexpr char16_t WhiteSquare = 0x25A1;

inline bool isHiddenControl(char16_t c)
{
    // General category Cc is U+0000..U+001F and U+007F..U+009F.
    if (c < 0x20)
        return c != u'\t' && c != u'\n' && c != u'\r';
    return c >= 0x7F && c <= 0x9F;
}

void makeControlsVisible(QString &text)
{
    const char16_t *begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = begin + text.size();
    const char16_t *p = begin;
    while (p < end && !isHiddenControl(*p))
        ++p;
    if (p == end)
        return; // the common case: nothing to replace, no detach
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = p - begin, n = text.size(); i < n; ++i) {
        if (isHiddenControl(out[i]))
            out[i] = WhiteSquare;
    }
}

// Concatenation with one allocation.
QString join(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (QStringView part : parts)
        size += part.size();
    QString result(size, Qt::Uninitialized);
    QChar *out = result.data();
    for (QStringView part : parts) {
        std::copy(part.begin(), part.end(), out);
        out += part.size();
    }
    return result;
}

const QStringView LineFeed = u"\n";
const QStringView Nothing = u"";

// A hex chunk starts a new line when it comes more than `interval` ms after the last one that
// did; the first chunk always does.
bool passesFeedInterval(qint64 itemMs, qint64 lastFeedMs, int interval)
{
    return lastFeedMs == RenderState::NoTime || itemMs > lastFeedMs + interval;
}

const QString &cachedStamp(RenderState::StampCache &cache, qint64 ms, const QString &pattern,
                           const std::function<QString()> &make)
{
    if (cache.ms != ms || cache.pattern != pattern) {
        cache.text = make();
        cache.ms = ms;
        cache.pattern = pattern;
    }
    return cache.text;
}

const QString &timeStamp(RenderState::StampCache &cache, const QDateTime &time, qint64 ms,
                         const QString &pattern)
{
    return cachedStamp(cache, ms, pattern, [&] { return time.toString(pattern); });
}

const QString &logStampFor(RenderState &state, const rxData &item, qint64 ms,
                           const FormatSetting &format, const LogStampFunction &expand)
{
    return cachedStamp(state.logStamp, ms, format.LogFileTime,
                       [&] { return expand ? expand(item.time) : format.LogFileTime; });
}

// A sent item is always shown on lines of its own.
QString renderSent(int code, const QString &body, bool atLineStart, const QString *stamp)
{
    const QStringView lead = atLineStart ? Nothing : LineFeed;
    if (!stamp)
        return code == MsgText ? join({lead, body}) : join({lead, body, LineFeed});
    if (code == MsgText)
        return join({lead, *stamp, insertStampAfterLineBreaks(body, *stamp)});
    return join({lead, *stamp, body, LineFeed});
}

QString renderBody(const rxData &item, int code, QStringDecoder *decoder)
{
    if (code == MsgText)
        return decodeText(item.bytes, item.kind == rxData::Sent ? nullptr : decoder);
    return bytesToHexText(item.bytes);
}

int formatCode(const rxData &item, const FormatSetting &format)
{
    switch (item.kind) {
    case rxData::Sent:
        return format.SendMsgFormat;
    case rxData::Received:
        return format.ReceiveMsgForamt;
    default:
        return 0;
    }
}

} // namespace

void RenderState::resetDecoders()
{
    uiDecoder = QStringDecoder(QStringDecoder::Utf8);
    logDecoder = QStringDecoder(QStringDecoder::Utf8);
    ansiFilter.reset();
}

void RenderState::resetLog()
{
    logLineStart = false;
    logPendingStamp = false;
}

QString decodeText(QByteArrayView bytes, QStringDecoder *decoder)
{
    QString text = decoder ? QString(decoder->decode(bytes)) : QString::fromUtf8(bytes);
    makeControlsVisible(text);
    return text;
}

QString insertStampAfterLineBreaks(const QString &text, const QString &stamp)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype lineFeeds = 0;
    bool hasCr = false;
    for (qsizetype i = 0; i < size; ++i) {
        lineFeeds += in[i] == u'\n';
        hasCr |= in[i] == u'\r';
    }
    if (lineFeeds == 0 && !hasCr)
        return text;

    QString result(size + lineFeeds * stamp.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    char16_t *const outBegin = out;
    const char16_t *stampUnits = reinterpret_cast<const char16_t *>(stamp.constData());
    const qsizetype stampSize = stamp.size();
    // Two passes folded into one: CR LF becomes LF, then a CR right after an LF is dropped.
    bool crMayFollowLf = false;
    bool endsWithLf = false;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = in[i];
        if (c == u'\r' && i + 1 < size && in[i + 1] == u'\n') {
            c = u'\n';
            ++i;
        } else if (c == u'\r' && crMayFollowLf) {
            crMayFollowLf = false;
            continue;
        }
        if (c == u'\n') {
            *out++ = c;
            std::copy(stampUnits, stampUnits + stampSize, out);
            out += stampSize;
            crMayFollowLf = true;
            endsWithLf = true;
        } else {
            *out++ = c;
            crMayFollowLf = false;
            endsWithLf = false;
        }
    }
    if (endsWithLf)
        out -= stampSize; // a final LF waits for the next item's stamp
    result.truncate(out - outBegin);
    return result;
}

QString decodeBufferForUi(const rxData &item, const FormatSetting &format, RenderState &state)
{
    const qint64 ms = item.time.toMSecsSinceEpoch();
    const int code = formatCode(item, format);
    if (code != MsgHex && code != MsgText) {
        state.lastDataMs = ms;
        return QString();
    }
    const bool sent = item.kind == rxData::Sent;
    const bool atLineStart = state.isEndWithLineFeed;
    const int interval = format.AutoFeedInterval;
    const QString body = renderBody(item, code, &state.uiDecoder);

    QString result;
    if (body.isEmpty()) {
        // Only the first bytes of a character so far: nothing to show yet.
    } else if (sent) {
        const QString *stamp = format.DisplayMsgTime
                                   ? &timeStamp(state.uiTxStamp, item.time, ms,
                                                format.TxTimeFormat)
                                   : nullptr;
        result = renderSent(code, body, atLineStart, stamp);
    } else if (!format.DisplayMsgTime) {
        if (code == MsgText) {
            const qint64 pause = state.lastDataMs == RenderState::NoTime ? 0
                                                                         : ms - state.lastDataMs;
            const bool breakLine = format.RxAutoFeedLine && !atLineStart && pause > interval;
            result = breakLine ? join({LineFeed, body}) : body;
        } else {
            bool breakLine = false;
            if (format.RxAutoFeedLine && passesFeedInterval(ms, state.uiLastFeedMs, interval)) {
                state.uiLastFeedMs = ms;
                breakLine = !atLineStart;
            }
            result = breakLine ? join({LineFeed, body}) : body;
        }
    } else if (code == MsgText) {
        const QString &stamp = timeStamp(state.uiRxStamp, item.time, ms, format.RxTimeFormat);
        QString stamped = insertStampAfterLineBreaks(body, stamp);
        result = atLineStart ? join({stamp, stamped}) : std::move(stamped);
    } else if (passesFeedInterval(ms, state.uiLastFeedMs, interval)) {
        state.uiLastFeedMs = ms;
        const QString &stamp = timeStamp(state.uiRxStamp, item.time, ms, format.RxTimeFormat);
        result = join({atLineStart ? Nothing : LineFeed, stamp, body});
    } else {
        result = body;
    }

    if (!result.isEmpty())
        state.isEndWithLineFeed = result.endsWith(QLatin1Char('\n'));
    state.lastDataMs = ms;
    return result;
}

QString decodeBufferForLog(const rxData &item, const FormatSetting &format, RenderState &state,
                           const LogStampFunction &logStamp)
{
    const int code = formatCode(item, format);
    if (code != MsgHex && code != MsgText)
        return QString();
    const bool sent = item.kind == rxData::Sent;
    const qint64 ms = item.time.toMSecsSinceEpoch();
    const bool atLineStart = state.logLineStart;
    const bool stamped = format.LogTimestampEnabled;
    const QString body = renderBody(item, code, &state.logDecoder);
    if (body.isEmpty())
        return QString(); // only the first bytes of a character so far

    auto stamp = [&]() -> const QString & {
        return logStampFor(state, item, ms, format, logStamp);
    };

    QString result;
    if (sent) {
        result = renderSent(code, body, atLineStart, stamped ? &stamp() : nullptr);
    } else {
        if (!stamped) {
            if (code == MsgText) {
                result = body;
            } else {
                bool breakLine = false;
                if (format.RxAutoFeedLine
                    && passesFeedInterval(ms, state.logLastFeedMs, format.AutoFeedInterval)) {
                    state.logLastFeedMs = ms;
                    breakLine = !atLineStart;
                }
                result = breakLine ? join({LineFeed, body}) : body;
            }
        } else if (code == MsgText) {
            QString text = insertStampAfterLineBreaks(body, stamp());
            result = atLineStart ? join({stamp(), text}) : std::move(text);
        } else if (passesFeedInterval(ms, state.logLastFeedMs, format.AutoFeedInterval)) {
            state.logLastFeedMs = ms;
            result = join({LineFeed, stamp(), body});
        } else {
            result = body;
        }
        // The first received item after the port opened is stamped even mid-line, so the log
        // shows when the new connection began.
        if (stamped && state.logPendingStamp)
            result = join({stamp(), result});
        state.logPendingStamp = false;
    }

    state.logLineStart = result.endsWith(QLatin1Char('\n'));
    return result;
}
