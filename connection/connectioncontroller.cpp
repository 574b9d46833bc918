#include "connection/connectioncontroller.h"

#include "connection/connectionlogging.h"
#include "connection/multiclientserver.h"
#include "connection/serialpermission.h"
#include "connection/serialreceiver.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <iterator>

namespace {
// A device that hung up reports read errors in a tight loop; this many in a row with no byte
// in between is taken as the device being gone where the descriptor cannot be asked.
constexpr int ReadErrorsMeaningGone = 16;
} // namespace

ConnectionController::ConnectionController(QObject *parent)
    : QObject(parent)
    , m_serialPort(new QSerialPort(QStringLiteral("COM1"), this))
    , m_serialReceiver(new SerialReceiver(m_serialPort, this))
{
    m_serialPort->setReadBufferSize(m_readBufferSize);
    m_serialReceiver->setBufferLimit(m_readBufferSize);
    connect(m_serialPort, &QSerialPort::readyRead, this, &ConnectionController::onSerialReadyRead);
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &ConnectionController::onSerialError);
    connect(m_serialReceiver, &SerialReceiver::readyRead, this,
            &ConnectionController::onSerialReadyRead);
    connect(m_serialReceiver, &SerialReceiver::deviceGone, this,
            &ConnectionController::handleSerialDeviceGone);
}

ConnectionController::~ConnectionController() = default;

// ---------------------------------------------------------------------------------------------
// Serial port

bool ConnectionController::openPort(const ConnectionSettings &settings, const QString &realName,
                                    const QString &displayName, bool quiet)
{
    const QString portName = realName.isEmpty() ? settings.name : realName;
    qCDebug(lcConnection) << "openPort:" << (realName.isEmpty() ? "settings name" : "real name") << portName;
    m_serialPort->setPortName(portName);
    if (m_serialPort->isOpen())
        return true;

    if (!m_serialPort->open(QIODevice::ReadWrite)) {
        const QString message = tr("Serial Port %1 OPEN FAILED! ERROR: ").arg(displayName) +
                                m_serialPort->errorString();
        if (!quiet) {
            // The status bar keeps the short text; the error also says how to get the rights.
            QString details = message;
            if (m_serialPort->error() == QSerialPort::PermissionError) {
                const QString hint = SerialPermission::hintFor(portName);
                if (!hint.isEmpty())
                    details += QLatin1Char('\n') + hint;
            }
            emit errorOccurred(details);
            emit statusMessage(message, 5000);
        }
        return false;
    }
    m_serialReadErrorsInRow = 0;
    takeOverSerialReading();
    // A driver may refuse a value (a pseudo-terminal keeps 8 data bits and no parity whatever it
    // is asked); the port then runs with what it has, which the status text reads back. Every
    // value is tried even after one is refused, so each setter runs before the results combine.
    const bool lineSettingsApplied[] = {
        m_serialPort->setBaudRate(settings.baudRate, QSerialPort::AllDirections),
        m_serialPort->setDataBits(QSerialPort::DataBits(settings.dataBits)),
        m_serialPort->setParity(QSerialPort::Parity(settings.parity)),
        m_serialPort->setStopBits(QSerialPort::StopBits(settings.stopBits)),
        m_serialPort->setFlowControl(QSerialPort::FlowControl(settings.flowControl))};
    const bool applied = std::all_of(std::begin(lineSettingsApplied),
                                     std::end(lineSettingsApplied), [](bool ok) { return ok; });
    if (!applied)
        qCDebug(lcConnection) << "openPort: the driver refused part of the line settings" << portName
                 << m_serialPort->errorString();
    m_serialPort->setDataTerminalReady(true);
    m_serialPort->setRequestToSend(true);
    emit statusMessage(tr("Serial Port %1 OPEN SUCCESS").arg(displayName), 1000);
    return true;
}

void ConnectionController::sendSerial(const QByteArray &data, const QString &portName)
{
    m_serialPort->setPortName(portName);
    if (!m_serialPort->isOpen()) {
        if (!m_serialPort->open(QIODevice::ReadWrite)) {
            emit statusMessage(
                tr("Serial Port %1 OPEN FAILED: %2").arg(portName).arg(int(m_serialPort->error())),
                3000);
            return;
        }
        m_serialReadErrorsInRow = 0;
        takeOverSerialReading();
        emit statusMessage(tr("Serial Port %1 OPEN SUCCESS").arg(portName), 1000);
    }
    if (m_serialPort->write(data) < 0) {
        qCDebug(lcConnection) << "Send message failed!" << m_serialPort->error() << m_serialPort->errorString();
    }
}

void ConnectionController::send(const ConnectionSettings &settings, const QByteArray &frame,
                                int peerRow)
{
    switch (settings.connMode) {
    case ConnSerial:
        if (!frame.isEmpty() && isOpen(ConnSerial))
            sendSerial(frame, m_serialPort->portName());
        break;
    case ConnTcpServer:
        tcpServerSend(frame, peerRow);
        break;
    case ConnTcpClient:
        tcpSend(frame);
        break;
    case ConnUdpServer:
        sendUdpToPeer(frame, peerRow);
        break;
    case ConnUdpClient:
    case ConnUdpGroup:
        if (!frame.isEmpty())
            udpSend(frame, settings.targetHost, quint16(settings.targetPort));
        break;
    default:
        break;
    }
}

void ConnectionController::takeOverSerialReading()
{
    // Without it (another platform) QSerialPort reads, one chunk per event loop pass.
    if (!m_serialReceiver->attach())
        qCDebug(lcConnection) << "serial port read by QSerialPort itself" << m_serialPort->portName();
}

void ConnectionController::onSerialReadyRead()
{
    m_serialReadErrorsInRow = 0;
    if (!m_receivePaused)
        emit readyRead();
}

void ConnectionController::onSerialError(QSerialPort::SerialPortError error)
{
    if (!m_serialPort->isOpen())
        return;
    if (error == QSerialPort::ResourceError) {
        handleSerialDeviceGone();
        return;
    }
    // A pseudo-terminal whose other end closed, and some USB adapters, never report a resource
    // error: every read returns nothing, Qt reports ReadError, and the descriptor stays readable,
    // so the errors come back at once and for ever. Left alone that spins the event loop.
    if (error == QSerialPort::ReadError) {
        ++m_serialReadErrorsInRow;
        if (serialDeviceHungUp(*m_serialPort) || m_serialReadErrorsInRow >= ReadErrorsMeaningGone)
            handleSerialDeviceGone();
    }
}

void ConnectionController::handleSerialDeviceGone()
{
    // Bytes read before the device went away are still handed over.
    if (bytesAvailable(ConnSerial) > 0)
        emit readyRead();
    if (!m_serialPort->isOpen())
        return;
    const QString name = m_serialPort->portName();
    {
        // Closing a vanished device can fail again (restoring its line settings); those errors
        // are about this same loss.
        const QSignalBlocker blocker(m_serialPort);
        m_serialPort->close();
    }
    m_serialReadErrorsInRow = 0;
    qCDebug(lcConnection) << "serial device gone:" << name;
    // Without auto-reconnect the port is only closed, so that the panel's port poll shows it
    // closed instead of a green status over a dead descriptor.
    if (!m_autoReconnect)
        return;
    emit statusMessage(tr("Serial Port %1 DISCONNECTED").arg(name), 5000);
    emit serialPortLost();
}

// ---------------------------------------------------------------------------------------------
// TCP client

void ConnectionController::start(const QString &host, quint16 port)
{
    if (m_tcpSocket)
        return;
    qCDebug(lcConnection) << "start: new Tcp Socket" << host << port;
    auto *socket = new QTcpSocket(this);
    m_tcpSocket = socket;
    socket->setReadBufferSize(m_readBufferSize);
    connect(socket, &QTcpSocket::connected, this, &ConnectionController::flushPendingTcpOutput);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        if (!m_receivePaused)
            emit readyRead();
    });
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket] { disconnectTcpClient(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { onTcpError(socket); });
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void ConnectionController::tcpSend(const QByteArray &data)
{
    if (!m_tcpSocket || data.isEmpty())
        return;
    if (m_tcpSocket->state() != QAbstractSocket::ConnectedState) {
        m_pendingTcpOutput.append(data);
        return;
    }
    flushPendingTcpOutput();
    m_tcpSocket->write(data);
}

void ConnectionController::flushPendingTcpOutput()
{
    if (!m_tcpSocket || m_pendingTcpOutput.isEmpty())
        return;
    m_tcpSocket->write(m_pendingTcpOutput);
    m_pendingTcpOutput.clear();
}

void ConnectionController::onTcpError(QTcpSocket *socket)
{
    // A socket already given up has been reported once; it may still signal on its way out.
    if (socket != m_tcpSocket)
        return;
    const QString message = tr("TCP connect FAILED: %1").arg(socket->errorString());
    announceLeftoverTcpData(socket);
    m_tcpSocket = nullptr;
    m_pendingTcpOutput.clear();
    socket->deleteLater();
    emit errorOccurred(message);
    emit statusMessage(message, 5000);
}

void ConnectionController::disconnectTcpClient(QTcpSocket *socket)
{
    if (socket == m_tcpSocket) {
        qCDebug(lcConnection) << "disconnectTcpClient:" << socket->peerAddress().toString()
                 << socket->peerPort();
        announceLeftoverTcpData(socket);
        m_tcpSocket = nullptr;
        m_pendingTcpOutput.clear();
        socket->deleteLater();
    }
    emit tcpClientDisconnected();
}

void ConnectionController::announceLeftoverTcpData(QTcpSocket *socket)
{
    // Whatever the peer sent before it went is still in the socket, which is about to be
    // discarded: hand it over now, paused or not (at most one read buffer).
    if (socket->bytesAvailable() > 0)
        emit readyRead();
}

// ---------------------------------------------------------------------------------------------
// TCP server

void ConnectionController::startServer(quint16 port)
{
    if (!m_server) {
        m_server = new MultiClientServer(this);
        m_server->setReadBufferSize(m_readBufferSize);
        m_server->setReceivePaused(m_receivePaused);
        connect(m_server, &MultiClientServer::connectionStateChange, this,
                &ConnectionController::serverConnectionsChanged);
        connect(m_server, &MultiClientServer::newMessage, this,
                &ConnectionController::serverMessage);
    }
    m_server->closeAll();
    if (!m_server->listen(QHostAddress::Any, port))
        qCDebug(lcConnection) << "startServer: listen failed" << port << m_server->errorString();
}

QString ConnectionController::serverAddress() const
{
    if (!m_server || !m_server->isListening())
        return QString();
    return tcpServerPortName(m_server->serverPort());
}

void ConnectionController::tcpServerSend(const QByteArray &data, int row)
{
    if (!m_server || m_server->clientCount() == 0)
        return;
    if (row < 0 || row >= m_server->clientCount())
        row = 0;
    qCDebug(lcConnection) << "tcpServerSend: index =" << row;
    m_server->clientAt(row)->write(data);
}

QByteArray ConnectionController::serverPeerData(const QString &peerKey) const
{
    return m_server ? m_server->latestData(peerKey) : QByteArray();
}

// ---------------------------------------------------------------------------------------------
// UDP

void ConnectionController::bindUdp(quint16 port)
{
    if (m_udpSocket) {
        m_udpSocket->disconnect(this);
        m_udpSocket->abort();
        m_udpSocket->deleteLater();
        m_udpSocket = nullptr;
    }
    if (!m_udpPeers.isEmpty())
        clearUdpPeers();
    m_udpSocket = new QUdpSocket(this);
    connect(m_udpSocket, &QUdpSocket::readyRead, this, &ConnectionController::onUdpReadyRead);
    if (!m_udpSocket->bind(QHostAddress::AnyIPv4, port,
                           QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        const QString message =
            tr("UDP bind to port %1 FAILED: %2").arg(port).arg(m_udpSocket->errorString());
        emit errorOccurred(message);
        emit statusMessage(message, 5000);
    }
}

void ConnectionController::udpSend(const QByteArray &data, const QString &host, quint16 port)
{
    if (!m_udpSocket)
        return;
    const QHostAddress address(host);
    qCDebug(lcConnection) << "udpSend:" << host << port << data.size();
    if (address.isNull())
        return; // not a literal address; names are not looked up here
    m_udpSocket->writeDatagram(data, address, port);
}

void ConnectionController::sendUdpToPeer(const QByteArray &data, int row)
{
    if (!m_udpSocket || data.isEmpty())
        return;
    if (m_udpPeers.isEmpty()) {
        emit statusMessage(tr("No UDP peer to reply to yet"), 3000);
        return;
    }
    if (row < 0 || row >= m_udpPeers.size())
        row = 0;
    qCDebug(lcConnection) << "sendUdpToPeer: row =" << row;
    const UdpPeer &peer = m_udpPeers.at(row);
    m_udpSocket->writeDatagram(data, peer.address, peer.port);
}

QList<UdpDatagram> ConnectionController::readUdpSocket()
{
    return readUdpSocket(-1);
}

QList<UdpDatagram> ConnectionController::readUdpSocket(int maxDatagrams)
{
    QList<UdpDatagram> datagrams;
    if (!m_udpSocket)
        return datagrams;
    while ((maxDatagrams < 0 || datagrams.size() < maxDatagrams) &&
           m_udpSocket->hasPendingDatagrams()) {
        const qint64 size = m_udpSocket->pendingDatagramSize();
        QByteArray data(qMax<qint64>(0, size), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 got =
            m_udpSocket->readDatagram(data.data(), data.size(), &sender, &senderPort);
        if (got < 0)
            break;
        data.truncate(got);
        updateUdpPeer(sender, senderPort, data);
        datagrams.append(UdpDatagram{data, UdpPeer::udpPeerKey(sender, senderPort)});
    }
    return datagrams;
}

bool ConnectionController::hasPendingDatagrams() const
{
    return m_udpSocket && m_udpSocket->hasPendingDatagrams();
}

void ConnectionController::onUdpReadyRead()
{
    if (!m_receivePaused)
        emit udpReadyRead();
}

void ConnectionController::updateUdpPeer(const QHostAddress &address, quint16 port,
                                         const QByteArray &datagram)
{
    const QString key = UdpPeer::udpPeerKey(address, port);
    const auto known = m_udpPeerRows.constFind(key);
    if (known != m_udpPeerRows.constEnd()) {
        UdpPeer &peer = m_udpPeers[*known];
        peer.lastDatagram = datagram;
        peer.lastSeen = QDateTime::currentDateTime();
        return;
    }
    m_udpPeerRows.insert(key, int(m_udpPeers.size()));
    m_udpPeers.append(UdpPeer{address, port, datagram, QDateTime::currentDateTime()});
    emit udpPeersChanged();
}

void ConnectionController::clearUdpPeers()
{
    m_udpPeers.clear();
    m_udpPeerRows.clear();
    emit udpPeersChanged();
}

// ---------------------------------------------------------------------------------------------
// Common

QByteArray ConnectionController::readAll(int mode)
{
    if (mode == ConnSerial)
        return m_serialReceiver->isAttached() ? m_serialReceiver->readAll()
                                              : m_serialPort->readAll();
    if (mode == ConnTcpClient && m_tcpSocket)
        return m_tcpSocket->readAll();
    return QByteArray();
}

QByteArray ConnectionController::read(int mode, qint64 maxBytes)
{
    QByteArray data;
    if (mode == ConnSerial)
        data = m_serialReceiver->isAttached() ? m_serialReceiver->read(maxBytes)
                                              : m_serialPort->read(maxBytes);
    else if (mode == ConnTcpClient && m_tcpSocket)
        data = m_tcpSocket->read(maxBytes);
    // Qt announces only bytes new to it: what a bounded read leaves behind is announced from the
    // next pass, after the rest of the application had its turn.
    if (bytesAvailable(mode) > 0)
        scheduleAnnouncement();
    return data;
}

qint64 ConnectionController::bytesAvailable(int mode) const
{
    if (mode == ConnSerial) {
        if (!m_serialPort->isOpen())
            return 0;
        return m_serialReceiver->isAttached() ? m_serialReceiver->bytesAvailable()
                                              : m_serialPort->bytesAvailable();
    }
    if (mode == ConnTcpClient && m_tcpSocket)
        return m_tcpSocket->bytesAvailable();
    return 0;
}

void ConnectionController::closePort(int mode, const QString &displayName)
{
    switch (mode) {
    case ConnTcpClient:
        if (QTcpSocket *socket = m_tcpSocket) {
            m_tcpSocket = nullptr;
            m_pendingTcpOutput.clear();
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            emit tcpClientDisconnected();
        }
        break;
    case ConnSerial:
        if (m_serialPort->isOpen()) {
            m_serialPort->close();
            if (m_serialPort->isOpen())
                emit statusMessage(tr("Serial Port %1 CLOSE FAILED").arg(displayName), 3000);
            else
                emit statusMessage(tr("Serial Port %1 CLOSE SUCCESS").arg(displayName), 3000);
        }
        break;
    case ConnTcpServer:
        if (m_server)
            m_server->closeAll();
        break;
    case ConnUdpServer:
    case ConnUdpClient:
    case ConnUdpGroup:
        if (m_udpSocket)
            m_udpSocket->abort();
        if (!m_udpPeers.isEmpty())
            clearUdpPeers();
        break;
    default:
        break;
    }
}

bool ConnectionController::isOpen(int mode) const
{
    switch (mode) {
    case ConnSerial:
        return m_serialPort->isOpen();
    case ConnTcpServer:
        return m_server && m_server->isListening();
    case ConnTcpClient:
        return m_tcpSocket && m_tcpSocket->state() == QAbstractSocket::ConnectedState;
    case ConnUdpServer:
    case ConnUdpClient:
    case ConnUdpGroup:
        return m_udpSocket && m_udpSocket->state() == QAbstractSocket::BoundState;
    default:
        return false;
    }
}

void ConnectionController::setReadBufferSize(qint64 size)
{
    m_readBufferSize = qMax<qint64>(0, size);
    // QSerialPort would start its own reader again on an open port; it takes the size on the
    // next open, before the receiver takes over.
    if (!m_serialReceiver->isAttached())
        m_serialPort->setReadBufferSize(m_readBufferSize);
    m_serialReceiver->setBufferLimit(m_readBufferSize);
    if (m_tcpSocket)
        m_tcpSocket->setReadBufferSize(m_readBufferSize);
    if (m_server)
        m_server->setReadBufferSize(m_readBufferSize);
}

void ConnectionController::setReceivePaused(bool paused)
{
    if (m_receivePaused == paused)
        return;
    m_receivePaused = paused;
    if (m_server)
        m_server->setReceivePaused(paused);
    // Qt announces only bytes that are new to it; what waited while paused is announced here,
    // from the next pass of the event loop rather than from inside the caller.
    if (!paused)
        scheduleAnnouncement();
}

void ConnectionController::scheduleAnnouncement()
{
    if (m_announcementScheduled)
        return;
    m_announcementScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_announcementScheduled = false;
        announceWaitingData();
    });
}

void ConnectionController::announceWaitingData()
{
    if (m_receivePaused)
        return;
    if (bytesAvailable(ConnSerial) > 0)
        emit readyRead();
    else if (m_tcpSocket && m_tcpSocket->bytesAvailable() > 0)
        emit readyRead();
    if (!m_receivePaused && hasPendingDatagrams())
        emit udpReadyRead();
}
