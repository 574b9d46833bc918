#include "panel/receivedisplay.h"

#include "codec/rendering.h"
#include "logging/lognaming.h"
#include "logging/logwriter.h"
#include "panel/panellogging.h"
#include "panel/receivefindbar.h"
#include "panel/receiveflow.h"
#include "panel/receivepane.h"
#include "settings/formatsetting.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {
// The pause between catch-up slices leaves the window system and the peer some processor time.
constexpr int CatchUpDelayMs = 3;
} // namespace

ReceiveDisplay::ReceiveDisplay(ReceiveFlow &flow, const FormatSetting &format, ReceivePane *pane,
                               ReceiveFindBar *findBar, LogWriter *log, QObject *parent)
    : QObject(parent)
    , m_flow(flow)
    , m_format(format)
    , m_pane(pane)
    , m_findBar(findBar)
    , m_log(log)
{
}

void ReceiveDisplay::drainAll()
{
    while (!m_flow.queue().isEmpty())
        drainOnce(false);
}

void ReceiveDisplay::drainOnce(bool bounded)
{
    TrafficQueue &queue = m_flow.queue();
    if (queue.isEmpty())
        return;
    // Several busy panels share the window's time: once their slices have used it up for
    // now, this one waits for its next turn instead of lengthening the pass.
    if (bounded && !m_flow.sharedBudgetLeft()) {
        scheduleCatchUp();
        return;
    }
    QElapsedTimer clock;
    clock.start();

    const DrainLimits limits = m_flow.sliceLimits(bounded, m_format.LogSaveFlag);
    const QString stampPattern = m_format.LogFileTime;
    const LogStampFunction logStamp = [&stampPattern](const QDateTime &time) {
        return expandTimePattern(time, stampPattern);
    };
    const bool searching = m_findBar->isOpen() && !m_findBar->keyword().isEmpty();
    DisplayBatch &batch = m_flow.batch();
    batch.reset(m_format.FormatDisplayColor, PaneShapeOptions(), m_pane->lastLineLength());
    const DrainResult result =
        drainTraffic(queue, m_format, m_flow.render(), logStamp, limits, batch);
    const qint64 decodeNs = clock.nsecsElapsed();
    m_pane->appendBatch(batch, m_format.ReceiveTextColor, m_format.SendTextColor);
    const qint64 insertNs = clock.nsecsElapsed() - decodeNs;
    m_flow.learnCost(decodeNs, insertNs, batch.characters());

    qCDebug(lcPanel, "drain items=%d chars=%lld decode=%.2fms insert=%.2fms est=%.1f/%.1f "
                          "queue=%lld",
            result.items, (long long)batch.characters(), decodeNs / 1e6, insertNs / 1e6,
            m_flow.decodeNsPerChar(), m_flow.insertNsPerChar(), (long long)queue.bytes());
    // Cutting the front of a full pane costs about as much as a slice; after a long slice it
    // waits for the next pass of the event loop so that the two never add up to one stall.
    if (bounded && ReceiveFlow::defersTrimAfter(clock.nsecsElapsed())) {
        if (!m_trimScheduled && m_pane->characterCount() > m_format.DisplayBufferSize) {
            m_trimScheduled = true;
            QTimer::singleShot(0, this, [this] {
                m_trimScheduled = false;
                trim();
            });
        }
    } else {
        trim();
    }
    if (searching)
        m_findBar->refresh();
    if (!result.log.isEmpty())
        m_log->append(result.log, m_format);
    if (bounded)
        m_flow.chargeSharedBudget(clock.nsecsElapsed());
    emit drained();
    if (bounded)
        scheduleCatchUp();
}

void ReceiveDisplay::scheduleCatchUp()
{
    // Far behind a flood, the next slice follows as soon as the events that waited (input,
    // paint, socket reads) are handled, instead of idling until the next tick. A small backlog
    // waits for the tick: slices of a few KiB would cost more per byte than they save.
    if (m_flow.wantsCatchUp() && !m_catchUpScheduled) {
        m_catchUpScheduled = true;
        QTimer::singleShot(CatchUpDelayMs, this, [this] {
            m_catchUpScheduled = false;
            emit catchUpDue();
        });
    }
}

void ReceiveDisplay::trim()
{
    const int n = ReceiveFlow::trimCount(m_pane->characterCount(), m_format.DisplayBufferSize);
    if (n <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    m_pane->trimFront(n);
    qCDebug(lcPanel, "trim %.2fms", clock.nsecsElapsed() / 1e6);
}
