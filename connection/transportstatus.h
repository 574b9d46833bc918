#pragma once

#include <QAbstractSocket>
#include <QString>

// What a panel needs to know about its transport for its status bar and its rules, without
// reaching into the transport objects: a snapshot taken by ConnectionController::status().
struct TransportStatus
{
    // Serial port open, TCP client connected, TCP server listening, UDP socket bound.
    bool open = false;
    // The TCP client's or UDP socket's state; UnconnectedState when there is none.
    QAbstractSocket::SocketState socketState = QAbstractSocket::UnconnectedState;

    // Serial port: its name and the parameters it runs with (QSerialPort's codes).
    QString portName;
    int baudRate = 0;
    int dataBits = 0;
    int parity = 0;
    int stopBits = 0;
    int flowControl = 0;

    // TCP server: listening address and port; UDP: local address and port.
    QString address;
    quint16 port = 0;
    // TCP server: connected clients.
    int clientCount = 0;
};
