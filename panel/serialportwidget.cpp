/*
 * Runs one connection panel. The constructor builds the controller, log writer, console and
 * reconnect helper, takes the connection widget's settings into m_settings and starts the display
 * and port-poll timers. Every received byte source (stream reads, server peer messages, UDP
 * datagrams) goes through recordTraffic, which counts, filters and queues the bytes in m_flow and
 * wakes the display timer; ReceiveDisplay then drains that queue into the pane and the log.
 * m_runState (Running, Paused, Closed) decides whether reads are queued at once or held with their
 * arrival time. m_updatingUi stops the widget signals that the panel itself causes, while it
 * writes settings into its widgets, from being read back as user edits.
 */
#include "panel/serialportwidget.h"

#include "codec/localclock.h"
#include "connection/connectioncontroller.h"
#include "logging/lognaming.h"
#include "logging/logwriter.h"
#include "panel/autoreconnect.h"
#include "panel/connectionsettingswidget.h"
#include "panel/panelconsole.h"
#include "panel/panelformbinding.h"
#include "panel/panelsplitlayout.h"
#include "panel/panelstatus.h"
#include "panel/receivedisplay.h"
#include "panel/receivefindbar.h"
#include "panel/receivepane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>

#include <utility>

namespace {
constexpr int SaveIntervalMs = 5000;
constexpr int PortPollIntervalMs = 1000;

// True for the three UDP modes. recordTraffic passes this to the queue, so received datagrams fall
// under its byte limit instead of being held back at the source.
bool isDatagramMode(int mode)
{
    return mode == ConnUdpServer || mode == ConnUdpClient || mode == ConnUdpGroup;
}
} // namespace

// The reconnect helper gets a lambda rather than a copy, so each reconnect attempt uses whatever
// m_settings holds at that moment.
SerialPortWidget::SerialPortWidget(int panelNumber, QWidget *parent)
    : QWidget(parent)
    , m_controller(new ConnectionController(this))
    , m_logWriter(new LogWriter(this))
    , m_console(new PanelConsole(this))
    , m_reconnect(new AutoReconnect(m_controller, [this] { return m_settings; }, this))
    , m_panelNumber(panelNumber)
{
    m_ui.setupUi(this);
    // Built after setupUi because it takes the pane and find bar from m_ui.
    m_display = new ReceiveDisplay(m_flow, m_format, m_ui.textBrowser, m_ui.receiveFindBar,
                                   m_logWriter, this);
    m_splitLayout = new PanelSplitLayout(m_ui, this);

    // Edits are committed first so the initial m_settings matches what the connection widget
    // shows.
    m_ui.connectionWidget->commitEdits();
    m_settings = m_ui.connectionWidget->connectionSettings();

    m_displayTimer.setInterval(DisplayIntervalMs);
    m_portTimer.setInterval(PortPollIntervalMs);
    m_saveTimer.setInterval(SaveIntervalMs);
    // Uses the SendInterval that m_format holds at construction; setFormatSetting applies it again
    // later.
    applySendInterval();

    // Signals are wired before the widgets are filled; writeSettingsToWidgets raises m_updatingUi,
    // so the toggles it causes are not read back.
    buildConnections();
    writeSettingsToWidgets();
    refillSendBox();
    updateClientListVisibility();

    // The display tick stops itself on its first pass if nothing is queued; traffic restarts it
    // through wakeDisplay.
    m_displayTimer.start();
    m_portTimer.start();
    // One poll right away, so the port list is filled without waiting a full poll interval.
    onRefreshAvalablePorts();
}

SerialPortWidget::~SerialPortWidget()
{
    // The controller and its sockets go after this body; they must not call back into a panel
    // that is half gone.
    m_controller->disconnect(this);
    m_logWriter->disconnect(this);
    m_reconnect->disconnect(this);
    // Disarmed so that no pending retry tries to reopen the port during destruction.
    m_reconnect->disarm();
    // Pending log text is written only when recording is on, with the same port name and header
    // that the log uses elsewhere.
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
    // Edits are forwarded as settingsChanged, except while setConnectionSettings pushes values
    // into the widget.
    connect(m_ui.connectionWidget, &ConnectionSettingsWidget::settingsEdited, this, [this] {
        if (!m_updatingUi)
            emit settingsChanged();
    });

    connect(&m_displayTimer, &QTimer::timeout, this, &SerialPortWidget::onRefreshDisplay);
    connect(&m_portTimer, &QTimer::timeout, this, &SerialPortWidget::onRefreshAvalablePorts);
    connect(&m_saveTimer, &QTimer::timeout, this, &SerialPortWidget::onSaveData);
    connect(&m_send, &SendPath::loopTick, this, &SerialPortWidget::onSendData);
    connect(m_reconnect, &AutoReconnect::statusMessage, this,
            &SerialPortWidget::showStatusMessage);
    // When a lost port comes back, the panel selects its name if one is given and returns to
    // Running without a full openConnection.
    connect(m_reconnect, &AutoReconnect::restored, this, [this](const QString &portName) {
        if (!portName.isEmpty())
            m_ui.connectionWidget->selectPort(portName);
        m_runState = Running;
    });
    connect(m_logWriter, &LogWriter::flushWanted, this, &SerialPortWidget::onSaveData);
    // After each drain the source may be resumed, once the queue has shrunk below its limit.
    connect(m_display, &ReceiveDisplay::drained, this, &SerialPortWidget::updateReceiveFlow);
    // A catch-up is skipped while paused, because paused traffic must not reach the pane until
    // resume.
    connect(m_display, &ReceiveDisplay::catchUpDue, this, [this] {
        if (m_runState != Paused)
            displayPortBuffer();
    });

    connect(m_ui.sendButton, &QPushButton::clicked, this, &SerialPortWidget::on_sendButton_clicked);
    // Panel-wide rather than window-wide: with several panels in one window a window shortcut
    // would be ambiguous and fire nowhere.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &SerialPortWidget::on_sendButton_clicked);
    }
    // qOverload picks the index-taking slot; the class also has a QString overload of
    // on_sendBox_activated.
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

    // The auto-feed options take effect at once and enable their companions.
    connect(m_ui.rxAutoFeedLine, &QAbstractButton::toggled, this,
            &SerialPortWidget::onAutoFeedEdited);
    connect(m_ui.txAutoFeedLine, &QAbstractButton::toggled, this,
            &SerialPortWidget::onAutoFeedEdited);
    connect(m_ui.sbAutoFlInterval, &QSpinBox::valueChanged, this,
            &SerialPortWidget::onAutoFeedEdited);
    connect(m_ui.cbTxLem, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SerialPortWidget::onAutoFeedEdited);

    // Display options take effect at once (the port poll copies them too).
    for (QAbstractButton *button :
         std::initializer_list<QAbstractButton *>{m_ui.asciiRadio, m_ui.hexRadio,
                                                  m_ui.displayTimeBox, m_ui.displaySendBox,
                                                  m_ui.asciiSendRaido, m_ui.hexSendRadio}) {
        // Each toggle re-reads every display option; readDisplayOptionsFromWidgets ignores toggles
        // while m_updatingUi is set.
        connect(button, &QAbstractButton::toggled, this,
                &SerialPortWidget::readDisplayOptionsFromWidgets);
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

void SerialPortWidget::onReadData()
{
    // Reads everything the current mode's connection has buffered; an empty read (for example a
    // spurious signal) does nothing.
    QByteArray bytes = m_controller->readAll(m_settings.connMode);
    if (bytes.isEmpty())
        return;
    // While paused the bytes are kept with their arrival time and are not counted yet; they are
    // counted and filtered when released.
    if (m_runState == Paused) {
        holdBytes(std::move(bytes));
        updateReceiveFlow();
        return;
    }
    recordTraffic(std::move(bytes), true, rxData::Received);
}

// Only stores the bytes and the clock time; counting, filtering and queueing wait for
// releaseHeldBytes.
void SerialPortWidget::holdBytes(QByteArray bytes)
{
    // Each read keeps the time it arrived: the display and the log stamp it with that time,
    // not with the moment of resume or close.
    m_flow.hold(std::move(bytes), LocalClock::now());
}

void SerialPortWidget::releaseHeldBytes()
{
    // takeHeld empties the held list, so each held read is recorded exactly once, in arrival order
    // and with its own time.
    std::vector<rxData> held = m_flow.takeHeld();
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
    // Each datagram is recorded separately, so each one becomes its own queue item.
    for (const UdpDatagram &datagram : datagrams)
        recordTraffic(datagram.data, true, rxData::Received);
}

void SerialPortWidget::recordTraffic(QByteArray bytes, bool count, int kind,
                                     const QDateTime &arrived)
{
    // Empty input returns before anything is counted or queued.
    if (bytes.isEmpty())
        return;
    // Only received data is counted, filtered and reported to the console here; other kinds (sent
    // data) go straight into the queue.
    if (kind == rxData::Received) {
        if (count)
            m_rxCount += quint32(bytes.size());
        // The filter is told whether the receive format is text; it may remove every byte, in
        // which case nothing is queued.
        bytes = m_flow.filtered(std::move(bytes), m_format.ReceiveMsgForamt == MsgText);
        if (bytes.isEmpty())
            return;
        reportConsoleTraffic(bytes, false);
    }
    // Held bytes carry their own arrival time; a live read gets an invalid default and is stamped
    // now.
    const QDateTime now = arrived.isValid() ? arrived : LocalClock::now();
    m_flow.enqueue(std::move(bytes), kind, now,
                   kind == rxData::Received && isDatagramMode(m_settings.connMode));
    // Flow control is re-evaluated before the display is woken, so a stream source can be paused
    // as soon as the queue passes its high-water mark.
    updateReceiveFlow();
    wakeDisplay();
}

void SerialPortWidget::reportConsoleTraffic(const QByteArray &bytes, bool isTx)
{
    // Cloud console hook: while watched, the console side renders and reports the traffic.
    if (m_cloudMonitor)
        m_console->report(bytes, isTx);
}

bool SerialPortWidget::isStreamMode() const
{
    // Serial and both TCP modes are streams that can be paused at the source; the UDP modes are
    // not.
    const int mode = m_settings.connMode;
    return mode == ConnSerial || mode == ConnTcpClient || mode == ConnTcpServer;
}

void SerialPortWidget::updateReceiveFlow()
{
    // Streams are held back at the source while the display is behind; datagrams cannot be, so
    // they are read on and bounded in the queue instead.
    const bool paused = m_controller->isReceivePaused();
    // m_flow decides the wanted pause state from the mode and the current state; the controller is
    // called only when that differs, so repeated calls don't toggle it.
    const bool wanted = m_flow.receivePausedFor(isStreamMode(), paused);
    if (wanted != paused)
        m_controller->setReceivePaused(wanted);
}

void SerialPortWidget::takeLeftoverBytes()
{
    const int mode = m_settings.connMode;
    // Only serial and TCP client are read here, and only when the controller reports bytes
    // waiting.
    if ((mode != ConnSerial && mode != ConnTcpClient) || m_controller->bytesAvailable(mode) <= 0)
        return;
    QByteArray rest = m_controller->readAll(mode);
    if (rest.isEmpty())
        return;
    // While paused, leftovers are held behind the earlier held reads; closeConnection releases all
    // of them right after this.
    if (m_runState == Paused)
        holdBytes(std::move(rest));
    else
        recordTraffic(std::move(rest), true, rxData::Received);
}

// ---------------------------------------------------------------------------------------------
// Display

void SerialPortWidget::onRefreshDisplay()
{
    // With nothing waiting (or paused) the tick sleeps until traffic wakes it: an idle panel
    // costs no wake-ups. A closed panel still shows what arrived just before its connection
    // went.
    if (m_flow.queue().isEmpty() || m_runState == Paused) {
        // Stopping here makes an idle panel cost no timer ticks; wakeDisplay starts the timer
        // again.
        m_displayTimer.stop();
        return;
    }
    // The auto-feed options are read when their widgets change (onAutoFeedEdited), not here.
    displayPortBuffer();
}

void SerialPortWidget::wakeDisplay()
{
    // An active timer already drains on its next tick; while paused the timer stays stopped.
    if (m_displayTimer.isActive() || m_runState == Paused)
        return;
    m_displayTimer.start();
    // After a quiet spell the first traffic shows as soon as the reads of this pass are in,
    // not a tick later; while traffic goes on the tick drains it as before.
    QTimer::singleShot(0, this, [this] {
        if (m_displayTimer.isActive())
            onRefreshDisplay();
    });
}

void SerialPortWidget::displayPortBuffer()
{
    // One bounded slice per tick, so a large backlog doesn't block the event loop.
    m_display->drainOnce(true);
}

void SerialPortWidget::drainAll()
{
    // Drains the whole queue at once; closeConnection uses it before the final log save.
    m_display->drainAll();
}

qint64 SerialPortWidget::removedCharacters() const
{
    return m_ui.textBrowser->removedCharacters();
}

void SerialPortWidget::clearDisplay()
{
    m_ui.textBrowser->clearText();
    // The next output is treated as starting on a fresh line.
    m_flow.render().isEndWithLineFeed = true;
    m_rxCount = 0;
    m_txCount = 0;
    // Decoder state is reset so that a partial character received before the clear is not joined
    // to new text.
    m_flow.render().resetDecoders();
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
    // Any pending reconnect is cancelled first so it can't open the port a second time.
    disarmReconnect();
    // A port named by the caller (the command line) becomes the panel's port: the one the
    // status names, the log is named after and auto-reconnect waits for.
    if (!realPortName.isEmpty() && m_ui.connectionWidget->isSerialEntrySelected())
        m_ui.connectionWidget->selectPort(realPortName);
    // The widget's pending edits are committed and copied, so the connection opens with what the
    // user sees.
    m_ui.connectionWidget->commitEdits();
    m_settings = m_ui.connectionWidget->connectionSettings();
    readSendOptionsFromWidgets();
    m_send.restartLines();
    // Asks for a stamp on the next log write.
    m_flow.render().logPendingStamp = true;

    // A fresh start resets the decoders. A resume from Paused keeps them and releases the held
    // bytes instead, since they continue the same stream.
    if (m_runState != Paused) {
        m_flow.render().resetDecoders();
        m_console->resetDecoder();
        m_displayTimer.start();
    } else {
        // The timer is started by hand because m_runState is still Paused here, and wakeDisplay
        // would not start it.
        m_displayTimer.start();
        releaseHeldBytes();
    }

    // Set before opening; the failure path sets Closed again.
    m_runState = Running;
    bool opened = false;
    switch (m_settings.connMode) {
    case ConnSerial:
        opened = m_controller->openPort(m_settings, realPortName,
                                        m_ui.connectionWidget->currentPortName(), false);
        break;
    case ConnTcpClient:
        // A new client connection is started only when none exists, and the result is not awaited;
        // this mode counts as opened either way.
        if (!m_controller->hasTcpClient()) {
            m_settings.rememberTargetHost(m_settings.targetHost);
            m_controller->start(m_settings.targetHost, quint16(m_settings.targetPort));
        }
        opened = true;
        break;
    case ConnTcpServer:
        m_controller->startServer(quint16(m_settings.targetPort));
        opened = m_controller->isOpen(ConnTcpServer);
        // The server's address replaces the name, so the log file name and later text use it.
        if (opened)
            m_settings.name = m_controller->serverAddress();
        break;
    case ConnUdpServer:
        m_controller->bindUdp(m_settings.udpServerPort);
        opened = m_controller->isOpen(ConnUdpServer);
        break;
    case ConnUdpClient:
    case ConnUdpGroup:
        // Client and group modes bind the local port, not the server port.
        m_controller->bindUdp(m_settings.udpLocalPort);
        opened = m_controller->isOpen(m_settings.connMode);
        break;
    default:
        opened = true;
        break;
    }

    // On failure the display timer is left running, so already queued bytes still drain; it stops
    // itself once the queue is empty.
    if (!opened) {
        m_runState = Closed;
        m_send.stopLoop();
        m_saveTimer.stop();
        updateReceiveFlow();
        onRefreshAvalablePorts();
        return false;
    }
    // Resolved only after a successful open, from the pattern and the connection name (the server
    // address in server mode).
    m_format.ResolvedLogFilePath = expandLogFileName(m_format.LogFilePath, m_settings.name);
    if (m_format.AutoSend) {
        applySendInterval();
        m_send.startLoop();
    } else {
        m_send.stopLoop();
    }
    m_saveTimer.start();
    updateReceiveFlow();
    onRefreshAvalablePorts();
    return true;
}

void SerialPortWidget::closeConnection()
{
    // Remembered before the state changes, so closing an already idle panel skips the drain and
    // the log save.
    const bool wasActive =
        m_runState != Closed || m_send.isLooping() || m_saveTimer.isActive();
    // What the device sent up to now belongs to the display and the log, held bytes included.
    takeLeftoverBytes();
    releaseHeldBytes();
    m_runState = Closed;
    m_send.stopLoop();
    m_saveTimer.stop();
    m_reconnect->disarm();
    m_controller->closePort(m_settings.connMode, m_ui.connectionWidget->currentPortName());
    if (wasActive) {
        // The whole queue is drained before the save, so the log gets everything received up to
        // the close.
        drainAll();
        onSaveData();
    }
    updateReceiveFlow();
    onRefreshAvalablePorts();
}

// The connection stays open: later reads are held by onReadData, and the log is saved at the
// moment of the pause.
void SerialPortWidget::pause()
{
    m_send.stopLoop();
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
    return m_controller->serialPortName();
}

void SerialPortWidget::onConnectionConfigChanged()
{
    disarmReconnect();
    // m_settings still holds the old mode here. Any change closes a non-serial connection; a
    // serial one is closed only if open, and reopened with the new settings when a serial entry is
    // still selected.
    if (m_settings.connMode != ConnSerial) {
        closeConnection();
    } else if (m_controller->isOpen(ConnSerial)) {
        closeConnection();
        if (m_ui.connectionWidget->isSerialEntrySelected())
            openConnection(QString());
    }
    // Refreshed in every branch; openConnection has already done this when it reopened.
    m_settings = m_ui.connectionWidget->connectionSettings();
    if (m_settings.connMode == ConnSerial)
        m_controller->setSerialPortName(m_settings.name);
    updateClientListVisibility();
}

void SerialPortWidget::updateClientListVisibility()
{
    const int mode = m_settings.connMode;
    m_ui.clientTw->setVisible(mode == ConnTcpServer || mode == ConnUdpServer);
}

// ---------------------------------------------------------------------------------------------
// Settings

void SerialPortWidget::setConnectionSettings(const ConnectionSettings &settings)
{
    disarmReconnect();
    m_settings = settings;
    // The guard keeps the widget's settingsEdited from being forwarded as a user change.
    m_updatingUi = true;
    m_ui.connectionWidget->setConnectionSettings(settings);
    m_updatingUi = false;
    writeSettingsToWidgets();
    // An empty name leaves the controller's serial port name as it was.
    if (m_settings.connMode == ConnSerial && !m_settings.name.isEmpty())
        m_controller->setSerialPortName(m_settings.name);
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
        // While connected the same file is kept if the pattern is unchanged and the old resolved
        // path is a real one: at least 3 characters and not the literal "NULL".
        const bool keep = format.LogFilePath == oldPattern && oldResolved.size() >= 3
                          && oldResolved != QLatin1String("NULL");
        m_format.ResolvedLogFilePath =
            keep ? oldResolved : expandLogFileName(m_format.LogFilePath, m_settings.name);
    } else if (m_format.LogSaveFlag) {
        setRecording(true);
    }
    applySendInterval();
    // Auto-send starts only while Running; turning it off stops the loop in any state.
    if (m_format.AutoSend && m_runState != Closed && m_runState != Paused)
        m_send.startLoop();
    else if (!m_format.AutoSend)
        m_send.stopLoop();
    writeSettingsToWidgets();
    refreshCounterLabels();
}

void SerialPortWidget::setSendList(const QStringList &entries)
{
    m_send.history().setEntries(entries);
    refillSendBox();
}

void SerialPortWidget::clearSendHistory()
{
    m_ui.textEdit->clear();
    m_ui.sendBox->clear();
    // Checked before clearing, so settingsChanged is emitted only when there was history to lose.
    const bool changed = !m_send.history().entries().isEmpty();
    m_send.history().clear();
    if (changed && !m_updatingUi)
        emit settingsChanged();
}

void SerialPortWidget::setSplitterSizes(const QList<int> &sizes)
{
    m_splitLayout->setSizes(sizes);
}

QList<int> SerialPortWidget::splitterSizes() const
{
    return m_splitLayout->sizes();
}

void SerialPortWidget::on_splitter_splitterMoved(int position, int index)
{
    Q_UNUSED(position);
    Q_UNUSED(index);
    const QList<int> sizes = m_ui.splitter->sizes();
    // Only the first two panes are stored; a splitter with fewer sizes leaves m_format as it was.
    if (sizes.size() >= 2) {
        m_format.SplitterLeft = sizes.at(0);
        m_format.SplitterRight = sizes.at(1);
    }
}

void SerialPortWidget::writeSettingsToWidgets()
{
    // The previous guard value is saved and restored, so a nested call doesn't clear an outer
    // caller's guard.
    const bool wasUpdating = std::exchange(m_updatingUi, true);
    PanelFormBinding::showFormat(m_ui, m_format);
    m_updatingUi = wasUpdating;
    // Called after the guard is restored; writeAutoFeedToWidgets sets the guard again on its own.
    writeAutoFeedToWidgets();
}

void SerialPortWidget::onAutoFeedEdited()
{
    if (m_updatingUi)
        return;
    // The options are read back and then shown again, so the companion widgets are enabled or
    // disabled to match the new values.
    PanelFormBinding::readAutoFeed(m_ui, m_format);
    writeAutoFeedToWidgets();
}

void SerialPortWidget::writeAutoFeedToWidgets()
{
    const bool wasUpdating = std::exchange(m_updatingUi, true);
    PanelFormBinding::showAutoFeed(m_ui, m_format);
    m_updatingUi = wasUpdating;
}

void SerialPortWidget::readDisplayOptionsFromWidgets()
{
    if (!m_updatingUi)
        PanelFormBinding::readDisplayOptions(m_ui, m_format);
}

void SerialPortWidget::readSendOptionsFromWidgets()
{
    // The loop interval is re-applied only when readSendOptions returns true, and never during the
    // panel's own widget updates.
    if (!m_updatingUi && PanelFormBinding::readSendOptions(m_ui, m_format))
        applySendInterval();
}

void SerialPortWidget::applySendInterval()
{
    m_send.setLoopInterval(m_format.SendInterval);
}
