#pragma once

#include "connection/connectionsettings.h"
#include "panel/panelstatus.h"
#include "panel/portstatustext.h"
#include "panel/receiveflow.h"
#include "panel/sendpath.h"
#include "panel/serialportwidgetform.h"
#include "settings/formatsetting.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class AutoReconnect;
class ConnectionController;
class LogWriter;
class PanelConsole;
class PanelSplitLayout;
class QPoint;
class ReceiveDisplay;

// One port panel: one connection with its own settings, receive pane, send editor and status
// bar. The panel wires small units together and keeps the run state:
//  - ConnectionController: the transport (open, read, send, peers, status);
//  - ReceiveFlow and ReceiveDisplay: the traffic queue with its back-pressure, drained into the
//    pane and the log in bounded slices;
//  - SendPath: frames, history, the send loop and line by line;
//  - AutoReconnect: reopening a lost serial port or TCP connection;
//  - panelStatusView/polledRunState: the status texts and the poll's state change;
//  - PanelSplitLayout and PanelFormBinding: the panel's proportions and its option widgets.
class SerialPortWidget : public QWidget
{
    Q_OBJECT
public:
    enum RunState : int {
        Running = PanelRun::Running,
        Paused = PanelRun::Paused,
        Closed = PanelRun::Closed
    };

    // Drain slices and flow-control limits.
    static constexpr int DisplayIntervalMs = 20;
    static constexpr int DrainBudgetMs = ReceiveFlow::DrainBudgetMs;
    static constexpr qint64 QueueHighWaterBytes = ReceiveFlow::QueueHighWaterBytes;
    static constexpr qint64 QueueLowWaterBytes = ReceiveFlow::QueueLowWaterBytes;
    static constexpr qint64 DatagramQueueLimitBytes = ReceiveFlow::DatagramQueueLimitBytes;

    explicit SerialPortWidget(int panelNumber = 0, QWidget *parent = nullptr);
    ~SerialPortWidget() override;

    int panelNumber() const { return m_panelNumber; }
    void setPanelNumber(int number) { m_panelNumber = number; }

    // Lifecycle.
    bool openConnection(const QString &realPortName = QString());
    void closeConnection();
    void pause();
    void clearDisplay();
    bool isOpen() const;
    int runState() const { return m_runState; }
    QString portKey() const;

    // Settings, copied whole.
    ConnectionSettings connectionSettings() const { return m_settings; }
    void setConnectionSettings(const ConnectionSettings &settings);
    FormatSetting formatSetting() const { return m_format; }
    void setFormatSetting(const FormatSetting &format);
    QStringList sendList() const { return m_send.history().entries(); }
    void setSendList(const QStringList &entries);
    void clearSendHistory();

    // Logging (the main window's Log Recording and View Current Data Log).
    bool isRecording() const { return m_format.LogSaveFlag; }
    void setRecording(bool on);
    QString currentLogFilePath() const { return m_format.ResolvedLogFilePath; }
    // Writes the pending log text now; false with the writer's message on failure.
    bool saveLog(QString *errorMessage = nullptr);

    // Counters and the status bar texts the main window mirrors.
    quint32 rxCount() const { return m_rxCount; }
    quint32 txCount() const { return m_txCount; }
    QString statusText() const;
    QString rxText() const;
    QString txText() const;
    QString logText() const;
    void showStatusMessage(const QString &message, int timeoutMs);
    void setStatusBarVisible(bool visible);

    // The last controller error; the main window shows it once and clears the flag.
    bool hasPendingError() const { return m_errorPending; }
    QString lastError() const { return m_lastError; }
    void clearPendingError() { m_errorPending = false; }

    // Settings pane | data area, taken as proportions (the stored 10000:50000 is 1:5) of the
    // panel's width once it has one; the settings pane then gets at least its contents' width.
    // (0, 100) collapses the settings pane at once.
    void setSplitterSizes(const QList<int> &sizes);
    QList<int> splitterSizes() const;

    // The period the send loop runs at.
    int loopIntervalMs() const { return m_send.loopIntervalMs(); }

    void setAutoReconnect(bool on);
    // How often the port list is polled and a lost connection is tried again (1 s and
    // AutoReconnect::IntervalMs unless a test wants them shorter).
    void setPollIntervals(int portPollMs, int reconnectMs);
    bool autoReconnect() const;
    bool isReconnecting() const;

    void setCloudMonitor(bool on) { m_cloudMonitor = on; }
    bool cloudMonitor() const { return m_cloudMonitor; }

    // The serial port's name as the controller holds it.
    QString serialPortName() const;
    // Hands one frame to the connection of the current mode.
    void sendData(const QByteArray &frame);
    // Sends a ready frame that did not come from the editor (a remote command): no history and
    // no send options, but counted in Tx and shown as sent data like a local send.
    void sendFrame(const QByteArray &frame);

    // The panel as the cloud console sees it (snapshot, remote operations, watched traffic).
    PanelConsole *console() const { return m_console; }
    // True while the panel writes its own settings into its widgets.
    bool isApplyingSettings() const { return m_updatingUi; }

    ConnectionController *controller() const { return m_controller; }
    const SerialPortWidgetForm &form() const { return m_ui; }
    // Bytes waiting for the display, and UDP bytes dropped because the queue was full.
    qint64 queuedBytes() const { return m_flow.backlog(); }
    qint64 droppedBytes() const { return m_flow.queue().droppedBytes(); }
    // Received datagrams the queue holds at most, in bytes; beyond, they are dropped and counted.
    void setDatagramQueueLimit(qint64 bytes) { m_flow.setDatagramLimit(bytes); }
    // Characters trimmed from the front of the receive pane since creation.
    qint64 removedCharacters() const;
    // Whether the display tick runs: only while traffic waits for the pane.
    bool isDisplayTicking() const { return m_displayTimer.isActive(); }

signals:
    void settingsChanged();
    void consoleTraffic(const QString &portKey, bool isTx, const QString &text);
    // Every failure the controller reports (also kept as lastError()).
    void errorOccurred(const QString &message);

public slots:
    void onReadData();
    void onSendData();
    void onSaveData();
    void onRefreshDisplay();
    void onRefreshAvalablePorts();
    void onRefreshTcpServerDisplay();
    void onRefreshUdpClientDisplay();
    void displayPortBuffer();
    void readUdpSocket();
    void disconnectTcpClient();
    void changeConnState();
    void changeUdpConnState();
    void onSerialPortLost();
    void onReconnectTick();
    void disarmReconnect();
    void on_sendButton_clicked();
    void handleNewMessage(const QString &peer);
    void on_sendBox_activated(const QString &text);
    void on_autoSendBox_clicked();
    void onConnectionConfigChanged();
    void on_sendIntervelSB_valueChanged(int value);
    void on_splitter_splitterMoved(int position, int index);
    void on_cbLinebyLine_stateChanged(int state);
    void on_sendChecksumBox_activated(int index);
    void on_sendBox_activated(int index);
    void onReceiveContextMenuRequested(const QPoint &position);
    QString currentRealPortName() const;

private:
    void buildConnections();
    // arrived: when the bytes came (held bytes are recorded later); invalid means now.
    void recordTraffic(QByteArray bytes, bool count, int kind,
                       const QDateTime &arrived = QDateTime());
    void holdBytes(QByteArray bytes);
    void releaseHeldBytes();
    void reportConsoleTraffic(const QByteArray &bytes, bool isTx);
    void drainAll();
    void updateReceiveFlow();
    bool isStreamMode() const;
    void takeLeftoverBytes();
    QByteArray prepareSend(const QString &text, SendPath::Origin origin);
    bool needsOpenBeforeSend() const;
    int selectedClientRow() const;
    void readSendOptionsFromWidgets();
    void readDisplayOptionsFromWidgets();
    void writeSettingsToWidgets();
    void writeAutoFeedToWidgets();
    void onAutoFeedEdited();
    void wakeDisplay();
    void refillSendBox();
    void refreshStatus();
    void showPeers(const QStringList &keys);
    void refreshCounterLabels();
    void reportDrops();
    void updateClientListVisibility();
    void applySendInterval();
    QString logPortName() const;
    QString logConnectionHeader() const;
    void onControllerError(const QString &message);
    void onTyped(const QString &text);

    SerialPortWidgetForm m_ui;
    ConnectionController *m_controller = nullptr;
    LogWriter *m_logWriter = nullptr;
    PanelConsole *m_console = nullptr;
    AutoReconnect *m_reconnect = nullptr;
    ReceiveDisplay *m_display = nullptr;
    PanelSplitLayout *m_splitLayout = nullptr;

    int m_panelNumber = 0;
    ConnectionSettings m_settings;
    FormatSetting m_format;
    int m_runState = Closed;
    quint32 m_rxCount = 0;
    mutable PortStatusText::CountText m_rxText;
    mutable PortStatusText::CountText m_txText;
    quint32 m_txCount = 0;

    ReceiveFlow m_flow;
    SendPath m_send;

    QString m_lastError;
    bool m_errorPending = false;
    bool m_cloudMonitor = false;
    bool m_updatingUi = false;
    QString m_portSignature;
    qint64 m_reportedDrops = 0;

    QTimer m_displayTimer;
    QTimer m_portTimer;
    QTimer m_saveTimer;
};
