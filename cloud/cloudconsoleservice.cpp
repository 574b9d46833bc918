/*
 * Runs the cloud console. Four timers drive it. The heartbeat timer announces this device and
 * session. The poll timer fetches commands and resends unacknowledged results. While a viewer
 * watches, the upload timer sends queued panel traffic and the snapshot timer sends port states.
 * Every outgoing request first passes passesGuard. Service replies arrive through
 * onConsoleResponse: they switch watching on or off, update the upload quota and feed commands to
 * execute. execute checks permissions, the session and the target port, then acts on a panel and
 * posts the outcome through postResult.
 */
#include "cloud/cloudconsoleservice.h"

#include "cloud/accountsession.h"
#include "cloud/cloudlog.h"
#include "cloud/consolepayload.h"
#include "cloud/networkservices.h"

#include <QDateTime>
#include <QHostInfo>
#include <QJsonArray>
#include <QUuid>

#include <limits>

namespace {
const QLatin1String sendTextCommand("send_text");
const QLatin1String sendHexCommand("send_hex");
const QLatin1String openCommand("open_port");
const QLatin1String closeCommand("close_port");
const QLatin1String configCommand("set_port_config");

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// A JSON number as a 64-bit integer, truncated; values beyond the range are clamped rather than
// converted with undefined results.
qint64 truncatedInteger(double value)
{
    // This double is exactly 2^63, so any value at or above it would not fit in qint64 and is
    // clamped.
    constexpr double limit = 9223372036854775807.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}
} // namespace

CloudConsoleService::CloudConsoleService(QObject *parent)
    : QObject(parent)
    , m_sessionId(QUuid::createUuid().toString(QUuid::Id128))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &CloudConsoleService::onHeartbeatTick);
    connect(&m_pollTimer, &QTimer::timeout, this, &CloudConsoleService::onPollTick);
    connect(&m_uploadTimer, &QTimer::timeout, this, &CloudConsoleService::onUploadTick);
    connect(&m_snapshotTimer, &QTimer::timeout, this, &CloudConsoleService::uploadSnapshot);
    connect(NetworkServices::instance(), &NetworkServices::consoleResponse, this,
            &CloudConsoleService::onConsoleResponse);
    setIntervalsForTests(startIntervals());
}

// For example, "100,200,300,400" gives a 100 ms heartbeat, 200 ms for all four poll steps, 300 ms
// upload and 400 ms snapshot. An unset variable splits into one element and yields the defaults.
CloudConsoleService::Intervals CloudConsoleService::startIntervals()
{
    Intervals intervals;
    const QStringList values =
        qEnvironmentVariable("VTX_CONSOLE_INTERVALS_MS").split(QLatin1Char(','));
    if (values.size() != 4)
        return intervals;
    std::array<int, 4> ms{};
    for (size_t i = 0; i < ms.size(); ++i) {
        bool ok = false;
        ms[i] = values.at(int(i)).trimmed().toInt(&ok);
        if (!ok || ms[i] <= 0)
            return intervals;
    }
    intervals.heartbeatMs = ms[0];
    intervals.pollMs.fill(ms[1]);
    intervals.uploadMs = ms[2];
    intervals.snapshotMs = ms[3];
    return intervals;
}

void CloudConsoleService::setIntervalsForTests(const Intervals &intervals)
{
    m_intervals = intervals;
    m_heartbeatTimer.setInterval(intervals.heartbeatMs);
    // Keeps the current backoff step, so a change in the middle of a backoff applies that step's
    // new interval.
    m_pollTimer.setInterval(intervals.pollMs[size_t(m_pollStep)]);
    m_uploadTimer.setInterval(intervals.uploadMs);
    m_snapshotTimer.setInterval(intervals.snapshotMs);
}

QList<ConsolePort *> CloudConsoleService::ports() const
{
    return m_provider ? m_provider() : QList<ConsolePort *>();
}

void CloudConsoleService::attachPanel(ConsolePort *port)
{
    // UniqueConnection keeps a repeated attach from delivering each traffic line twice. A new
    // panel is watched only while the console is both enabled and watched.
    connect(port, &ConsolePort::consoleTraffic, this, &CloudConsoleService::onPortTraffic,
            Qt::UniqueConnection);
    port->setWatched(m_enabled && m_watching);
}

void CloudConsoleService::detachPanel(ConsolePort *port)
{
    disconnect(port, &ConsolePort::consoleTraffic, this, &CloudConsoleService::onPortTraffic);
    port->setWatched(false);
}

void CloudConsoleService::setPanelsWatched(bool watched)
{
    for (ConsolePort *port : ports())
        port->setWatched(watched);
}

// ---------------------------------------------------------------------------------------------
// Switching on and off

void CloudConsoleService::setEnabled(bool enabled)
{
    // Returning early on no change keeps a repeated enable from resetting the backoff and
    // resending.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // Enabling restarts polling at the fastest step. The immediate heartbeat and poll avoid
        // waiting one full interval.
        m_pollStep = 0;
        m_pollTimer.setInterval(m_intervals.pollMs[0]);
        m_heartbeatTimer.start();
        m_pollTimer.start();
        if (passesGuard()) {
            sendHeartbeat();
            sendPoll();
        }
        return;
    }
    m_heartbeatTimer.stop();
    m_pollTimer.stop();
    m_uploadTimer.stop();
    m_snapshotTimer.stop();
    // Switching off also ends watching and drops queued traffic and unsent results. m_seenIds is
    // kept, so a command already run is not run again after re-enabling.
    if (m_watching) {
        m_watching = false;
        setPanelsWatched(false);
        emit watchingChanged(false);
    }
    m_notWatchingCount = 0;
    m_queue.clear();
    m_pendingResults.clear();
}

bool CloudConsoleService::passesGuard()
{
    // Nothing is sent before setCid. When not signed in, this asks for a token refresh, which the
    // session throttles, and skips this round; a later tick retries.
    if (!m_enabled || m_cid.isEmpty())
        return false;
    AccountSession *session = AccountSession::instance();
    if (!session->isSignedIn()) {
        session->requestRefresh(m_cid);
        return false;
    }
    return true;
}

void CloudConsoleService::stopForQuota()
{
    // Disabling clears the queue, so traffic that did not fit the quota is discarded.
    setEnabled(false);
    emit stoppedItself(
        tr("Cloud Console stopped: monthly traffic quota used up. Please top up to continue."));
}

// ---------------------------------------------------------------------------------------------
// Ticks and uploads

void CloudConsoleService::sendHeartbeat()
{
    NetworkServices::instance()->consoleHeartbeat(
        AccountSession::instance()->accessToken(),
        QJsonObject{{QStringLiteral("cid"), m_cid},
                    {QStringLiteral("session_id"), m_sessionId},
                    {QStringLiteral("version"), NetworkServices::clientVersion()},
                    {QStringLiteral("hostname"), QHostInfo::localHostName()}});
}

void CloudConsoleService::sendPoll()
{
    NetworkServices::instance()->pollConsoleCommands(AccountSession::instance()->accessToken(),
                                                     m_cid, PollLimit);
}

void CloudConsoleService::onHeartbeatTick()
{
    if (passesGuard())
        sendHeartbeat();
}

void CloudConsoleService::onPollTick()
{
    if (!passesGuard())
        return;
    const QString token = AccountSession::instance()->accessToken();
    // An entry stays until a reply acknowledges its command_id. postResult counts the first
    // attempt, so each tick resends it, up to attempt 3, and the tick after that drops it
    // unacknowledged.
    for (auto it = m_pendingResults.begin(); it != m_pendingResults.end();) {
        if (it->attempts >= ResultAttempts) {
            it = m_pendingResults.erase(it);
            continue;
        }
        ++it->attempts;
        NetworkServices::instance()->postCommandResult(token, it.key(), it->body);
        ++it;
    }
    sendPoll();
    // Unwatched polls back off one step per tick: 2000, 5000, 10000, then 30000 ms, where they
    // stay. applyWatching(true) returns to step 0.
    if (!m_watching) {
        m_pollStep = qMin(m_pollStep + 1, int(m_intervals.pollMs.size()) - 1);
        m_pollTimer.setInterval(m_intervals.pollMs[size_t(m_pollStep)]);
    }
}

void CloudConsoleService::onPortTraffic(const QString &portKey, bool isTx, const QString &text)
{
    // Traffic that arrives while nobody watches is not queued.
    if (!m_watching)
        return;
    m_queue.add(portKey, isTx, text, m_clock());
}

void CloudConsoleService::onUploadTick()
{
    if (m_queue.isEmpty() || !passesGuard())
        return;
    const AccountSession::Quota &quota = AccountSession::instance()->quota();
    // The quota is checked against the whole queue, not just the next batch. If 10000 bytes are
    // queued and 8000 remain, the console stops, even though one batch takes at most 8192 bytes.
    if (quota.valid && quota.enforced && m_queue.bytes() > quota.upRemaining) {
        stopForQuota();
        return;
    }
    // takeBatch advances m_sequence for every event it takes out, whatever happens to the request.
    const QJsonArray batch = m_queue.takeBatch(&m_sequence);
    NetworkServices::instance()->postConsoleEvents(
        AccountSession::instance()->accessToken(),
        QJsonObject{{QStringLiteral("cid"), m_cid}, {QStringLiteral("events"), batch}});
}

void CloudConsoleService::uploadSnapshot()
{
    if (!passesGuard())
        return;
    QJsonArray snapshots;
    for (const ConsolePort *port : ports())
        snapshots.append(port->snapshot());
    NetworkServices::instance()->consolePortSnapshot(
        AccountSession::instance()->accessToken(),
        QJsonObject{{QStringLiteral("cid"), m_cid},
                    {QStringLiteral("session_id"), m_sessionId},
                    {QStringLiteral("ports"), snapshots}});
}

// ---------------------------------------------------------------------------------------------
// Replies

void CloudConsoleService::onConsoleResponse(const QJsonObject &response)
{
    if (!m_enabled)
        return;
    const QString replyCid = text(response, "cid");
    // A reply without a cid is accepted; one for another cid is ignored.
    if (!replyCid.isEmpty() && replyCid != m_cid)
        return;
    // Failed replies only matter for quota_exceeded. Other failures leave state untouched, and
    // pending results are retried on the next poll tick.
    if (!response.value(QLatin1String("status")).toBool()) {
        if (text(response, "code") == QLatin1String("quota_exceeded")) {
            qCDebug(lcCloud) << "[CloudConsoleService] quota exceeded";
            stopForQuota();
        }
        return;
    }

    const QString acknowledged = text(response, "command_id");
    if (!acknowledged.isEmpty())
        m_pendingResults.remove(acknowledged);
    const QJsonValue remaining = response.value(QLatin1String("up_remaining"));
    if (remaining.isDouble()) {
        AccountSession *session = AccountSession::instance();
        // The enforced flag is carried over unchanged; only the remaining upload bytes come from
        // the reply.
        session->setUploadRemaining(truncatedInteger(remaining.toDouble()),
                                    session->quota().enforced);
    }
    const QJsonValue watching = response.value(QLatin1String("watching"));
    // Watching is applied before the commands run, so a snapshot they upload goes out under the
    // new state.
    if (watching.isBool())
        applyWatching(watching.toBool());
    const QJsonArray commands = response.value(QLatin1String("commands")).toArray();
    for (const QJsonValue &command : commands) {
        // A command may end in a quota stop that switches the console off.
        if (!m_enabled)
            break;
        execute(command.toObject());
    }
}

void CloudConsoleService::applyWatching(bool watching)
{
    // Every "watching" reply resets the backoff, even when watching was already on.
    if (watching) {
        m_notWatchingCount = 0;
        m_pollStep = 0;
        m_pollTimer.setInterval(m_intervals.pollMs[0]);
        if (m_watching)
            return;
        m_watching = true;
        setPanelsWatched(true);
        m_uploadTimer.start();
        uploadSnapshot();
        m_snapshotTimer.start();
        emit watchingChanged(true);
        return;
    }
    if (!m_watching)
        return;
    // Watching ends only after two "not watching" replies in a row; a single one is ignored. A
    // "watching" reply in between resets the count.
    if (++m_notWatchingCount < 2)
        return;
    // The panels hand over what they still hold before the last batch goes out.
    setPanelsWatched(false);
    m_watching = false;
    m_notWatchingCount = 0;
    onUploadTick();
    m_uploadTimer.stop();
    m_snapshotTimer.stop();
    m_queue.clear();
    emit watchingChanged(false);
}

// ---------------------------------------------------------------------------------------------
// Commands

void CloudConsoleService::execute(const QJsonObject &command)
{
    const QString id = text(command, "command_id");
    // A command without an id is ignored. A command runs only when m_seenIds.remember accepts its
    // id, so a command delivered by several polls runs once and posts one result.
    if (id.isEmpty() || !m_seenIds.remember(id))
        return;
    const QString name = text(command, "command");
    const bool isSend = name == sendTextCommand || name == sendHexCommand;
    const bool isControl = name == openCommand || name == closeCommand || name == configCommand;

    // request_snapshot needs no permission, session match or port, and always reports success.
    if (name == QLatin1String("request_snapshot")) {
        uploadSnapshot();
        postResult(id, ConsolePort::Result::success());
        return;
    }
    // Permission checks come before the unsupported-command check, so a disallowed send is
    // answered "permission_denied" even when its session or port would not match.
    if (isSend && !m_allowSend) {
        postResult(id, ConsolePort::Result::failure(QStringLiteral("permission_denied"),
                                                    QStringLiteral("remote send is disabled on the device")));
        return;
    }
    if (isControl && !m_allowPortControl) {
        postResult(id, ConsolePort::Result::failure(
                           QStringLiteral("permission_denied"),
                           QStringLiteral("remote port control is disabled on the device")));
        return;
    }
    if (!isSend && !isControl) {
        postResult(id, ConsolePort::Result::failure(QStringLiteral("internal_error"),
                                                    QStringLiteral("unsupported command: %1").arg(name)));
        return;
    }
    // The command must name this run's session id, so commands addressed to an earlier run of the
    // program fail with "session_mismatch".
    if (text(command, "session_id") != m_sessionId) {
        postResult(id, ConsolePort::Result::failure(QStringLiteral("session_mismatch")));
        return;
    }
    const QString portKey = text(command, "port_key");
    ConsolePort *port = nullptr;
    for (ConsolePort *candidate : ports()) {
        if (candidate->portKey() == portKey) {
            port = candidate;
            break;
        }
    }
    if (!port) {
        postResult(id, ConsolePort::Result::failure(QStringLiteral("port_not_found")));
        return;
    }
    const QJsonObject payload = command.value(QLatin1String("payload")).toObject();
    if (isSend) {
        const QByteArray bytes = consoleSendBytes(name, payload);
        // consoleSendBytes returns nothing for empty text without a line ending, or for hex that
        // yields no bytes.
        if (bytes.isEmpty()) {
            postResult(id, ConsolePort::Result::failure(QStringLiteral("internal_error"),
                                                        QStringLiteral("empty payload")));
            return;
        }
        ConsolePort::Result result = port->remoteSend(bytes);
        // Only the ok flag and error code of a send are reported; the port's message is dropped.
        result.message.clear();
        postResult(id, result);
        return;
    }
    runPortCommand(id, name, port, payload);
}

void CloudConsoleService::runPortCommand(const QString &id, const QString &command,
                                         ConsolePort *port, const QJsonObject &payload)
{
    ConsolePort::Result result;
    // execute routes only the three control names here, so the else branch handles
    // set_port_config.
    if (command == openCommand)
        result = port->remoteOpen();
    else if (command == closeCommand)
        result = port->remoteClose();
    else
        result = port->remoteSetSerialParameters(payload);
    postResult(id, result);
    // A fresh snapshot follows every port control, so viewers see the new open state or settings.
    uploadSnapshot();
}

void CloudConsoleService::postResult(const QString &commandId, const ConsolePort::Result &result)
{
    QJsonObject body{{QStringLiteral("cid"), m_cid},
                     {QStringLiteral("status"),
                      result.ok ? QStringLiteral("succeeded") : QStringLiteral("failed")}};
    if (!result.errorCode.isEmpty())
        body.insert(QStringLiteral("error_code"), result.errorCode);
    if (!result.message.isEmpty())
        body.insert(QStringLiteral("message"), result.message);
    // The result is stored before sending. If the guard fails now, the next poll tick sends it;
    // re-running a command id overwrites its entry.
    m_pendingResults.insert(commandId, PendingResult{body, 1});
    // Without a valid token the result waits for the next poll tick's resend.
    if (passesGuard())
        NetworkServices::instance()->postCommandResult(AccountSession::instance()->accessToken(),
                                                       commandId, body);
}
