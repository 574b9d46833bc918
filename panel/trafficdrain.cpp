#include "panel/trafficdrain.h"

#include "panel/trafficqueue.h"
#include "settings/formatsetting.h"

DrainResult drainTraffic(TrafficQueue &queue, const FormatSetting &format, RenderState &state,
                         const LogStampFunction &logStamp, const DrainLimits &limits)
{
    DrainResult result{DisplayBatch(format.FormatDisplayColor), QString(), 0};
    while (!queue.isEmpty()) {
        // At least one item per drain, so that a slow machine still makes progress.
        if (result.items > 0) {
            if (limits.maxDisplayCharacters >= 0
                && result.display.characters() >= limits.maxDisplayCharacters)
                break;
            if (limits.deadline.hasExpired())
                break;
        }
        const rxData item = queue.takeFirst();
        const bool wasAtLineStart = state.isEndWithLineFeed;
        QString text = decodeBufferForUi(item, format, state);
        result.display.add(item.kind, std::move(text), wasAtLineStart, state.isEndWithLineFeed);
        if (limits.renderLog)
            result.log.append(decodeBufferForLog(item, format, state, logStamp));
        ++result.items;
    }
    return result;
}
