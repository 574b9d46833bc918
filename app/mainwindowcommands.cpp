// MainWindow's commands: Start, Pause, Stop and the other commands that act on every panel,
// the log commands, and the tool windows, help and settings dialogs.
#include "app/mainwindow.h"

#include "app/applogging.h"
#include "app/multiportsettingdlg.h"
#include "app/newconnection.h"
#include "app/portgrid.h"
#include "app/runstate.h"
#include "app/statustexts.h"
#include "logging/logwriter.h"
#include "panel/serialportwidget.h"
#include "resources/iconset.h"
#include "settings/settingspanel.h"
#include "tools/asciicode.h"
#include "tools/toolbox.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSettings>
#include <QUrl>

namespace {

// Used both by the Homepage command and as the link in the About box.
const char *const homepage = "https://www.veltrix.example/";

} // namespace

// ---------------------------------------------------------------------------------------------
// Run commands

void MainWindow::startPorts(const QString &portName)
{
    // m_startingPorts is true only while this method runs; the rollback restores it on every
    // return. m_runState becomes running before any open, whatever the outcome.
    const QScopedValueRollback<bool> starting(m_startingPorts, true);
    m_runState = RunRunning;
    // With no name every panel opens with its own settings. A failure of the first panel gets a
    // message box, failures of later ones only a log warning, and the loop goes on past them.
    if (portName.isEmpty()) {
        for (int i = 0; i < m_grid->count(); ++i) {
            SerialPortWidget *panel = m_grid->panel(i);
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
    // With a name only panel 0 opens, on that port, and its splitter is given the sizes 0 and 100
    // whether or not the open succeeds.
    SerialPortWidget *panel = m_grid->panel(0);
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
        // section from index 1 keeps every line after the first: "line A\nline B\nline C" gives
        // "line B\nline C", and a one-line error gives an empty text.
        const QString details = panel.lastError().section(QLatin1Char('\n'), 1);
        box.setInformativeText(details);
    }
    box.setTextInteractionFlags(Qt::TextSelectableByMouse); // the command can be copied
    box.exec();
}

void MainWindow::on_acMonStart_triggered()
{
    // Displays are cleared only when starting from Stopped, so a Start after Pause keeps the
    // received data.
    if (m_runState == RunStopped) {
        for (SerialPortWidget *panel : m_grid->panels())
            panel->clearDisplay();
    }
    startPorts(QString());
}

void MainWindow::on_acEditPause_triggered()
{
    for (SerialPortWidget *panel : m_grid->panels())
        panel->pause();
    m_runState = RunPaused;
}

void MainWindow::on_acMonStop_triggered()
{
    for (SerialPortWidget *panel : m_grid->panels())
        panel->closeConnection();
    m_runState = RunStopped;
}

void MainWindow::on_acEditClear_triggered()
{
    for (SerialPortWidget *panel : m_grid->panels())
        panel->clearDisplay();
}

void MainWindow::on_actionClearSendHistory_triggered()
{
    for (SerialPortWidget *panel : m_grid->panels())
        panel->clearSendHistory();
}

// ---------------------------------------------------------------------------------------------
// Log commands

void MainWindow::on_acFileRecordDataLog_triggered()
{
    qCDebug(lcApp) << "acFileRecordDataLog" << m_ui.acFileRecordDataLog->isChecked();
    // The new state is the opposite of panel 0's and every panel gets it, so panels that disagreed
    // end up alike. The action's checked state is only logged. The window is marked modified, so
    // closing or opening another document offers to save.
    const bool record = !m_grid->panel(0)->isRecording();
    for (SerialPortWidget *panel : m_grid->panels())
        panel->setRecording(record);
    setWindowModified(true);
}

void MainWindow::on_acFileViewCurrentDataLog_triggered()
{
    SerialPortWidget *panel = m_grid->panel(0);
    // Only panel 0's log is opened. While recording, the log is saved first so the opened file
    // holds the latest data; a failed save shows its error, or a hint when the error is empty, and
    // refreshes the status bar.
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
    // Existence is checked again here, after the save, separately from the path check above.
    if (info.exists() && info.isFile()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
            QMessageBox::warning(this, tr("Warning"), tr("Could not open current log file."));
    } else {
        QMessageBox::warning(this, tr("Warning"), tr("Current log file does not exist."));
    }
}

void MainWindow::on_acFileOpenLogFolder_triggered()
{
    // The folder of panel 0's log file; it is opened only if it is an existing directory.
    const QString folder =
        QFileInfo(m_grid->panel(0)->currentLogFilePath().trimmed()).absolutePath();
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
// View, tools and help

void MainWindow::on_acViewAlwaysTop_triggered()
{
    // Changing a window flag on a visible widget hides it, so the position is kept, restored and
    // the window shown again.
    const QPoint position = pos();
    hide();
    setWindowFlag(Qt::WindowStaysOnTopHint, m_ui.acViewAlwaysTop->isChecked());
    move(position);
    show();
}

void MainWindow::on_actionEnglish_triggered()
{
    // English stores 2 and Chinese 1 under the same key; nothing is applied now, as the message
    // tells the user.
    openAppSettingsStore().setValue(QStringLiteral("ValueL"), 2);
    QMessageBox::information(nullptr, tr("Veltrix"),
                             tr("The changes will take effect when the program is restarted."));
}

void MainWindow::on_actionChinese_triggered()
{
    openAppSettingsStore().setValue(QStringLiteral("ValueL"), 1);
    QMessageBox::information(nullptr, tr("Veltrix"),
                             tr("The changes will take effect when the program is restarted."));
}

void MainWindow::on_acToolCalc_triggered()
{
    // Tool windows are modeless, owned by the window and deleted on close, so each trigger opens a
    // new one.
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
    const QList<SerialPortWidget *> panels = m_grid->panels();
    // One dialog page per panel, matched by index: pages are loaded from the panels, and on accept
    // written back in the same order. A rejected dialog changes nothing.
    MultiPortSettingDlg dialog(this, panels.size());
    for (int i = 0; i < panels.size(); ++i) {
        dialog.page(i)->load(panels[i]->connectionSettings(), panels[i]->formatSetting());
        qCDebug(lcApp) << "on_acToolsSetting_triggered" << i
                       << panels[i]->connectionSettings().connMode;
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (int i = 0; i < panels.size(); ++i) {
        const ConnectionSettings settings = dialog.page(i)->connectionSettings();
        qCDebug(lcApp) << "!!!connMode " << settings.connMode;
        panels[i]->setConnectionSettings(settings);
        panels[i]->setFormatSetting(dialog.page(i)->formatSetting());
    }
    // After accepting, a document with a current file is saved at once; an untitled one stays
    // modified until the user saves it.
    setWindowModified(true);
    if (!currentFile().isEmpty())
        save();
}

void MainWindow::on_acHelpHomepage_triggered()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(homepage)));
}

void MainWindow::on_actionAbout_triggered()
{
    // Modeless through open() and deleted on close. Version and cid are HTML-escaped, so markup
    // characters in them show as text; %5 is used twice, as link target and link text.
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("About Veltrix"));
    box->setIconPixmap(QPixmap(IconSet::path(QStringLiteral("logo.png"))));
    box->setText(tr("<h3>About Veltrix</h3>"));
    const QString clientId = openAppSettingsStore().value(QStringLiteral("ValueD")).toString();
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
    // The same ToolBox as the calculator command, but modal: this call returns only after it
    // closes.
    ToolBox toolBox(this);
    toolBox.exec();
    qCDebug(lcApp) << "Quick Send";
}

void MainWindow::on_actionNew_Connection_triggered()
{
    NewConnection dialog(this);
    dialog.exec();
}
