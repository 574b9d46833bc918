#include "app/mainwindowui.h"

#include "resources/iconset.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSizePolicy>
#include <QStatusBar>
#include <QToolBar>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

struct ActionDef
{
    const char *objectName;
    const char *text;
    const char *shortcut = nullptr;
    bool checkable = false;
    const char *icon = nullptr;
    const char *toolTip = nullptr;
    const char *statusTip = nullptr;
};

QAction *makeAction(QMainWindow *window, const ActionDef &def)
{
    auto *action = new QAction(window);
    action->setObjectName(QLatin1String(def.objectName));
    action->setText(tr(def.text));
    if (def.shortcut)
        action->setShortcut(QKeySequence(QLatin1String(def.shortcut)));
    action->setCheckable(def.checkable);
    if (def.icon)
        action->setIcon(QIcon(IconSet::path(QLatin1String(def.icon))));
    if (def.toolTip)
        action->setToolTip(tr(def.toolTip));
    if (def.statusTip)
        action->setStatusTip(tr(def.statusTip));
    return action;
}

QMenu *makeMenu(QMenuBar *bar, const char *objectName, const char *title)
{
    auto *menu = new QMenu(bar);
    menu->setObjectName(QLatin1String(objectName));
    menu->setTitle(tr(title));
    bar->addAction(menu->menuAction());
    return menu;
}

const char *const toolBarStyleSheet =
    "QToolButton { padding: 3px; border: 1px solid transparent; border-radius: 4px; }"
    "QToolButton:hover { background: rgba(0, 120, 215, 0.10); }"
    "QToolButton:pressed { background: rgba(0, 120, 215, 0.22); }"
    "QToolButton:checked { background: rgba(0, 120, 215, 0.14); "
    "border-color: rgba(0, 120, 215, 0.45); }";

} // namespace

void MainWindowUi::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(641, 379);
    window->setWindowIcon(QIcon(IconSet::path(QStringLiteral("logo.png"))));

    acFileNew = makeAction(window, {"acFileNew", "New...", nullptr, false, "new.png"});
    acFileOpen = makeAction(window, {"acFileOpen", "Open Settings..."});
    acFileSave = makeAction(window, {"acFileSave", "Save Settings...", "Ctrl+S", false, "save.png",
                                     "Save current config"});
    acFileSaveAs = makeAction(window, {"acFileSaveAs", "Save Settings As...", nullptr, false,
                                       nullptr, "Save current settings as new file"});
    acFileRecordDataLog = makeAction(window, {"acFileRecordDataLog", "Log Recording", nullptr, true,
                                              nullptr, "Record all port messages as log files"});
    // One icon with two states, so the toolbar button shows whether logs are being written.
    QIcon logIcon;
    logIcon.addFile(IconSet::path(QStringLiteral("log.png")), QSize(), QIcon::Normal, QIcon::Off);
    logIcon.addFile(IconSet::path(QStringLiteral("log_recording.png")), QSize(), QIcon::Normal,
                    QIcon::On);
    acFileRecordDataLog->setIcon(logIcon);
    acFileViewCurrentDataLog =
        makeAction(window, {"acFileViewCurrentDataLog", "View Current Data Log"});
    acFileOpenLogFolder = makeAction(window, {"acFileOpenLogFolder", "Open Log Folder"});
    acFileExit = makeAction(window, {"acFileExit", "Exit", "Ctrl+Q", false, "exit.png"});

    acMonStart = makeAction(window, {"acMonStart", "Start", "F5", false, "start.png"});
    acEditPause = makeAction(window, {"acEditPause", "Pause", "F6", false, "pause.png"});
    acMonStop = makeAction(window, {"acMonStop", "Stop", "F7", false, "stop.png"});
    acEditAdd = makeAction(window, {"acEditAdd", "Add Port", nullptr, false, "add_port.png"});
    acEditRemove =
        makeAction(window, {"acEditRemove", "Remove Port", nullptr, false, "remove_port.png"});
    acEditClear =
        makeAction(window, {"acEditClear", "Clear All Displays", "Ctrl+L", false, "cleanport.png"});
    actionClearSendHistory =
        makeAction(window, {"actionClearSendHistory", "Clear All Send Histories"});
    acControlOpen = makeAction(window, {"acControlOpen", "Restore Last Connection", nullptr, true,
                                        nullptr, "Restore last connection when the app launches"});
    acAutoReconnect = makeAction(
        window, {"acAutoReconnect", "Auto Reconnect", nullptr, true, nullptr,
                 "Automatically reconnect after a serial unplug or TCP connection loss"});

    acViewHorizontal = makeAction(window, {"acViewHorizontal", "Horizontal", nullptr, true});
    acViewHorizontal->setChecked(true);
    acViewVertical = makeAction(window, {"acViewVertical", "Vertical", nullptr, true});
    acViewGrid = makeAction(window, {"acViewGrid", "Grid", nullptr, true});
    acViewCustom = makeAction(window, {"acViewCustom", "Custom", nullptr, true});
    // Exactly one layout stays checked: triggering the checked one again keeps it checked.
    auto *layouts = new QActionGroup(window);
    layouts->setObjectName(QStringLiteral("layoutGroup"));
    for (QAction *action : {acViewHorizontal, acViewVertical, acViewGrid, acViewCustom})
        layouts->addAction(action);
    acViewQuickSettings = makeAction(
        window, {"acViewQuickSettings", "Quick Settings...", nullptr, true, "view-left-open.png"});
    acViewAlwaysTop = makeAction(window, {"acViewAlwaysTop", "Always On Top", nullptr, true});
    actionEnglish = makeAction(window, {"actionEnglish", "English", nullptr, true});
    actionChinese = makeAction(window, {"actionChinese", "Chinese", nullptr, true});

    acToolCalc = makeAction(window, {"acToolCalc", "Toolbox..."});
    acToolsAscii = makeAction(window, {"acToolsAscii", "ASCII Code..."});
    acToolsSetting =
        makeAction(window, {"acToolsSetting", "Options...", nullptr, false, "settings.png"});

    acHelpHomepage = makeAction(window, {"acHelpHomepage", "Homepage"});
    actionAbout = makeAction(window, {"actionAbout", "About"});

    acSettingSavePath = makeAction(window, {"acSettingSavePath", "Save Path..."});
    acDebugSend = makeAction(window, {"acDebugSend", "Quick Send", "Ctrl+Return"});
    actionNew_Connection = makeAction(window, {"actionNew_Connection", "New Connection"});

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    portsLayout = new QGridLayout(centralWidget);
    portsLayout->setObjectName(QStringLiteral("portsLayout"));
    portsLayout->setContentsMargins(4, 4, 4, 4);
    portsLayout->setSpacing(8);
    window->setCentralWidget(centralWidget);

    auto *menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    window->setMenuBar(menuBar);

    menuFile = makeMenu(menuBar, "menuFile", "&File");
    menuFile->addAction(acFileNew);
    menuFile->addAction(acFileOpen);
    menuFile->addAction(acFileSave);
    menuFile->addAction(acFileSaveAs);
    menuFile->addSeparator();
    menuFile->addAction(acFileRecordDataLog);
    menuFile->addAction(acFileViewCurrentDataLog);
    menuFile->addAction(acFileOpenLogFolder);
    menuFile->addSeparator();
    menuFile->addAction(acFileExit);

    menuConnection = makeMenu(menuBar, "menuConnection", "&Connection");
    menuConnection->addAction(acMonStart);
    menuConnection->addAction(acEditPause);
    menuConnection->addAction(acMonStop);
    menuConnection->addSeparator();
    menuConnection->addAction(acEditAdd);
    menuConnection->addAction(acEditRemove);
    menuConnection->addSeparator();
    menuConnection->addAction(acEditClear);
    menuConnection->addAction(actionClearSendHistory);
    menuConnection->addSeparator();
    menuConnection->addAction(acControlOpen);
    menuConnection->addAction(acAutoReconnect);

    menuView = makeMenu(menuBar, "menuView", "&View");
    menuView->addAction(acViewHorizontal);
    menuView->addAction(acViewVertical);
    menuView->addAction(acViewGrid);
    menuView->addAction(acViewCustom);
    menuView->addSeparator();
    menuView->addAction(acViewQuickSettings);
    menuView->addSeparator();
    menuView->addAction(acViewAlwaysTop);
    menuView->addSeparator();
    menuLanguage = new QMenu(menuView);
    menuLanguage->setObjectName(QStringLiteral("menuLanguage"));
    menuLanguage->setTitle(tr("Language"));
    menuLanguage->addAction(actionEnglish);
    menuLanguage->addAction(actionChinese);
    menuView->addAction(menuLanguage->menuAction());

    menuTools = makeMenu(menuBar, "menuTools", "&Tools");
    menuTools->addAction(acToolCalc);
    menuTools->addAction(acToolsAscii);
    menuTools->addSeparator();
    menuTools->addAction(acToolsSetting);

    menuHelp = makeMenu(menuBar, "menuHelp", "&Help");
    menuHelp->addAction(acHelpHomepage);
    menuHelp->addSeparator();
    menuHelp->addAction(actionAbout);

    menuDebug = makeMenu(menuBar, "menuDebug", "&Debug");
    menuDebug->addAction(acSettingSavePath);
    menuDebug->addAction(acDebugSend);
    menuDebug->addAction(actionNew_Connection);

    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setWindowTitle(tr("Main Toolbar"));
    mainToolBar->setMovable(false);
    mainToolBar->setStyleSheet(QLatin1String(toolBarStyleSheet));
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);
    mainToolBar->addAction(acMonStart);
    mainToolBar->addAction(acEditPause);
    mainToolBar->addAction(acMonStop);
    mainToolBar->addSeparator();
    mainToolBar->addAction(acEditAdd);
    mainToolBar->addAction(acEditRemove);
    mainToolBar->addSeparator();
    mainToolBar->addAction(acFileSave);
    mainToolBar->addAction(acFileRecordDataLog);
    mainToolBar->addSeparator();
    mainToolBar->addAction(acEditClear);
    mainToolBar->addSeparator();
    toolBarSpacer = new QWidget(mainToolBar);
    toolBarSpacer->setObjectName(QStringLiteral("toolBarSpacer"));
    toolBarSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBarSpacerAction = mainToolBar->addWidget(toolBarSpacer);
    mainToolBar->addAction(acViewQuickSettings);
    mainToolBar->addAction(acToolsSetting);

    auto *statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);
}
