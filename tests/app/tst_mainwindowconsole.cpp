// The main window's cloud console: the three Cloud menu switches and their stored keys, the
// sign-in the console asks for, restoring the switches after the first sign-in of a run, the
// self-stop message in the cloud status label, and the window's panels attached to the console.

#include "app/mainwindow.h"
#include "app/mainwindowaccount.h"
#include "app/mainwindowconsole.h"
#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/networkservices.h"
#include "connection/serialportenumerator.h"
#include "cloudtestdata.h"
#include "cloudwindowfixture.h"
#include "modaldialoganswerer.h"
#include "panel/serialportwidget.h"
#include "scriptedhttpresponder.h"
#include "serviceprobe.h"
#include "testsettings.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QtTest>

#include <memory>

using Reply = ScriptedHttpResponder::Reply;

using namespace CloudTestData;

namespace {
// The three requests that switching the console on is expected to produce. The tests count
// requests to each path, so exactly one of each means one start sends one bind, one quota check
// and one heartbeat.
const char *const bindPath = "/api/v3/account/devices/bind";
const char *const quotaPath = "/api/v3/cloud/quota";
const char *const heartbeatPath = "/api/v3/console/heartbeat";
} // namespace

// The fixture supplies m_window, m_responder, m_answerer and store(). Each test slot builds its
// own MainWindow, so nothing carries over from one slot to the next except through the fixture's
// setup and teardown.
class TestMainWindowConsole : public QObject, protected CloudWindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void switchingOnWhileSignedIn();
    void switchingOnSignedOutAsksToSignIn();
    void allowSwitchesSetTheServiceAndTheirKeys();
    void firstSignInRestoresTheSwitches();
    void stoppingItselfShowsWhyForAWhile();
    void everyPanelIsAttached();

private:
    // Reads through m_window on every call, so it always follows the window the current test
    // created. It must not be called while m_window is empty.
    CloudConsoleService *service() { return m_window->console()->service(); }
    const MainWindowUi &ui() { return m_window->ui(); }

};

void TestMainWindowConsole::init()
{
    setUpCloudWindow("console");
}

void TestMainWindowConsole::cleanup()
{
    // Only switch the service off while a window still exists, because service() dereferences
    // m_window. Some tests leave the console running, so it is stopped before the fixture is torn
    // down.
    if (m_window)
        service()->setEnabled(false);
    tearDownCloudWindow();
}

void TestMainWindowConsole::switchingOnWhileSignedIn()
{
    m_window = std::make_unique<MainWindow>();
    // The sign-in is applied after the window exists: the console action turns enabled and the
    // service takes its cid from the sign-in reply.
    AccountSession::instance()->applySignInReply(signInReply());
    QVERIFY(ui().acCloudConsole->isEnabled());
    QCOMPARE(service()->cid(), cid);

    ui().acCloudConsole->trigger();
    QVERIFY(ui().acCloudConsole->isChecked());
    QVERIFY(service()->isEnabled());
    QVERIFY(store().value("LastCloudConsole").toBool());
    // QTRY because the requests leave asynchronously once the service is on; the counts must
    // settle at exactly one each.
    QTRY_COMPARE(m_responder->requestsTo(bindPath).size(), 1);
    QTRY_COMPARE(m_responder->requestsTo(quotaPath).size(), 1);
    QTRY_COMPARE(m_responder->requestsTo(heartbeatPath).size(), 1);

    ui().acCloudConsole->trigger();
    QVERIFY(!service()->isEnabled());
    QVERIFY(!store().value("LastCloudConsole").toBool());
    // Switching off stores false under the key rather than removing it, so the next run sees an
    // explicit off.
    QVERIFY(store().contains("LastCloudConsole"));
}

void TestMainWindowConsole::switchingOnSignedOutAsksToSignIn()
{
    m_window = std::make_unique<MainWindow>();
    // Signed out, the trigger opens a sign-in dialog; the queued reject dismisses it, and
    // pending() of 0 shows a dialog really was shown and answered.
    m_answerer->push(ModalDialogAnswerer::reject());
    ui().acCloudConsole->trigger();
    QCOMPARE(m_answerer->pending(), 0);
    QVERIFY(!ui().acCloudConsole->isChecked());
    QVERIFY(!service()->isEnabled());
    // The default of true makes a missing key fail the check: declining to sign in must leave the
    // key stored as false.
    QCOMPARE(store().value("LastCloudConsole", true).toBool(), false);
    QCOMPARE(ServiceProbe::requestsBesideAProbe(*m_responder), 0);
}

void TestMainWindowConsole::allowSwitchesSetTheServiceAndTheirKeys()
{
    m_window = std::make_unique<MainWindow>();
    // In a fresh settings home both allow switches start off.
    QVERIFY(!service()->allowRemoteSend() && !service()->allowPortControl());
    ui().acCloudConsoleAllowSend->trigger();
    QVERIFY(service()->allowRemoteSend());
    QVERIFY(!service()->allowPortControl());
    QVERIFY(store().value("CloudConsoleAllowRemoteSend").toBool());
    ui().acCloudConsoleAllowPortControl->trigger();
    QVERIFY(service()->allowPortControl());
    QVERIFY(store().value("CloudConsoleAllowPortControl").toBool());
    // A second trigger clears the send flag and writes false to its key; the port-control switch
    // is left as it was.
    ui().acCloudConsoleAllowSend->trigger();
    QVERIFY(!service()->allowRemoteSend());
    QVERIFY(!store().value("CloudConsoleAllowRemoteSend").toBool());
}

void TestMainWindowConsole::firstSignInRestoresTheSwitches()
{
    // Keys as a previous run would leave them. AllowRemoteSend is not stored, so after the restore
    // it must stay off while port control comes back on.
    store().setValue("LastCloudConsole", true);
    store().setValue("CloudConsoleAllowPortControl", true);
    m_window = std::make_unique<MainWindow>();
    QVERIFY(!service()->isEnabled()); // nobody is signed in yet
    AccountSession::instance()->applySignInReply(signInReply());
    // The restore signal is emitted by hand so the test drives the restore right after the
    // sign-in. Restoring then checks the actions and starts the service, which sends the three
    // requests again.
    emit m_window->account()->consoleRestoreWanted();

    QVERIFY(ui().acCloudConsole->isChecked());
    QVERIFY(service()->isEnabled());
    QVERIFY(!ui().acCloudConsoleAllowSend->isChecked());
    QVERIFY(ui().acCloudConsoleAllowPortControl->isChecked());
    QVERIFY(!service()->allowRemoteSend());
    QVERIFY(service()->allowPortControl());
    QTRY_COMPARE(m_responder->requestsTo(bindPath).size(), 1);
    QTRY_COMPARE(m_responder->requestsTo(quotaPath).size(), 1);
    QTRY_COMPARE(m_responder->requestsTo(heartbeatPath).size(), 1);
}

void TestMainWindowConsole::stoppingItselfShowsWhyForAWhile()
{
    m_window = std::make_unique<MainWindow>();
    // Shortens how long the stop message stays to 200 ms, so the wait for it to clear ends well
    // within the 5000 ms timeout.
    m_window->console()->setStoppedMessageMsForTests(200);
    AccountSession::instance()->applySignInReply(signInReply());
    ui().acCloudConsole->trigger();
    QVERIFY(service()->isEnabled());

    // A refused response with the quota code makes the service stop itself. The window must
    // follow: the action unchecks, the stored key becomes false and the label explains why.
    service()->onConsoleResponse({{"status", false}, {"code", "quota_exceeded"}});
    QVERIFY(!service()->isEnabled());
    QVERIFY(!ui().acCloudConsole->isChecked());
    QVERIFY(!store().value("LastCloudConsole").toBool());
    QLabel *label = m_window->account()->cloudStatusLabel();
    QCOMPARE(label->text(), QStringLiteral("Cloud Console stopped: monthly traffic quota used up. "
                                           "Please top up to continue."));
    // The tooltip carries the same text, and both are cleared together when the message expires.
    QCOMPARE(label->toolTip(), label->text());
    QTRY_VERIFY_WITH_TIMEOUT(label->text().isEmpty(), 5000);
    QVERIFY(label->toolTip().isEmpty());
}

void TestMainWindowConsole::everyPanelIsAttached()
{
    m_window = std::make_unique<MainWindow>();
    AccountSession::instance()->applySignInReply(signInReply());
    ui().acCloudConsole->trigger();
    // A watching response, after which every panel present must have a cloud monitor attached.
    service()->onConsoleResponse({{"status", true}, {"watching", true}});
    QVERIFY(m_window->portPanel(0)->cloudMonitor());

    // A new document replaces the panels; the new panel 0 is attached and watched.
    QPointer<SerialPortWidget> old = m_window->portPanel(0);
    // File New replaces the panels, so the new panel 0 must be attached again without another
    // console start.
    ui().acFileNew->trigger();
    SerialPortWidget *fresh = m_window->portPanel(0);
    QVERIFY(old.isNull()); // the new one may live at the old one's address
    QVERIFY(fresh);
    QVERIFY(fresh->cloudMonitor());
    // A request_snapshot command from the service. The last snapshot upload must list only the
    // panel that exists now, with the fresh panel's port key and not the destroyed one's.
    service()->onConsoleResponse({{"status", true},
                                  {"commands", QJsonArray{QJsonObject{{"command_id", "s"},
                                                                      {"command", "request_snapshot"}}}}});
    QTRY_COMPARE(m_responder->requestsTo("/api/v3/console/ports/snapshot").size(), 2);
    const QJsonArray ports =
        m_responder->requestsTo("/api/v3/console/ports/snapshot").constLast().json().value("ports").toArray();
    QCOMPARE(ports.size(), 1);
    QCOMPARE(ports.at(0).toObject().value("port_key").toString(), fresh->portKey());
}

QTEST_MAIN(TestMainWindowConsole)
#include "tst_mainwindowconsole.moc"
