/*
 * Declares pointers to the main window's fixed widgets and actions, each starting as nullptr.
 * PortGrid keeps a const reference to one instance and reads portsLayout, mainToolBar, acMonStart,
 * the four layout actions and acViewQuickSettings through it, so the instance has to outlive the
 * grid.
 */
#pragma once

class QAction;
class QGridLayout;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// The main window's fixed widgets: menus, toolbar, actions and the grid that holds the panels.
// Every action carries its object name, so the window's on_<action>_triggered slots connect by
// name.
class MainWindowUi
{
public:
    // The members below start null, and PortGrid's constructor copies acViewHorizontal, so this
    // must run before a PortGrid is built from this object.
    void setupUi(QMainWindow *window);

    QWidget *centralWidget = nullptr;
    // PortGrid adds and removes the panels here and resets this layout's row and column stretches
    // on every arrange.
    QGridLayout *portsLayout = nullptr;
    QToolBar *mainToolBar = nullptr;
    QWidget *toolBarSpacer = nullptr;

    QMenu *menuFile = nullptr;
    QMenu *menuConnection = nullptr;
    QMenu *menuCloud = nullptr;
    QMenu *menuView = nullptr;
    QMenu *menuLanguage = nullptr;
    QMenu *menuTools = nullptr;
    QMenu *menuHelp = nullptr;
    QMenu *menuDebug = nullptr;

    QAction *acFileNew = nullptr;
    QAction *acFileOpen = nullptr;
    QAction *acFileSave = nullptr;
    QAction *acFileSaveAs = nullptr;
    QAction *acFileRecordDataLog = nullptr;
    QAction *acFileViewCurrentDataLog = nullptr;
    QAction *acFileOpenLogFolder = nullptr;
    QAction *acFileExit = nullptr;

    // PortGrid inserts its toolbar port chooser in front of this action.
    QAction *acMonStart = nullptr;
    QAction *acEditPause = nullptr;
    QAction *acMonStop = nullptr;
    QAction *acEditAdd = nullptr;
    QAction *acEditRemove = nullptr;
    QAction *acEditClear = nullptr;
    QAction *actionClearSendHistory = nullptr;
    QAction *acControlOpen = nullptr;
    QAction *acAutoReconnect = nullptr;

    QAction *acAccountSignIn = nullptr;
    QAction *acAccountMe = nullptr;
    QAction *acAccountSignOut = nullptr;
    QAction *acAccountSyncNow = nullptr;
    QAction *acAccountSyncSettings = nullptr;
    QAction *acCloudConsole = nullptr;
    QAction *acCloudConsoleAllowSend = nullptr;
    QAction *acCloudConsoleAllowPortControl = nullptr;

    // The four layout commands; PortGrid::checkLayoutAction leaves only the one in force checked.
    QAction *acViewHorizontal = nullptr;
    QAction *acViewVertical = nullptr;
    QAction *acViewGrid = nullptr;
    QAction *acViewCustom = nullptr;
    // Its checked state picks the settings pane sizes in PortGrid::arrange, hides the toolbar port
    // chooser while on, and is saved as the document's quickView.
    QAction *acViewQuickSettings = nullptr;
    QAction *acViewAlwaysTop = nullptr;
    QAction *actionEnglish = nullptr;
    QAction *actionChinese = nullptr;

    QAction *acToolCalc = nullptr;
    QAction *acToolsAscii = nullptr;
    QAction *acToolsSetting = nullptr;

    QAction *acHelpHomepage = nullptr;
    QAction *actionAbout = nullptr;

    QAction *acSettingSavePath = nullptr;
    QAction *acDebugSend = nullptr;
    QAction *actionNew_Connection = nullptr;

    // The spacer's toolbar action: the port chooser goes before Start, other widgets after it.
    QAction *toolBarSpacerAction = nullptr;
};
