/*
 * Keeps the main window's account actions and its two status-bar labels in step with the shared
 * AccountSession, and turns replies and failures from the shared NetworkServices into session
 * updates, messages and signals. The constructor connects account replies to
 * handleAccountResponse, network failures to handleNetworkError, quota replies straight to the
 * session, and session changes back to refreshAccountActions. Settings sync and the console read
 * and set the refresh and sync flags and react to autoSyncSettingsWanted, syncResumeWanted and
 * consoleRestoreWanted. m_summaryRequested marks that the next account reply answers "My Account",
 * not a sign-in, refresh or binding.
 */
#include "app/mainwindowaccount.h"

#include "app/mainwindowui.h"
#include "cloud/accountdialog.h"
#include "cloud/accountsession.h"
#include "cloud/accountsummary.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

MainWindowAccount::MainWindowAccount(QMainWindow *window, const MainWindowUi &ui,
                                     QStatusBar *statusBar)
    : QObject(window)
    , m_window(window)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("mainWindowAccount"));

    // Both labels are added with stretch 1, so they share the free width of the status bar. The
    // cloud label is capped at 500 pixels, so a long message cannot push the account label aside.
    m_cloudStatusLabel = new QLabel(window);
    m_cloudStatusLabel->setObjectName(QStringLiteral("cloudStatusLabel"));
    m_cloudStatusLabel->setIndent(3);
    m_cloudStatusLabel->setMaximumWidth(500);
    m_accountLabel = new QLabel(window);
    m_accountLabel->setObjectName(QStringLiteral("accountLabel"));
    m_accountLabel->setIndent(3);
    statusBar->addPermanentWidget(m_cloudStatusLabel, 1);
    statusBar->addPermanentWidget(m_accountLabel, 1);

    NetworkServices *services = NetworkServices::instance();
    AccountSession *session = AccountSession::instance();
    connect(services, &NetworkServices::accountResponse, this,
            &MainWindowAccount::handleAccountResponse);
    connect(services, &NetworkServices::networkError, this, &MainWindowAccount::handleNetworkError);
    // Quota replies are applied by the session itself and never pass through this object.
    connect(services, &NetworkServices::cloudQuotaResponse, session,
            &AccountSession::applyQuotaReply);
    connect(session, &AccountSession::changed, this, &MainWindowAccount::refreshAccountActions);

    connect(m_ui.acAccountSignIn, &QAction::triggered, this,
            &MainWindowAccount::on_acAccountSignIn_triggered);
    connect(m_ui.acAccountMe, &QAction::triggered, this,
            &MainWindowAccount::on_acAccountMe_triggered);
    connect(m_ui.acAccountSignOut, &QAction::triggered, this,
            &MainWindowAccount::on_acAccountSignOut_triggered);
    // Called here so the actions match the session before any of its signals arrive; startUp calls
    // it again once the window is built.
    refreshAccountActions();
}

void MainWindowAccount::startUp()
{
    refreshAccountActions();
    emit autoSyncSettingsWanted();
    AccountSession *session = AccountSession::instance();
    // A refresh is asked for only when a refresh token is kept but the session is not signed in.
    // m_refreshPending stays false, so a failed reply to this refresh shows no "expired" message;
    // a reply with an access token signs in through handleAccountResponse.
    if (session->hasRefreshToken() && !session->isSignedIn())
        session->requestRefresh(DeviceIdentity::readCid());
}

void MainWindowAccount::setRefreshPending(bool pending, bool silent)
{
    // Callers set pending before they ask for a token refresh; silent sends any failure to the
    // status label instead of a box. handleAccountResponse and handleNetworkError clear both
    // flags.
    m_refreshPending = pending;
    m_refreshSilent = silent;
}

void MainWindowAccount::setSyncState(SyncState state, bool silent)
{
    m_syncState = state;
    m_syncSilent = silent;
}

void MainWindowAccount::setCloudStatus(const QString &text)
{
    m_cloudStatusLabel->setText(text);
}

void MainWindowAccount::refreshAccountActions()
{
    const AccountSession *session = AccountSession::instance();
    const bool signedIn = session->isSignedIn();
    m_accountLabel->setText(session->displayName());
    // Sign In is shown only while signed out and Sign Out only while signed in. My Account stays
    // visible in both states but is enabled only while signed in. The label shows the session's
    // display name in every state.
    m_ui.acAccountSignIn->setVisible(!signedIn);
    m_ui.acAccountSignIn->setEnabled(!signedIn);
    m_ui.acAccountSignOut->setVisible(signedIn);
    m_ui.acAccountMe->setEnabled(signedIn);
    m_ui.acAccountSignOut->setEnabled(signedIn);
}

bool MainWindowAccount::signInInteractively()
{
    AccountDialog dialog(m_window);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The actions are refreshed after the dialog closes, whatever its result. True needs both an
    // accepted dialog and a signed-in session.
    refreshAccountActions();
    return accepted && AccountSession::instance()->isSignedIn();
}

void MainWindowAccount::on_acAccountSignIn_triggered()
{
    // Same dialog as signInInteractively, but the outcome is not needed here.
    AccountDialog dialog(m_window);
    dialog.exec();
    refreshAccountActions();
}

void MainWindowAccount::on_acAccountMe_triggered()
{
    AccountSession *session = AccountSession::instance();
    // While signed out the dialog comes first; a cancelled or failed sign-in ends the command
    // without any request.
    if (!session->isSignedIn() && !signInInteractively())
        return;
    // Set before the requests so that handleAccountResponse treats the account reply as this
    // command's answer. The quota request runs alongside, and the summary uses whatever quota the
    // session holds when the account reply arrives.
    m_summaryRequested = true;
    NetworkServices::instance()->fetchAccount(session->accessToken());
    NetworkServices::instance()->fetchCloudQuota(session->accessToken());
}

void MainWindowAccount::on_acAccountSignOut_triggered()
{
    AccountSession *session = AccountSession::instance();
    // The service is told only when there is a token to revoke; the local session is cleared in
    // every case without waiting for a reply.
    if (session->hasRefreshToken() || session->isSignedIn())
        NetworkServices::instance()->signOut(session->accessToken(), session->refreshToken());
    session->clear();
    // Reset so that the next sign-in of this run counts as the first again and emits
    // consoleRestoreWanted.
    m_consoleStarted = false;
    emit autoSyncSettingsWanted();
    refreshAccountActions();
}

void MainWindowAccount::bindDevice()
{
    const AccountSession *session = AccountSession::instance();
    // Does nothing while signed out; otherwise sends the access token with the installation's cid,
    // device name and client version.
    if (!session->isSignedIn())
        return;
    NetworkServices::instance()->bindDevice(session->accessToken(), DeviceIdentity::readCid(),
                                            DeviceIdentity::deviceName(),
                                            NetworkServices::clientVersion());
}

void MainWindowAccount::handleAccountResponse(const QJsonObject &response)
{
    // Replies that AccountSession::isAccountReply rejects are dropped before any flag changes.
    if (!AccountSession::isAccountReply(response))
        return;
    AccountSession *session = AccountSession::instance();
    // A missing status counts as failure. The description may be empty, and each branch below then
    // falls back to its own text.
    const bool status = response.value(QLatin1String("status")).toBool(false);
    const QString description = response.value(QLatin1String("description")).toString();

    // A successful reply carrying an access token is a sign-in or refresh: the session takes the
    // tokens, the device is bound, auto sync is reapplied and the quota fetched.
    // consoleRestoreWanted is emitted once per run, on the first such reply that leaves the
    // session signed in.
    if (status && response.contains(QLatin1String("access_token"))) {
        session->applySignInReply(response);
        bindDevice();
        emit autoSyncSettingsWanted();
        NetworkServices::instance()->fetchCloudQuota(session->accessToken());
        if (!m_consoleStarted && session->isSignedIn()) {
            m_consoleStarted = true;
            emit consoleRestoreWanted();
        }
    }

    if (m_refreshPending && status && session->isSignedIn()) {
        // The silent flag is read before setRefreshPending resets it and is passed on, so the
        // resumed sync reports the way its caller asked. The return skips the summary, device-code
        // and action-refresh steps below.
        const bool silent = m_refreshSilent;
        setRefreshPending(false, false);
        emit syncResumeWanted(silent);
        return;
    }
    // Any other reply while a refresh is pending means it failed. For example, a silent refresh
    // answered with status false and no description puts "Sign in has expired." in the status
    // label; both flags end false.
    if (m_refreshPending) {
        m_refreshPending = false;
        const QString message = description.isEmpty() ? tr("Sign in has expired.") : description;
        if (m_refreshSilent)
            setCloudStatus(message);
        else
            warn(tr("Account"), message);
        m_refreshSilent = false;
    }
    // A failed reply whose code starts with "device_" reaches the status label only when no
    // summary was asked for.
    if (m_summaryRequested) {
        m_summaryRequested = false;
        if (status)
            showSummary(response.value(QLatin1String("user")).toObject());
        else
            warn(tr("My Account"), description.isEmpty() ? tr("Request failed.") : description);
    } else if (!status && response.value(QLatin1String("code"))
                              .toString()
                              .startsWith(QLatin1String("device_"))) {
        setCloudStatus(description.isEmpty() ? tr("Device binding failed.") : description);
    }
    refreshAccountActions();
}

void MainWindowAccount::handleNetworkError(const QString &domain, const QString &message,
                                           const QString &detail)
{
    const bool account = domain == QLatin1String("account");
    if (!account && domain != QLatin1String("sync"))
        return;
    // Failures of a sync the timer started, or of the refresh it waits for, only reach the status
    // bar: nobody asked for them.
    const bool silent = m_syncSilent || (m_refreshPending && m_refreshSilent);
    // silent was taken before these resets clear the flags it reads. For example, a failure of a
    // silent sync first empties the label here, then puts the message in it below.
    if (!account) {
        setSyncState(SyncState::Idle, false);
        setCloudStatus(QString()); // no longer "Syncing..."
    } else if (m_refreshPending) {
        setRefreshPending(false, false);
    }
    // Cleared for both domains, so a later account reply is not taken for a summary answer.
    m_summaryRequested = false;

    if (silent) {
        setCloudStatus(message);
        return;
    }
    if (account && qobject_cast<AccountDialog *>(QApplication::activeModalWidget()))
        return; // the dialog reports it
    QMessageBox box(QMessageBox::Warning, tr("Network"), message, QMessageBox::Ok, m_window);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

void MainWindowAccount::showSummary(const QJsonObject &user)
{
    // The text is HTML built from the user object and the session's current quota, hence the
    // rich-text format. Top Up is an extra action button; only when it closed the modal box does
    // the service's traffic page open in the browser, while Ok just closes.
    QMessageBox box(QMessageBox::Information, tr("My Account"),
                    AccountSummary::html(user, AccountSession::instance()->quota()),
                    QMessageBox::Ok, m_window);
    box.setTextFormat(Qt::RichText);
    QPushButton *topUp = box.addButton(tr("Top Up Traffic"), QMessageBox::ActionRole);
    topUp->setObjectName(QStringLiteral("topUpButton"));
    box.exec();
    if (box.clickedButton() == topUp)
        QDesktopServices::openUrl(
            QUrl(NetworkServices::baseAddress() + QLatin1String("/telemetry/traffic")));
}

void MainWindowAccount::warn(const QString &title, const QString &text)
{
    QMessageBox::warning(m_window, title, text);
}
