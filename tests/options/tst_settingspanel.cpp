/*
 * Exercises SettingsPanel as a standalone widget. load() fills its tabs from a ConnectionSettings
 * and FormatSetting pair, edits go to named child widgets, and commit() writes them back into the
 * records that connectionSettings() and formatSetting() return. A fresh panel is built before and
 * deleted after each test function and data row. A fake serial port list is installed for the
 * whole run, so the port combo box does not depend on attached hardware. File, font and colour
 * dialogs are replaced through setPickers() with lambdas, and previews, unit conversions,
 * fallbacks for unknown codes and validation are checked against fixed numbers.
 */
#include "settings/settingspanel.h"

#include "connection/serialportenumerator.h"
#include "logging/lognaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

namespace {

// A record in which every edited field differs from its default.
FormatSetting editedFormat()
{
    FormatSetting f;
    f.ReceiveMsgForamt = MsgHex;
    f.SendMsgFormat = MsgHex;
    f.SplitterLeft = 123;
    f.SplitterRight = 456;
    f.RxAutoFeedLine = true;
    f.RxLineEndingMode = 4;
    f.AutoFeedInterval = 75;
    f.LineByLine = true;
    f.DisplaySendMsg = true;
    f.DisplayMsgTime = true;
    f.RxTimeFormat = QStringLiteral("<hh:mm> ");
    f.TxTimeFormat = QStringLiteral("{ss.zzz} ");
    f.AutoSend = true;
    // 180000 ms with the minute unit shows as 3 m, since it divides evenly.
    f.SendInterval = 180000;
    f.SendTimeUnit = 60000;
    f.SupportComment = true;
    f.FormatSend = true;
    f.SendChecksum = 4;
    f.TxAutoFeedLine = true;
    f.TxLineEndingMode = 3;
    f.LogSaveFlag = true;
    f.LogFilePath = QStringLiteral("/var/tmp/dev_%S_%Y.log");
    f.LogFileTime = QStringLiteral("%h%m%s ");
    f.LogTimestampEnabled = true;
    // The panel has no editor for the resolved path; it must travel through commit unchanged.
    f.ResolvedLogFilePath = QStringLiteral("/var/tmp/dev_COM9_2026.log");
    f.LogRotateAtSize = false;
    // 7 MiB, so the rotate-size spin box shows 7.
    f.LogRotateSize = 7 * 1048576;
    f.LogRotateAtTime = true;
    f.LogRotateTime = QTime(23, 30, 15);
    f.NeedHourTimeStamp = false;
    f.DisplayBufferSize = 64 * 1048576;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(9);
    f.LogFont = font;
    f.FormatDisplayColor = true;
    f.SendTextColor = QColor(0x12, 0x34, 0x56);
    f.ReceiveTextColor = QColor(0xAB, 0xCD, 0xEF);
    return f;
}

// Sets both the numeric codes and their texts so a round trip must preserve each form
// independently.
ConnectionSettings serialOn(const QString &port)
{
    ConnectionSettings c;
    c.connMode = ConnSerial;
    c.name = port;
    c.baudRate = 115200;
    c.dataBits = 7;
    c.dataBitsText = QStringLiteral("7");
    c.parity = 2;
    c.parityText = QStringLiteral("Even");
    c.stopBits = 2;
    c.stopBitsText = QStringLiteral("2");
    c.flowControl = 1;
    c.flowControlText = QStringLiteral("RTS/CTS");
    return c;
}

} // namespace

class TestSettingsPanel : public QObject
{
    Q_OBJECT
private slots:
    // The provider replaces real port enumeration: portBox lists ttyTEST0 at index 0 and then
    // ttyTEST1, whatever hardware is attached.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roundTripKeepsEveryField_data();
    void roundTripKeepsEveryField();
    void editsReachTheRecordOnlyOnCommit();
    void sendIntervalUnits_data();
    void sendIntervalUnits();
    void typedPeriodAndUnitCommitMilliseconds();
    void sizesAreEditedInMegabytes_data();
    void sizesAreEditedInMegabytes();
    void emptyTimeFormatsShowTheDefaults();
    void formatCodesMapToRadioButtons_data();
    void formatCodesMapToRadioButtons();
    void unknownCodesSelectTheFirstEntry();
    void autoFeedEditorsFollowTheirSwitch();
    void validation_data();
    void validation();
    void logFilePicker_data();
    void logFilePicker();
    void fontAndColourPickers();
    void previewsFollowTheTypedPatterns();
    void previewTimerRunsOnlyOnReceiveAndLogTabs();
    void logPreviewNamesTheTcpServerAsTheWriterDoes();
    void absentSerialPortIsKept();

private:
    // Same contract as a missing-child abort: a renamed widget stops the run with its name
    // printed.
    template<typename T> T *child(const char *name)
    {
        T *widget = m_page->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("missing child %s", name);
        return widget;
    }

    SettingsPanel *m_page = nullptr;
};

void TestSettingsPanel::initTestCase()
{
    SerialPortEnumerator::setProvider([] {
        SerialPortEntry a;
        a.portName = QStringLiteral("ttyTEST0");
        a.description = QStringLiteral("Test adapter");
        SerialPortEntry b;
        b.portName = QStringLiteral("ttyTEST1");
        return QList<SerialPortEntry>{a, b};
    });
}

void TestSettingsPanel::cleanupTestCase()
{
    // An empty function object removes the fake list, so nothing after this run sees it.
    SerialPortEnumerator::setProvider({});
}

void TestSettingsPanel::init()
{
    // A new panel per test function and per data row keeps edits from one case out of the next.
    m_page = new SettingsPanel;
}

void TestSettingsPanel::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

void TestSettingsPanel::roundTripKeepsEveryField_data()
{
    QTest::addColumn<ConnectionSettings>("connection");
    QTest::addColumn<ConnectionSettings>("expected");

    const ConnectionSettings serial = serialOn(QStringLiteral("ttyTEST1"));
    // Every row expects exactly what was loaded, so commit must reproduce the record field by
    // field from the widgets.
    QTest::newRow("serial port with every line parameter changed") << serial << serial;

    ConnectionSettings custom = serialOn(QStringLiteral("ttyTEST0"));
    // 250000 is not among the combo box's rates; commit must still return it rather than snapping
    // to a listed rate.
    custom.baudRate = 250000;
    QTest::newRow("baud rate outside the list") << custom << custom;

    ConnectionSettings tcpClient;
    tcpClient.connMode = ConnTcpClient;
    tcpClient.name = QStringLiteral("TCP/UDP");
    tcpClient.targetHost = QStringLiteral("10.0.0.7");
    tcpClient.targetHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.7")};
    tcpClient.targetPort = 4001;
    QTest::newRow("TCP client") << tcpClient << tcpClient;

    ConnectionSettings tcpServer;
    tcpServer.connMode = ConnTcpServer;
    tcpServer.name = QStringLiteral("TCP/UDP");
    tcpServer.targetPort = 5020;
    QTest::newRow("TCP server") << tcpServer << tcpServer;

    ConnectionSettings udpServer;
    udpServer.connMode = ConnUdpServer;
    udpServer.name = QStringLiteral("TCP/UDP");
    udpServer.udpServerPort = 40000;
    QTest::newRow("UDP server") << udpServer << udpServer;

    // Copying the TCP client keeps its host and host list, so the UDP client row also checks those
    // fields together with the local port.
    ConnectionSettings udpClient = tcpClient;
    udpClient.connMode = ConnUdpClient;
    udpClient.udpLocalPort = 40001;
    QTest::newRow("UDP client") << udpClient << udpClient;
}

void TestSettingsPanel::roundTripKeepsEveryField()
{
    QFETCH(ConnectionSettings, connection);
    QFETCH(ConnectionSettings, expected);
    const FormatSetting format = editedFormat();

    m_page->load(connection, format);
    // Before commit, the getters return the loaded records unchanged.
    QCOMPARE(m_page->connectionSettings(), connection);
    QCOMPARE(m_page->formatSetting(), format);

    // commit() rebuilds the records from the widgets; equality here shows load() put every field
    // into a widget that gives it back.
    m_page->commit();
    QCOMPARE(m_page->connectionSettings(), expected);
    QCOMPARE(m_page->formatSetting(), format);
}

void TestSettingsPanel::editsReachTheRecordOnlyOnCommit()
{
    const FormatSetting format = editedFormat();
    m_page->load(serialOn(QStringLiteral("ttyTEST0")), format);
    child<QCheckBox>("saveCheckBox")->setChecked(false);
    child<QSpinBox>("sbRotateSize")->setValue(9);
    child<QComboBox>("baudRateBox")->setCurrentText(QStringLiteral("9600"));
    // Widget edits alone leave the record untouched until commit().
    QCOMPARE(m_page->formatSetting(), format);

    m_page->commit();
    QCOMPARE(m_page->formatSetting().LogSaveFlag, false);
    // 9 MiB in the spin box is stored as 9 × 1048576 = 9437184 bytes.
    QCOMPARE(m_page->formatSetting().LogRotateSize, 9 * 1048576);
    QCOMPARE(m_page->connectionSettings().baudRate, 9600);
    // Fields the page does not edit travel through untouched.
    QCOMPARE(m_page->formatSetting().SplitterLeft, format.SplitterLeft);
    QCOMPARE(m_page->formatSetting().LineByLine, format.LineByLine);
    QCOMPARE(m_page->formatSetting().ResolvedLogFilePath, format.ResolvedLogFilePath);
}

void TestSettingsPanel::sendIntervalUnits_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("shownValue");
    QTest::addColumn<QString>("shownUnit");
    QTest::addColumn<int>("committedInterval");
    QTest::addColumn<int>("committedUnit");
    // A period is shown in a larger unit only when it divides evenly, e.g. 2000 / 1000 = 2 s.
    // Otherwise, or for unit 0 or an unknown unit, it is shown and committed in ms with unit 1:
    // 2500 with unit 1000 stays 2500 ms.
    QTest::newRow("2000 ms in seconds shows 2 s") << 2000 << 1000 << 2 << "s" << 2000 << 1000;
    QTest::newRow("minutes") << 180000 << 60000 << 3 << "m" << 180000 << 60000;
    QTest::newRow("hours") << 7200000 << 3600000 << 2 << "h" << 7200000 << 3600000;
    QTest::newRow("milliseconds") << 250 << 1 << 250 << "ms" << 250 << 1;
    QTest::newRow("unit 0 of a fresh record counts as ms") << 500 << 0 << 500 << "ms" << 500 << 1;
    QTest::newRow("unknown unit shows ms") << 500 << 7 << 500 << "ms" << 500 << 1;
    QTest::newRow("period not a whole number of units is kept in ms")
        << 2500 << 1000 << 2500 << "ms" << 2500 << 1;
    // 0 is a record that never had a period: it is the boxes' own 1000 ms, not their minimum.
    QTest::newRow("never set runs as one second") << 0 << 0 << 1000 << "ms" << 1000 << 1;
}

void TestSettingsPanel::sendIntervalUnits()
{
    QFETCH(int, interval);
    QFETCH(int, unit);
    QFETCH(int, shownValue);
    QFETCH(QString, shownUnit);
    QFETCH(int, committedInterval);
    QFETCH(int, committedUnit);

    FormatSetting format;
    format.SendInterval = interval;
    format.SendTimeUnit = unit;
    m_page->load(ConnectionSettings(), format);
    // Spin value and unit text together show how load() split the stored milliseconds.
    QCOMPARE(child<QSpinBox>("sendIntervalSB")->value(), shownValue);
    QCOMPARE(child<QComboBox>("sendInterUnitCB")->currentText(), shownUnit);

    m_page->commit();
    // The stored period is always milliseconds; the unit only records how it was displayed.
    QCOMPARE(m_page->formatSetting().SendInterval, committedInterval);
    QCOMPARE(m_page->formatSetting().SendTimeUnit, committedUnit);
}

void TestSettingsPanel::typedPeriodAndUnitCommitMilliseconds()
{
    auto *units = child<QComboBox>("sendInterUnitCB");
    QStringList texts;
    QList<int> data;
    for (int i = 0; i < units->count(); ++i) {
        texts << units->itemText(i);
        data << units->itemData(i).toInt();
    }
    // The combo box's item data is the multiplier from its unit to milliseconds, in ascending
    // order.
    QCOMPARE(texts, QStringList({"ms", "s", "m", "h"}));
    QCOMPARE(data, QList<int>({1, 1000, 60000, 3600000}));

    units->setCurrentText(QStringLiteral("s"));
    child<QSpinBox>("sendIntervalSB")->setValue(2);
    m_page->commit();
    // 2 in seconds commits 2 × 1000 = 2000 ms, with unit 1000.
    QCOMPARE(m_page->formatSetting().SendInterval, 2000);
    QCOMPARE(m_page->formatSetting().SendTimeUnit, 1000);

    // The largest period the hour unit offers still fits the millisecond field.
    units->setCurrentText(QStringLiteral("h"));
    auto *spin = child<QSpinBox>("sendIntervalSB");
    spin->setValue(spin->maximum());
    m_page->commit();
    QVERIFY(m_page->formatSetting().SendInterval > 0);
    // The product must stay below 2147483647, which caps the spin maximum for hours at 596: 596 ×
    // 3600000 = 2145600000, while 597 would overflow.
    QCOMPARE(m_page->formatSetting().SendInterval, spin->maximum() * 3600000);
}

void TestSettingsPanel::sizesAreEditedInMegabytes_data()
{
    QTest::addColumn<QByteArray>("spinBox");
    QTest::addColumn<int>("loadedBytes");
    QTest::addColumn<int>("shownMegabytes");
    QTest::addColumn<int>("typedMegabytes");
    QTest::addColumn<int>("committedBytes");
    // Bytes are shown as whole MiB, rounded down: 104857600 / 1048576 = 100, and 3 MiB plus 1000
    // bytes shows 3. Commit stores typed MiB × 1048576.
    QTest::newRow("rotate size 100 MiB shows 100, 5 stores 5242880")
        << QByteArray("sbRotateSize") << 104857600 << 100 << 5 << 5242880;
    QTest::newRow("rotate size rounds down on load")
        << QByteArray("sbRotateSize") << 3 * 1048576 + 1000 << 3 << 3 << 3 * 1048576;
    QTest::newRow("display buffer 10 MiB shows 10, 3 stores 3145728")
        << QByteArray("displayBufferSizeSb") << 10485760 << 10 << 3 << 3145728;
    // Typing 100000 is clamped by the spin box to 2047, committing 2047 × 1048576 = 2146435072,
    // just under the int limit; 2048 MiB would be 2^31.
    QTest::newRow("largest offered size does not overflow")
        << QByteArray("displayBufferSizeSb") << 10485760 << 10 << 100000 << 2047 * 1048576;
}

void TestSettingsPanel::sizesAreEditedInMegabytes()
{
    QFETCH(QByteArray, spinBox);
    QFETCH(int, loadedBytes);
    QFETCH(int, shownMegabytes);
    QFETCH(int, typedMegabytes);
    QFETCH(int, committedBytes);

    FormatSetting format;
    format.LogRotateSize = loadedBytes;
    // Both fields get the same value so one row set serves either spin box.
    format.DisplayBufferSize = loadedBytes;
    m_page->load(ConnectionSettings(), format);
    auto *spin = child<QSpinBox>(spinBox.constData());
    QCOMPARE(spin->value(), shownMegabytes);
    spin->setValue(typedMegabytes);
    m_page->commit();
    const FormatSetting committed = m_page->formatSetting();
    // Picks the record field that matches the spin box named in the row.
    QCOMPARE(spinBox == "sbRotateSize" ? committed.LogRotateSize : committed.DisplayBufferSize,
             committedBytes);
}

void TestSettingsPanel::emptyTimeFormatsShowTheDefaults()
{
    FormatSetting format;
    // Empty time formats are replaced on load by the Rx and Tx defaults, and commit then stores
    // those defaults.
    format.RxTimeFormat.clear();
    format.TxTimeFormat.clear();
    m_page->load(ConnectionSettings(), format);
    QCOMPARE(child<QLineEdit>("rxTimeFormatLE")->text(), QStringLiteral("[Rx][hh:mm:ss.zzz] "));
    QCOMPARE(child<QLineEdit>("txTimeFormatLE")->text(), QStringLiteral("[Tx][hh:mm:ss.zzz] "));
    m_page->commit();
    QCOMPARE(m_page->formatSetting().RxTimeFormat, QStringLiteral("[Rx][hh:mm:ss.zzz] "));
    QCOMPARE(m_page->formatSetting().TxTimeFormat, QStringLiteral("[Tx][hh:mm:ss.zzz] "));
}

void TestSettingsPanel::formatCodesMapToRadioButtons_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("committed");
    // Only 2 selects the text buttons; 1 and any other code select hex, and commit writes 1 for
    // them.
    QTest::newRow("2 is text") << 2 << true << 2;
    QTest::newRow("1 is hex") << 1 << false << 1;
    QTest::newRow("anything else shows hex") << 0 << false << 1;
}

void TestSettingsPanel::formatCodesMapToRadioButtons()
{
    QFETCH(int, code);
    QFETCH(bool, text);
    QFETCH(int, committed);
    FormatSetting format;
    format.ReceiveMsgForamt = code;
    format.SendMsgFormat = code;
    m_page->load(ConnectionSettings(), format);
    QCOMPARE(child<QRadioButton>("asciiRadio")->isChecked(), text);
    QCOMPARE(child<QRadioButton>("hexRadio")->isChecked(), !text);
    QCOMPARE(child<QRadioButton>("asciiSendRaido")->isChecked(), text);
    QCOMPARE(child<QRadioButton>("hexSendRadio")->isChecked(), !text);
    m_page->commit();
    QCOMPARE(m_page->formatSetting().ReceiveMsgForamt, committed);
    QCOMPARE(m_page->formatSetting().SendMsgFormat, committed);
}

void TestSettingsPanel::unknownCodesSelectTheFirstEntry()
{
    auto *rx = child<QComboBox>("cbRxLineEndingMode");
    QCOMPARE(rx->count(), 4);
    // Checks one known entry of each list so a reordering of the items is caught.
    QCOMPARE(rx->itemText(3), QStringLiteral("LR & CR (\\n\\r)"));
    auto *checksum = child<QComboBox>("sendChecksumBox");
    QCOMPARE(checksum->count(), 6);
    QCOMPARE(checksum->itemText(4), QStringLiteral("CRC-16/MODBUS"));
    // The checksum box carries a tooltip that is checked word for word.
    QCOMPARE(checksum->toolTip(),
             QStringLiteral("Checksum appended automatically after each sent frame"));

    FormatSetting format; // line-ending codes 0, as a fresh record carries them
    format.SendChecksum = 9;
    m_page->load(ConnectionSettings(), format);
    // Code 0 matches no entry's data, so the first entry, data 1, is selected; for checksum the
    // unknown 9 falls to the first entry, data 0.
    QCOMPARE(rx->currentData().toInt(), 1);
    QCOMPARE(child<QComboBox>("cbTxLem")->currentData().toInt(), 1);
    QCOMPARE(checksum->currentData().toInt(), 0);
}

void TestSettingsPanel::autoFeedEditorsFollowTheirSwitch()
{
    auto *rxSwitch = child<QCheckBox>("rxAutoFeedLine");
    auto *txSwitch = child<QCheckBox>("txAutoFeedLine");
    // Unchecking both sets a known starting state whatever the defaults are.
    rxSwitch->setChecked(false);
    txSwitch->setChecked(false);
    QVERIFY(!child<QSpinBox>("autoFeedIntervalSpinBox")->isEnabled());
    QVERIFY(!child<QComboBox>("cbRxLineEndingMode")->isEnabled());
    QVERIFY(!child<QComboBox>("cbTxLem")->isEnabled());
    // The receive switch governs the feed interval and receive line ending only; the send
    // line-ending box waits for its own switch.
    rxSwitch->setChecked(true);
    QVERIFY(child<QSpinBox>("autoFeedIntervalSpinBox")->isEnabled());
    QVERIFY(child<QComboBox>("cbRxLineEndingMode")->isEnabled());
    QVERIFY(!child<QComboBox>("cbTxLem")->isEnabled());
    txSwitch->setChecked(true);
    QVERIFY(child<QComboBox>("cbTxLem")->isEnabled());
}

void TestSettingsPanel::validation_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("valid");
    // With logging on, a name needs at least three non-blank characters: "ab", "" and five blanks
    // fail while "a.l" passes. With logging off even an empty name passes.
    QTest::newRow("logging on, two characters") << true << "ab" << false;
    QTest::newRow("logging on, empty") << true << "" << false;
    QTest::newRow("logging on, blanks only") << true << "     " << false;
    QTest::newRow("logging on, three characters") << true << "a.l" << true;
    QTest::newRow("logging off, empty") << false << "" << true;
}

void TestSettingsPanel::validation()
{
    QFETCH(bool, save);
    QFETCH(QString, fileName);
    QFETCH(bool, valid);
    child<QCheckBox>("saveCheckBox")->setChecked(save);
    child<QLineEdit>("logFileNameLE")->setText(fileName);
    // The sentinel shows that validate() writes the message only on failure and leaves the string
    // alone otherwise.
    QString error = QStringLiteral("untouched");
    QCOMPARE(m_page->validate(&error), valid);
    QCOMPARE(error, valid ? QStringLiteral("untouched")
                          : QStringLiteral("Please input correct log file name!"));
    // Called without an error pointer, it returns the same verdict.
    QCOMPARE(m_page->validate(), valid);
}

void TestSettingsPanel::logFilePicker_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("expectedStart");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("saveChecked");
    // The pattern the picker is started at when the field is empty.
    const QString defaultPath = defaultLogFilePath();
    QTest::newRow("name without suffix gains .log")
        << "/tmp/old.log" << "/tmp/logs/report" << "/tmp/old.log" << "/tmp/logs/report.log" << true;
    QTest::newRow("suffix kept") << "/tmp/old.log" << "/tmp/logs/trace.txt" << "/tmp/old.log"
                                 << "/tmp/logs/trace.txt" << true;
    QTest::newRow("empty field starts at the default pattern")
        << "" << "/tmp/a.log" << defaultPath << "/tmp/a.log" << true;
    // An empty string from the picker means cancelled: field and checkbox stay as they were.
    QTest::newRow("cancelled changes nothing")
        << "/tmp/old.log" << "" << "/tmp/old.log" << "/tmp/old.log" << false;
}

void TestSettingsPanel::logFilePicker()
{
    QFETCH(QString, current);
    QFETCH(QString, picked);
    QFETCH(QString, expectedStart);
    QFETCH(QString, shown);
    QFETCH(bool, saveChecked);

    QString startedAt;
    SettingsPanel::Pickers pickers;
    // Replaces the real file dialog: it records the start path and returns the row's chosen name.
    pickers.logFile = [&](QWidget *, const QString &start) {
        startedAt = start;
        return picked;
    };
    m_page->setPickers(pickers);
    // Logging starts off so the test can see a successful pick switch it on.
    child<QCheckBox>("saveCheckBox")->setChecked(false);
    child<QLineEdit>("logFileNameLE")->setText(current);
    child<QPushButton>("filePathButton")->click();
    QCOMPARE(startedAt, expectedStart);
    QCOMPARE(child<QLineEdit>("logFileNameLE")->text(), shown);
    QCOMPARE(child<QCheckBox>("saveCheckBox")->isChecked(), saveChecked);
}

void TestSettingsPanel::fontAndColourPickers()
{
    FormatSetting format;
    format.SendTextColor = QColor(Qt::red);
    format.ReceiveTextColor = QColor(Qt::blue);
    m_page->load(ConnectionSettings(), format);
    // Colours are shown as lowercase #rrggbb.
    QCOMPARE(child<QLineEdit>("sendTextColorLE")->text(), QStringLiteral("#ff0000"));
    QCOMPARE(child<QLineEdit>("receiveTextColorLE")->text(), QStringLiteral("#0000ff"));
    QCOMPARE(child<QLineEdit>("fontLE")->text(), SettingsPanel::fontDescription(format.LogFont));

    QFont picked(QStringLiteral("Courier"));
    picked.setPointSize(15);
    picked.setWeight(QFont::Bold);
    QColor nextColour = QColor(0x10, 0x20, 0x30);
    QFont startFont;
    SettingsPanel::Pickers pickers;
    // The font picker returns an optional and the colour picker a QColor, where an invalid colour
    // means cancelled.
    pickers.font = [&](QWidget *, const QFont &current) -> std::optional<QFont> {
        startFont = current;
        return picked;
    };
    pickers.colour = [&](QWidget *, const QColor &) { return nextColour; };
    m_page->setPickers(pickers);

    child<QPushButton>("fontPB")->click();
    QCOMPARE(startFont, format.LogFont);
    // The field shows family, point size and weight, with Bold written as 700.
    QCOMPARE(child<QLineEdit>("fontLE")->text(), QStringLiteral("Courier, 15, 700"));
    child<QPushButton>("sendTextColorPB")->click();
    QCOMPARE(child<QLineEdit>("sendTextColorLE")->text(), QStringLiteral("#102030"));
    nextColour = QColor(); // the colour dialog was cancelled
    child<QPushButton>("receiveTextColorPB")->click();
    // The cancelled pick leaves the blue colour from load in place.
    QCOMPARE(child<QLineEdit>("receiveTextColorLE")->text(), QStringLiteral("#0000ff"));
    // Picks change only the fields, not the record, until commit().
    QCOMPARE(m_page->formatSetting().LogFont, format.LogFont);

    m_page->commit();
    QCOMPARE(m_page->formatSetting().LogFont, picked);
    QCOMPARE(m_page->formatSetting().SendTextColor, QColor(0x10, 0x20, 0x30));
    // Of the two colour picks, only the accepted one reaches the record.
    QCOMPARE(m_page->formatSetting().ReceiveTextColor, QColor(Qt::blue));
}

void TestSettingsPanel::previewsFollowTheTypedPatterns()
{
    m_page->load(serialOn(QStringLiteral("ttyTEST1")), FormatSetting());
    child<QLineEdit>("rxTimeFormatLE")->setText(QStringLiteral("'rx'"));
    // The Rx and Tx previews render the field as a date-time format, so the quoted literal 'rx'
    // shows as rx and yyyy as the current year.
    QCOMPARE(child<QLabel>("rxTimeFormatLB")->text(), QStringLiteral("rx"));
    child<QLineEdit>("txTimeFormatLE")->setText(QStringLiteral("yyyy"));
    QCOMPARE(child<QLabel>("txTimeFormatLB")->text(), QString::number(QDate::currentDate().year()));
    child<QLineEdit>("timestampFmtLE")->setText(QStringLiteral("<%Y>"));
    // The log timestamp uses %-codes instead: <%Y> becomes the current year in angle brackets.
    QCOMPARE(child<QLabel>("timestampLB")->text(),
             QStringLiteral("<%1>").arg(QDate::currentDate().year()));
    child<QLineEdit>("logFileNameLE")->setText(QStringLiteral("/tmp/vtx_%S.log"));
    // %S in the log name expands to the loaded serial port, ttyTEST1.
    QCOMPARE(child<QLabel>("logFileNameResultLB")->text(), QStringLiteral("/tmp/vtx_ttyTEST1.log"));

    // %S follows the port chosen on the Port tab before anything is committed.
    child<QComboBox>("portBox")->setCurrentIndex(0);
    QCOMPARE(child<QLabel>("logFileNameResultLB")->text(), QStringLiteral("/tmp/vtx_ttyTEST0.log"));
}

void TestSettingsPanel::logPreviewNamesTheTcpServerAsTheWriterDoes()
{
    ConnectionSettings server;
    server.connMode = ConnTcpServer;
    server.name = QStringLiteral("TCP/UDP");
    server.targetPort = 7001;
    m_page->load(server, FormatSetting());
    child<QLineEdit>("logFileNameLE")->setText(QStringLiteral("/tmp/vtx_%S.log"));
    // A listening server panel is named after its address and port, and so is its log file.
    QCOMPARE(child<QLabel>("logFileNameResultLB")->text(),
             QStringLiteral("/tmp/vtx_") + logFileNamePart(tcpServerPortName(7001))
                 + QStringLiteral(".log"));
    // The connection's name, TCP/UDP, plays no part in the server's log name.
    QVERIFY(!child<QLabel>("logFileNameResultLB")->text().contains(QLatin1String("TCP_UDP")));

    // The port typed on the Port tab counts before anything is committed.
    auto *portField = child<QLineEdit>("tcpServerPortBox");
    // Selecting all first makes the typed digits replace the old port rather than append to it.
    portField->selectAll();
    // Key clicks drive the field as a user would, so the preview must follow typed input and not
    // only setText().
    QTest::keyClicks(portField, QStringLiteral("7002"));
    // The preview includes ":7002", the port just typed, before any commit.
    QVERIFY(child<QLabel>("logFileNameResultLB")->text().contains(QLatin1String(":7002")));
}

void TestSettingsPanel::absentSerialPortIsKept()
{
    m_page->load(serialOn(QStringLiteral("ttyUSB9")), FormatSetting());
    // A saved port missing from the list is still offered, marked " (not present)".
    QCOMPARE(child<QComboBox>("portBox")->currentText(), QStringLiteral("ttyUSB9 (not present)"));
    m_page->commit();
    // Commit strips the marker, returning the bare name and the loaded line settings.
    QCOMPARE(m_page->connectionSettings().name, QStringLiteral("ttyUSB9"));
    QCOMPARE(m_page->connectionSettings().baudRate, 115200);
}

void TestSettingsPanel::previewTimerRunsOnlyOnReceiveAndLogTabs()
{
    auto *tabs = child<QTabWidget>("tabWidget");
    QTimer *timer = nullptr;
    // The preview timer is found among the panel's direct child timers by its 1000 ms interval;
    // the last match wins.
    for (QTimer *t : m_page->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() == 1000)
            timer = t;
    QVERIFY(timer);

    QStringList names;
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        names << tabs->widget(i)->objectName();
        titles << tabs->tabText(i);
    }
    QCOMPARE(titles, QStringList({"Port", "Receive", "Send", "Log", "Display"}));
    QCOMPARE(names.mid(0, 4),
             QStringList({"portSettings", "receiveSettings", "sendSettingsTab", "logTab"}));

    // The panel opens on Port, where the timer is idle.
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!timer->isActive());
    tabs->setCurrentIndex(1);
    QVERIFY(timer->isActive());
    tabs->setCurrentIndex(2);
    QVERIFY(!timer->isActive());
    tabs->setCurrentIndex(1);
    QVERIFY(timer->isActive());
    // Only Receive (1) and Log (3) run the timer; Send, Port and Display stop it.
    tabs->setCurrentIndex(3);
    QVERIFY(timer->isActive());
    tabs->setCurrentIndex(4);
    QVERIFY(!timer->isActive());

    // Only the current tab claims space.
    QCOMPARE(tabs->widget(4)->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(tabs->widget(1)->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);

    // While the Log tab is shown the previews move with the clock.
    tabs->setCurrentIndex(3);
    child<QLineEdit>("timestampFmtLE")->setText(QStringLiteral("%s.%z"));
    const QString first = child<QLabel>("timestampLB")->text();
    // Seconds and milliseconds change between ticks, so the label must differ from its first text
    // once the timer refreshes it; the check waits up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>("timestampLB")->text() != first, 10000);
}

// QTEST_MAIN provides the QApplication these widgets need.
QTEST_MAIN(TestSettingsPanel)
#include "tst_settingspanel.moc"
