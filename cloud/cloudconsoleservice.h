#pragma once

#include "cloud/consoleeventqueue.h"
#include "cloud/consoleport.h"
#include "cloud/recentcommandids.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

// The cloud console of this device: keeps it present on the service (heartbeats), polls for
// remote commands and runs them on the panels within the permissions the user granted, posts
// their results, and while a viewer watches uploads port snapshots and the panels' traffic.
// Stops itself when the monthly upload quota is used up.
class CloudConsoleService : public QObject
{
    Q_OBJECT
public:
    using PanelProvider = std::function<QList<ConsolePort *>()>;
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    struct Intervals
    {
        int heartbeatMs = 20000;
        std::array<int, 4> pollMs{2000, 5000, 10000, 30000}; // slowing down while nobody watches
        int uploadMs = 2000;
        int snapshotMs = 60000;
    };
    static constexpr int PollLimit = 16;
    static constexpr int ResultAttempts = 3;

    explicit CloudConsoleService(QObject *parent = nullptr);

    void setCid(const QString &cid) { m_cid = cid; }
    QString cid() const { return m_cid; }
    // 32 lower-case hex digits, new for every run of the program.
    QString sessionId() const { return m_sessionId; }
    void setPanelProvider(const PanelProvider &provider) { m_provider = provider; }

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setAllowRemoteSend(bool allow) { m_allowSend = allow; }
    bool allowRemoteSend() const { return m_allowSend; }
    void setAllowPortControl(bool allow) { m_allowPortControl = allow; }
    bool allowPortControl() const { return m_allowPortControl; }
    bool isWatching() const { return m_watching; }

    // Connects the panel's traffic (once) and tells it whether it is watched right now.
    void attachPanel(ConsolePort *port);
    void detachPanel(ConsolePort *port);

    int pollStep() const { return m_pollStep; }
    int pollInterval() const { return m_pollTimer.interval(); }
    bool isUploading() const { return m_uploadTimer.isActive(); }
    const ConsoleEventQueue &queue() const { return m_queue; }
    quint64 eventSequence() const { return m_sequence; }
    int pendingResults() const { return int(m_pendingResults.size()); }

    // Tests: shorter timers and a fixed clock.
    void setIntervalsForTests(const Intervals &intervals);
    // The timers a new service starts with: the defaults, unless VTX_CONSOLE_INTERVALS_MS holds
    // "heartbeat,poll,upload,snapshot" in milliseconds (poll for every step), which lets tests
    // of the whole program run the console faster. A malformed value is ignored.
    static Intervals startIntervals();
    void setClockForTests(const Clock &clock) { m_clock = clock; }

public slots:
    void onHeartbeatTick();
    void onPollTick();
    void onUploadTick();
    void onConsoleResponse(const QJsonObject &response);
    void onPortTraffic(const QString &portKey, bool isTx, const QString &text);

signals:
    void stoppedItself(const QString &reason);
    void watchingChanged(bool watching);

private:
    struct PendingResult
    {
        QJsonObject body;
        int attempts = 1;
    };

    bool passesGuard();
    void sendHeartbeat();
    void sendPoll();
    void uploadSnapshot();
    void applyWatching(bool watching);
    void setPanelsWatched(bool watched);
    void stopForQuota();
    void execute(const QJsonObject &command);
    void runPortCommand(const QString &id, const QString &command, ConsolePort *port,
                        const QJsonObject &payload);
    void postResult(const QString &commandId, const ConsolePort::Result &result);
    QList<ConsolePort *> ports() const;

    QString m_cid;
    QString m_sessionId;
    PanelProvider m_provider;
    Clock m_clock;
    Intervals m_intervals;
    bool m_enabled = false;
    bool m_allowSend = false;
    bool m_allowPortControl = false;
    bool m_watching = false;
    int m_notWatchingCount = 0;
    int m_pollStep = 0;
    RecentCommandIds m_seenIds;
    ConsoleEventQueue m_queue;
    quint64 m_sequence = 0;
    QMap<QString, PendingResult> m_pendingResults;

    QTimer m_heartbeatTimer;
    QTimer m_pollTimer;
    QTimer m_uploadTimer;
    QTimer m_snapshotTimer;
};
