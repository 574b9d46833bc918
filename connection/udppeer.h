#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QString>

// One sender seen on a panel's UDP socket. Peers are only ever added or cleared as a whole,
// so a row number stays valid until the next bind or close.
struct UdpPeer
{
    QHostAddress address;
    quint16 port = 0;
    QByteArray lastDatagram;
    QDateTime lastSeen;

    // "%1:%2": the address in text form and the port in decimal.
    QString key() const { return udpPeerKey(address, port); }
    static QString udpPeerKey(const QHostAddress &address, quint16 port)
    {
        return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
    }
};

// One datagram read from a panel's UDP socket: its bytes and the key of its sender.
struct UdpDatagram
{
    QByteArray data;
    QString peerKey;
};
