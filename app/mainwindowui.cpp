/*
 * Builds the main window's whole interface in code. setupUi creates every action from an ActionDef
 * through makeAction, groups the layout actions, then fills the menu bar, the toolbar and the
 * status bar around a central widget with an empty grid layout. Menus and toolbar hold the same
 * QAction objects, so a check or an enabled state set on one shows in both. All objects are
 * parented to the window or to its bars and die with it. Texts are translated in the "MainWindow"
 * context when setupUi runs, so a translator installed later does not change them.
 */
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

// Translates in the "MainWindow" context, the same context the QT_TRANSLATE_NOOP marks use, so the
// marked texts find their translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The texts are marked with QT_TRANSLATE_NOOP so that lupdate finds them in the tables.
struct ActionDef
{
    // Required, like text. It is set as the QObject name, so code can find the action with
    // findChild.
    const char *objectName;
    // The untranslated source text; makeAction translates it.
    const char *text;
    // A portable key sequence such as "Ctrl+S"; null means no shortcut. The default initialisers
    // let an aggregate initialiser stop after any field.
    const char *shortcut = nullptr;
    bool checkable = false;
    // A file name resolved through IconSet::path; null leaves the action without an icon.
    const char *icon = nullptr;
    const char *toolTip = nullptr;
    // Shown in the status bar while the pointer is over the action.
    const char *statusTip = nullptr;
};

// The action is parented to the window, so it is deleted with it. Every null field of the
// definition is skipped, and checkable is always set.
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

// Each menu is appended to the bar, so the order of makeMenu calls is the menu bar's order: File,
// Connection, Cloud, View, Tools, Help, Debug.
QMenu *makeMenu(QMenuBar *bar, const char *objectName, const char *title)
{
    auto *menu = new QMenu(bar);
    menu->setObjectName(QLatin1String(objectName));
    menu->setTitle(tr(title));
    bar->addAction(menu->menuAction());
    return menu;
}

// Hover, pressed and checked are tints of one colour at alpha 0.10, 0.22 and 0.14. The 1px
// transparent border reserves the space that the checked border colour later fills, so buttons do
// not shift when toggled.
const char *const toolBarStyleSheet =
    "QToolButton { padding: 3px; border: 1px solid transparent; border-radius: 4px; }"
    "QToolButton:hover { background: rgba(0, 120, 215, 0.10); }"
    "QToolButton:pressed { background: rgba(0, 120, 215, 0.22); }"
    "QToolButton:checked { background: rgba(0, 120, 215, 0.14); "
    "border-color: rgba(0, 120, 215, 0.45); }";

} // namespace

void MainWindowUi::setupUi(QMainWindow *window)
{
    // A name set by the caller is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    // Starting size in pixels, before any other code resizes the window.
    window->resize(641, 379);
    window->setWindowIcon(QIcon(IconSet::path(QStringLiteral("logo.png"))));

    // The initialiser order is objectName, text, shortcut, checkable, icon, toolTip, statusTip.
    // Here: no shortcut, not checkable, icon new.png.
    acFileNew = makeAction(window, {"acFileNew", QT_TRANSLATE_NOOP("MainWindow", "New..."), nullptr,
                                    false, "new.png"});
    acFileOpen =
        makeAction(window, {"acFileOpen", QT_TRANSLATE_NOOP("MainWindow", "Open Settings...")});
    // Ctrl+S, an icon and a tooltip. This action also sits on the toolbar.
    acFileSave = makeAction(
        window, {"acFileSave", QT_TRANSLATE_NOOP("MainWindow", "Save Settings..."), "Ctrl+S", false,
                 "save.png", QT_TRANSLATE_NOOP("MainWindow", "Save current config")});
    acFileSaveAs =
        makeAction(window, {"acFileSaveAs", QT_TRANSLATE_NOOP("MainWindow", "Save Settings As..."),
                            nullptr, false, nullptr,
                            QT_TRANSLATE_NOOP("MainWindow", "Save current settings as new file")});
    // Checkable, with no icon in the definition, because the two-state icon is set just after.
    acFileRecordDataLog = makeAction(
        window,
        {"acFileRecordDataLog", QT_TRANSLATE_NOOP("MainWindow", "Log Recording"), nullptr, true,
         nullptr, QT_TRANSLATE_NOOP("MainWindow", "Record all port messages as log files")});
    // One icon with two states, so the toolbar button shows whether logs are being written.
    QIcon logIcon;
    // The Off image shows while unchecked, and the On image while checked.
    logIcon.addFile(IconSet::path(QStringLiteral("log.png")), QSize(), QIcon::Normal, QIcon::Off);
    logIcon.addFile(IconSet::path(QStringLiteral("log_recording.png")), QSize(), QIcon::Normal,
                    QIcon::On);
    acFileRecordDataLog->setIcon(logIcon);
    acFileViewCurrentDataLog =
        makeAction(window, {"acFileViewCurrentDataLog",
                            QT_TRANSLATE_NOOP("MainWindow", "View Current Data Log")});
    acFileOpenLogFolder = makeAction(
        window, {"acFileOpenLogFolder", QT_TRANSLATE_NOOP("MainWindow", "Open Log Folder")});
    acFileExit = makeAction(window, {"acFileExit", QT_TRANSLATE_NOOP("MainWindow", "Exit"),
                                     "Ctrl+Q", false, "exit.png"});

    // Start, Pause and Stop get F5, F6 and F7, and appear both in the Connection menu and on the
    // toolbar.
    acMonStart = makeAction(
        window, {"acMonStart", QT_TRANSLATE_NOOP("MainWindow", "Start"), "F5", false, "start.png"});
    acEditPause = makeAction(window, {"acEditPause", QT_TRANSLATE_NOOP("MainWindow", "Pause"), "F6",
                                      false, "pause.png"});
    acMonStop = makeAction(
        window, {"acMonStop", QT_TRANSLATE_NOOP("MainWindow", "Stop"), "F7", false, "stop.png"});
    acEditAdd = makeAction(window, {"acEditAdd", QT_TRANSLATE_NOOP("MainWindow", "Add Port"),
                                    nullptr, false, "add_port.png"});
    acEditRemove =
        makeAction(window, {"acEditRemove", QT_TRANSLATE_NOOP("MainWindow", "Remove Port"), nullptr,
                            false, "remove_port.png"});
    acEditClear =
        makeAction(window, {"acEditClear", QT_TRANSLATE_NOOP("MainWindow", "Clear All Displays"),
                            "Ctrl+L", false, "cleanport.png"});
    // Created without a tooltip or icon, like the other plain menu entries.
    actionClearSendHistory =
        makeAction(window, {"actionClearSendHistory",
                            QT_TRANSLATE_NOOP("MainWindow", "Clear All Send Histories")});
    // The two connection options are checkable toggles with a tooltip and no icon.
    acControlOpen = makeAction(
        window, {"acControlOpen", QT_TRANSLATE_NOOP("MainWindow", "Restore Last Connection"),
                 nullptr, true, nullptr,
                 QT_TRANSLATE_NOOP("MainWindow", "Restore last connection when the app launches")});
    acAutoReconnect = makeAction(
        window, {"acAutoReconnect", QT_TRANSLATE_NOOP("MainWindow", "Auto Reconnect"), nullptr,
                 true, nullptr,
                 QT_TRANSLATE_NOOP(
                     "MainWindow",
                     "Automatically reconnect after a serial unplug or TCP connection loss")});

    acAccountSignIn =
        makeAction(window, {"acAccountSignIn", QT_TRANSLATE_NOOP("MainWindow", "Sign In...")});
    acAccountMe = makeAction(window, {"acAccountMe", QT_TRANSLATE_NOOP("MainWindow", "My Account")});
    acAccountSignOut =
        makeAction(window, {"acAccountSignOut", QT_TRANSLATE_NOOP("MainWindow", "Sign Out")});
    // A null tooltip and a set status tip: the text appears in the status bar while the menu entry
    // is hovered.
    acAccountSyncNow = makeAction(
        window, {"acAccountSyncNow", QT_TRANSLATE_NOOP("MainWindow", "Sync Now"), nullptr, false,
                 nullptr, nullptr,
                 QT_TRANSLATE_NOOP("MainWindow", "Sync app settings with your account now")});
    acAccountSyncSettings = makeAction(
        window,
        {"acAccountSyncSettings", QT_TRANSLATE_NOOP("MainWindow", "Sync Settings..."), nullptr,
         false, nullptr, nullptr,
         QT_TRANSLATE_NOOP("MainWindow",
                           "Choose what app settings to sync with your account and how often")});
    // Each cloud console text serves as both tooltip and status tip, so the same words show on
    // hover in either place.
    const char *const consoleTip = QT_TRANSLATE_NOOP(
        "MainWindow",
        "Let a browser signed in to your account on the Veltrix service watch this device's "
        "ports live and send to them. Data is uploaded only while someone is watching and counts "
        "toward your monthly traffic quota.");
    acCloudConsole =
        makeAction(window, {"acCloudConsole", QT_TRANSLATE_NOOP("MainWindow", "Cloud Console"),
                            nullptr, true, nullptr, consoleTip, consoleTip});
    const char *const allowSendTip =
        QT_TRANSLATE_NOOP("MainWindow", "Permit the Cloud Console to write to this device's "
                                        "ports. Off means the console is view-only.");
    // Remote send and remote port control are separate checkable actions, each with its own text.
    acCloudConsoleAllowSend = makeAction(
        window, {"acCloudConsoleAllowSend", QT_TRANSLATE_NOOP("MainWindow", "Allow Remote Send"),
                 nullptr, true, nullptr, allowSendTip, allowSendTip});
    const char *const allowPortControlTip = QT_TRANSLATE_NOOP(
        "MainWindow", "Permit the Cloud Console to open, close and reconfigure this device's "
                      "ports remotely. Independent of Allow Remote Send.");
    acCloudConsoleAllowPortControl = makeAction(
        window, {"acCloudConsoleAllowPortControl",
                 QT_TRANSLATE_NOOP("MainWindow", "Allow Remote Port Control"), nullptr, true,
                 nullptr, allowPortControlTip, allowPortControlTip});
    acViewHorizontal = makeAction(
        window, {"acViewHorizontal", QT_TRANSLATE_NOOP("MainWindow", "Horizontal"), nullptr, true});
    // Horizontal starts checked, so the exclusive group below begins with one checked layout.
    acViewHorizontal->setChecked(true);
    acViewVertical = makeAction(
        window, {"acViewVertical", QT_TRANSLATE_NOOP("MainWindow", "Vertical"), nullptr, true});
    acViewGrid =
        makeAction(window, {"acViewGrid", QT_TRANSLATE_NOOP("MainWindow", "Grid"), nullptr, true});
    acViewCustom = makeAction(
        window, {"acViewCustom", QT_TRANSLATE_NOOP("MainWindow", "Custom"), nullptr, true});
    // Exactly one layout stays checked: triggering the checked one again keeps it checked.
    auto *layouts = new QActionGroup(window);
    layouts->setObjectName(QStringLiteral("layoutGroup"));
    for (QAction *action : {acViewHorizontal, acViewVertical, acViewGrid, acViewCustom})
        layouts->addAction(action);
    // Checkable so that its toolbar button shows when the quick settings are open.
    acViewQuickSettings = makeAction(window, {"acViewQuickSettings",
                                              QT_TRANSLATE_NOOP("MainWindow", "Quick Settings..."),
                                              nullptr, true, "view-left-open.png"});
    acViewAlwaysTop =
        makeAction(window, {"acViewAlwaysTop", QT_TRANSLATE_NOOP("MainWindow", "Always On Top"),
                            nullptr, true});
    // The two language actions are checkable but join no action group here; their checks are set
    // by whoever calls setLanguageChecks.
    actionEnglish = makeAction(
        window, {"actionEnglish", QT_TRANSLATE_NOOP("MainWindow", "English"), nullptr, true});
    actionChinese = makeAction(
        window, {"actionChinese", QT_TRANSLATE_NOOP("MainWindow", "Chinese"), nullptr, true});

    acToolCalc = makeAction(window, {"acToolCalc", QT_TRANSLATE_NOOP("MainWindow", "Toolbox...")});
    acToolsAscii =
        makeAction(window, {"acToolsAscii", QT_TRANSLATE_NOOP("MainWindow", "ASCII Code...")});
    acToolsSetting =
        makeAction(window, {"acToolsSetting", QT_TRANSLATE_NOOP("MainWindow", "Options..."),
                            nullptr, false, "settings.png"});

    acHelpHomepage =
        makeAction(window, {"acHelpHomepage", QT_TRANSLATE_NOOP("MainWindow", "Homepage")});
    actionAbout = makeAction(window, {"actionAbout", QT_TRANSLATE_NOOP("MainWindow", "About")});

    acSettingSavePath =
        makeAction(window, {"acSettingSavePath", QT_TRANSLATE_NOOP("MainWindow", "Save Path...")});
    // Ctrl+Return, reachable from the Debug menu.
    acDebugSend = makeAction(
        window, {"acDebugSend", QT_TRANSLATE_NOOP("MainWindow", "Quick Send"), "Ctrl+Return"});
    actionNew_Connection = makeAction(
        window, {"actionNew_Connection", QT_TRANSLATE_NOOP("MainWindow", "New Connection")});

    // The central widget holds the ports grid, with 4px margins and 8px spacing; the grid starts
    // empty.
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

    // The & marks the mnemonic, so Alt+F opens File.
    menuFile = makeMenu(menuBar, "menuFile", QT_TRANSLATE_NOOP("MainWindow", "&File"));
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

    menuConnection =
        makeMenu(menuBar, "menuConnection", QT_TRANSLATE_NOOP("MainWindow", "&Connection"));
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

    // The mnemonic is o, giving Alt+O, so the letter C stays with Connection.
    menuCloud = makeMenu(menuBar, "menuCloud", QT_TRANSLATE_NOOP("MainWindow", "Cl&oud"));
    menuCloud->addAction(acAccountSignIn);
    menuCloud->addAction(acAccountMe);
    menuCloud->addAction(acAccountSignOut);
    menuCloud->addSeparator();
    menuCloud->addAction(acAccountSyncNow);
    menuCloud->addAction(acAccountSyncSettings);
    menuCloud->addSeparator();
    menuCloud->addAction(acCloudConsole);
    menuCloud->addAction(acCloudConsoleAllowSend);
    menuCloud->addAction(acCloudConsoleAllowPortControl);

    menuView = makeMenu(menuBar, "menuView", QT_TRANSLATE_NOOP("MainWindow", "&View"));
    menuView->addAction(acViewHorizontal);
    menuView->addAction(acViewVertical);
    menuView->addAction(acViewGrid);
    menuView->addAction(acViewCustom);
    menuView->addSeparator();
    menuView->addAction(acViewQuickSettings);
    menuView->addSeparator();
    menuView->addAction(acViewAlwaysTop);
    menuView->addSeparator();
    // Built directly rather than through makeMenu, because it goes inside View, not onto the menu
    // bar.
    menuLanguage = new QMenu(menuView);
    menuLanguage->setObjectName(QStringLiteral("menuLanguage"));
    menuLanguage->setTitle(tr("Language"));
    menuLanguage->addAction(actionEnglish);
    menuLanguage->addAction(actionChinese);
    menuView->addAction(menuLanguage->menuAction());

    menuTools = makeMenu(menuBar, "menuTools", QT_TRANSLATE_NOOP("MainWindow", "&Tools"));
    menuTools->addAction(acToolCalc);
    menuTools->addAction(acToolsAscii);
    menuTools->addSeparator();
    menuTools->addAction(acToolsSetting);

    menuHelp = makeMenu(menuBar, "menuHelp", QT_TRANSLATE_NOOP("MainWindow", "&Help"));
    menuHelp->addAction(acHelpHomepage);
    menuHelp->addSeparator();
    menuHelp->addAction(actionAbout);

    menuDebug = makeMenu(menuBar, "menuDebug", QT_TRANSLATE_NOOP("MainWindow", "&Debug"));
    menuDebug->addAction(acSettingSavePath);
    menuDebug->addAction(acDebugSend);
    menuDebug->addAction(actionNew_Connection);

    // Fixed at the top and styled with the sheet above. It reuses the menu actions, so the toolbar
    // buttons follow their check and enabled states.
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
    // The Expanding policy pushes Quick Settings and Options to the right end. The action that
    // addWidget returns is kept, because a widget in a toolbar is shown or hidden through that
    // action.
    toolBarSpacer = new QWidget(mainToolBar);
    toolBarSpacer->setObjectName(QStringLiteral("toolBarSpacer"));
    toolBarSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBarSpacerAction = mainToolBar->addWidget(toolBarSpacer);
    mainToolBar->addAction(acViewQuickSettings);
    mainToolBar->addAction(acToolsSetting);

    // Status tips of the actions are shown in this bar.
    auto *statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);
}
