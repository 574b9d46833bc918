#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class MainWindowUi;
class PortGrid;
class QAction;
class QMainWindow;
class QWidget;
class RecentFilesModel;

// The main window's session documents: New, Open, Save, Save As, the recent files in the File
// menu, the current file with the window title and the folder the file dialogs start in. A
// document holds the port grid; reading one replaces every panel.
class MainWindowDocuments : public QObject
{
    Q_OBJECT
public:
    static constexpr int RecentFileActions = 9;

    // The platform's file dialogs, replaceable so that a test can answer them without a modal
    // dialog. An empty result means "cancelled".
    struct FileDialogs
    {
        std::function<QString(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter)>
            openFile;
        std::function<QString(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter)>
            saveFile;
    };
    static FileDialogs platformFileDialogs();

    MainWindowDocuments(QMainWindow *window, const MainWindowUi &ui, PortGrid *grid);

    void setFileDialogs(const FileDialogs &dialogs) { m_fileDialogs = dialogs; }
    QString currentFile() const { return m_curFile; }
    QString lastDirectory() const { return m_lastDirectory; }
    void setLastDirectory(const QString &folder) { m_lastDirectory = folder; }
    RecentFilesModel *recentFiles() const { return m_recentFiles; }
    // The stored list, without the files that are gone.
    void setRecentFiles(const QStringList &files);

    void setCurrentFile(const QString &path);
    // Offers to save a modified document; false when the user cancels or saving fails.
    bool okToContinue();
    bool loadFile(const QString &path);
    bool saveFile(const QString &path);
    bool saveAs();
    bool save();

    // The File commands.
    void newDocument();
    void open();
    void openRecent(const QString &filePath);

signals:
    // A document is about to replace the panels: the window's run state is Stopped from here.
    void loading();

private:
    void createRecentFileActions();
    void updateRecentSeparator();
    // Reads path into the grid and makes it the current document. A document that cannot be
    // read changes nothing; warnUser also tells the user why.
    bool openDocument(const QString &path, bool warnUser);
    bool readDocument(const QString &path, bool warnUser);
    bool writeDocument(const QString &path);

    QMainWindow *m_window = nullptr;
    const MainWindowUi &m_ui;
    PortGrid *m_grid = nullptr;
    FileDialogs m_fileDialogs;
    QString m_curFile;
    QString m_lastDirectory;
    std::array<QAction *, RecentFileActions> m_recentFileActions{};
    QAction *m_recentFilesSeparator = nullptr;
    RecentFilesModel *m_recentFiles = nullptr;
};
