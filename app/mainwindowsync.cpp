/*
 * Runs one settings sync at a time, started by the timer (silent), by Sync Now or by the account
 * handling after a token refresh. startSync checks that no sync is running and that the session is
 * signed in, marks the account Fetching and asks for the account's items. handleSyncResponse then
 * acts on the account's current state: a fetched item goes through resolveAgainst, which uploads,
 * stops or asks the user; an upload reply stores the new sync point. The sync state and its silent
 * flag live in MainWindowAccount, and finish() always brings it back to Idle; only the base
 * revision of the running upload is kept here.
 */
#include "app/mainwindowsync.h"

#include "app/mainwindow.h"
#include "app/mainwindowaccount.h"
#include "cloud/accountsession.h"
#include "cloud/cloudlog.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"
#include "cloud/settingsdocument.h"
#include "cloud/settingssync.h"
#include "cloud/syncsettingsdialog.h"

#include <QAction>
#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

using SyncState = MainWindowAccount::SyncState;

// Settings key of the language index; it is read for uploads and overwritten when cloud settings
// are applied.
const char *const languageKey = "ValueL";

// Gives 0 when the key has never been written.
int storedLanguage()
{
    return openAppSettingsStore()
        .value(QLatin1String(languageKey), 0)
        .toInt();
}

} // namespace

// Parented to the window, so it is deleted with it. Every sync reply from the shared
// NetworkServices comes to handleSyncResponse, which is why that handler first filters with
// isSyncReply.
MainWindowSync::MainWindowSync(MainWindow *window, MainWindowAccount *account)
    : QObject(window)
    , m_window(window)
    , m_account(account)
{
    setObjectName(QStringLiteral("mainWindowSync"));

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("autoSyncTimer"));
    // A timer tick is a silent sync: failures go to the status label, and conflicts are left for a
    // manual sync.
    connect(m_timer, &QTimer::timeout, this, [this] { startSync(true); });

    connect(NetworkServices::instance(), &NetworkServices::syncResponse, this,
            &MainWindowSync::handleSyncResponse);
    connect(account, &MainWindowAccount::autoSyncSettingsWanted, this,
            &MainWindowSync::applyAutoSyncSettings);
    // The account handling sends this after a refresh, with the silent flag that setRefreshPending
    // stored.
    connect(account, &MainWindowAccount::syncResumeWanted, this, &MainWindowSync::startSync);

    const MainWindowUi &ui = window->ui();
    connect(ui.acAccountSyncNow, &QAction::triggered, this,
            &MainWindowSync::on_acAccountSyncNow_triggered);
    connect(ui.acAccountSyncSettings, &QAction::triggered, this,
            &MainWindowSync::on_acAccountSyncSettings_triggered);
}

void MainWindowSync::applyAutoSyncSettings()
{
    const SettingsSync::Preferences preferences = SettingsSync::readPreferences();
    if (!preferences.autoSync) {
        m_timer->stop();
        return;
    }
    // The period is given in minutes and clamped by SettingsSync. For example, 15 minutes gives 15
    // * 60000 = 900000 ms. QTimer::start on a running timer starts the count again.
    m_timer->start(SettingsSync::clampedIntervalMinutes(preferences.intervalMinutes) * m_minuteMs);
}

void MainWindowSync::on_acAccountSyncNow_triggered()
{
    startSync(false);
}

void MainWindowSync::on_acAccountSyncSettings_triggered()
{
    SyncSettingsDialog dialog(m_window);
    // A cancelled dialog leaves the timer as it was.
    if (dialog.exec() == QDialog::Accepted)
        applyAutoSyncSettings();
}

void MainWindowSync::startSync(bool silent)
{
    // Any non-Idle state, including a pending refresh, makes a new start do nothing, so a timer
    // tick during a manual sync cannot start a second one.
    if (m_account->syncState() != SyncState::Idle)
        return;
    AccountSession *session = AccountSession::instance();
    if (!session->isSignedIn()) {
        // The access token has run out: continue once a refresh has signed the session in
        // again (the account handling then asks for this sync with the same silent flag).
        if (session->requestRefresh(DeviceIdentity::readCid())) {
            // The state stays Idle here; the flag remembers both that a refresh is pending and who
            // asked for the sync.
            m_account->setRefreshPending(true, silent);
            return;
        }
        // Nobody to refresh: a timer's sync ends quietly, a manual one asks the user to sign in.
        if (silent || !m_account->signInInteractively())
            return;
    }
    // The state must be set before the request, because handleSyncResponse picks its branch from
    // it.
    m_account->setSyncState(SyncState::Fetching, silent);
    m_account->setCloudStatus(tr("Syncing..."));
    NetworkServices::instance()->fetchSyncItems(session->accessToken(),
                                                SettingsSync::itemNamespace());
}

void MainWindowSync::handleSyncResponse(const QJsonObject &response)
{
    // Replies to other requests share this signal and are ignored here.
    if (!SettingsSync::isSyncReply(response))
        return;
    const SyncState state = m_account->syncState();
    // A missing status counts as failure.
    if (!response.value(QLatin1String("status")).toBool(false)) {
        const QString description = response.value(QLatin1String("description")).toString();
        const QJsonValue serverItem = response.value(QLatin1String("server_item"));
        // On a revision conflict that carries the server's item, the sync resolves against that
        // newer item instead of failing. Example: an upload based on revision 4 is refused with
        // server revision 5, so it is resolved against 5. If the server names revision 4 again,
        // the sync fails.
        if (response.value(QLatin1String("code")).toString() ==
                QLatin1String("revision_conflict") &&
            serverItem.isObject()) {
            const QJsonObject item = serverItem.toObject();
            // A service that refuses an upload over the very revision it names as its own would
            // be sent the same upload again and again.
            if (state != SyncState::Uploading || SettingsSync::revisionOf(item) != m_uploadBase) {
                resolveAgainst(item);
                return;
            }
        }
        fail(description.isEmpty() ? tr("Sync failed.") : description);
        return;
    }

    // When the fetch finds no settings item, the first upload uses base revision 0.
    if (state == SyncState::Fetching) {
        const std::optional<QJsonObject> item =
            SettingsSync::findSettingsItem(response.value(QLatin1String("items")).toArray());
        if (item)
            resolveAgainst(*item);
        else
            upload(0);
    } else if (state == SyncState::Uploading) {
        const int revision =
            SettingsSync::revisionOf(response.value(QLatin1String("item")).toObject());
        // The revision the service gives back becomes the synced revision that later resolves
        // compare against.
        SettingsSync::storeSyncPoint(revision, QDateTime::currentDateTimeUtc());
        finish(tr("Settings synced"));
    }
}

void MainWindowSync::resolveAgainst(const QJsonObject &item)
{
    const int revision = SettingsSync::revisionOf(item);
    // The decision comes from the cloud revision, the last synced revision and whether the sync is
    // silent.
    switch (
        SettingsSync::resolve(revision, SettingsSync::syncedRevision(), m_account->syncSilent())) {
    case SettingsSync::Resolution::UploadAsFirst:
        upload(0);
        break;
    case SettingsSync::Resolution::UploadOverCloud:
        upload(revision);
        break;
    // Only a silent sync should get here; the status label tells the user what to do.
    case SettingsSync::Resolution::LeaveForManualSync:
        finish(tr("Cloud settings changed; use Sync Now to resolve."));
        break;
    case SettingsSync::Resolution::AskUser:
        askUser(item, revision);
        break;
    }
}

void MainWindowSync::askUser(const QJsonObject &item, int revision)
{
    QMessageBox box(QMessageBox::Question, tr("Sync Settings"),
                    tr("Cloud settings are different from this computer."), QMessageBox::NoButton,
                    m_window);
    box.setInformativeText(tr("Choose which settings to keep for this manual sync."));
    QPushButton *useCloud = box.addButton(tr("Use Cloud"), QMessageBox::ActionRole);
    // Named buttons can be looked up with findChild.
    useCloud->setObjectName(QStringLiteral("useCloudButton"));
    QPushButton *keepLocal = box.addButton(tr("Keep Local"), QMessageBox::ActionRole);
    keepLocal->setObjectName(QStringLiteral("keepLocalButton"));
    QPushButton *mergeLists = box.addButton(tr("Merge Lists"), QMessageBox::ActionRole);
    mergeLists->setObjectName(QStringLiteral("mergeListsButton"));
    // A stray Enter overwrites nothing.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();

    // Cancel, and any other way of closing the box, ends the sync with nothing changed.
    const QAbstractButton *chosen = box.clickedButton();
    const QJsonObject payload = item.value(QLatin1String("payload")).toObject();
    if (chosen == useCloud) {
        // If the cloud settings cannot be read, readCloudSettings has already warned, so the label
        // is cleared.
        finish(applyCloudSettings(payload, revision) ? tr("Cloud settings applied") : QString());
    } else if (chosen == keepLocal) {
        // Keeping the local settings uploads them on top of the cloud revision.
        upload(revision);
    } else if (chosen == mergeLists) {
        // The merged lists are adopted first, and upload then reads the window's settings again,
        // so the merged result is what gets sent.
        if (mergeCloudLists(payload))
            upload(revision);
        else
            finish();
    } else {
        finish();
    }
}

void MainWindowSync::upload(int baseRevision)
{
    const AccountSession *session = AccountSession::instance();
    // The silent flag is read before finish(), because finish() resets it to false.
    if (!session->isSignedIn()) {
        // The token ran out between fetch and upload: nothing is sent, and the next sync starts
        // with a refresh.
        const bool silent = m_account->syncSilent();
        finish(tr("Sign in has expired."));
        if (!silent)
            warn(tr("Sign in has expired."));
        return;
    }
    // The uploaded document is the window's current settings plus the stored language, tagged with
    // this device's cid, name and client version.
    const SyncedSettings local{m_window->currentAppSettings(), storedLanguage()};
    const SettingsDocument::Origin origin{DeviceIdentity::readCid(), DeviceIdentity::deviceName(),
                                          NetworkServices::clientVersion()};
    const QJsonObject document =
        SettingsDocument::build(local, origin, SettingsSync::readPreferences().syncSendHistory);

    m_account->setSyncState(SyncState::Uploading, m_account->syncSilent());
    // Kept so that a conflict reply can be checked against the revision this upload was based on.
    m_uploadBase = baseRevision;
    m_account->setCloudStatus(tr("Syncing..."));
    NetworkServices::instance()->storeSyncItem(session->accessToken(),
                                               SettingsSync::itemNamespace(),
                                               SettingsSync::itemKey(), baseRevision, document);
}

std::optional<SyncedSettings> MainWindowSync::readCloudSettings(const QJsonObject &payload,
                                                                const SyncedSettings &local,
                                                                const char *use)
{
    QString why;
    // On failure, why receives the reason, and it is logged with the use label.
    std::optional<SyncedSettings> cloud = SettingsDocument::read(payload, local, &why);
    if (!cloud) {
        qCInfo(lcCloud) << "cloud settings not" << use << why;
        warn(tr("Cloud settings are not compatible."));
    }
    return cloud;
}

bool MainWindowSync::applyCloudSettings(const QJsonObject &payload, int revision)
{
    const SyncedSettings local{m_window->currentAppSettings(), storedLanguage()};
    const std::optional<SyncedSettings> cloud = readCloudSettings(payload, local, "applied:");
    if (!cloud)
        return false;
    // The language is stored first. Then the sync point is recorded at the cloud revision, and
    // only then are the cloud settings adopted.
    openAppSettingsStore()
        .setValue(QLatin1String(languageKey), cloud->language);
    m_window->setLanguageChecks(cloud->language); // in effect from the next start
    SettingsSync::storeSyncPoint(revision, QDateTime::currentDateTimeUtc());
    m_window->adoptAppSettings(cloud->record);
    return true;
}

bool MainWindowSync::mergeCloudLists(const QJsonObject &payload)
{
    const SyncedSettings local{m_window->currentAppSettings(), storedLanguage()};
    const std::optional<SyncedSettings> cloud = readCloudSettings(payload, local, "merged:");
    if (!cloud)
        return false;
    // No sync point is stored here; the upload that follows stores one when its reply arrives.
    m_window->adoptAppSettings(SettingsDocument::mergeLists(local.record, cloud->record));
    return true;
}

void MainWindowSync::finish(const QString &status)
{
    // Every end of a sync goes through here, so the state returns to Idle and the silent flag to
    // false.
    m_account->setSyncState(SyncState::Idle, false);
    // Without news the label no longer says "Syncing...".
    m_account->setCloudStatus(status);
}

void MainWindowSync::fail(const QString &message)
{
    const bool silent = m_account->syncSilent();
    // A silent sync shows the message in the label. A manual sync clears the label and shows a box
    // instead.
    finish(silent ? message : QString());
    if (!silent)
        warn(message);
}

void MainWindowSync::warn(const QString &message)
{
    // A modal box parented to the main window, so it blocks until the user dismisses it.
    QMessageBox::warning(m_window, tr("Sync Settings"), message);
}
