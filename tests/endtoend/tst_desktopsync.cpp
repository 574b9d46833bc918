// Settings sync between two installations of one account through the real veltrix-cloud: the
// desktop's own document, resolution rules and service client on both sides, the service's
// revisions in between.
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"
#include "cloud/settingsdocument.h"
#include "cloud/settingssync.h"

#include "cloudserviceprocess.h"
#include "testsettings.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Signs two installations with fixed ids into one account and plays settings sync through three
// revisions of the real cloud service, with SettingsSync::resolve deciding each step. The helpers
// send requests on the NetworkServices singleton and wait for its signals: signIn waits for
// accountResponse, nextSyncReply for syncResponse or networkError, and fetchSettingsItem and store
// send a request and then call nextSyncReply. Each Installation holds one computer's token,
// settings and last synced revision, so the two sides can diverge and conflict. initTestCase
// starts the service with one account and sets VTX_HOST before any request; cleanupTestCase clears
// it and expects exit code 0.
class tst_DesktopSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void twoInstallationsKeepInStep();

private:
    struct Installation
    {
        QString cid;
        QString token;
        SyncedSettings settings;
        // 0 means never synced; with nothing in the cloud, resolve(0, 0, false) gives
        // UploadAsFirst.
        int syncedRevision = 0;
    };
    Installation signIn(const QString &cid);
    QJsonObject nextSyncReply();
    std::optional<QJsonObject> fetchSettingsItem(const Installation &who);
    QJsonObject store(const Installation &who, int baseRevision);

    std::unique_ptr<TemporarySettingsHome> m_settings;
    std::unique_ptr<CloudServiceProcess> m_service;
};

void tst_DesktopSync::initTestCase()
{
    m_settings = std::make_unique<TemporarySettingsHome>();
    m_service = std::make_unique<CloudServiceProcess>(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(m_service->start());
    qputenv("VTX_HOST", m_service->baseUrl().toString(QUrl::StripTrailingSlash).toUtf8());
    QVERIFY(m_service->addUser(QStringLiteral("lab@example.org"), QStringLiteral("lab"),
                               QStringLiteral("shared lab password")));
}

void tst_DesktopSync::cleanupTestCase()
{
    qunsetenv("VTX_HOST");
    if (m_service)
        QCOMPARE(m_service->stop(), 0);
}

tst_DesktopSync::Installation tst_DesktopSync::signIn(const QString &cid)
{
    // The spy is attached before signIn is sent, so the reply cannot be missed.
    QSignalSpy replies(NetworkServices::instance(), &NetworkServices::accountResponse);
    NetworkServices::instance()->signIn(QStringLiteral("lab@example.org"), QStringLiteral("shared lab password"),
                                        cid, DeviceIdentity::deviceName(), NetworkServices::clientVersion());
    Installation who;
    who.cid = cid;
    // If no reply comes within 15 s, the token stays empty, and twoInstallationsKeepInStep checks
    // for that before using it.
    if (replies.wait(15000))
        who.token = replies.first().first().toJsonObject().value(QLatin1String("access_token")).toString();
    return who;
}

QJsonObject tst_DesktopSync::nextSyncReply()
{
    // The spies start after the caller has sent its request, so the answer has to arrive later
    // through the event loop that qWaitFor runs.
    QSignalSpy replies(NetworkServices::instance(), &NetworkServices::syncResponse);
    QSignalSpy errors(NetworkServices::instance(), &NetworkServices::networkError);
    // An error signal, or no signal within 15 s, gives an empty object, whose status reads false,
    // so callers treat it as a failure.
    if (!QTest::qWaitFor([&] { return !replies.isEmpty() || !errors.isEmpty(); }, 15000) || replies.isEmpty())
        return {};
    return replies.first().first().toJsonObject();
}

std::optional<QJsonObject> tst_DesktopSync::fetchSettingsItem(const Installation &who)
{
    NetworkServices::instance()->fetchSyncItems(who.token, SettingsSync::itemNamespace());
    const QJsonObject reply = nextSyncReply();
    // A failed fetch gives nullopt, the same as a namespace that has no settings item.
    if (!reply.value(QLatin1String("status")).toBool())
        return std::nullopt;
    return SettingsSync::findSettingsItem(reply.value(QLatin1String("items")).toArray());
}

QJsonObject tst_DesktopSync::store(const Installation &who, int baseRevision)
{
    // The stored document records which installation wrote it, taken from the caller's cid.
    const SettingsDocument::Origin origin{who.cid, DeviceIdentity::deviceName(), NetworkServices::clientVersion()};
    NetworkServices::instance()->storeSyncItem(who.token, SettingsSync::itemNamespace(), SettingsSync::itemKey(),
                                               baseRevision, SettingsDocument::build(who.settings, origin, true));
    return nextSyncReply();
}

void tst_DesktopSync::twoInstallationsKeepInStep()
{
    // Two fixed ids in the same account stand for two computers sharing one login.
    Installation a = signIn(QStringLiteral("6571a2b3-1f2e-0001-a0aa-00000000000a"));
    Installation b = signIn(QStringLiteral("6571a2b3-1f2e-0001-a0bb-00000000000b"));
    QVERIFY(!a.token.isEmpty() && !b.token.isEmpty());

    // A syncs first: nothing in the cloud yet, so it uploads with base revision 0.
    a.settings.record.connection.name = QStringLiteral("ttyUSB3");
    a.settings.record.connection.baudRate = 921600;
    a.settings.record.connection.targetHosts = {QStringLiteral("10.0.0.5"), QStringLiteral("lab-gw")};
    a.settings.record.SendList = {QStringLiteral("AT+CSQ"), QStringLiteral("AT")};
    a.settings.record.AutoReconnect = true;
    // Nothing has been stored yet, so the fetch yields no settings item.
    QVERIFY(!fetchSettingsItem(a));
    QCOMPARE(SettingsSync::resolve(0, a.syncedRevision, false), SettingsSync::Resolution::UploadAsFirst);
    QJsonObject reply = store(a, 0);
    QVERIFY2(reply.value(QLatin1String("status")).toBool(), qPrintable(QJsonDocument(reply).toJson()));
    // The first store on base revision 0 makes revision 1.
    a.syncedRevision = SettingsSync::revisionOf(reply.value(QLatin1String("item")).toObject());
    QCOMPARE(a.syncedRevision, 1);

    // B finds another computer's settings; the user takes them ("Use Cloud").
    std::optional<QJsonObject> item = fetchSettingsItem(b);
    QVERIFY(item);
    // B has synced nothing (0) while the cloud holds revision 1: without the third flag the user
    // is asked, and with it the choice is left for a manual sync.
    QCOMPARE(SettingsSync::resolve(SettingsSync::revisionOf(*item), b.syncedRevision, false),
             SettingsSync::Resolution::AskUser);
    QCOMPARE(SettingsSync::resolve(SettingsSync::revisionOf(*item), b.syncedRevision, true),
             SettingsSync::Resolution::LeaveForManualSync);
    std::optional<SyncedSettings> taken =
        SettingsDocument::read(item->value(QLatin1String("payload")).toObject(), b.settings);
    QVERIFY(taken);
    b.settings = *taken;
    // B now counts revision 1 as its own, so its next upload is based on it.
    b.syncedRevision = SettingsSync::revisionOf(*item);
    QCOMPARE(b.settings.record.connection.name, QStringLiteral("ttyUSB3"));
    QCOMPARE(b.settings.record.connection.baudRate, 921600);
    QCOMPARE(b.settings.record.SendList, a.settings.record.SendList);
    QVERIFY(b.settings.record.AutoReconnect);

    // B adds a host and uploads over what it last synced, without a question.
    b.settings.record.connection.targetHosts.append(QStringLiteral("bench-psu"));
    item = fetchSettingsItem(b);
    QVERIFY(item);
    // The cloud revision (1) equals B's synced revision (1), so B uploads over it without asking,
    // and the store on base 1 makes revision 2.
    QCOMPARE(SettingsSync::resolve(SettingsSync::revisionOf(*item), b.syncedRevision, false),
             SettingsSync::Resolution::UploadOverCloud);
    reply = store(b, b.syncedRevision);
    QVERIFY(reply.value(QLatin1String("status")).toBool());
    QCOMPARE(SettingsSync::revisionOf(reply.value(QLatin1String("item")).toObject()), 2);

    // A, still at revision 1, uploads a change of its own: the service refuses it and hands back
    // B's item; "Merge Lists" keeps A's hosts and adds B's.
    a.settings.record.connection.targetHosts.append(QStringLiteral("scope-7"));
    reply = store(a, a.syncedRevision);
    // toBool(true) defaults to true, so a reply without a status field also fails this check.
    QCOMPARE(reply.value(QLatin1String("status")).toBool(true), false);
    QCOMPARE(reply.value(QLatin1String("code")).toString(), QStringLiteral("revision_conflict"));
    const QJsonObject serverItem = reply.value(QLatin1String("server_item")).toObject();
    QCOMPARE(SettingsSync::revisionOf(serverItem), 2);
    const std::optional<SyncedSettings> cloud =
        SettingsDocument::read(serverItem.value(QLatin1String("payload")).toObject(), a.settings);
    QVERIFY(cloud);
    // mergeLists keeps A's hosts in their order, including scope-7, and appends B's bench-psu, as
    // the next comparison spells out.
    a.settings.record = SettingsDocument::mergeLists(a.settings.record, cloud->record);
    QCOMPARE(a.settings.record.connection.targetHosts,
             (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("lab-gw"), QStringLiteral("scope-7"),
                          QStringLiteral("bench-psu")}));
    // The store is based on the server's revision 2 instead of A's stale 1, so it goes through and
    // makes revision 3.
    reply = store(a, SettingsSync::revisionOf(serverItem));
    QVERIFY(reply.value(QLatin1String("status")).toBool());
    QCOMPARE(SettingsSync::revisionOf(reply.value(QLatin1String("item")).toObject()), 3);
}

// No widgets are needed, so the GUI-less main is used.
QTEST_GUILESS_MAIN(tst_DesktopSync)
#include "tst_desktopsync.moc"
