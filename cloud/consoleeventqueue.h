#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>

// Traffic waiting for upload to the cloud console: texts cut into events of bounded size, the
// whole queue bounded in bytes (the oldest events go first), and taken out in numbered batches.
class ConsoleEventQueue
{
public:
    static constexpr qsizetype MaxEventCharacters = 3072;
    static constexpr qsizetype MaxEventBytes = 4096;
    static constexpr qint64 MaxQueuedBytes = 32768;
    static constexpr int MaxBatchEvents = 64;
    static constexpr qint64 MaxBatchBytes = 8192;

    struct Event
    {
        QString portKey;
        bool isTx = false;
        QString text;
        qint64 clientTime = 0; // milliseconds since the epoch
        qint64 bytes = 0;      // UTF-8 size of text
    };

    // The chunks text is cut into: at most 3072 characters each, shortened from the end by a
    // quarter (plus one) until the UTF-8 form fits 4096 bytes. A cut never splits a surrogate
    // pair.
    static QStringList split(QStringView text);
    static qint64 utf8Size(QStringView text);

    // Queues text as events of one client time, then drops the oldest events while more than
    // MaxQueuedBytes are queued.
    void add(const QString &portKey, bool isTx, const QString &text, qint64 clientTime);

    // Takes the next batch from the front (at most 64 events and 8192 bytes; one larger event
    // goes alone) as the "events" array, numbering each event after *sequence.
    QJsonArray takeBatch(quint64 *sequence);

    void clear();
    bool isEmpty() const { return m_events.empty(); }
    int count() const { return int(m_events.size()); }
    qint64 bytes() const { return m_bytes; }
    const Event &at(int index) const { return m_events.at(size_t(index)); }

private:
    std::deque<Event> m_events;
    qint64 m_bytes = 0;
};
