/*
 * Pure mappings from a panel's connection mode, its transport status and its current run state to
 * the next run state, the status bar's text and the send button's role. Neither function keeps
 * state; the previous run state comes in as an argument.
 */
#include "panel/panelstatus.h"

#include "connection/connectionsettings.h"
#include "panel/portstatustext.h"

int polledRunState(int mode, const TransportStatus &transport, int runState)
{
    // Paused stays Paused; any other state, Closed included, becomes Running when the connection
    // works.
    const int running = runState == PanelRun::Paused ? int(PanelRun::Paused) : int(PanelRun::Running);
    switch (mode) {
    case ConnSerial:
        return transport.open ? running : int(PanelRun::Closed);
    case ConnTcpClient:
        if (transport.open)
            return running;
        return transport.socketState == QAbstractSocket::UnconnectedState ? int(PanelRun::Closed)
                                                                          : runState;
    case ConnTcpServer:
        // A server runs only with a client connected, and it is never set to Closed here, even
        // when it is not listening.
        return transport.open && transport.clientCount > 0 ? running : runState;
    case ConnUdpServer:
    case ConnUdpClient:
    case ConnUdpGroup:
        // An open UDP socket leaves the state as it was, so a closed UDP panel does not start
        // running on its own.
        if (transport.open)
            return runState;
        return transport.socketState == QAbstractSocket::UnconnectedState ? int(PanelRun::Closed)
                                                                          : runState;
    default:
        return runState;
    }
}

PanelStatusView panelStatusView(int mode, const TransportStatus &transport, int runState,
                                const QString &selectedPortName)
{
    using namespace PortStatusText;
    PanelStatusView view;
    // The default for modes that do not set it below; TCP client and UDP panels rely on it.
    view.sendReady = runState == PanelRun::Running;
    switch (mode) {
    case ConnSerial:
        view.state = transport.open
                         ? serialOpened(transport.portName, transport.baudRate, transport.dataBits,
                                        transport.parity, transport.stopBits, transport.flowControl)
                         : serialClosed(selectedPortName);
        // A serial panel can send whenever the port is open, even while paused.
        view.sendReady = transport.open;
        break;
    case ConnTcpClient:
        view.state = transport.open ? green(socketState(QAbstractSocket::ConnectedState))
                                    : red(socketState(transport.socketState));
        break;
    case ConnTcpServer:
        // A server that never listened says so too: the label must not keep a serial port's text.
        if (!transport.open) {
            // A server that is not open keeps the run-state default for sendReady.
            view.state = red(socketState(QAbstractSocket::UnconnectedState));
        } else if (transport.clientCount == 0) {
            view.state = green(waitingForConnections(transport.address, transport.port));
            view.sendReady = false;
        } else {
            view.state = green(listeningOn(transport.address, transport.port));
            view.sendReady = true;
        }
        break;
    case ConnUdpServer:
    case ConnUdpClient:
    case ConnUdpGroup:
        view.state = transport.open ? green(udpBound(transport.address, transport.port))
                                    : red(socketState(transport.socketState));
        break;
    default:
        break;
    }
    return view;
}
