#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The rules of settings sync that need no window: which item of the account holds the
// settings, what to do when its revision differs from the one this computer last synced, and the
// stored sync preferences.
namespace SettingsSync {

QString itemNamespace(); // "settings.session"
QString itemKey();       // "default"

// True for a reply of the sync domain ("type" "sync", in any case and spacing).
bool isSyncReply(const QJsonObject &response);

// The first item of items in the settings namespace under the settings key.
std::optional<QJsonObject> findSettingsItem(const QJsonArray &items);
// An item's "revision"; 0 when there is none.
int revisionOf(const QJsonObject &item);

enum class Resolution {
    UploadAsFirst,      // the cloud holds no revision yet: upload with base revision 0
    UploadOverCloud,    // the cloud holds what this computer last synced: upload over it
    LeaveForManualSync, // a timer's sync does not decide a difference
    AskUser,            // a manual sync asks which side to keep
};
Resolution resolve(int cloudRevision, int localRevision, bool silent);

constexpr int MinIntervalMinutes = 5;
constexpr int MaxIntervalMinutes = 1440;
constexpr int DefaultIntervalMinutes = 30;
int clampedIntervalMinutes(int minutes);

// What the Sync Settings dialog edits ("AccountSyncSendHistory", "AccountAutoSync",
// "AccountAutoSyncIntervalMinutes").
struct Preferences
{
    bool syncSendHistory = false;
    bool autoSync = false;
    int intervalMinutes = DefaultIntervalMinutes; // as stored, not clamped
};
Preferences readPreferences();
void writePreferences(const Preferences &preferences);

// "AccountSyncRevision": the cloud revision this computer last uploaded or applied.
int syncedRevision();
// Stores revision and "AccountLastSyncAt" (UTC) after an upload or apply.
void storeSyncPoint(int revision, const QDateTime &whenUtc);
QDateTime lastSyncAt(); // invalid when there was none

} // namespace SettingsSync
