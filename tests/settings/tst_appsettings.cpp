/*
 * Checks how AppSettings is loaded from and saved to the QSettings store, with each test on its
 * own empty home: init creates a TemporarySettingsHome and cleanup drops it. saveAppSettings and
 * loadAppSettings cover the round trip, and keysWritten calls writeAppSettings on an open store to
 * see exactly which keys come out. Some tests write raw values through openStore to see how
 * loading reads them back. unusualRecord sets every stored field away from its default, so a key
 * read under the wrong name shows up as a mismatch.
 */
#include "settings/appsettings.h"
#include "testsettings.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

#include <memory>

class TestAppSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstRunReadsDefaults();
    void roundTripKeepsEveryStoredValue();
    void keysWritten_data();
    void keysWritten();
    void networkPanelKeepsStoredSerialValues();
    void fontIsStoredWithItsFirstFamily_data();
    void fontIsStoredWithItsFirstFamily();
    void udpPortsKeepTheirLow16Bits_data();
    void udpPortsKeepTheirLow16Bits();
    void switchesAreReadButNotWritten();

private:
    // Recreated for every test, so no stored value carries over from one slot to the next.
    std::unique_ptr<TemporarySettingsHome> m_home;
};

namespace {

// Opens the same organization and application store that the settings code uses, so raw reads and
// writes here reach the file it reads.
QSettings openStore()
{
    return QSettings(appSettingsOrganization(), appSettingsApplication());
}

// Every stored field away from its default, so that a key read under the wrong name shows.
AppSettings unusualRecord()
{
    AppSettings r;
    ConnectionSettings &c = r.connection;
    c.connMode = ConnSerial;
    c.name = QStringLiteral("/dev/ttyUSB3");
    c.baudRate = 921600;
    c.dataBits = 7;
    c.stopBits = 2;
    c.parity = 3;
    c.flowControl = 1;
    c.targetHost = QStringLiteral("device.local");
    // Two entries, where the default list holds one.
    c.targetHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("device.local")};
    c.targetPort = 502;
    c.udpLocalPort = 5001;
    c.udpServerPort = 5002;

    FormatSetting &f = r.format;
    f.ReceiveMsgForamt = MsgHex;
    f.SendMsgFormat = MsgHex;
    f.SendChecksum = 4;
    f.RxAutoFeedLine = true;
    f.RxLineEndingMode = 3;
    f.TxAutoFeedLine = true;
    f.TxLineEndingMode = 2;
    f.AutoFeedInterval = 75;
    f.SplitterLeft = 321;
    f.SplitterRight = 654;
    f.DisplaySendMsg = true;
    f.DisplayMsgTime = true;
    f.RxTimeFormat = QStringLiteral("<hh:mm> ");
    f.TxTimeFormat = QStringLiteral("{ss.zzz} ");
    f.LogSaveFlag = true;
    f.LogFilePath = QStringLiteral("/var/log/vtx/%S-%Y.log");
    f.LogTimestampEnabled = true;
    f.LogFileTime = QStringLiteral("%h%m%s ");
    f.LogRotateAtSize = false;
    // Rotation size is given in bytes through megabytesToBytes, as is the display buffer size
    // below.
    f.LogRotateSize = megabytesToBytes(7);
    f.LogRotateAtTime = true;
    // The 250 milliseconds are included so the round trip must keep the time to the millisecond
    // for the record to compare equal.
    f.LogRotateTime = QTime(23, 59, 30, 250);
    f.NeedHourTimeStamp = false;
    f.DisplayBufferSize = megabytesToBytes(3);
    f.LogFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    f.LogFont.setPointSize(15);
    f.FormatDisplayColor = true;
    f.SendTextColor = QColor(255, 128, 0);
    f.ReceiveTextColor = QColor(0, 64, 255);

    // The comma inside the second path checks that list entries are not split on commas.
    r.RecentFiles = {QStringLiteral("/home/u/a.vtx"), QStringLiteral("/home/u/b, c.vtx")};
    r.LastFile = QStringLiteral("/home/u/a.vtx");
    r.LastLogFile = QStringLiteral("/home/u/last.log");
    r.LastDirectory = QStringLiteral("/home/u");
    // An empty entry in the middle must come back as an empty string, so the entries after it keep
    // their places.
    r.SendList = {QStringLiteral("AT\r\n"), QString(), QStringLiteral("01 03 00 00")};
    return r;
}

// Sorts a copy, so key lists compare regardless of order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

void TestAppSettings::init()
{
    m_home = std::make_unique<TemporarySettingsHome>();
}

void TestAppSettings::cleanup()
{
    m_home.reset();
}

void TestAppSettings::firstRunReadsDefaults()
{
    const AppSettings r = loadAppSettings();
    // With no file, loading gives a record equal to a default-constructed one; the checks below
    // pin what those defaults are.
    QCOMPARE(r, AppSettings());

    const ConnectionSettings &c = r.connection;
    QCOMPARE(c.connMode, int(ConnSerial));
    QCOMPARE(c.baudRate, 9600);
    QCOMPARE(c.dataBits, 8);
    QCOMPARE(c.parity, 0);
    QCOMPARE(c.stopBits, 1);
    QCOMPARE(c.flowControl, 0);
    QCOMPARE(c.targetHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(c.targetHosts, QStringList{QStringLiteral("127.0.0.1")});
    QCOMPARE(c.targetPort, 6000);
    QCOMPARE(c.udpLocalPort, quint16(60001));
    QCOMPARE(c.udpServerPort, quint16(60000));

    const FormatSetting &f = r.format;
    // The default log path lies in the home folder.
    QCOMPARE(f.LogFilePath, QDir::home().filePath(QStringLiteral("vtx_%S-%Y%M%D.log")));
    QCOMPARE(f.LogFont.family(), QStringLiteral("Consolas"));
    QCOMPARE(f.LogFont.pointSize(), 12);
    // The resolved path starts as the literal text NULL, not as an empty string.
    QCOMPARE(f.ResolvedLogFilePath, QStringLiteral("NULL"));
    QVERIFY(f.LogRotateAtSize);
    // 104857600 bytes is 100 * 1024 * 1024.
    QCOMPARE(f.LogRotateSize, 104857600);
    QVERIFY(f.NeedHourTimeStamp);
    QVERIFY(!r.OpenLastConnection);
    QVERIFY(!r.AutoReconnect);
}

void TestAppSettings::roundTripKeepsEveryStoredValue()
{
    const AppSettings written = unusualRecord();
    QVERIFY(saveAppSettings(written));

    // The store is a conf file under the temporary home, which shows that saveAppSettings writes
    // there.
    QVERIFY(QFileInfo::exists(m_home->path() + QStringLiteral("/MORVENT/Veltrix.conf")));
    QCOMPARE(loadAppSettings(), written);

    const QSettings store = openStore();
    // Colours are stored as #rrggbb text: 255, 128, 0 becomes #ff8000, and 0, 64, 255 becomes
    // #0040ff.
    QCOMPARE(store.value(QStringLiteral("LastSendTextColor")).toString(),
             QStringLiteral("#ff8000"));
    QCOMPARE(store.value(QStringLiteral("LastReceiveTextColor")).toString(),
             QStringLiteral("#0040ff"));
}

void TestAppSettings::keysWritten_data()
{
    const QStringList common = {
        QStringLiteral("RecentFiles"),
        QStringLiteral("LastFile"),
        QStringLiteral("LastLogFile"),
        QStringLiteral("LastConnMode"),
        QStringLiteral("LastPortName"),
        QStringLiteral("LastTargetHost"),
        QStringLiteral("LastTargetHosts"),
        QStringLiteral("LastTargetPort"),
        QStringLiteral("LastUdpLocalPort"),
        QStringLiteral("LastUdpServerPort"),
        QStringLiteral("LastSendMessageFormat"),
        QStringLiteral("LastSendChecksum"),
        QStringLiteral("LastAutoFeedInterval"),
        QStringLiteral("LastSplitterLeft"),
        QStringLiteral("LastSplitterRight"),
        QStringLiteral("LastRxAutoFeedLine"),
        QStringLiteral("LastRxLineEndingMode"),
        QStringLiteral("LastDisplaySendMsg"),
        QStringLiteral("LastDisplaySendTime"),
        QStringLiteral("LastDisplayRxTimeFormat"),
        QStringLiteral("LastDisplayTxTimeFormat"),
        QStringLiteral("LastReceiveMessageFormat"),
        QStringLiteral("LastTxAutoFeedLine"),
        QStringLiteral("LastTxLineEndingMode"),
        QStringLiteral("LastDisplayBufferSize"),
        QStringLiteral("LastDisplayFontFamily"),
        QStringLiteral("LastDisplayFontSize"),
        QStringLiteral("LastFormatDisplayColor"),
        QStringLiteral("LastSendTextColor"),
        QStringLiteral("LastReceiveTextColor"),
        QStringLiteral("LastDirectory"),
        QStringLiteral("LastLogSaveFlag"),
        QStringLiteral("LastLogFilePath"),
        QStringLiteral("LastLogTimestampEnabled"),
        QStringLiteral("LastLogTimestamp"),
        QStringLiteral("LastLogRotateAtSize"),
        QStringLiteral("LastLogRotateSize"),
        QStringLiteral("LastLogRotateAtTime"),
        QStringLiteral("LastLogRotateTime"),
        QStringLiteral("LastNeedHourTimeStamp"),
        QStringLiteral("SendList"),
    };
    const QStringList serial = {
        QStringLiteral("LastBaudrate"),    QStringLiteral("LastDatabits"),
        QStringLiteral("LastStopbits"),    QStringLiteral("LastParity"),
        QStringLiteral("LastFlowControl"),
    };

    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("keys");
    // Only the serial mode adds the five serial-line keys. OpenLastConnection and AutoReconnect
    // appear in neither list, so writing leaves them out.
    QTest::newRow("serial panel writes the serial line keys") << int(ConnSerial) << common + serial;
    QTest::newRow("tcp client leaves the serial line keys out") << int(ConnTcpClient) << common;
    QTest::newRow("udp server leaves the serial line keys out") << int(ConnUdpServer) << common;
}

void TestAppSettings::keysWritten()
{
    QFETCH(int, mode);
    QFETCH(QStringList, keys);

    AppSettings record = unusualRecord();
    record.connection.connMode = mode;
    QSettings store = openStore();
    writeAppSettings(store, record);
    // Comparing the whole sorted lists catches both missing keys and extra keys.
    QCOMPARE(sorted(store.allKeys()), sorted(keys));
}

void TestAppSettings::networkPanelKeepsStoredSerialValues()
{
    const AppSettings serial = unusualRecord();
    QVERIFY(saveAppSettings(serial));

    AppSettings tcp; // serial fields at their defaults: they must not reach the store
    tcp.connection.connMode = ConnTcpClient;
    tcp.connection.targetHost = QStringLiteral("10.0.0.5");
    tcp.connection.targetPort = 8080;
    // This save does not touch the serial keys from the first save, so loading returns the first
    // record's serial values next to the new TCP target.
    QVERIFY(saveAppSettings(tcp));

    const ConnectionSettings read = loadAppSettings().connection;
    QCOMPARE(read.connMode, int(ConnTcpClient));
    QCOMPARE(read.targetHost, QStringLiteral("10.0.0.5"));
    QCOMPARE(read.targetPort, 8080);
    QCOMPARE(read.baudRate, serial.connection.baudRate);
    QCOMPARE(read.dataBits, serial.connection.dataBits);
    QCOMPARE(read.stopBits, serial.connection.stopBits);
    QCOMPARE(read.parity, serial.connection.parity);
    QCOMPARE(read.flowControl, serial.connection.flowControl);
}

void TestAppSettings::fontIsStoredWithItsFirstFamily_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("stored");

    QFont listedInOneText;
    // When one family text names two families with a comma, only the part before the comma is
    // stored.
    listedInOneText.setFamily(QStringLiteral("DejaVu Sans Mono, Consolas"));
    QTest::newRow("family text naming two families") << listedInOneText << "DejaVu Sans Mono";

    QFont withFallbacks;
    // With a list of families, the first entry is stored.
    withFallbacks.setFamilies({QStringLiteral("Fira Code"), QStringLiteral("Consolas")});
    QTest::newRow("font with a fallback family") << withFallbacks << "Fira Code";

    QTest::newRow("single family") << QFont(QStringLiteral("Consolas")) << "Consolas";
}

void TestAppSettings::fontIsStoredWithItsFirstFamily()
{
    QFETCH(QFont, font);
    QFETCH(QString, stored);

    AppSettings record;
    record.format.LogFont = font;
    QVERIFY(saveAppSettings(record));
    // Checked both in the raw store and after loading the record back.
    QCOMPARE(openStore().value(QStringLiteral("LastDisplayFontFamily")).toString(), stored);
    QCOMPARE(loadAppSettings().format.LogFont.family(), stored);
}

void TestAppSettings::udpPortsKeepTheirLow16Bits_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<uint>("stored");
    QTest::addColumn<quint16>("port");
    // Loading keeps the low 16 bits of the stored number: 70000 - 65536 = 4464.
    QTest::newRow("local port 70000 reads as 4464")
        << "LastUdpLocalPort" << 70000u << quint16(4464);
    // 65536 is exactly 2^16, so no low bits are set and the port reads as 0.
    QTest::newRow("server port 65536 reads as 0") << "LastUdpServerPort" << 65536u << quint16(0);
    QTest::newRow("highest port stays") << "LastUdpServerPort" << 65535u << quint16(65535);
}

void TestAppSettings::udpPortsKeepTheirLow16Bits()
{
    QFETCH(QString, key);
    QFETCH(uint, stored);
    QFETCH(quint16, port);

    // Written raw through QSettings, without going through saveAppSettings.
    openStore().setValue(key, stored);
    const ConnectionSettings read = loadAppSettings().connection;
    // The row's key decides which of the two ports is compared.
    QCOMPARE(key == QLatin1String("LastUdpLocalPort") ? read.udpLocalPort : read.udpServerPort,
             port);
}

void TestAppSettings::switchesAreReadButNotWritten()
{
    {
        // The inner scope destroys this QSettings, which writes its values, before loadAppSettings
        // opens the store.
        QSettings store = openStore();
        store.setValue(QStringLiteral("OpenLastConnection"), true);
        store.setValue(QStringLiteral("AutoReconnect"), true);
    }
    AppSettings record = loadAppSettings();
    QVERIFY(record.OpenLastConnection);
    QVERIFY(record.AutoReconnect);

    record.OpenLastConnection = false;
    record.AutoReconnect = false;
    // Saving false leaves the stored true in place, because these two keys are not among the keys
    // written, so the next load still reads true.
    QVERIFY(saveAppSettings(record));
    const AppSettings again = loadAppSettings();
    QVERIFY(again.OpenLastConnection);
    QVERIFY(again.AutoReconnect);
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
