#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class MainWindowUi;
class QLabel;
class QMainWindow;
class QStatusBar;

// The main window's account handling: the account actions of the Cloud menu, the account and
// cloud status labels of the status bar, the reaction to account replies and to failures of the
// account and sync domains, token refresh at start-up, device binding, "My Account" and sign-out.
// Settings sync and the cloud console plug in through the state and signals below.
class MainWindowAccount : public QObject
{
    Q_OBJECT
public:
    enum class SyncState { Idle, Fetching, Uploading };

    // Adds its labels to statusBar after the ones already there, and connects itself to the
    // service client and the session before any dialog does.
    MainWindowAccount(QMainWindow *window, const MainWindowUi &ui, QStatusBar *statusBar);

    // After the window is built: actions, auto sync, and a token refresh when the session holds
    // a refresh token but is not signed in.
    void startUp();

    // Opens the sign-in dialog modally; true when it was accepted and the session is signed in.
    bool signInInteractively();
    // Tells the service this installation belongs to the account (only while signed in).
    void bindDevice();

    // State shared with settings sync (a sync waiting for a token refresh) and the console.
    bool summaryRequested() const { return m_summaryRequested; }
    bool refreshPending() const { return m_refreshPending; }
    bool refreshSilent() const { return m_refreshSilent; }
    bool consoleStarted() const { return m_consoleStarted; }
    void setRefreshPending(bool pending, bool silent);
    SyncState syncState() const { return m_syncState; }
    bool syncSilent() const { return m_syncSilent; }
    void setSyncState(SyncState state, bool silent);

    QLabel *accountLabel() const { return m_accountLabel; }
    QLabel *cloudStatusLabel() const { return m_cloudStatusLabel; }
    void setCloudStatus(const QString &text);

public slots:
    void on_acAccountSignIn_triggered();
    void on_acAccountMe_triggered();
    void on_acAccountSignOut_triggered();
    void handleAccountResponse(const QJsonObject &response);
    void handleNetworkError(const QString &domain, const QString &message, const QString &detail);
    void refreshAccountActions();

signals:
    // Apply the automatic sync settings (start-up, after a sign-in, after sign-out).
    void autoSyncSettingsWanted();
    // A token refresh that a sync waited for succeeded: continue that sync.
    void syncResumeWanted(bool silent);
    // The first sign-in of this run: restore the cloud console from its stored settings.
    void consoleRestoreWanted();

private:
    void showSummary(const QJsonObject &user);
    void warn(const QString &title, const QString &text);

    QMainWindow *m_window = nullptr;
    const MainWindowUi &m_ui;
    QLabel *m_cloudStatusLabel = nullptr;
    QLabel *m_accountLabel = nullptr;

    bool m_summaryRequested = false;
    bool m_refreshPending = false;
    bool m_refreshSilent = false;
    bool m_consoleStarted = false;
    SyncState m_syncState = SyncState::Idle;
    bool m_syncSilent = false;
};
