/*
 * Exercises the main window's panels and display: the starting state, the four layouts and the
 * grid rows they give, adding up to sixteen panels and removing down to one, the toolbar port
 * chooser, Start, Pause and Stop, log recording, the status bar's error text and Rx counter, error
 * advice boxes, the panel send shortcut, and the last-used values kept in settings. init gives
 * each test its own settings home and dialog answerer and clears any serial port provider; cleanup
 * clears the provider again and fails if a queued dialog answer was never used. Tests that need a
 * real serial device start a PtyPair and pass its path through VTX_EXTRA_PORTS; network panels
 * talk to a LoopbackTcpPeer.
 */
#include "app/displayrefresh.h"
#include "app/mainwindow.h"
#include "app/statusbarmirror.h"
#include "app/statustexts.h"
#include "app/portchooser.h"
#include "app/recentfilesmodel.h"
#include "connection/serialportenumerator.h"
#include "loopbacktcppeer.h"
#include "modaldialoganswerer.h"
#include "panel/receivepane.h"
#include "panel/serialportwidget.h"
#include "ptypair.h"
#include "testsettings.h"

#include <QAction>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

// Opens the store the window reads its last-used values from. It is returned by value, so each
// call sees what has been written so far.
QSettings store()
{
    return QSettings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
}

// Answers the multi-port settings dialog with its OK button, as a user would.
ModalDialogAnswerer::Answer pressOk()
{
    // Clicks the child button named pbOK instead of accepting the dialog directly.
    return ModalDialogAnswerer::clickButton(QStringLiteral("pbOK"));
}

// Row sizes of the grid as the panels sit in it, e.g. {2, 2, 1}.
QList<int> rowSizes(const MainWindow &window)
{
    // Looks up the grid cell of each panel and counts the panels in each row. For five panels in
    // Grid, rows 0, 0, 1, 1, 2 give {2, 2, 1}. If a panel is not in the layout it returns an empty
    // list, which fails any comparison.
    QGridLayout *grid = window.ui().portsLayout;
    QList<int> sizes;
    for (int i = 0; i < window.portCount(); ++i) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        const int index = grid->indexOf(window.portPanel(i));
        if (index < 0)
            return {};
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // Rows can be met in any order, so the list grows to cover the highest row seen so far.
        if (row >= sizes.size())
            sizes.resize(row + 1);
        ++sizes[row];
    }
    return sizes;
}


} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsWithOnePanel();
    void layouts_data();
    void layouts();
    void customLayoutCancelKeepsGrid();
    void addToSixteenAndRemoveToOne();
    void removingTheOnlyPanelIsRefused();
    void secondPanelUnchecksQuickSettings();
    void portChooserFollowsPresentPorts();
    void startClearsOnlyFromStopped();
    void startWarnsForPanelZeroOnly();
    void commandLinePortOpensInPanelZero();
    void commandLinePortThatFailsIsReported();
    void logRecordingAcrossPanels_data();
    void logRecordingAcrossPanels();
    void statusBarErrorClearsAfterFiveSeconds();
    void rxCounterFitsAsItGrows();
    void statusBarShowsTheFirstLineOfAnError();
    void panelErrorWithAdviceOpensOneBox();
    void ctrlReturnInAPanelIsNotQuickSend();
    void lastUsedValuesRoundTrip();
    void networkPanelKeepsStoredSerialValues();

private:
    std::unique_ptr<MainWindow> makeWindow();
    // Adds panels one at a time and checks that each Add raised the count by one, so a refused Add
    // fails at once and does not leave an answer queued.
    void addPanels(MainWindow &window, int count);

    std::unique_ptr<TemporarySettingsHome> m_home;
    std::unique_ptr<ModalDialogAnswerer> m_answerer;
};

void TestMainWindow::init()
{
    m_home = std::make_unique<TemporarySettingsHome>();
    m_answerer = std::make_unique<ModalDialogAnswerer>();
    // Clears any provider a previous test may have left, so that each window enumerates ports
    // afresh.
    SerialPortEnumerator::setProvider({});
}

void TestMainWindow::cleanup()
{
    SerialPortEnumerator::setProvider({});
    QCOMPARE(m_answerer->pending(), 0);
    m_answerer.reset();
    m_home.reset();
}

std::unique_ptr<MainWindow> TestMainWindow::makeWindow()
{
    return std::make_unique<MainWindow>();
}

void TestMainWindow::addPanels(MainWindow &window, int count)
{
    for (int i = 0; i < count; ++i) {
        const int before = window.portCount();
        m_answerer->push(pressOk());
        window.ui().acEditAdd->trigger();
        QCOMPARE(window.portCount(), before + 1);
    }
}

void TestMainWindow::startsWithOnePanel()
{
    auto window = makeWindow();
    QCOMPARE(window->portCount(), 1);
    // 2 is the stopped run state.
    QCOMPARE(window->runState(), 2);
    QCOMPARE(window->windowTitle(), QStringLiteral("Veltrix[*]"));
    QVERIFY(!window->isWindowModified());
    QVERIFY(window->ui().acViewQuickSettings->isChecked());
    QVERIFY(window->ui().acViewHorizontal->isChecked());
    // The debug menu starts hidden.
    QVERIFY(!window->ui().menuDebug->menuAction()->isVisible());
    QCOMPARE(window->portPanel(0)->panelNumber(), 0);
    // With no stored value the first panel uses 9600 baud.
    QCOMPARE(window->portPanel(0)->connectionSettings().baudRate, 9600);
}

void TestMainWindow::layouts_data()
{
    QTest::addColumn<int>("panels");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("customValue");
    QTest::addColumn<QList<int>>("rows");
    // Grid puts two panels in a row, Vertical one, and Horizontal all of them; Custom takes the
    // count per row from an input dialog, so seven panels at 3 give {3, 3, 1}.
    QTest::newRow("five in Grid: 2, 2, 1") << 5 << "acViewGrid" << 0 << QList<int>{2, 2, 1};
    QTest::newRow("five Vertical: five rows")
        << 5 << "acViewVertical" << 0 << QList<int>{1, 1, 1, 1, 1};
    QTest::newRow("five Horizontal: one row") << 5 << "acViewHorizontal" << 0 << QList<int>{5};
    QTest::newRow("seven, Custom 3: 3, 3, 1") << 7 << "acViewCustom" << 3 << QList<int>{3, 3, 1};
    QTest::newRow("seven in Grid: 2, 2, 2, 1") << 7 << "acViewGrid" << 0 << QList<int>{2, 2, 2, 1};
}

void TestMainWindow::layouts()
{
    QFETCH(int, panels);
    QFETCH(QString, command);
    QFETCH(int, customValue);
    QFETCH(QList<int>, rows);

    auto window = makeWindow();
    addPanels(*window, panels - 1);
    // Adding panels keeps the default Horizontal layout, so all panels sit in one row.
    QCOMPARE(rowSizes(*window), QList<int>{panels});
    // Cleared so that the check after the layout change sees only the mark set by that change.
    window->setWindowModified(false);

    if (customValue > 0) {
        // Checks the input dialog's title, label and range of 1 to 16, then enters the row's value
        // and accepts.
        m_answerer->push([customValue](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QStringLiteral("Set Port Number Per Column"));
            QCOMPARE(input->labelText(), QStringLiteral("Port Number Per Column:"));
            QCOMPARE(input->intMinimum(), 1);
            QCOMPARE(input->intMaximum(), 16);
            input->setIntValue(customValue);
            input->accept();
        });
    }
    auto *action = window->findChild<QAction *>(command);
    QVERIFY(action);
    action->trigger();

    QCOMPARE(rowSizes(*window), rows);
    QVERIFY(window->isWindowModified());
    // The layout actions act as a group: exactly one of the four is checked, and it is the one
    // just triggered.
    int checked = 0;
    for (auto *layout : {window->ui().acViewHorizontal, window->ui().acViewVertical,
                         window->ui().acViewGrid, window->ui().acViewCustom})
        checked += layout->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
    QVERIFY(action->isChecked());
    for (int i = 0; i < panels; ++i)
        QVERIFY(window->portPanel(i)->isVisibleTo(window.get()));
}

void TestMainWindow::customLayoutCancelKeepsGrid()
{
    auto window = makeWindow();
    addPanels(*window, 4);
    window->ui().acViewGrid->trigger();
    window->setWindowModified(false);

    // Rejecting the input dialog keeps the Grid rows and the Grid check, and does not mark the
    // window modified.
    m_answerer->push(ModalDialogAnswerer::reject());
    window->ui().acViewCustom->trigger();
    QCOMPARE(rowSizes(*window), (QList<int>{2, 2, 1}));
    QVERIFY(window->ui().acViewGrid->isChecked());
    QVERIFY(!window->ui().acViewCustom->isChecked());
    QVERIFY(!window->isWindowModified());
}

void TestMainWindow::addToSixteenAndRemoveToOne()
{
    auto window = makeWindow();
    addPanels(*window, 15);
    // onUpdateDisplay is called by hand so that the enabled states of the actions are current
    // before they are read.
    window->onUpdateDisplay();
    QCOMPARE(window->portCount(), 16);
    // Sixteen is the limit, so Add is disabled at that count.
    QVERIFY(!window->ui().acEditAdd->isEnabled());
    QVERIFY(window->ui().acEditRemove->isEnabled());
    QVERIFY(window->ui().acViewHorizontal->isChecked());
    // Horizontal still holds all sixteen panels in one row.
    QCOMPARE(window->portsPerRow(), 16);
    QVERIFY(!window->statusBar()->isVisibleTo(window.get()));
    for (int i = 0; i < 16; ++i)
        QCOMPARE(window->portPanel(i)->panelNumber(), i);

    window->ui().acViewGrid->trigger();
    while (window->portCount() > 1) {
        // QPointer becomes null once Remove deletes the last panel.
        QPointer<SerialPortWidget> last = window->portPanel(window->portCount() - 1);
        window->ui().acEditRemove->trigger();
        QVERIFY(last.isNull());
        window->onUpdateDisplay();
        QVERIFY(window->ui().acEditAdd->isEnabled());
    }
    QVERIFY(!window->ui().acEditRemove->isEnabled());
    // Back at one panel the layout is Horizontal again, even though Grid was chosen, with one
    // panel per row.
    QVERIFY(window->ui().acViewHorizontal->isChecked());
    QCOMPARE(window->portsPerRow(), 1);
    QVERIFY(window->statusBar()->isVisibleTo(window.get()));
    // With one panel the window's status bar shows and the panel's own status bar is hidden; with
    // sixteen it was the other way round.
    QVERIFY(!window->portPanel(0)->form().statusbar->isVisibleTo(window.get()));
}

void TestMainWindow::removingTheOnlyPanelIsRefused()
{
    auto window = makeWindow();
    SerialPortWidget *panel = window->portPanel(0);
    // Remove with one panel is refused: the same panel stays, its status bar reports the count,
    // and nothing is marked modified.
    window->ui().acEditRemove->trigger();
    QCOMPARE(window->portCount(), 1);
    QCOMPARE(window->portPanel(0), panel);
    QCOMPARE(panel->form().statusbar->currentMessage(), QStringLiteral("Port Number = 1"));
    QVERIFY(!window->isWindowModified());
}

void TestMainWindow::secondPanelUnchecksQuickSettings()
{
    auto window = makeWindow();
    window->show();
    // Quick settings starts checked, so this first trigger turns it off.
    window->ui().acViewQuickSettings->trigger(); // off: the toolbar chooser appears
    auto *chooser = window->findChild<PortChooser *>();
    QVERIFY(chooser);
    QToolBar *toolBar = window->ui().mainToolBar;
    const int start = int(toolBar->actions().indexOf(window->ui().acMonStart));
    QVERIFY(start > 0);
    // The chooser sits on the toolbar just before the Start action.
    QCOMPARE(toolBar->widgetForAction(toolBar->actions().at(start - 1)), chooser);
    QTRY_VERIFY(chooser->isVisible());
    // While the chooser shows, the panel's first splitter section is collapsed to 0.
    QCOMPARE(window->portPanel(0)->splitterSizes().constFirst(), 0);

    window->ui().acViewQuickSettings->trigger(); // on again: the chooser goes
    QTRY_VERIFY(!chooser->isVisible());
    window->ui().acViewQuickSettings->trigger();
    QTRY_VERIFY(chooser->isVisible());
    // Turned off once more before a second panel is added.
    window->ui().acViewQuickSettings->trigger();
    // Adding a second panel unchecks quick settings and hides the chooser, and both panels keep
    // their first splitter section collapsed.
    addPanels(*window, 1);
    QVERIFY(!window->ui().acViewQuickSettings->isChecked());
    QTRY_VERIFY(!chooser->isVisible());
    QCOMPARE(window->portPanel(0)->splitterSizes().constFirst(), 0);
    QCOMPARE(window->portPanel(1)->splitterSizes().constFirst(), 0);
    QVERIFY(window->portPanel(0)->form().statusbar->isVisibleTo(window.get()));
}

void TestMainWindow::portChooserFollowsPresentPorts()
{
    QList<SerialPortEntry> ports;
    // Builds a port entry whose system location is /dev/ followed by the name.
    auto addPort = [&ports](const QString &name, const QString &description) {
        SerialPortEntry entry;
        entry.portName = name;
        entry.systemLocation = QStringLiteral("/dev/") + name;
        entry.description = description;
        ports << entry;
    };
    addPort(QStringLiteral("ttyS0"), QString());
    addPort(QStringLiteral("ttyUSB0"), QStringLiteral("CP2102"));
    // The provider captures ports by reference, so ports added later show up the next time the
    // list is read.
    SerialPortEnumerator::setProvider([&ports] { return ports; });

    auto window = makeWindow();
    window->show();
    ConnectionSettings settings = window->portPanel(0)->connectionSettings();
    // Panel 0 is given a port name before the chooser appears, so the chooser starts with that
    // port selected; entries show as name and description.
    settings.name = QStringLiteral("ttyUSB0");
    window->portPanel(0)->setConnectionSettings(settings);
    window->ui().acViewQuickSettings->trigger();
    auto *chooser = window->findChild<PortChooser *>();
    QVERIFY(chooser);
    QCOMPARE(chooser->count(), 2);
    QCOMPARE(chooser->currentText(), QStringLiteral("ttyUSB0 (CP2102)"));

    // A device plugged in shows within one refresh.
    addPort(QStringLiteral("ttyACM0"), QStringLiteral("Arduino"));
    // The chooser updates on its own; the 2 s timeout bounds how long a new device may take to
    // appear, and the selection must survive the update.
    QTRY_COMPARE_WITH_TIMEOUT(chooser->count(), 3, 2000);
    QCOMPARE(chooser->currentText(), QStringLiteral("ttyUSB0 (CP2102)"));

    // Choosing a port hands it to panel 0 and marks the document modified.
    window->setWindowModified(false);
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("ttyACM0 (Arduino)")));
    QCOMPARE(window->portPanel(0)->connectionSettings().name, QStringLiteral("ttyACM0"));
    QVERIFY(window->isWindowModified());
}

void TestMainWindow::startClearsOnlyFromStopped()
{
    VTX_REQUIRE_SOCAT();
    PtyPair pty;
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    // The path of one end of the pseudo-terminal is passed in VTX_EXTRA_PORTS; the scope guard
    // unsets it when the test ends.
    qputenv("VTX_EXTRA_PORTS", pty.portA().toUtf8());
    auto guard = qScopeGuard([] { qunsetenv("VTX_EXTRA_PORTS"); });

    auto window = makeWindow();
    SerialPortWidget *panel = window->portPanel(0);
    ConnectionSettings settings = panel->connectionSettings();
    settings.connMode = ConnSerial;
    settings.name = pty.portA();
    panel->setConnectionSettings(settings);

    QFile device(pty.portB());
    // The other end of the pair stands in for the device: bytes written there arrive at the panel.
    // Unbuffered plus flush sends them at once.
    QVERIFY(device.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    auto feed = [&device](const char *bytes) {
        device.write(bytes);
        device.flush();
    };

    window->ui().acMonStart->trigger(); // F5
    // Start sets run state 0, i.e. running, before the port has finished opening.
    QCOMPARE(window->runState(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isOpen(), 5000);
    feed("hello");
    QTRY_COMPARE_WITH_TIMEOUT(panel->rxCount(), quint32(5), 5000);

    window->ui().acEditPause->trigger();
    // Pause gives run state 1. While paused, Start and Stop are enabled and Pause is not.
    QCOMPARE(window->runState(), 1);
    window->onUpdateDisplay();
    QVERIFY(window->ui().acMonStart->isEnabled());
    QVERIFY(!window->ui().acEditPause->isEnabled());
    QVERIFY(window->ui().acMonStop->isEnabled());
    window->ui().acMonStart->trigger(); // F5 while paused: the display stays
    QCOMPARE(panel->rxCount(), quint32(5));

    window->ui().acMonStop->trigger();
    QCOMPARE(window->runState(), 2);
    window->onUpdateDisplay();
    QVERIFY(!window->ui().acMonStop->isEnabled());
    QVERIFY(!window->ui().acEditPause->isEnabled());
    // Start from the stopped state (2) clears the panel's counter and text before it reopens,
    // while Start from paused leaves them as they were.
    window->ui().acMonStart->trigger(); // F5 while stopped: displays cleared first
    QCOMPARE(panel->rxCount(), quint32(0));
    QVERIFY(panel->form().textBrowser->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(panel->isOpen(), 5000);
    window->onUpdateDisplay();
    QVERIFY(!window->ui().acMonStart->isEnabled());
    window->ui().acMonStop->trigger();
}

void TestMainWindow::startWarnsForPanelZeroOnly()
{
    // Two listed ports that cannot be opened.
    QList<SerialPortEntry> ports;
    // Two listed ports that do not exist, one for each panel.
    for (int i = 0; i < 2; ++i) {
        SerialPortEntry entry;
        entry.portName = entry.systemLocation = QStringLiteral("/nonexistent/ttyVTX%1").arg(i);
        ports << entry;
    }
    SerialPortEnumerator::setProvider([ports] { return ports; });

    auto window = makeWindow();
    addPanels(*window, 1);
    for (int i = 0; i < 2; ++i) {
        ConnectionSettings settings = window->portPanel(i)->connectionSettings();
        settings.connMode = ConnSerial;
        settings.name = ports.at(i).portName;
        window->portPanel(i)->setConnectionSettings(settings);
    }
    // Only panel 0's failure opens a box. Panel 1's is logged as a warning, which ignoreMessage
    // expects, so it does not count as unexpected output.
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));
    QTest::ignoreMessage(QtWarningMsg, "Serial Port /nonexistent/ttyVTX1 OPEN FAILED");
    window->ui().acMonStart->trigger();
    QCOMPARE(m_answerer->messages(),
             QStringList{QStringLiteral("Veltrix: Serial Port /nonexistent/ttyVTX0 OPEN FAILED")});
    // The window still reports running although both panels stay closed.
    QCOMPARE(window->runState(), 0);
    QCOMPARE(window->portPanel(0)->runState(), int(SerialPortWidget::Closed));
    QCOMPARE(window->portPanel(1)->runState(), int(SerialPortWidget::Closed));
}

void TestMainWindow::commandLinePortOpensInPanelZero()
{
    VTX_REQUIRE_SOCAT();
    PtyPair pty;
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    qputenv("VTX_EXTRA_PORTS", pty.portA().toUtf8());
    auto guard = qScopeGuard([] { qunsetenv("VTX_EXTRA_PORTS"); });

    auto window = makeWindow();
    window->show();
    QVERIFY(window->ui().acViewQuickSettings->isChecked());
    // startPorts opens the given port in panel 0. Quick settings stays checked, and the panel's
    // first splitter section is still collapsed.
    window->startPorts(pty.portA());
    QCOMPARE(window->runState(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(window->portPanel(0)->isOpen(), 5000);
    QCOMPARE(window->portPanel(0)->splitterSizes().constFirst(), 0);
    window->portPanel(0)->closeConnection();
}

void TestMainWindow::commandLinePortThatFailsIsReported()
{
    auto window = makeWindow();
    window->show();
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));
    // A port given this way that fails is reported in a box titled by the application and leaves
    // panel 0 closed.
    window->startPorts(QStringLiteral("/nonexistent/ttyVTX7"));
    QCOMPARE(m_answerer->messages(),
             QStringList{QStringLiteral("Veltrix: Serial Port /nonexistent/ttyVTX7 OPEN FAILED")});
    QCOMPARE(window->portPanel(0)->runState(), int(SerialPortWidget::Closed));
    QCOMPARE(window->portPanel(0)->splitterSizes().constFirst(), 0);
}

void TestMainWindow::logRecordingAcrossPanels_data()
{
    QTest::addColumn<bool>("panel0");
    QTest::addColumn<bool>("panel1");
    QTest::addColumn<bool>("after");
    // The action is checked only when every panel records. Triggering it sets every panel to the
    // opposite of panel 0's state: rows with panel 0 off turn all on, and rows with panel 0 on
    // turn all off.
    QTest::newRow("only panel 1 records: all turn on") << false << true << true;
    QTest::newRow("only panel 0 records: all turn off") << true << false << false;
    QTest::newRow("none records: all turn on") << false << false << true;
    QTest::newRow("all record: all turn off") << true << true << false;
}

void TestMainWindow::logRecordingAcrossPanels()
{
    QFETCH(bool, panel0);
    QFETCH(bool, panel1);
    QFETCH(bool, after);

    auto window = makeWindow();
    addPanels(*window, 1);
    window->portPanel(0)->setRecording(panel0);
    window->portPanel(1)->setRecording(panel1);
    window->onUpdateDisplay();
    QCOMPARE(window->ui().acFileRecordDataLog->isChecked(), panel0 && panel1);

    window->setWindowModified(false);
    window->ui().acFileRecordDataLog->trigger();
    QCOMPARE(window->portPanel(0)->isRecording(), after);
    QCOMPARE(window->portPanel(1)->isRecording(), after);
    QVERIFY(window->isWindowModified());
    window->onUpdateDisplay();
    QCOMPARE(window->ui().acFileRecordDataLog->isChecked(), after);
}

void TestMainWindow::statusBarErrorClearsAfterFiveSeconds()
{
    auto window = makeWindow();
    // The status bar is refreshed by hand here, so that no refresh lands between the checks.
    window->findChild<DisplayRefresh *>()->setWatching(false);
    // The periodic display timer is stopped as well, so only the calls in this test update the
    // status bar.
    window->findChild<QTimer *>(QStringLiteral("displayTimer"))->stop();
    SerialPortWidget *panel = window->portPanel(0);
    ConnectionSettings settings = panel->connectionSettings();
    settings.connMode = ConnTcpClient;
    settings.targetHost = QStringLiteral("127.0.0.1");
    // A port with no listener, so the connect fails and the panel gets an error.
    settings.targetPort = LoopbackTcpPeer::unusedPort();
    panel->setConnectionSettings(settings);

    auto *errorLabel = window->findChild<QLabel *>(QStringLiteral("errorLabel"));
    auto *timer = window->findChild<QTimer *>(QStringLiteral("errorMessageTimer"));
    QVERIFY(errorLabel && timer);

    panel->openConnection();
    QTRY_VERIFY_WITH_TIMEOUT(panel->hasPendingError(), 5000);
    const QString error = panel->lastError();
    window->updateStatusBar();
    // The error label wraps the panel's error in red. Reading it clears the panel's pending error
    // and starts the single-shot 5 s clearing timer.
    QCOMPARE(errorLabel->text(), QStringLiteral("<font color = red> %1 </font>").arg(error));
    QVERIFY(!panel->hasPendingError());
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 5000);

    // A second error within the 5 s starts the 5 s again.
    panel->closeConnection();
    timer->setInterval(2000); // as if 3 s had passed
    panel->openConnection();
    QTRY_VERIFY_WITH_TIMEOUT(panel->hasPendingError(), 5000);
    window->updateStatusBar();
    QVERIFY(timer->isActive());
    // The second error restarts the timer at the full 5000 ms; more than 2000 ms remaining shows
    // it did not just go on with the shortened interval.
    QCOMPARE(timer->interval(), 5000);
    QVERIFY(timer->remainingTime() > 2000);
    panel->closeConnection();

    // Let the timer run out without waiting the full 5 s.
    timer->setInterval(1);
    QTRY_VERIFY_WITH_TIMEOUT(errorLabel->text().isEmpty(), 2000);
    QVERIFY(!timer->isActive());
}

// The Rx counter follows the traffic by the window's own refresh (nothing calls it here), and its
// label, which is measured only when the count gets longer or shorter, always shows it whole.
void TestMainWindow::rxCounterFitsAsItGrows()
{
    LoopbackTcpPeer peer;
    QVERIFY(peer.listen());
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    SerialPortWidget *panel = window->portPanel(0);
    ConnectionSettings settings = panel->connectionSettings();
    settings.connMode = ConnTcpClient;
    settings.targetHost = QStringLiteral("127.0.0.1");
    settings.targetPort = peer.port();
    panel->setConnectionSettings(settings);
    panel->openConnection();
    QTcpSocket *device = peer.waitForClient();
    QVERIFY(device);
    auto *rxLabel = window->statusBar()->findChild<QLabel *>(QStringLiteral("rxLabel"));
    QVERIFY(rxLabel);

    qint64 sent = 0;
    // The running totals are 1, 8, 10, 100, 1000, 1001, 111001, 1000001, 1000112 and 1009000, so
    // the count gains digits at some steps and keeps its length at others, covering updates both
    // with and without a new measurement.
    for (const qint64 step : {1, 7, 2, 90, 900, 1, 110000, 889000, 111, 8888}) {
        device->write(QByteArray(step, '8'));
        sent += step;
        // Formatted with the same QLocale as the label, so group separators match.
        const QString expected = QLocale().toString(sent);
        QTRY_VERIFY2(rxLabel->text().contains(expected), qPrintable(rxLabel->text()));
        // The label must be at least as wide as its text, or part of the count would be cut off.
        const int needed = rxLabel->fontMetrics().horizontalAdvance(rxLabel->text());
        QVERIFY2(rxLabel->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(rxLabel->text())
                                .arg(rxLabel->contentsRect().width())
                                .arg(needed)));
    }
    panel->closeConnection();
}

void TestMainWindow::statusBarShowsTheFirstLineOfAnError()
{
    QMainWindow window;
    // The mirror adds a label named errorLabel to the status bar it is given, here a plain
    // QMainWindow's.
    StatusBarMirror mirror(window.statusBar());
    auto *errorLabel = window.findChild<QLabel *>(QStringLiteral("errorLabel"));
    QVERIFY(errorLabel);

    // A serial open refused for lack of rights: the short text, then how to get them.
    const QString shortText = QStringLiteral("Serial Port ttyUSB0 OPEN FAILED! ERROR: Permission denied");
    const QString details = shortText + QStringLiteral("\n/dev/ttyUSB0 belongs to the group \"dialout\"");
    mirror.showError(details);
    // Only the first line is shown, in the error style, and the whole text goes into the tooltip.
    QCOMPARE(errorLabel->text(), StatusTexts::errorText(shortText));
    QCOMPARE(errorLabel->toolTip(), details);

    mirror.showError(QStringLiteral("TCP connect FAILED: Connection refused"));
    // A one-line error leaves no tooltip behind from the previous error.
    QVERIFY(errorLabel->toolTip().isEmpty());
    mirror.showError(details);
    // clearError empties both the text and the tooltip.
    mirror.clearError();
    QVERIFY(errorLabel->text().isEmpty());
    QVERIFY(errorLabel->toolTip().isEmpty());
}

void TestMainWindow::panelErrorWithAdviceOpensOneBox()
{
    auto window = makeWindow();
    addPanels(*window, 1);
    const auto adviceBoxes = [&window] {
        return window->findChildren<QMessageBox *>(QStringLiteral("errorAdviceBox"));
    };

    // A plain failure stays in the status bar.
    emit window->portPanel(1)->errorOccurred(QStringLiteral("TCP connect FAILED: Connection refused"));
    QVERIFY(adviceBoxes().isEmpty());

    // The panel's Open button on a serial device the user may not use: the advice is shown
    // whole, and a second click updates the same box instead of stacking another.
    const QString first = QStringLiteral("Serial Port ttyUSB0 OPEN FAILED! ERROR: Permission denied");
    // A multi-line error opens one advice box: the first line is its text and the rest its
    // informative text.
    emit window->portPanel(1)->errorOccurred(first + QStringLiteral("\nJoin the group \"dialout\"."));
    QCOMPARE(adviceBoxes().size(), 1);
    QMessageBox *box = adviceBoxes().constFirst();
    QCOMPARE(box->text(), first);
    QCOMPARE(box->informativeText(), QStringLiteral("Join the group \"dialout\"."));
    QVERIFY(box->isVisible());
    // An error from another panel reuses the same box and replaces its advice.
    emit window->portPanel(0)->errorOccurred(first + QStringLiteral("\nJoin the group \"uucp\"."));
    QCOMPARE(adviceBoxes().size(), 1);
    QCOMPARE(box->informativeText(), QStringLiteral("Join the group \"uucp\"."));
    // Closed so that the box does not outlive the test.
    box->close();
}

void TestMainWindow::ctrlReturnInAPanelIsNotQuickSend()
{
    auto window = makeWindow();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    SerialPortWidget *panel = window->portPanel(0);
    QPlainTextEdit *editor = panel->form().textEdit;
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());

    // acDebugSend is the hidden debug quick-send command; its triggered signal must stay silent.
    QSignalSpy quickSend(window->ui().acDebugSend, &QAction::triggered);
    QList<QSignalSpy *> panelShortcuts;
    // Finds the panel's shortcuts bound to Ctrl+Return; exactly one is expected.
    for (QShortcut *shortcut : panel->findChildren<QShortcut *>())
        if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_Return))
            panelShortcuts << new QSignalSpy(shortcut, &QShortcut::activated);
    QCOMPARE(panelShortcuts.size(), 1);

    // The hidden debug command must not take the panel's send key.
    m_answerer->push(ModalDialogAnswerer::reject());
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(quickSend.size(), 0);
    QCOMPARE(panelShortcuts.constFirst()->size(), 1);
    // The spies were created with new, so they are deleted by hand.
    qDeleteAll(panelShortcuts);
    m_answerer = std::make_unique<ModalDialogAnswerer>(); // drop the unused answer
    panel->closeConnection();
}

void TestMainWindow::lastUsedValuesRoundTrip()
{
    QTemporaryDir documents;
    // Session_kept.vtx is created on disk and gone.vtx is not, so that the recent list can be seen
    // dropping the missing one.
    const QString kept = documents.filePath(QStringLiteral("Session_kept.vtx"));
    const QString gone = documents.filePath(QStringLiteral("gone.vtx"));
    {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    {
        QSettings settings = store();
        settings.setValue(QStringLiteral("LastConnMode"), 0);
        settings.setValue(QStringLiteral("LastPortName"), QStringLiteral("ttyUSB3"));
        settings.setValue(QStringLiteral("LastBaudrate"), 115200);
        settings.setValue(QStringLiteral("LastTargetPort"), 7001);
        settings.setValue(QStringLiteral("RecentFiles"), QStringList{gone, kept});
        settings.setValue(QStringLiteral("LastDirectory"), documents.path());
        settings.setValue(QStringLiteral("SendList"), QStringList{QStringLiteral("AT")});
        settings.setValue(QStringLiteral("AutoReconnect"), true);
        // With ValueL stored as 2 the English action comes up checked and Chinese unchecked.
        settings.setValue(QStringLiteral("ValueL"), 2);
    }

    auto window = makeWindow();
    SerialPortWidget *panel = window->portPanel(0);
    QCOMPARE(panel->connectionSettings().name, QStringLiteral("ttyUSB3"));
    QCOMPARE(panel->connectionSettings().baudRate, 115200);
    QCOMPARE(panel->connectionSettings().targetPort, 7001);
    QCOMPARE(panel->sendList(), QStringList{QStringLiteral("AT")});
    QVERIFY(panel->autoReconnect());
    QVERIFY(window->ui().acAutoReconnect->isChecked());
    QVERIFY(window->ui().actionEnglish->isChecked());
    QVERIFY(!window->ui().actionChinese->isChecked());
    // The missing file is left out of the recent list, so only the existing one remains.
    QCOMPARE(window->recentFiles()->files(), QStringList{kept});
    auto *firstRecent = window->findChild<QAction *>(QStringLiteral("recentFileAction0"));
    QVERIFY(firstRecent && firstRecent->isVisible());
    // The entry text drops the Session_ prefix.
    QCOMPARE(firstRecent->text(), QStringLiteral("&1 kept.vtx"));
    QVERIFY(window->findChild<QAction *>(QStringLiteral("recentFilesSeparator"))->isVisible());

    ConnectionSettings changed = panel->connectionSettings();
    changed.baudRate = 57600;
    changed.name = QStringLiteral("ttyACM1");
    panel->setConnectionSettings(changed);
    // Closing the window writes the panel's changed settings back to the store.
    window->close();

    QSettings settings = store();
    QCOMPARE(settings.value(QStringLiteral("LastBaudrate")).toInt(), 57600);
    QCOMPARE(settings.value(QStringLiteral("LastPortName")).toString(), QStringLiteral("ttyACM1"));
    QCOMPARE(settings.value(QStringLiteral("RecentFiles")).toStringList(), QStringList{kept});
    QCOMPARE(settings.value(QStringLiteral("LastDirectory")).toString(), documents.path());
    QCOMPARE(settings.value(QStringLiteral("SendList")).toStringList(),
             QStringList{QStringLiteral("AT")});
    // No document was open, so LastFile is stored empty.
    QCOMPARE(settings.value(QStringLiteral("LastFile")).toString(), QString());

    // The window size is written only when the window is destroyed, not on close.
    window.reset();
    QVERIFY(store().contains(QStringLiteral("LAST_WINDOW_SIZE")));
}

void TestMainWindow::networkPanelKeepsStoredSerialValues()
{
    // A network panel leaves the stored serial values alone: the baud rate of 300 set while in TCP
    // mode is not written, and 115200 stays.
    store().setValue(QStringLiteral("LastBaudrate"), 115200);
    auto window = makeWindow();
    SerialPortWidget *panel = window->portPanel(0);
    ConnectionSettings settings = panel->connectionSettings();
    settings.connMode = ConnTcpClient;
    settings.baudRate = 300;
    panel->setConnectionSettings(settings);
    window->close();
    QCOMPARE(store().value(QStringLiteral("LastConnMode")).toInt(), int(ConnTcpClient));
    QCOMPARE(store().value(QStringLiteral("LastBaudrate")).toInt(), 115200);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
