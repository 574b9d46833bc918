/*
 * Tests filterAnsiEscapes, which strips terminal escape sequences from byte chunks while an
 * AnsiFilterState carries a half-read sequence into the next chunk. Each table row is filtered
 * whole, then re-filtered cut in two at every possible point, both as QByteArrayView slices and as
 * QByteArray slices. The output and the final state must match the whole run, and short inputs are
 * also fed one byte per chunk. Other tests cover the pending bytes of an unfinished sequence,
 * reset() dropping them, and a chunk with nothing to strip coming back shared with its input.
 */
#include "codec/ansifilter.h"

#include <QTest>

namespace {

// Holds the concatenated output of a chunked run together with the state left after the last
// chunk.
struct FilterRun
{
    QByteArray output;
    AnsiFilterState state;
};

// Chooses whether each chunk reaches filterAnsiEscapes as a QByteArrayView slice or as a sliced
// QByteArray, so both overloads run over the same cuts.
enum class Chunks { Views, ByteArrays };

// Filters input[from, to) as one chunk through the chosen overload, updating the shared state; to
// must not be less than from.
QByteArray filterChunk(const QByteArray &input, qsizetype from, qsizetype to, Chunks chunks,
                       AnsiFilterState &state)
{
    if (chunks == Chunks::ByteArrays)
        return filterAnsiEscapes(input.sliced(from, to - from), state);
    return filterAnsiEscapes(QByteArrayView(input).sliced(from, to - from), state);
}

// Cuts are ascending end offsets; an empty list gives a single chunk of the whole input. For
// example, cuts {2, 5} on 8 bytes filter [0,2), [2,5) and [5,8) with one state.
FilterRun filterInChunks(const QByteArray &input, const QList<qsizetype> &cuts,
                         Chunks chunks = Chunks::Views)
{
    FilterRun run;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        run.output += filterChunk(input, from, cut, chunks, run.state);
        from = cut;
    }
    run.output += filterChunk(input, from, input.size(), chunks, run.state);
    return run;
}

} // namespace

class tst_AnsiFilter : public QObject
{
    Q_OBJECT

private slots:
    void filter_data();
    void filter();
    void unfinishedSequenceStaysPending();
    void resetDropsPendingSequence();
    void chunkWithNothingToFilterIsShared_data();
    void chunkWithNothingToFilterIsShared();
};

void tst_AnsiFilter::filter_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // 300 parameter bytes push a CSI past the 256-byte limit; 5000 title bytes push a command past
    // the 4096-byte limit.
    const QByteArray longParameters(300, '1');
    const QByteArray longTitle(5000, 'a');

    QTest::newRow("plain text passes") << QByteArray("hello\r\n") << QByteArray("hello\r\n");
    QTest::newRow("colour sequence is removed") << QByteArray("\x1b[31mA") << QByteArray("A");
    QTest::newRow("ESC with an ordinary byte is data")
        << QByteArray("\x1b\x41") << QByteArray("\x1b\x41");
    QTest::newRow("8-bit CSI is removed") << QByteArray("\x9b\x33\x31mA") << QByteArray("A");
    // ESC, '[', 254 digits and 'm' make exactly 256 bytes, the longest sequence that is still
    // stripped.
    QTest::newRow("control sequence of 256 bytes is removed")
        << QByteArray("\x1b[" + QByteArray(254, '1') + "mA") << QByteArray("A");
    QTest::newRow("control sequence longer than 256 bytes is shown as data")
        << QByteArray("\x1b[" + longParameters + "m") << QByteArray("\x1b[" + longParameters + "m");
    // The second ESC gives back the bytes seen so far (ESC [ 1) as data and starts a new sequence,
    // which ESC [ 0 m completes and removes.
    QTest::newRow("ESC inside a control sequence restarts it")
        << QByteArray("\x1b[1\x1b[0mA") << QByteArray("\x1b[1A");
    QTest::newRow("control sequence broken by a line feed is data")
        << QByteArray("\x1b[1\nA") << QByteArray("\x1b[1\nA");
    QTest::newRow("title ended by BEL is removed")
        << QByteArray("\x1b]0;title\x07x") << QByteArray("x");
    QTest::newRow("title ended by ESC backslash is removed")
        << QByteArray("\x1b]0;title\x1b\\x") << QByteArray("x");
    QTest::newRow("title ended by 8-bit ST is removed") << QByteArray("\x9d"
                                                                      "0;title\x9cx")
                                                        << QByteArray("x");
    QTest::newRow("repeated ESC inside a command stays in the command")
        << QByteArray("\x1b]a\x1b\x1b\\x") << QByteArray("x");
    QTest::newRow("ESC and another byte inside a command continue it") << QByteArray("\x1b]a\x1b"
                                                                                     "b\x07x")
                                                                       << QByteArray("x");
    // An unterminated command is dropped up to the line feed, but the line feed itself is output
    // along with the text after it.
    QTest::newRow("line feed ends an unterminated command and is kept")
        << QByteArray("\x1b]abc\ndef") << QByteArray("\ndef");
    QTest::newRow("carriage return after ESC in a command is kept")
        << QByteArray("\x1b]a\x1b\rb") << QByteArray("\rb");
    QTest::newRow("command longer than 4096 bytes is shown as data")
        << QByteArray("\x1b]" + longTitle) << QByteArray("\x1b]" + longTitle);
    // A 0x9B or 0x9D that is the last byte of a UTF-8 character is text; the same byte standing
    // after a complete character is still taken as an 8-bit introducer.
    QTest::newRow("UTF-8 character ending in 0x9B is text, not a CSI") << QByteArray("\xe4\xb8\x9b"
                                                                                     "abc")
                                                                       << QByteArray("\xe4\xb8\x9b"
                                                                                     "abc");
    QTest::newRow("UTF-8 character ending in 0x9D is text, not a command")
        << QByteArray("\xe4\xb8\x9d"
                      "abc\x07z")
        << QByteArray("\xe4\xb8\x9d"
                      "abc\x07z");
    QTest::newRow("UTF-8 character ending in 0x9C inside a title does not end it")
        << QByteArray("\x1b]0;\xe4\xb8\x9c"
                      "t\x07x")
        << QByteArray("x");
    QTest::newRow("8-bit CSI after a complete UTF-8 character is removed")
        << QByteArray("\xc3\xa9\x9b"
                      "31mA")
        << QByteArray("\xc3\xa9"
                      "A");
    // ESC followed by a UTF-8 lead byte is not a sequence: ESC and the lead byte come out as data,
    // and the 0x9B after them is read as the lead byte's continuation, not as a CSI.
    QTest::newRow("UTF-8 lead byte given back from a broken sequence") << QByteArray("\x1b\xc3\x9b"
                                                                                     "A")
                                                                       << QByteArray("\x1b\xc3\x9b"
                                                                                     "A");
}

void tst_AnsiFilter::filter()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    const FilterRun whole = filterInChunks(input, {});
    QCOMPARE(whole.output, expected);

    // The same result for a sequence cut at any point between two chunks, whether the chunks
    // are views or byte arrays (which pass unchanged without a copy when they can).
    for (Chunks chunks : {Chunks::Views, Chunks::ByteArrays}) {
        // Every cut from 1 to size-1 is tried. After the second chunk, the output, the state
        // number and the pending bytes must all equal those of the single-chunk run.
        for (qsizetype cut = 1; cut < input.size(); ++cut) {
            const FilterRun split = filterInChunks(input, {cut}, chunks);
            QVERIFY2(split.output == expected, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QCOMPARE(split.state.state, whole.state.state);
            QCOMPARE(split.state.pending, whole.state.pending);
        }
    }
    // Single-byte chunks are only tried for inputs under 600 bytes, which skips the 5000-byte
    // title row but keeps the 303-byte CSI row.
    if (input.size() < 600) {
        QList<qsizetype> everyByte;
        for (qsizetype i = 1; i < input.size(); ++i)
            everyByte.append(i);
        QCOMPARE(filterInChunks(input, everyByte).output, expected);
    }
}

void tst_AnsiFilter::unfinishedSequenceStaysPending()
{
    AnsiFilterState state;
    // The incomplete CSI leaves state at 2 with its three bytes in pending. The next chunk's "1m"
    // completes it, so only B is output, and the state returns to 0 with pending empty.
    QCOMPARE(filterAnsiEscapes("A\x1b[3", state), QByteArray("A"));
    QCOMPARE(state.state, 2);
    QCOMPARE(state.pending, QByteArray("\x1b[3"));
    QCOMPARE(filterAnsiEscapes("1mB", state), QByteArray("B"));
    QCOMPARE(state.state, 0);
    QVERIFY(state.pending.isEmpty());
}

void tst_AnsiFilter::resetDropsPendingSequence()
{
    AnsiFilterState state;
    filterAnsiEscapes("\x1b]title", state);
    // After reset the unfinished title is forgotten, so the BEL that would have ended it passes
    // through as data together with x.
    state.reset();
    QCOMPARE(filterAnsiEscapes("\x07x", state), QByteArray("\x07x"));
}

void tst_AnsiFilter::chunkWithNothingToFilterIsShared_data()
{
    QTest::addColumn<QByteArray>("pendingInput");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("shared");

    // Shared means the returned QByteArray uses the input's buffer (isSharedWith), so no copy was
    // made.
    QTest::newRow("plain text is shared")
        << QByteArray() << QByteArray("T=21.5C RH=40%\r\n") << true;
    // Non-ASCII UTF-8 text is still shared as long as it contains no 0x9B or 0x9D byte.
    QTest::newRow("UTF-8 text without 0x9B or 0x9D is shared")
        << QByteArray() << QByteArray("\xe6\xb8\xa9\xe5\xba\xa6 21\r\n") << true;
    QTest::newRow("text with a sequence is filtered")
        << QByteArray() << QByteArray("\x1b[32mOK\r\n") << false;
    // A chunk that finishes a sequence begun in an earlier chunk is filtered, even though it has
    // no ESC of its own.
    QTest::newRow("text finishing a pending sequence is filtered")
        << QByteArray("\x1b[3") << QByteArray("2mOK\r\n") << false;
}

void tst_AnsiFilter::chunkWithNothingToFilterIsShared()
{
    QFETCH(QByteArray, pendingInput);
    QFETCH(QByteArray, chunk);
    QFETCH(bool, shared);

    AnsiFilterState state;
    // pendingInput primes the state with an unfinished sequence before the chunk under test is
    // filtered.
    if (!pendingInput.isEmpty())
        filterAnsiEscapes(pendingInput, state);
    const QByteArray output = filterAnsiEscapes(chunk, state);
    QCOMPARE(output.isSharedWith(chunk), shared);
    if (shared)
        QCOMPARE(output, chunk);
    else
        QCOMPARE(output, QByteArray("OK\r\n"));
}

QTEST_GUILESS_MAIN(tst_AnsiFilter)
#include "tst_ansifilter.moc"
