// The synced settings document comes from the account service, written by any version of the app
// on another computer, or by a hostile server. Reading it must never crash, and a document it
// accepts must make settings within the lists' bounds. What the app writes from those settings
// must read back to the same settings, or every sync would change them again. Merging the lists
// keeps the local entries in front, adds only cloud entries, and a second merge of the same cloud
// document changes nothing more.
//
// Input: a JSON object, one of
//   a sync reply {"items": [...]}: the settings item's "payload" is the cloud document;
//   {"cloud": document, "local": document}: the local settings are read from "local";
//   a bare cloud document.
// Without "local" the local settings have a full host list and send history of their own.
#include "cloud/settingsdocument.h"
#include "cloud/settingssync.h"
#include "connection/connectionsettings.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

[[noreturn]] void fail(const char *what, const QStringList &a = {}, const QStringList &b = {})
{
    std::fprintf(stderr, "%s\n  %s\n  %s\n", what, qPrintable(a.join(QLatin1Char('|'))),
                 qPrintable(b.join(QLatin1Char('|'))));
    std::abort();
}

// Local settings as a long-used app has them: the host list full and a long send history.
SyncedSettings fullLocalSettings()
{
    SyncedSettings settings;
    settings.record.connection.targetHosts.clear();
    for (int i = 0; i < ConnectionSettings::MaxRememberedHosts; ++i)
        settings.record.connection.targetHosts << QStringLiteral("host-%1").arg(i);
    for (int i = 0; i < SettingsDocument::MaxSendHistory; ++i)
        settings.record.SendList << QStringLiteral("cmd-%1").arg(i);
    return settings;
}

const SettingsDocument::Origin origin{QStringLiteral("cid"), QStringLiteral("device"),
                                      QStringLiteral("1.0.0")};

QJsonObject written(const SyncedSettings &settings)
{
    return SettingsDocument::build(settings, origin, true);
}

void checkBounds(const SyncedSettings &settings)
{
    if (settings.record.connection.targetHosts.size() > ConnectionSettings::MaxRememberedHosts)
        fail("too many hosts", settings.record.connection.targetHosts);
    if (settings.record.SendList.size() > SettingsDocument::MaxSendHistory)
        fail("too long a send history", settings.record.SendList);
}

// Every entry of merged that local does not hold is a cloud entry, not empty, and there once.
void checkAddedEntries(const char *what, const QStringList &local, const QStringList &cloud,
                       const QStringList &merged)
{
    for (const QString &entry : merged) {
        if (local.contains(entry))
            continue;
        if (entry.isEmpty() || !cloud.contains(entry) || merged.count(entry) != 1)
            fail(what, merged, cloud);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // the settings carry a QFont
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument input =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!input.isObject())
        return 0;
    QJsonObject cloudDocument = input.object();
    SyncedSettings local = fullLocalSettings();
    if (cloudDocument.contains(QLatin1String("items"))) {
        // A fetch reply: the item in the settings namespace under the settings key, wherever it is.
        const std::optional<QJsonObject> item =
            SettingsSync::findSettingsItem(cloudDocument.value(QLatin1String("items")).toArray());
        if (!item)
            return 0;
        if (item->value(QLatin1String("namespace")).toString() != SettingsSync::itemNamespace() ||
            item->value(QLatin1String("item_key")).toString() != SettingsSync::itemKey())
            fail("another item taken for the settings");
        const int revision = SettingsSync::revisionOf(*item);
        for (const bool silent : {false, true}) {
            const SettingsSync::Resolution resolution = SettingsSync::resolve(revision, 3, silent);
            if (revision < 1 && resolution != SettingsSync::Resolution::UploadAsFirst)
                fail("no cloud revision yet but not a first upload");
        }
        cloudDocument = item->value(QLatin1String("payload")).toObject();
    } else if (cloudDocument.contains(QLatin1String("cloud"))) {
        const QJsonObject localDocument = cloudDocument.value(QLatin1String("local")).toObject();
        cloudDocument = cloudDocument.value(QLatin1String("cloud")).toObject();
        if (!localDocument.isEmpty()) {
            const auto read = SettingsDocument::read(localDocument, SyncedSettings());
            if (!read)
                return 0;
            local = *read;
        }
    }

    // "Use Cloud": the document over the local settings.
    QString why;
    const std::optional<SyncedSettings> cloud = SettingsDocument::read(cloudDocument, local, &why);
    if (!cloud) {
        if (why.isEmpty())
            fail("refused without a reason");
        return 0;
    }
    checkBounds(*cloud);

    // The next upload writes the settings; read back anywhere they are the same settings.
    const QJsonObject uploaded = written(*cloud);
    const std::optional<SyncedSettings> again = SettingsDocument::read(uploaded, SyncedSettings(), &why);
    if (!again)
        fail(qPrintable(QStringLiteral("own document refused: ") + why));
    if (written(*again) != uploaded) {
        std::fprintf(stderr, "%s\n%s\n", QJsonDocument(uploaded).toJson().constData(),
                     QJsonDocument(written(*again)).toJson().constData());
        fail("own document reads back differently");
    }

    // "Merge Lists": only the two lists change, and a second merge changes nothing more.
    const AppSettings merged = SettingsDocument::mergeLists(local.record, cloud->record);
    const QStringList &localHosts = local.record.connection.targetHosts;
    const QStringList &cloudHosts = cloud->record.connection.targetHosts;
    const QStringList &mergedHosts = merged.connection.targetHosts;
    checkAddedEntries("hosts", localHosts, cloudHosts, mergedHosts);
    checkAddedEntries("send history", local.record.SendList, cloud->record.SendList,
                      merged.SendList);
    // The send history keeps the newest first: local's entries stay in front as they were.
    const qsizetype keptHistory = qMin(local.record.SendList.size(), merged.SendList.size());
    if (merged.SendList.first(keptHistory) != local.record.SendList.first(keptHistory))
        fail("local send history not kept in front", local.record.SendList, merged.SendList);
    SyncedSettings mergedSettings = local;
    mergedSettings.record = merged;
    checkBounds(mergedSettings);
    SyncedSettings localWithMergedLists = local;
    localWithMergedLists.record.connection.targetHosts = mergedHosts;
    localWithMergedLists.record.SendList = merged.SendList;
    if (written(mergedSettings) != written(localWithMergedLists))
        fail("a merge changed more than the two lists");

    const AppSettings twice = SettingsDocument::mergeLists(merged, cloud->record);
    if (twice.connection.targetHosts != mergedHosts)
        fail("a second merge changed the hosts", mergedHosts, twice.connection.targetHosts);
    if (twice.SendList != merged.SendList)
        fail("a second merge changed the send history", merged.SendList, twice.SendList);

    return 0;
}
