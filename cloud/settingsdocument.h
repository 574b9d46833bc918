#pragma once

#include "panel/sendhistory.h"
#include "settings/appsettings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What settings sync exchanges with the account: the last-used record (panel 0's connection,
// format and send history and the two switches) and the interface language ("ValueL").
struct SyncedSettings
{
    AppSettings record;
    int language = 0; // 0 system, 1 Chinese, 2 English
};

// The JSON document ("payload") of the synced settings item: writing it from the settings, and
// reading one from the service back over the local settings. Reading checks the whole document
// before it returns anything, so a document that is not fit to use changes nothing.
namespace SettingsDocument {

QString schemaName(); // "vtx.session-settings"
constexpr int Version = 1;

// Bounds on what the service hands back. A document the app wrote stays far below them; one that
// does not is damaged and is refused whole.
constexpr qsizetype MaxPayloadBytes = 256 * 1024; // as compact JSON
constexpr int MaxNesting = 8;                     // objects and arrays inside one another
constexpr qsizetype MaxTextLength = 1024;         // a single-line setting or a host
// As many send history entries as a panel keeps (newest first).
constexpr int MaxSendHistory = SendHistory::MaxKept + 1;

struct Origin
{
    QString cid;
    QString deviceName;
    QString appVersion;
};

// The document for settings; "send_history" only when includeSendHistory is on.
QJsonObject build(const SyncedSettings &settings, const Origin &origin, bool includeSendHistory);

// The settings that document makes of base: every value present replaces base's, absent ones
// keep it. Empty when the document is incompatible (another schema or version, a value of the
// wrong type, too big or too deeply nested); why says which, for diagnostics.
std::optional<SyncedSettings> read(const QJsonObject &document, const SyncedSettings &base,
                                   QString *why = nullptr);

// local followed by every entry of cloud that is not empty and not already there (exact,
// case-sensitive), in cloud order.
QStringList mergedList(const QStringList &local, const QStringList &cloud);
// local with its host list and send history merged with cloud's; everything else stays local.
// A host list longer than the app keeps loses the oldest hosts the cloud does not hold first.
AppSettings mergeLists(const AppSettings &local, const AppSettings &cloud);

// The lists cut to what the app keeps: the newest hosts (at the end) and the newest send
// history entries (at the front).
QStringList cappedHosts(QStringList hosts);
QStringList cappedSendHistory(QStringList entries);

} // namespace SettingsDocument
