#pragma once

// Renders traffic items into the text of a panel's receive pane and of its log: text or hex per
// direction, timestamps, line breaks after a pause, and the state that carries half a line (and
// half a UTF-8 character) from one item to the next. Item times are data: the wall clock is
// never read here.

#include "codec/ansifilter.h"
#include "codec/rxdata.h"
#include "codec/stampformatter.h"

#include <QDateTime>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <limits>

struct FormatSetting;

// Expands the log stamp pattern (FormatSetting::LogFileTime) for an item's time. The panel
// passes the logging module's expansion; without one the pattern is used as it stands.
using LogStampFunction = std::function<QString(const QDateTime &itemTime)>;

// The bytes of a UTF-8 character cut off at the end of a chunk, kept for the next one. Each chunk
// is decoded together with them, so the text never depends on where the stream was cut
// (QStringDecoder's own state loses a lead byte that follows an unfinished character).
struct Utf8Carry
{
    QByteArray pending; // at most three bytes: a lead byte and its continuations so far

    QString decode(QByteArrayView bytes);
};

// One panel's decoding state. Movable.
struct RenderState
{
    static constexpr qint64 NoTime = std::numeric_limits<qint64>::min();

    // The display text so far ends with LF. An empty pane counts as at line start, so the very
    // first line gets its stamp like every other one.
    bool isEndWithLineFeed = true;
    bool logLineStart = false;    // the log text so far ends with LF
    bool logPendingStamp = false; // set on port open: next received log item gets a stamp more
    // Times are timeKey() values; NoTime when none yet.
    qint64 uiLastFeedMs = NoTime;
    qint64 logLastFeedMs = NoTime;
    qint64 lastDataMs = NoTime;
    Utf8Carry uiDecoder;
    Utf8Carry logDecoder;
    AnsiFilterState ansiFilter;

    // Milliseconds of the date-time's own wall clock. Pauses are measured on it rather than on
    // msecs since epoch because converting a local time to UTC asks the C library about the
    // time zone on every call, which costs more than rendering a small chunk.
    static qint64 timeKey(const QDateTime &time);

    // Fresh decoders and escape filter (port opened from a non-paused state, display cleared).
    void resetDecoders();
    // Both log flags cleared (the panel resets its log).
    void resetLog();

    // Stamps are formatted once per millisecond and pattern.
    struct TimeStampCache
    {
        StampFormatter formatter;
        qint64 ms = NoTime;
        QString text;
    };
    struct LogStampCache
    {
        QString pattern;
        qint64 ms = NoTime;
        QString text;
    };
    TimeStampCache uiRxStamp;
    TimeStampCache uiTxStamp;
    LogStampCache logStamp;
};

// Bytes to text, statelessly as UTF-8 or through the carry of a running stream; every control
// character (category Cc) other than TAB, LF and CR becomes U+25A1.
QString decodeText(QByteArrayView bytes, Utf8Carry *carry);
// The same through a QStringDecoder's state (or statelessly without one).
QString decodeText(QByteArrayView bytes, QStringDecoder *decoder = nullptr);

// CR LF and LF CR become LF; the stamp goes after every LF except a final one.
QString insertStampAfterLineBreaks(const QString &text, const QString &stamp);

// The item's text for the receive pane. Advances isEndWithLineFeed, the display's last-feed and
// the last-data times, and uiDecoder for received items.
QString decodeBufferForUi(const rxData &item, const FormatSetting &format, RenderState &state);

// The item's text for the log file. Advances logLineStart, logPendingStamp, the log's last-feed
// time and logDecoder for received items.
QString decodeBufferForLog(const rxData &item, const FormatSetting &format, RenderState &state,
                           const LogStampFunction &logStamp);
