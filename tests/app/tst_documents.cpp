/*
 * Exercises the main window's document handling: New, Open, Save and Save As of session files, the
 * modified mark in the title, and the recent-files list. Each test builds a MainWindow through
 * makeWindow, whose file dialog callbacks only warn and return an empty path; answerSaveDialog and
 * answerOpenDialog replace them with callbacks that check the caption and filter and return a
 * fixed path. The ModalDialogAnswerer holds a queue of answers for the modal boxes a step opens,
 * and each answer must be pushed before the step that opens its box. init gives every test its own
 * settings home, answerer and temporary folder, and cleanup fails the test if a queued answer was
 * never used. writeDocumentWithPanels saves a scratch document from a throwaway window so that
 * other tests have something to open.
 */
#include "app/mainwindow.h"
#include "app/recentfilesmodel.h"
#include "connection/serialportenumerator.h"
#include "modaldialoganswerer.h"
#include "panel/serialportwidget.h"
#include "testsettings.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// New, Open, Save, Save As, the modified mark, the title and the recent files.
class TestDocuments : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Each _data slot feeds rows to the test of the same name, and QtTest runs that test once per
    // row.
    void saveAsName_data();
    void saveAsName();
    void saveAsCancelledChangesNothing();
    void failedSaveKeepsDocumentAndMark();
    void saveAndOpenRestoreTheArrangement();
    void openingARecentFileMovesItToTheFront();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void newAsksOnlyWhenModified_data();
    void newAsksOnlyWhenModified();
    void recentEntryAsksBeforeReplacing();
    void optionsSaveTheCurrentDocument();
    void restoreLastConnectionLoadsTheMostRecentFile();

private:
    // Every window starts with dialogs that log "unexpected open dialog" and return an empty path,
    // so a step that asks for a name when the test did not expect it shows up in the log.
    std::unique_ptr<MainWindow> makeWindow();
    // Makes the next save dialog answer with path (empty: cancelled).
    void answerSaveDialog(MainWindow &window, const QString &path);
    // Works like answerSaveDialog, but for the open dialog; the save callback it installs returns
    // an empty path.
    void answerOpenDialog(MainWindow &window, const QString &path);
    // Adds count panels through the Add command and queues one OK press for the settings dialog
    // that each Add opens.
    void addPanels(MainWindow &window, int count);
    // Saves a new window with count panels as Session_<count>.vtx in the temporary folder and
    // returns the path. A window starts with one panel, so only count - 1 are added.
    QString writeDocumentWithPanels(int count);

    // Created in init and reset in cleanup, so each test gets a store of its own and no recent
    // files or last-used values carry over.
    std::unique_ptr<TemporarySettingsHome> m_home;
    std::unique_ptr<ModalDialogAnswerer> m_answerer;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The directory argument of every save dialog shown, in order. Tests count the entries to tell
    // whether Save asked for a name.
    QStringList m_saveDialogDirs;
};

namespace {

// Answers the multi-port settings dialog. It clicks the child button named pbOK if there is one;
// otherwise it accepts the dialog directly.
ModalDialogAnswerer::Answer pressOk()
{
    return [](QWidget *dialog) {
        if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("pbOK")))
            ok->click();
        else if (auto *d = qobject_cast<QDialog *>(dialog))
            d->accept();
    };
}

// Returns the message in the first panel's own status bar, which is where the save result ("File
// saved" or "Saving FAILED") is reported.
QString panelStatusMessage(const MainWindow &window)
{
    return window.portPanel(0)->form().statusbar->currentMessage();
}

} // namespace

void TestDocuments::init()
{
    m_home = std::make_unique<TemporarySettingsHome>();
    m_answerer = std::make_unique<ModalDialogAnswerer>();
    m_dir = std::make_unique<QTemporaryDir>();
    // A plain member, so it has to be emptied by hand; otherwise one test's dialog count would
    // carry into the next.
    m_saveDialogDirs.clear();
}

void TestDocuments::cleanup()
{
    // Fails when a test queued more answers than dialogs appeared. It runs before the answerer is
    // destroyed, so leftover answers never reach the next test.
    QCOMPARE(m_answerer->pending(), 0);
    m_answerer.reset();
    m_home.reset();
    m_dir.reset();
}

std::unique_ptr<MainWindow> TestDocuments::makeWindow()
{
    auto window = std::make_unique<MainWindow>();
    MainWindow::FileDialogs dialogs;
    // The arguments are parent, caption, directory and filter, the same order the answer helpers
    // below check.
    dialogs.openFile = [](QWidget *, const QString &, const QString &, const QString &) {
        qWarning("unexpected open dialog");
        return QString();
    };
    // Both callbacks share the warning lambda, so either dialog opening unexpectedly is logged.
    dialogs.saveFile = dialogs.openFile;
    window->setFileDialogs(dialogs);
    return window;
}

void TestDocuments::answerSaveDialog(MainWindow &window, const QString &path)
{
    MainWindow::FileDialogs dialogs;
    dialogs.saveFile = [this, path](QWidget *, const QString &caption, const QString &dir,
                                    const QString &filter) {
        // QCOMPARE returns from the function it is in when it fails. Wrapping it in a void lambda
        // that is called at once keeps that bare return out of this callback, which must return a
        // QString.
        [&] {
            QCOMPARE(caption, QStringLiteral("Save Veltrix"));
            QCOMPARE(filter, QStringLiteral("Veltrix files (*.vtx)"));
        }();
        // Captures this, so the record outlives the helper call; every save dialog shown adds one
        // entry.
        m_saveDialogDirs << dir;
        return path;
    };
    // The open callback is replaced as well, so an Open during this step gets an empty path
    // instead of the warning.
    dialogs.openFile = [](QWidget *, const QString &, const QString &, const QString &) {
        return QString();
    };
    window.setFileDialogs(dialogs);
}

void TestDocuments::answerOpenDialog(MainWindow &window, const QString &path)
{
    MainWindow::FileDialogs dialogs;
    // Captures path by value, so the callback stays valid after this helper returns.
    dialogs.openFile = [path](QWidget *, const QString &caption, const QString &,
                              const QString &filter) {
        [&] {
            QCOMPARE(caption, QStringLiteral("Open Veltrix"));
            QCOMPARE(filter, QStringLiteral("Veltrix files (*.vtx)"));
        }();
        return path;
    };
    dialogs.saveFile = [](QWidget *, const QString &, const QString &, const QString &) {
        return QString();
    };
    window.setFileDialogs(dialogs);
}

void TestDocuments::addPanels(MainWindow &window, int count)
{
    for (int i = 0; i < count; ++i) {
        // Queued before the trigger, because the settings dialog is modal and opens inside
        // trigger().
        m_answerer->push(pressOk());
        window.ui().acEditAdd->trigger();
    }
}

QString TestDocuments::writeDocumentWithPanels(int count)
{
    auto window = makeWindow();
    addPanels(*window, count - 1);
    // %1 is the panel count, so two documents written in one test get different files, e.g.
    // Session_1.vtx and Session_2.vtx.
    const QString path = m_dir->filePath(QStringLiteral("Session_%1.vtx").arg(count));
    answerSaveDialog(*window, path);
    // A failed write only warns here; a caller notices later, when opening the path fails.
    if (!window->saveAs())
        qWarning("could not write %s", qPrintable(path));
    return path;
}

void TestDocuments::saveAsName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("recentEntry");
    // A name without a suffix gets .vtx appended. A leading Session_ stays in the file name but is
    // left out of the title and the recent entry.
    QTest::newRow("no suffix: .vtx appended, Session_ hidden") << "Session_lab1"
                                                               << "Session_lab1.vtx"
                                                               << "lab1.vtx[*] - Veltrix"
                                                               << "&1 lab1.vtx";
    // a.b already has a suffix, so nothing is appended even though that suffix is not .vtx.
    QTest::newRow("a suffix is kept") << "a.b"
                                      << "a.b"
                                      << "a.b[*] - Veltrix"
                                      << "&1 a.b";
}

void TestDocuments::saveAsName()
{
    QFETCH(QString, given);
    QFETCH(QString, written);
    QFETCH(QString, title);
    QFETCH(QString, recentEntry);

    auto window = makeWindow();
    // Marked modified first, so the test can see that a successful save clears the mark.
    window->setWindowModified(true);
    answerSaveDialog(*window, m_dir->filePath(given));
    window->ui().acFileSaveAs->trigger();

    const QString path = m_dir->filePath(written);
    QVERIFY(QFile::exists(path));
    QCOMPARE(window->currentFile(), path);
    QCOMPARE(window->windowTitle(), title);
    QVERIFY(!window->isWindowModified());
    // The folder of the saved file becomes the last directory.
    QCOMPARE(window->lastDirectory(), m_dir->path());
    QCOMPARE(panelStatusMessage(*window), QStringLiteral("File saved"));
    // Recent menu entries are found by object name. Index 0 is the newest, and its text carries an
    // & accelerator numbered from 1.
    auto *entry = window->findChild<QAction *>(QStringLiteral("recentFileAction0"));
    QCOMPARE(entry->text(), recentEntry);
    QVERIFY(entry->isVisible());
    QVERIFY(window->findChild<QAction *>(QStringLiteral("recentFilesSeparator"))->isVisible());

    // Save on a current document writes it again without asking for a name.
    QFile::remove(path);
    // Save on a named document writes the file again: the removed file reappearing shows the write
    // happened, and a dialog count of one shows that only Save As asked for a name.
    window->ui().acFileSave->trigger();
    QVERIFY(QFile::exists(path));
    QCOMPARE(m_saveDialogDirs.size(), 1);
}

void TestDocuments::saveAsCancelledChangesNothing()
{
    auto window = makeWindow();
    window->setWindowModified(true);
    // An empty path stands for a cancelled dialog: the file name, the mark and the recent list
    // stay as they were.
    answerSaveDialog(*window, QString());
    QVERIFY(!window->saveAs());
    QCOMPARE(window->currentFile(), QString());
    QVERIFY(window->isWindowModified());
    QVERIFY(window->recentFiles()->isEmpty());
}

void TestDocuments::failedSaveKeepsDocumentAndMark()
{
    auto window = makeWindow();
    const QString good = m_dir->filePath(QStringLiteral("good.vtx"));
    answerSaveDialog(*window, good);
    QVERIFY(window->saveAs());
    window->setWindowModified(true);
    const QString title = window->windowTitle();

    // A folder that is a file cannot hold the document.
    QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The dialog now returns a path under a plain file, so the dialog succeeds but the write
    // itself fails.
    answerSaveDialog(*window, m_dir->filePath(QStringLiteral("blocker/bad.vtx")));
    QVERIFY(!window->saveAs());

    QCOMPARE(panelStatusMessage(*window), QStringLiteral("Saving FAILED"));
    QCOMPARE(window->currentFile(), good);
    QCOMPARE(window->windowTitle(), title);
    QVERIFY(window->isWindowModified());
    // The failed path never enters the recent list; only the good file saved earlier is in it.
    QCOMPARE(window->recentFiles()->files(), QStringList{good});
}

void TestDocuments::saveAndOpenRestoreTheArrangement()
{
    QString path;
    {
        // This window lives only inside the block, so the document is read back by a fresh window
        // that shares no state with the one that wrote it.
        auto window = makeWindow();
        addPanels(*window, 2);
        // Grid with three panels puts two in a row, which the reopened window must report as
        // portsPerRow 2.
        window->ui().acViewGrid->trigger();
        // Panel 2 is switched to a TCP client with a distinct port, and panel 1 gets a send list,
        // so that per-panel settings can be checked after reopening.
        ConnectionSettings settings = window->portPanel(2)->connectionSettings();
        settings.connMode = ConnTcpClient;
        settings.targetPort = 7123;
        window->portPanel(2)->setConnectionSettings(settings);
        window->portPanel(1)->setSendList({QStringLiteral("AT+GMR"), QStringLiteral("AT")});
        path = m_dir->filePath(QStringLiteral("three.vtx"));
        answerSaveDialog(*window, path);
        QVERIFY(window->saveAs());
    }

    auto window = makeWindow();
    QCOMPARE(window->portCount(), 1);
    answerOpenDialog(*window, path);
    window->ui().acFileOpen->trigger();
    // Opening replaces the one starting panel with the three stored ones and restores the Grid
    // choice. Quick settings comes back unchecked, as it does whenever a second panel is added.
    QCOMPARE(window->portCount(), 3);
    QCOMPARE(window->portsPerRow(), 2);
    QVERIFY(window->ui().acViewGrid->isChecked());
    QVERIFY(!window->ui().acViewQuickSettings->isChecked());
    QCOMPARE(window->portPanel(2)->connectionSettings().connMode, int(ConnTcpClient));
    QCOMPARE(window->portPanel(2)->connectionSettings().targetPort, 7123);
    QCOMPARE(window->portPanel(1)->sendList(),
             (QStringList{QStringLiteral("AT+GMR"), QStringLiteral("AT")}));
    // Panels are numbered from 0 in the order they were loaded.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(window->portPanel(i)->panelNumber(), i);
    QCOMPARE(window->currentFile(), path);
    QCOMPARE(window->windowTitle(), QStringLiteral("three.vtx[*] - Veltrix"));
    QVERIFY(!window->isWindowModified());
    // 2 is the run state the window reports after Stop, i.e. stopped.
    QCOMPARE(window->runState(), 2);
    // With several panels the window's own status bar is hidden.
    QVERIFY(!window->statusBar()->isVisibleTo(window.get()));
}

void TestDocuments::openingARecentFileMovesItToTheFront()
{
    const QString one = writeDocumentWithPanels(1);
    const QString two = writeDocumentWithPanels(2);
    auto window = makeWindow();
    // The recent list is set directly, oldest last, and refreshed so that the menu matches it
    // before the first Open.
    window->recentFiles()->setFiles({one, two});
    window->recentFiles()->refresh(false);

    answerOpenDialog(*window, two);
    window->ui().acFileOpen->trigger();
    // Opening the second file moves it to the front, which pushes the other document to index 1.
    QCOMPARE(window->recentFiles()->files(), (QStringList{two, one}));
    QCOMPARE(window->portCount(), 2);

    // The menu entry opens its file.
    auto *second = window->findChild<QAction *>(QStringLiteral("recentFileAction1"));
    // The entry text drops the folder and the Session_ prefix: Session_1.vtx shows as 1.vtx.
    QCOMPARE(second->text(), QStringLiteral("&2 1.vtx"));
    second->trigger();
    QCOMPARE(window->portCount(), 1);
    QCOMPARE(window->currentFile(), one);
    // Opening from the menu moves that entry to the front as well.
    QCOMPARE(window->recentFiles()->files(), (QStringList{one, two}));
}

void TestDocuments::unreadableFileChangesNothing_data()
{
    QTest::addColumn<bool>("fromRecentMenu");
    QTest::addColumn<bool>("missing");
    QTest::newRow("Open: not a session file") << false << false;
    QTest::newRow("Open: file gone") << false << true;
    QTest::newRow("recent entry: not a session file") << true << false;
    QTest::newRow("recent entry: file gone") << true << true;
}

void TestDocuments::unreadableFileChangesNothing()
{
    QFETCH(bool, fromRecentMenu);
    QFETCH(bool, missing);

    const QString current = writeDocumentWithPanels(2);
    const QString bad = m_dir->filePath(QStringLiteral("bad.vtx"));
    // In the missing rows bad.vtx is never created, so the open fails on a file that is not there
    // rather than on bad content.
    if (!missing) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a session\n\x01\x02\x03");
    }

    auto window = makeWindow();
    QVERIFY(window->loadFile(current));
    // Marked modified, so that an open first asks whether to save.
    window->setWindowModified(true);
    const QString title = window->windowTitle();
    SerialPortWidget *panel = window->portPanel(1);

    // Two answers in the order the boxes appear: No to the save question lets the open go ahead,
    // then Ok closes the warning about the unreadable file.
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::No)); // the save question
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok)); // the warning
    if (fromRecentMenu) {
        window->onRecentFileRequested(bad);
    } else {
        answerOpenDialog(*window, bad);
        window->ui().acFileOpen->trigger();
    }
    // The answerer records the text of each box it answers; the second one is the warning.
    QCOMPARE(m_answerer->messages().size(), 2);
    QVERIFY(m_answerer->messages().at(1).startsWith(QStringLiteral("Warning: ")));
    QCOMPARE(window->portCount(), 2);
    // The same panel pointer shows that the panels were not rebuilt.
    QCOMPARE(window->portPanel(1), panel);
    QCOMPARE(window->currentFile(), current);
    QCOMPARE(window->windowTitle(), title);
    QVERIFY(window->isWindowModified());

    // Save still goes to the document that is open, not to the one that failed.
    QFile::remove(current);
    QVERIFY(window->save());
    QVERIFY(QFile::exists(current));
    // bad.vtx is left as it was: still there if it existed, still absent if it did not.
    QCOMPARE(QFile::exists(bad), !missing);
}

void TestDocuments::newAsksOnlyWhenModified_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("saved");
    // answer is unused in the unmodified row, because no question is asked.
    QTest::newRow("unmodified: no question") << false << 0 << true << false;
    QTest::newRow("modified, No: replaced unsaved")
        << true << int(QMessageBox::No) << true << false;
    QTest::newRow("modified, Cancel: nothing happens")
        << true << int(QMessageBox::Cancel) << false << false;
    QTest::newRow("modified, Yes: saved, then replaced")
        << true << int(QMessageBox::Yes) << true << true;
}

void TestDocuments::newAsksOnlyWhenModified()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, saved);

    const QString path = writeDocumentWithPanels(3);
    auto window = makeWindow();
    QVERIFY(window->loadFile(path));
    // Deleted after loading, so whether it exists afterwards tells whether Yes saved it.
    QFile::remove(path);
    window->setWindowModified(modified);
    // QPointer becomes null when the panel is deleted, which shows that New rebuilt the panels.
    QPointer<SerialPortWidget> panel0 = window->portPanel(0);

    if (modified) {
        // Checks the question's text and its three buttons, then presses the button for this row.
        m_answerer->push([answer](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("The document has been modified.\n"
                                                 "Do you want to save your changes?"));
            QCOMPARE(box->standardButtons(),
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // press builds an answer callable, and it is applied here directly to the dialog that
            // is already open.
            ModalDialogAnswerer::press(QMessageBox::StandardButton(answer))(dialog);
        });
    }
    window->ui().acFileNew->trigger();

    QCOMPARE(QFile::exists(path), saved);
    if (replaced) {
        QCOMPARE(window->portCount(), 1);
        QVERIFY(panel0.isNull());
        QCOMPARE(window->currentFile(), QString());
        // A new document has no file, so the title is the bare application name plus the [*]
        // placeholder.
        QCOMPARE(window->windowTitle(), QStringLiteral("Veltrix[*]"));
        QVERIFY(!window->isWindowModified());
        QCOMPARE(window->runState(), 2);
        // Back to one panel, so the window's own status bar shows again.
        QVERIFY(window->statusBar()->isVisibleTo(window.get()));
    } else {
        QCOMPARE(window->portCount(), 3);
        QCOMPARE(window->currentFile(), path);
        QVERIFY(window->isWindowModified());
    }
}

void TestDocuments::recentEntryAsksBeforeReplacing()
{
    const QString one = writeDocumentWithPanels(1);
    auto window = makeWindow();
    // Adding a panel marks the window modified, so a recent entry has to ask before replacing the
    // document.
    addPanels(*window, 1);
    QVERIFY(window->isWindowModified());
    // Cancel to the save question leaves both panels in place and no file open.
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Cancel));
    window->onRecentFileRequested(one);
    QCOMPARE(window->portCount(), 2);
    QCOMPARE(window->currentFile(), QString());
}

void TestDocuments::optionsSaveTheCurrentDocument()
{
    auto window = makeWindow();
    // Without a document the options only mark the window modified.
    m_answerer->push(pressOk());
    window->ui().acToolsSetting->trigger();
    QVERIFY(window->isWindowModified());
    QCOMPARE(window->currentFile(), QString());

    const QString path = m_dir->filePath(QStringLiteral("opts.vtx"));
    answerSaveDialog(*window, path);
    QVERIFY(window->saveAs());
    // With a current file, confirming the options saves it in place: the removed file is written
    // again, the mark clears, and no second save dialog appears.
    QFile::remove(path);
    m_answerer->push(pressOk());
    window->ui().acToolsSetting->trigger();
    QVERIFY(QFile::exists(path));
    QVERIFY(!window->isWindowModified());
    QCOMPARE(m_saveDialogDirs.size(), 1);
}

void TestDocuments::restoreLastConnectionLoadsTheMostRecentFile()
{
    const QString two = writeDocumentWithPanels(2);
    {
        // The block ends the QSettings object, which writes the values before the window's
        // constructor reads them.
        QSettings settings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
        settings.setValue(QStringLiteral("RecentFiles"), QStringList{two});
        settings.setValue(QStringLiteral("OpenLastConnection"), true);
    }
    // Start opens every panel; the panels of that document are serial ports, and the only
    // port listed has no device, so panel 0 reports its failure.
    SerialPortEntry absent;
    absent.portName = absent.systemLocation = QStringLiteral("/nonexistent/ttyVTX");
    // Fixes the serial port list to one port that cannot open. The scope guard clears the provider
    // again when the test leaves, including when a check returns early.
    SerialPortEnumerator::setProvider([absent] { return QList<SerialPortEntry>{absent}; });
    auto restoreEnumeration = qScopeGuard([] { SerialPortEnumerator::setProvider({}); });
    // Queued before makeWindow, because the failure box opens while the window is being
    // constructed.
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));
    auto window = makeWindow();
    QCOMPARE(m_answerer->messages(),
             QStringList{QStringLiteral("Veltrix: Serial Port /nonexistent/ttyVTX OPEN FAILED")});
    QCOMPARE(window->portCount(), 2);
    QCOMPARE(window->currentFile(), two);
    QCOMPARE(window->windowTitle(), QStringLiteral("2.vtx[*] - Veltrix"));
    QVERIFY(!window->isWindowModified());
    QVERIFY(window->ui().acControlOpen->isChecked());
    // 0 is the run state after Start, i.e. running.
    QCOMPARE(window->runState(), 0);
    // The panels are closed by hand before the window is destroyed.
    for (int i = 0; i < window->portCount(); ++i)
        window->portPanel(i)->closeConnection();
}

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
