#include "panel/serialportwidget.h"

#include "codec/ansifilter.h"
#include "codec/sendframe.h"
#include "connection/connectioncontroller.h"
#include "connection/multiclientserver.h"
#include "logging/logwriter.h"
#include "logging/lognaming.h"
#include "panel/connectionsettingswidget.h"
#include "panel/elidingstatuslabel.h"
#include "panel/panelconsole.h"
#include "panel/portlistcache.h"
#include "panel/portstatustext.h"
#include "panel/receivefindbar.h"
#include "panel/receivepane.h"
#include "panel/trafficdrain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSerialPort>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTcpSocket>
#include <QTreeWidget>
#include <QUdpSocket>

#include <utility>

namespace {
// Above this many characters in one drain the pane joins lines into larger blocks (a flood);
// below it every line is a block of its own, as the find bar's line filter expects.
constexpr qsizetype GroupLinesAbove = 32 * 1024;
// An unbounded drain (closing, a lost connection) still goes in slices of this size so that
// trimming keeps up and no single string grows huge.
constexpr qsizetype UnboundedSliceCharacters = 2 * 1024 * 1024;
constexpr qint64 CatchUpAboveBytes = 256 * 1024;
// The pause between catch-up slices leaves the window system and the peer some processor time.
constexpr int CatchUpDelayMs = 3;
constexpr qsizetype MaxItemBytes = 32 * 1024;
constexpr qsizetype MinSliceCharacters = 256 * 1024;
constexpr int MinimumSendIntervalMs = 10;
constexpr int SaveIntervalMs = 5000;
constexpr int PortPollIntervalMs = 1000;
constexpr int ReconnectIntervalMs = 2000;
// The send editor's first height, in lines of its font.
constexpr int SendEditorLines = 4;

bool isDatagramMode(int mode)
{
    return mode == ConnUdpServer || mode == ConnUdpClient || mode == ConnUdpGroup;
}

double blend(double estimate, double sample)
{
    return qBound(1.0, estimate * 0.7 + sample * 0.3, 100000.0);
}
} // namespace

SerialPortWidget::SerialPortWidget(int panelNumber, QWidget *parent)
    : QWidget(parent)
    , m_controller(new ConnectionController(this))
    , m_logWriter(new LogWriter(this))
    , m_console(new PanelConsole(this))
    , m_panelNumber(panelNumber)
{
    m_ui.setupUi(this);
    m_render.isEndWithLineFeed = true; // an empty pane stands at a line start
    m_ui.splitter->installEventFilter(this);

    m_ui.connectionWidget->commitEdits();
    m_settings = m_ui.connectionWidget->connectionSettings();

    m_displayTimer.setInterval(DisplayIntervalMs);
    m_portTimer.setInterval(PortPollIntervalMs);
    m_saveTimer.setInterval(SaveIntervalMs);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    m_reconnectTimer.setInterval(ReconnectIntervalMs);
    applySendInterval();

    buildConnections();
    writeSettingsToWidgets();
    refillSendBox();
    updateClientListVisibility();

    m_displayTimer.start();
    m_portTimer.start();
    onRefreshAvalablePorts();
}

SerialPortWidget::~SerialPortWidget()
{
    // The controller and its sockets go after this body; they must not call back into a panel
    // that is half gone.
    m_controller->disconnect(this);
    m_logWriter->disconnect(this);
    if (m_format.LogSaveFlag)
        m_logWriter->flush(m_format, logPortName(), logConnectionHeader());
}

void SerialPortWidget::buildConnections()
{
    ConnectionController *c = m_controller;
    connect(c, &ConnectionController::statusMessage, this, &SerialPortWidget::showStatusMessage);
    connect(c, &ConnectionController::errorOccurred, this, &SerialPortWidget::onControllerError);
    connect(c, &ConnectionController::readyRead, this, &SerialPortWidget::onReadData);
    connect(c, &ConnectionController::tcpClientDisconnected, this,
            &SerialPortWidget::disconnectTcpClient);
    connect(c, &ConnectionController::serialPortLost, this, &SerialPortWidget::onSerialPortLost);
    connect(c, &ConnectionController::serverConnectionsChanged, this,
            &SerialPortWidget::changeConnState);
    connect(c, &ConnectionController::serverMessage, this, &SerialPortWidget::handleNewMessage);
    connect(c, &ConnectionController::udpReadyRead, this, &SerialPortWidget::readUdpSocket);
    connect(c, &ConnectionController::udpPeersChanged, this,
            &SerialPortWidget::changeUdpConnState);
    connect(m_ui.connectionWidget, &ConnectionSettingsWidget::connectionConfigChanged, this,
            &SerialPortWidget::onConnectionConfigChanged);
    connect(m_ui.connectionWidget, &ConnectionSettingsWidget::settingsEdited, this, [this] {
        if (!m_updatingUi)
            emit settingsChanged();
    });

    connect(&m_displayTimer, &QTimer::timeout, this, &SerialPortWidget::onRefreshDisplay);
    connect(&m_portTimer, &QTimer::timeout, this, &SerialPortWidget::onRefreshAvalablePorts);
    connect(&m_saveTimer, &QTimer::timeout, this, &SerialPortWidget::onSaveData);
    connect(&m_sendTimer, &QTimer::timeout, this, &SerialPortWidget::onSendData);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &SerialPortWidget::onReconnectTick);
    connect(m_logWriter, &LogWriter::flushWanted, this, &SerialPortWidget::onSaveData);

    connect(m_ui.sendButton, &QPushButton::clicked, this, &SerialPortWidget::on_sendButton_clicked);
    // Panel-wide rather than window-wide: with several panels in one window a window shortcut
    // would be ambiguous and fire nowhere.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &SerialPortWidget::on_sendButton_clicked);
    }
    connect(m_ui.sendBox, qOverload<int>(&QComboBox::activated), this,
            qOverload<int>(&SerialPortWidget::on_sendBox_activated));
    connect(m_ui.autoSendBox, &QCheckBox::clicked, this, &SerialPortWidget::on_autoSendBox_clicked);
    connect(m_ui.sendIntervelSB, &QSpinBox::valueChanged, this,
            &SerialPortWidget::on_sendIntervelSB_valueChanged);
    connect(m_ui.splitter, &QSplitter::splitterMoved, this,
            &SerialPortWidget::on_splitter_splitterMoved);
    connect(m_ui.cbLinebyLine, &QCheckBox::stateChanged, this,
            &SerialPortWidget::on_cbLinebyLine_stateChanged);
    connect(m_ui.sendChecksumBox, qOverload<int>(&QComboBox::activated), this,
            &SerialPortWidget::on_sendChecksumBox_activated);
    connect(m_ui.textBrowser, &QWidget::customContextMenuRequested, this,
            &SerialPortWidget::onReceiveContextMenuRequested);
    connect(m_ui.textBrowser, &ReceivePane::textTyped, this, &SerialPortWidget::onTyped);

    // Display options take effect at once (the port poll copies them too).
    for (QAbstractButton *button :
         std::initializer_list<QAbstractButton *>{m_ui.asciiRadio, m_ui.hexRadio,
                                                  m_ui.displayTimeBox, m_ui.displaySendBox,
                                                  m_ui.asciiSendRaido, m_ui.hexSendRadio}) {
        connect(button, &QAbstractButton::toggled, this,
                &SerialPortWidget::readDisplayOptionsFromWidgets);
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

void SerialPortWidget::onReadData()
{
    QByteArray bytes = m_controller->readAll(m_settings.connMode);
    if (bytes.isEmpty())
        return;
    if (m_runState == Paused) {
        holdBytes(std::move(bytes));
        updateReceiveFlow();
        return;
    }
    recordTraffic(std::move(bytes), true, rxData::Received);
}

void SerialPortWidget::holdBytes(QByteArray bytes)
{
    // Each read keeps the time it arrived: the display and the log stamp it with that time,
    // not with the moment of resume or close.
    m_heldBytes += bytes.size();
    m_held.push_back(rxData{QDateTime::currentDateTime(), rxData::Received, std::move(bytes)});
}

void SerialPortWidget::releaseHeldBytes()
{
    std::vector<rxData> held = std::exchange(m_held, {});
    m_heldBytes = 0;
    for (rxData &item : held)
        recordTraffic(std::move(item.bytes), true, rxData::Received, item.time);
}

void SerialPortWidget::handleNewMessage(const QString &peer)
{
    recordTraffic(m_controller->serverPeerData(peer), true, rxData::Received);
}

void SerialPortWidget::readUdpSocket()
{
    const QList<UdpDatagram> datagrams = m_controller->readUdpSocket();
    for (const UdpDatagram &datagram : datagrams)
        recordTraffic(datagram.data, true, rxData::Received);
}

void SerialPortWidget::recordTraffic(QByteArray bytes, bool count, int kind,
                                     const QDateTime &arrived)
{
    if (bytes.isEmpty())
        return;
    if (kind == rxData::Received) {
        if (count)
            m_rxCount += quint32(bytes.size());
        if (m_format.ReceiveMsgForamt == MsgText) {
            bytes = filterAnsiEscapes(bytes, m_render.ansiFilter);
            if (bytes.isEmpty())
                return;
        }
        reportConsoleTraffic(bytes, false);
    }
    const QDateTime now = arrived.isValid() ? arrived : QDateTime::currentDateTime();
    if (kind == rxData::Received && isDatagramMode(m_settings.connMode)) {
        m_queue.appendWithin(rxData{now, kind, std::move(bytes)}, m_datagramQueueLimit);
    } else if (bytes.size() <= MaxItemBytes) {
        m_queue.append(rxData{now, kind, std::move(bytes)});
    } else {
        // A large read goes in pieces of one time, so that a drain slice can stop between them;
        // the renderers carry a character or an escape split between pieces.
        for (qsizetype at = 0; at < bytes.size(); at += MaxItemBytes)
            m_queue.append(rxData{now, kind, bytes.mid(at, MaxItemBytes)});
    }
    updateReceiveFlow();
}

void SerialPortWidget::reportConsoleTraffic(const QByteArray &bytes, bool isTx)
{
    // Cloud console hook: while watched, the console side renders and reports the traffic.
    if (m_cloudMonitor)
        m_console->report(bytes, isTx);
}

bool SerialPortWidget::isStreamMode() const
{
    const int mode = m_settings.connMode;
    return mode == ConnSerial || mode == ConnTcpClient || mode == ConnTcpServer;
}

void SerialPortWidget::updateReceiveFlow()
{
    // Streams are held back at the source while the display is behind; datagrams cannot be, so
    // they are read on and bounded in the queue instead.
    const bool paused = m_controller->isReceivePaused();
    if (!isStreamMode()) {
        if (paused)
            m_controller->setReceivePaused(false);
        return;
    }
    const qint64 backlog = m_queue.bytes() + m_heldBytes;
    if (!paused && backlog > QueueHighWaterBytes)
        m_controller->setReceivePaused(true);
    else if (paused && backlog < QueueLowWaterBytes)
        m_controller->setReceivePaused(false);
}

void SerialPortWidget::takeLeftoverBytes()
{
    const int mode = m_settings.connMode;
    if ((mode != ConnSerial && mode != ConnTcpClient) || m_controller->bytesAvailable(mode) <= 0)
        return;
    QByteArray rest = m_controller->readAll(mode);
    if (rest.isEmpty())
        return;
    if (m_runState == Paused)
        holdBytes(std::move(rest));
    else
        recordTraffic(std::move(rest), true, rxData::Received);
}

// ---------------------------------------------------------------------------------------------
// Display

void SerialPortWidget::onRefreshDisplay()
{
    if (!m_updatingUi) {
        m_format.RxAutoFeedLine = m_ui.rxAutoFeedLine->isChecked();
        m_format.AutoFeedInterval = m_ui.sbAutoFlInterval->value();
        m_format.TxAutoFeedLine = m_ui.txAutoFeedLine->isChecked();
        m_format.TxLineEndingMode = m_ui.cbTxLem->currentData().toInt();
    }
    // A closed panel still shows what arrived just before its connection went.
    if (m_runState != Paused)
        displayPortBuffer();
    writeAutoFeedToWidgets();
}

void SerialPortWidget::displayPortBuffer()
{
    drainOnce(true);
}

void SerialPortWidget::drainAll()
{
    while (!m_queue.isEmpty())
        drainOnce(false);
}

void SerialPortWidget::drainOnce(bool bounded)
{
    if (m_queue.isEmpty())
        return;
    QElapsedTimer clock;
    clock.start();

    DrainLimits limits;
    if (bounded) {
        limits.deadline = QDeadlineTimer(DrainBudgetMs);
        // Each insertion also pays a fixed price (the view lays out and repaints its end), so a
        // slice never shrinks below a size that keeps that price small per character.
        limits.maxDisplayCharacters =
            qMax(MinSliceCharacters,
                 qsizetype(DrainBudgetMs * 1e6 / (m_decodeNsPerChar + m_insertNsPerChar)));
    } else {
        limits.maxDisplayCharacters = UnboundedSliceCharacters;
    }
    limits.renderLog = m_format.LogSaveFlag;
    const QString stampPattern = m_format.LogFileTime;
    const LogStampFunction logStamp = [&stampPattern](const QDateTime &time) {
        return expandTimePattern(time, stampPattern);
    };
    ReceiveFindBar *findBar = m_ui.receiveFindBar;
    const bool searching = findBar->isOpen() && !findBar->keyword().isEmpty();
    const bool filtering = findBar->isFiltering();
    PaneShapeOptions shape;
    shape.groupLines = !filtering && m_queue.bytes() > GroupLinesAbove;
    ReceivePane *pane = m_ui.textBrowser;
    m_batch.reset(m_format.FormatDisplayColor, shape, pane->lastBlockLength());
    const DrainResult result =
        drainTraffic(m_queue, m_format, m_render, logStamp, limits, m_batch);
    const qint64 decodeNs = clock.nsecsElapsed();
    pane->appendBatch(m_batch, m_format.ReceiveTextColor, m_format.SendTextColor);
    const qint64 insertNs = clock.nsecsElapsed() - decodeNs;

    const qsizetype characters = m_batch.characters();
    if (characters >= 16 * 1024) {
        m_decodeNsPerChar = blend(m_decodeNsPerChar, double(decodeNs) / characters);
        m_insertNsPerChar = blend(m_insertNsPerChar, double(insertNs) / characters);
    }

    static const bool stats = qEnvironmentVariableIsSet("VTX_PANEL_STATS");
    if (stats)
        qWarning("drain items=%d chars=%lld decode=%.2fms insert=%.2fms est=%.1f/%.1f queue=%lld",
                 result.items, (long long)characters, decodeNs / 1e6, insertNs / 1e6,
                 m_decodeNsPerChar, m_insertNsPerChar, (long long)m_queue.bytes());
    // Cutting the front of a full pane costs about as much as a slice; after a long slice it
    // waits for the next pass of the event loop so that the two never add up to one stall.
    if (bounded && clock.nsecsElapsed() > DrainBudgetMs * 500000LL) {
        if (!m_trimScheduled && m_ui.textBrowser->characterCount() > m_format.DisplayBufferSize) {
            m_trimScheduled = true;
            QTimer::singleShot(0, this, [this] {
                m_trimScheduled = false;
                trimDisplay();
            });
        }
    } else {
        trimDisplay();
    }
    if (searching)
        findBar->refresh();
    if (!result.log.isEmpty())
        m_logWriter->append(result.log, m_format);
    updateReceiveFlow();

    // Far behind a flood, the next slice follows as soon as the events that waited (input,
    // paint, socket reads) are handled, instead of idling until the next tick. A small backlog
    // waits for the tick: slices of a few KiB would cost more per byte than they save.
    if (bounded && m_queue.bytes() > CatchUpAboveBytes && !m_catchUpScheduled) {
        m_catchUpScheduled = true;
        QTimer::singleShot(CatchUpDelayMs, this, [this] {
            m_catchUpScheduled = false;
            if (m_runState != Paused)
                displayPortBuffer();
        });
    }
}

void SerialPortWidget::trimDisplay()
{
    ReceivePane *pane = m_ui.textBrowser;
    const int count = pane->characterCount();
    const int limit = qMax(0, m_format.DisplayBufferSize);
    if (count <= limit)
        return;
    const int n = limit / 2 > 0 ? qMin(count, limit / 2) : count;
    QElapsedTimer clock;
    clock.start();
    pane->trimFront(n);
    static const bool stats = qEnvironmentVariableIsSet("VTX_PANEL_STATS");
    if (stats)
        qWarning("trim %.2fms", clock.nsecsElapsed() / 1e6);
}

qint64 SerialPortWidget::removedCharacters() const
{
    return m_ui.textBrowser->removedCharacters();
}

void SerialPortWidget::clearDisplay()
{
    m_ui.textBrowser->clear();
    m_ui.textBrowser->document()->setUndoRedoEnabled(false);
    m_render.isEndWithLineFeed = true;
    m_rxCount = 0;
    m_txCount = 0;
    m_render.resetDecoders();
    m_console->resetDecoder();
    if (m_ui.receiveFindBar->isOpen())
        m_ui.receiveFindBar->refresh();
    refreshCounterLabels();
}

void SerialPortWidget::onReceiveContextMenuRequested(const QPoint &position)
{
    m_ui.receiveFindBar->showContextMenu(position);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool SerialPortWidget::openConnection(const QString &realPortName)
{
    disarmReconnect();
    // A port named by the caller (the command line) becomes the panel's port: the one the
    // status names, the log is named after and auto-reconnect waits for.
    if (!realPortName.isEmpty() && m_ui.connectionWidget->isSerialEntrySelected())
        m_ui.connectionWidget->selectPort(realPortName);
    m_ui.connectionWidget->commitEdits();
    m_settings = m_ui.connectionWidget->connectionSettings();
    readSendOptionsFromWidgets();
    m_lineCursor.reset();
    m_render.logPendingStamp = true;

    if (m_runState != Paused) {
        m_render.resetDecoders();
        m_console->resetDecoder();
        m_displayTimer.start();
    } else {
        m_displayTimer.start();
        releaseHeldBytes();
    }

    m_runState = Running;
    bool opened = false;
    switch (m_settings.connMode) {
    case ConnSerial:
        opened = m_controller->openPort(m_settings, realPortName,
                                        m_ui.connectionWidget->currentPortName(), false);
        break;
    case ConnTcpClient:
        if (!m_controller->tcpSocket()) {
            m_settings.rememberTargetHost(m_settings.targetHost);
            m_controller->start(m_settings.targetHost, quint16(m_settings.targetPort));
        }
        opened = true;
        break;
    case ConnTcpServer:
        m_controller->startServer(quint16(m_settings.targetPort));
        opened = m_controller->isOpen(ConnTcpServer);
        if (opened)
            m_settings.name = m_controller->serverAddress();
        break;
    case ConnUdpServer:
        m_controller->bindUdp(m_settings.udpServerPort);
        opened = m_controller->isOpen(ConnUdpServer);
        break;
    case ConnUdpClient:
    case ConnUdpGroup:
        m_controller->bindUdp(m_settings.udpLocalPort);
        opened = m_controller->isOpen(m_settings.connMode);
        break;
    default:
        opened = true;
        break;
    }

    if (!opened) {
        m_runState = Closed;
        m_sendTimer.stop();
        m_saveTimer.stop();
        updateReceiveFlow();
        onRefreshAvalablePorts();
        return false;
    }
    m_format.ResolvedLogFilePath = expandLogFileName(m_format.LogFilePath, m_settings.name);
    if (m_format.AutoSend) {
        applySendInterval();
        m_sendTimer.start();
    } else {
        m_sendTimer.stop();
    }
    m_saveTimer.start();
    updateReceiveFlow();
    onRefreshAvalablePorts();
    return true;
}

void SerialPortWidget::closeConnection()
{
    const bool wasActive =
        m_runState != Closed || m_sendTimer.isActive() || m_saveTimer.isActive();
    // What the device sent up to now belongs to the display and the log, held bytes included.
    takeLeftoverBytes();
    releaseHeldBytes();
    m_runState = Closed;
    m_sendTimer.stop();
    m_saveTimer.stop();
    m_reconnectTimer.stop();
    m_reconnecting = false;
    m_controller->closePort(m_settings.connMode, m_ui.connectionWidget->currentPortName());
    if (wasActive) {
        drainAll();
        onSaveData();
    }
    updateReceiveFlow();
    onRefreshAvalablePorts();
}

void SerialPortWidget::pause()
{
    m_sendTimer.stop();
    m_runState = Paused;
    onSaveData();
}

bool SerialPortWidget::isOpen() const
{
    return m_controller->isOpen(m_settings.connMode);
}

QString SerialPortWidget::portKey() const
{
    return ::portKey(m_settings.connMode, m_panelNumber);
}

QString SerialPortWidget::currentRealPortName() const
{
    return m_ui.connectionWidget->currentPortName();
}

QString SerialPortWidget::serialPortName() const
{
    return m_controller->serialPort()->portName();
}

void SerialPortWidget::onConnectionConfigChanged()
{
    disarmReconnect();
    if (m_settings.connMode != ConnSerial) {
        closeConnection();
    } else if (m_controller->isOpen(ConnSerial)) {
        closeConnection();
        if (m_ui.connectionWidget->isSerialEntrySelected())
            openConnection(QString());
    }
    m_settings = m_ui.connectionWidget->connectionSettings();
    if (m_settings.connMode == ConnSerial && !m_controller->isOpen(ConnSerial))
        m_controller->serialPort()->setPortName(m_settings.name);
    updateClientListVisibility();
}

void SerialPortWidget::updateClientListVisibility()
{
    const int mode = m_settings.connMode;
    m_ui.clientTw->setVisible(mode == ConnTcpServer || mode == ConnUdpServer);
}

// ---------------------------------------------------------------------------------------------
// Port poll and status

void SerialPortWidget::onRefreshAvalablePorts()
{
    const QStringList names = PortListCache::names();

    if (m_autoReconnect && m_runState != Closed && m_settings.connMode == ConnSerial
        && !m_reconnecting && m_controller->isOpen(ConnSerial)
        && !names.contains(m_settings.name)) {
        takeLeftoverBytes();
        m_controller->closePort(ConnSerial, m_settings.name);
        onSerialPortLost();
    }

    const QString signature = names.join(QString());
    if (signature != m_portSignature) {
        m_portSignature = signature;
        m_ui.connectionWidget->fillPortList();
        if (m_settings.connMode == ConnSerial)
            m_ui.connectionWidget->selectPort(m_settings.name);
    }

    switch (m_settings.connMode) {
    case ConnSerial:
        refreshSerialStatus();
        break;
    case ConnTcpServer:
        onRefreshTcpServerDisplay();
        break;
    case ConnTcpClient:
        refreshTcpClientStatus();
        break;
    case ConnUdpServer:
    case ConnUdpClient:
    case ConnUdpGroup:
        onRefreshUdpClientDisplay();
        break;
    default:
        m_ui.sendButton->setText(m_runState == Running ? tr("Send") : tr("Open"));
        break;
    }
    refreshCounterLabels();
    readDisplayOptionsFromWidgets();
    reportDrops();
}

void SerialPortWidget::refreshSerialStatus()
{
    const QSerialPort *port = m_controller->serialPort();
    if (port->isOpen()) {
        m_ui.stateLabel->setStatus(PortStatusText::serialOpened(
            port->portName(), int(port->baudRate()), int(port->dataBits()), int(port->parity()),
            int(port->stopBits()), int(port->flowControl())));
        if (m_runState != Paused)
            m_runState = Running;
        m_ui.sendButton->setText(tr("Send"));
    } else {
        m_ui.stateLabel->setStatus(
            PortStatusText::serialClosed(m_ui.connectionWidget->currentPortName()));
        m_runState = Closed;
        m_ui.sendButton->setText(tr("Open"));
    }
}

void SerialPortWidget::refreshTcpClientStatus()
{
    const QTcpSocket *socket = m_controller->tcpSocket();
    if (socket && socket->state() == QAbstractSocket::ConnectedState) {
        m_ui.stateLabel->setStatus(
            PortStatusText::green(PortStatusText::socketState(QAbstractSocket::ConnectedState)));
        if (m_runState != Paused)
            m_runState = Running;
    } else {
        const auto state = socket ? socket->state() : QAbstractSocket::UnconnectedState;
        m_ui.stateLabel->setStatus(PortStatusText::red(PortStatusText::socketState(state)));
        if (state == QAbstractSocket::UnconnectedState)
            m_runState = Closed;
    }
    m_ui.sendButton->setText(m_runState == Running ? tr("Send") : tr("Open"));
}

void SerialPortWidget::onRefreshTcpServerDisplay()
{
    // A server that never listened says so too: the label must not keep a serial port's text.
    const MultiClientServer *server = m_controller->server();
    if (!server || !server->isListening()) {
        m_ui.stateLabel->setStatus(
            PortStatusText::red(PortStatusText::socketState(QAbstractSocket::UnconnectedState)));
        m_ui.sendButton->setText(m_runState == Running ? tr("Send") : tr("Open"));
        return;
    }
    const QString address = server->serverAddress().toString();
    const quint16 port = server->serverPort();
    if (server->clientCount() == 0) {
        m_ui.stateLabel->setStatus(
            PortStatusText::green(PortStatusText::waitingForConnections(address, port)));
        m_ui.sendButton->setText(tr("Open"));
    } else {
        m_ui.stateLabel->setStatus(PortStatusText::green(PortStatusText::listeningOn(address, port)));
        m_ui.sendButton->setText(tr("Send"));
        if (m_runState != Paused)
            m_runState = Running;
    }
}

void SerialPortWidget::onRefreshUdpClientDisplay()
{
    const QUdpSocket *socket = m_controller->udpSocket();
    if (socket && socket->state() == QAbstractSocket::BoundState) {
        m_ui.stateLabel->setStatus(PortStatusText::green(
            PortStatusText::udpBound(socket->localAddress().toString(), socket->localPort())));
    } else {
        const auto state = socket ? socket->state() : QAbstractSocket::UnconnectedState;
        m_ui.stateLabel->setStatus(PortStatusText::red(PortStatusText::socketState(state)));
        if (state == QAbstractSocket::UnconnectedState)
            m_runState = Closed;
    }
    m_ui.sendButton->setText(m_runState == Running ? tr("Send") : tr("Open"));
}

void SerialPortWidget::refreshCounterLabels()
{
    m_ui.rxLabel->setStatus(rxText());
    m_ui.txLabel->setStatus(txText());
    m_ui.logLabel->setText(logText());
    m_ui.logLabel->setToolTip(m_format.LogSaveFlag ? m_format.ResolvedLogFilePath : QString());
}

void SerialPortWidget::reportDrops()
{
    const qint64 dropped = m_queue.droppedBytes();
    if (dropped <= m_reportedDrops)
        return;
    m_reportedDrops = dropped;
    showStatusMessage(tr("Display cannot keep up: %L1 received UDP bytes dropped").arg(dropped),
                      5000);
}

QString SerialPortWidget::statusText() const
{
    return m_ui.stateLabel->status();
}

QString SerialPortWidget::rxText() const
{
    return PortStatusText::rxCount(m_rxCount);
}

QString SerialPortWidget::txText() const
{
    return PortStatusText::txCount(m_txCount);
}

QString SerialPortWidget::logText() const
{
    if (!m_format.LogSaveFlag)
        return QStringLiteral("  ");
    return QFileInfo(m_format.ResolvedLogFilePath).fileName();
}

void SerialPortWidget::showStatusMessage(const QString &message, int timeoutMs)
{
    m_ui.statusbar->showMessage(message, timeoutMs);
}

void SerialPortWidget::setStatusBarVisible(bool visible)
{
    m_ui.statusbar->setVisible(visible);
}

void SerialPortWidget::changeConnState()
{
    m_ui.clientTw->clear();
    if (const MultiClientServer *server = m_controller->server()) {
        for (const QTcpSocket *client : server->clients())
            new QTreeWidgetItem(m_ui.clientTw, {server->peerKey(client)});
    }
    m_ui.clientTw->setCurrentItem(nullptr);
    m_ui.clientTw->clearSelection();
}

void SerialPortWidget::changeUdpConnState()
{
    m_ui.clientTw->clear();
    for (const UdpPeer &peer : m_controller->udpPeers())
        new QTreeWidgetItem(m_ui.clientTw, {peer.key()});
    m_ui.clientTw->setCurrentItem(nullptr);
    m_ui.clientTw->clearSelection();
}

int SerialPortWidget::selectedClientRow() const
{
    QTreeWidgetItem *item = m_ui.clientTw->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return m_ui.clientTw->indexOfTopLevelItem(item);
}

// ---------------------------------------------------------------------------------------------
// Errors and auto-reconnect

void SerialPortWidget::onControllerError(const QString &message)
{
    m_lastError = message;
    m_errorPending = true;
    emit errorOccurred(message);
    if (m_autoReconnect && m_runState != Closed && m_settings.connMode == ConnTcpClient
        && !m_reconnectTimer.isActive())
        m_reconnectTimer.start();
}

void SerialPortWidget::setAutoReconnect(bool on)
{
    m_autoReconnect = on;
    m_controller->setAutoReconnect(on);
    if (!on)
        disarmReconnect();
}

void SerialPortWidget::disarmReconnect()
{
    m_reconnectTimer.stop();
    m_reconnecting = false;
}

void SerialPortWidget::onSerialPortLost()
{
    // Everything read before the loss goes to the display and the log now.
    drainAll();
    if (!m_autoReconnect || m_runState == Closed || m_settings.connMode != ConnSerial)
        return;
    m_reconnecting = true;
    showStatusMessage(
        tr("Serial Port %1 lost, waiting for it to come back...").arg(m_settings.name), 3000);
    m_reconnectTimer.start();
}

void SerialPortWidget::disconnectTcpClient()
{
    drainAll();
    if (!m_autoReconnect || m_runState == Closed || m_settings.connMode != ConnTcpClient)
        return;
    showStatusMessage(tr("Connection lost, reconnecting..."), 3000);
    m_reconnectTimer.start();
}

void SerialPortWidget::onReconnectTick()
{
    if (!m_autoReconnect) {
        disarmReconnect();
        return;
    }
    switch (m_settings.connMode) {
    case ConnSerial: {
        if (!m_reconnecting || m_controller->isOpen(ConnSerial)) {
            disarmReconnect();
            return;
        }
        const QString name = m_settings.name;
        if (!PortListCache::names().contains(name))
            return;
        if (!m_controller->openPort(m_settings, name, name, true))
            return;
        m_ui.connectionWidget->selectPort(name);
        m_runState = Running;
        disarmReconnect();
        showStatusMessage(tr("Serial Port %1 RECONNECTED").arg(name), 3000);
        return;
    }
    case ConnTcpClient: {
        const QTcpSocket *socket = m_controller->tcpSocket();
        if (!socket) {
            showStatusMessage(tr("Reconnecting to %1:%2 ...")
                                  .arg(m_settings.targetHost)
                                  .arg(m_settings.targetPort),
                              2000);
            m_controller->start(m_settings.targetHost, quint16(m_settings.targetPort));
            return;
        }
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_runState = Running;
        disarmReconnect();
        showStatusMessage(tr("TCP connection RESTORED"), 3000);
        return;
    }
    default:
        disarmReconnect();
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Logging

void SerialPortWidget::onSaveData()
{
    QString error;
    if (saveLog(&error))
        return;
    // Not modal: a box from a timer must not run a nested event loop under the panel's feet.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Warning"),
                                error.isEmpty() ? tr("Please input correct log file name!")
                                                : error,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("logWarningBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool SerialPortWidget::saveLog(QString *errorMessage)
{
    const bool ok = m_logWriter->flush(m_format, logPortName(), logConnectionHeader(), errorMessage);
    refreshCounterLabels();
    return ok;
}

void SerialPortWidget::setRecording(bool on)
{
    m_format.LogSaveFlag = on;
    const QString &path = m_format.ResolvedLogFilePath;
    if (on && (path.size() < 3 || path == QLatin1String("NULL")))
        m_format.ResolvedLogFilePath = expandLogFileName(m_format.LogFilePath, m_settings.name);
    refreshCounterLabels();
}

QString SerialPortWidget::logPortName() const
{
    return m_settings.name;
}

QString SerialPortWidget::logConnectionHeader() const
{
    if (m_settings.connMode != ConnSerial)
        return QString();
    const QSerialPort *port = m_controller->serialPort();
    return QStringLiteral("Port Name: ") + port->portName() + QStringLiteral("\n Baudrate: ")
           + QString::number(port->baudRate()) + QStringLiteral("\n\n");
}

// ---------------------------------------------------------------------------------------------
// Settings

void SerialPortWidget::setConnectionSettings(const ConnectionSettings &settings)
{
    disarmReconnect();
    m_settings = settings;
    m_updatingUi = true;
    m_ui.connectionWidget->setConnectionSettings(settings);
    m_updatingUi = false;
    writeSettingsToWidgets();
    if (m_settings.connMode == ConnSerial && !m_controller->isOpen(ConnSerial)
        && !m_settings.name.isEmpty())
        m_controller->serialPort()->setPortName(m_settings.name);
    updateClientListVisibility();
}

void SerialPortWidget::setFormatSetting(const FormatSetting &format)
{
    const QString oldPattern = m_format.LogFilePath;
    const QString oldResolved = m_format.ResolvedLogFilePath;
    m_format = format;
    // The file in use stays the file in use while the connection runs; a new pattern (or a
    // record that never had one resolved) names it afresh.
    if (m_runState != Closed) {
        const bool keep = format.LogFilePath == oldPattern && oldResolved.size() >= 3
                          && oldResolved != QLatin1String("NULL");
        m_format.ResolvedLogFilePath =
            keep ? oldResolved : expandLogFileName(m_format.LogFilePath, m_settings.name);
    } else if (m_format.LogSaveFlag) {
        setRecording(true);
    }
    applySendInterval();
    if (m_format.AutoSend && m_runState != Closed && m_runState != Paused)
        m_sendTimer.start();
    else if (!m_format.AutoSend)
        m_sendTimer.stop();
    writeSettingsToWidgets();
    refreshCounterLabels();
}

void SerialPortWidget::setSendList(const QStringList &entries)
{
    m_history.setEntries(entries);
    refillSendBox();
}

void SerialPortWidget::clearSendHistory()
{
    m_ui.textEdit->clear();
    m_ui.sendBox->clear();
    const bool changed = !m_history.entries().isEmpty();
    m_history.clear();
    if (changed && !m_updatingUi)
        emit settingsChanged();
}

void SerialPortWidget::setSplitterSizes(const QList<int> &sizes)
{
    if (sizes.size() < 2 || sizes.at(0) <= 0 || sizes.at(1) < 0) {
        m_pendingSplitterSizes.clear();
        m_ui.splitter->setSizes(sizes);
        return;
    }
    // Taken as pixels, 10000:50000 would ask for a settings pane far wider than any window. A
    // panel just put into the grid gets its real size from the window's next layout pass, so the
    // proportions wait for that resize or, if the size does not change, for the event loop.
    m_pendingSplitterSizes = sizes;
    if (m_ui.splitter->isVisible())
        QTimer::singleShot(0, this, &SerialPortWidget::applyPendingSplitterSizes);
}

void SerialPortWidget::applyPendingSplitterSizes()
{
    if (m_pendingSplitterSizes.size() < 2 || !m_ui.splitter->isVisible())
        return;
    const int total = m_ui.splitter->width() - m_ui.splitter->handleWidth();
    if (total <= 0)
        return;
    const qint64 left = m_pendingSplitterSizes.at(0);
    const qint64 right = m_pendingSplitterSizes.at(1);
    m_pendingSplitterSizes.clear();
    int settingsWidth = int(total * left / qMax<qint64>(1, left + right));
    // The contents' width where there is room, but never more than half the panel: the receive
    // pane and the send editor are what the panel is for (the pane scrolls instead).
    settingsWidth = qMin(qMax(settingsWidth, settingsPaneContentWidth()), total / 2);
    m_ui.splitter->setSizes({settingsWidth, total - settingsWidth});
}

int SerialPortWidget::settingsPaneContentWidth() const
{
    // The contents at their narrowest and the vertical scroll bar, which a short panel shows.
    // Not a minimum width of the pane: that would count even while the pane is collapsed and
    // make every panel of a crowded grid wider than its cell.
    const QScrollArea *pane = m_ui.settingsPane;
    const int scrollBar = pane->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane);
    const QMargins margins = pane->contentsMargins();
    return pane->widget()->minimumSizeHint().width() + scrollBar + margins.left() + margins.right();
}

void SerialPortWidget::sizeSendArea()
{
    // A few lines to type in; the receive pane takes the rest of the height and all that the
    // window gains later.
    const int total = m_ui.dataSplitter->height() - m_ui.dataSplitter->handleWidth();
    if (m_sendAreaSized || total <= 0)
        return;
    m_sendAreaSized = true;
    const QPlainTextEdit *editor = m_ui.textEdit;
    const int editorHeight = editor->fontMetrics().lineSpacing() * SendEditorLines +
                             2 * editor->frameWidth() +
                             2 * qRound(editor->document()->documentMargin());
    QWidget *sendArea = m_ui.textEdit->parentWidget();
    const QMargins margins = sendArea->layout()->contentsMargins();
    const int sendHeight =
        qMax(editorHeight + margins.top() + margins.bottom(), sendArea->minimumSizeHint().height());
    m_ui.dataSplitter->setSizes({qMax(1, total - sendHeight), sendHeight});
}

bool SerialPortWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui.splitter) {
        if (event->type() == QEvent::Show) {
            m_ui.alignOptionColumns();
            sizeSendArea();
            applyPendingSplitterSizes();
        } else if (event->type() == QEvent::Resize) {
            applyPendingSplitterSizes();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<int> SerialPortWidget::splitterSizes() const
{
    return m_ui.splitter->sizes();
}

void SerialPortWidget::on_splitter_splitterMoved(int position, int index)
{
    Q_UNUSED(position);
    Q_UNUSED(index);
    const QList<int> sizes = m_ui.splitter->sizes();
    if (sizes.size() >= 2) {
        m_format.SplitterLeft = sizes.at(0);
        m_format.SplitterRight = sizes.at(1);
    }
}

void SerialPortWidget::writeSettingsToWidgets()
{
    const bool wasUpdating = std::exchange(m_updatingUi, true);
    const FormatSetting &f = m_format;
    (f.ReceiveMsgForamt == MsgText ? m_ui.asciiRadio : m_ui.hexRadio)->setChecked(true);
    m_ui.rxAutoFeedLine->setChecked(f.RxAutoFeedLine);
    m_ui.sbAutoFlInterval->setValue(f.AutoFeedInterval);
    m_ui.displayTimeBox->setChecked(f.DisplayMsgTime);
    (f.SendMsgFormat == MsgText ? m_ui.asciiSendRaido : m_ui.hexSendRadio)->setChecked(true);
    m_ui.autoSendBox->setChecked(f.AutoSend);
    m_ui.sendIntervelSB->setValue(effectiveSendInterval(f.SendInterval));
    m_ui.txAutoFeedLine->setChecked(f.TxAutoFeedLine);
    m_ui.cbTxLem->setCurrentIndex(qMax(0, m_ui.cbTxLem->findData(f.TxLineEndingMode)));
    m_ui.sendChecksumBox->setCurrentIndex(qMax(0, m_ui.sendChecksumBox->findData(f.SendChecksum)));
    m_ui.displaySendBox->setChecked(f.DisplaySendMsg);
    m_ui.cbLinebyLine->setChecked(f.LineByLine);
    m_ui.textBrowser->setFont(f.LogFont);
    m_ui.textEdit->setFont(f.LogFont);
    m_updatingUi = wasUpdating;
    writeAutoFeedToWidgets();
}

void SerialPortWidget::writeAutoFeedToWidgets()
{
    const bool wasUpdating = std::exchange(m_updatingUi, true);
    m_ui.sbAutoFlInterval->setEnabled(m_format.RxAutoFeedLine);
    m_ui.cbTxLem->setEnabled(m_format.TxAutoFeedLine);
    if (m_ui.cbTxLem->findData(m_format.TxLineEndingMode) < 0)
        m_ui.cbTxLem->setCurrentIndex(0);
    m_updatingUi = wasUpdating;
}

void SerialPortWidget::readDisplayOptionsFromWidgets()
{
    if (m_updatingUi)
        return;
    m_format.ReceiveMsgForamt = m_ui.asciiRadio->isChecked() ? MsgText : MsgHex;
    m_format.RxAutoFeedLine = m_ui.rxAutoFeedLine->isChecked();
    m_format.DisplaySendMsg = m_ui.displaySendBox->isChecked();
    m_format.DisplayMsgTime = m_ui.displayTimeBox->isChecked();
    m_format.SendMsgFormat = m_ui.asciiSendRaido->isChecked() ? MsgText : MsgHex;
    m_format.AutoSend = m_ui.autoSendBox->isChecked();
}

void SerialPortWidget::readSendOptionsFromWidgets()
{
    if (m_updatingUi)
        return;
    const int interval = m_ui.sendIntervelSB->value();
    if (interval != m_format.SendInterval) {
        m_format.SendInterval = interval;
        applySendInterval();
    }
    m_format.LineByLine = m_ui.cbLinebyLine->isChecked();
    m_format.SendChecksum = m_ui.sendChecksumBox->currentData().toInt();
    m_format.TxAutoFeedLine = m_ui.txAutoFeedLine->isChecked();
    if (m_format.TxAutoFeedLine)
        m_format.TxLineEndingMode = m_ui.cbTxLem->currentData().toInt();
}

void SerialPortWidget::applySendInterval()
{
    // A record that never had a period (0) runs as the box shows it, not as a busy loop.
    m_sendTimer.setInterval(
        qMax(MinimumSendIntervalMs, effectiveSendInterval(m_format.SendInterval)));
}

// ---------------------------------------------------------------------------------------------
// Sending

bool SerialPortWidget::needsOpenBeforeSend() const
{
    if (m_runState != Running)
        return true;
    if (m_settings.connMode == ConnTcpClient)
        return m_controller->tcpSocket() == nullptr; // connecting counts: the frame waits
    return !isOpen();
}

void SerialPortWidget::on_sendButton_clicked()
{
    const QString text = m_ui.textEdit->toPlainText();
    // An open connection is used as it is: opening again would restart a listening server
    // (dropping its clients) or re-bind a UDP socket (forgetting its peers).
    if (needsOpenBeforeSend())
        openConnection(QString());
    const QByteArray frame = prepareSend(text, SendOrigin::Manual);
    sendData(frame);
}

void SerialPortWidget::onSendData()
{
    if (!m_controller->isOpen(m_settings.connMode) || !m_format.AutoSend)
        return;
    const QString text = m_ui.textEdit->toPlainText();
    const QByteArray frame = m_format.LineByLine
                                 ? prepareSend(m_lineCursor.next(text), SendOrigin::LoopLine)
                                 : prepareSend(text, SendOrigin::Loop);
    sendData(frame);
}

QByteArray SerialPortWidget::prepareSend(const QString &text, SendOrigin origin)
{
    if (text.isEmpty()) {
        if (origin == SendOrigin::Manual)
            m_ui.textEdit->setFocus();
        return QByteArray();
    }
    const bool hex = m_ui.hexSendRadio->isChecked();
    QString display;
    const QByteArray frame = prepareSendFrame(text, hex, m_format, &display);
    const QStringList before = m_history.entries();
    m_txCount += quint32(frame.size());
    if (!hex) {
        m_history.addText(display);
    } else {
        if (!m_format.FormatSend)
            display = text;
        // Only a frame built from the whole editor may rewrite it: one line of a line-by-line
        // loop must not replace the rest of the text.
        if (origin != SendOrigin::LoopLine && m_ui.textEdit->toPlainText() != display) {
            m_ui.textEdit->clear();
            m_ui.textEdit->setPlainText(display);
        }
        m_history.addHex(display);
    }
    const bool historyChanged = m_history.entries() != before;
    if (historyChanged && !m_updatingUi)
        emit settingsChanged();
    if (m_format.DisplaySendMsg && !frame.isEmpty()) {
        recordTraffic(frame, false, rxData::Sent);
        displayPortBuffer();
    }
    if (historyChanged)
        refillSendBox();
    return frame;
}

void SerialPortWidget::refillSendBox()
{
    QComboBox *box = m_ui.sendBox;
    const QSignalBlocker blocker(box);
    box->clear();
    for (const QString &entry : m_history.entries())
        box->addItem(SendHistory::label(entry));
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

void SerialPortWidget::sendData(const QByteArray &frame)
{
    reportConsoleTraffic(frame, true);
    switch (m_settings.connMode) {
    case ConnSerial:
        // Only an open port: writing would otherwise open it without its settings.
        if (!frame.isEmpty() && m_controller->isOpen(ConnSerial))
            m_controller->sendSerial(frame, serialPortName());
        break;
    case ConnTcpServer:
        if (m_ui.clientTw->topLevelItemCount() > 0)
            m_controller->tcpServerSend(frame, selectedClientRow());
        break;
    case ConnTcpClient:
        if (!m_controller->tcpSocket())
            openConnection(QString());
        m_controller->tcpSend(frame);
        break;
    case ConnUdpServer:
        m_controller->sendUdpToPeer(frame, selectedClientRow());
        break;
    case ConnUdpClient:
    case ConnUdpGroup:
        if (!frame.isEmpty())
            m_controller->udpSend(frame, m_settings.targetHost, quint16(m_settings.targetPort));
        break;
    default:
        break;
    }
}

void SerialPortWidget::sendFrame(const QByteArray &frame)
{
    m_txCount += quint32(frame.size());
    if (m_format.DisplaySendMsg && !frame.isEmpty()) {
        recordTraffic(frame, false, rxData::Sent);
        displayPortBuffer();
    }
    sendData(frame);
    refreshCounterLabels();
}

void SerialPortWidget::onTyped(const QString &text)
{
    if (!isOpen() || m_format.SendMsgFormat != MsgText)
        return;
    const QByteArray bytes = text.toUtf8();
    m_txCount += quint32(bytes.size());
    sendData(bytes);
}

void SerialPortWidget::on_autoSendBox_clicked()
{
    m_format.SendInterval = m_ui.sendIntervelSB->value();
    m_displayTimer.setInterval(DisplayIntervalMs);
    m_format.AutoSend = m_ui.autoSendBox->isChecked();
    if (!m_format.AutoSend) {
        m_sendTimer.stop();
        return;
    }
    applySendInterval();
    if (m_runState != Closed)
        m_sendTimer.start();
}

void SerialPortWidget::on_sendIntervelSB_valueChanged(int value)
{
    if (m_updatingUi)
        return;
    m_format.SendInterval = value;
    applySendInterval();
}

void SerialPortWidget::on_cbLinebyLine_stateChanged(int state)
{
    Q_UNUSED(state);
    readSendOptionsFromWidgets();
}

void SerialPortWidget::on_sendChecksumBox_activated(int index)
{
    m_format.SendChecksum = m_ui.sendChecksumBox->itemData(index).toInt();
}

void SerialPortWidget::on_sendBox_activated(int index)
{
    const QStringList &entries = m_history.entries();
    if (index < 0 || index >= entries.size())
        return;
    m_ui.textEdit->clear();
    m_ui.textEdit->setPlainText(entries.at(index));
}

void SerialPortWidget::on_sendBox_activated(const QString &text)
{
    Q_UNUSED(text);
    on_sendBox_activated(m_ui.sendBox->currentIndex());
}
