// The cloud console's traffic queue and command helpers without any network: how texts are cut
// into events, the queue's byte bound, batches and their sequence numbers, the bytes a remote
// send command asks for, and the duplicate filter for command ids.

#include "cloud/consoleeventqueue.h"
#include "cloud/consolepayload.h"
#include "cloud/recentcommandids.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

class TestConsoleEventQueue : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void queueKeepsTheNewestWithinItsBound();
    void batches_data();
    void batches();
    void sequenceKeepsCountingAcrossBatches();
    void sendBytes_data();
    void sendBytes();
    void repeatedCommandIdRunsOnceUntilForgotten();
};

void TestConsoleEventQueue::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lengths");

    QTest::newRow("10000 ASCII characters") << QString(10000, QLatin1Char('a'))
                                            << QList<int>{3072, 3072, 3072, 784};
    // 9216 bytes: 3072 -> 2303 -> 1727 -> 1295 characters (3885 bytes); the rest is cut alike.
    QTest::newRow("3072 three-byte characters") << QString(3072, QChar(0x20AC))
                                                << QList<int>{1295, 1332, 445};
    QTest::newRow("exactly 4096 bytes of two-byte characters")
        << QString(2048, QChar(0x00E9)) << QList<int>{2048};
    // An empty text yields no chunks at all, not one empty chunk, so callers add nothing for it.
    QTest::newRow("empty text") << QString() << QList<int>{};

    // 3071 ASCII characters and then an emoji: the cut at 3072 would split its surrogate pair.
    QString pair = QString(3071, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "b";
    // The emoji's two UTF-16 units sit at indexes 3071 and 3072, so the first chunk stops at 3071
    // and the second holds both units plus 'b': 3071 + 3 = 3074 characters, the whole text.
    QTest::newRow("a cut never splits a surrogate pair") << pair << QList<int>{3071, 3};
}

// Each returned chunk is checked three ways: it fits MaxEventBytes, utf8Size agrees with a real
// UTF-8 encoding, and joining all chunks gives back the text, so nothing is lost or duplicated at
// a cut.
void TestConsoleEventQueue::split()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, lengths);
    const QStringList chunks = ConsoleEventQueue::split(text);
    QList<int> got;
    for (const QString &chunk : chunks) {
        got << int(chunk.size());
        QVERIFY(ConsoleEventQueue::utf8Size(chunk) <= ConsoleEventQueue::MaxEventBytes);
        QCOMPARE(ConsoleEventQueue::utf8Size(chunk), qint64(chunk.toUtf8().size()));
    }
    QCOMPARE(got, lengths);
    QCOMPARE(chunks.join(QString()), text);
}

// The queue bounds its total UTF-8 bytes and, when an add would pass MaxQueuedBytes, drops whole
// events from the oldest end until it fits again.
void TestConsoleEventQueue::queueKeepsTheNewestWithinItsBound()
{
    // Each text below is i zero-padded to 100 digits, so every event is exactly 100 ASCII bytes
    // and its last three digits name it; client time 1000 + i traces a survivor back to its index.
    ConsoleEventQueue queue;
    // 40000 bytes in events of 100: the oldest go until at most 32768 bytes remain.
    for (int i = 0; i < 400; ++i)
        queue.add(QStringLiteral("ser-0"), false,
                  QStringLiteral("%1").arg(i, 100, 10, QLatin1Char('0')), 1000 + i);
    QVERIFY(queue.bytes() <= ConsoleEventQueue::MaxQueuedBytes);
    // 32768 / 100 = 327.68, so 327 whole events fit: the oldest 400 − 327 = 73 are gone, 32700
    // bytes remain, and the first survivor has client time 1073.
    QCOMPARE(queue.count(), 327);
    QCOMPARE(queue.bytes(), 32700);
    QCOMPARE(queue.at(0).clientTime, 1000 + 400 - 327);
    QCOMPARE(queue.at(queue.count() - 1).text.right(3), QStringLiteral("399"));

    // One text larger than the bound leaves only its newest events.
    queue.clear();
    // 40000 one-byte characters are cut into 13 events of 3072 and a last one of 40000 − 39936 =
    // 64; the bound then drops the oldest of those events.
    queue.add(QStringLiteral("tcpc-1"), true, QString(40000, QLatin1Char('x')), 5);
    QVERIFY(queue.bytes() <= ConsoleEventQueue::MaxQueuedBytes);
    QCOMPARE(queue.at(queue.count() - 1).text.size(), 40000 % 3072);
    // Every event made from one add carries that add's tx flag, so the oldest survivor is tx as
    // well.
    QVERIFY(queue.at(0).isTx);
}

// Rows give the UTF-8 size of each added event and the number of events each takeBatch call
// returns until the queue is empty.
void TestConsoleEventQueue::batches_data()
{
    QTest::addColumn<QList<int>>("eventBytes");
    QTest::addColumn<QList<int>>("batchSizes");

    // 4096 + 4096 reaches exactly 8192, which is allowed; the third event would pass it and starts
    // the next batch.
    QTest::newRow("three events of 4096 bytes go in two batches")
        << QList<int>{4096, 4096, 4096} << QList<int>{2, 1};
    // 70 events of 10 bytes total only 700 bytes, so here the 64-event count cuts the batch, not
    // the bytes.
    QTest::newRow("at most 64 events per batch") << QList<int>(70, 10) << QList<int>{64, 6};
    // 4000 + 4000 = 8000, and adding 300 would give 8300 > 8192, so even a small event waits for
    // the next batch.
    QTest::newRow("an event that would pass 8192 bytes waits")
        << QList<int>{4000, 4000, 300} << QList<int>{2, 1};
    // Four events of 2048 make exactly 8192; the fifth starts a second batch.
    QTest::newRow("small events fill up to 8192 bytes")
        << QList<int>(5, 2048) << QList<int>{4, 1};
}

void TestConsoleEventQueue::batches()
{
    QFETCH(QList<int>, eventBytes);
    QFETCH(QList<int>, batchSizes);
    ConsoleEventQueue queue;
    // Two-byte characters: one event of up to 4096 bytes each.
    for (int size : eventBytes)
        queue.add(QStringLiteral("ser-0"), false, QString(size / 2, QChar(0x00E9)), 7);
    QCOMPARE(queue.count(), eventBytes.size());
    // takeBatch advances this counter once per event it takes, so after every batch it equals the
    // number of events.
    quint64 sequence = 0;
    QList<int> got;
    while (!queue.isEmpty())
        got << int(queue.takeBatch(&sequence).size());
    QCOMPARE(got, batchSizes);
    QCOMPARE(sequence, quint64(eventBytes.size()));
    // Emptying the queue through batches also brings the byte tally back to zero, not only the
    // count.
    QCOMPARE(queue.bytes(), 0);
}

void TestConsoleEventQueue::sequenceKeepsCountingAcrossBatches()
{
    ConsoleEventQueue queue;
    // Starting at 41, the first event taken gets 42: the counter holds the last number used and is
    // increased before each event is stamped.
    quint64 sequence = 41;
    queue.add(QStringLiteral("udps-2"), false, QStringLiteral("in"), 1700000000123);
    queue.add(QStringLiteral("udps-2"), true, QStringLiteral("out"), 1700000000456);
    const QJsonArray batch = queue.takeBatch(&sequence);
    QCOMPARE(batch.size(), 2);
    const QJsonObject first = batch.at(0).toObject();
    QCOMPARE(first.value("port_key").toString(), QStringLiteral("udps-2"));
    // An add with isTx false becomes event_type rx, and true becomes tx.
    QCOMPARE(first.value("event_type").toString(), QStringLiteral("rx"));
    QCOMPARE(first.value("payload_text").toString(), QStringLiteral("in"));
    QCOMPARE(first.value("seq").toInteger(), 42);
    // The client time is passed through unchanged as a 64-bit integer.
    QCOMPARE(first.value("client_time").toInteger(), 1700000000123);
    QCOMPARE(batch.at(1).toObject().value("event_type").toString(), QStringLiteral("tx"));
    QCOMPARE(batch.at(1).toObject().value("seq").toInteger(), 43);
    // After the batch the counter holds 43, the number given to the last event, ready for the next
    // call.
    QCOMPARE(sequence, quint64(43));
}

// Rows pair a command name and its JSON payload with the exact bytes consoleSendBytes must return.
void TestConsoleEventQueue::sendBytes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("text with crlf") << "send_text" << QJsonObject{{"text", "AT"}, {"line_ending", "crlf"}}
                                    << QByteArray("AT\r\n");
    QTest::newRow("text with cr") << "send_text" << QJsonObject{{"text", "AT"}, {"line_ending", "cr"}}
                                  << QByteArray("AT\r");
    QTest::newRow("text with lf") << "send_text" << QJsonObject{{"text", "AT"}, {"line_ending", "lf"}}
                                  << QByteArray("AT\n");
    // Only the lower-case names crlf, cr and lf are known; CRLF adds nothing, leaving just the
    // text.
    QTest::newRow("line ending names are exact")
        << "send_text" << QJsonObject{{"text", "AT"}, {"line_ending", "CRLF"}} << QByteArray("AT");
    QTest::newRow("text is UTF-8") << "send_text" << QJsonObject{{"text", QString(QChar(0x20AC))}}
                                   << QByteArray("\xE2\x82\xAC");
    QTest::newRow("empty text without ending") << "send_text" << QJsonObject{{"text", ""}}
                                               << QByteArray();
    // Without a text field, a known line ending is still sent on its own.
    QTest::newRow("line ending alone") << "send_text" << QJsonObject{{"line_ending", "lf"}}
                                       << QByteArray("\n");
    // Dropping non-hex characters leaves 41424, five digits; pairing from the end reads 24, 14 and
    // a lone 4 taken as 04, giving bytes 04 14 24.
    QTest::newRow("odd hex digits pair up from the end")
        << "send_hex" << QJsonObject{{"hex", "41 42 4"}} << QByteArray("\x04\x14\x24");
    QTest::newRow("hex without digits") << "send_hex" << QJsonObject{{"hex", "zz"}} << QByteArray();
    // A command other than the two send commands gives no bytes, even when its payload holds a
    // text.
    QTest::newRow("other commands send nothing") << "open_port" << QJsonObject{{"text", "AT"}}
                                                 << QByteArray();
}

void TestConsoleEventQueue::sendBytes()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, payload);
    QFETCH(QByteArray, bytes);
    QCOMPARE(consoleSendBytes(command, payload), bytes);
}

void TestConsoleEventQueue::repeatedCommandIdRunsOnceUntilForgotten()
{
    RecentCommandIds ids;
    // remember returns true the first time an id is seen and false for a repeat, so a command is
    // run only on a true result.
    QVERIFY(ids.remember(QStringLiteral("c-0")));
    QVERIFY(!ids.remember(QStringLiteral("c-0")));
    for (int i = 1; i <= 127; ++i)
        QVERIFY(ids.remember(QStringLiteral("c-%1").arg(i)));
    QVERIFY(!ids.remember(QStringLiteral("c-0"))); // 127 newer ids: still known
    // c-128 is the 129th distinct id: it pushes out the oldest, c-0, and leaves the set full at
    // Capacity.
    QVERIFY(ids.remember(QStringLiteral("c-128")));
    QCOMPARE(ids.size(), RecentCommandIds::Capacity);
    QVERIFY(ids.remember(QStringLiteral("c-0"))); // 128 newer ids: forgotten, runs again
}

// Creates a QCoreApplication without a GUI and runs every private slot of the class as a test
// case.
QTEST_GUILESS_MAIN(TestConsoleEventQueue)
#include "tst_consoleeventqueue.moc"
