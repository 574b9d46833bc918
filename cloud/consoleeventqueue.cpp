/*
 * Holds panel traffic for upload. add cuts text into events that fit the limits, counts their
 * UTF-8 bytes and keeps the queued total bounded by dropping the oldest events. takeBatch removes
 * events from the front in arrival order and numbers them from a caller-held sequence that keeps
 * counting across batches.
 */
#include "cloud/consoleeventqueue.h"

#include <QJsonObject>

namespace {
// A cut before a low surrogate would leave half a character on each side.
qsizetype keepPairs(QStringView text, qsizetype cut)
{
    // For example, a cut at 5 where characters 4 and 5 form a pair moves back to 4.
    if (cut > 0 && cut < text.size() && text.at(cut).isLowSurrogate()
        && text.at(cut - 1).isHighSurrogate())
        return cut - 1;
    return cut;
}
} // namespace

qint64 ConsoleEventQueue::utf8Size(QStringView text)
{
    qint64 size = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // Example sizes: "A" is 1 byte, "é" is 2, "€" is 3, and an emoji stored as a surrogate
        // pair is 4 in total.
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            size += 4;
            ++i;
        } else {
            size += 3; // other characters, and a lone surrogate as its replacement character
        }
    }
    return size;
}

QStringList ConsoleEventQueue::split(QStringView text)
{
    QStringList chunks;
    while (!text.isEmpty()) {
        qsizetype length = keepPairs(text, qMin(text.size(), MaxEventCharacters));
        // Example: 3072 three-byte characters are 9216 bytes. The length shrinks
        // 3072→2303→1727→1295, and 1295 characters take 3885 bytes, which fits. qMax keeps each
        // chunk at least one unit long, so the loop always makes progress.
        while (utf8Size(text.first(length)) > MaxEventBytes) {
            const qsizetype shorter = keepPairs(text, length - (length / 4 + 1));
            length = qMax<qsizetype>(1, shorter);
        }
        chunks << text.first(length).toString();
        text = text.sliced(length);
    }
    return chunks;
}

void ConsoleEventQueue::add(const QString &portKey, bool isTx, const QString &text,
                            qint64 clientTime)
{
    const QStringList chunks = split(text);
    for (const QString &chunk : chunks) {
        const qint64 size = utf8Size(chunk);
        m_events.push_back(Event{portKey, isTx, chunk, clientTime, size});
        m_bytes += size;
    }
    // A single event is at most 4096 bytes, well under the 32768-byte cap, so the event just added
    // is never the one dropped.
    while (m_bytes > MaxQueuedBytes && !m_events.empty()) {
        m_bytes -= m_events.front().bytes;
        m_events.pop_front();
    }
}

QJsonArray ConsoleEventQueue::takeBatch(quint64 *sequence)
{
    QJsonArray batch;
    qint64 total = 0;
    while (!m_events.empty() && batch.size() < MaxBatchEvents) {
        const Event &event = m_events.front();
        // The first event always goes in, so a batch is never empty while events remain.
        if (!batch.isEmpty() && total + event.bytes > MaxBatchBytes)
            break;
        total += event.bytes;
        *sequence += 1;
        batch.append(QJsonObject{
            {QStringLiteral("port_key"), event.portKey},
            {QStringLiteral("event_type"), event.isTx ? QStringLiteral("tx") : QStringLiteral("rx")},
            {QStringLiteral("payload_text"), event.text},
            {QStringLiteral("seq"), double(*sequence)},
            {QStringLiteral("client_time"), double(event.clientTime)},
        });
        m_bytes -= event.bytes;
        m_events.pop_front();
    }
    return batch;
}

void ConsoleEventQueue::clear()
{
    m_events.clear();
    m_bytes = 0;
}
