/*
 * Tests ConnectionSettingsWidget with Qt Test against a fake serial-port list. init installs the
 * list through SerialPortEnumerator::setProvider before it builds a new widget, and cleanup
 * deletes the widget and clears the provider. Each test either loads a ConnectionSettings record
 * with setConnectionSettings or acts on a named child control found with findChild. It then reads
 * the result back through connectionSettings, currentPortName, commitEdits or commit. The tests
 * cover which page each mode shows, the fixed combo contents, port-list refresh, the host history,
 * custom baud rates, port-number limits and which actions emit connectionConfigChanged and
 * settingsEdited.
 */
#include "connection/serialportenumerator.h"
#include "panel/connectionsettingswidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

// Registers ConnectionSettings as a metatype so it can serve as a QTest data column and QFETCH
// target in commitRoundTrip.
Q_DECLARE_METATYPE(ConnectionSettings)

namespace QTest {
// Lets QCOMPARE print both records when two ConnectionSettings differ. QTest takes ownership of
// the returned buffer and frees it with delete[], which is why the text is copied with qstrdup.
template<>
char *toString(const ConnectionSettings &s)
{
    // The two-argument arg call fills %12 and %13 together, because after eleven single
    // substitutions those are the lowest placeholders left. The host history is joined with
    // commas.
    const QString text =
        QStringLiteral("{mode %1 name %2 baud %3 bits %4/%5 parity %6/%7 stop %8/%9 flow %10/%11 "
                       "host %12 hosts [%13] port %14 udp %15/%16}")
            .arg(s.connMode)
            .arg(s.name)
            .arg(s.baudRate)
            .arg(s.dataBits)
            .arg(s.dataBitsText)
            .arg(s.parity)
            .arg(s.parityText)
            .arg(s.stopBits)
            .arg(s.stopBitsText)
            .arg(s.flowControl)
            .arg(s.flowControlText)
            .arg(s.targetHost, s.targetHosts.join(QLatin1Char(',')))
            .arg(s.targetPort)
            .arg(s.udpLocalPort)
            .arg(s.udpServerPort);
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest

namespace {
// Builds a minimal port entry whose system location is /dev/ plus the name, so port("ttyUSB0",
// "FT232R") yields "/dev/ttyUSB0". All other fields keep their defaults.
SerialPortEntry port(const QString &name, const QString &description = QString())
{
    SerialPortEntry entry;
    entry.portName = name;
    entry.systemLocation = QStringLiteral("/dev/") + name;
    entry.description = description;
    return entry;
}

void usePorts(const QList<SerialPortEntry> &ports)
{
    // The lambda captures the list by value, so the provider keeps returning this snapshot until
    // the next usePorts call. The widget sees it only when it enumerates again, either on
    // construction or in fillPortList.
    SerialPortEnumerator::setProvider([ports] { return ports; });
}

// Collects every item's display text in order so a whole combo can be compared with one QCOMPARE.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

// Collects every item's user data in order. Items without data contribute an invalid QVariant.
QVariantList itemData(const QComboBox *box)
{
    QVariantList data;
    for (int i = 0; i < box->count(); ++i)
        data.append(box->itemData(i));
    return data;
}

ConnectionSettings networkRecord(int mode)
{
    ConnectionSettings s;
    s.connMode = mode;
    s.name = QStringLiteral("TCP/UDP");
    s.targetHost = QStringLiteral("10.1.2.3");
    s.targetHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("10.1.2.3")};
    s.targetPort = 5020;
    s.udpLocalPort = 61000;
    s.udpServerPort = 61001;
    return s;
}
} // namespace

class TestConnectionSettingsWidget : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pageShownForMode_data();
    void pageShownForMode();
    void fixedLists_data();
    void fixedLists();
    void labelsShareOneWidth();
    void portFieldsRejectValuesAbove65535_data();
    void portFieldsRejectValuesAbove65535();
    void machineWithoutPortsOffersDefaultCom2();
    void portEntryTextsAndData();
    void fillPortListKeepsTheSelection_data();
    void fillPortListKeepsTheSelection();
    void absentPortStaysUntilAnotherIsPicked();
    void commitRoundTrip_data();
    void commitRoundTrip();
    void committedHostGoesToTheEndOfTheHistory();
    void typedHostIsTrimmed();
    void customBaudRate();
    void clearedCustomBaudKeepsTheLastRate();
    void unparsablePortsBecomeZero();
    void editsEmitSignals_data();
    void editsEmitSignals();
    void loadingEmitsNothing();

private:
    // Looks up a child widget by object name. It logs the missing name and returns nullptr instead
    // of failing, so tests that rely on the result check it with QVERIFY.
    template<typename T>
    T *child(const char *name) const
    {
        T *w = m_widget->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("missing child %s", name);
        return w;
    }

    // Owned by the fixture. It is created in init, deleted in cleanup, and some tests replace it
    // so the constructor sees a different port list.
    ConnectionSettingsWidget *m_widget = nullptr;
};

// The provider must be installed before construction, because the widget fills its port box from
// the enumerator when it is built. The first port carries a description and the second does not.
void TestConnectionSettingsWidget::init()
{
    usePorts({port(QStringLiteral("ttyUSB0"), QStringLiteral("FT232R")),
              port(QStringLiteral("ttyUSB1"))});
    m_widget = new ConnectionSettingsWidget;
}

// Passes an empty provider so no fake list is carried into the next test.
void TestConnectionSettingsWidget::cleanup()
{
    delete m_widget;
    m_widget = nullptr;
    SerialPortEnumerator::setProvider({});
}

// Each row maps a stored mode code to the page expected in the stack, the mode read back after
// loading, and whether the network mode row is visible.
void TestConnectionSettingsWidget::pageShownForMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("shownMode");
    QTest::addColumn<bool>("modeRowShown");

    QTest::newRow("serial") << 0 << "serialPage" << 0 << false;
    QTest::newRow("TCP server") << 1 << "tcpServerPage" << 1 << true;
    QTest::newRow("TCP client") << 2 << "tcpClientPage" << 2 << true;
    QTest::newRow("UDP server") << 4 << "udpServerPage" << 4 << true;
    QTest::newRow("UDP client") << 5 << "udpClientPage" << 5 << true;
    // Code 6 has no page of its own, so the record is shown on the TCP client page and reads back
    // as mode 2.
    QTest::newRow("UDP group is shown and kept as TCP client") << 6 << "tcpClientPage" << 2 << true;
    QTest::newRow("unused code 3 is shown as TCP client") << 3 << "tcpClientPage" << 2 << true;
}

// Loads a record for the mode, then checks the visible page, the mode read back, the mode row's
// visibility and the port-box selection.
void TestConnectionSettingsWidget::pageShownForMode()
{
    QFETCH(int, mode);
    QFETCH(QString, page);
    QFETCH(int, shownMode);
    QFETCH(bool, modeRowShown);

    ConnectionSettings s = networkRecord(mode);
    // A serial record needs the name of a listed port so the serial entry can be matched;
    // networkRecord names the network entry instead.
    if (mode == 0)
        s.name = QStringLiteral("ttyUSB1");
    m_widget->setConnectionSettings(s);

    auto *stack = child<QStackedWidget>("connParamsStack");
    QVERIFY(stack);
    QCOMPARE(stack->currentWidget()->objectName(), page);
    QCOMPARE(m_widget->connectionSettings().connMode, shownMode);
    // isHidden is used rather than isVisible because the widget is never shown, so isVisible would
    // be false for every child.
    QCOMPARE(!child<QComboBox>("modeBox")->isHidden(), modeRowShown);
    QCOMPARE(!child<QLabel>("modeModeLb")->isHidden(), modeRowShown);
    if (modeRowShown) {
        QCOMPARE(child<QComboBox>("modeBox")->currentData().toInt(), shownMode);
        // In every network mode the port box selects the single "TCP/UDP" entry, and the mode box
        // carries the actual network mode.
        QCOMPARE(child<QComboBox>("portBox")->currentText(), QStringLiteral("TCP/UDP"));
    } else {
        QCOMPARE(m_widget->currentPortName(), QStringLiteral("ttyUSB1"));
    }
    // Only the page shown may claim room.
    for (int i = 0; i < stack->count(); ++i) {
        // Pages other than the current one must have the Ignored vertical policy, so the stack's
        // size follows the current page only.
        const QSizePolicy::Policy expected =
            stack->widget(i) == stack->currentWidget() ? QSizePolicy::Preferred
                                                       : QSizePolicy::Ignored;
        QCOMPARE(stack->widget(i)->sizePolicy().verticalPolicy(), expected);
    }
}

// Each row names a combo and gives its expected item texts and item data. An invalid QVariant
// means the item has no data.
void TestConnectionSettingsWidget::fixedLists_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVariantList>("data");

    QTest::newRow("baud rates end with Custom")
        << "baudRateBox"
        << QStringList{"9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600",
                       "Custom"}
        << QVariantList{9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600, QVariant()};
    QTest::newRow("data bits") << "dataBitsBox" << QStringList{"5", "6", "7", "8"}
                               << QVariantList{5, 6, 7, 8};
    // QSerialPort numbers Space as 4 and Mark as 5, so listing Mark before Space gives the data
    // order 5, 4.
    QTest::newRow("parity codes are QSerialPort's")
        << "parityBox" << QStringList{"None", "Even", "Odd", "Mark", "Space"}
        << QVariantList{0, 2, 3, 5, 4};
    // QSerialPort numbers one and a half stop bits as 3 and two stop bits as 2.
    QTest::newRow("one and a half stop bits is code 3")
        << "stopBitsBox" << QStringList{"1", "1.5", "2"} << QVariantList{1, 3, 2};
    QTest::newRow("flow control") << "flowControlBox" << QStringList{"None", "RTS/CTS", "XON/XOFF"}
                                  << QVariantList{0, 1, 2};
    QTest::newRow("network modes")
        << "modeBox" << QStringList{"TCP Client", "TCP Server", "UDP Client", "UDP Server"}
        << QVariantList{2, 1, 5, 4};
    // The data values are QHostAddress special-address codes: Any is 4, AnyIPv4 is 6, LocalHost is
    // 2 and LocalHostIPv6 is 3.
    QTest::newRow("TCP server binds are special address codes")
        << "tcpServerBindBox" << QStringList{"Any", "AnyIPv4", "LocalHost", "LocalHostIPv6"}
        << QVariantList{4, 6, 2, 3};
    QTest::newRow("UDP server bind") << "udpServerBindBox" << QStringList{"AnyIPv4"}
                                     << QVariantList{6};
}

// Compares a fixed combo's texts and data with the row's expectations.
void TestConnectionSettingsWidget::fixedLists()
{
    QFETCH(QString, box);
    QFETCH(QStringList, texts);
    QFETCH(QVariantList, data);

    auto *combo = m_widget->findChild<QComboBox *>(box);
    QVERIFY(combo);
    QCOMPARE(itemTexts(combo), texts);
    QVariantList actual = itemData(combo);
    // Valid data is converted to int so that items stored with another integer-convertible type
    // still equal the int expectations. The Custom baud item stays invalid.
    for (QVariant &v : actual) {
        if (v.isValid())
            v = v.toInt();
    }
    QCOMPARE(actual, data);
}

// All 16 labels must share the first label's nonzero minimum width and be right-aligned. Each
// label's size hint must fit within that width, so no label text is clipped.
void TestConnectionSettingsWidget::labelsShareOneWidth()
{
    const QList<QLabel *> labels = m_widget->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 16);
    const int width = labels.constFirst()->minimumWidth();
    QVERIFY(width > 0);
    for (const QLabel *label : labels) {
        QCOMPARE(label->minimumWidth(), width);
        QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QVERIFY2(label->sizeHint().width() <= width, qPrintable(label->objectName()));
    }
}

// Adds one data row per port-number line edit, named after the field.
void TestConnectionSettingsWidget::portFieldsRejectValuesAbove65535_data()
{
    QTest::addColumn<QString>("field");
    for (const char *name : {"tcpClientPortBox", "tcpServerPortBox", "udpServerPortBox",
                             "udpClientPortBox", "udpClientLocalPortBox"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Key clicks pass through the field's validator, so a keystroke that would exceed 65535 is
// refused. For "70000" the final 0 is dropped, for "65535x" the x is dropped, and for "65536" the
// final 6 is dropped.
void TestConnectionSettingsWidget::portFieldsRejectValuesAbove65535()
{
    QFETCH(QString, field);
    auto *edit = m_widget->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("70000"));
    QCOMPARE(edit->text(), QStringLiteral("7000"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("65535x"));
    QCOMPARE(edit->text(), QStringLiteral("65535"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("65536"));
    QCOMPARE(edit->text(), QStringLiteral("6553"));
}

void TestConnectionSettingsWidget::machineWithoutPortsOffersDefaultCom2()
{
    // The old widget is destroyed and the empty list installed before construction, so the new
    // widget's first enumeration finds no ports.
    delete m_widget;
    usePorts({});
    m_widget = new ConnectionSettingsWidget;
    auto *box = child<QComboBox>("portBox");
    QCOMPARE(itemTexts(box), (QStringList{"Default (COM2)", "TCP/UDP"}));

    // Starting from a network record makes choosing index 0 an actual selection change. Picking
    // "Default (COM2)" then yields name COM2 and mode 0 without a commitEdits call.
    ConnectionSettings tcp = networkRecord(2);
    m_widget->setConnectionSettings(tcp);
    box->setCurrentIndex(0);
    QCOMPARE(m_widget->connectionSettings().name, QStringLiteral("COM2"));
    QCOMPARE(m_widget->connectionSettings().connMode, 0);
    QCOMPARE(m_widget->currentPortName(), QStringLiteral("COM2"));
}

// Checks how a port entry's text and data are built from the enumerator's fields.
void TestConnectionSettingsWidget::portEntryTextsAndData()
{
    delete m_widget;
    SerialPortEntry mac = port(QStringLiteral("cu.usbserial-1410"), QStringLiteral("USB Serial"));
    mac.manufacturer = QStringLiteral("FTDI");
    mac.systemLocation = QStringLiteral("/dev/cu.usbserial-1410");
    mac.hasVendorId = mac.hasProductId = true;
    mac.vendorId = 0x0403;
    mac.productId = 0x6001;
    usePorts({mac, port(QStringLiteral("ttyS0"))});
    m_widget = new ConnectionSettingsWidget;

    auto *box = child<QComboBox>("portBox");
    // The cu. prefix is not shown in the entry text, and the description is added in parentheses.
    // A port without a description shows its name only.
    QCOMPARE(itemTexts(box), (QStringList{"usbserial-1410 (USB Serial)", "ttyS0", "TCP/UDP"}));
    // Item data holds the name, description, manufacturer, system location and then the vendor and
    // product ids in hex without leading zeros, so 0x0403 becomes "403". A port without ids has
    // only the first four strings, and the network entry has no data.
    QCOMPARE(box->itemData(0).toStringList(),
             (QStringList{"cu.usbserial-1410", "USB Serial", "FTDI", "/dev/cu.usbserial-1410",
                          "403", "6001"}));
    QCOMPARE(box->itemData(1).toStringList().size(), 4);
    QVERIFY(!box->itemData(2).isValid());

    // Index 0 is already current after construction, so the test moves away and back to make
    // selecting it emit a change.
    box->setCurrentIndex(1);
    box->setCurrentIndex(0);
    QCOMPARE(m_widget->connectionSettings().name, QStringLiteral("cu.usbserial-1410"));
    QCOMPARE(m_widget->currentPortName(), QStringLiteral("cu.usbserial-1410"));
}

// Each row gives the port list after a refresh and the entry that must still be selected
// afterwards.
void TestConnectionSettingsWidget::fillPortListKeepsTheSelection_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("selected");

    QTest::newRow("port still present moves in the list")
        << QStringList{"ttyACM0", "ttyUSB1", "ttyUSB0"} << "ttyUSB1";
    // A port that went away stays the panel's port; another port taking over would send the
    // panel's data to a different device.
    QTest::newRow("port gone stays selected, marked absent")
        << QStringList{"ttyACM0", "ttyUSB0"} << "ttyUSB1";
    // The network entry must stay selected even when the refreshed list contains ttyUSB1 again.
    QTest::newRow("network entry stays selected when a port appears")
        << QStringList{"ttyACM0", "ttyUSB0", "ttyUSB1"} << "TCP/UDP";
}

// Refreshes the port list after a serial port or the network entry has been chosen, and checks
// that the selection survives without any signal.
void TestConnectionSettingsWidget::fillPortListKeepsTheSelection()
{
    QFETCH(QStringList, after);
    QFETCH(QString, selected);

    const bool network = selected == QLatin1String("TCP/UDP");
    if (network)
        m_widget->setConnectionSettings(networkRecord(4));
    else
        QVERIFY(m_widget->selectPort(QStringLiteral("ttyUSB1")));
    // The spies are created after the selection, so they count only what the refresh and
    // commitEdits emit.
    QSignalSpy configSpy(m_widget, &ConnectionSettingsWidget::connectionConfigChanged);
    QSignalSpy editSpy(m_widget, &ConnectionSettingsWidget::settingsEdited);

    QList<SerialPortEntry> ports;
    for (const QString &name : after)
        ports.append(port(name));
    usePorts(ports);
    m_widget->fillPortList();

    QCOMPARE(m_widget->currentPortName(), selected);
    QCOMPARE(m_widget->isSerialEntrySelected(), !network);
    const bool absent = !network && !after.contains(selected);
    auto *box = child<QComboBox>("portBox");
    // The expected count is the listed ports, plus the network entry, plus one "not present" entry
    // when the selected port has gone. The gone-port row gives 2 + 1 + 1 = 4.
    QCOMPARE(box->count(), after.size() + 1 + (absent ? 1 : 0));
    if (absent)
        QCOMPARE(box->currentText(), selected + QStringLiteral(" (not present)"));
    m_widget->commitEdits();
    if (!network)
        QCOMPARE(m_widget->connectionSettings().name, selected);
    if (network)
        QCOMPARE(m_widget->connectionSettings().connMode, 4);
    // Neither refilling nor committing may emit either signal.
    QCOMPARE(configSpy.count(), 0);
    QCOMPARE(editSpy.count(), 0);
}

// Loads a record naming a port the enumerator does not list, and follows that entry through later
// refreshes.
void TestConnectionSettingsWidget::absentPortStaysUntilAnotherIsPicked()
{
    ConnectionSettings record;
    record.connMode = ConnSerial;
    record.name = QStringLiteral("ttyACM3");
    record.baudRate = 115200;
    m_widget->setConnectionSettings(record);
    auto *box = child<QComboBox>("portBox");
    // The absent port is placed after the real ports and before the network entry with the suffix
    // "(not present)", and it becomes the selection at index 2.
    QCOMPARE(itemTexts(box),
             (QStringList{"ttyUSB0 (FT232R)", "ttyUSB1", "ttyACM3 (not present)", "TCP/UDP"}));
    QCOMPARE(box->currentIndex(), 2);
    QVERIFY(m_widget->isSerialEntrySelected());
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings().name, QStringLiteral("ttyACM3"));
    QCOMPARE(m_widget->connectionSettings().connMode, 0);

    // Refilling keeps one absent entry, selected.
    m_widget->fillPortList();
    QCOMPARE(box->count(), 4);
    QCOMPARE(m_widget->currentPortName(), QStringLiteral("ttyACM3"));

    // Plugged in: the real entry takes over.
    usePorts({port(QStringLiteral("ttyUSB0")), port(QStringLiteral("ttyACM3"), "CDC")});
    m_widget->fillPortList();
    QCOMPARE(itemTexts(box), (QStringList{"ttyUSB0", "ttyACM3 (CDC)", "TCP/UDP"}));
    QCOMPARE(box->currentIndex(), 1);

    // Gone again, then the user picks another port: the absent entry goes with the next refill.
    usePorts({port(QStringLiteral("ttyUSB0"))});
    m_widget->fillPortList();
    QCOMPARE(box->currentText(), QStringLiteral("ttyACM3 (not present)"));
    // Choosing the real port updates the record's name at once, without commitEdits. The next
    // refill then no longer keeps the absent entry.
    box->setCurrentIndex(0);
    QCOMPARE(m_widget->connectionSettings().name, QStringLiteral("ttyUSB0"));
    m_widget->fillPortList();
    QCOMPARE(itemTexts(box), (QStringList{"ttyUSB0", "TCP/UDP"}));
}

// Builds the records for the round-trip test. Their text fields must match combo texts exactly,
// because the round trip compares them too.
void TestConnectionSettingsWidget::commitRoundTrip_data()
{
    QTest::addColumn<ConnectionSettings>("record");

    ConnectionSettings serial;
    serial.name = QStringLiteral("ttyUSB1");
    serial.baudRate = 115200;
    serial.dataBits = 7;
    serial.dataBitsText = QStringLiteral("7");
    serial.parity = 3;
    serial.parityText = QStringLiteral("Odd");
    serial.stopBits = 3;
    serial.stopBitsText = QStringLiteral("1.5");
    serial.flowControl = 2;
    serial.flowControlText = QStringLiteral("XON/XOFF");
    QTest::newRow("serial") << serial;

    // 250000 is not in the baud list, so this row exercises the editable Custom item.
    ConnectionSettings custom = serial;
    custom.baudRate = 250000;
    QTest::newRow("serial with a rate outside the list") << custom;

    // One row per network mode, named by connModeLabel.
    for (int mode : {1, 2, 4, 5}) {
        QTest::newRow(qPrintable(connModeLabel(mode))) << networkRecord(mode);
    }
}

// A loaded record must come back unchanged when read directly, after commitEdits, and when written
// by commit into a default-constructed record. The network rows pass because their host is already
// last in the history.
void TestConnectionSettingsWidget::commitRoundTrip()
{
    QFETCH(ConnectionSettings, record);
    m_widget->setConnectionSettings(record);
    QCOMPARE(m_widget->connectionSettings(), record);
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings(), record);

    ConnectionSettings viaOptionsWording;
    m_widget->commit(viaOptionsWording);
    QCOMPARE(viaOptionsWording, record);
}

void TestConnectionSettingsWidget::committedHostGoesToTheEndOfTheHistory()
{
    ConnectionSettings s = networkRecord(5);
    s.targetHost = QStringLiteral("127.0.0.1");
    s.targetHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.9")};
    m_widget->setConnectionSettings(s);
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings().targetHosts,
             (QStringList{"10.0.0.9", "127.0.0.1"}));

    // A host the list lacks is offered in the box but only enters the record when committed.
    s.targetHost = QStringLiteral("plc.local");
    m_widget->setConnectionSettings(s);
    auto *hostBox = child<QComboBox>("udpClientHostBox");
    QCOMPARE(itemTexts(hostBox), (QStringList{"127.0.0.1", "10.0.0.9", "plc.local"}));
    QCOMPARE(hostBox->currentText(), QStringLiteral("plc.local"));
    QCOMPARE(m_widget->connectionSettings().targetHosts, s.targetHosts);
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings().targetHosts,
             (QStringList{"127.0.0.1", "10.0.0.9", "plc.local"}));

    // With no host, the box shows the most recent one.
    s.targetHost.clear();
    m_widget->setConnectionSettings(s);
    QCOMPARE(hostBox->currentText(), QStringLiteral("10.0.0.9"));
}

// Typing into the editable host box with surrounding spaces yields a trimmed target host at once.
// The history changes only at commitEdits, which appends the typed host last.
void TestConnectionSettingsWidget::typedHostIsTrimmed()
{
    m_widget->setConnectionSettings(networkRecord(2));
    auto *hostBox = child<QComboBox>("tcpClientHostBox");
    hostBox->clearEditText();
    QTest::keyClicks(hostBox->lineEdit(), QStringLiteral("  device.lan  "));
    QCOMPARE(m_widget->connectionSettings().targetHost, QStringLiteral("device.lan"));
    // Typing does not fill the history; only starting a connection does.
    QCOMPARE(m_widget->connectionSettings().targetHosts, networkRecord(2).targetHosts);
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings().targetHosts.constLast(), QStringLiteral("device.lan"));
}

// A rate outside the list selects the last item, Custom, and makes the box editable with a
// validator. Picking a listed rate makes it read-only again and updates baudRate immediately.
void TestConnectionSettingsWidget::customBaudRate()
{
    ConnectionSettings s;
    s.name = QStringLiteral("ttyUSB0");
    s.baudRate = 250000;
    m_widget->setConnectionSettings(s);
    auto *baud = child<QComboBox>("baudRateBox");
    QCOMPARE(baud->currentText(), QStringLiteral("250000"));
    QCOMPARE(baud->currentIndex(), baud->count() - 1);
    QVERIFY(baud->isEditable());
    QVERIFY(baud->lineEdit()->validator());

    baud->setCurrentIndex(baud->findData(9600));
    QVERIFY(!baud->isEditable());
    QCOMPARE(m_widget->connectionSettings().baudRate, 9600);

    // Choosing Custom offers the current rate for editing.
    baud->setCurrentIndex(baud->count() - 1);
    QVERIFY(baud->isEditable());
    // Switching to Custom keeps the previous rate, 9600, as the editable text.
    QCOMPARE(baud->currentText(), QStringLiteral("9600"));
    baud->lineEdit()->selectAll();
    QTest::keyClicks(baud->lineEdit(), QStringLiteral("31250"));
    QCOMPARE(m_widget->connectionSettings().baudRate, 31250);
    // The validator stops at 100000000.
    baud->lineEdit()->selectAll();
    QTest::keyClicks(baud->lineEdit(), QStringLiteral("999999999"));
    // Of the nine typed digits the last is refused, leaving 99999999, which commitEdits keeps as
    // the rate.
    QCOMPARE(baud->currentText(), QStringLiteral("99999999"));
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings().baudRate, 99999999);
}

// After the custom text is cleared with Backspace and 0 is typed, baudRate stays at 250000 both
// when read live and after commitEdits, so a cleared field does not overwrite the last valid rate.
void TestConnectionSettingsWidget::clearedCustomBaudKeepsTheLastRate()
{
    ConnectionSettings s;
    s.name = QStringLiteral("ttyUSB0");
    s.baudRate = 250000;
    m_widget->setConnectionSettings(s);
    auto *baud = child<QComboBox>("baudRateBox");
    baud->lineEdit()->selectAll();
    QTest::keyClick(baud->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(baud->lineEdit(), QStringLiteral("0"));
    QCOMPARE(m_widget->connectionSettings().baudRate, 250000);
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings().baudRate, 250000);
}

// setText bypasses the per-keystroke validation, so an empty UDP target port and a local port of
// 70000 reach commitEdits. Both are stored as 0.
void TestConnectionSettingsWidget::unparsablePortsBecomeZero()
{
    m_widget->setConnectionSettings(networkRecord(5));
    child<QLineEdit>("udpClientPortBox")->setText(QString());
    child<QLineEdit>("udpClientLocalPortBox")->setText(QStringLiteral("70000"));
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings().targetPort, 0);
    QCOMPARE(m_widget->connectionSettings().udpLocalPort, quint16(0));

    // A TCP port above 65535 would reach the socket truncated (70000 -> 4464): it becomes 0.
    m_widget->setConnectionSettings(networkRecord(2));
    child<QLineEdit>("tcpClientPortBox")->setText(QStringLiteral("70000"));
    m_widget->commitEdits();
    QCOMPARE(m_widget->connectionSettings().targetPort, 0);
}

// An action is a verb and an argument separated by the first space. Port and mode choices emit
// both signals once, while serial parameters and typed ports emit only settingsEdited. modeAfter
// is the mode read back afterwards.
void TestConnectionSettingsWidget::editsEmitSignals_data()
{
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("configChanges");
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("modeAfter");

    QTest::newRow("choosing another serial port") << 0 << "port ttyUSB1" << 1 << 1 << 0;
    // Choosing the network entry from a serial port gives mode 2, TCP client.
    QTest::newRow("choosing the network entry") << 0 << "port TCP/UDP" << 1 << 1 << 2;
    QTest::newRow("choosing a serial port in a network mode") << 4 << "port ttyUSB0" << 1 << 1 << 0;
    QTest::newRow("choosing another network mode") << 2 << "mode UDP Server" << 1 << 1 << 4;
    QTest::newRow("parity") << 0 << "parityBox Even" << 0 << 1 << 0;
    QTest::newRow("baud rate") << 0 << "baudRateBox 57600" << 0 << 1 << 0;
    QTest::newRow("typing a TCP server port") << 1 << "type tcpServerPortBox" << 0 << 1 << 1;
}

// Loads a start record, performs one action through the child controls, and counts the signals it
// causes.
void TestConnectionSettingsWidget::editsEmitSignals()
{
    QFETCH(int, startMode);
    QFETCH(QString, action);
    QFETCH(int, configChanges);
    QFETCH(int, edits);
    QFETCH(int, modeAfter);

    ConnectionSettings s = networkRecord(startMode);
    // A serial start uses ttyUSB0 so that picking ttyUSB1 is a real change. Network starts keep
    // the "TCP/UDP" name.
    s.name = startMode == 0 ? QStringLiteral("ttyUSB0") : s.name;
    m_widget->setConnectionSettings(s);
    QSignalSpy configSpy(m_widget, &ConnectionSettingsWidget::connectionConfigChanged);
    QSignalSpy editSpy(m_widget, &ConnectionSettingsWidget::settingsEdited);

    const QString verb = action.section(QLatin1Char(' '), 0, 0);
    // The argument is everything after the first space, so "UDP Server" stays whole.
    const QString arg = action.section(QLatin1Char(' '), 1);
    // Items are matched by prefix so "ttyUSB0" finds "ttyUSB0 (FT232R)". The first match wins.
    auto pick = [](QComboBox *box, const QString &prefix) {
        for (int i = 0; i < box->count(); ++i) {
            if (box->itemText(i).startsWith(prefix)) {
                box->setCurrentIndex(i);
                return;
            }
        }
        QFAIL("no such item");
    };
    if (verb == QLatin1String("port"))
        pick(child<QComboBox>("portBox"), arg);
    else if (verb == QLatin1String("mode"))
        pick(child<QComboBox>("modeBox"), arg);
    else if (verb == QLatin1String("type"))
        QTest::keyClick(m_widget->findChild<QLineEdit *>(arg), Qt::Key_7);
    else
        pick(m_widget->findChild<QComboBox *>(verb), arg);

    QCOMPARE(configSpy.count(), configChanges);
    QCOMPARE(editSpy.count(), edits);
    QCOMPARE(m_widget->connectionSettings().connMode, modeAfter);
    if (verb == QLatin1String("type"))
        QCOMPARE(m_widget->connectionSettings().targetPort, 50207);
    if (verb == QLatin1String("parityBox")) {
        QCOMPARE(m_widget->connectionSettings().parity, 2);
        QCOMPARE(m_widget->connectionSettings().parityText, QStringLiteral("Even"));
    }
}

// Loading every mode, refilling the list and calling selectPort from code must emit neither
// signal. Only the interactive changes in editsEmitSignals emit them.
void TestConnectionSettingsWidget::loadingEmitsNothing()
{
    QSignalSpy configSpy(m_widget, &ConnectionSettingsWidget::connectionConfigChanged);
    QSignalSpy editSpy(m_widget, &ConnectionSettingsWidget::settingsEdited);
    for (int mode : {0, 1, 2, 4, 5, 6})
        m_widget->setConnectionSettings(networkRecord(mode));
    m_widget->fillPortList();
    m_widget->selectPort(QStringLiteral("ttyUSB1"));
    QCOMPARE(configSpy.count(), 0);
    QCOMPARE(editSpy.count(), 0);
}

// QTEST_MAIN supplies the application object that widgets need. The moc include is required
// because the Q_OBJECT test class is defined in this source file.
QTEST_MAIN(TestConnectionSettingsWidget)
#include "tst_connectionsettingswidget.moc"
