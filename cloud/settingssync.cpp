/*
 * Holds the window-free rules of settings sync: finding the settings item among the service's
 * items, deciding from revisions whether to upload or ask, and keeping the sync preferences and
 * last sync point. These live in the application's QSettings store. Each accessor opens a fresh
 * store from the app's organization and application names, so a value written by one call is what
 * the next call reads.
 */
#include "cloud/settingssync.h"

#include "settings/appsettings.h"

#include <QSettings>

#include <algorithm>

namespace SettingsSync {

namespace {

QSettings openStore()
{
    return QSettings(appSettingsOrganization(), appSettingsApplication());
}

const char *const sendHistoryKey = "AccountSyncSendHistory";
const char *const autoSyncKey = "AccountAutoSync";
const char *const intervalKey = "AccountAutoSyncIntervalMinutes";
const char *const revisionKey = "AccountSyncRevision";
const char *const lastSyncKey = "AccountLastSyncAt";

} // namespace

QString itemNamespace()
{
    return QStringLiteral("settings.session");
}

QString itemKey()
{
    return QStringLiteral("default");
}

bool isSyncReply(const QJsonObject &response)
{
    // For example, " Sync " and "SYNC" match; a missing type reads as an empty string and does
    // not.
    return response.value(QLatin1String("type")).toString().trimmed().toLower() ==
           QLatin1String("sync");
}

std::optional<QJsonObject> findSettingsItem(const QJsonArray &items)
{
    for (const QJsonValue &value : items) {
        // Entries that are not objects are skipped instead of ending the search.
        if (!value.isObject())
            continue;
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("namespace")).toString() == itemNamespace() &&
            item.value(QLatin1String("item_key")).toString() == itemKey())
            return item;
    }
    return std::nullopt;
}

int revisionOf(const QJsonObject &item)
{
    // A missing or non-numeric revision also gives 0.
    return item.value(QLatin1String("revision")).toInt(0);
}

Resolution resolve(int cloudRevision, int localRevision, bool silent)
{
    // This is checked first, so a cloud revision of 0 or below uploads whatever localRevision is.
    if (cloudRevision < 1)
        return Resolution::UploadAsFirst;
    if (cloudRevision == localRevision)
        return Resolution::UploadOverCloud;
    // For example, cloud 7 against local 5 is left alone by a timer's sync, while a manual sync
    // asks.
    return silent ? Resolution::LeaveForManualSync : Resolution::AskUser;
}

int clampedIntervalMinutes(int minutes)
{
    // For example, 2 becomes 5 and 2000 becomes 1440.
    return std::clamp(minutes, MinIntervalMinutes, MaxIntervalMinutes);
}

Preferences readPreferences()
{
    const QSettings store = openStore();
    Preferences preferences;
    preferences.syncSendHistory = store.value(QLatin1String(sendHistoryKey), false).toBool();
    preferences.autoSync = store.value(QLatin1String(autoSyncKey), false).toBool();
    // The interval is returned as stored; callers clamp it where they use it.
    preferences.intervalMinutes =
        store.value(QLatin1String(intervalKey), DefaultIntervalMinutes).toInt();
    return preferences;
}

void writePreferences(const Preferences &preferences)
{
    QSettings store = openStore();
    store.setValue(QLatin1String(sendHistoryKey), preferences.syncSendHistory);
    store.setValue(QLatin1String(autoSyncKey), preferences.autoSync);
    store.setValue(QLatin1String(intervalKey), preferences.intervalMinutes);
}

int syncedRevision()
{
    return openStore().value(QLatin1String(revisionKey), 0).toInt();
}

void storeSyncPoint(int revision, const QDateTime &whenUtc)
{
    QSettings store = openStore();
    store.setValue(QLatin1String(revisionKey), revision);
    // The time is converted to UTC again in case a local time was passed.
    store.setValue(QLatin1String(lastSyncKey), whenUtc.toUTC());
}

QDateTime lastSyncAt()
{
    return openStore().value(QLatin1String(lastSyncKey)).toDateTime();
}

} // namespace SettingsSync
