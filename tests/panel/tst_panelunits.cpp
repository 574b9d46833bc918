// The units a port panel is wired from that need no widget: the receive flow's back-pressure,
// splitting and trimming rules, the run state and status texts of a port poll, and the send
// path's frames and loop period, and the blend of glyph coverage into pixels.

#include "connection/connectionsettings.h"
#include "panel/coverageblend.h"
#include "panel/glyphbyglyph.h"
#include "panel/panetext.h"
#include "panel/panelstatus.h"
#include "panel/portstatustext.h"
#include "panel/receiveflow.h"
#include "panel/sendpath.h"
#include "settings/formatsetting.h"

#include <QtTest>

#include <memory>
#include <vector>

using Slices = QList<QPair<int, int>>;

namespace {
// Byte unit for the receive pause rows. By their names the high mark sits at 4 MiB and the low
// mark at 1 MiB, so each row probes a mark or one byte beside it.
constexpr qint64 MiB = 1024 * 1024;

TransportStatus transport(bool open, QAbstractSocket::SocketState state, int clients = 0)
{
    TransportStatus status;
    status.open = open;
    status.socketState = state;
    status.clientCount = clients;
    status.portName = QStringLiteral("ttyUSB0");
    status.address = QStringLiteral("0.0.0.0");
    status.port = 4000;
    return status;
}
} // namespace

// Lets TransportStatus be a QTest data column and come back out through QFETCH.
Q_DECLARE_METATYPE(TransportStatus)

class TestPanelUnits : public QObject
{
    Q_OBJECT
private slots:
    // Each slot ending in _data fills rows that the slot of the same name then runs once per row.
    void receivePause_data();
    void receivePause();
    void largeReadsQueueInPiecesAndDatagramsWithinLimit();
    void heldBytesKeepArrivalOrderAndTimes();
    void busyFlowsShareTheWindowsTime_data();
    void busyFlowsShareTheWindowsTime();
    void windowEndsOnlyBetweenPasses_data();
    void windowEndsOnlyBetweenPasses();
    void trimCount_data();
    void trimCount();

    void polledRunState_data();
    void polledRunState();
    void statusView_data();
    void statusView();
    void counterTextFollowsCountLanguageAndLocale();

    void hexSendRewritesEditorButNotForOneLine();
    void loopIntervalNeverBusy_data();
    void loopIntervalNeverBusy();

    void everyCoverageBlenderFollowsThePixelRule_data();
    void everyCoverageBlenderFollowsThePixelRule();

    void paneTextKeepsLinesAndPositions_data();
    void paneTextKeepsLinesAndPositions();
    void paneTextKeepsEachPartsColour();
    void glyphByGlyphOnlyWithoutShaping_data();
    void glyphByGlyphOnlyWithoutShaping();
};

// The rows together show hysteresis: a reading stream pauses only above the high mark, and once
// paused it stays paused down to and including the low mark, resuming below it; a datagram flow
// marked paused is released whatever its backlog.
void TestPanelUnits::receivePause_data()
{
    QTest::addColumn<bool>("stream");
    QTest::addColumn<bool>("pausedNow");
    QTest::addColumn<qint64>("backlog");
    QTest::addColumn<bool>("paused");

    QTest::newRow("stream at the high mark reads on") << true << false << 4 * MiB << false;
    QTest::newRow("stream above the high mark is held") << true << false << 4 * MiB + 1 << true;
    QTest::newRow("held stream between the marks stays held") << true << true << 2 * MiB << true;
    QTest::newRow("held stream at the low mark stays held") << true << true << 1 * MiB << true;
    QTest::newRow("held stream below the low mark resumes") << true << true << MiB - 1 << false;
    QTest::newRow("datagrams are never held back") << false << true << 8 * MiB << false;
}

void TestPanelUnits::receivePause()
{
    QFETCH(bool, stream);
    QFETCH(bool, pausedNow);
    QFETCH(qint64, backlog);
    QFETCH(bool, paused);

    // hold() alone builds the backlog, and the backlog must equal exactly the bytes held before
    // the pause rule is asked.
    ReceiveFlow flow;
    flow.hold(QByteArray(backlog, 'x'), QDateTime::currentDateTime());
    QCOMPARE(flow.backlog(), backlog);
    QCOMPARE(flow.receivePausedFor(stream, pausedNow), paused);
}

void TestPanelUnits::largeReadsQueueInPiecesAndDatagramsWithinLimit()
{
    const QDateTime now = QDateTime::currentDateTime();
    ReceiveFlow flow;
    const qsizetype piece = ReceiveFlow::MaxItemBytes;
    // A stream read of three full pieces plus 10 bytes is cut at MaxItemBytes into four items,
    // with no byte lost and the first item a full piece; the final true in the calls below marks
    // datagrams instead.
    flow.enqueue(QByteArray(3 * piece + 10, 'a'), rxData::Received, now, false);
    QCOMPARE(flow.queue().size(), 4);
    QCOMPARE(flow.queue().bytes(), 3 * piece + 10);
    QCOMPARE(flow.queue().takeFirst().bytes.size(), piece);

    ReceiveFlow datagrams;
    // The 100-byte limit applies to what is queued: the first 60-byte datagram fits, the second
    // would bring the total to 120 and is dropped whole (60 counted as dropped, not cut to 40),
    // and an empty one adds no item.
    datagrams.setDatagramLimit(100);
    datagrams.enqueue(QByteArray(60, 'a'), rxData::Received, now, true);
    datagrams.enqueue(QByteArray(60, 'b'), rxData::Received, now, true);
    datagrams.enqueue(QByteArray(), rxData::Received, now, true); // nothing to queue
    QCOMPARE(datagrams.queue().size(), 1);
    QCOMPARE(datagrams.queue().droppedBytes(), 60);
}

void TestPanelUnits::heldBytesKeepArrivalOrderAndTimes()
{
    ReceiveFlow flow;
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(1700000000000);
    flow.hold("one", first);
    flow.hold("two", first.addMSecs(250));
    // Six bytes: the two three-byte chunks, each kept with the time it was held.
    QCOMPARE(flow.heldBytes(), 6);

    // takeHeld hands the chunks over in arrival order and empties the flow, so the backlog falls
    // to zero and a second take finds nothing.
    const std::vector<rxData> held = flow.takeHeld();
    QCOMPARE(held.size(), size_t(2));
    QCOMPARE(held.at(0).bytes, QByteArray("one"));
    QCOMPARE(held.at(1).time, first.addMSecs(250));
    QCOMPARE(flow.backlog(), 0);
    QVERIFY(flow.takeHeld().empty());
}

void TestPanelUnits::busyFlowsShareTheWindowsTime_data()
{
    // Slices drained in the window, as (flow, share of the budget in %), optionally a new
    // window, then slices in that one; then who asks next, with how much queued.
    QTest::addColumn<Slices>("slices");
    QTest::addColumn<Slices>("slicesInNextWindow");
    QTest::addColumn<int>("asking");
    QTest::addColumn<qint64>("queued");
    QTest::addColumn<bool>("mayDrain");
    // A queue of CatchUpAboveBytes counts as busy and can be made to wait; one of CheapSliceBytes
    // always may drain, as the "little queued" row shows.
    const qint64 busy = ReceiveFlow::CatchUpAboveBytes;
    const qint64 little = ReceiveFlow::CheapSliceBytes;
    QTest::newRow("nothing drained yet") << Slices{} << Slices{} << 0 << busy << true;
    QTest::newRow("a flow alone past the budget goes on")
        << Slices{{0, 60}, {0, 60}} << Slices{} << 0 << busy << true;
    QTest::newRow("another busy flow waits once the budget is spent")
        << Slices{{0, 100}} << Slices{} << 1 << busy << false;
    // Flow 0 spent 50% and flow 1 60%, 110% in all: with the budget gone and another flow past
    // half of it, flow 0 waits. In the flood row the others took only 30% between them, so flow 0
    // goes on.
    QTest::newRow("the first one waits too once another took its half")
        << Slices{{0, 50}, {1, 60}} << Slices{} << 0 << busy << false;
    QTest::newRow("budget left lets another flow in")
        << Slices{{0, 40}, {1, 40}} << Slices{} << 2 << busy << true;
    QTest::newRow("quiet flows beside a flood do not hold it back")
        << Slices{{1, 10}, {2, 10}, {3, 10}, {0, 100}} << Slices{} << 0 << busy << true;
    QTest::newRow("a flow with little queued never waits")
        << Slices{{0, 100}, {1, 100}} << Slices{} << 2 << little << true;
    QTest::newRow("the next window starts afresh")
        << Slices{{0, 100}, {1, 100}} << Slices{{0, 10}} << 1 << busy << true;
    // Flow 0's 100% falls in the first window; in the new one only flow 1 has spent, so flow 0 is
    // judged on the new window alone and waits.
    QTest::newRow("what a flow took in an earlier window is not its part now")
        << Slices{{0, 100}} << Slices{{1, 100}} << 0 << busy << false;
}

void TestPanelUnits::busyFlowsShareTheWindowsTime()
{
    QFETCH(Slices, slices);
    QFETCH(Slices, slicesInNextWindow);
    QFETCH(int, asking);
    QFETCH(qint64, queued);
    QFETCH(bool, mayDrain);
    // Four flows, one for each index the rows use, 0 to 3.
    std::vector<std::unique_ptr<ReceiveFlow>> flows;
    for (int i = 0; i < 4; ++i)
        flows.push_back(std::make_unique<ReceiveFlow>());
    // The drain budget in nanoseconds; a row's percent is charged as that share of it, so 60
    // charges 0.6 of the budget.
    const qint64 budgetNs = qint64(ReceiveFlow::DrainBudgetMs) * 1000000;
    // Windows longer than the test, started afresh: no other row's spending counts.
    ReceiveFlow::setSharedBudgetWindowMs(60000);
    for (const auto &[flow, percent] : slices)
        flows[flow]->chargeSharedBudget(budgetNs * percent / 100);
    if (!slicesInNextWindow.isEmpty()) {
        // A second call opens the next window, so only the slices charged after it count.
        ReceiveFlow::setSharedBudgetWindowMs(60000);
        for (const auto &[flow, percent] : slicesInNextWindow)
            flows[flow]->chargeSharedBudget(budgetNs * percent / 100);
    }
    // The asking flow's own queue decides whether it counts as busy, so its bytes are queued
    // before sharedBudgetLeft is asked.
    flows[asking]->enqueue(QByteArray(queued, 'x'), rxData::Received,
                           QDateTime::currentDateTime(), false);
    QCOMPARE(flows[asking]->sharedBudgetLeft(), mayDrain);
    // Puts back the real window length, since the window setting is static and shared by every
    // ReceiveFlow.
    ReceiveFlow::setSharedBudgetWindowMs(ReceiveFlow::SharedBudgetWindowMs);
}

void TestPanelUnits::windowEndsOnlyBetweenPasses_data()
{
    // Slices drained back to back as (flow, share of the budget in %), the clock running on by
    // each slice's time; then a pause before flow 2 asks with a large backlog.
    QTest::addColumn<Slices>("slices");
    // Microseconds the clock runs on after the last slice, before flow 2 asks.
    QTest::addColumn<int>("pauseUs");
    QTest::addColumn<bool>("mayDrain");
    // Two full-budget slices in a row run past the window's end. After a 500 µs pause the same
    // window goes on and flow 2 waits; after 1500 µs a new window has begun and it may drain.
    QTest::newRow("a pass past the window's end stays in it")
        << Slices{{0, 100}, {1, 100}} << 500 << false;
    QTest::newRow("a pause after the window's end starts the next")
        << Slices{{0, 100}, {1, 100}} << 1500 << true;
    QTest::newRow("a pause inside the window changes nothing") << Slices{{0, 100}} << 2000 << false;
    // Eight full-budget slices with only 200 µs after them still end the window. By the row's
    // name, this happens at four window lengths, so a pass that never pauses cannot keep one
    // window forever.
    QTest::newRow("a pass that never pauses ends its window at four lengths")
        << Slices{{0, 100}, {1, 100}, {0, 100}, {1, 100}, {0, 100}, {1, 100}, {0, 100}, {1, 100}}
        << 200 << true;
}

// Timers due at once (sixteen panels' ticks) drain one after another in one pass of the event
// loop; the window's budget bounds that pass, and only the next pass gets a new window.
void TestPanelUnits::windowEndsOnlyBetweenPasses()
{
    QFETCH(Slices, slices);
    QFETCH(int, pauseUs);
    QFETCH(bool, mayDrain);
    qint64 nowNs = 0;
    // The lambda captures nowNs by reference, so every change below to nowNs moves the budget's
    // clock, putting time fully in the test's hands.
    ReceiveFlow::setSharedBudgetClock([&nowNs] { return nowNs; });
    std::vector<std::unique_ptr<ReceiveFlow>> flows;
    for (int i = 0; i < 3; ++i)
        flows.push_back(std::make_unique<ReceiveFlow>());
    const qint64 budgetNs = qint64(ReceiveFlow::DrainBudgetMs) * 1000000;
    for (const auto &[flow, percent] : slices) {
        const qint64 sliceNs = budgetNs * percent / 100;
        // The clock runs on by the slice's length before it is charged, as when drains follow back
        // to back in one pass.
        nowNs += sliceNs;
        flows[flow]->chargeSharedBudget(sliceNs);
    }
    nowNs += qint64(pauseUs) * 1000;
    // Flow 2 asks with exactly the busy size, so the shared budget applies to it.
    flows[2]->enqueue(QByteArray(ReceiveFlow::CatchUpAboveBytes, 'x'), rxData::Received,
                      QDateTime::currentDateTime(), false);
    const bool left = flows[2]->sharedBudgetLeft();
    // The clock is reset before QCOMPARE, because a failed compare returns at once and would leave
    // the clock reading a local that no longer exists.
    ReceiveFlow::setSharedBudgetClock({});
    QCOMPARE(left, mayDrain);
}

void TestPanelUnits::trimCount_data()
{
    // count: items held; buffer: how many may be kept; cut: how many to remove from the front.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<int>("cut");

    QTest::newRow("within the buffer") << 1000 << 1000 << 0;
    // One item over still removes half the buffer, 500, not just the one extra.
    QTest::newRow("over: half the buffer goes") << 1001 << 1000 << 500;
    // With a buffer of one, or a negative one taken as none, all five go.
    QTest::newRow("buffer of one: everything goes") << 5 << 1 << 5;
    QTest::newRow("negative buffer counts as none") << 5 << -3 << 5;
}

void TestPanelUnits::trimCount()
{
    QFETCH(int, count);
    QFETCH(int, buffer);
    QFETCH(int, cut);
    QCOMPARE(ReceiveFlow::trimCount(count, buffer), cut);
}

void TestPanelUnits::polledRunState_data()
{
    using S = QAbstractSocket;
    // mode is a connection kind; before is the run state now, after the state the poll should
    // give.
    QTest::addColumn<int>("mode");
    QTest::addColumn<TransportStatus>("status");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    // The PanelRun values go into int columns, matching polledRunState's int arguments and result.
    const int running = PanelRun::Running, paused = PanelRun::Paused, closed = PanelRun::Closed;
    QTest::newRow("serial open runs") << int(ConnSerial) << transport(true, S::UnconnectedState)
                                      << closed << running;
    // An open serial port turns a closed panel to running but leaves a pause as it is.
    QTest::newRow("serial open stays paused")
        << int(ConnSerial) << transport(true, S::UnconnectedState) << paused << paused;
    QTest::newRow("serial gone closes")
        << int(ConnSerial) << transport(false, S::UnconnectedState) << paused << closed;
    // A client still connecting keeps whatever state it had; only an unconnected socket closes the
    // panel.
    QTest::newRow("tcp client connecting keeps its state")
        << int(ConnTcpClient) << transport(false, S::ConnectingState) << running << running;
    QTest::newRow("tcp client unconnected closes")
        << int(ConnTcpClient) << transport(false, S::UnconnectedState) << running << closed;
    // A listening server with no client leaves the state alone; the first client makes it run.
    QTest::newRow("tcp server without clients keeps its state")
        << int(ConnTcpServer) << transport(true, S::UnconnectedState, 0) << closed << closed;
    QTest::newRow("tcp server with a client runs")
        << int(ConnTcpServer) << transport(true, S::UnconnectedState, 1) << closed << running;
    QTest::newRow("udp bound keeps its state")
        << int(ConnUdpClient) << transport(true, S::BoundState) << paused << paused;
    QTest::newRow("udp without socket closes")
        << int(ConnUdpServer) << transport(false, S::UnconnectedState) << running << closed;
}

void TestPanelUnits::polledRunState()
{
    QFETCH(int, mode);
    QFETCH(TransportStatus, status);
    QFETCH(int, before);
    QFETCH(int, after);
    QCOMPARE(::polledRunState(mode, status, before), after);
}

void TestPanelUnits::statusView_data()
{
    using S = QAbstractSocket;
    QTest::addColumn<int>("mode");
    QTest::addColumn<TransportStatus>("status");
    QTest::addColumn<int>("runState");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("sendReady");

    // The text names the port passed last to panelStatusView, ttyACM1, not the ttyUSB0 in the
    // status.
    QTest::newRow("serial closed names the selected port")
        << int(ConnSerial) << transport(false, S::UnconnectedState) << int(PanelRun::Running)
        << QStringLiteral("<font color = red> ttyACM1 CLOSED </font>") << false;
    // A listening server with no client shows it is waiting and is not ready to send, even with
    // the panel running.
    QTest::newRow("server waiting offers Open even while running")
        << int(ConnTcpServer) << transport(true, S::UnconnectedState) << int(PanelRun::Running)
        << QStringLiteral("<font color = green>Waiting for Connections on 0.0.0.0:4000... </font>")
        << false;
    QTest::newRow("server never listened says so")
        << int(ConnTcpServer) << transport(false, S::UnconnectedState) << int(PanelRun::Closed)
        << QStringLiteral("<font color = red>The socket is not connected </font>") << false;
    QTest::newRow("udp bound and running sends")
        << int(ConnUdpServer) << transport(true, S::BoundState) << int(PanelRun::Running)
        << QStringLiteral("<font color = green>UDP socket is bound to 0.0.0.0:4000. </font>")
        << true;
    // A mode outside the known kinds gives an empty state text and leaves sending ready.
    QTest::newRow("unknown mode leaves the label") << 99 << transport(false, S::UnconnectedState)
                                                   << int(PanelRun::Running) << QString() << true;
}

void TestPanelUnits::statusView()
{
    QFETCH(int, mode);
    QFETCH(TransportStatus, status);
    QFETCH(int, runState);
    QFETCH(QString, state);
    QFETCH(bool, sendReady);

    const PanelStatusView view = panelStatusView(mode, status, runState, QStringLiteral("ttyACM1"));
    QCOMPARE(view.state, state);
    QCOMPARE(view.sendReady, sendReady);
}

void TestPanelUnits::hexSendRewritesEditorButNotForOneLine()
{
    FormatSetting format;
    // FormatSend on: editor text is read as hex.
    format.FormatSend = true;
    SendPath send;

    const QString editor = QStringLiteral("a1b2\nc3");
    // A manual send of the whole two-line editor builds a frame, asks for the editor to be
    // rewritten and records one history entry.
    const SendPath::Prepared whole =
        send.prepare(editor, true, format, SendPath::Origin::Manual, editor);
    QVERIFY(!whole.frame.isEmpty());
    QVERIFY(whole.rewriteEditor);
    QVERIFY(whole.historyChanged);
    QCOMPARE(send.history().entries().size(), 1);

    // A loop line takes only the editor's first line, "a1b2", to the two bytes a1 and b2, and
    // leaves the editor as typed.
    const SendPath::Prepared line =
        send.prepare(send.nextLine(editor), true, format, SendPath::Origin::LoopLine, editor);
    QCOMPARE(line.frame, QByteArray::fromHex("a1b2"));
    QVERIFY(!line.rewriteEditor);
}

void TestPanelUnits::loopIntervalNeverBusy_data()
{
    QTest::addColumn<int>("sendInterval");
    QTest::addColumn<int>("periodMs");

    // 0 means never set and gives DefaultSendIntervalMs; 3 ms is raised to MinimumLoopIntervalMs;
    // 250 passes through.
    QTest::newRow("never set: the default") << 0 << DefaultSendIntervalMs;
    QTest::newRow("below the floor") << 3 << int(SendPath::MinimumLoopIntervalMs);
    QTest::newRow("as set") << 250 << 250;
}

void TestPanelUnits::loopIntervalNeverBusy()
{
    QFETCH(int, sendInterval);
    QFETCH(int, periodMs);
    SendPath send;
    send.setLoopInterval(sendInterval);
    QCOMPARE(send.loopIntervalMs(), periodMs);
}

void TestPanelUnits::everyCoverageBlenderFollowsThePixelRule_data()
{
    QTest::addColumn<QString>("coverage");
    QTest::addColumn<int>("width");

    // Widths about the vector steps (four and eight pixels), as glyph rows padded or cut.
    for (const int width : {1, 3, 4, 5, 7, 8, 9, 12, 13, 16, 20}) {
        // Each width runs with four coverage patterns: mixed values, all zero, all full, and ink
        // only in the area's last column, which for widths such as 5, 9 or 13 lies past the last
        // whole four- or eight-pixel step.
        for (const char *coverage : {"mixed", "none", "full", "ink only at the end"})
            QTest::addRow("%s, %d wide", coverage, width) << QString::fromLatin1(coverage) << width;
    }
    // Row 0 of the mixed pattern is column × 37 + 3, wrapped to a byte. Because 37 is odd, 256
    // columns run through all 256 coverage values.
    QTest::newRow("every coverage value") << QStringLiteral("mixed") << 256;
}

void TestPanelUnits::everyCoverageBlenderFollowsThePixelRule()
{
    QFETCH(QString, coverage);
    QFETCH(int, width);

    constexpr int Rows = 3;
    // Strides wider than the area: pixels beside it must stay as they are.
    const std::ptrdiff_t pixelStride = width + 5;
    const std::ptrdiff_t coverageStride = width + 3;
    // next() is a linear congruential step from a fixed seed, so the background pixels are the
    // same on every run; the shift drops the low bits.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<std::uint8_t> alpha(size_t(coverageStride) * Rows);
    for (size_t i = 0; i < alpha.size(); ++i) {
        const int column = int(i % size_t(coverageStride));
        // The mixed pattern also fills the padding columns beyond width. A blender that blends
        // past width would change a padding pixel, which expected leaves untouched.
        if (coverage == QLatin1String("mixed"))
            alpha[i] = std::uint8_t(column * 37 + int(i / size_t(coverageStride)) * 11 + 3);
        else if (coverage == QLatin1String("full"))
            alpha[i] = 255;
        else if (coverage == QLatin1String("ink only at the end"))
            alpha[i] = column == width - 1 ? 200 : 0;
        else
            alpha[i] = 0;
    }
    std::vector<std::uint32_t> original(size_t(pixelStride) * Rows);
    for (std::uint32_t &pixel : original)
        pixel = 0xff000000u | (next() & 0xffffffu);

    // Opaque black, opaque white and one opaque mid colour.
    for (const std::uint32_t colour : {0xff000000u, 0xffffffffu, 0xff3a7fd0u}) {
        std::vector<std::uint32_t> expected = original;
        for (int y = 0; y < Rows; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t c = alpha[size_t(y * coverageStride + x)];
                std::uint32_t &pixel = expected[size_t(y * pixelStride + x)];
                // The reference: zero coverage leaves a pixel as it is, and any other value goes
                // through CoverageBlend::pixel. Each blender must match it bit for bit, padding
                // included.
                if (c != 0)
                    pixel = CoverageBlend::pixel(pixel, colour, c);
            }
        }
        // Each blender from available() starts from the same original pixels and is checked
        // against the same reference.
        for (const CoverageBlend::Named &blender : CoverageBlend::available()) {
            std::vector<std::uint32_t> pixels = original;
            blender.blend(pixels.data(), pixelStride, alpha.data(), coverageStride, width, Rows,
                          colour);
            for (size_t i = 0; i < pixels.size(); ++i) {
                if (pixels[i] != expected[i]) {
                    QFAIL(qPrintable(QStringLiteral("%1, colour %2: pixel %3,%4 is %5, not %6")
                                         .arg(QLatin1String(blender.name))
                                         .arg(colour, 8, 16, QLatin1Char('0'))
                                         .arg(i % size_t(pixelStride))
                                         .arg(i / size_t(pixelStride))
                                         .arg(pixels[i], 8, 16, QLatin1Char('0'))
                                         .arg(expected[i], 8, 16, QLatin1Char('0'))));
                }
            }
        }
    }
    // The blender picked as fastest must be the last one listed.
    QVERIFY(CoverageBlend::fastest() == CoverageBlend::available().back().blend);
}

void TestPanelUnits::paneTextKeepsLinesAndPositions_data()
{
    // Steps: "+text" appends, "-n" trims n characters from the front, "clear" clears.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("begin");
    QTest::addColumn<qint64>("firstLine");

    // Empty text still has one empty line, at position 0.
    QTest::newRow("empty: one empty line") << QStringList{} << QStringList{QString()} << 0LL << 0LL;
    QTest::newRow("a line end opens an empty last line")
        << QStringList{"+ab\n"} << QStringList{"ab", ""} << 0LL << 0LL;
    QTest::newRow("a line grows over several appends")
        << QStringList{"+a", "+b\nc", "+d"} << QStringList{"ab", "cd"} << 0LL << 0LL;
    QTest::newRow("trim inside the first line keeps its rest")
        << QStringList{"+abc\ndef\n", "-2"} << QStringList{"c", "def", ""} << 2LL << 0LL;
    QTest::newRow("trim through a line end drops the line")
        << QStringList{"+abc\ndef\n", "-4"} << QStringList{"def", ""} << 4LL << 1LL;
    QTest::newRow("trim into the second line")
        << QStringList{"+abc\ndef\n", "-5"} << QStringList{"ef", ""} << 5LL << 1LL;
    QTest::newRow("trim past the end takes everything")
        << QStringList{"+abc\nde", "-100"} << QStringList{""} << 6LL << 1LL;
    QTest::newRow("clear, then more text")
        << QStringList{"+abc\nde\n", "clear", "+x\ny"} << QStringList{"x", "y"} << 7LL << 2LL;
    QTest::newRow("many trims and appends")
        << QStringList{"+0\n1\n2\n", "-2", "+3\n4", "-3", "+5\n", "-1"}
        << QStringList{"3", "45", ""} << 6LL << 3LL;
}

// Positions and line numbers count from the first character ever held: a trim or a clear moves
// the beginning, never what a position names.
void TestPanelUnits::paneTextKeepsLinesAndPositions()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    QFETCH(qint64, begin);
    QFETCH(qint64, firstLine);

    PaneText text;
    QString everything; // all text ever appended
    for (const QString &step : std::as_const(steps)) {
        if (step.startsWith(u'+')) {
            text.append(QStringView(step).mid(1));
            everything += step.mid(1);
        } else if (step == QLatin1String("clear")) {
            text.clear();
        } else {
            // Any other step is a trim of the count after its sign.
            text.trimFront(step.mid(1).toLongLong());
        }
    }
    QCOMPARE(text.begin(), begin);
    // end counts every character ever appended, trimmed or cleared ones included.
    QCOMPARE(text.end(), qint64(everything.size()));
    QCOMPARE(text.firstLine(), firstLine);
    QCOMPARE(text.lineCount(), qint64(lines.size()));
    // The slice from begin to end is the held lines joined by their line ends.
    QCOMPARE(text.slice(text.begin(), text.end()).toString(), lines.join(u'\n'));
    QCOMPARE(text.lastLineLength(), int(lines.constLast().size()));
    for (qint64 line = text.firstLine(); line < text.endLine(); ++line) {
        // Line numbers are absolute, so the expected list is indexed from firstLine.
        QCOMPARE(text.lineText(line).toString(), lines.at(int(line - firstLine)));
        // The characters a line names are the ones appended there.
        QCOMPARE(everything.mid(qsizetype(text.lineStart(line)),
                                qsizetype(text.lineEnd(line) - text.lineStart(line))),
                 text.lineText(line).toString());
        // Each position from a line's start through its end, where its line end sits, must belong
        // to that line.
        for (qint64 p = text.lineStart(line); p <= text.lineEnd(line); ++p)
            QCOMPARE(text.lineAt(p), line);
    }
    // Positions outside the held text clamp: before begin to the first line, past end to the last.
    QCOMPARE(text.lineAt(text.begin() - 1), text.firstLine());
    QCOMPARE(text.lineAt(text.end() + 5), text.endLine() - 1);
}

void TestPanelUnits::paneTextKeepsEachPartsColour()
{
    // A default Colour, the one text appended without a colour must carry.
    const PaneText::Colour plain;
    const PaneText::Colour red{false, qRgb(255, 0, 0)};
    const PaneText::Colour blue{false, qRgb(0, 0, 255)};
    PaneText text;
    text.append(u"rx ", red);
    text.append(u"more\n", red); // the same colour goes on in the same run
    text.append(u"tx\n", blue);
    text.append(u"plain");
    // runAt returns an iterator to the run holding a position; std::next below steps to the run
    // after it.
    const auto colourAt = [&](qint64 position) { return text.runAt(position)->colour; };
    // "rx " and "more\n" take positions 0 to 7 as one run from 0; "tx\n" takes 8 to 10, and
    // "plain" starts at 11.
    QCOMPARE(colourAt(0), red);
    QCOMPARE(colourAt(7), red);
    QCOMPARE(colourAt(8), blue);
    QCOMPARE(colourAt(11), plain);
    QCOMPARE(text.runAt(2)->start, 0);
    QCOMPARE(std::next(text.runAt(2))->start, 8);

    // Trimmed runs go; the one cut keeps its colour from the new beginning.
    text.trimFront(9);
    // A trim of 9 cuts the blue run, whose start moves to 9; the blue and plain runs remain, two
    // in all.
    QCOMPARE(text.runAt(text.begin())->start, 9);
    QCOMPARE(colourAt(9), blue);
    QCOMPARE(std::distance(text.runAt(text.begin()), text.runsEnd()), 2);
    // After a clear, the next text starts a run of its own colour.
    text.clear();
    text.append(u"x", red);
    QCOMPARE(colourAt(text.begin()), red);
}

void TestPanelUnits::glyphByGlyphOnlyWithoutShaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("placeable");
    // Characters of the basic plane that stand alone pass; a combining mark, Arabic letters and a
    // character outside the basic plane fail.
    QTest::newRow("ASCII and Latin-1") << QStringLiteral("OK caf\u00e9 \u00b0C") << true;
    QTest::newRow("Cyrillic, Greek, box drawing")
        << QStringLiteral("\u041f\u0440\u0438 \u03b1\u03b2 \u2502\u2500") << true;
    QTest::newRow("CJK, Hangul, replacement character")
        << QStringLiteral("\u4f60\u597d \uac00 \ufffd") << true;
    QTest::newRow("a combining mark") << QStringLiteral("e\u0301") << false;
    QTest::newRow("Arabic") << QStringLiteral("\u0645\u0631\u062d") << false;
    QTest::newRow("beyond the basic plane") << QStringLiteral("ok \U0001F600") << false;
}

// Qt may skip its shaping engine only for text that needs none: a mark must still be drawn on
// its letter, right-to-left text in its order.
void TestPanelUnits::glyphByGlyphOnlyWithoutShaping()
{
    QFETCH(QString, text);
    QFETCH(bool, placeable);
    QCOMPARE(canPlaceGlyphByGlyph(text), placeable);
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestPanelUnits)
// The counter text is remembered between the window's refreshes; it must never show an old
// count, an old language or an old number format.
void TestPanelUnits::counterTextFollowsCountLanguageAndLocale()
{
    // The default locale in force now, restored at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PortStatusText::CountText text;
    const QString rx = QStringLiteral("Rx: %L1 Bytes");
    // Asked twice with the same template and count, the remembered text comes back unchanged. A
    // new count, a new template or a new default locale must each produce fresh text; the last
    // turns 1,234,568 into 1.234.568 through %L1.
    QCOMPARE(text.text(rx, 1234567), QStringLiteral("Rx: 1,234,567 Bytes"));
    QCOMPARE(text.text(rx, 1234567), QStringLiteral("Rx: 1,234,567 Bytes"));
    QCOMPARE(text.text(rx, 1234568), QStringLiteral("Rx: 1,234,568 Bytes"));
    QCOMPARE(text.text(QStringLiteral("Empfangen: %L1 Bytes"), 1234568),
             QStringLiteral("Empfangen: 1,234,568 Bytes"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(text.text(QStringLiteral("Empfangen: %L1 Bytes"), 1234568),
             QStringLiteral("Empfangen: 1.234.568 Bytes"));
    QLocale::setDefault(before);
}

#include "tst_panelunits.moc"
