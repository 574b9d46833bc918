/*
 * Data-driven tests for the small pure helpers behind the main window: PortLayout's placement of
 * port panels in a grid, StatusTexts' rich-text labels for the status bar, TransportActions'
 * enabled flags for each run state, and PortChoice's building, parsing and selection of
 * serial-port entries. Each _data slot fills a table of rows, and its matching slot passes one row
 * to one helper call and compares the result. None of these tests create a widget, so
 * QTEST_GUILESS_MAIN is enough.
 */
#include "app/portchoice.h"
#include "app/portlayout.h"
#include "app/runstate.h"
#include "app/statustexts.h"

#include <QDir>
#include <QtTest>

#include <algorithm>

// The small rules of the window's grid, port chooser and status bar.
class TestShellTexts : public QObject
{
    Q_OBJECT
private slots:
    void gridCells_data();
    void gridCells();
    void layoutForStoredColumns_data();
    void layoutForStoredColumns();
    void logLabel_data();
    void logLabel();
    void errorTextIsEscaped();
    void transportActions_data();
    void transportActions();
    void portChoice_data();
    void portChoice();
    void portNameFromChoice_data();
    void portNameFromChoice();
    void firstFreePort_data();
    void firstFreePort();
};

// Registers the enum with the meta-type system so it can serve as a QTest column type and be
// compared by QTEST.
Q_DECLARE_METATYPE(PortLayout::Kind)

void TestShellTexts::gridCells_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perRow");
    QTest::addColumn<QList<int>>("rowSizes");
    QTest::newRow("five in Grid: 2, 2, 1") << 5 << 2 << QList<int>{2, 2, 1};
    QTest::newRow("seven with Custom 3: 3, 3, 1") << 7 << 3 << QList<int>{3, 3, 1};
    QTest::newRow("five Vertical: five rows") << 5 << 1 << QList<int>{1, 1, 1, 1, 1};
    QTest::newRow("five Horizontal: one row") << 5 << 5 << QList<int>{5};
    // A zero per-row value behaves like one per row, so two panels take two rows.
    QTest::newRow("zero per row is taken as one") << 2 << 0 << QList<int>{1, 1};
}

// Row sizes are rebuilt from the cells one index at a time, and each cell's column must equal the
// count already placed in its row, so rows fill left to right without gaps. For example, seven
// panels at three per row put indices 0-2 in row 0, 3-5 in row 1 and 6 in row 2, giving {3, 3, 1}.
// columnsInUse must match the widest row, e.g. 2 for five panels in Grid.
void TestShellTexts::gridCells()
{
    QFETCH(int, count);
    QFETCH(int, perRow);
    QFETCH(QList<int>, rowSizes);
    QList<int> sizes;
    for (int i = 0; i < count; ++i) {
        const PortLayout::Cell cell = PortLayout::cell(i, perRow);
        if (cell.row >= sizes.size())
            sizes.resize(cell.row + 1);
        ++sizes[cell.row];
        QCOMPARE(cell.column, sizes[cell.row] - 1);
    }
    QCOMPARE(sizes, rowSizes);
    // Only the rows and columns in use share the window's space.
    QCOMPARE(PortLayout::rowsInUse(count, perRow), rowSizes.size());
    QCOMPARE(PortLayout::columnsInUse(count, perRow), *std::max_element(sizes.begin(), sizes.end()));
}

// As the rows show, a per-row count equal to the panel count maps to Horizontal, even for 1 and 1.
// Otherwise 1 maps to Vertical and 2 to Grid, and any other count maps to Custom, including more
// per row than panels.
void TestShellTexts::layoutForStoredColumns_data()
{
    using Kind = PortLayout::Kind;
    QTest::addColumn<int>("perRow");
    QTest::addColumn<int>("count");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("all in one row") << 3 << 3 << Kind::Horizontal;
    QTest::newRow("one panel is one row, not one per row") << 1 << 1 << Kind::Horizontal;
    QTest::newRow("two panels two per row are one row") << 2 << 2 << Kind::Horizontal;
    QTest::newRow("one per row") << 1 << 3 << Kind::Vertical;
    QTest::newRow("two per row") << 2 << 5 << Kind::Grid;
    QTest::newRow("three per row of five") << 3 << 5 << Kind::Custom;
    QTest::newRow("more per row than panels") << 4 << 2 << Kind::Custom;
}

void TestShellTexts::layoutForStoredColumns()
{
    QFETCH(int, perRow);
    QFETCH(int, count);
    QTEST(PortLayout::kindForColumns(perRow, count), "kind");
}

// While recording a real path, the label is a "current-log" link showing only the escaped file
// name, and the tool tip holds the absolute path. When not recording, or when the path trims to
// exactly "NULL" or has only two characters, the text is two spaces with no tool tip. Lower-case
// "null" counts as a real name.
void TestShellTexts::logLabel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasToolTip");
    const QString log = QDir::temp().filePath(QStringLiteral("vtx_ser-0.log"));
    QTest::newRow("recording") << log << true << "<a href=\"current-log\">vtx_ser-0.log</a>"
                               << true;
    QTest::newRow("not recording") << log << false << "  " << false;
    QTest::newRow("NULL placeholder") << "NULL" << true << "  " << false;
    QTest::newRow("NULL with blanks is trimmed") << "  NULL " << true << "  " << false;
    QTest::newRow("lower-case null is a name")
        << "null" << true << "<a href=\"current-log\">null</a>" << true;
    QTest::newRow("two characters") << "ab" << true << "  " << false;
    QTest::newRow("markup in the name is escaped")
        << QDir::temp().filePath(QStringLiteral("<b>x.log")) << true
        << "<a href=\"current-log\">&lt;b&gt;x.log</a>" << true;
}

void TestShellTexts::logLabel()
{
    QFETCH(QString, path);
    QFETCH(bool, recording);
    QFETCH(QString, text);
    QFETCH(bool, hasToolTip);
    const StatusTexts::LogLabel label = StatusTexts::logLabel(path, recording);
    QCOMPARE(label.text, text);
    QCOMPARE(!label.toolTip.isEmpty(), hasToolTip);
    if (hasToolTip)
        QVERIFY(QDir::isAbsolutePath(label.toolTip));
}

// The message is HTML-escaped and then wrapped in a red font tag with one space on each side.
void TestShellTexts::errorTextIsEscaped()
{
    QCOMPARE(StatusTexts::errorText(QStringLiteral("Port busy")),
             QStringLiteral("<font color = red> Port busy </font>"));
    QCOMPARE(StatusTexts::errorText(QStringLiteral("host <x> & y")),
             QStringLiteral("<font color = red> host &lt;x&gt; &amp; y </font>"));
}

// Run states 0, 1 and 2 are running, paused and stopped. Start is enabled unless running, pause
// only while running, and stop unless stopped.
void TestShellTexts::transportActions_data()
{
    QTest::addColumn<int>("runState");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("stop");
    QTest::newRow("running") << 0 << false << true << true;
    QTest::newRow("paused") << 1 << true << false << true;
    QTest::newRow("stopped") << 2 << true << false << false;
}

void TestShellTexts::transportActions()
{
    QFETCH(int, runState);
    const TransportActions actions = TransportActions::forRunState(runState);
    QTEST(actions.start, "start");
    QTEST(actions.pause, "pause");
    QTEST(actions.stop, "stop");
}

// The display text drops a leading "cu." and appends the description in parentheses only when it
// is non-empty. The data keeps the full name, description, manufacturer and system location,
// followed by the vendor and product ids as lower-case hex without a prefix, only when the ids are
// present.
void TestShellTexts::portChoice_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("withIds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("data");
    QTest::newRow("described USB adapter")
        << "ttyUSB0"
        << "CP2102 USB to UART" << true << "ttyUSB0 (CP2102 USB to UART)"
        << QStringList{"ttyUSB0", "CP2102 USB to UART", "Silicon Labs", "/dev/ttyUSB0", "10c4",
                       "ea60"};
    QTest::newRow("no description, no ids")
        << "ttyS0"
        << "" << false << "ttyS0" << QStringList{"ttyS0", "", "Silicon Labs", "/dev/ttyS0"};
    QTest::newRow("cu. prefix hidden in the text only")
        << "cu.usbserial"
        << "" << false << "usbserial"
        << QStringList{"cu.usbserial", "", "Silicon Labs", "/dev/cu.usbserial"};
}

void TestShellTexts::portChoice()
{
    QFETCH(QString, portName);
    QFETCH(QString, description);
    QFETCH(bool, withIds);
    SerialPortEntry entry;
    entry.portName = portName;
    entry.systemLocation = QStringLiteral("/dev/") + portName;
    entry.description = description;
    entry.manufacturer = QStringLiteral("Silicon Labs");
    // Both id flags follow withIds together; the id values are set in every row but reach the data
    // only when flagged.
    entry.hasVendorId = entry.hasProductId = withIds;
    entry.vendorId = 0x10c4;
    entry.productId = 0xea60;
    const PortChoice choice = PortChoice::fromEntry(entry);
    QTEST(choice.text, "text");
    QTEST(choice.data, "data");
}

// portName prefers the first data entry. With no data it takes the text before the parenthesised
// description, and with an empty first entry it returns the whole text.
void TestShellTexts::portNameFromChoice_data()
{
    QTest::addColumn<QStringList>("data");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("from the data") << QStringList{"cu.usb1", "x"} << "usb1 (x)"
                                   << "cu.usb1";
    QTest::newRow("empty data: text before the description") << QStringList{} << "ttyACM0 (Arduino)"
                                                             << "ttyACM0";
    QTest::newRow("empty first entry: whole text") << QStringList{""} << "ttyS3"
                                                   << "ttyS3";
}

void TestShellTexts::portNameFromChoice()
{
    QFETCH(QStringList, data);
    QFETCH(QString, text);
    QTEST(PortChoice::portName(data, text), "name");
}

// firstFree scans in listing order and returns the first port not held. Held names that are no
// longer listed are ignored, and a null string means no port is free.
void TestShellTexts::firstFreePort_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QString>("free");
    const QStringList three{"ttyS0", "ttyUSB0", "ttyUSB1"};
    QTest::newRow("nothing held: the first") << three << QStringList() << "ttyS0";
    QTest::newRow("the first not held, in listing order")
        << three << QStringList{"ttyUSB0", "ttyS0"} << "ttyUSB1";
    QTest::newRow("a held port no longer listed changes nothing")
        << three << QStringList{"ttyACM0", "ttyS0"} << "ttyUSB0";
    QTest::newRow("every port held") << three << three << QString();
    QTest::newRow("no ports") << QStringList() << QStringList() << QString();
}

void TestShellTexts::firstFreePort()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, held);
    QTEST(PortChoice::firstFree(listed, held), "free");
}

QTEST_GUILESS_MAIN(TestShellTexts)
#include "tst_shelltexts.moc"
