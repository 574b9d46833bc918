#pragma once

#include "codec/rendering.h"

#include <QDeadlineTimer>
#include <QString>

struct FormatSetting;
class DisplayBatch;
class TrafficQueue;

// One drain of a panel's traffic queue: items are taken from the front in arrival order and each
// is rendered for the display (into a DisplayBatch) and, when logging is on, for the log. The
// drain stops early at a deadline or once the display text reaches a size, so that a flood is
// rendered in bounded slices and the window stays responsive; what is left stays queued.
struct DrainLimits
{
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    qsizetype maxDisplayCharacters = -1; // no limit
    bool renderLog = true;
};

struct DrainResult
{
    QString log;
    int items = 0;
};

// Adds to display (which the caller has reset).
DrainResult drainTraffic(TrafficQueue &queue, const FormatSetting &format, RenderState &state,
                         const LogStampFunction &logStamp, const DrainLimits &limits,
                         DisplayBatch &display);
