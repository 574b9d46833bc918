/*
 * Tests how the main window's cloud account handling reacts to menu actions, service replies and
 * network errors. Replies come from a scripted HTTP responder, and modal dialogs are answered in
 * order by queued callbacks. init installs the fixture and routes http links to openUrl, so opened
 * URLs are recorded rather than launched. Each test scripts replies or seeds the session and store
 * first, then builds a fresh MainWindow, because the constructor acts on that state. Tests then
 * trigger actions or emit NetworkServices signals, and check labels, action states, recorded
 * dialog messages and requests.
 */
#include "app/mainwindow.h"
#include "app/mainwindowaccount.h"
#include "cloud/accountdialog.h"
#include "cloud/accountsession.h"
#include "cloud/networkservices.h"
#include "cloud/tokenprotection.h"
#include "connection/serialportenumerator.h"
#include "cloudtestdata.h"
#include "cloudwindowfixture.h"
#include "modaldialoganswerer.h"
#include "scriptedhttpresponder.h"
#include "serviceprobe.h"
#include "testsettings.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Reply = ScriptedHttpResponder::Reply;
// Registers the responder's Reply type with the meta-type system so it can be carried in a
// QVariant.
Q_DECLARE_METATYPE(Reply)

using namespace CloudTestData;

namespace {

// Endpoint paths passed to requestsTo to count or inspect the requests the window sent to each
// service route.
const char *const refreshPath = "/api/v3/account/token/refresh";
const char *const bindPath = "/api/v3/account/devices/bind";
const char *const quotaPath = "/api/v3/cloud/quota";
const char *const mePath = "/api/v3/account/me";

// Flattens a menu into one list so a whole layout compares in a single QCOMPARE; separators become
// "-", so Sign In, a separator and Sync Now give {"Sign In...", "-", "Sync Now"}.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

// m_window, m_responder, m_answerer and store() used below are inherited from CloudWindowFixture,
// not declared here.
class TestMainWindowAccount : public QObject, protected CloudWindowFixture
{
    Q_OBJECT
public slots:
    // Must stay a slot, because QDesktopServices calls a URL handler by its method name through
    // the meta-object system.
    void openUrl(const QUrl &url) { m_openedUrls << url; }

private slots:
    void init();
    void cleanup();

    void cloudMenuAndStatusBar();
    void signInThroughTheMenuThenRestart();
    // QtTest runs the matching test once per row added here, fetching each column with QFETCH.
    void failuresReachTheUserOrTheStatusLabel_data();
    void failuresReachTheUserOrTheStatusLabel();
    void transportFailureWhileTheDialogIsOpenIsTheDialogs();
    void accountRepliesWhileARefreshIsPending_data();
    void accountRepliesWhileARefreshIsPending();
    void deviceBindingRefusalGoesToTheStatusLabel();
    void myAccountShowsTheSummaryAndTopsUp();
    void myAccountWhenSignedOutAsksToSignIn();
    void signOut();

private:
    // Tests call this only after scripting replies or seeding the session, since the window reads
    // that state while it is built.
    std::unique_ptr<MainWindow> makeWindow();
    MainWindowAccount *account() { return m_window->account(); }
    // Signs in through the canned reply without any HTTP, leaving access token at-1 and refresh
    // token rt-1 as later checks expect.
    void signInDirectly();

    // URLs handed to QDesktopServices for the http scheme during one test; init empties it so
    // results never carry over.
    QList<QUrl> m_openedUrls;
};

void TestMainWindowAccount::init()
{
    setUpCloudWindow("account");
    m_openedUrls.clear();
    // Only http is redirected, so the top-up URL checked later must be built on the responder's
    // http base URL to land here.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
}

void TestMainWindowAccount::cleanup()
{
    // Undoes init in reverse order: the handler goes before the fixture is torn down.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    tearDownCloudWindow();
}

std::unique_ptr<MainWindow> TestMainWindowAccount::makeWindow()
{
    return std::make_unique<MainWindow>();
}

void TestMainWindowAccount::signInDirectly()
{
    AccountSession::instance()->applySignInReply(signInReply());
    QVERIFY(AccountSession::instance()->isSignedIn());
}

void TestMainWindowAccount::cloudMenuAndStatusBar()
{
    // With no stored ValueD the window must create one, which the length check at the end
    // confirms.
    store().remove(QStringLiteral("ValueD"));
    m_window = makeWindow();
    const MainWindowUi &ui = m_window->ui();

    QStringList bar;
    for (const QAction *action : m_window->menuBar()->actions())
        bar << action->text();
    QCOMPARE(bar,
             (QStringList{"&File", "&Connection", "Cl&oud", "&View", "&Tools", "&Help", "&Debug"}));
    QCOMPARE(
        menuTexts(ui.menuCloud),
        (QStringList{"Sign In...", "My Account", "Sign Out", "-", "Sync Now", "Sync Settings...",
                     "-", "Cloud Console", "Allow Remote Send", "Allow Remote Port Control"}));
    // Signed out: Sign In is offered, and so are the sync actions and the console's switches
    // (they ask for a sign-in themselves).
    QVERIFY(ui.acAccountSignIn->isVisible() && ui.acAccountSignIn->isEnabled());
    // While signed out, My Account is disabled but still visible, and Sign Out is hidden instead
    // of disabled.
    QVERIFY(!ui.acAccountMe->isEnabled());
    QVERIFY(!ui.acAccountSignOut->isVisible());
    QVERIFY(ui.acAccountSyncNow->isEnabled());
    QVERIFY(ui.acAccountSyncSettings->isEnabled());
    for (QAction *action :
         {ui.acCloudConsole, ui.acCloudConsoleAllowSend, ui.acCloudConsoleAllowPortControl})
        QVERIFY2(action->isEnabled() && action->isCheckable() && !action->isChecked(),
                 qPrintable(action->objectName()));
    QCOMPARE(account()->accountLabel()->text(), QStringLiteral("Not signed in"));
    QVERIFY(account()->cloudStatusLabel()->text().isEmpty());

    // The window made this installation's client id, and nothing was sent without a token.
    const QString made = store().value(QStringLiteral("ValueD")).toString();
    // A 36-character id was written to the store, while no request other than what ServiceProbe
    // counts as a probe went out.
    QCOMPARE(made.size(), 36);
    QCOMPARE(ServiceProbe::requestsBesideAProbe(*m_responder), 0);
}

// The whole road: sign in from the menu with "Keep me signed in", quit, start again and be
// signed in again through the stored refresh token.
void TestMainWindowAccount::signInThroughTheMenuThenRestart()
{
    // Scripted before the window exists, so the login reply is ready when the dialog sends its
    // request.
    m_responder->script("/api/v3/account/login", Reply::json(200, signInReply()));
    m_window = makeWindow();
    // Created right after construction, so the single emission counted below comes from the
    // sign-in alone.
    QSignalSpy consoleRestore(account(), &MainWindowAccount::consoleRestoreWanted);
    // Runs when the sign-in dialog opens modally: fills both fields and clicks the button, and the
    // reply is handled inside the dialog's event loop.
    m_answerer->push([](QWidget *dialog) {
        QVERIFY(qobject_cast<AccountDialog *>(dialog));
        dialog->findChild<QLineEdit *>(QStringLiteral("signInEmail"))
            ->setText(QStringLiteral("ann@example.org"));
        dialog->findChild<QLineEdit *>(QStringLiteral("signInPassword"))
            ->setText(QStringLiteral("pw"));
        dialog->findChild<QPushButton *>(QStringLiteral("signInButton"))->click();
    });

    m_window->ui().acAccountSignIn->trigger();

    // Checked without QTRY because the login reply was processed before trigger() returned.
    QVERIFY(AccountSession::instance()->isSignedIn());
    QCOMPARE(account()->accountLabel()->text(), QStringLiteral("ann"));
    QVERIFY(!m_window->ui().acAccountSignIn->isVisible());
    QVERIFY(m_window->ui().acAccountSignOut->isVisible());
    QVERIFY(m_window->ui().acAccountMe->isEnabled());
    QCOMPARE(consoleRestore.size(), 1);
    // Device binding and the quota fetch start asynchronously after sign-in, so these counts are
    // polled.
    QTRY_COMPARE(m_responder->requestsTo(bindPath).size(), 1);
    QTRY_COMPARE(m_responder->requestsTo(quotaPath).size(), 1);
    const ScriptedHttpResponder::Request bind = m_responder->requestsTo(bindPath).constFirst();
    // Binding uses the new access token and sends the fixture's cid in the JSON body.
    QCOMPARE(bind.header("Authorization"), QByteArray("Bearer at-1"));
    QCOMPARE(bind.json().value("cid").toString(), cid);

    // Restart.
    m_window.reset();
    AccountSession::instance()->reload();
    // After reload the session is not signed in; only the refresh token used below carries the
    // sign-in over.
    QVERIFY(!AccountSession::instance()->isSignedIn());
    // The refresh reply must be scripted before the window is built, since construction starts the
    // refresh.
    m_responder->script(refreshPath, Reply::json(200, signInReply(QStringLiteral("at-2"))));
    m_window = makeWindow();

    QTRY_VERIFY(AccountSession::instance()->isSignedIn());
    QCOMPARE(AccountSession::instance()->accessToken(), QStringLiteral("at-2"));
    QCOMPARE(m_responder->requestsTo(refreshPath).constFirst().json(),
             (QJsonObject{{"refresh_token", "rt-1"}, {"cid", cid}}));
    QCOMPARE(account()->accountLabel()->text(), QStringLiteral("ann"));
    // A second bind request shows the device is bound again after the silent sign-in.
    QTRY_COMPARE(m_responder->requestsTo(bindPath).size(), 2);
}

void TestMainWindowAccount::failuresReachTheUserOrTheStatusLabel_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("refreshPending");
    QTest::addColumn<bool>("refreshSilent");
    QTest::addColumn<bool>("syncSilent");
    // Rows pair a failure domain with pending-refresh and silent flags; e.g. domain "account" with
    // a silent pending refresh gives no box, only the status label.
    QTest::addColumn<bool>("box"); // else the cloud status label, or nothing for other domains

    QTest::newRow("account, nothing pending") << "account" << false << false << false << true;
    QTest::newRow("sync started by the user") << "sync" << false << false << false << true;
    QTest::newRow("sync started by the timer") << "sync" << false << false << true << false;
    QTest::newRow("refresh for a user-started sync") << "account" << true << false << false << true;
    QTest::newRow("refresh for a timer-started sync")
        << "account" << true << true << false << false;
    QTest::newRow("console failures are left to the console")
        << "console" << false << false << false << false;
    QTest::newRow("quota failures keep the last quota")
        << "cloud" << false << false << false << false;
}

void TestMainWindowAccount::failuresReachTheUserOrTheStatusLabel()
{
    QFETCH(QString, domain);
    QFETCH(bool, refreshPending);
    QFETCH(bool, refreshSilent);
    QFETCH(bool, syncSilent);
    QFETCH(bool, box);
    m_window = makeWindow();
    // Sets the pending-refresh state before the error so the handler sees whether the refresh was
    // user-started or timer-started.
    account()->setRefreshPending(refreshPending, refreshSilent);
    // Only sync rows put a sync in progress, marked silent when the timer started it.
    if (domain == QLatin1String("sync"))
        account()->setSyncState(MainWindowAccount::SyncState::Fetching, syncSilent);
    QString detail;
    if (box) {
        // The box opens during the emit, so detail is filled by the time the checks below read it.
        m_answerer->push([&detail](QWidget *dialog) {
            auto *messageBox = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(messageBox);
            detail = messageBox->detailedText();
            messageBox->accept();
        });
    }
    const bool handled = domain == QLatin1String("account") || domain == QLatin1String("sync");

    // The window handles the error before emit returns, so every check can follow immediately.
    emit NetworkServices::instance()->networkError(domain, QStringLiteral("It failed."),
                                                   QStringLiteral("URL: x\nHTTP status: 500"));

    // The recorded box text carries the "Network" title; the detail text passes through unchanged.
    QCOMPARE(m_answerer->messages(), box ? QStringList{"Network: It failed."} : QStringList());
    if (box)
        QCOMPARE(detail, QStringLiteral("URL: x\nHTTP status: 500"));
    // Handled domains write to the label only when no box was shown; console and cloud domains
    // leave it empty.
    QCOMPARE(account()->cloudStatusLabel()->text(),
             !box && handled ? QStringLiteral("It failed.") : QString());
    // Any handled failure clears the pending refresh, its silent flag and a requested account
    // summary.
    if (handled) {
        QVERIFY(!account()->refreshPending());
        QVERIFY(!account()->refreshSilent());
        QVERIFY(!account()->summaryRequested());
    }
    // A failed sync returns to Idle and drops its silent flag, so the next sync starts clean.
    if (domain == QLatin1String("sync")) {
        QVERIFY(account()->syncState() == MainWindowAccount::SyncState::Idle);
        QVERIFY(!account()->syncSilent());
    }
}

void TestMainWindowAccount::transportFailureWhileTheDialogIsOpenIsTheDialogs()
{
    m_window = makeWindow();
    // The failure arrives from the dialog's event loop, as a reply would.
    m_answerer->push([](QWidget *dialog) {
        QVERIFY(qobject_cast<AccountDialog *>(dialog));
        // Posting with a zero timeout delivers the error from inside the open dialog's event loop,
        // the way a real reply would arrive.
        QTimer::singleShot(0, NetworkServices::instance(), [] {
            emit NetworkServices::instance()->networkError(QStringLiteral("account"),
                                                           QStringLiteral("It failed."), QString());
        });
    });
    // The error's message box is answered with Ok, and a third modal dialog is then rejected.
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));
    m_answerer->push(ModalDialogAnswerer::reject());

    m_window->ui().acAccountSignIn->trigger();

    QTRY_COMPARE(m_answerer->pending(), 0);
    // The message carries the "Account" title, not the window's "Network" one, so the open dialog
    // reported the failure.
    QCOMPARE(m_answerer->messages(), QStringList{"Account: It failed."});
}

void TestMainWindowAccount::accountRepliesWhileARefreshIsPending_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("resumed");

    // A refusal without a description gets the default expiry text; with one, the service's
    // wording is shown.
    const QJsonObject expired{{"type", "account"}, {"status", false}};
    const QJsonObject revoked{
        {"type", "account"}, {"status", false}, {"description", "This sign-in was revoked."}};
    QTest::newRow("timer-started sync: refusal only sets the label")
        << true << expired << QString() << "Sign in has expired." << false;
    QTest::newRow("user-started sync: refusal in a box")
        << false << expired << "Account: Sign in has expired." << QString() << false;
    QTest::newRow("user-started sync: the service's description")
        << false << revoked << "Account: This sign-in was revoked." << QString() << false;
    // A successful refresh sets the label to "Syncing..." and asks for the sync to resume, silent
    // or not.
    QTest::newRow("success resumes a timer-started sync")
        << true << signInReply() << QString() << "Syncing..." << true;
    QTest::newRow("success resumes a user-started sync")
        << false << signInReply() << QString() << "Syncing..." << true;
}

void TestMainWindowAccount::accountRepliesWhileARefreshIsPending()
{
    QFETCH(bool, silent);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, box);
    QFETCH(QString, label);
    QFETCH(bool, resumed);
    m_window = makeWindow();
    QSignalSpy resume(account(), &MainWindowAccount::syncResumeWanted);
    // Simulates a refresh the sync started, so the account reply is read as that refresh's result.
    account()->setRefreshPending(true, silent);
    // An Ok answer is queued only when a box is expected; an unexpected box would find no answer.
    if (!box.isEmpty())
        m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));

    emit NetworkServices::instance()->accountResponse(reply);

    QCOMPARE(m_answerer->messages(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(account()->cloudStatusLabel()->text(), label);
    QCOMPARE(resume.size(), resumed ? 1 : 0);
    // The resume signal carries the silent flag through, so a timer-started sync stays silent.
    if (resumed)
        QCOMPARE(resume.at(0).at(0).toBool(), silent);
    // The pending refresh is cleared whether the reply refused or succeeded.
    QVERIFY(!account()->refreshPending());
    QVERIFY(!account()->refreshSilent());
}

void TestMainWindowAccount::deviceBindingRefusalGoesToTheStatusLabel()
{
    m_window = makeWindow();
    // With no refresh pending, a refused account reply is read as a device-binding refusal.
    emit NetworkServices::instance()->accountResponse(
        {{"type", "account"}, {"status", false}, {"code", "device_limit"}});
    QCOMPARE(account()->cloudStatusLabel()->text(), QStringLiteral("Device binding failed."));
    emit NetworkServices::instance()->accountResponse(
        {{"type", "account"}, {"status", false}, {"code", "bad_request"}, {"description", "x"}});
    // Neither the code nor the description changes the label, and no box is shown.
    QCOMPARE(account()->cloudStatusLabel()->text(), QStringLiteral("Device binding failed."));
    QCOMPARE(m_answerer->messages(), QStringList());
}

void TestMainWindowAccount::myAccountShowsTheSummaryAndTopsUp()
{
    signInDirectly();
    m_window = makeWindow();
    // The email contains angle brackets so the summary's HTML escaping can be checked below.
    m_responder->script(mePath, Reply::json(200, {{"type", "account"},
                                                  {"status", true},
                                                  {"user", QJsonObject{{"email", "a<b>@x.org"},
                                                                       {"username", "ann"},
                                                                       {"confirmed", true}}}}));
    // The quota request gets no answer, so the traffic rows are still loading when the box is
    // read.
    m_responder->script(quotaPath, Reply::noAnswer()); // the traffic rows stay "Loading…"
    // Sets the transfer timeout that applies to the unanswered quota request.
    NetworkServices::instance()->setTransferTimeoutForTests(1000);
    QString text;
    // Captures the box text, then clicks the top-up button, whose link goes to the http handler.
    m_answerer->push([&text](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        text = box->text();
        box->findChild<QPushButton *>(QStringLiteral("topUpButton"))->click();
    });

    m_window->ui().acAccountMe->trigger();

    QTRY_COMPARE(m_answerer->pending(), 0);
    QCOMPARE(m_answerer->messages().size(), 1);
    QVERIFY(m_answerer->messages().constFirst().startsWith(QLatin1String("My Account: <table>")));
    QVERIFY2(text.contains(QLatin1String("<td>a&lt;b&gt;@x.org</td>")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("<td>Confirmed</td>")));
    QVERIFY(text.contains(QStringLiteral("Loading…")));
    QCOMPARE(m_responder->requestsTo(mePath).constFirst().header("Authorization"),
             QByteArray("Bearer at-1"));
    QCOMPARE(m_responder->requestsTo(quotaPath).size(), 1);
    QCOMPARE(m_openedUrls, QList<QUrl>{QUrl(m_responder->baseUrl() + "/telemetry/traffic")});
    // Once the summary box has been shown, the summary request is no longer marked as pending.
    QVERIFY(!account()->summaryRequested());
}

void TestMainWindowAccount::myAccountWhenSignedOutAsksToSignIn()
{
    m_window = makeWindow();
    // Rejects the sign-in prompt the command is expected to raise.
    m_answerer->push(ModalDialogAnswerer::reject());
    // The action is disabled while signed out, but the access token can expire while it is
    // enabled: the command itself must ask for a sign-in.
    account()->on_acAccountMe_triggered();
    QTRY_COMPARE(m_answerer->pending(), 0);
    // After the prompt is rejected, no account request is sent and no summary stays requested.
    QCOMPARE(ServiceProbe::requestsBesideAProbe(*m_responder), 0);
    QVERIFY(!account()->summaryRequested());
}

void TestMainWindowAccount::signOut()
{
    signInDirectly();
    // A stored sync revision that sign-out must remove.
    store().setValue(QStringLiteral("AccountSyncRevision"), 3);
    m_window = makeWindow();
    // Sign-out is expected to ask once for the auto-sync settings.
    QSignalSpy autoSync(account(), &MainWindowAccount::autoSyncSettingsWanted);

    m_window->ui().acAccountSignOut->trigger();

    QCOMPARE(autoSync.size(), 1);
    QCOMPARE(account()->accountLabel()->text(), QStringLiteral("Not signed in"));
    QVERIFY(m_window->ui().acAccountSignIn->isVisible());
    QVERIFY(!m_window->ui().acAccountSignOut->isVisible());
    QVERIFY(!account()->consoleStarted());
    QVERIFY(!store().contains(QStringLiteral("AccountSyncRevision")));
    // The remember-me value reads true after sign-out; only the sync revision is removed.
    QVERIFY(store().value(QStringLiteral("AccountRememberMe")).toBool());
    // The logout request is sent asynchronously, so the test waits for it before inspecting it.
    QVERIFY(m_responder->waitForRequests(1));
    const ScriptedHttpResponder::Request request = m_responder->requests().constFirst();
    QCOMPARE(request.path, QByteArray("/api/v3/account/logout"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer at-1"));
    // The logout body sends only the refresh token, while the header still carries the old access
    // token.
    QCOMPARE(request.json(), (QJsonObject{{"refresh_token", "rt-1"}}));
}

// The moc output is included here because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindowAccount)
#include "tst_mainwindowaccount.moc"
