/*
 * Renders queued traffic in bounded slices: the loop takes items from the front until the queue is
 * empty or a limit is reached. One RenderState is carried from item to item, and through it from
 * one drain to the next.
 */
#include "panel/trafficdrain.h"

#include "panel/displaybatch.h"
#include "panel/trafficqueue.h"
#include "settings/formatsetting.h"

DrainResult drainTraffic(TrafficQueue &queue, const FormatSetting &format, RenderState &state,
                         const LogStampFunction &logStamp, const DrainLimits &limits,
                         DisplayBatch &display)
{
    DrainResult result;
    while (!queue.isEmpty()) {
        // At least one item per drain, so that a slow machine still makes progress.
        if (result.items > 0) {
            if (limits.maxDisplayCharacters >= 0
                && display.characters() >= limits.maxDisplayCharacters)
                break;
            if (limits.deadline.hasExpired())
                break;
        }
        const rxData item = queue.takeFirst();
        // The line-start flag is read before decoding because decoding updates it; display.add
        // gets both the value before and the value after. The log rendering runs after the display
        // rendering and sees the state the display rendering left.
        const bool wasAtLineStart = state.isEndWithLineFeed;
        display.add(item.kind, decodeBufferForUi(item, format, state), wasAtLineStart,
                    state.isEndWithLineFeed);
        if (limits.renderLog)
            result.log.append(decodeBufferForLog(item, format, state, logStamp));
        ++result.items;
    }
    return result;
}
