/*
 * Drives MultiPortSettingDlg and NewConnection through their pages and buttons, and checks what a
 * caller sees. Each test builds a dialog with a panel count and fills its SettingsPanel pages via
 * load() with per-index records from panelRecords(). It then edits named child widgets and clicks
 * the OK, Apply or Cancel push buttons, found by object name. Results are read back from each
 * page's connectionSettings() and formatSetting(). Modal warnings raised during OK are answered
 * through ModalDialogAnswerer, which must be armed before the click that opens them.
 */
#include "app/multiportsettingdlg.h"
#include "app/newconnection.h"
#include "settings/settingspanel.h"

#include "modaldialoganswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {

// What a caller (the main window) keeps per panel.
struct PanelRecords
{
    ConnectionSettings connection;
    FormatSetting format;
};

// Values depend on the index so pages can be told apart: panel 1 gets targetPort 7001,
// AutoFeedInterval 31 and /tmp/panel1.log.
PanelRecords panelRecords(int i)
{
    PanelRecords r;
    r.connection.connMode = ConnTcpClient;
    r.connection.name = QStringLiteral("TCP/UDP");
    r.connection.targetPort = 7000 + i;
    r.format.AutoFeedInterval = 30 + i;
    r.format.LogFilePath = QStringLiteral("/tmp/panel%1.log").arg(i);
    return r;
}

// qFatal stops the whole run when a named child is missing, so a renamed widget shows up as a
// clear message rather than a null dereference further on.
template<typename T> T *pageChild(SettingsPanel *page, const char *name)
{
    T *widget = page->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("missing child %s", name);
    return widget;
}

// Returns null when no push button has that object name; callers dereference it directly, so the
// names pbOK, pbCancel and pbApply must exist.
QPushButton *button(QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class TestMultiPortSettingDlg : public QObject
{
    Q_OBJECT
private slots:
    void pagesAndTabs_data();
    void pagesAndTabs();
    void windowFitsTheCurrentTab_data();
    void windowFitsTheCurrentTab();
    void okCommitsEveryPage();
    void okKeepsAnAbsentSerialPort();
    void invalidPageStopsApplyAndCommitsNothing();
    void cancelAfterApplyLeavesTheCallersRecords();
    void newConnectionOffersKindsAndChangesNothing();
};

void TestMultiPortSettingDlg::pagesAndTabs_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("tabs");
    // The requested count is clamped to 1..16: 0 yields one page and 40 yields 16. An empty tabs
    // list skips the tab-title check for that row.
    QTest::newRow("one panel: a single page without tabs") << 1 << 1 << QStringList();
    QTest::newRow("three panels: Connection 1 to 3")
        << 3 << 3 << QStringList{"Connection 1", "Connection 2", "Connection 3"};
    QTest::newRow("zero is treated as one") << 0 << 1 << QStringList();
    QTest::newRow("more than sixteen is capped") << 40 << 16 << QStringList();
}

void TestMultiPortSettingDlg::pagesAndTabs()
{
    QFETCH(int, requested);
    QFETCH(int, pages);
    QFETCH(QStringList, tabs);

    MultiPortSettingDlg dialog(nullptr, requested);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Option"));
    QCOMPARE(dialog.pageCount(), pages);
    for (int i = 0; i < pages; ++i)
        QVERIFY(dialog.page(i));
    // page() answers null outside 0..pageCount()-1 on both ends.
    QVERIFY(!dialog.page(pages));
    QVERIFY(!dialog.page(-1));
    QCOMPARE(button(&dialog, "pbOK")->text(), QStringLiteral("OK"));
    QCOMPARE(button(&dialog, "pbCancel")->text(), QStringLiteral("Cancel"));
    QCOMPARE(button(&dialog, "pbApply")->text(), QStringLiteral("Apply"));

    // Direct children only, because each SettingsPanel page has its own child named tabWidget that
    // a recursive search could return instead.
    auto *tabWidget = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"),
                                                      Qt::FindDirectChildrenOnly);
    QVERIFY(tabWidget);
    dialog.show();
    // With one panel the tab widget stays hidden and the single page is parented straight to the
    // dialog, not placed inside a tab.
    if (pages == 1) {
        QVERIFY(!tabWidget->isVisible());
        QVERIFY(dialog.page(0)->isVisible());
        QCOMPARE(dialog.page(0)->parentWidget(), &dialog);
    } else {
        QVERIFY(tabWidget->isVisible());
        QCOMPARE(tabWidget->count(), pages);
        for (int i = 0; i < tabs.size(); ++i)
            QCOMPARE(tabWidget->tabText(i), tabs.at(i));
        QCOMPARE(tabWidget->widget(pages - 1), dialog.page(pages - 1));
    }
}

void TestMultiPortSettingDlg::windowFitsTheCurrentTab_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("edited");
    QTest::newRow("single page") << 1 << 0;
    QTest::newRow("second of three pages") << 3 << 1;
}

void TestMultiPortSettingDlg::windowFitsTheCurrentTab()
{
    QFETCH(int, pages);
    QFETCH(int, edited);
    MultiPortSettingDlg dialog(nullptr, pages);
    dialog.show();
    // Whatever the tab, the shown dialog is at least 362 by 214.
    QVERIFY(dialog.width() >= 362);
    QVERIFY(dialog.height() >= 214);
    if (pages > 1)
        dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"), Qt::FindDirectChildrenOnly)
            ->setCurrentIndex(edited);
    // This is the page's own inner tab widget, reached through the page rather than the dialog, so
    // the name clash with the outer one does not matter.
    auto *tabs = pageChild<QTabWidget>(dialog.page(edited), "tabWidget");
    // Log is the tallest tab, Display a short one: each time the window takes the height the
    // current tab asks for, shrinking as well as growing.
    int logHeight = 0;
    // Visiting 3 first records the Log height before any comparison. Returning to 3 after Port (0)
    // checks that the window grows back after shrinking, and 1 (Receive) checks shrinking again.
    for (int tab : {3, 4, 0, 3, 1}) {
        tabs->setCurrentIndex(tab);
        // The dialog must match its size hint exactly after each switch, not merely be large
        // enough.
        QCOMPARE(dialog.height(), dialog.sizeHint().height());
        if (tab == 3)
            logHeight = dialog.height();
        else
            QVERIFY2(dialog.height() < logHeight, qPrintable(QString::number(tab)));
    }
}

void TestMultiPortSettingDlg::okCommitsEveryPage()
{
    MultiPortSettingDlg dialog(nullptr, 2);
    for (int i = 0; i < 2; ++i)
        dialog.page(i)->load(panelRecords(i).connection, panelRecords(i).format);
    // Only page 1 is edited; page 0 still reading 30 afterwards shows that OK commits each page
    // from its own widgets without disturbing the others.
    pageChild<QSpinBox>(dialog.page(1), "autoFeedIntervalSpinBox")->setValue(99);
    dialog.show();
    button(&dialog, "pbOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.page(0)->formatSetting().AutoFeedInterval, 30);
    QCOMPARE(dialog.page(1)->formatSetting().AutoFeedInterval, 99);
    // Connection fields that were loaded and not edited, here panelRecords(1)'s port 7001, survive
    // the commit.
    QCOMPARE(dialog.page(1)->connectionSettings().targetPort, 7001);
}

// A panel set to a serial adapter that is unplugged right now keeps that port through OK.
void TestMultiPortSettingDlg::okKeepsAnAbsentSerialPort()
{
    MultiPortSettingDlg dialog(nullptr, 2);
    PanelRecords unplugged = panelRecords(1);
    unplugged.connection.connMode = ConnSerial;
    // This port name is not in any port list here, yet after OK the name and baud rate read back
    // exactly as loaded.
    unplugged.connection.name = QStringLiteral("ttyUSB9-not-here");
    unplugged.connection.baudRate = 57600;
    dialog.page(0)->load(panelRecords(0).connection, panelRecords(0).format);
    dialog.page(1)->load(unplugged.connection, unplugged.format);
    dialog.show();
    button(&dialog, "pbOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.page(1)->connectionSettings().connMode, int(ConnSerial));
    QCOMPARE(dialog.page(1)->connectionSettings().name, QStringLiteral("ttyUSB9-not-here"));
    QCOMPARE(dialog.page(1)->connectionSettings().baudRate, 57600);
}

void TestMultiPortSettingDlg::invalidPageStopsApplyAndCommitsNothing()
{
    MultiPortSettingDlg dialog(nullptr, 3);
    for (int i = 0; i < 3; ++i)
        dialog.page(i)->load(panelRecords(i).connection, panelRecords(i).format);
    // A valid edit on the first page and a bad log file name on the second.
    pageChild<QSpinBox>(dialog.page(0), "autoFeedIntervalSpinBox")->setValue(55);
    pageChild<QCheckBox>(dialog.page(1), "saveCheckBox")->setChecked(true);
    // Two characters with logging switched on fails the page's file-name check, so OK must stop at
    // this page.
    pageChild<QLineEdit>(dialog.page(1), "logFileNameLE")->setText(QStringLiteral("ab"));
    dialog.show();

    // One queued answer presses Ok on the warning; pending() falling to 0 shows that exactly that
    // one modal box appeared during the click.
    ModalDialogAnswerer answerer;
    answerer.push(ModalDialogAnswerer::press(QMessageBox::Ok));
    button(&dialog, "pbOK")->click();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.messages(),
             QStringList{QStringLiteral("Warning: Please input correct log file name!")});
    QVERIFY(dialog.isVisible());
    // No accept() happened, so result() still holds QDialog's initial Rejected value.
    QCOMPARE(dialog.result(), int(QDialog::Rejected)); // not accepted: still open
    auto *tabWidget = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"),
                                                      Qt::FindDirectChildrenOnly);
    // The outer tabs switch to the page that failed, index 1, so the user sees the bad field.
    QCOMPARE(tabWidget->currentIndex(), 1);
    // Page 0's valid edit to 55 is not committed either: validation of every page runs before any
    // page commits.
    QCOMPARE(dialog.page(0)->formatSetting().AutoFeedInterval, 30);
    QCOMPARE(dialog.page(1)->formatSetting().LogSaveFlag, false);

    // Once mended, OK commits every page, the earlier edit included.
    pageChild<QLineEdit>(dialog.page(1), "logFileNameLE")->setText(QStringLiteral("/tmp/ok.log"));
    // No answerer is armed here, so this relies on the mended page raising no further box.
    button(&dialog, "pbOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.page(0)->formatSetting().AutoFeedInterval, 55);
    QCOMPARE(dialog.page(1)->formatSetting().LogSaveFlag, true);
    QCOMPARE(dialog.page(1)->formatSetting().LogFilePath, QStringLiteral("/tmp/ok.log"));
}

void TestMultiPortSettingDlg::cancelAfterApplyLeavesTheCallersRecords()
{
    PanelRecords panel = panelRecords(0);
    // A copy taken before the dialog runs, to compare against after Cancel.
    const PanelRecords before = panel;

    MultiPortSettingDlg dialog(nullptr, 1);
    dialog.page(0)->load(panel.connection, panel.format);
    // open() shows the dialog as window-modal without blocking, so the test can go on editing and
    // clicking.
    dialog.open();
    pageChild<QSpinBox>(dialog.page(0), "autoFeedIntervalSpinBox")->setValue(77);
    pageChild<QLineEdit>(dialog.page(0), "tcpClientPortBox")->setText(QStringLiteral("9999"));
    button(&dialog, "pbApply")->click();
    QVERIFY(dialog.isVisible()); // Apply keeps the dialog open
    // Apply has already written 77 into the page's record, so Cancel cannot undo it at page level.
    QCOMPARE(dialog.page(0)->formatSetting().AutoFeedInterval, 77);
    button(&dialog, "pbCancel")->click();
    // Cancel leaves the dialog Rejected even though Apply committed earlier.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // The caller copies the pages' records only when the dialog was accepted.
    if (dialog.result() == QDialog::Accepted) {
        panel.connection = dialog.page(0)->connectionSettings();
        panel.format = dialog.page(0)->formatSetting();
    }
    // The caller's records are kept only by its own check on result(); comparing whole structs
    // relies on operator== for both record types.
    QCOMPARE(panel.connection, before.connection);
    QCOMPARE(panel.format, before.format);
}

void TestMultiPortSettingDlg::newConnectionOffersKindsAndChangesNothing()
{
    NewConnection dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("New Connection"));
    // With no name given, the first QComboBox child is taken; three kinds are offered but only the
    // first two texts are pinned.
    auto *kinds = dialog.findChild<QComboBox *>();
    QVERIFY(kinds);
    QCOMPARE(kinds->count(), 3);
    QCOMPARE(kinds->itemText(0), QStringLiteral("Serial Port"));
    QCOMPARE(kinds->itemText(1), QStringLiteral("TCP/IP"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    dialog.open();
    // OK and Cancel only set the result; the test observes no other effect of either.
    buttons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    dialog.open();
    buttons->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// QTEST_MAIN creates the QApplication that all these widgets need.
QTEST_MAIN(TestMultiPortSettingDlg)
#include "tst_multiportsettingdlg.moc"
