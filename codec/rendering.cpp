#include "codec/rendering.h"

#include "codec/hexcodec.h"
#include "codec/textscan.h"
#include "settings/formatsetting.h"

#include <initializer_list>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t WhiteSquare = 0x25A1;

inline bool isHiddenControl(char16_t c)
{
    // General category Cc is U+0000..U+001F and U+007F..U+009F.
    if (c < 0x20)
        return c != u'\t' && c != u'\n' && c != u'\r';
    return c >= 0x7F && c <= 0x9F;
}

// The scans below run over every received character; on x86-64 they look at eight UTF-16 units
// per step and only fall back to the exact test where a block holds a candidate.

// First unit that is a control character to be made visible, or end.
const char16_t *findHiddenControl(const char16_t *p, const char16_t *end)
{
#ifdef __SSE2__
    const __m128i bias = _mm_set1_epi16(short(0x8000)); // unsigned order as signed order
    const __m128i belowSpace = _mm_set1_epi16(short(0x20 ^ 0x8000));
    const __m128i c1First = _mm_set1_epi16(0x7F);
    const __m128i c1Span = _mm_set1_epi16(short(0x21 ^ 0x8000));
    for (; end - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i low = _mm_cmplt_epi16(_mm_xor_si128(v, bias), belowSpace);
        const __m128i c1 = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(v, c1First), bias), c1Span);
        if (_mm_movemask_epi8(_mm_or_si128(low, c1)) == 0)
            continue;
        for (int i = 0; i < 8; ++i) {
            if (isHiddenControl(p[i]))
                return p + i;
        }
    }
#endif
    while (p < end && !isHiddenControl(*p))
        ++p;
    return p;
}

// First LF or CR, or end.
const char16_t *findLineBreak(const char16_t *p, const char16_t *end)
{
    return findFirstOf(p, end, u'\n', u'\r', u'\r');
}

void makeControlsVisible(QString &text)
{
    const char16_t *begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = begin + text.size();
    const char16_t *p = findHiddenControl(begin, end);
    if (p == end)
        return; // the common case: nothing to replace, no detach
    const qsizetype first = p - begin;
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = first, n = text.size(); i < n; ++i) {
        if (isHiddenControl(out[i]))
            out[i] = WhiteSquare;
    }
}

// The lead texts, then the text with CR LF and LF CR folded to LF and the stamp after every LF
// but a final one. One pass, appending whole runs between line breaks.
QString stampLines(std::initializer_list<QStringView> lead, const QString &text, QStringView stamp)
{
    qsizetype leadSize = 0;
    for (QStringView part : lead)
        leadSize += part.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = p + text.size();
    if (leadSize == 0 && findLineBreak(p, end) == end)
        return text; // shares the text, no copy
    QString result;
    // Room for a stamp every 40 characters; longer lines need less, shorter ones grow the buffer.
    result.reserve(leadSize + text.size() + (text.size() / 40 + 2) * stamp.size());
    for (QStringView part : lead)
        result.append(part);
    bool crMayFollowLf = false; // a CR right after an LF is dropped (LF CR becomes LF)
    bool endsWithLf = false;
    while (p < end) {
        const char16_t *lineBreak = findLineBreak(p, end);
        if (lineBreak != p) {
            result.append(reinterpret_cast<const QChar *>(p), lineBreak - p);
            crMayFollowLf = false;
            endsWithLf = false;
            p = lineBreak;
            if (p == end)
                break;
        }
        if (*p == u'\r') {
            if (p + 1 < end && p[1] == u'\n') {
                ++p; // CR LF becomes LF, handled below
            } else if (crMayFollowLf) {
                crMayFollowLf = false;
                ++p;
                continue;
            } else {
                result.append(QChar(u'\r'));
                endsWithLf = false;
                ++p;
                continue;
            }
        }
        result.append(QChar(u'\n'));
        result.append(stamp);
        crMayFollowLf = true;
        endsWithLf = true;
        ++p;
    }
    if (endsWithLf)
        result.chop(stamp.size()); // a final LF waits for the next item's stamp
    return result;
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
// did; the first chunk always does. A clock that went back (the end of summer time, a corrected
// system clock) counts as a pause too, or no line would break until it caught up again.
bool passesFeedInterval(qint64 itemMs, qint64 lastFeedMs, int interval)
{
    return lastFeedMs == RenderState::NoTime || itemMs > lastFeedMs + interval ||
           itemMs < lastFeedMs;
}

// Milliseconds since the last item, 0 before the first; a clock that went back counts as a pause.
qint64 pauseSince(qint64 itemMs, qint64 lastDataMs)
{
    if (lastDataMs == RenderState::NoTime)
        return 0;
    return itemMs >= lastDataMs ? itemMs - lastDataMs : std::numeric_limits<qint64>::max();
}

const QString &timeStamp(RenderState::TimeStampCache &cache, const QDateTime &time, qint64 ms,
                         const QString &pattern)
{
    if (cache.formatter.pattern() != pattern) {
        cache.formatter = StampFormatter(pattern);
        cache.ms = RenderState::NoTime;
    }
    if (cache.ms != ms) {
        cache.text = cache.formatter.format(time);
        cache.ms = ms;
    }
    return cache.text;
}

const QString &logStampFor(RenderState &state, const rxData &item, qint64 ms,
                           const FormatSetting &format, const LogStampFunction &expand)
{
    RenderState::LogStampCache &cache = state.logStamp;
    if (cache.ms != ms || cache.pattern != format.LogFileTime) {
        cache.text = expand ? expand(item.time) : format.LogFileTime;
        cache.ms = ms;
        cache.pattern = format.LogFileTime;
    }
    return cache.text;
}

// A sent item is always shown on lines of its own.
QString renderSent(int code, const QString &body, bool atLineStart, const QString *stamp)
{
    const QStringView lead = atLineStart ? Nothing : LineFeed;
    if (!stamp)
        return code == MsgText ? join({lead, body}) : join({lead, body, LineFeed});
    if (code == MsgText)
        return stampLines({lead, *stamp}, body, *stamp);
    return join({lead, *stamp, body, LineFeed});
}

// Bytes a UTF-8 character announced by its lead byte still lacks at the end of bytes: the length
// of that unfinished tail (a lead byte among the last three, followed only by continuation bytes),
// or 0. Everything before it decodes the same whatever follows, since a lead byte always starts
// a new character for the decoder.
qsizetype unfinishedUtf8Tail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= qMin<qsizetype>(3, size); ++back) {
        const uchar c = uchar(bytes[size - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        // C0, C1 and F5..FF never start a character: the decoder rejects them at once.
        if (c < 0xC2 || c > 0xF4)
            return 0;
        const qsizetype announced = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return announced > back ? back : 0;
    }
    return 0;
}

QString renderBody(const rxData &item, int code, Utf8Carry *carry)
{
    if (code == MsgText) {
        if (item.kind == rxData::Sent)
            return decodeText(item.bytes);
        return decodeText(item.bytes, carry);
    }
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

qint64 RenderState::timeKey(const QDateTime &time)
{
    constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;
    if (!time.isValid())
        return NoTime;
    return time.date().toJulianDay() * msecsPerDay + time.time().msecsSinceStartOfDay();
}

void RenderState::resetDecoders()
{
    uiDecoder = Utf8Carry();
    logDecoder = Utf8Carry();
    ansiFilter.reset();
}

void RenderState::resetLog()
{
    logLineStart = false;
    logPendingStamp = false;
}

QString Utf8Carry::decode(QByteArrayView bytes)
{
    QByteArray joined;
    QByteArrayView all = bytes;
    if (!pending.isEmpty()) {
        joined = pending;
        joined.append(bytes);
        all = joined;
    }
    const qsizetype keep = unfinishedUtf8Tail(all);
    QString text = QString::fromUtf8(all.first(all.size() - keep));
    pending = all.last(keep).toByteArray();
    return text;
}

QString decodeText(QByteArrayView bytes, Utf8Carry *carry)
{
    QString text = carry->decode(bytes);
    makeControlsVisible(text);
    return text;
}

QString decodeText(QByteArrayView bytes, QStringDecoder *decoder)
{
    QString text = decoder ? QString(decoder->decode(bytes)) : QString::fromUtf8(bytes);
    makeControlsVisible(text);
    return text;
}

QString insertStampAfterLineBreaks(const QString &text, const QString &stamp)
{
    return stampLines({}, text, stamp);
}

QString decodeBufferForUi(const rxData &item, const FormatSetting &format, RenderState &state)
{
    const qint64 ms = RenderState::timeKey(item.time);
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
                                   ? &timeStamp(state.uiTxStamp, item.time, ms, format.TxTimeFormat)
                                   : nullptr;
        result = renderSent(code, body, atLineStart, stamp);
    } else if (!format.DisplayMsgTime) {
        if (code == MsgText) {
            const qint64 pause = pauseSince(ms, state.lastDataMs);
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
        result = stampLines({atLineStart ? QStringView(stamp) : Nothing}, body, stamp);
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
    const qint64 ms = RenderState::timeKey(item.time);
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
                if (format.RxAutoFeedLine &&
                    passesFeedInterval(ms, state.logLastFeedMs, format.AutoFeedInterval)) {
                    state.logLastFeedMs = ms;
                    breakLine = !atLineStart;
                }
                result = breakLine ? join({LineFeed, body}) : body;
            }
        } else if (code == MsgText) {
            const QString &s = stamp();
            result = stampLines({atLineStart ? QStringView(s) : Nothing}, body, s);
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
