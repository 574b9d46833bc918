// MainWindow's session documents: New, Open, Save, Save As, the recent files and the title.
#include "app/mainwindow.h"

#include "app/applogging.h"
#include "app/documentnames.h"
#include "app/portchooser.h"
#include "app/portlayout.h"
#include "app/recentfilesmodel.h"
#include "app/runstate.h"
#include "panel/serialportwidget.h"
#include "settings/sessiondocument.h"
#include "settings/sessionfile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>

MainWindow::FileDialogs MainWindow::platformFileDialogs()
{
    FileDialogs dialogs;
    dialogs.openFile = [](QWidget *parent, const QString &caption, const QString &dir,
                          const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    dialogs.saveFile = [](QWidget *parent, const QString &caption, const QString &dir,
                          const QString &filter) {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    };
    return dialogs;
}

void MainWindow::setFileDialogs(const FileDialogs &dialogs)
{
    m_fileDialogs = dialogs;
}

QString MainWindow::strippedName(const QString &path)
{
    return DocumentNames::strippedName(path);
}

void MainWindow::updateRecentSeparator()
{
    if (m_recentFilesSeparator)
        m_recentFilesSeparator->setVisible(!m_recentFiles->isEmpty());
}

void MainWindow::setCurrentFile(const QString &path)
{
    m_curFile = path;
    if (!path.isEmpty())
        m_recentFiles->addFile(path);
    updateRecentSeparator();
    setWindowTitle(DocumentNames::windowTitle(path, tr("Veltrix")));
    setWindowModified(false);
}

bool MainWindow::okToContinue()
{
    if (!isWindowModified())
        return true;
    const int answer = QMessageBox::warning(
        this, tr("Veltrix"),
        tr("The document has been modified.\nDo you want to save your changes?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        return save();
    return answer == QMessageBox::No;
}

bool MainWindow::save()
{
    if (m_curFile.isEmpty())
        return saveAs();
    m_lastDirectory = QFileInfo(m_curFile).absolutePath();
    return saveFile(m_curFile);
}

bool MainWindow::saveAs()
{
    QString fileName = m_fileDialogs.saveFile(this, tr("Save Veltrix"), m_lastDirectory,
                                              tr("Veltrix files (*.vtx)"));
    if (fileName.isEmpty())
        return false;
    qCDebug(lcApp) << fileName;
    m_lastDirectory = QFileInfo(fileName).absolutePath();
    qCDebug(lcApp) << "saveAs: lastDirectory =" << m_lastDirectory;
    fileName = DocumentNames::withDefaultSuffix(fileName);
    return saveFile(fileName);
}

bool MainWindow::saveFile(const QString &path)
{
    if (!writeDocument(path)) {
        m_portWidgets[0]->showStatusMessage(tr("Saving FAILED"), 2000);
        return false;
    }
    m_curFile = path;
    qCDebug(lcApp) << "Write OK " << QDateTime::currentDateTime();
    setCurrentFile(path);
    m_portWidgets[0]->showStatusMessage(tr("File saved"), 2000);
    return true;
}

bool MainWindow::loadFile(const QString &path)
{
    m_runState = RunStopped;
    if (!readDocument(path, false))
        return false;
    setCurrentFile(path);
    arrangePorts();
    return true;
}

void MainWindow::on_acFileNew_triggered()
{
    if (!okToContinue()) {
        qCWarning(lcApp) << "on_acFileNew_triggered: okToContinue FAILED!";
        return;
    }
    destroyAllPanels();
    m_runState = RunStopped;
    m_portWidgets[0] = createPortPanel(0);
    m_portCount = 1;
    arrangePorts();
    m_portWidgets[0]->setAutoReconnect(m_autoReconnect);
    setCurrentFile(QString());
}

void MainWindow::on_acFileOpen_triggered()
{
    if (!okToContinue())
        return;
    const QString fileName = m_fileDialogs.openFile(this, tr("Open Veltrix"), m_lastDirectory,
                                                    tr("Veltrix files (*.vtx)"));
    if (fileName.isEmpty())
        return;
    m_lastDirectory = QFileInfo(fileName).absolutePath();
    m_runState = RunStopped;
    if (readDocument(fileName, true)) {
        setCurrentFile(fileName);
        arrangePorts();
    }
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
    // Like Open: unsaved changes are offered for saving before the panels are replaced.
    if (!okToContinue())
        return;
    m_lastDirectory = QFileInfo(filePath).absolutePath();
    m_runState = RunStopped;
    // The requested file becomes the current document only once it has been read: a later Save
    // must never write this window's panels over a file that failed to open.
    if (readDocument(filePath, true)) {
        setCurrentFile(filePath);
        arrangePorts();
    }
}

SessionDocument MainWindow::sessionDocument() const
{
    SessionDocument document;
    document.columnCount = m_portsPerRow;
    document.quickView = m_ui.acViewQuickSettings->isChecked();
    for (int i = 0; i < m_portCount; ++i) {
        SessionPanel panel;
        panel.connection = m_portWidgets[i]->connectionSettings();
        panel.format = m_portWidgets[i]->formatSetting();
        panel.sendList = m_portWidgets[i]->sendList();
        document.panels << panel;
    }
    return document;
}

void MainWindow::applySessionDocument(const SessionDocument &document)
{
    destroyAllPanels();
    const int count = qBound(1, int(document.panels.size()), MaxPorts);
    m_portsPerRow = qBound(1, document.columnCount, PortLayout::maxPorts);
    // The document keeps the column count, not the command; check the one that gives it.
    QAction *layout = m_ui.acViewCustom;
    if (m_portsPerRow == count)
        layout = m_ui.acViewHorizontal;
    else if (m_portsPerRow == 1)
        layout = m_ui.acViewVertical;
    else if (m_portsPerRow == 2)
        layout = m_ui.acViewGrid;
    checkLayoutAction(layout);
    for (int i = 0; i < count; ++i) {
        m_portWidgets[i] = createPortPanel(i);
        m_portWidgets[i]->setAutoReconnect(m_autoReconnect);
    }
    m_portCount = count;
    m_ui.acViewQuickSettings->setChecked(document.quickView);
    for (int i = 0; i < count && i < document.panels.size(); ++i) {
        const SessionPanel &panel = document.panels.at(i);
        m_portWidgets[i]->setConnectionSettings(panel.connection);
        m_portWidgets[i]->setFormatSetting(panel.format);
        m_portWidgets[i]->setSendList(panel.sendList);
    }
    showPortChooser(m_portCount < 2 && !document.quickView);
}

bool MainWindow::readDocument(const QString &path, bool warnUser)
{
    SessionDocument document;
    QString error;
    if (!readSessionFile(path, document, &error)) {
        qCWarning(lcApp).noquote() << "readSettingFile:" << error;
        if (warnUser)
            QMessageBox::warning(this, tr("Warning"), error);
        return false;
    }
    applySessionDocument(document);
    return true;
}

bool MainWindow::writeDocument(const QString &path)
{
    qCDebug(lcApp) << "writeFile: fileName = " << path;
    // A small window of its own, so that saving many panels shows that something happens.
    QProgressBar progress;
    progress.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    progress.setWindowModality(Qt::WindowModal);
    progress.setWindowTitle(tr("Saving..."));
    progress.setFixedSize(400, 40);
    progress.setRange(0, 100);
    progress.setValue(0);
    progress.show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    qCDebug(lcApp) << "write settings to file >>";
    QString error;
    const bool written =
        writeSessionFile(path, sessionDocument(), &error, [&progress](int done, int total) {
            progress.setValue(total > 0 ? done * 100 / total : 0);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    progress.setValue(100);
    progress.hide();
    if (!written) {
        qCWarning(lcApp).noquote() << "writeFile:" << error;
        return false;
    }
    qCDebug(lcApp) << "writeFile: Write Success!";
    return true;
}
