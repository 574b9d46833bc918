// The port panel's poll of its transport, its status bar, its errors and auto-reconnect, and
// its log file.
#include "panel/serialportwidget.h"

#include "connection/connectioncontroller.h"
#include "logging/lognaming.h"
#include "logging/logwriter.h"
#include "panel/autoreconnect.h"
#include "panel/connectionsettingswidget.h"
#include "panel/elidingstatuslabel.h"
#include "panel/portlistcache.h"
#include "panel/portstatustext.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

// ---------------------------------------------------------------------------------------------
// Port poll and status

void SerialPortWidget::onRefreshAvalablePorts()
{
    // Port names come from PortListCache, which is given the poll interval.
    const QStringList names = PortListCache::names(m_portTimer.interval());

    // A port counts as lost only when auto-reconnect is on, the serial panel is not Closed and not
    // already waiting, the port is open, and its name has left the list. Leftover bytes are taken
    // before the close, and onSerialPortLost then drains them and arms the reconnect.
    if (m_reconnect->isEnabled() && m_runState != Closed && m_settings.connMode == ConnSerial
        && !m_reconnect->isWaitingForPort() && m_controller->isOpen(ConnSerial)
        && !names.contains(m_settings.name)) {
        takeLeftoverBytes();
        m_controller->closePort(ConnSerial, m_settings.name);
        onSerialPortLost();
    }

    // The joined names serve as a change signature, so the port list is refilled only on a change.
    // In serial mode the configured port is selected again after the refill.
    const QString signature = names.join(QString());
    if (signature != m_portSignature) {
        m_portSignature = signature;
        m_ui.connectionWidget->fillPortList();
        if (m_settings.connMode == ConnSerial)
            m_ui.connectionWidget->selectPort(m_settings.name);
    }

    refreshStatus();
    refreshCounterLabels();
    readDisplayOptionsFromWidgets();
    reportDrops();
}

void SerialPortWidget::refreshStatus()
{
    // The poll's one change of state: what the transport says now. The texts follow from it.
    const TransportStatus transport = m_controller->status(m_settings.connMode);
    m_runState = polledRunState(m_settings.connMode, transport, m_runState);
    const PanelStatusView view = panelStatusView(m_settings.connMode, transport, m_runState,
                                                 m_ui.connectionWidget->currentPortName());
    // An empty state text keeps the label's previous text.
    if (!view.state.isEmpty())
        m_ui.stateLabel->setStatus(view.state);
    // The button reads Open until the transport can send.
    m_ui.sendButton->setText(view.sendReady ? tr("Send") : tr("Open"));
}

void SerialPortWidget::onRefreshTcpServerDisplay()
{
    refreshStatus();
}

void SerialPortWidget::onRefreshUdpClientDisplay()
{
    refreshStatus();
}

void SerialPortWidget::refreshCounterLabels()
{
    // Hidden (the window shows the counters of a single panel), the labels wait: a new text
    // asks every layout up to the window to run again, ten times a second while a device talks.
    if (m_ui.statusbar->isHidden())
        return;
    m_ui.rxLabel->setStatus(rxText());
    m_ui.txLabel->setStatus(txText());
    m_ui.logLabel->setText(logText());
    m_ui.logLabel->setToolTip(m_format.LogSaveFlag ? m_format.ResolvedLogFilePath : QString());
}

void SerialPortWidget::reportDrops()
{
    const qint64 dropped = m_flow.queue().droppedBytes();
    // droppedBytes is a running total, so only growth past the last reported value is announced.
    // For example, with 1000 reported and 1500 now, a message shows 1500.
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
    return m_rxText.text(PortStatusText::rxCountPattern(), m_rxCount);
}

QString SerialPortWidget::txText() const
{
    return m_txText.text(PortStatusText::txCountPattern(), m_txCount);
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
    // Labels skipped while hidden are brought up to date on show.
    if (visible)
        refreshCounterLabels();
}

void SerialPortWidget::changeConnState()
{
    showPeers(m_controller->peerKeys(ConnTcpServer));
}

void SerialPortWidget::changeUdpConnState()
{
    showPeers(m_controller->peerKeys(ConnUdpServer));
}

void SerialPortWidget::showPeers(const QStringList &keys)
{
    // After a rebuild nothing is selected, so selectedClientRow returns -1 until the user picks a
    // row.
    m_ui.clientTw->clear();
    for (const QString &key : keys)
        new QTreeWidgetItem(m_ui.clientTw, {key});
    m_ui.clientTw->setCurrentItem(nullptr);
    m_ui.clientTw->clearSelection();
}

int SerialPortWidget::selectedClientRow() const
{
    QTreeWidgetItem *item = m_ui.clientTw->currentItem();
    // A current item that is not selected counts as no selection.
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
    // The reconnect logic is told whether the panel was meant to be running.
    m_reconnect->connectionFailed(m_runState != Closed);
}

void SerialPortWidget::setAutoReconnect(bool on)
{
    m_reconnect->setEnabled(on);
}

void SerialPortWidget::setPollIntervals(int portPollMs, int reconnectMs)
{
    m_portTimer.setInterval(portPollMs);
    m_reconnect->setIntervalMs(reconnectMs);
}

bool SerialPortWidget::autoReconnect() const
{
    return m_reconnect->isEnabled();
}

bool SerialPortWidget::isReconnecting() const
{
    return m_reconnect->isWaitingForPort();
}

void SerialPortWidget::disarmReconnect()
{
    m_reconnect->disarm();
}

void SerialPortWidget::onSerialPortLost()
{
    // Everything read before the loss goes to the display and the log now.
    drainAll();
    m_reconnect->serialPortLost(m_runState != Closed);
}

void SerialPortWidget::disconnectTcpClient()
{
    drainAll();
    m_reconnect->tcpConnectionLost(m_runState != Closed);
}

void SerialPortWidget::onReconnectTick()
{
    m_reconnect->attempt();
}

// ---------------------------------------------------------------------------------------------
// Logging

void SerialPortWidget::onSaveData()
{
    QString error;
    // On failure the writer's message is shown, or a default text if it gave none.
    if (saveLog(&error))
        return;
    // Not modal: a box from a timer must not run a nested event loop under the panel's feet.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Warning"),
                                error.isEmpty() ? tr("Please input correct log file name!")
                                                : error,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("logWarningBox"));
    // The box deletes itself when closed; open() shows it without waiting for an answer.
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
    // A resolved path shorter than 3 characters, or the text NULL, is treated as unset and
    // expanded from LogFilePath and the port name.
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
    const TransportStatus port = m_controller->status(ConnSerial);
    // Only serial panels get a header; for example, at 115200 baud it reads "Port Name: <name>\n
    // Baudrate: 115200\n\n".
    return QStringLiteral("Port Name: ") + port.portName + QStringLiteral("\n Baudrate: ")
           + QString::number(port.baudRate) + QStringLiteral("\n\n");
}
