/*
 * Builds the application window and wires its helpers together. The port grid owns the panels, the
 * document handler loads and saves sessions, the account and console handle cloud work, and a
 * display refresh keeps the actions and status bar in step with the panels. Start-up reads the
 * last-used values and applies them to panel 0. If reopening the last connection is on, it also
 * reopens the most recent document and triggers the start action, then begins refreshing. The
 * last-used record in m_lastUsed is read once, replaced by adoptAppSettings and rewritten from
 * panel 0 on close.
 */
#include "app/mainwindow.h"

#include "app/applogging.h"
#include "app/displayrefresh.h"
#include "app/mainwindowaccount.h"
#include "app/mainwindowconsole.h"
#include "app/mainwindowsync.h"
#include "app/portgrid.h"
#include "app/recentfilesmodel.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "app/statusbarmirror.h"
#include "cloud/deviceidentity.h"
#include "panel/serialportwidget.h"
#include "settings/sessiondocument.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    m_ui.setupUi(this);
    m_grid = new PortGrid(this, m_ui);
    QFont windowFont(QStringLiteral("Consolas"), 11);
    windowFont.setStyleHint(QFont::Monospace);
    setFont(windowFont);

    // Every cloud request names this installation by its client id.
    DeviceIdentity::ensureCid();

    m_documents = new MainWindowDocuments(this, m_ui, m_grid);
    // Loading a document makes the window count as stopped until updateStatusBar next reads panel
    // 0's state.
    connect(m_documents, &MainWindowDocuments::loading, this, [this] { m_runState = RunStopped; });

    // Needs m_grid and m_documents to exist already: it hands them the splitter sizes, recent
    // files and last folder.
    loadAppSettings();
    // Follows the same stored "ValueL" value that main used to choose the translation.
    setLanguageChecks(openAppSettingsStore().value(QStringLiteral("ValueL"), 0).toInt());

    // Debug commands stay reachable for developers but out of the user's menu bar.
    m_ui.menuDebug->menuAction()->setVisible(false);

    // While startPorts runs, its own warning box reports failures, so errors are not shown twice.
    connect(m_grid, &PortGrid::panelError, this, [this](const QString &message) {
        if (!m_startingPorts)
            showErrorAdvice(message);
    });
    // Panel 0 exists from here on; the console, applyLastUsedValues and the refresh all take it
    // for granted.
    m_grid->startWithOnePanel();
    m_ui.acViewQuickSettings->setChecked(true);

    // Also creates m_account, so it must run before the console below is built from it.
    createStatusBar();
    // The cloud console needs the account handling; it attaches panel 0 and every later panel.
    m_console = new MainWindowConsole(this, m_ui, m_account, [this] { return m_grid->panels(); });
    // Only panels created from here on reach the console through these two signals.
    connect(m_grid, &PortGrid::panelCreated, m_console, &MainWindowConsole::attachPanel);
    connect(m_grid, &PortGrid::panelDestroying, m_console, &MainWindowConsole::detachPanel);
    m_grid->arrange();
    // Only panel 0 takes the last-used connection, format and send list; later panels get their
    // settings elsewhere.
    applyLastUsedValues(m_grid->panel(0));

    m_ui.acAutoReconnect->setChecked(m_autoReconnect);
    m_grid->setAutoReconnect(m_autoReconnect);

    // The first recent file is taken as the last document; one that no longer exists is skipped
    // without a message.
    if (m_openLastConnection && !recentFiles()->isEmpty()) {
        const QString last = recentFiles()->files().constFirst();
        if (QFileInfo::exists(last))
            loadFile(last);
    }

    m_runState = RunStopped;
    if (currentFile().isEmpty())
        m_documents->setCurrentFile(QString());
    // Clearing the mark after loading keeps start-up itself from counting as an unsaved change.
    setWindowModified(false);

    if (m_openLastConnection)
        on_acMonStart_triggered();

    m_account->startUp();
    QMetaObject::connectSlotsByName(this);
    // Created last, so no refresh can run before the grid, status mirror and account exist.
    // Because nothing has been refreshed yet, sinceRefresh counts as the full 100 ms and request()
    // starts its timer at 0 ms.
    m_displayRefresh = new DisplayRefresh(DisplayRefreshMs, [this] { onUpdateDisplay(); }, this);
    m_displayRefresh->request();
}

MainWindow::~MainWindow()
{
    // Geometry is written here, whether or not a close event came first.
    QSettings settings = openAppSettingsStore();
    Startup::saveWindowGeometry(this, settings);
}

void MainWindow::createStatusBar()
{
    // The mirror's log link runs the same slot as the menu command that views the current data
    // log.
    m_statusMirror = new StatusBarMirror(statusBar());
    connect(m_statusMirror, &StatusBarMirror::logLinkActivated, this,
            &MainWindow::on_acFileViewCurrentDataLog_triggered);
    m_account = new MainWindowAccount(this, m_ui, statusBar());
    m_sync = new MainWindowSync(this, m_account);
}

void MainWindow::loadAppSettings()
{
    // The free function reads the stored record; this member spreads it over the window, the
    // document handler and the grid.
    m_lastUsed = ::loadAppSettings();
    m_documents->setRecentFiles(m_lastUsed.RecentFiles);
    m_lastLogFile = m_lastUsed.LastLogFile;
    m_documents->setLastDirectory(m_lastUsed.LastDirectory);
    m_openLastConnection = m_lastUsed.OpenLastConnection;
    m_autoReconnect = m_lastUsed.AutoReconnect;
    m_grid->setSplitterSizes(m_lastUsed.format.SplitterLeft, m_lastUsed.format.SplitterRight);
    m_ui.acControlOpen->setChecked(m_openLastConnection);
}

void MainWindow::applyLastUsedValues(SerialPortWidget *panel)
{
    // Starts from the panel's own settings, so any field not copied below keeps its present value.
    ConnectionSettings settings = panel->connectionSettings();
    const ConnectionSettings &last = m_lastUsed.connection;
    settings.connMode = last.connMode;
    settings.name = last.name;
    settings.baudRate = last.baudRate;
    settings.dataBits = last.dataBits;
    settings.parity = last.parity;
    settings.stopBits = last.stopBits;
    settings.flowControl = last.flowControl;
    settings.targetHost = last.targetHost;
    settings.targetHosts = last.targetHosts;
    settings.targetPort = last.targetPort;
    settings.udpLocalPort = last.udpLocalPort;
    settings.udpServerPort = last.udpServerPort;
    qCDebug(lcApp) << "MainWindow: lastBaudrate=" << settings.baudRate;
    panel->setConnectionSettings(settings);
    panel->setFormatSetting(m_lastUsed.format);
    panel->setSendList(m_lastUsed.SendList);
}

AppSettings MainWindow::currentAppSettings() const
{
    const SerialPortWidget *panel = m_grid->panel(0);
    // Starts from m_lastUsed, so fields not gathered here keep their stored values; without panel
    // 0 its connection, format and send list stay as stored too.
    AppSettings record = m_lastUsed;
    if (panel) {
        record.connection = panel->connectionSettings();
        record.format = panel->formatSetting();
        record.SendList = panel->sendList();
    }
    record.RecentFiles = recentFiles()->files();
    record.LastFile = currentFile();
    record.LastLogFile = m_lastLogFile;
    record.LastDirectory = lastDirectory();
    record.OpenLastConnection = m_openLastConnection;
    record.AutoReconnect = m_autoReconnect;
    return record;
}

void MainWindow::adoptAppSettings(const AppSettings &record)
{
    // Kept as the new last-used record, so the next close writes these values unless panel 0 has
    // changed them.
    m_lastUsed = record;
    ::saveAppSettings(record);
    // The switches are stored by their actions, not with the record.
    m_openLastConnection = record.OpenLastConnection;
    m_ui.acControlOpen->setChecked(m_openLastConnection);
    storeSwitch(QStringLiteral("OpenLastConnection"), m_openLastConnection);
    m_autoReconnect = record.AutoReconnect;
    m_ui.acAutoReconnect->setChecked(m_autoReconnect);
    storeSwitch(QStringLiteral("AutoReconnect"), m_autoReconnect);

    if (SerialPortWidget *panel = m_grid->panel(0))
        applyLastUsedValues(panel);
    m_grid->setAutoReconnect(m_autoReconnect);
    // Panel 0 is part of the document.
    setWindowModified(true);
}

void MainWindow::saveAppSettings()
{
    // Taken from the live window, so panel 0 as it stands becomes the next start's default.
    const AppSettings record = currentAppSettings();
    ::saveAppSettings(record);

    // Keeps the members in step with what was just stored, so later reads agree with the store.
    m_lastUsed = record;
    m_documents->setLastDirectory(record.LastDirectory);
    m_openLastConnection = record.OpenLastConnection;
    m_autoReconnect = record.AutoReconnect;
}

void MainWindow::setLanguageChecks(int languageSetting)
{
    // 1 checks Chinese and 2 checks English. 0, or any other value, checks Chinese only for a
    // zh_CN system locale; for example 0 on en_US checks English.
    const bool chinese =
        languageSetting == 1 ||
        (languageSetting != 2 && QLocale::system().name() == QLatin1String("zh_CN"));
    m_ui.actionChinese->setChecked(chinese);
    m_ui.actionEnglish->setChecked(!chinese);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    qCDebug(lcApp) << QDateTime::currentDateTime() << "closeEvent...";
    // Every open panel is closed before saving, so the saved record is read from panels that are
    // already closed.
    for (SerialPortWidget *panel : m_grid->panels()) {
        if (panel->runState() != SerialPortWidget::Closed)
            panel->closeConnection();
    }
    hide();
    saveAppSettings();
    // Accepting lets the window close; the settings are already saved by then.
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Port grid

int MainWindow::portCount() const
{
    return m_grid->count();
}

int MainWindow::portsPerRow() const
{
    return m_grid->portsPerRow();
}

SerialPortWidget *MainWindow::portPanel(int index) const
{
    return m_grid->panel(index);
}

void MainWindow::on_acViewHorizontal_triggered()
{
    m_grid->applyLayout(PortLayout::Kind::Horizontal);
}

void MainWindow::on_acViewVertical_triggered()
{
    m_grid->applyLayout(PortLayout::Kind::Vertical);
}

void MainWindow::on_acViewGrid_triggered()
{
    m_grid->applyLayout(PortLayout::Kind::Grid);
}

void MainWindow::on_acViewCustom_triggered()
{
    m_grid->chooseCustomLayout();
}

void MainWindow::on_acEditAdd_triggered()
{
    m_grid->addPanel();
}

void MainWindow::on_acEditRemove_triggered()
{
    m_grid->removePanel();
}

void MainWindow::on_acViewQuickSettings_triggered()
{
    m_grid->arrange(); // also shows or hides the port chooser
    // Showing or hiding the quick settings counts as a change to the document.
    setWindowModified(true);
}

// ---------------------------------------------------------------------------------------------
// Documents

void MainWindow::setFileDialogs(const FileDialogs &dialogs)
{
    m_documents->setFileDialogs(dialogs);
}

QString MainWindow::currentFile() const
{
    return m_documents->currentFile();
}

QString MainWindow::lastDirectory() const
{
    return m_documents->lastDirectory();
}

RecentFilesModel *MainWindow::recentFiles() const
{
    return m_documents->recentFiles();
}

bool MainWindow::loadFile(const QString &path)
{
    return m_documents->loadFile(path);
}

bool MainWindow::saveFile(const QString &path)
{
    return m_documents->saveFile(path);
}

bool MainWindow::saveAs()
{
    return m_documents->saveAs();
}

bool MainWindow::save()
{
    return m_documents->save();
}

void MainWindow::on_acFileNew_triggered()
{
    m_documents->newDocument();
}

void MainWindow::on_acFileOpen_triggered()
{
    m_documents->open();
}

void MainWindow::on_acFileSave_triggered()
{
    save();
}

void MainWindow::on_acFileSaveAs_triggered()
{
    saveAs();
}

void MainWindow::onRecentFileRequested(const QString &filePath)
{
    m_documents->openRecent(filePath);
}

void MainWindow::showErrorAdvice(const QString &message)
{
    // Everything after the first line is the advice. "Cannot open port\nAdd yourself to its group"
    // gives "Add yourself to its group"; a one-line message gives none and shows no box.
    const QString advice = message.section(QLatin1Char('\n'), 1);
    if (advice.isEmpty())
        return;
    // The QPointer turns null once WA_DeleteOnClose deletes a closed box, so a new one is built. A
    // box still open is reused with the new text.
    if (!m_errorAdviceBox) {
        // Not modal: errors arrive from signal handlers, which must not run a nested event loop.
        m_errorAdviceBox = new QMessageBox(QMessageBox::Warning, tr("Veltrix"), QString(),
                                           QMessageBox::Ok, this);
        m_errorAdviceBox->setObjectName(QStringLiteral("errorAdviceBox"));
        m_errorAdviceBox->setAttribute(Qt::WA_DeleteOnClose);
        m_errorAdviceBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_errorAdviceBox->setText(message.section(QLatin1Char('\n'), 0, 0));
    m_errorAdviceBox->setInformativeText(advice);
    // open() returns at once, so the signal handler that reported the error carries on.
    m_errorAdviceBox->open();
}

// ---------------------------------------------------------------------------------------------
// Refresh and status bar

void MainWindow::onUpdateDisplay()
{
    const int count = m_grid->count();
    // With one panel, the status bar and run state follow panel 0. With several, updateStatusBar
    // is not called, so m_runState keeps its last value.
    if (count == 1) {
        m_ui.acEditRemove->setEnabled(false);
        updateStatusBar();
        m_grid->refreshPortChooser();
        m_ui.acFileRecordDataLog->setChecked(m_grid->panel(0)->isRecording());
    } else {
        m_ui.acEditRemove->setEnabled(true);
        bool allRecording = true;
        // The record action is checked only while every panel records; the loop stops at the first
        // panel that does not.
        for (int i = 0; i < count && allRecording; ++i)
            allRecording = m_grid->panel(i)->isRecording();
        m_ui.acFileRecordDataLog->setChecked(allRecording);
    }
    // Adding stays enabled only below the grid's maximum, 16 panels.
    m_ui.acEditAdd->setEnabled(count < PortLayout::maxPorts);

    // Start, pause and stop are enabled from the run state alone, as read by updateStatusBar or
    // reset on loading.
    const TransportActions transport = TransportActions::forRunState(m_runState);
    m_ui.acMonStart->setEnabled(transport.start);
    m_ui.acEditPause->setEnabled(transport.pause);
    m_ui.acMonStop->setEnabled(transport.stop);

    // Re-checks the switches, so a change made through adoptAppSettings shows within one refresh.
    m_ui.acControlOpen->setChecked(m_openLastConnection);
    m_ui.acAutoReconnect->setChecked(m_autoReconnect);
}

void MainWindow::updateStatusBar()
{
    SerialPortWidget *panel = m_grid->panel(0);
    // The refresh can reach here before createStatusBar has made the mirror, or with no panel 0.
    if (!panel || !m_statusMirror)
        return;
    m_runState = panel->runState();
    m_statusMirror->mirror(*panel);
    // The error is cleared on the panel once taken, so the next refresh does not show it again.
    if (panel->hasPendingError()) {
        const QString error = panel->lastError();
        qCDebug(lcApp) << "updateStatusBar: " << error;
        panel->clearPendingError();
        m_statusMirror->showError(error);
    }
}

void MainWindow::clearErrorMessage()
{
    if (m_statusMirror)
        m_statusMirror->clearError();
}

// ---------------------------------------------------------------------------------------------
// Switches

void MainWindow::storeSwitch(const QString &key, bool value)
{
    // Written straight to the store: the QSettings object writes on going out of scope, not at
    // close.
    QSettings settings = openAppSettingsStore();
    settings.setValue(key, value);
}

void MainWindow::on_acControlOpen_triggered()
{
    m_openLastConnection = m_ui.acControlOpen->isChecked();
    storeSwitch(QStringLiteral("OpenLastConnection"), m_openLastConnection);
    // Only switching it on gets a message; the box has no parent window.
    if (m_openLastConnection)
        QMessageBox::information(
            nullptr, tr("Veltrix"),
            tr("The Connection will be restored when launched from next time."));
}

void MainWindow::on_acAutoReconnect_triggered()
{
    m_autoReconnect = m_ui.acAutoReconnect->isChecked();
    storeSwitch(QStringLiteral("AutoReconnect"), m_autoReconnect);
    // The grid applies the switch to its panels at once, not only at the next start.
    m_grid->setAutoReconnect(m_autoReconnect);
}
