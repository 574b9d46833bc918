#pragma once

#include "connection/connectionsettings.h"
#include "connection/transportstatus.h"
#include "connection/udppeer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QStringList>

class MultiClientServer;
class SerialReceiver;
class QTcpSocket;
class QUdpSocket;

// The transport of one port panel: a serial port, a TCP client socket, a TCP server with many
// clients or a UDP socket, behind one set of operations that take the connection mode as an
// argument. It keeps no mode of its own: the panel passes the same mode to open, read, send and
// close. Messages for the user go out through statusMessage (and errorOccurred for failures).
//
// Receiving, and keeping up with a fast device:
//  - serial and TCP client: readyRead, then readAll(mode) or read(mode, maxBytes).
//  - TCP server: serverMessage(peer), then serverPeerData(peer) during the emission.
//  - UDP: udpReadyRead, then readUdpSocket() or readUdpSocket(maxDatagrams).
// Every socket and the serial port hold at most readBufferSize() bytes; beyond that Qt leaves
// the bytes in the driver or kernel (which then holds back the sender), so nothing is lost and
// memory stays bounded. A panel that cannot keep up calls setReceivePaused(true): readyRead,
// serverMessage and udpReadyRead are then held back; setReceivePaused(false) announces whatever
// waits from the next event loop pass. Bytes still waiting when a socket or the serial device
// goes away are announced before it is discarded, even while paused.
class ConnectionController : public QObject
{
    Q_OBJECT
public:
    // Large enough that a fast TCP peer costs no more event loop passes than an unbounded
    // socket (smaller bounds cost measurable CPU per byte), small enough that sixteen panels
    // held back at once stay within 16 MiB.
    static constexpr qint64 DefaultReadBufferSize = 1024 * 1024;

    explicit ConnectionController(QObject *parent = nullptr);
    ~ConnectionController() override;

    // Serial port. realName wins over settings.name when not empty; displayName is used in the
    // messages. An already open port is left as it is (true, no message). When the device
    // refuses the user, errorOccurred adds, after a line break, which group to join.
    bool openPort(const ConnectionSettings &settings, const QString &realName,
                  const QString &displayName, bool quiet = false);
    void sendSerial(const QByteArray &data, const QString &portName);

    // TCP client. Bytes sent before the connection is up are written first once it is.
    void start(const QString &host, quint16 port);
    void tcpSend(const QByteArray &data);

    // TCP server on the any-address (IPv4 and IPv6). A failed listen shows as isOpen(1) false.
    void startServer(quint16 port);
    // "%1:%2" of the listening address and port; empty when no server is listening.
    QString serverAddress() const;
    // A row outside the clients (-1: nothing selected) addresses the first client.
    void tcpServerSend(const QByteArray &data, int row);
    QByteArray serverPeerData(const QString &peerKey) const;

    // UDP. The host of udpSend is a literal address: host names are not resolved.
    void bindUdp(quint16 port);
    void udpSend(const QByteArray &data, const QString &host, quint16 port);
    void sendUdpToPeer(const QByteArray &data, int row);
    // Every pending datagram, in arrival order.
    QList<UdpDatagram> readUdpSocket();
    // At most maxDatagrams of them; the rest stay queued in the kernel and are announced again.
    QList<UdpDatagram> readUdpSocket(int maxDatagrams);
    bool hasPendingDatagrams() const;

    // Serial port (mode 0) or TCP client (mode 2); empty for other modes. What read() leaves
    // behind is announced again (readyRead) from the next event loop pass.
    QByteArray readAll(int mode);
    QByteArray read(int mode, qint64 maxBytes);
    qint64 bytesAvailable(int mode) const;

    void closePort(int mode, const QString &displayName);
    bool isOpen(int mode) const;

    // Hands one frame to the transport of settings.connMode: the serial port only while open
    // (writing would otherwise open it without its settings), the TCP server's client or the UDP
    // server's peer in row peerRow (-1: the first), the TCP client's socket (queued until it
    // connects), the UDP client's target.
    void send(const ConnectionSettings &settings, const QByteArray &frame, int peerRow);
    // Whether the TCP client has a socket, connected or still connecting.
    bool hasTcpClient() const { return m_tcpSocket != nullptr; }
    // The state of the transport of a mode, for status texts.
    TransportStatus status(int mode) const;
    // The keys ("address:port") of the TCP server's clients or the UDP socket's peers, in row
    // order; empty for other modes.
    QStringList peerKeys(int mode) const;
    // The serial port's name; a new one is taken only while the port is closed.
    QString serialPortName() const;
    void setSerialPortName(const QString &name);
    void clearUdpPeers();

    // Mirrors the panel's auto-reconnect flag: with it on, a vanished serial device is
    // reported through serialPortLost.
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    bool autoReconnect() const { return m_autoReconnect; }

    // Applied to the serial port and every TCP socket, now and later. 0 means unlimited.
    void setReadBufferSize(qint64 size);
    qint64 readBufferSize() const { return m_readBufferSize; }
    void setReceivePaused(bool paused);
    bool isReceivePaused() const { return m_receivePaused; }

    // The transport objects themselves, for tests; null while absent. Received serial bytes
    // are read through the controller, not through the port (see SerialReceiver).
    QSerialPort *serialPort() const { return m_serialPort; }
    SerialReceiver *serialReceiver() const { return m_serialReceiver; }
    QTcpSocket *tcpSocket() const { return m_tcpSocket; }
    MultiClientServer *server() const { return m_server; }
    QUdpSocket *udpSocket() const { return m_udpSocket; }
    const QList<UdpPeer> &udpPeers() const { return m_udpPeers; }

signals:
    void statusMessage(const QString &message, int timeoutMs);
    void errorOccurred(const QString &message);
    void readyRead();
    void serialPortLost();
    void tcpClientDisconnected();
    void serverConnectionsChanged();
    void serverMessage(const QString &peer);
    void udpReadyRead();
    void udpPeersChanged();

private:
    void onSerialReadyRead();
    void onSerialError(QSerialPort::SerialPortError error);
    void takeOverSerialReading();
    void handleSerialDeviceGone();
    void flushPendingTcpOutput();
    void onTcpError(QTcpSocket *socket);
    void disconnectTcpClient(QTcpSocket *socket);
    void announceLeftoverTcpData(QTcpSocket *socket);
    void onUdpReadyRead();
    void updateUdpPeer(const QHostAddress &address, quint16 port, const QByteArray &datagram);
    void scheduleAnnouncement();
    void announceWaitingData();

    QSerialPort *m_serialPort = nullptr;
    // Reads the open serial port in place of QSerialPort, everything waiting per wake-up.
    SerialReceiver *m_serialReceiver = nullptr;
    QTcpSocket *m_tcpSocket = nullptr;
    QUdpSocket *m_udpSocket = nullptr;
    MultiClientServer *m_server = nullptr;

    bool m_autoReconnect = false;
    QByteArray m_pendingTcpOutput;
    QList<UdpPeer> m_udpPeers;
    QHash<QString, int> m_udpPeerRows;

    qint64 m_readBufferSize = DefaultReadBufferSize;
    bool m_receivePaused = false;
    bool m_announcementScheduled = false;
    // Read errors in a row without a byte in between: a device that hung up reports a stream
    // of them instead of one resource error.
    int m_serialReadErrorsInRow = 0;
};
