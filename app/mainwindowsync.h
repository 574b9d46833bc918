#pragma once

#include <QJsonObject>
#include <QObject>

#include <optional>

class MainWindow;
class MainWindowAccount;
class QTimer;
struct SyncedSettings;

// The main window's settings sync: "Sync Now", "Sync Settings..." and the automatic sync timer,
// and the road of one sync. A sync fetches the account's settings item, then uploads this
// computer's settings over it, or, when the cloud holds settings another computer changed,
// asks the user which side to keep (a sync the timer started leaves that to the next manual
// one). Its state (idle, fetching, uploading, started by the timer) is kept with the account
// handling, which also ends a sync whose request fails.
class MainWindowSync : public QObject
{
    Q_OBJECT
public:
    MainWindowSync(MainWindow *window, MainWindowAccount *account);

    QTimer *autoSyncTimer() const { return m_timer; }
    // Tests shorten the minute the timer's period is counted in.
    void setMinuteMsForTests(int ms) { m_minuteMs = ms; }

public slots:
    // Does nothing while a sync runs; silent marks a sync the timer started.
    void startSync(bool silent);
    // (Re)starts the timer with the stored period when automatic sync is on, else stops it.
    void applyAutoSyncSettings();
    void handleSyncResponse(const QJsonObject &response);

    void on_acAccountSyncNow_triggered();
    void on_acAccountSyncSettings_triggered();

private:
    void resolveAgainst(const QJsonObject &item);
    void askUser(const QJsonObject &item, int revision);
    void upload(int baseRevision);
    // The cloud's settings read against local; none, after telling the user, when they cannot
    // be used. use names what was to be done with them, for the diagnostic line.
    std::optional<SyncedSettings> readCloudSettings(const QJsonObject &payload,
                                                    const SyncedSettings &local, const char *use);
    bool applyCloudSettings(const QJsonObject &payload, int revision);
    bool mergeCloudLists(const QJsonObject &payload);
    // Ends the running sync; a non-empty status goes to the cloud status label.
    void finish(const QString &status = QString());
    // Ends the running sync with a failure: a box for a manual sync, the label for a timer's.
    void fail(const QString &message);
    void warn(const QString &message);

    MainWindow *m_window = nullptr;
    MainWindowAccount *m_account = nullptr;
    QTimer *m_timer = nullptr;
    int m_minuteMs = 60000;
    int m_uploadBase = 0; // base revision of the upload under way
};
