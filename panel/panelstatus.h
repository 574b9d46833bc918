#pragma once

#include "connection/transportstatus.h"

#include <QString>

// A port panel's run state and the texts its status bar shows for it, as pure functions of the
// panel's state and its transport's.
namespace PanelRun {
enum State : int { Running = 0, Paused = 1, Closed = 2 };
}

// The run state after a port poll has looked at the transport: a working connection runs
// (unless paused), one that is gone is closed, anything in between leaves the state alone.
int polledRunState(int mode, const TransportStatus &transport, int runState);

struct PanelStatusView
{
    // The state label's rich text; empty for a mode without one (the label keeps its text).
    QString state;
    // The send button sends (true) or opens the connection first (false).
    bool sendReady = false;
};

// selectedPortName: the serial port the settings pane shows, named while the port is closed.
PanelStatusView panelStatusView(int mode, const TransportStatus &transport, int runState,
                                const QString &selectedPortName);
