#pragma once

#include "app/mainwindowdocuments.h"
#include "app/mainwindowui.h"
#include "app/portlayout.h"
#include "settings/appsettings.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class DisplayRefresh;
class MainWindowAccount;
class MainWindowConsole;
class MainWindowSync;
class PortGrid;
class QMessageBox;
class RecentFilesModel;
class SerialPortWidget;
class StatusBarMirror;

// The application window: a grid of up to 16 port panels with the commands that act on them,
// a status bar that mirrors panel 0 while it is the only one, and the session document.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    using FileDialogs = MainWindowDocuments::FileDialogs;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens portName in panel 0 and collapses its settings pane; with an empty name opens every
    // panel with its own settings. When panel 0 cannot be opened a warning box says so.
    void startPorts(const QString &portName);

    int portCount() const;
    int portsPerRow() const;
    int runState() const { return m_runState; }
    SerialPortWidget *portPanel(int index) const;
    QString currentFile() const;
    QString lastDirectory() const;
    RecentFilesModel *recentFiles() const;
    const MainWindowUi &ui() const { return m_ui; }
    MainWindowAccount *account() const { return m_account; }
    MainWindowConsole *console() const { return m_console; }
    MainWindowSync *sync() const { return m_sync; }

    void setFileDialogs(const FileDialogs &dialogs);

    // Documents.
    bool loadFile(const QString &path);
    bool saveFile(const QString &path);
    bool saveAs();
    bool save();

    // The last-used values as they stand now: panel 0's connection, format and send history,
    // the documents, the folder and the two switches.
    AppSettings currentAppSettings() const;
    // Makes record the last-used values in one step: stores them, gives panel 0 its connection,
    // format and send history and every panel the auto-reconnect switch.
    void adoptAppSettings(const AppSettings &record);
    // Checks the language menu entry for a "ValueL" setting (0 system, 1 Chinese, 2 English).
    void setLanguageChecks(int languageSetting);

public slots:
    void onUpdateDisplay();
    void updateStatusBar();
    void clearErrorMessage();
    void onRecentFileRequested(const QString &filePath);

    void on_acFileNew_triggered();
    void on_acFileOpen_triggered();
    void on_acFileSave_triggered();
    void on_acFileSaveAs_triggered();
    void on_acFileRecordDataLog_triggered();
    void on_acFileViewCurrentDataLog_triggered();
    void on_acFileOpenLogFolder_triggered();
    void on_acFileExit_triggered();
    void on_acMonStart_triggered();
    void on_acEditPause_triggered();
    void on_acMonStop_triggered();
    void on_acEditAdd_triggered();
    void on_acEditRemove_triggered();
    void on_acEditClear_triggered();
    void on_actionClearSendHistory_triggered();
    void on_acControlOpen_triggered();
    void on_acAutoReconnect_triggered();
    void on_acViewHorizontal_triggered();
    void on_acViewVertical_triggered();
    void on_acViewGrid_triggered();
    void on_acViewCustom_triggered();
    void on_acViewQuickSettings_triggered();
    void on_acViewAlwaysTop_triggered();
    void on_actionEnglish_triggered();
    void on_actionChinese_triggered();
    void on_acToolCalc_triggered();
    void on_acToolsAscii_triggered();
    void on_acToolsSetting_triggered();
    void on_acHelpHomepage_triggered();
    void on_actionAbout_triggered();
    void on_acDebugSend_triggered();
    void on_actionNew_Connection_triggered();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The actions and the status bar follow the panels at most this often.
    static constexpr int DisplayRefreshMs = 100;

    // The warning box for panel 0's failed open, with what the user can do about it.
    void warnOpenFailed(const SerialPortWidget &panel);
    // A panel error that says after its first line what the user can do (join the serial
    // device's group, for one) is shown whole in a box that does not block; one box at a time.
    void showErrorAdvice(const QString &message);
    void createStatusBar();
    void loadAppSettings();
    void saveAppSettings();
    void applyLastUsedValues(SerialPortWidget *panel);
    void storeSwitch(const QString &key, bool value);

    MainWindowUi m_ui;
    PortGrid *m_grid = nullptr;
    MainWindowDocuments *m_documents = nullptr;
    int m_runState = 2;
    bool m_startingPorts = false; // startPorts reports its own failures
    QPointer<QMessageBox> m_errorAdviceBox;

    // Last-used values: read at start-up, written back at shutdown.
    AppSettings m_lastUsed;
    QString m_lastLogFile;
    bool m_openLastConnection = false;
    bool m_autoReconnect = false;

    DisplayRefresh *m_displayRefresh = nullptr;

    StatusBarMirror *m_statusMirror = nullptr;
    MainWindowAccount *m_account = nullptr;
    MainWindowConsole *m_console = nullptr;
    MainWindowSync *m_sync = nullptr;
};
