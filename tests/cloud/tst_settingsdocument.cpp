/*
 * Tests the SettingsDocument conversions: build turns SyncedSettings plus an Origin into a JSON
 * object with a schema header, updated_by and a settings tree, and read applies such an object
 * over local settings. read returns an empty optional and a reason for a document it rejects, and
 * fills only the keys a document holds. mergedList and mergeLists join local and cloud string
 * lists. The helpers in the anonymous namespace make fixtures: a record with every value changed,
 * and documents that carry one value at a dotted path beneath the header.
 */
#include "cloud/settingsdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The cid, device name and app version given to build; the first test expects them back as
// updated_by.cid, updated_by.device_name and app_version.
const SettingsDocument::Origin origin{QStringLiteral("6571a2b3-1f2e-0001-a09a-0123456789ab"),
                                      QStringLiteral("bench-pc"), QStringLiteral("1.4.2")};

// Every value differs from its default, so a value that is not written or not read shows.
SyncedSettings everythingChanged()
{
    SyncedSettings s;
    ConnectionSettings &c = s.record.connection;
    c.connMode = ConnUdpClient;
    c.name = QStringLiteral("ttyUSB3");
    c.baudRate = 115200;
    c.dataBits = 7;
    c.stopBits = 2;
    c.parity = 2;
    c.flowControl = 1;
    c.targetHost = QStringLiteral("10.0.0.7");
    c.targetHosts = {QStringLiteral("10.0.0.7"), QStringLiteral("meter.local")};
    c.targetPort = 502;
    c.udpLocalPort = 40001;
    c.udpServerPort = 40000;
    FormatSetting &f = s.record.format;
    f.ReceiveMsgForamt = 1;
    f.SendMsgFormat = 1;
    f.SendChecksum = 4;
    f.RxAutoFeedLine = true;
    f.RxLineEndingMode = 3;
    f.TxAutoFeedLine = true;
    f.TxLineEndingMode = 2;
    f.AutoFeedInterval = 55;
    f.SplitterLeft = 300;
    f.SplitterRight = 900;
    f.DisplaySendMsg = true;
    f.DisplayMsgTime = true;
    f.RxTimeFormat = QStringLiteral("<hh:mm> ");
    f.TxTimeFormat = QStringLiteral(">hh:mm< ");
    f.DisplayBufferSize = 2097152;
    // Family and point size are both changed here; fontAndColours relies on this family and on 15
    // points as the local values.
    f.LogFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    f.LogFont.setPointSize(15);
    f.FormatDisplayColor = true;
    f.SendTextColor = QColor(0x1a, 0x2b, 0x3c);
    f.ReceiveTextColor = QColor(0xa0, 0xb0, 0xc0);
    s.record.AutoReconnect = true;
    s.record.OpenLastConnection = true;
    // build writes this list as send_history only when its third argument is true.
    s.record.SendList = {QStringLiteral("AT\r\n"), QStringLiteral("01 03 00 00")};
    // language sits outside record, so the tests compare it on its own beside the record
    // comparison.
    s.language = 1;
    return s;
}

// Walks nested objects depth first and joins keys with dots; arrays and scalars count as leaves,
// so target_hosts gives one path. For example, {"updated_by":{"cid":x}} yields "updated_by.cid".
QStringList leafPaths(const QJsonObject &object, const QString &prefix = QString())
{
    QStringList paths;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it.value().isObject())
            paths << leafPaths(it.value().toObject(), path);
        else
            paths << path;
    }
    // Sorting the joined paths makes the whole list ordered, so it can be compared with a fixed
    // sorted list.
    paths.sort();
    return paths;
}

QJsonObject header()
{
    // The smallest document read accepts; read with only this must leave the local settings as
    // they are.
    return {{"schema", "vtx.session-settings"}, {"version", 1}};
}

// A document of header plus settings at the dotted path.
QJsonObject documentWith(const QString &path, const QJsonValue &value)
{
    // Wraps from the innermost key outwards: "a.b.c" with 5 becomes {"c":5}, then {"b":{"c":5}},
    // then {"a":{"b":{"c":5}}}. A single key such as "settings" gives {"settings":value}.
    const QStringList keys = path.split(QLatin1Char('.'));
    QJsonValue nested = value;
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        nested = QJsonObject{{keys.at(i), nested}};
    QJsonObject document = header();
    const QJsonObject top = nested.toObject();
    // Only the outermost key is copied in, beside schema and version.
    document.insert(top.begin().key(), top.begin().value());
    return document;
}

QJsonArray texts(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace

// Each _data slot supplies rows to the slot of the same name, which takes them with QFETCH.
class TestSettingsDocument : public QObject
{
    Q_OBJECT
private slots:
    void everyPathIsWrittenAndReadBack();
    void sendHistoryOnlyWhenAsked();
    void absentKeysKeepLocalValues();
    void incompatibleDocumentsChangeNothing_data();
    void incompatibleDocumentsChangeNothing();
    void udpPortsKeepTheirLow16Bits_data();
    void udpPortsKeepTheirLow16Bits();
    void listsComeOnlyFromArraysAndAreCapped_data();
    void listsComeOnlyFromArraysAndAreCapped();
    void fontAndColours_data();
    void fontAndColours();
    void mergeAppendsNewCloudEntries_data();
    void mergeAppendsNewCloudEntries();
    void mergeKeepsEverythingElseLocal();
    void mergeOfAFullHostListIsStable_data();
    void mergeOfAFullHostListIsStable();
};

void TestSettingsDocument::everyPathIsWrittenAndReadBack()
{
    const SyncedSettings source = everythingChanged();
    // true asks build to include the send history, so send_history is among the expected paths.
    const QJsonObject document = SettingsDocument::build(source, origin, true);

    // A missing or extra key shows as a difference here; the list is in sorted order to match
    // leafPaths.
    const QStringList expected = {
        "app_version",
        "schema",
        "settings.behavior.auto_reconnect",
        "settings.behavior.language",
        "settings.behavior.restore_last_connection",
        "settings.connection.conn_mode",
        "settings.connection.network.target_host",
        "settings.connection.network.target_hosts",
        "settings.connection.network.target_port",
        "settings.connection.network.udp_local_port",
        "settings.connection.network.udp_server_port",
        "settings.connection.port_name",
        "settings.connection.serial.baud_rate",
        "settings.connection.serial.data_bits",
        "settings.connection.serial.flow_control",
        "settings.connection.serial.parity",
        "settings.connection.serial.stop_bits",
        "settings.display.auto_feed_interval",
        "settings.display.colors.receive_text",
        "settings.display.colors.send_text",
        "settings.display.display_buffer_size",
        "settings.display.display_msg_time",
        "settings.display.display_send_msg",
        "settings.display.font.family",
        "settings.display.font.point_size",
        "settings.display.format_display_color",
        "settings.display.receive_msg_format",
        "settings.display.rx_auto_feed_line",
        "settings.display.rx_line_ending_mode",
        "settings.display.rx_time_format",
        "settings.display.send_checksum",
        "settings.display.send_msg_format",
        "settings.display.splitter_left",
        "settings.display.splitter_right",
        "settings.display.tx_auto_feed_line",
        "settings.display.tx_line_ending_mode",
        "settings.display.tx_time_format",
        "settings.send_history",
        "updated_by.cid",
        "updated_by.device_name",
        "version",
    };
    QCOMPARE(leafPaths(document), expected);
    QCOMPARE(document.value("schema").toString(), QStringLiteral("vtx.session-settings"));
    QCOMPARE(document.value("version").toInt(), 1);
    QCOMPARE(document.value("app_version").toString(), origin.appVersion);
    QCOMPARE(document.value("updated_by").toObject(),
             (QJsonObject{{"cid", origin.cid}, {"device_name", origin.deviceName}}));
    const QJsonObject display = document.value("settings").toObject().value("display").toObject();
    // Colours are written as lower-case #rrggbb text, here from QColor(0x1a, 0x2b, 0x3c).
    QCOMPARE(display.value("colors").toObject(),
             (QJsonObject{{"send_text", "#1a2b3c"}, {"receive_text", "#a0b0c0"}}));
    QCOMPARE(display.value("font").toObject(),
             (QJsonObject{{"family", "DejaVu Sans Mono"}, {"point_size", 15}}));

    // Read back over the defaults, every value arrives.
    const std::optional<SyncedSettings> back = SettingsDocument::read(document, SyncedSettings());
    QVERIFY(back);
    // Building again from what was read must give the same document, so read keeps every value
    // build writes.
    QCOMPARE(SettingsDocument::build(*back, origin, true), document);
    QVERIFY(back->record == source.record);
    QCOMPARE(back->language, 1);
}

void TestSettingsDocument::sendHistoryOnlyWhenAsked()
{
    // With false, the send history is left out of the settings object.
    const QJsonObject document = SettingsDocument::build(everythingChanged(), origin, false);
    QVERIFY(!document.value("settings").toObject().contains("send_history"));
}

void TestSettingsDocument::absentKeysKeepLocalValues()
{
    const SyncedSettings local = everythingChanged();

    // The header alone holds no settings keys, so every local value must survive.
    const std::optional<SyncedSettings> same = SettingsDocument::read(header(), local);
    QVERIFY(same);
    QVERIFY(same->record == local.record);
    QCOMPARE(same->language, local.language);

    const std::optional<SyncedSettings> one =
        SettingsDocument::read(documentWith("settings.connection.serial.baud_rate", 9600), local);
    QVERIFY(one);
    SyncedSettings expected = local;
    expected.record.connection.baudRate = 9600;
    QVERIFY(one->record == expected.record);
}

void TestSettingsDocument::incompatibleDocumentsChangeNothing_data()
{
    QTest::addColumn<QJsonObject>("document");

    // Variants of the header: version must be the integer 1 and schema must match exactly, letter
    // case included.
    QJsonObject v2 = header();
    v2.insert("version", 2);
    QJsonObject noVersion = header();
    noVersion.remove("version");
    QJsonObject versionText = header();
    versionText.insert("version", "1");
    QJsonObject otherCase = header();
    otherCase.insert("schema", "VTX.Session-Settings");
    QJsonObject noSchema = header();
    noSchema.remove("schema");

    QTest::newRow("version 2") << v2;
    QTest::newRow("no version counts as 0") << noVersion;
    QTest::newRow("version as text") << versionText;
    QTest::newRow("schema in other letter case") << otherCase;
    QTest::newRow("no schema") << noSchema;
    // In each row below, one bad value makes read reject the whole document rather than skip that
    // key.
    QTest::newRow("settings not an object") << documentWith("settings", 5);
    QTest::newRow("serial not an object") << documentWith("settings.connection.serial", "x");
    QTest::newRow("integer as text")
        << documentWith("settings.connection.serial.baud_rate", "9600");
    QTest::newRow("integer with a fraction")
        << documentWith("settings.connection.serial.baud_rate", 9600.5);
    // 4294967296 is 2^32, one past the largest unsigned 32-bit value.
    QTest::newRow("integer beyond 32 bits")
        << documentWith("settings.connection.serial.baud_rate", 4294967296.0);
    QTest::newRow("boolean as number") << documentWith("settings.behavior.auto_reconnect", 1);
    QTest::newRow("text as number") << documentWith("settings.connection.port_name", 3);
    QTest::newRow("colour as number") << documentWith("settings.display.colors.send_text", 0);
    QTest::newRow("null value") << documentWith("settings.display.rx_time_format", QJsonValue());
    QTest::newRow("host list not an array")
        << documentWith("settings.connection.network.target_hosts", "a, b");
    // 1025 characters in a port name or a host is enough to reject the document.
    QTest::newRow("huge port name")
        << documentWith("settings.connection.port_name", QString(1025, QLatin1Char('x')));
    QTest::newRow("huge host") << documentWith("settings.connection.network.target_hosts",
                                               texts({QString(1025, QLatin1Char('h'))}));
    // Five entries of 60 KiB of characters each come to 300 KiB, above 256 KiB.
    QTest::newRow("payload beyond 256 KiB") << documentWith(
        "settings.send_history", texts(QStringList(5, QString(60 * 1024, QLatin1Char('s')))));

    // Nine arrays around the number, under settings and extra, nest the value eleven levels below
    // the top object; the unknown key extra is still checked for depth.
    QJsonValue deep = 1;
    for (int i = 0; i < 9; ++i)
        deep = QJsonArray{deep};
    QTest::newRow("nested nine levels deep") << documentWith("settings.extra", deep);
}

void TestSettingsDocument::incompatibleDocumentsChangeNothing()
{
    QFETCH(QJsonObject, document);
    // Nothing comes back, so nothing of the document can reach the settings.
    QString why;
    // A rejected document must also explain why through the out-parameter.
    QVERIFY(!SettingsDocument::read(document, everythingChanged(), &why));
    QVERIFY(!why.isEmpty());
}

void TestSettingsDocument::udpPortsKeepTheirLow16Bits_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("port");

    // Ports out of range are not rejected but wrapped: 70000 - 65536 = 4464, and -1 in 16 bits is
    // 0xFFFF = 65535.
    QTest::newRow("in range") << 65535 << 65535;
    QTest::newRow("70000 wraps to 4464") << 70000 << 4464;
    QTest::newRow("-1 wraps to 65535") << -1 << 65535;
}

void TestSettingsDocument::udpPortsKeepTheirLow16Bits()
{
    QFETCH(int, stored);
    QFETCH(int, port);
    // Pointers to members let the same rows check both UDP port fields.
    const QList<QPair<QString, quint16 ConnectionSettings::*>> fields = {
        {QStringLiteral("udp_local_port"), &ConnectionSettings::udpLocalPort},
        {QStringLiteral("udp_server_port"), &ConnectionSettings::udpServerPort}};
    for (const auto &[key, field] : fields) {
        const std::optional<SyncedSettings> read = SettingsDocument::read(
            documentWith(QStringLiteral("settings.connection.network.") + key, stored),
            SyncedSettings());
        QVERIFY(read);
        QCOMPARE(int(read->record.connection.*field), port);
    }
}

void TestSettingsDocument::listsComeOnlyFromArraysAndAreCapped_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonArray>("cloud");
    QTest::addColumn<QStringList>("expected");

    QStringList manyHosts;
    for (int i = 0; i < 30; ++i)
        manyHosts << QStringLiteral("host%1").arg(i);
    QStringList manyEntries;
    for (int i = 0; i < 300; ++i)
        manyEntries << QStringLiteral("entry %1").arg(i);

    const QString hosts = QStringLiteral("settings.connection.network.target_hosts");
    const QString history = QStringLiteral("settings.send_history");
    // A non-text element inside the array becomes an empty string, while a null as a whole value
    // rejects the document (see the null value row).
    QTest::newRow("a non-text host becomes empty")
        << hosts << QJsonArray{"a", 7, QJsonValue(), "b"} << QStringList{"a", "", "", "b"};
    QTest::newRow("an empty array empties the list") << hosts << QJsonArray() << QStringList();
    // Thirty hosts keep the last twenty, mid(10); three hundred history entries keep the first
    // 257, mid(0, 257).
    QTest::newRow("hosts keep the newest 20, at the end")
        << hosts << texts(manyHosts) << manyHosts.mid(10);
    QTest::newRow("send history keeps the newest 257, at the front")
        << history << texts(manyEntries) << manyEntries.mid(0, 257);
}

void TestSettingsDocument::listsComeOnlyFromArraysAndAreCapped()
{
    QFETCH(QString, path);
    QFETCH(QJsonArray, cloud);
    QFETCH(QStringList, expected);
    const std::optional<SyncedSettings> read =
        SettingsDocument::read(documentWith(path, cloud), everythingChanged());
    QVERIFY(read);
    // The path picks which list to check.
    QCOMPARE(path.endsWith("target_hosts") ? read->record.connection.targetHosts
                                           : read->record.SendList,
             expected);
}

void TestSettingsDocument::fontAndColours_data()
{
    QTest::addColumn<QJsonObject>("display");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QString>("sendColor"); // QColor::name, "invalid" for an invalid colour

    // The local font is bold DejaVu Sans Mono at 15 points, the send colour #1a2b3c.
    QTest::newRow("family only keeps the size")
        << QJsonObject{{"font", QJsonObject{{"family", "Noto Mono"}}}} << "Noto Mono" << 15
        << "#1a2b3c";
    QTest::newRow("size only keeps the family")
        << QJsonObject{{"font", QJsonObject{{"point_size", 9}}}} << "DejaVu Sans Mono" << 9
        << "#1a2b3c";
    // A point size of 0 is ignored and the local 15 points stay.
    QTest::newRow("a size below 1 keeps the size")
        << QJsonObject{{"font", QJsonObject{{"point_size", 0}}}} << "DejaVu Sans Mono" << 15
        << "#1a2b3c";
    QTest::newRow("colour name in upper case")
        << QJsonObject{{"colors", QJsonObject{{"send_text", "#FF0000"}}}} << "DejaVu Sans Mono"
        << 15 << "#ff0000";
    // Colour names go through QColor parsing, so navy gives #000080.
    QTest::newRow("colour by name") << QJsonObject{{"colors", QJsonObject{{"send_text", "navy"}}}}
                                    << "DejaVu Sans Mono" << 15 << "#000080";
    // An unparsable colour does not reject the document; the colour becomes invalid instead.
    QTest::newRow("unparsable colour is invalid")
        << QJsonObject{{"colors", QJsonObject{{"send_text", "#12"}}}} << "DejaVu Sans Mono" << 15
        << "invalid";
}

void TestSettingsDocument::fontAndColours()
{
    QFETCH(QJsonObject, display);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(QString, sendColor);
    SyncedSettings local = everythingChanged();
    // The colour rows hold no font key, yet bold must still be lost, so read builds the font from
    // family and size alone.
    local.record.format.LogFont.setBold(true);

    const std::optional<SyncedSettings> read =
        SettingsDocument::read(documentWith("settings.display", display), local);
    QVERIFY(read);
    const FormatSetting &f = read->record.format;
    QCOMPARE(f.LogFont.family(), family);
    QCOMPARE(f.LogFont.pointSize(), pointSize);
    QVERIFY2(!f.LogFont.bold(), "the font is made afresh");
    QCOMPARE(f.SendTextColor.isValid() ? f.SendTextColor.name() : QStringLiteral("invalid"),
             sendColor);
    // No row sets receive_text, so the receive colour keeps its local value.
    QCOMPARE(f.ReceiveTextColor, local.record.format.ReceiveTextColor);
}

void TestSettingsDocument::mergeAppendsNewCloudEntries_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("cloud");
    QTest::addColumn<QStringList>("merged");

    // Local order stays; cloud entries not already present are appended in cloud order. Empty
    // entries are skipped, and matching is case-sensitive, so A joins beside a.
    QTest::newRow("a, b + b, empty, c, A")
        << QStringList{"a", "b"} << QStringList{"b", "", "c", "A"}
        << QStringList{"a", "b", "c", "A"};
    // A cloud list that repeats an entry adds it only once.
    QTest::newRow("cloud duplicates once")
        << QStringList{"a"} << QStringList{"c", "c"} << QStringList{"a", "c"};
    QTest::newRow("empty local list")
        << QStringList() << QStringList{"x", "y"} << QStringList{"x", "y"};
}

void TestSettingsDocument::mergeAppendsNewCloudEntries()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, cloud);
    QFETCH(QStringList, merged);
    QCOMPARE(SettingsDocument::mergedList(local, cloud), merged);

    // The same rows go through mergeLists, which must merge both the host list and the send list
    // this way.
    AppSettings localRecord;
    localRecord.connection.targetHosts = local;
    localRecord.SendList = local;
    AppSettings cloudRecord;
    cloudRecord.connection.targetHosts = cloud;
    cloudRecord.SendList = cloud;
    const AppSettings result = SettingsDocument::mergeLists(localRecord, cloudRecord);
    QCOMPARE(result.connection.targetHosts, merged);
    QCOMPARE(result.SendList, merged);
}

void TestSettingsDocument::mergeKeepsEverythingElseLocal()
{
    const SyncedSettings local = everythingChanged();
    const AppSettings cloud; // the defaults everywhere
    AppSettings expected = local.record;
    expected.connection.targetHosts << "127.0.0.1";
    const AppSettings merged = SettingsDocument::mergeLists(local.record, cloud);
    QVERIFY(merged == expected);

    // Merging never grows a list past what the app keeps.
    AppSettings big = local.record;
    // The two local hosts plus 25 more make 27, more than the merge keeps.
    for (int i = 0; i < 25; ++i)
        big.connection.targetHosts << QStringLiteral("h%1").arg(i);
    AppSettings other;
    other.connection.targetHosts = {QStringLiteral("newest")};
    const QStringList hosts = SettingsDocument::mergeLists(big, other).connection.targetHosts;
    QCOMPARE(hosts.size(), ConnectionSettings::MaxRememberedHosts);
    // Trimming drops from the front, so the cloud host that was appended last survives.
    QCOMPARE(hosts.constLast(), QStringLiteral("newest"));
}

// A full host list merged with a cloud list that holds some of its oldest hosts: those stay, the
// oldest hosts only this computer has make room, and merging the same list again changes nothing.
void TestSettingsDocument::mergeOfAFullHostListIsStable_data()
{
    QTest::addColumn<QStringList>("cloud");
    QTest::addColumn<QStringList>("dropped");

    // With h0 in the cloud list it stays, and the one new host pushes out h1, the oldest host only
    // this computer has.
    QTest::newRow("cloud holds the oldest host and one new")
        << QStringList{"new", "h0"} << QStringList{"h1"};
    QTest::newRow("cloud holds the two oldest hosts and two new")
        << QStringList{"h1", "new", "h0", "newer"} << QStringList{"h2", "h3"};
    // Two new hosts and no shared ones push out h0 and h1.
    QTest::newRow("cloud holds only new hosts")
        << QStringList{"new", "newer"} << QStringList{"h0", "h1"};
    // Both cloud hosts are already local, so nothing is added or dropped.
    QTest::newRow("cloud holds nothing new") << QStringList{"h0", "h5"} << QStringList();
}

void TestSettingsDocument::mergeOfAFullHostListIsStable()
{
    QFETCH(QStringList, cloud);
    QFETCH(QStringList, dropped);
    AppSettings local;
    // Cleared first so that the list holds exactly h0 up to the last index, with no default host.
    local.connection.targetHosts.clear(); // the defaults hold a host
    for (int i = 0; i < ConnectionSettings::MaxRememberedHosts; ++i)
        local.connection.targetHosts << QStringLiteral("h%1").arg(i);
    AppSettings cloudRecord;
    cloudRecord.connection.targetHosts = cloud;

    // Local order first, then the new cloud hosts in cloud order.
    QStringList expected;
    // Builds the expected result independently: surviving local hosts in local order, then cloud
    // hosts this computer lacks, in cloud order.
    for (const QString &host : std::as_const(local.connection.targetHosts)) {
        if (!dropped.contains(host))
            expected << host;
    }
    for (const QString &host : std::as_const(cloud)) {
        if (!local.connection.targetHosts.contains(host))
            expected << host;
    }

    const AppSettings once = SettingsDocument::mergeLists(local, cloudRecord);
    QCOMPARE(once.connection.targetHosts, expected);
    // Merging the merged list with the same cloud list again must change nothing.
    QCOMPARE(SettingsDocument::mergeLists(once, cloudRecord).connection.targetHosts, expected);
}

// Generates a main that runs every private slot under a QCoreApplication, without a GUI
// application.
QTEST_GUILESS_MAIN(TestSettingsDocument)
#include "tst_settingsdocument.moc"
