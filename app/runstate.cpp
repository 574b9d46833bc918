/*
 * Maps a run state to the transport commands that apply; unknown values count as stopped.
 */
#include "app/runstate.h"

TransportActions TransportActions::forRunState(int runState)
{
    switch (runState) {
    case RunRunning:
        return {false, true, true};
    case RunPaused:
        return {true, false, true};
    default:
        return {true, false, false};
    }
}
