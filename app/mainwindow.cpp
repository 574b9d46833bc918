#include "app/mainwindow.h"

#include "app/applogging.h"
#include "app/mainwindowaccount.h"
#include "app/mainwindowconsole.h"
#include "app/mainwindowsync.h"
#include "app/multiportsettingdlg.h"
#include "app/newconnection.h"
#include "app/portchooser.h"
#include "app/portlayout.h"
#include "app/recentfilesmodel.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "app/statusbarmirror.h"
#include "app/statustexts.h"
#include "cloud/deviceidentity.h"
#include "connection/serialportenumerator.h"
#include "logging/logwriter.h"
#include "panel/serialportwidget.h"
#include "resources/iconset.h"
#include "settings/settingspanel.h"
#include "tools/asciicode.h"
#include "tools/toolbox.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace {

const char *const homepage = "https://www.veltrix.example/";

QSettings openStore()
{
    return QSettings(appSettingsOrganization(), appSettingsApplication());
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_fileDialogs(platformFileDialogs())
{
    m_ui.setupUi(this);
    m_checkedLayout = m_ui.acViewHorizontal;
    QFont windowFont(QStringLiteral("Consolas"), 11);
    windowFont.setStyleHint(QFont::Monospace);
    setFont(windowFont);

    // Every cloud request names this installation by its client id.
    DeviceIdentity::ensureCid();

    createRecentFileActions();

    m_displayTimer = new QTimer(this);
    m_displayTimer->setObjectName(QStringLiteral("displayTimer"));
    connect(m_displayTimer, &QTimer::timeout, this, &MainWindow::onUpdateDisplay);

    loadAppSettings();
    setLanguageChecks(openStore().value(QStringLiteral("ValueL"), 0).toInt());

    // Debug commands stay reachable for developers but out of the user's menu bar.
    m_ui.menuDebug->menuAction()->setVisible(false);

    m_portWidgets[0] = createPortPanel(0);
    m_portCount = 1;
    m_portsPerRow = 1;
    m_ui.acViewQuickSettings->setChecked(true);

    createStatusBar();
    // The cloud console needs the account handling; it attaches panel 0 and every later panel.
    m_console = new MainWindowConsole(this, m_ui, m_account, [this] {
        QList<SerialPortWidget *> panels;
        for (int i = 0; i < m_portCount; ++i)
            panels << m_portWidgets[i];
        return panels;
    });
    arrangePorts();
    applyLastUsedValues(m_portWidgets[0]);

    m_ui.acAutoReconnect->setChecked(m_autoReconnect);
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->setAutoReconnect(m_autoReconnect);

    if (m_openLastConnection && !m_recentFiles->isEmpty()) {
        const QString last = m_recentFiles->files().constFirst();
        if (QFileInfo::exists(last))
            loadFile(last);
    }

    m_runState = RunStopped;
    if (m_curFile.isEmpty())
        setCurrentFile(QString());
    setWindowModified(false);

    if (m_openLastConnection)
        on_acMonStart_triggered();

    m_account->startUp();
    QMetaObject::connectSlotsByName(this);
    m_displayTimer->start(100);
}

MainWindow::~MainWindow()
{
    QSettings settings = openStore();
    Startup::saveWindowGeometry(this, settings);
}

void MainWindow::createRecentFileActions()
{
    QList<QAction *> actions;
    for (int i = 0; i < RecentFileActions; ++i) {
        auto *action = new QAction(this);
        action->setObjectName(QStringLiteral("recentFileAction%1").arg(i));
        m_recentFileActions[i] = action;
        actions << action;
    }
    m_recentFiles = new RecentFilesModel(this, RecentFileActions, actions);
    connect(m_recentFiles, &RecentFilesModel::fileRequested, this,
            &MainWindow::onRecentFileRequested);

    m_recentFilesSeparator = m_ui.menuFile->insertSeparator(m_ui.acFileExit);
    m_recentFilesSeparator->setObjectName(QStringLiteral("recentFilesSeparator"));
    m_recentFilesSeparator->setVisible(false);
    m_ui.menuFile->insertActions(m_recentFilesSeparator, actions);
}

void MainWindow::createStatusBar()
{
    m_statusMirror = new StatusBarMirror(statusBar());
    connect(m_statusMirror, &StatusBarMirror::logLinkActivated, this,
            &MainWindow::on_acFileViewCurrentDataLog_triggered);
    m_account = new MainWindowAccount(this, m_ui, statusBar());
    m_sync = new MainWindowSync(this, m_account);
}

void MainWindow::loadAppSettings()
{
    m_lastUsed = ::loadAppSettings();
    m_recentFiles->setFiles(m_lastUsed.RecentFiles);
    m_recentFiles->refresh(true);
    updateRecentSeparator();
    m_lastLogFile = m_lastUsed.LastLogFile;
    m_lastDirectory = m_lastUsed.LastDirectory;
    m_openLastConnection = m_lastUsed.OpenLastConnection;
    m_autoReconnect = m_lastUsed.AutoReconnect;
    m_splitterLeft = m_lastUsed.format.SplitterLeft;
    m_splitterRight = m_lastUsed.format.SplitterRight;
    m_ui.acControlOpen->setChecked(m_openLastConnection);
}

void MainWindow::applyLastUsedValues(SerialPortWidget *panel)
{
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
    const SerialPortWidget *panel = m_portWidgets[0];
    AppSettings record = m_lastUsed;
    if (panel) {
        record.connection = panel->connectionSettings();
        record.format = panel->formatSetting();
        record.SendList = panel->sendList();
    }
    record.RecentFiles = m_recentFiles->files();
    record.LastFile = m_curFile;
    record.LastLogFile = m_lastLogFile;
    record.LastDirectory = m_lastDirectory;
    record.OpenLastConnection = m_openLastConnection;
    record.AutoReconnect = m_autoReconnect;
    return record;
}

void MainWindow::adoptAppSettings(const AppSettings &record)
{
    m_lastUsed = record;
    ::saveAppSettings(record);
    // The switches are stored by their actions, not with the record.
    m_openLastConnection = record.OpenLastConnection;
    m_ui.acControlOpen->setChecked(m_openLastConnection);
    storeSwitch(QStringLiteral("OpenLastConnection"), m_openLastConnection);
    m_autoReconnect = record.AutoReconnect;
    m_ui.acAutoReconnect->setChecked(m_autoReconnect);
    storeSwitch(QStringLiteral("AutoReconnect"), m_autoReconnect);

    if (m_portWidgets[0])
        applyLastUsedValues(m_portWidgets[0]);
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->setAutoReconnect(m_autoReconnect);
    // Panel 0 is part of the document.
    setWindowModified(true);
}

void MainWindow::saveAppSettings()
{
    const AppSettings record = currentAppSettings();
    ::saveAppSettings(record);

    m_lastUsed = record;
    m_lastDirectory = record.LastDirectory;
    m_openLastConnection = record.OpenLastConnection;
    m_autoReconnect = record.AutoReconnect;
}

void MainWindow::setLanguageChecks(int languageSetting)
{
    const bool chinese =
        languageSetting == 1 ||
        (languageSetting != 2 && QLocale::system().name() == QLatin1String("zh_CN"));
    m_ui.actionChinese->setChecked(chinese);
    m_ui.actionEnglish->setChecked(!chinese);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    qCDebug(lcApp) << QDateTime::currentDateTime() << "closeEvent...";
    for (int i = 0; i < m_portCount; ++i) {
        if (m_portWidgets[i] && m_portWidgets[i]->runState() != SerialPortWidget::Closed)
            m_portWidgets[i]->closeConnection();
    }
    hide();
    saveAppSettings();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Port grid

SerialPortWidget *MainWindow::createPortPanel(int number)
{
    auto *panel = new SerialPortWidget(number);
    connect(panel, &SerialPortWidget::settingsChanged, this, [this] { setWindowModified(true); });
    connect(panel, &SerialPortWidget::errorOccurred, this, [this](const QString &message) {
        if (!m_startingPorts)
            showErrorAdvice(message);
    });
    if (m_console) // panel 0 is made before the console and attached by it
        m_console->attachPanel(panel);
    return panel;
}

SerialPortWidget *MainWindow::portPanel(int index) const
{
    if (index < 0 || index >= m_portCount)
        return nullptr;
    return m_portWidgets[index];
}

void MainWindow::arrangePorts()
{
    for (int i = 0; i < m_portCount; ++i) {
        m_portWidgets[i]->hide();
        m_ui.portsLayout->removeWidget(m_portWidgets[i]);
    }
    for (int i = 0; i < m_portCount; ++i) {
        const PortLayout::Cell cell = PortLayout::cell(i, m_portsPerRow);
        m_ui.portsLayout->addWidget(m_portWidgets[i], cell.row, cell.column);
        m_portWidgets[i]->show();
    }
    // Stretch only the rows and columns in use, so that panels share the space evenly.
    for (int row = 0; row < m_ui.portsLayout->rowCount(); ++row)
        m_ui.portsLayout->setRowStretch(row, 0);
    for (int column = 0; column < m_ui.portsLayout->columnCount(); ++column)
        m_ui.portsLayout->setColumnStretch(column, 0);
    const int perRow = qMax(1, m_portsPerRow);
    const int rows = (m_portCount + perRow - 1) / perRow;
    for (int row = 0; row < rows; ++row)
        m_ui.portsLayout->setRowStretch(row, 1);
    for (int column = 0; column < qMin(perRow, m_portCount); ++column)
        m_ui.portsLayout->setColumnStretch(column, 1);

    if (m_portCount == 1) {
        statusBar()->show();
        m_portWidgets[0]->setStatusBarVisible(false);
    } else {
        statusBar()->hide();
        m_portWidgets[0]->setStatusBarVisible(true);
    }

    const QList<int> sizes = m_ui.acViewQuickSettings->isChecked()
                                 ? QList<int>{m_splitterLeft, m_splitterRight}
                                 : QList<int>{0, 100};
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->setSplitterSizes(sizes);
    // One panel without its settings pane chooses its port from the toolbar, however it came to
    // be alone (Remove Port, a document, New).
    showPortChooser(m_portCount == 1 && !m_ui.acViewQuickSettings->isChecked());
}

void MainWindow::checkLayoutAction(QAction *checked)
{
    m_checkedLayout = checked;
    for (QAction *action :
         {m_ui.acViewHorizontal, m_ui.acViewVertical, m_ui.acViewGrid, m_ui.acViewCustom})
        action->setChecked(action == checked);
}

void MainWindow::applyLayoutCommand(QAction *checked, int portsPerRow)
{
    checkLayoutAction(checked);
    m_portsPerRow = portsPerRow;
    arrangePorts();
    setWindowModified(true);
}

void MainWindow::on_acViewHorizontal_triggered()
{
    applyLayoutCommand(m_ui.acViewHorizontal,
                       PortLayout::portsPerRow(PortLayout::Kind::Horizontal, m_portCount, 0));
}

void MainWindow::on_acViewVertical_triggered()
{
    applyLayoutCommand(m_ui.acViewVertical,
                       PortLayout::portsPerRow(PortLayout::Kind::Vertical, m_portCount, 0));
}

void MainWindow::on_acViewGrid_triggered()
{
    applyLayoutCommand(m_ui.acViewGrid,
                       PortLayout::portsPerRow(PortLayout::Kind::Grid, m_portCount, 0));
}

void MainWindow::on_acViewCustom_triggered()
{
    bool ok = false;
    const int value =
        QInputDialog::getInt(this, tr("Set Port Number Per Column"), tr("Port Number Per Column:"),
                             m_portsPerRow, 1, PortLayout::maxPorts, 1, &ok);
    if (!ok) {
        // Cancelled: the grid and the checked layout stay as they were.
        checkLayoutAction(m_checkedLayout);
        return;
    }
    applyLayoutCommand(m_ui.acViewCustom,
                       PortLayout::portsPerRow(PortLayout::Kind::Custom, m_portCount, value));
}

void MainWindow::on_acEditAdd_triggered()
{
    if (m_portCount >= MaxPorts)
        return;
    // A new panel starts from the records' defaults, not from another panel: a copy of panel 0
    // would name the port panel 0 already holds and the log file panel 0 writes.
    MultiPortSettingDlg dialog(this, 1);
    ConnectionSettings connection;
    connection.name = firstFreeSerialPort();
    dialog.page(0)->load(connection, FormatSetting());
    if (dialog.exec() != QDialog::Accepted)
        return;

    SerialPortWidget *panel = createPortPanel(m_portCount);
    m_portWidgets[m_portCount] = panel;
    panel->setConnectionSettings(dialog.page(0)->connectionSettings());
    panel->setFormatSetting(dialog.page(0)->formatSetting());
    if (m_portCount == 1)
        m_ui.acViewQuickSettings->setChecked(false);
    ++m_portCount;
    checkLayoutAction(m_ui.acViewHorizontal);
    m_portsPerRow = m_portCount;
    arrangePorts();
    setWindowModified(true);
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->setAutoReconnect(m_autoReconnect);
    qCDebug(lcApp) << "on_actionAd_triggered: Port Number =" << m_portCount;
}

QString MainWindow::firstFreeSerialPort() const
{
    QStringList held;
    for (int i = 0; i < m_portCount; ++i) {
        // The port the panel's box shows is the one it opens, even before its record names one.
        const ConnectionSettings settings = m_portWidgets[i]->connectionSettings();
        if (settings.connMode == ConnSerial)
            held << settings.name << m_portWidgets[i]->currentRealPortName();
    }
    for (const QString &name : SerialPortEnumerator::availablePortNames()) {
        if (!held.contains(name))
            return name;
    }
    return QString(); // every port taken: the page selects its first entry
}

void MainWindow::on_acEditRemove_triggered()
{
    if (m_portCount < 2) {
        m_portWidgets[0]->showStatusMessage(tr("Port Number = %1").arg(m_portCount), 2000);
    } else {
        --m_portCount;
        destroyPanel(m_portCount);
        checkLayoutAction(m_ui.acViewHorizontal);
        m_portsPerRow = m_portCount;
        arrangePorts();
        setWindowModified(true);
    }
    qCDebug(lcApp) << "on_acEditRemove_triggered: Port Number =" << m_portCount;
}

void MainWindow::destroyPanel(int index)
{
    SerialPortWidget *panel = m_portWidgets[index];
    if (!panel)
        return;
    panel->hide();
    m_ui.portsLayout->removeWidget(panel);
    panel->closeConnection();
    m_portWidgets[index] = nullptr;
    m_console->detachPanel(panel);
    delete panel;
}

void MainWindow::destroyAllPanels()
{
    for (int i = MaxPorts - 1; i >= 0; --i)
        destroyPanel(i);
    m_portCount = 0;
}

void MainWindow::on_acViewQuickSettings_triggered()
{
    arrangePorts(); // also shows or hides the port chooser
    setWindowModified(true);
}

void MainWindow::showPortChooser(bool visible)
{
    if (!visible) {
        if (m_portChooserAction)
            m_portChooserAction->setVisible(false);
        return;
    }
    if (!m_portChooser) {
        m_portChooser = new PortChooser(m_ui.mainToolBar);
        m_portChooserAction = m_ui.mainToolBar->insertWidget(m_ui.acMonStart, m_portChooser);
        connect(m_portChooser, &QComboBox::currentIndexChanged, this, &MainWindow::changePort);
    }
    refillPortChooser();
    m_portChooserAction->setVisible(true);
}

void MainWindow::refillPortChooser()
{
    if (!m_portChooser)
        return;
    // The port the panel shows as selected, which is the one it opens.
    SerialPortWidget *panel = m_portWidgets[0];
    QString current = panel->currentRealPortName();
    if (current.isEmpty())
        current = panel->connectionSettings().name;
    m_portChooser->refill(current);
}

void MainWindow::changePort()
{
    qCDebug(lcApp) << "Start to change port...";
    const QString portName = m_portChooser->selectedPortName();
    SerialPortWidget *panel = m_portWidgets[0];
    ConnectionSettings settings = panel->connectionSettings();
    settings.name = portName;
    if (panel->connectionSettings().connMode == ConnSerial && panel->isOpen()) {
        panel->closeConnection();
        panel->setConnectionSettings(settings);
        panel->openConnection(QString());
    } else {
        panel->setConnectionSettings(settings);
    }
    setWindowModified(true);
}

void MainWindow::startPorts(const QString &portName)
{
    const QScopedValueRollback<bool> starting(m_startingPorts, true);
    m_runState = RunRunning;
    if (portName.isEmpty()) {
        for (int i = 0; i < m_portCount; ++i) {
            SerialPortWidget *panel = m_portWidgets[i];
            if (panel->openConnection(QString()))
                continue;
            if (i == 0)
                warnOpenFailed(*panel);
            else
                qCWarning(lcApp).noquote()
                    << tr("Serial Port %1 OPEN FAILED").arg(panel->serialPortName());
        }
        return;
    }
    SerialPortWidget *panel = m_portWidgets[0];
    const bool opened = panel->openConnection(portName);
    panel->setSplitterSizes({0, 100});
    if (!opened)
        warnOpenFailed(*panel);
}

void MainWindow::warnOpenFailed(const SerialPortWidget &panel)
{
    QMessageBox box(QMessageBox::Warning, tr("Veltrix"),
                    tr("Serial Port %1 OPEN FAILED").arg(panel.serialPortName()), QMessageBox::Ok,
                    this);
    // A serial open that fails always reports, so the panel's last error is this failure; its
    // lines after the first say what the user can do (join the device's group, for one).
    if (panel.connectionSettings().connMode == ConnSerial) {
        const QString details = panel.lastError().section(QLatin1Char('\n'), 1);
        box.setInformativeText(details);
    }
    box.setTextInteractionFlags(Qt::TextSelectableByMouse); // the command can be copied
    box.exec();
}

void MainWindow::showErrorAdvice(const QString &message)
{
    const QString advice = message.section(QLatin1Char('\n'), 1);
    if (advice.isEmpty())
        return;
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
    m_errorAdviceBox->open();
}

// ---------------------------------------------------------------------------------------------
// Run commands

void MainWindow::on_acMonStart_triggered()
{
    if (m_runState == RunStopped) {
        for (int i = 0; i < m_portCount; ++i)
            m_portWidgets[i]->clearDisplay();
    }
    startPorts(QString());
}

void MainWindow::on_acEditPause_triggered()
{
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->pause();
    m_runState = RunPaused;
}

void MainWindow::on_acMonStop_triggered()
{
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->closeConnection();
    m_runState = RunStopped;
}

void MainWindow::on_acEditClear_triggered()
{
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->clearDisplay();
}

void MainWindow::on_actionClearSendHistory_triggered()
{
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->clearSendHistory();
}

// ---------------------------------------------------------------------------------------------
// Refresh and status bar

void MainWindow::onUpdateDisplay()
{
    if (m_portCount == 1) {
        m_ui.acEditRemove->setEnabled(false);
        updateStatusBar();
        if (!m_ui.acViewQuickSettings->isChecked() && m_portChooser &&
            m_portChooserAction->isVisible() && m_portChooser->portCountChanged()) {
            qCDebug(lcApp) << "Start to refresh port list...";
            refillPortChooser();
        }
        m_ui.acFileRecordDataLog->setChecked(m_portWidgets[0]->isRecording());
    } else {
        m_ui.acEditRemove->setEnabled(true);
        bool allRecording = true;
        for (int i = 0; i < m_portCount && allRecording; ++i)
            allRecording = m_portWidgets[i]->isRecording();
        m_ui.acFileRecordDataLog->setChecked(allRecording);
    }
    m_ui.acEditAdd->setEnabled(m_portCount < MaxPorts);

    const TransportActions transport = TransportActions::forRunState(m_runState);
    m_ui.acMonStart->setEnabled(transport.start);
    m_ui.acEditPause->setEnabled(transport.pause);
    m_ui.acMonStop->setEnabled(transport.stop);

    m_ui.acControlOpen->setChecked(m_openLastConnection);
    m_ui.acAutoReconnect->setChecked(m_autoReconnect);
}

void MainWindow::updateStatusBar()
{
    SerialPortWidget *panel = m_portWidgets[0];
    if (!panel || !m_statusMirror)
        return;
    m_runState = panel->runState();
    m_statusMirror->mirror(*panel);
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
// Log commands

void MainWindow::on_acFileRecordDataLog_triggered()
{
    qCDebug(lcApp) << "acFileRecordDataLog" << m_ui.acFileRecordDataLog->isChecked();
    const bool record = !m_portWidgets[0]->isRecording();
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->setRecording(record);
    setWindowModified(true);
}

void MainWindow::on_acFileViewCurrentDataLog_triggered()
{
    SerialPortWidget *panel = m_portWidgets[0];
    const QString path = panel->currentLogFilePath().trimmed();
    if (!StatusTexts::isUsableLogPath(path)) {
        QMessageBox::warning(this, tr("Warning"), tr("Current log file does not exist."));
        return;
    }
    if (panel->isRecording()) {
        QString error;
        if (!panel->saveLog(&error)) {
            QMessageBox::warning(this, tr("Warning"),
                                 error.isEmpty() ? tr("Please input correct log file name!")
                                                 : error);
            updateStatusBar();
            return;
        }
    }
    const QFileInfo info(path);
    if (info.exists() && info.isFile()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
            QMessageBox::warning(this, tr("Warning"), tr("Could not open current log file."));
    } else {
        QMessageBox::warning(this, tr("Warning"), tr("Current log file does not exist."));
    }
}

void MainWindow::on_acFileOpenLogFolder_triggered()
{
    const QString folder =
        QFileInfo(m_portWidgets[0]->currentLogFilePath().trimmed()).absolutePath();
    if (QFileInfo(folder).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    else
        QMessageBox::warning(this, tr("Warning"), tr("Current log folder does not exist."));
}

void MainWindow::on_acFileExit_triggered()
{
    close();
}

// ---------------------------------------------------------------------------------------------
// Switches, tools and help

void MainWindow::storeSwitch(const QString &key, bool value)
{
    QSettings settings = openStore();
    settings.setValue(key, value);
}

void MainWindow::on_acControlOpen_triggered()
{
    m_openLastConnection = m_ui.acControlOpen->isChecked();
    storeSwitch(QStringLiteral("OpenLastConnection"), m_openLastConnection);
    if (m_openLastConnection)
        QMessageBox::information(
            nullptr, tr("Veltrix"),
            tr("The Connection will be restored when launched from next time."));
}

void MainWindow::on_acAutoReconnect_triggered()
{
    m_autoReconnect = m_ui.acAutoReconnect->isChecked();
    storeSwitch(QStringLiteral("AutoReconnect"), m_autoReconnect);
    for (int i = 0; i < m_portCount; ++i)
        m_portWidgets[i]->setAutoReconnect(m_autoReconnect);
}

void MainWindow::on_acViewAlwaysTop_triggered()
{
    const QPoint position = pos();
    hide();
    setWindowFlag(Qt::WindowStaysOnTopHint, m_ui.acViewAlwaysTop->isChecked());
    move(position);
    show();
}

void MainWindow::on_actionEnglish_triggered()
{
    openStore().setValue(QStringLiteral("ValueL"), 2);
    QMessageBox::information(nullptr, tr("Veltrix"),
                             tr("The changes will take effect when the program is restarted."));
}

void MainWindow::on_actionChinese_triggered()
{
    openStore().setValue(QStringLiteral("ValueL"), 1);
    QMessageBox::information(nullptr, tr("Veltrix"),
                             tr("The changes will take effect when the program is restarted."));
}

void MainWindow::on_acToolCalc_triggered()
{
    auto *toolBox = new ToolBox(this);
    toolBox->setAttribute(Qt::WA_DeleteOnClose);
    toolBox->show();
}

void MainWindow::on_acToolsAscii_triggered()
{
    auto *chart = new AsciiCode(this);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    chart->show();
}

void MainWindow::on_acToolsSetting_triggered()
{
    MultiPortSettingDlg dialog(this, m_portCount);
    for (int i = 0; i < m_portCount; ++i) {
        dialog.page(i)->load(m_portWidgets[i]->connectionSettings(),
                             m_portWidgets[i]->formatSetting());
        qCDebug(lcApp) << "on_acToolsSetting_triggered" << i
                 << m_portWidgets[i]->connectionSettings().connMode;
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (int i = 0; i < m_portCount; ++i) {
        const ConnectionSettings settings = dialog.page(i)->connectionSettings();
        qCDebug(lcApp) << "!!!connMode " << settings.connMode;
        m_portWidgets[i]->setConnectionSettings(settings);
        m_portWidgets[i]->setFormatSetting(dialog.page(i)->formatSetting());
    }
    setWindowModified(true);
    if (!m_curFile.isEmpty())
        save();
}

void MainWindow::on_acHelpHomepage_triggered()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(homepage)));
}

void MainWindow::on_actionAbout_triggered()
{
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("About Veltrix"));
    box->setIconPixmap(QPixmap(IconSet::path(QStringLiteral("logo.png"))));
    box->setText(tr("<h3>About Veltrix</h3>"));
    const QString clientId = openStore().value(QStringLiteral("ValueD")).toString();
    box->setInformativeText(QStringLiteral("<table>"
                                           "<tr><td align=\"right\">%1</td><td>%2</td></tr>"
                                           "<tr><td align=\"right\">%3</td><td>%4</td></tr>"
                                           "</table>"
                                           "<p><a href='%5'>%5</a></p>")
                                .arg(tr("Verstion:"), LogWriter::versionText().toHtmlEscaped(),
                                     tr("CID:"), clientId.toHtmlEscaped(),
                                     QLatin1String(homepage)));
    box->open();
}

void MainWindow::on_acDebugSend_triggered()
{
    ToolBox toolBox(this);
    toolBox.exec();
    qCDebug(lcApp) << "Quick Send";
}

void MainWindow::on_actionNew_Connection_triggered()
{
    NewConnection dialog(this);
    dialog.exec();
}
