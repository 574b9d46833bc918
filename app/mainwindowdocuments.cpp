/*
 * Manages the main window's session document: the current file, the title and modified flag, the
 * recent-files menu entries, and the New, Open, Save and Save As flows that read and write the
 * panel grid through session files. File dialogs are called through the replaceable functions in
 * m_fileDialogs, with platformFileDialogs as the default. Each flow that replaces the panels asks
 * okToContinue first and emits loading before the grid changes; setCurrentFile runs only after a
 * successful read or write, or with an empty path for New.
 */
#include "app/mainwindowdocuments.h"

#include "app/applogging.h"
#include "app/documentnames.h"
#include "app/mainwindowui.h"
#include "app/portgrid.h"
#include "app/recentfilesmodel.h"
#include "panel/serialportwidget.h"
#include "settings/sessiondocument.h"
#include "settings/sessionfile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>

MainWindowDocuments::FileDialogs MainWindowDocuments::platformFileDialogs()
{
    // The default dialogs call the static QFileDialog functions; other functions can take their
    // place.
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

MainWindowDocuments::MainWindowDocuments(QMainWindow *window, const MainWindowUi &ui,
                                         PortGrid *grid)
    : QObject(window)
    , m_window(window)
    , m_ui(ui)
    , m_grid(grid)
    , m_fileDialogs(platformFileDialogs())
{
    createRecentFileActions();
}

void MainWindowDocuments::createRecentFileActions()
{
    QList<QAction *> actions;
    for (int i = 0; i < RecentFileActions; ++i) {
        auto *action = new QAction(m_window);
        action->setObjectName(QStringLiteral("recentFileAction%1").arg(i));
        m_recentFileActions[i] = action;
        actions << action;
    }
    m_recentFiles = new RecentFilesModel(this, RecentFileActions, actions);
    connect(m_recentFiles, &RecentFilesModel::fileRequested, this,
            &MainWindowDocuments::openRecent);

    // The recent entries sit above Exit, after a separator that stays hidden until the list has
    // files.
    m_recentFilesSeparator = m_ui.menuFile->insertSeparator(m_ui.acFileExit);
    m_recentFilesSeparator->setObjectName(QStringLiteral("recentFilesSeparator"));
    m_recentFilesSeparator->setVisible(false);
    m_ui.menuFile->insertActions(m_recentFilesSeparator, actions);
}

void MainWindowDocuments::setRecentFiles(const QStringList &files)
{
    m_recentFiles->setFiles(files);
    m_recentFiles->refresh(true);
    // The separator is recomputed after the list is replaced.
    updateRecentSeparator();
}

void MainWindowDocuments::updateRecentSeparator()
{
    if (m_recentFilesSeparator)
        m_recentFilesSeparator->setVisible(!m_recentFiles->isEmpty());
}

void MainWindowDocuments::setCurrentFile(const QString &path)
{
    m_curFile = path;
    // An empty path means untitled and is never added to the recent files. The modified flag is
    // cleared on every call.
    if (!path.isEmpty())
        m_recentFiles->addFile(path);
    updateRecentSeparator();
    m_window->setWindowTitle(DocumentNames::windowTitle(path, tr("Veltrix")));
    m_window->setWindowModified(false);
}

bool MainWindowDocuments::okToContinue()
{
    // An unmodified window continues without asking.
    if (!m_window->isWindowModified())
        return true;
    const int answer = QMessageBox::warning(
        m_window, tr("Veltrix"),
        tr("The document has been modified.\nDo you want to save your changes?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    // Yes returns save's result, so cancelling the Save As dialog also stops the caller; Cancel
    // gives false.
    if (answer == QMessageBox::Yes)
        return save();
    return answer == QMessageBox::No;
}

bool MainWindowDocuments::save()
{
    // An untitled document goes through Save As; otherwise its folder is remembered for the next
    // dialog.
    if (m_curFile.isEmpty())
        return saveAs();
    m_lastDirectory = QFileInfo(m_curFile).absolutePath();
    return saveFile(m_curFile);
}

bool MainWindowDocuments::saveAs()
{
    QString fileName = m_fileDialogs.saveFile(m_window, tr("Save Veltrix"), m_lastDirectory,
                                              tr("Veltrix files (*.vtx)"));
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty())
        return false;
    qCDebug(lcApp) << fileName;
    m_lastDirectory = QFileInfo(fileName).absolutePath();
    qCDebug(lcApp) << "saveAs: lastDirectory =" << m_lastDirectory;
    // The suffix is added after the folder is remembered, so the folder is the one the user chose.
    fileName = DocumentNames::withDefaultSuffix(fileName);
    return saveFile(fileName);
}

bool MainWindowDocuments::saveFile(const QString &path)
{
    if (!writeDocument(path)) {
        // On failure the current file is left as it was, so the window stays modified.
        m_grid->panel(0)->showStatusMessage(tr("Saving FAILED"), 2000);
        return false;
    }
    qCDebug(lcApp) << "Write OK " << QDateTime::currentDateTime();
    setCurrentFile(path);
    m_grid->panel(0)->showStatusMessage(tr("File saved"), 2000);
    return true;
}

bool MainWindowDocuments::loadFile(const QString &path)
{
    return openDocument(path, false);
}

bool MainWindowDocuments::openDocument(const QString &path, bool warnUser)
{
    // loading is emitted even when the read then fails. loadFile passes false for warnUser, so its
    // failures are only logged.
    emit loading();
    // The file becomes the current document only once it has been read: a later Save must never
    // write this window's panels over a file that failed to open.
    if (!readDocument(path, warnUser))
        return false;
    setCurrentFile(path);
    m_grid->arrange();
    return true;
}

void MainWindowDocuments::newDocument()
{
    if (!okToContinue()) {
        qCWarning(lcApp) << "on_acFileNew_triggered: okToContinue FAILED!";
        return;
    }
    emit loading();
    m_grid->startWithOnePanel();
    m_grid->arrange();
    setCurrentFile(QString());
}

void MainWindowDocuments::open()
{
    if (!okToContinue())
        return;
    const QString fileName = m_fileDialogs.openFile(m_window, tr("Open Veltrix"), m_lastDirectory,
                                                    tr("Veltrix files (*.vtx)"));
    if (fileName.isEmpty())
        return;
    m_lastDirectory = QFileInfo(fileName).absolutePath();
    openDocument(fileName, true);
}

void MainWindowDocuments::openRecent(const QString &filePath)
{
    // Like Open: unsaved changes are offered for saving before the panels are replaced.
    if (!okToContinue())
        return;
    m_lastDirectory = QFileInfo(filePath).absolutePath();
    openDocument(filePath, true);
}

bool MainWindowDocuments::readDocument(const QString &path, bool warnUser)
{
    SessionDocument document;
    QString error;
    if (!readSessionFile(path, document, &error)) {
        qCWarning(lcApp).noquote() << "readSettingFile:" << error;
        if (warnUser)
            QMessageBox::warning(m_window, tr("Warning"), error);
        return false;
    }
    // The grid is changed only after the whole file has been read.
    m_grid->applyDocument(document);
    return true;
}

bool MainWindowDocuments::writeDocument(const QString &path)
{
    qCDebug(lcApp) << "writeFile: fileName = " << path;
    // A small window of its own, so that saving many panels shows that something happens.
    QProgressBar progress;
    // A window-modal window of its own. processEvents leaves out user input, so it paints without
    // letting the user act meanwhile.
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
        writeSessionFile(path, m_grid->document(), &error, [&progress](int done, int total) {
            // For example 3 of 8 panels gives 3 * 100 / 8 = 37 in integer division; a total of 0
            // gives 0 instead of a division.
            progress.setValue(total > 0 ? done * 100 / total : 0);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    // The bar reaches 100 and is hidden on success and failure alike, before the result is
    // checked.
    progress.setValue(100);
    progress.hide();
    if (!written) {
        qCWarning(lcApp).noquote() << "writeFile:" << error;
        return false;
    }
    qCDebug(lcApp) << "writeFile: Write Success!";
    return true;
}
