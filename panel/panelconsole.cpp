/*
 * Connects one port panel to the cloud console: a JSON snapshot describing it, the remote send,
 * open, close and serial-parameter requests, and the panel's traffic while it is watched. report
 * stores raw chunks as direction segments and starts a single-shot timer. flush runs from that
 * timer, or from setWatched when watching ends; it renders only the newest bytes the console's
 * queue could hold and emits one consoleTraffic per kept segment. Requests that open the port
 * collect the message the panel raises through errorOccurred during the call.
 */
#include "panel/panelconsole.h"

#include "cloud/consoleeventqueue.h"
#include "connection/connectionsettings.h"
#include "panel/consoletext.h"
#include "panel/serialportwidget.h"
#include "settings/formatsetting.h"

#include <QDateTime>
#include <QJsonArray>

#include <limits>

namespace {
// The most raw bytes any format needs to fill the console's queue: text shrinks at most to half
// (every CR LF becomes one LF).
constexpr qsizetype MostKeptBytes = 2 * ConsoleEventQueue::MaxQueuedBytes;

const QString internalError = QStringLiteral("internal_error");

struct ParityName
{
    const char *key;
    int code;
    const char *label;
};
// Exact, case-sensitive keys; anything else is no parity.
constexpr ParityName parities[] = {
    {"even", 2, "Even"}, {"odd", 3, "Odd"}, {"mark", 5, "Mark"}, {"space", 4, "Space"}};
} // namespace

PanelConsole::PanelConsole(SerialPortWidget *panel)
    : ConsolePort(panel)
    , m_panel(panel)
{
    // Single-shot and started only while idle, so a burst is flushed at most FlushIntervalMs after
    // its first report.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(FlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &PanelConsole::flush);
    // The panel's own signal carries the same reports.
    connect(this, &ConsolePort::consoleTraffic, panel, &SerialPortWidget::consoleTraffic);
}

QString PanelConsole::displayName(int connMode, const ConnectionSettings &settings,
                                  int panelNumber)
{
    switch (connMode) {
    case ConnSerial:
        return settings.name;
    case ConnTcpServer:
        return tr("TCP Server :%1").arg(settings.targetPort);
    case ConnTcpClient:
        return tr("TCP Client %1:%2").arg(settings.targetHost).arg(settings.targetPort);
    case ConnUdpServer:
        return tr("UDP Server :%1").arg(settings.udpServerPort);
    case ConnUdpClient:
    case ConnUdpGroup:
        return tr("UDP %1:%2").arg(settings.targetHost).arg(settings.targetPort);
    default:
        return tr("Port %1").arg(panelNumber + 1);
    }
}

QString PanelConsole::portKey() const
{
    return m_panel->portKey();
}

// Byte counts go out as doubles, QJsonValue's number type; only a serial panel adds its baud rate
// and the set_port_config capability.
QJsonObject PanelConsole::snapshot() const
{
    const ConnectionSettings settings = m_panel->connectionSettings();
    const QString name = displayName(settings.connMode, settings, m_panel->panelNumber());
    QJsonArray capabilities{QStringLiteral("send_text"), QStringLiteral("send_hex"),
                            QStringLiteral("open_port"), QStringLiteral("close_port")};
    QJsonObject object{
        {QStringLiteral("port_key"), portKey()},
        {QStringLiteral("display_name"), name},
        // The panel has no title label of its own.
        {QStringLiteral("title"), name},
        {QStringLiteral("connection_mode"), QString::number(settings.connMode)},
        {QStringLiteral("is_open"), m_panel->isOpen()},
        {QStringLiteral("rx_bytes"), double(m_panel->rxCount())},
        {QStringLiteral("tx_bytes"), double(m_panel->txCount())},
    };
    if (settings.connMode == ConnSerial) {
        object.insert(QStringLiteral("baud_rate"), settings.baudRate);
        capabilities.append(QStringLiteral("set_port_config"));
    }
    object.insert(QStringLiteral("capabilities"), capabilities);
    return object;
}

// ---------------------------------------------------------------------------------------------
// Traffic

void PanelConsole::setWatched(bool watched)
{
    // The flush must come before the monitor is switched off, because flush discards pending
    // traffic once cloudMonitor is false.
    if (!watched && m_panel->cloudMonitor())
        flush(); // what was seen while watched still goes out
    m_panel->setCloudMonitor(watched);
}

namespace {
// What one raw byte may take of the console's queue, in units of half a byte: a text byte at
// least half a byte (CR LF becomes LF), a hex byte three characters.
qsizetype byteCost(int formatCode)
{
    // Half-byte units let both formats share one integer budget: MostKeptBytes half-units equal
    // MaxQueuedBytes queued bytes.
    return formatCode == MsgText ? 1 : 6;
}
} // namespace

qsizetype PanelConsole::keptBytes(int formatCode)
{
    const qsizetype cost = byteCost(formatCode);
    // Ceiling division, so a last byte that only partly fits still counts; if MostKeptBytes were
    // 2000, text keeps 2000 bytes and hex (2000 + 5) / 6 = 334.
    return (MostKeptBytes + cost - 1) / cost;
}

void PanelConsole::report(const QByteArray &bytes, bool isTx)
{
    if (bytes.isEmpty())
        return;
    // Consecutive chunks in one direction merge, so neighbouring segments always differ in
    // direction.
    if (!m_pending.isEmpty() && m_pending.last().isTx == isTx)
        m_pending.last().bytes += bytes;
    else
        m_pending.append(Segment{isTx, bytes});
    m_pendingBytes += bytes.size();
    // Cutting only now and then keeps the cost per byte constant.
    if (m_pendingBytes > 2 * MostKeptBytes) {
        // Oldest whole segments go while the rest still holds MostKeptBytes, at least one always
        // stays, so the first segment is larger than the excess and the remove below fits. Example
        // with MostKeptBytes 2000: segments 3000 and 1500 total 4500; dropping the first would
        // leave 1500, so 2500 bytes are cut from its front instead.
        while (m_pending.size() > 1 && m_pendingBytes - m_pending.first().bytes.size() >= MostKeptBytes) {
            m_pendingBytes -= m_pending.first().bytes.size();
            m_pending.removeFirst();
            // Tells flush that the oldest kept bytes do not follow on from what went out before.
            m_cutFront = true;
        }
        Segment &first = m_pending.first();
        if (m_pendingBytes > MostKeptBytes) {
            first.bytes.remove(0, m_pendingBytes - MostKeptBytes);
            m_pendingBytes = MostKeptBytes;
            m_cutFront = true;
        }
    }
    // Not restarted while running, so steady traffic still flushes every FlushIntervalMs instead
    // of waiting for a pause.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void PanelConsole::flush()
{
    // Stopped because flush is also called directly and takes the pending bytes now.
    m_flushTimer.stop();
    if (m_pending.isEmpty())
        return;
    // Taken and cleared even when the panel is no longer monitored, so unwatched bytes are
    // dropped, not sent later.
    const QList<Segment> segments = std::exchange(m_pending, {});
    m_pendingBytes = 0;
    if (!m_panel->cloudMonitor())
        return;
    const FormatSetting format = m_panel->formatSetting();
    const QString timeFormat = format.DisplayMsgTime ? format.TxTimeFormat : QString();
    const QDateTime now = QDateTime::currentDateTime();

    // Only the newest bytes that the console could still queue are rendered: walking back from
    // the newest, each segment keeps what its format still fits in the budget.
    QList<qsizetype> keep(segments.size());
    qsizetype budget = MostKeptBytes;
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        const Segment &segment = segments.at(i);
        const int formatCode = segment.isTx ? format.SendMsgFormat : format.ReceiveMsgForamt;
        const qsizetype cost = byteCost(formatCode);
        // Ceiling division against the half-byte budget; once the budget reaches 0, every older
        // segment keeps nothing. Example: budget 2000 and a newest hex segment of 500 bytes keeps
        // 334, and 334 * 6 = 2004 clamps the budget to 0.
        const qsizetype fits = (budget + cost - 1) / cost;
        keep[i] = qMin(segment.bytes.size(), fits);
        budget = qMax<qsizetype>(0, budget - keep[i] * cost);
    }
    // Starts true when report trimmed the front, so the first rendered segment is treated as cut.
    bool cut = std::exchange(m_cutFront, false);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments.at(i);
        if (keep[i] == 0) {
            // Zero keeps form a prefix of the list, so the next kept segment is the first after
            // the gap.
            cut = true;
            continue;
        }
        QByteArrayView bytes(segment.bytes);
        if (keep[i] < bytes.size()) {
            bytes = bytes.last(keep[i]);
            cut = true;
        }
        const int formatCode = segment.isTx ? format.SendMsgFormat : format.ReceiveMsgForamt;
        if (cut && !segment.isTx) {
            // The front of the text is gone: start afresh at the next whole character.
            m_decoder = Utf8Carry();
            if (formatCode == MsgText) {
                qsizetype at = 0;
                // Skips up to three UTF-8 continuation bytes (10xxxxxx), the most that follow a
                // lead byte, so decoding starts on a character boundary; hex skips none.
                while (at < qMin<qsizetype>(3, bytes.size()) && (uchar(bytes.at(at)) & 0xC0) == 0x80)
                    ++at;
                bytes = bytes.sliced(at);
            }
        }
        // Only the first kept segment after a cut is handled this way.
        cut = false;
        const QString text = consoleTrafficText(bytes, formatCode, timeFormat, now,
                                                segment.isTx ? nullptr : &m_decoder);
        if (!text.isEmpty())
            emit consoleTraffic(portKey(), segment.isTx, text);
    }
}

// ---------------------------------------------------------------------------------------------
// Remote operations

QString PanelConsole::errorDuring(const std::function<bool()> &operation, bool *ok)
{
    QString error;
    // The lambda writes a local by reference, so it is disconnected before returning; only
    // messages emitted while the operation runs are seen, and the last one wins.
    const QMetaObject::Connection connection = connect(
        m_panel, &SerialPortWidget::errorOccurred, this,
        [&error](const QString &message) { error = message; });
    *ok = operation();
    disconnect(connection);
    return error;
}

ConsolePort::Result PanelConsole::remoteSend(const QByteArray &bytes)
{
    // A closed port is refused with port_closed and nothing is sent.
    if (!m_panel->isOpen())
        return Result::failure(QStringLiteral("port_closed"));
    m_panel->sendFrame(bytes);
    return Result::success();
}

ConsolePort::Result PanelConsole::remoteOpen()
{
    if (m_panel->isOpen())
        return Result::success();
    bool ok = false;
    const QString error = errorDuring([this] { return m_panel->openConnection(QString()); }, &ok);
    if (ok)
        return Result::success();
    // When the panel raised no error during the attempt, a generic message is returned.
    return Result::failure(internalError,
                           error.isEmpty() ? QStringLiteral("failed to open the port") : error);
}

ConsolePort::Result PanelConsole::remoteClose()
{
    // Closing always reports success.
    m_panel->closeConnection();
    return Result::success();
}

ConsolePort::Result PanelConsole::remoteSetSerialParameters(const QJsonObject &payload)
{
    ConnectionSettings settings = m_panel->connectionSettings();
    if (settings.connMode != ConnSerial)
        return Result::failure(internalError, QStringLiteral("only a serial port has parameters"));

    // Values the port cannot take are refused before anything changes.
    if (payload.contains(QLatin1String("baud_rate"))) {
        // A non-number counts as 0 and is refused; an accepted fraction is truncated, so 9600.7
        // sets 9600.
        const QJsonValue value = payload.value(QLatin1String("baud_rate"));
        const double rate = value.isDouble() ? value.toDouble() : 0.0;
        if (!(rate >= 1.0 && rate <= double(std::numeric_limits<int>::max())))
            return Result::failure(internalError,
                                   QStringLiteral("baud_rate must be a positive number"));
        settings.baudRate = int(rate);
    }
    if (payload.contains(QLatin1String("data_bits"))) {
        const QJsonValue value = payload.value(QLatin1String("data_bits"));
        const double bits = value.isDouble() ? value.toDouble() : 0.0;
        // The bounds apply before truncation: 8.9 passes and sets 8 data bits, while 4.9 and 9 are
        // refused.
        if (!(bits >= 5.0 && bits < 9.0))
            return Result::failure(internalError,
                                   QStringLiteral("data_bits must be 5, 6, 7 or 8"));
        settings.dataBits = int(bits);
        settings.dataBitsText = QString::number(settings.dataBits);
    }
    if (payload.contains(QLatin1String("parity"))) {
        const QString key = payload.value(QLatin1String("parity")).toString();
        // Reset first, so a key matching no entry, or a non-string value, sets code 0 with label
        // None rather than being refused.
        settings.parity = 0;
        settings.parityText = QStringLiteral("None");
        for (const ParityName &parity : parities) {
            if (key == QLatin1String(parity.key)) {
                settings.parity = parity.code;
                settings.parityText = QLatin1String(parity.label);
            }
        }
    }
    if (payload.contains(QLatin1String("stop_bits"))) {
        const double bits = payload.value(QLatin1String("stop_bits")).toDouble();
        // Only exactly 2 and 1.5 are recognised; any other value, a non-number included, sets one
        // stop bit.
        settings.stopBits = bits == 2.0 ? 2 : bits == 1.5 ? 3 : 1;
        settings.stopBitsText = bits == 2.0 ? QStringLiteral("2")
                                : bits == 1.5 ? QStringLiteral("1.5")
                                              : QStringLiteral("1");
    }
    if (payload.contains(QLatin1String("flow_control"))) {
        const QString key = payload.value(QLatin1String("flow_control")).toString();
        settings.flowControl = key == QLatin1String("rtscts") ? 1 : key == QLatin1String("xonxoff") ? 2 : 0;
        settings.flowControlText = key == QLatin1String("rtscts")    ? QStringLiteral("RTS/CTS")
                                   : key == QLatin1String("xonxoff") ? QStringLiteral("XON/XOFF")
                                                                     : QStringLiteral("None");
    }

    // Parameters change with the port closed; an open port is reopened afterwards, and a closed
    // one stays closed with the new settings.
    const bool wasOpen = m_panel->isOpen();
    if (wasOpen)
        m_panel->closeConnection();
    const bool applying = m_panel->isApplyingSettings();
    m_panel->setConnectionSettings(settings);
    // settingsChanged is emitted only when the panel is not already applying settings.
    if (!applying)
        emit m_panel->settingsChanged();
    if (!wasOpen)
        return Result::success();
    bool ok = false;
    const QString error = errorDuring([this] { return m_panel->openConnection(QString()); }, &ok);
    if (ok)
        return Result::success();
    // A failed reopen still leaves the new settings applied.
    return Result::failure(internalError, error.isEmpty()
                                              ? QStringLiteral("reopen with the new parameters failed")
                                              : error);
}
