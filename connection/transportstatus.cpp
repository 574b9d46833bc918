/*
 * Reads the controller's serial port, TCP socket, server and UDP socket to answer status and peer
 * questions without changing them. status() fills only the fields of the chosen mode and leaves
 * the rest at TransportStatus defaults.
 */
#include "connection/connectioncontroller.h"
#include "connection/multiclientserver.h"

#include <QTcpSocket>
#include <QUdpSocket>

// The controller's answers about its transports, kept apart from opening, reading and sending.

TransportStatus ConnectionController::status(int mode) const
{
    TransportStatus status;
    switch (mode) {
    case ConnSerial:
        status.open = m_serialPort->isOpen();
        status.portName = m_serialPort->portName();
        status.baudRate = int(m_serialPort->baudRate());
        status.dataBits = int(m_serialPort->dataBits());
        status.parity = int(m_serialPort->parity());
        status.stopBits = int(m_serialPort->stopBits());
        status.flowControl = int(m_serialPort->flowControl());
        break;
    case ConnTcpClient:
        // Without a TCP socket, socketState stays UnconnectedState and open is false.
        if (m_tcpSocket)
            status.socketState = m_tcpSocket->state();
        status.open = status.socketState == QAbstractSocket::ConnectedState;
        break;
    case ConnTcpServer:
        // A server that exists but is not listening reports like none: open false, empty address,
        // port 0.
        if (m_server && m_server->isListening()) {
            status.open = true;
            status.address = m_server->serverAddress().toString();
            status.port = m_server->serverPort();
            status.clientCount = m_server->clientCount();
        }
        break;
    case ConnUdpServer:
    // The three UDP modes share one socket; open is true only in BoundState.
    case ConnUdpClient:
    case ConnUdpGroup:
        if (m_udpSocket) {
            status.socketState = m_udpSocket->state();
            status.address = m_udpSocket->localAddress().toString();
            status.port = m_udpSocket->localPort();
        }
        status.open = status.socketState == QAbstractSocket::BoundState;
        break;
    // An unknown mode gives the all-default snapshot, open false.
    default:
        break;
    }
    return status;
}

QStringList ConnectionController::peerKeys(int mode) const
{
    QStringList keys;
    // Any other mode, or no server, gives an empty list.
    if (mode == ConnTcpServer && m_server) {
        for (const QTcpSocket *client : m_server->clients())
            keys.append(m_server->peerKey(client));
    } else if (mode == ConnUdpServer || mode == ConnUdpClient || mode == ConnUdpGroup) {
        // Keys in the order of m_udpPeers, each "address:port".
        for (const UdpPeer &peer : m_udpPeers)
            keys.append(peer.key());
    }
    return keys;
}

QString ConnectionController::serialPortName() const
{
    return m_serialPort->portName();
}

void ConnectionController::setSerialPortName(const QString &name)
{
    // While the port is open the new name is silently ignored.
    if (!m_serialPort->isOpen())
        m_serialPort->setPortName(name);
}
