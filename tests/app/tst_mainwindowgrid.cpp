// The main window's grid as a user meets it: what Add Port gives a new panel, every panel keeping
// a receive pane to read after adding, removing and changing the layout, and the toolbar port
// chooser of a single panel.

#include "app/mainwindow.h"
#include "app/portchooser.h"
#include "connection/serialportenumerator.h"
#include "modaldialoganswerer.h"
#include "panel/receivepane.h"
#include "panel/serialportwidget.h"
#include "testsettings.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

SerialPortEntry port(const QString &name)
{
    SerialPortEntry entry;
    entry.portName = name;
    entry.systemLocation = QStringLiteral("/dev/") + name;
    return entry;
}

// The narrowest receive pane of all panels, as a share of its panel's width; 0 when a send
// editor has no room to type in either.
double narrowestDataShare(const MainWindow &window)
{
    double share = 1.0;
    for (int i = 0; i < window.portCount(); ++i) {
        const SerialPortWidget *panel = window.portPanel(i);
        const double width = qMax(1, panel->width());
        share = qMin(share, panel->form().textBrowser->width() / width);
        if (panel->form().textEdit->width() < 40)
            share = 0;
    }
    return share;
}

} // namespace

class TestMainWindowGrid : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addPortStartsFromDefaults();
    void addPortSkipsThePortAFreshPanelShows();
    void addPortWithEveryPortTakenSelectsTheFirst();
    void everyPanelKeepsAUsableReceivePane_data();
    void everyPanelKeepsAUsableReceivePane();
    void portChooserShownWhenOnePanelIsLeft();

private:
    void addPanel(MainWindow &window);
    void removePanel(MainWindow &window);

    std::unique_ptr<TemporarySettingsHome> m_home;
    std::unique_ptr<ModalDialogAnswerer> m_answerer;
};

void TestMainWindowGrid::init()
{
    m_home = std::make_unique<TemporarySettingsHome>();
    m_answerer = std::make_unique<ModalDialogAnswerer>();
    SerialPortEnumerator::setProvider([] {
        return QList<SerialPortEntry>{port(QStringLiteral("ttyUSB0")),
                                      port(QStringLiteral("ttyUSB1"))};
    });
}

void TestMainWindowGrid::cleanup()
{
    SerialPortEnumerator::setProvider({});
    QCOMPARE(m_answerer->pending(), 0);
    m_answerer.reset();
    m_home.reset();
}

void TestMainWindowGrid::addPanel(MainWindow &window)
{
    const int before = window.portCount();
    m_answerer->push(ModalDialogAnswerer::clickButton(QStringLiteral("pbOK")));
    window.ui().acEditAdd->trigger();
    QCOMPARE(window.portCount(), before + 1);
}

void TestMainWindowGrid::removePanel(MainWindow &window)
{
    const int before = window.portCount();
    QTRY_VERIFY(window.ui().acEditRemove->isEnabled()); // the 100 ms refresh enables it
    window.ui().acEditRemove->trigger();
    QCOMPARE(window.portCount(), before - 1);
}

void TestMainWindowGrid::addPortStartsFromDefaults()
{
    MainWindow window;
    SerialPortWidget *first = window.portPanel(0);
    ConnectionSettings connection = first->connectionSettings();
    connection.connMode = ConnSerial;
    connection.name = QStringLiteral("ttyUSB0");
    connection.baudRate = 115200;
    first->setConnectionSettings(connection);
    FormatSetting format = first->formatSetting();
    format.LogSaveFlag = true;
    format.LogFilePath = QStringLiteral("/tmp/panel0_%S.log");
    format.AutoSend = true;
    format.SendInterval = 20;
    format.SendChecksum = 4;
    format.ReceiveMsgForamt = MsgHex;
    first->setFormatSetting(format);

    addPanel(window);
    const SerialPortWidget *added = window.portPanel(1);
    const FormatSetting defaults;
    // The first port no other panel is set to, at the record's defaults.
    QCOMPARE(added->connectionSettings().connMode, int(ConnSerial));
    QCOMPARE(added->connectionSettings().name, QStringLiteral("ttyUSB1"));
    QCOMPARE(added->connectionSettings().baudRate, ConnectionSettings().baudRate);
    QCOMPARE(added->formatSetting().LogSaveFlag, false);
    QCOMPARE(added->formatSetting().LogFilePath, defaults.LogFilePath);
    QCOMPARE(added->formatSetting().AutoSend, false);
    QCOMPARE(added->formatSetting().SendChecksum, 0);
    QCOMPARE(added->formatSetting().ReceiveMsgForamt, defaults.ReceiveMsgForamt);
    QCOMPARE(added->loopIntervalMs(), DefaultSendIntervalMs);
    // Panel 0 keeps its own.
    QCOMPARE(window.portPanel(0)->formatSetting().LogFilePath, format.LogFilePath);
}

void TestMainWindowGrid::addPortSkipsThePortAFreshPanelShows()
{
    // A first run: panel 0's record names no port yet, its box shows (and opens) the first.
    MainWindow window;
    QCOMPARE(window.portPanel(0)->currentRealPortName(), QStringLiteral("ttyUSB0"));
    addPanel(window);
    QCOMPARE(window.portPanel(1)->connectionSettings().name, QStringLiteral("ttyUSB1"));
    QCOMPARE(window.portPanel(1)->currentRealPortName(), QStringLiteral("ttyUSB1"));
}

void TestMainWindowGrid::addPortWithEveryPortTakenSelectsTheFirst()
{
    MainWindow window;
    ConnectionSettings connection = window.portPanel(0)->connectionSettings();
    connection.connMode = ConnSerial;
    connection.name = QStringLiteral("ttyUSB1");
    window.portPanel(0)->setConnectionSettings(connection);
    addPanel(window); // takes ttyUSB0, the one left
    QCOMPARE(window.portPanel(1)->connectionSettings().name, QStringLiteral("ttyUSB0"));
    addPanel(window);
    QCOMPARE(window.portPanel(2)->connectionSettings().name, QStringLiteral("ttyUSB0"));
}

void TestMainWindowGrid::everyPanelKeepsAUsableReceivePane_data()
{
    QTest::addColumn<QStringList>("commands");
    // Four panels side by side in 1200 pixels, each settings pane shown.
    QTest::newRow("remove one, then add one")
        << QStringList{"remove", "add"};
    QTest::newRow("add a fifth") << QStringList{"add"};
    QTest::newRow("remove two") << QStringList{"remove", "remove"};
    QTest::newRow("Grid, then Horizontal") << QStringList{"grid", "horizontal"};
    QTest::newRow("Vertical, then Horizontal") << QStringList{"vertical", "horizontal"};
}

void TestMainWindowGrid::everyPanelKeepsAUsableReceivePane()
{
    QFETCH(QStringList, commands);
    MainWindow window;
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 3; ++i)
        addPanel(window);
    window.ui().acViewQuickSettings->trigger(); // the second panel switched it off
    QVERIFY(window.ui().acViewQuickSettings->isChecked());
    QTRY_VERIFY(narrowestDataShare(window) >= 0.4);

    for (const QString &command : std::as_const(commands)) {
        if (command == QLatin1String("add"))
            addPanel(window);
        else if (command == QLatin1String("remove"))
            removePanel(window);
        else if (command == QLatin1String("grid"))
            window.ui().acViewGrid->trigger();
        else if (command == QLatin1String("vertical"))
            window.ui().acViewVertical->trigger();
        else if (command == QLatin1String("horizontal"))
            window.ui().acViewHorizontal->trigger();
        QCoreApplication::processEvents();
    }
    // The settings pane never takes more than half of a panel.
    QTRY_VERIFY2(narrowestDataShare(window) >= 0.4,
                 qPrintable(QString::number(narrowestDataShare(window))));
}

void TestMainWindowGrid::portChooserShownWhenOnePanelIsLeft()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    addPanel(window); // Quick Settings goes off with the second panel
    QVERIFY(!window.ui().acViewQuickSettings->isChecked());
    removePanel(window);
    QCOMPARE(window.portCount(), 1);

    auto *chooser = window.findChild<PortChooser *>();
    QVERIFY(chooser);
    QTRY_VERIFY(chooser->isVisible());
    QCOMPARE(chooser->count(), 2);
    // Before Start, as the chooser sits whenever it shows.
    QToolBar *toolBar = window.ui().mainToolBar;
    const int start = int(toolBar->actions().indexOf(window.ui().acMonStart));
    QCOMPARE(toolBar->widgetForAction(toolBar->actions().at(start - 1)), chooser);

    // Adding a panel hides it again.
    addPanel(window);
    QTRY_VERIFY(!chooser->isVisible());
}

QTEST_MAIN(TestMainWindowGrid)
#include "tst_mainwindowgrid.moc"
