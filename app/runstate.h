#pragma once

// The main window's run state: what the last Start, Pause or Stop command did to the panels.
enum RunState : int {
    RunRunning = 0,
    RunPaused = 1,
    RunStopped = 2,
};

// Which of Start, Pause and Stop make sense in a run state.
struct TransportActions
{
    bool start = true;
    bool pause = false;
    bool stop = false;

    static TransportActions forRunState(int runState);
};
