/*
 * Converts the synced settings to and from a versioned JSON document and merges the remembered
 * lists of two records. build lays the record out as nested objects: connection with serial and
 * network, display with font and colors, behavior, and an optional send_history. These sit under a
 * header of schema, version and origin. read first checks the header, the compact size and the
 * nesting depth, then walks the same tree with a Reader that writes each present value into a copy
 * of base and records the first mismatch. Only when nothing failed is that copy returned, with its
 * lists capped. mergedList, mergeLists and the two capping functions combine and trim host lists
 * and send history.
 */
#include "cloud/settingsdocument.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace SettingsDocument {

namespace {

// Keeps the order of texts; an empty list gives an empty array.
QJsonArray textArray(const QStringList &texts)
{
    QJsonArray array;
    for (const QString &text : texts)
        array.append(text);
    return array;
}

// True when value holds containers more than limit deep (an object or array counts one level).
bool nestedDeeperThan(const QJsonValue &value, int limit)
{
    // Scalars add no depth, so they are never too deep, even when limit is zero or below.
    if (!value.isObject() && !value.isArray())
        return false;
    // A container reached with no levels left is one too many: for limit 1, {"a":{}} recurses into
    // the inner object with limit 0 and returns true, while {"a":1} returns false.
    if (limit <= 0)
        return true;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // The search stops at the first child that is too deep.
            if (nestedDeeperThan(it.value(), limit - 1))
                return true;
        }
        return false;
    }
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (nestedDeeperThan(element, limit - 1))
            return true;
    }
    return false;
}

// Reads values into a record, each one only when present, and remembers the first value that
// does not fit. The caller uses nothing once one has failed.
class Reader
{
public:
    // A failure is stored as a non-empty reason, and every message passed to fail here has text,
    // so an empty m_why means nothing has failed.
    bool ok() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }

    void fail(const QString &why)
    {
        // Only the first failure is kept. Later reads still run and may still write their targets,
        // but why keeps naming the earliest problem.
        if (m_why.isEmpty())
            m_why = why;
    }

    // A missing object reads as empty.
    QJsonObject object(const QJsonObject &parent, const char *key)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        if (value.isUndefined())
            return {};
        // A present non-object still returns toObject(), which is empty, so every key beneath it
        // reads as absent while the failure stands.
        if (!value.isObject())
            fail(QStringLiteral("%1 is not an object").arg(QLatin1String(key)));
        return value.toObject();
    }

    void integer(const QJsonObject &parent, const char *key, int &target)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        if (value.isUndefined())
            return;
        const double number = value.toDouble();
        if (!value.isDouble() || number != std::floor(number) ||
            number < double(std::numeric_limits<int>::min()) ||
            number > double(std::numeric_limits<int>::max())) {
            fail(QStringLiteral("%1 is not a 32-bit integer").arg(QLatin1String(key)));
            return;
        }
        // The conversion is exact because the whole-number and range checks came first.
        target = int(number);
    }

    // A port keeps the low 16 bits of its number.
    void port(const QJsonObject &parent, const char *key, quint16 &target)
    {
        // Starting from the current value keeps it when the key is absent or fails.
        int number = target;
        integer(parent, key, number);
        // For example, 70000 becomes 70000 & 0xffff = 4464, and -1 becomes 65535.
        target = quint16(quint32(number) & 0xffffu);
    }

    void boolean(const QJsonObject &parent, const char *key, bool &target)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        if (value.isUndefined())
            return;
        if (!value.isBool()) {
            fail(QStringLiteral("%1 is not a boolean").arg(QLatin1String(key)));
            return;
        }
        target = value.toBool();
    }

    void text(const QJsonObject &parent, const char *key, QString &target)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        if (value.isUndefined())
            return;
        // Length is counted in UTF-16 code units, as QString::size gives them.
        if (!value.isString() || value.toString().size() > MaxTextLength) {
            fail(QStringLiteral("%1 is not a text of at most %2 characters")
                     .arg(QLatin1String(key))
                     .arg(MaxTextLength));
            return;
        }
        target = value.toString();
    }

    // Lists come only from arrays; an element that is not a text becomes an empty one.
    void list(const QJsonObject &parent, const char *key, qsizetype maxEntryLength,
              QStringList &target)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        if (value.isUndefined())
            return;
        if (!value.isArray()) {
            fail(QStringLiteral("%1 is not an array").arg(QLatin1String(key)));
            return;
        }
        QStringList entries;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array) {
            const QString entry = element.toString();
            // maxEntryLength is MaxTextLength for hosts and MaxPayloadBytes for send history.
            if (entry.size() > maxEntryLength) {
                fail(QStringLiteral("an entry of %1 is too long").arg(QLatin1String(key)));
                // Returning before the assignment leaves target with its earlier list.
                return;
            }
            entries.append(entry);
        }
        // The new list replaces target whole, so an empty array clears it.
        target = entries;
    }

    void color(const QJsonObject &parent, const char *key, QColor &target)
    {
        QString name = target.name();
        // An absent key leaves target exactly as it is instead of reparsing its own name.
        if (!parent.contains(QLatin1String(key)))
            return;
        text(parent, key, name);
        // An unparsable name gives an invalid colour, as the settings store reads one.
        target = QColor::fromString(name);
    }

private:
    QString m_why;
};

// The document's header: exactly this schema at version 1 (a missing version counts as 0).
bool readHeader(const QJsonObject &document, QString *why)
{
    const QJsonValue schema = document.value(QLatin1String("schema"));
    // The schema must match exactly; a missing or non-string value fails as well.
    if (!schema.isString() || schema.toString() != schemaName()) {
        *why = QStringLiteral("schema is not %1").arg(schemaName());
        return false;
    }
    const QJsonValue version = document.value(QLatin1String("version"));
    // 1 and 1.0 pass; 2 and the string "1" fail.
    if (!version.isDouble() || version.toDouble() != double(Version)) {
        *why = QStringLiteral("version is not %1").arg(Version);
        return false;
    }
    return true;
}

} // namespace

QString schemaName()
{
    return QStringLiteral("vtx.session-settings");
}

QJsonObject build(const SyncedSettings &settings, const Origin &origin, bool includeSendHistory)
{
    // The keys written here must match those read in read; renaming a key on one side only makes
    // the other side treat it as absent.
    const ConnectionSettings &c = settings.record.connection;
    const FormatSetting &f = settings.record.format;

    const QJsonObject serial{{QStringLiteral("baud_rate"), c.baudRate},
                             {QStringLiteral("data_bits"), c.dataBits},
                             {QStringLiteral("stop_bits"), c.stopBits},
                             {QStringLiteral("parity"), c.parity},
                             {QStringLiteral("flow_control"), c.flowControl}};
    const QJsonObject network{{QStringLiteral("target_host"), c.targetHost},
                              {QStringLiteral("target_hosts"), textArray(c.targetHosts)},
                              {QStringLiteral("target_port"), c.targetPort},
                              {QStringLiteral("udp_local_port"), int(c.udpLocalPort)},
                              {QStringLiteral("udp_server_port"), int(c.udpServerPort)}};
    const QJsonObject connection{{QStringLiteral("conn_mode"), c.connMode},
                                 {QStringLiteral("port_name"), c.name},
                                 {QStringLiteral("serial"), serial},
                                 {QStringLiteral("network"), network}};
    // Only family and point size are stored, and read rebuilds the font from these two.
    const QJsonObject font{{QStringLiteral("family"), f.LogFont.family()},
                           {QStringLiteral("point_size"), f.LogFont.pointSize()}};
    // Colours are written as #rrggbb names, which read parses back with QColor::fromString.
    const QJsonObject colors{{QStringLiteral("send_text"), f.SendTextColor.name()},
                             {QStringLiteral("receive_text"), f.ReceiveTextColor.name()}};
    const QJsonObject display{{QStringLiteral("receive_msg_format"), f.ReceiveMsgForamt},
                              {QStringLiteral("send_msg_format"), f.SendMsgFormat},
                              {QStringLiteral("send_checksum"), f.SendChecksum},
                              {QStringLiteral("rx_auto_feed_line"), f.RxAutoFeedLine},
                              {QStringLiteral("rx_line_ending_mode"), f.RxLineEndingMode},
                              {QStringLiteral("tx_auto_feed_line"), f.TxAutoFeedLine},
                              {QStringLiteral("tx_line_ending_mode"), f.TxLineEndingMode},
                              {QStringLiteral("auto_feed_interval"), f.AutoFeedInterval},
                              {QStringLiteral("splitter_left"), f.SplitterLeft},
                              {QStringLiteral("splitter_right"), f.SplitterRight},
                              {QStringLiteral("display_send_msg"), f.DisplaySendMsg},
                              {QStringLiteral("display_msg_time"), f.DisplayMsgTime},
                              {QStringLiteral("rx_time_format"), f.RxTimeFormat},
                              {QStringLiteral("tx_time_format"), f.TxTimeFormat},
                              {QStringLiteral("display_buffer_size"), f.DisplayBufferSize},
                              {QStringLiteral("font"), font},
                              {QStringLiteral("format_display_color"), f.FormatDisplayColor},
                              {QStringLiteral("colors"), colors}};
    const QJsonObject behavior{
        {QStringLiteral("auto_reconnect"), settings.record.AutoReconnect},
        {QStringLiteral("restore_last_connection"), settings.record.OpenLastConnection},
        {QStringLiteral("language"), settings.language}};

    QJsonObject synced{{QStringLiteral("connection"), connection},
                       {QStringLiteral("display"), display},
                       {QStringLiteral("behavior"), behavior}};
    // Without send_history, read keeps base's send list.
    if (includeSendHistory)
        synced.insert(QStringLiteral("send_history"), textArray(settings.record.SendList));

    return {{QStringLiteral("schema"), schemaName()},
            {QStringLiteral("version"), Version},
            {QStringLiteral("app_version"), origin.appVersion},
            {QStringLiteral("updated_by"),
             QJsonObject{{QStringLiteral("cid"), origin.cid},
                         {QStringLiteral("device_name"), origin.deviceName}}},
            {QStringLiteral("settings"), synced}};
}

std::optional<SyncedSettings> read(const QJsonObject &document, const SyncedSettings &base,
                                   QString *why)
{
    QString headerWhy;
    const auto refuse = [why](const QString &reason) -> std::optional<SyncedSettings> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // The header is checked first, so a foreign document is refused for its schema or version even
    // when it is also too large.
    if (!readHeader(document, &headerWhy))
        return refuse(headerWhy);
    // Size is measured by serialising the whole object as compact JSON; anything above 256 × 1024
    // = 262144 bytes is refused before any value is read.
    if (QJsonDocument(document).toJson(QJsonDocument::Compact).size() > MaxPayloadBytes)
        return refuse(QStringLiteral("larger than %1 bytes").arg(MaxPayloadBytes));
    // The document object counts as the first level, so nine containers nested inside one another
    // are refused against MaxNesting 8, while the deepest path build writes (document, settings,
    // connection, network, target_hosts) is five.
    if (nestedDeeperThan(document, MaxNesting))
        return refuse(QStringLiteral("nested deeper than %1 levels").arg(MaxNesting));

    // Everything goes into a copy; base stays as it is whatever the document holds.
    SyncedSettings result = base;
    ConnectionSettings &c = result.record.connection;
    FormatSetting &f = result.record.format;
    Reader r;

    // Sections are fetched before values. A missing section comes back empty, so every read
    // beneath it does nothing and base's values stay.
    const QJsonObject settings = r.object(document, "settings");
    const QJsonObject connection = r.object(settings, "connection");
    const QJsonObject serial = r.object(connection, "serial");
    const QJsonObject network = r.object(connection, "network");
    const QJsonObject display = r.object(settings, "display");
    const QJsonObject font = r.object(display, "font");
    const QJsonObject colors = r.object(display, "colors");
    const QJsonObject behavior = r.object(settings, "behavior");

    r.integer(connection, "conn_mode", c.connMode);
    r.text(connection, "port_name", c.name);
    r.integer(serial, "baud_rate", c.baudRate);
    r.integer(serial, "data_bits", c.dataBits);
    r.integer(serial, "stop_bits", c.stopBits);
    r.integer(serial, "parity", c.parity);
    r.integer(serial, "flow_control", c.flowControl);
    r.text(network, "target_host", c.targetHost);
    r.list(network, "target_hosts", MaxTextLength, c.targetHosts);
    r.integer(network, "target_port", c.targetPort);
    r.port(network, "udp_local_port", c.udpLocalPort);
    r.port(network, "udp_server_port", c.udpServerPort);

    r.integer(display, "receive_msg_format", f.ReceiveMsgForamt);
    r.integer(display, "send_msg_format", f.SendMsgFormat);
    r.integer(display, "send_checksum", f.SendChecksum);
    r.boolean(display, "rx_auto_feed_line", f.RxAutoFeedLine);
    r.integer(display, "rx_line_ending_mode", f.RxLineEndingMode);
    r.boolean(display, "tx_auto_feed_line", f.TxAutoFeedLine);
    r.integer(display, "tx_line_ending_mode", f.TxLineEndingMode);
    r.integer(display, "auto_feed_interval", f.AutoFeedInterval);
    r.integer(display, "splitter_left", f.SplitterLeft);
    r.integer(display, "splitter_right", f.SplitterRight);
    r.boolean(display, "display_send_msg", f.DisplaySendMsg);
    r.boolean(display, "display_msg_time", f.DisplayMsgTime);
    r.text(display, "rx_time_format", f.RxTimeFormat);
    r.text(display, "tx_time_format", f.TxTimeFormat);
    r.integer(display, "display_buffer_size", f.DisplayBufferSize);
    r.boolean(display, "format_display_color", f.FormatDisplayColor);

    // The font is made afresh from family and size; its other attributes go back to defaults.
    QString family = f.LogFont.family();
    // A point size of -1 from base means it has none in points; the check further down skips any
    // size that is not positive.
    int pointSize = f.LogFont.pointSize();
    r.text(font, "family", family);
    r.integer(font, "point_size", pointSize);
    // For example, a document point_size of 0 with base at 10 gives the new family at size 10; if
    // neither size is positive, QFont's default size stays.
    QFont logFont(family);
    if (pointSize > 0)
        logFont.setPointSize(pointSize);
    else if (f.LogFont.pointSize() > 0)
        logFont.setPointSize(f.LogFont.pointSize());
    f.LogFont = logFont;

    r.color(colors, "send_text", f.SendTextColor);
    r.color(colors, "receive_text", f.ReceiveTextColor);

    r.boolean(behavior, "auto_reconnect", result.record.AutoReconnect);
    r.boolean(behavior, "restore_last_connection", result.record.OpenLastConnection);
    r.integer(behavior, "language", result.language);

    // Send history entries may be as long as the whole payload limit, unlike hosts.
    r.list(settings, "send_history", MaxPayloadBytes, result.record.SendList);

    // Failures show only here; returning now discards every partial write into result, so base's
    // values are the only ones the caller sees.
    if (!r.ok())
        return refuse(r.why());
    // Capping comes after the checks, so an over-long list from the cloud is trimmed rather than
    // refused.
    c.targetHosts = cappedHosts(c.targetHosts);
    result.record.SendList = cappedSendHistory(result.record.SendList);
    return result;
}

QStringList mergedList(const QStringList &local, const QStringList &cloud)
{
    QStringList merged = local;
    for (const QString &entry : cloud) {
        // Empty cloud entries are dropped, but local entries, even empty or repeated ones, stay as
        // they are. For example, local [a,b] and cloud [b,"",c] give [a,b,c].
        if (!entry.isEmpty() && !merged.contains(entry, Qt::CaseSensitive))
            merged.append(entry);
    }
    return merged;
}

AppSettings mergeLists(const AppSettings &local, const AppSettings &cloud)
{
    AppSettings merged = local;
    const QStringList &cloudHosts = cloud.connection.targetHosts;
    QStringList hosts = mergedList(local.connection.targetHosts, cloudHosts);
    // Past the cap the oldest hosts that only this computer remembers go first. Cutting a host
    // the cloud holds too would bring it back with the next merge and push out another one, so
    // merging the same cloud list twice would keep changing the list.
    qsizetype excess = hosts.size() - ConnectionSettings::MaxRememberedHosts;
    // i advances only past hosts the cloud holds, and a removal shifts the next host into place i.
    // If the cap were 3, local [x,a] and cloud [a,b,c] would merge to [x,a,b,c] with excess 1, and
    // x would go, leaving [a,b,c].
    for (qsizetype i = 0; excess > 0 && i < hosts.size();) {
        if (cloudHosts.contains(hosts.at(i), Qt::CaseSensitive)) {
            ++i;
        } else {
            hosts.removeAt(i);
            --excess;
        }
    }
    // This still trims from the front when the hosts the cloud holds exceed the cap on their own.
    merged.connection.targetHosts = cappedHosts(hosts);
    // The merged list is local first, then new cloud entries, and trimming keeps the front, so
    // cloud additions are the first to go.
    merged.SendList = cappedSendHistory(mergedList(local.SendList, cloud.SendList));
    return merged;
}

QStringList cappedHosts(QStringList hosts)
{
    if (hosts.size() > ConnectionSettings::MaxRememberedHosts)
        hosts.remove(0, hosts.size() - ConnectionSettings::MaxRememberedHosts);
    return hosts;
}

QStringList cappedSendHistory(QStringList entries)
{
    if (entries.size() > MaxSendHistory)
        entries.resize(MaxSendHistory);
    return entries;
}

} // namespace SettingsDocument
