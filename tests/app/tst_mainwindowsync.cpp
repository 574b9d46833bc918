/*
 * Drives the main window's settings sync against a scripted HTTP responder. Sync Now and the
 * auto-sync timer fetch the settings.session items and compare the cloud item's revision with the
 * stored AccountSyncRevision. When they match, or no item exists, the window uploads with that
 * base revision; when they differ, Sync Now asks the user which settings to keep and the timer
 * only leaves a message in the cloud status label. Each test signs in (or not), builds the window
 * through makeWindow so panel 0 holds known local settings, scripts the replies, starts a sync and
 * waits for idle() before checking requests, panels and stored keys. Token refresh, an expired
 * session, incompatible documents, refusals and the timer period go through the same path.
 */
#include "app/mainwindow.h"
#include "app/mainwindowaccount.h"
#include "app/mainwindowsync.h"
#include "cloud/accountdialog.h"
#include "cloud/accountsession.h"
#include "cloud/networkservices.h"
#include "cloud/settingsdocument.h"
#include "connection/serialportenumerator.h"
#include "cloudtestdata.h"
#include "cloudwindowfixture.h"
#include "modaldialoganswerer.h"
#include "panel/serialportwidget.h"
#include "scriptedhttpresponder.h"
#include "serviceprobe.h"
#include "testsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using Reply = ScriptedHttpResponder::Reply;
using Request = ScriptedHttpResponder::Request;
using SyncState = MainWindowAccount::SyncState;

using namespace CloudTestData;

namespace {

// The fetch path. The GET also carries a namespace query in its target, while requestsTo matches
// on this path alone.
const char *const itemsPath = "/api/v3/sync/items";
// The upload path for the one item the sync keeps; uploads are PUT requests here.
const char *const storePath = "/api/v3/sync/items/settings.session/default";
const char *const refreshPath = "/api/v3/account/token/refresh";

// Wraps a settings document as the server's item at the given revision. It is used both in fetched
// item lists and as the server_item inside a conflict reply.
QJsonObject cloudItem(int revision, const QJsonObject &payload)
{
    return {{"namespace", "settings.session"},
            {"item_key", "default"},
            {"revision", revision},
            {"payload", payload}};
}

Reply itemsReply(const QJsonArray &items)
{
    return Reply::json(200, {{"type", "sync"}, {"status", true}, {"items", items}});
}

// A successful upload reply. Its revision becomes the stored AccountSyncRevision, for example 3
// after the first sync and 5 after an upload based on 4.
Reply storedReply(int revision)
{
    return Reply::json(200, {{"type", "sync"},
                             {"status", true},
                             {"item", QJsonObject{{"namespace", "settings.session"},
                                                  {"item_key", "default"},
                                                  {"revision", revision}}}});
}

// A 409 refusal that carries the server's item. The window resolves it like a fetched item unless
// the item's revision equals the base the upload was sent with.
Reply conflictReply(int revision, const QJsonObject &payload)
{
    return Reply::json(409, {{"type", "sync"},
                             {"status", false},
                             {"code", "revision_conflict"},
                             {"description", "The settings changed meanwhile."},
                             {"server_item", cloudItem(revision, payload)}});
}

// What another computer uploaded: a TCP client to a Modbus gateway, shown as hex, with its own
// host list and send history, auto-reconnect on and English as the language.
QJsonObject otherComputersDocument()
{
    SyncedSettings other;
    other.record.connection.connMode = ConnTcpClient;
    other.record.connection.targetHost = QStringLiteral("10.0.0.9");
    // Holds an empty entry and a capital "A" beside the local a and b. Merging {"a","b"} with
    // these gives {"a","b","c","A"}: the repeated b and the empty entry are dropped, and A is kept
    // apart from a.
    other.record.connection.targetHosts = {"b", "", "c", "A"};
    other.record.connection.targetPort = 502;
    other.record.format.ReceiveMsgForamt = 1;
    other.record.AutoReconnect = true;
    other.record.SendList = {QStringLiteral("cloud one")};
    other.language = 2;
    return SettingsDocument::build(other, {QStringLiteral("other-cid"), "other-pc", "1.0.0"}, true);
}

// The synced values of a record, for comparisons that print what differs.
QJsonObject syncedValues(const AppSettings &record)
{
    // Built with an empty identity, and only the settings object is kept, so a comparison covers
    // just the values sync carries and QCOMPARE prints the JSON that differs.
    return SettingsDocument::build({record, 0}, {}, true).value("settings").toObject();
}

QJsonObject settingsOf(const Request &upload)
{
    // The settings object inside the uploaded payload, the part the tests compare against the
    // panels.
    return upload.json().value("payload").toObject().value("settings").toObject();
}

// Clicks the button named name in the message box that asks which settings to keep, after
// checking its texts.
ModalDialogAnswerer::Answer choose(const QString &name)
{
    // Returns an answer for the modal box. An empty name presses Cancel. A failed QVERIFY inside
    // the lambda returns from the lambda only, and QtTest still records the failure.
    return [name](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        QCOMPARE(box->informativeText(),
                 QStringLiteral("Choose which settings to keep for this manual sync."));
        if (name.isEmpty()) {
            box->button(QMessageBox::Cancel)->click();
            return;
        }
        auto *button = box->findChild<QPushButton *>(name);
        QVERIFY2(button, qPrintable(name));
        button->click();
    };
}

// The message the answerer records for the box asking which settings to keep.
const QString askText = QStringLiteral("Sync Settings: Cloud settings are different from this "
                                       "computer.");

} // namespace

class TestMainWindowSync : public QObject, protected CloudWindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstSyncUploadsWithBaseRevisionZero();
    void equalRevisionUploadsWithoutAsking();
    void timerSyncLeavesADifferenceForSyncNow();
    void manualSyncWithADifferentRevisionAsks_data();
    void manualSyncWithADifferentRevisionAsks();
    void incompatibleCloudSettingsChangeNothing_data();
    void incompatibleCloudSettingsChangeNothing();
    void conflictOnUploadIsResolvedLikeAFetchedItem_data();
    void conflictOnUploadIsResolvedLikeAFetchedItem();
    void conflictOverTheSentRevisionEndsTheSync();
    void refusalsReachTheUserOrTheLabel_data();
    void refusalsReachTheUserOrTheLabel();
    void expiredTokenIsRefreshedThenTheSyncContinues();
    void uploadAfterTheSessionExpiredSendsNothing_data();
    void uploadAfterTheSessionExpiredSendsNothing();
    void signedOutSyncNowAsksToSignIn();
    void autoSyncTimerPeriod_data();
    void autoSyncTimerPeriod();
    void syncSettingsDialogRestartsTheTimer();

private:
    void makeWindow();
    void signInDirectly();
    void addPanel();
    MainWindowAccount *account() { return m_window->account(); }
    SerialPortWidget *panel(int index) { return m_window->portPanel(index); }
    QString cloudStatus() { return account()->cloudStatusLabel()->text(); }
    // Idle needs both the Idle state and no silent sync in progress, so a timer sync still running
    // does not count as finished.
    bool idle() { return account()->syncState() == SyncState::Idle && !account()->syncSilent(); }

};

void TestMainWindowSync::init()
{
    setUpCloudWindow("account");
}

void TestMainWindowSync::cleanup()
{
    if (m_window)
        m_window->sync()->autoSyncTimer()->stop();
    tearDownCloudWindow();
}

void TestMainWindowSync::makeWindow()
{
    m_window = std::make_unique<MainWindow>();
    // Panel 0 as the user left it: a serial port, two hosts, one sent text.
    ConnectionSettings connection = panel(0)->connectionSettings();
    // Port name, baud rate and hosts are set to values a default record lacks, so the upload shows
    // they came from panel 0.
    connection.name = QStringLiteral("ttyS0");
    connection.baudRate = 57600;
    connection.targetHosts = {"a", "b"};
    panel(0)->setConnectionSettings(connection);
    panel(0)->setSendList({QStringLiteral("local one")});
    // A line-ending code the panel's selector lists, so that the panel keeps it as set.
    FormatSetting format = panel(0)->formatSetting();
    format.TxLineEndingMode = 1;
    panel(0)->setFormatSetting(format);
}

void TestMainWindowSync::signInDirectly()
{
    AccountSession::instance()->applySignInReply(signInReply());
    // Applying the reply directly skips the sign-in dialog and any network traffic.
    QVERIFY(AccountSession::instance()->isSignedIn());
}

void TestMainWindowSync::addPanel()
{
    const int before = m_window->portCount();
    // Accepts the Add Port dialog that the trigger opens modally.
    m_answerer->push(ModalDialogAnswerer::accept());
    m_window->ui().acEditAdd->trigger();
    QCOMPARE(m_window->portCount(), before + 1);
}

void TestMainWindowSync::firstSyncUploadsWithBaseRevisionZero()
{
    signInDirectly();
    makeWindow();
    // An empty item list means the cloud holds nothing yet, so the upload goes with base revision
    // 0.
    m_responder->script(itemsPath, itemsReply({}));
    m_responder->script(storePath, storedReply(3));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    m_window->ui().acAccountSyncNow->trigger();
    // The label changes as soon as the sync starts, before any reply arrives.
    QCOMPARE(cloudStatus(), QStringLiteral("Syncing..."));
    // A second start while the first runs is ignored.
    m_window->ui().acAccountSyncNow->trigger();

    QTRY_COMPARE(cloudStatus(), QStringLiteral("Settings synced"));
    QVERIFY(idle());
    // Exactly one fetch proves the second trigger started nothing.
    QCOMPARE(m_responder->requestsTo(itemsPath).size(), 1);
    const Request fetch = m_responder->requestsTo(itemsPath).constFirst();
    QCOMPARE(fetch.method, QByteArray("GET"));
    QCOMPARE(fetch.target, QByteArray("/api/v3/sync/items?namespace=settings.session"));
    QCOMPARE(fetch.header("Authorization"), QByteArray("Bearer at-1"));

    QCOMPARE(m_responder->requestsTo(storePath).size(), 1);
    const Request upload = m_responder->requestsTo(storePath).constFirst();
    QCOMPARE(upload.method, QByteArray("PUT"));
    QCOMPARE(upload.header("Authorization"), QByteArray("Bearer at-1"));
    // The default of -1 makes a missing base_revision fail instead of reading as 0.
    QCOMPARE(upload.json().value("base_revision").toInt(-1), 0);
    const QJsonObject payload = upload.json().value("payload").toObject();
    QCOMPARE(payload.value("schema").toString(), QStringLiteral("vtx.session-settings"));
    QCOMPARE(payload.value("updated_by").toObject().value("cid").toString(), cid);
    const QJsonObject connection = settingsOf(upload).value("connection").toObject();
    QCOMPARE(connection.value("port_name").toString(), QStringLiteral("ttyS0"));
    QCOMPARE(connection.value("serial").toObject().value("baud_rate").toInt(), 57600);
    QCOMPARE(connection.value("network").toObject().value("target_hosts").toArray(),
             (QJsonArray{"a", "b"}));
    // Send history is left out while AccountSyncSendHistory is unset.
    QVERIFY2(!settingsOf(upload).contains("send_history"), "send history is off by default");

    QCOMPARE(store().value("AccountSyncRevision").toInt(), 3);
    const QDateTime syncedAt = store().value("AccountLastSyncAt").toDateTime();
    // One second of slack below the start, so a stored time that is not finer than seconds still
    // passes.
    QVERIFY(syncedAt >= before && syncedAt <= QDateTime::currentDateTimeUtc());
    QCOMPARE(m_answerer->messages(), QStringList());
}

void TestMainWindowSync::equalRevisionUploadsWithoutAsking()
{
    signInDirectly();
    // The stored revision equals the cloud item's revision 4, so the local settings go up without
    // asking. Send history sync is on, so the local list is uploaded.
    store().setValue("AccountSyncRevision", 4);
    store().setValue("AccountSyncSendHistory", true);
    makeWindow();
    // Items of other keys come first; only the settings item counts.
    const QJsonObject otherKey{
        {"namespace", "settings.session"}, {"item_key", "x"}, {"revision", 2}};
    m_responder->script(itemsPath, itemsReply({otherKey, cloudItem(4, otherComputersDocument())}));
    m_responder->script(storePath, storedReply(5));

    m_window->ui().acAccountSyncNow->trigger();

    QTRY_COMPARE(cloudStatus(), QStringLiteral("Settings synced"));
    const Request upload = m_responder->requestsTo(storePath).constFirst();
    QCOMPARE(upload.json().value("base_revision").toInt(), 4);
    QCOMPARE(settingsOf(upload).value("send_history").toArray(), QJsonArray{"local one"});
    QCOMPARE(store().value("AccountSyncRevision").toInt(), 5);
    // Local settings went up unchanged: nothing of the cloud item came down.
    QCOMPARE(panel(0)->connectionSettings().connMode, int(ConnSerial));
    QCOMPARE(m_answerer->messages(), QStringList());
}

void TestMainWindowSync::timerSyncLeavesADifferenceForSyncNow()
{
    signInDirectly();
    store().setValue("AccountSyncRevision", 4);
    store().setValue("AccountAutoSync", true);
    store().setValue("AccountAutoSyncIntervalMinutes", 5);
    makeWindow();
    const ConnectionSettings local = panel(0)->connectionSettings();
    // A default reply answers every timer tick with the same item, revision 9 against the stored
    // 4.
    m_responder->setDefaultReply(itemsReply({cloudItem(9, otherComputersDocument())}));
    // With a minute of 20 ms, the stored 5 minutes make a period of 5 × 20 = 100 ms.
    m_window->sync()->setMinuteMsForTests(20);
    m_window->sync()->applyAutoSyncSettings();
    QCOMPARE(m_window->sync()->autoSyncTimer()->interval(), 100);

    // A silent sync with a different revision changes nothing: no upload, the same panel settings,
    // the same stored revision and no box.
    QTRY_COMPARE(cloudStatus(), QStringLiteral("Cloud settings changed; use Sync Now to resolve."));
    m_window->sync()->autoSyncTimer()->stop();
    QVERIFY(idle());
    QCOMPARE(m_responder->requestsTo(storePath).size(), 0);
    QVERIFY(panel(0)->connectionSettings() == local);
    QCOMPARE(store().value("AccountSyncRevision").toInt(), 4);
    QCOMPARE(m_answerer->messages(), QStringList());
}

void TestMainWindowSync::manualSyncWithADifferentRevisionAsks_data()
{
    QTest::addColumn<QString>("button");
    // A value of -1 means nothing may be uploaded.
    QTest::addColumn<int>("uploadBase"); // -1: nothing uploaded
    QTest::addColumn<int>("connMode");
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QStringList>("sendList");
    QTest::addColumn<bool>("autoReconnect");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("label");

    const QStringList localHosts{"a", "b"};
    const QStringList localList{"local one"};
    // Send history sync is off here, yet "Use Cloud" takes the cloud's history.
    QTest::newRow("Use Cloud") << "useCloudButton" << -1 << int(ConnTcpClient)
                               << QStringList{"b", "", "c", "A"} << QStringList{"cloud one"} << true
                               << 9 << "Cloud settings applied";
    // Keep Local uploads on top of the cloud's revision 9, and the reply's 10 is stored.
    QTest::newRow("Keep Local") << "keepLocalButton" << 9 << int(ConnSerial) << localHosts
                                << localList << false << 10 << "Settings synced";
    // Merge Lists joins the host lists as traced at the cloud document, joins the send lists,
    // uploads on 9 and stores 10.
    QTest::newRow("Merge Lists") << "mergeListsButton" << 9 << int(ConnSerial)
                                 << QStringList{"a", "b", "c", "A"}
                                 << QStringList{"local one", "cloud one"} << false << 10
                                 << "Settings synced";
    // Cancel leaves everything: no upload, revision 4 and an empty label.
    QTest::newRow("Cancel") << QString() << -1 << int(ConnSerial) << localHosts << localList
                            << false << 4 << QString();
}

void TestMainWindowSync::manualSyncWithADifferentRevisionAsks()
{
    QFETCH(QString, button);
    QFETCH(int, uploadBase);
    QFETCH(int, connMode);
    QFETCH(QStringList, hosts);
    QFETCH(QStringList, sendList);
    QFETCH(bool, autoReconnect);
    QFETCH(int, revision);
    QFETCH(QString, label);
    signInDirectly();
    store().setValue("AccountSyncRevision", 4);
    makeWindow();
    addPanel();
    ConnectionSettings second = panel(1)->connectionSettings();
    // A second panel with its own connection and line ending, to show that only panel 0 takes the
    // cloud's connection and format.
    second.connMode = ConnUdpServer;
    second.udpServerPort = 7000;
    panel(1)->setConnectionSettings(second);
    FormatSetting secondFormat = panel(1)->formatSetting();
    secondFormat.TxLineEndingMode = 2;
    panel(1)->setFormatSetting(secondFormat);
    m_responder->script(itemsPath, itemsReply({cloudItem(9, otherComputersDocument())}));
    m_responder->script(storePath, storedReply(10));
    // The answer is queued before the trigger because the box is modal and would block the test.
    m_answerer->push(choose(button));

    m_window->ui().acAccountSyncNow->trigger();

    QTRY_VERIFY(idle());
    QTRY_COMPARE(cloudStatus(), label);
    QCOMPARE(m_answerer->messages(), QStringList{askText});
    const QList<Request> uploads = m_responder->requestsTo(storePath);
    QCOMPARE(uploads.size(), uploadBase < 0 ? 0 : 1);
    if (uploadBase >= 0) {
        QCOMPARE(uploads.constFirst().json().value("base_revision").toInt(), uploadBase);
        // What goes up is what the panel now holds.
        QCOMPARE(settingsOf(uploads.constFirst())
                     .value("connection")
                     .toObject()
                     .value("network")
                     .toObject()
                     .value("target_hosts")
                     .toArray(),
                 QJsonArray::fromStringList(hosts));
    }

    const ConnectionSettings first = panel(0)->connectionSettings();
    QCOMPARE(first.connMode, connMode);
    QCOMPARE(first.targetHosts, hosts);
    QCOMPARE(panel(0)->sendList(), sendList);
    // The cloud document's receive format is 1. The expected 2 for the other rows is what panel 0
    // already holds.
    QCOMPARE(panel(0)->formatSetting().ReceiveMsgForamt, connMode == ConnTcpClient ? 1 : 2);
    // The other panel keeps its own connection and format; only auto-reconnect reaches it.
    QVERIFY(panel(1)->connectionSettings() == second);
    // Only the format goes into both records, so the comparison covers panel 1's synced format
    // fields.
    AppSettings secondBefore;
    secondBefore.format = secondFormat;
    AppSettings secondAfter;
    secondAfter.format = panel(1)->formatSetting();
    QCOMPARE(syncedValues(secondAfter), syncedValues(secondBefore));
    // Auto-reconnect is one setting for the window: both panels, the action and the stored key
    // follow it.
    QCOMPARE(panel(1)->autoReconnect(), autoReconnect);
    QCOMPARE(panel(0)->autoReconnect(), autoReconnect);
    QCOMPARE(m_window->ui().acAutoReconnect->isChecked(), autoReconnect);

    QCOMPARE(store().value("AccountSyncRevision").toInt(), revision);
    // LastTargetHosts is written only when cloud values were applied, by Use Cloud or Merge Lists;
    // Keep Local and Cancel leave it unset.
    QCOMPARE(store().value("LastTargetHosts").toStringList(),
             button.isEmpty() || button == "keepLocalButton" ? QStringList() : hosts);
    QCOMPARE(store().value("AutoReconnect").toBool(), autoReconnect);
    // ValueL takes the cloud document's language only with Use Cloud; the other rows leave it
    // unset.
    QCOMPARE(store().value("ValueL", 0).toInt(), button == "useCloudButton" ? 2 : 0);
    QCOMPARE(m_window->ui().actionEnglish->isChecked(),
             button == "useCloudButton" || QLocale::system().name() != "zh_CN");
}

void TestMainWindowSync::incompatibleCloudSettingsChangeNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QJsonObject>("payload");

    QJsonObject version2 = otherComputersDocument();
    // A document version the window does not accept.
    version2.insert("version", 2);
    // A valid connection beside one value of the wrong type: none of it may be applied.
    QJsonObject wrongType = otherComputersDocument();
    QJsonObject settings = wrongType.value("settings").toObject();
    QJsonObject behavior = settings.value("behavior").toObject();
    // A string where a bool is expected. Even with a valid connection beside it, the whole
    // document must be refused.
    behavior.insert("auto_reconnect", "yes");
    settings.insert("behavior", behavior);
    wrongType.insert("settings", settings);

    QTest::newRow("Use Cloud, version 2") << "useCloudButton" << version2;
    QTest::newRow("Merge Lists, version 2") << "mergeListsButton" << version2;
    QTest::newRow("Use Cloud, a value of the wrong type") << "useCloudButton" << wrongType;
    QTest::newRow("Merge Lists, a value of the wrong type") << "mergeListsButton" << wrongType;
}

void TestMainWindowSync::incompatibleCloudSettingsChangeNothing()
{
    QFETCH(QString, button);
    QFETCH(QJsonObject, payload);
    signInDirectly();
    store().setValue("AccountSyncRevision", 4);
    makeWindow();
    const AppSettings before = m_window->currentAppSettings();
    m_responder->script(itemsPath, itemsReply({cloudItem(9, payload)}));
    m_answerer->push(choose(button));
    // A second answer closes the box that reports the incompatible settings.
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));

    m_window->ui().acAccountSyncNow->trigger();

    QTRY_COMPARE(m_answerer->pending(), 0);
    QTRY_VERIFY(idle());
    QCOMPARE(m_answerer->messages(),
             (QStringList{askText, "Sync Settings: Cloud settings are not compatible."}));
    // Nothing was applied or stored: the same synced values, no LastConnMode, revision 4, no
    // upload and an empty label.
    QCOMPARE(syncedValues(m_window->currentAppSettings()), syncedValues(before));
    QVERIFY(!store().contains("LastConnMode"));
    QCOMPARE(store().value("AccountSyncRevision").toInt(), 4);
    QCOMPARE(m_responder->requestsTo(storePath).size(), 0);
    QCOMPARE(cloudStatus(), QString());
}

void TestMainWindowSync::conflictOnUploadIsResolvedLikeAFetchedItem_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("Sync Now asks") << false;
    QTest::newRow("the timer leaves it for Sync Now") << true;
}

void TestMainWindowSync::conflictOnUploadIsResolvedLikeAFetchedItem()
{
    QFETCH(bool, silent);
    signInDirectly();
    makeWindow();
    // Another computer uploaded first, between this one's fetch and its upload.
    m_responder->script(itemsPath, itemsReply({}));
    // The fetch finds nothing, but the upload meets revision 12 from another computer.
    m_responder->script(storePath, conflictReply(12, otherComputersDocument()));
    // Only Sync Now shows the choice box; Cancel ends it. The timer run shows nothing.
    if (!silent)
        m_answerer->push(choose(QString()));

    m_window->sync()->startSync(silent);

    QTRY_VERIFY(idle());
    QTRY_COMPARE(m_answerer->pending(), 0);
    // One upload only: the conflict is resolved by asking or by leaving a message, not by
    // uploading again.
    QCOMPARE(m_responder->requestsTo(storePath).size(), 1);
    QCOMPARE(m_answerer->messages(), silent ? QStringList() : QStringList{askText});
    QCOMPARE(cloudStatus(), silent ? QStringLiteral("Cloud settings changed; use Sync Now to "
                                                    "resolve.")
                                   : QString());
    QCOMPARE(panel(0)->connectionSettings().connMode, int(ConnSerial));
}

void TestMainWindowSync::conflictOverTheSentRevisionEndsTheSync()
{
    signInDirectly();
    store().setValue("AccountSyncRevision", 4);
    makeWindow();
    m_responder->script(itemsPath, itemsReply({cloudItem(4, otherComputersDocument())}));
    // The service names the very revision the upload was based on: uploading again would only
    // be refused again.
    m_responder->setDefaultReply(conflictReply(4, otherComputersDocument()));
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));

    m_window->ui().acAccountSyncNow->trigger();

    QTRY_VERIFY(idle());
    QTRY_COMPARE(m_answerer->pending(), 0);
    QCOMPARE(m_answerer->messages(), QStringList{"Sync Settings: The settings changed meanwhile."});
    QCOMPARE(m_responder->requestsTo(storePath).size(), 1);
}

void TestMainWindowSync::refusalsReachTheUserOrTheLabel_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QJsonObject>("refusal");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");

    // Refusal bodies with no description, with the service's description, and with a conflict code
    // but no server item.
    const QJsonObject plain{{"type", "sync"}, {"status", false}};
    const QJsonObject described{
        {"type", "sync"}, {"status", false}, {"description", "Sync is off for this account."}};
    // A conflict without the server's item is an ordinary refusal.
    const QJsonObject bareConflict{
        {"type", "sync"}, {"status", false}, {"code", "revision_conflict"}};
    QTest::newRow("Sync Now, no description")
        << false << plain << "Sync Settings: Sync failed." << QString();
    QTest::newRow("Sync Now, the service's description")
        << false << described << "Sync Settings: Sync is off for this account." << QString();
    QTest::newRow("Sync Now, conflict without an item")
        << false << bareConflict << "Sync Settings: Sync failed." << QString();
    QTest::newRow("timer, no description") << true << plain << QString() << "Sync failed.";
    QTest::newRow("timer, the service's description")
        << true << described << QString() << "Sync is off for this account.";
}

void TestMainWindowSync::refusalsReachTheUserOrTheLabel()
{
    QFETCH(bool, silent);
    QFETCH(QJsonObject, refusal);
    QFETCH(QString, box);
    QFETCH(QString, label);
    signInDirectly();
    makeWindow();
    // The fetch itself is refused with 403, so no upload may follow.
    m_responder->script(itemsPath, Reply::json(403, refusal));
    if (!box.isEmpty())
        m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));

    m_window->sync()->startSync(silent);

    QTRY_VERIFY(idle());
    QTRY_COMPARE(m_answerer->pending(), 0);
    // Sync Now shows a box and leaves the label empty; the timer shows no box and puts the text in
    // the label.
    QCOMPARE(m_answerer->messages(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(cloudStatus(), label);
    QCOMPARE(m_responder->requestsTo(storePath).size(), 0);
}

void TestMainWindowSync::expiredTokenIsRefreshedThenTheSyncContinues()
{
    // Signed in earlier, but the access token runs out within 30 s: a refresh comes first.
    QJsonObject expiring = signInReply(QStringLiteral("at-old"));
    // Ten seconds is inside the 30 s margin named above, so the session already counts as signed
    // out.
    expiring.insert("expires_in", 10);
    AccountSession::instance()->applySignInReply(expiring);
    QVERIFY(!AccountSession::instance()->isSignedIn());
    makeWindow();
    m_responder->script(refreshPath, Reply::json(200, signInReply(QStringLiteral("at-2"))));
    m_responder->script(itemsPath, itemsReply({}));
    m_responder->script(storePath, storedReply(1));

    m_window->ui().acAccountSyncNow->trigger();
    // The trigger only starts the refresh. The sync waits for it, so the state is still idle at
    // this point.
    QVERIFY(account()->refreshPending());
    QVERIFY(idle());

    QTRY_COMPARE(cloudStatus(), QStringLiteral("Settings synced"));
    // The refresh sends the refresh token and cid from the earlier sign-in reply; the fetch then
    // uses the new access token.
    QCOMPARE(m_responder->requestsTo(refreshPath).constFirst().json(),
             (QJsonObject{{"refresh_token", "rt-1"}, {"cid", cid}}));
    QCOMPARE(m_responder->requestsTo(itemsPath).constFirst().header("Authorization"),
             QByteArray("Bearer at-2"));
    QCOMPARE(m_responder->requestsTo(storePath).size(), 1);
    QVERIFY(!account()->refreshPending());
    QCOMPARE(m_answerer->messages(), QStringList());
}

void TestMainWindowSync::uploadAfterTheSessionExpiredSendsNothing_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("Sync Now") << false;
    QTest::newRow("timer") << true;
}

void TestMainWindowSync::uploadAfterTheSessionExpiredSendsNothing()
{
    QFETCH(bool, silent);
    signInDirectly();
    makeWindow();
    m_responder->script(itemsPath, itemsReply({}));
    if (!silent)
        m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));

    m_window->sync()->startSync(silent);
    // The access token runs out while the fetch is under way.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(2 * 3600);
    AccountSession::instance()->setClock([later] { return later; });

    QTRY_VERIFY(idle());
    QTRY_COMPARE(m_answerer->pending(), 0);
    QCOMPARE(cloudStatus(), QStringLiteral("Sign in has expired."));
    QCOMPARE(m_answerer->messages(),
             silent ? QStringList() : QStringList{"Sync Settings: Sign in has expired."});
    QCOMPARE(m_responder->requestsTo(storePath).size(), 0);

    // Nothing is stuck: the next sync starts, with a refresh first.
    m_responder->script(refreshPath, Reply::json(200, signInReply(QStringLiteral("at-2"))));
    m_responder->script(itemsPath, itemsReply({}));
    m_responder->script(storePath, storedReply(1));
    // A second sync starts normally, refreshing first because the clock still reads two hours
    // ahead.
    m_window->sync()->startSync(silent);
    QTRY_COMPARE(cloudStatus(), QStringLiteral("Settings synced"));
    QCOMPARE(m_responder->requestsTo(storePath).constFirst().header("Authorization"),
             QByteArray("Bearer at-2"));
}

void TestMainWindowSync::signedOutSyncNowAsksToSignIn()
{
    makeWindow();
    QVERIFY(m_window->ui().acAccountSyncNow->isEnabled());
    QVERIFY(m_window->ui().acAccountSyncSettings->isEnabled());
    // Signed out, Sync Now opens the sign-in dialog instead of syncing; rejecting it leaves no
    // refresh pending.
    m_answerer->push([](QWidget *dialog) {
        QVERIFY(qobject_cast<AccountDialog *>(dialog));
        qobject_cast<AccountDialog *>(dialog)->reject();
    });

    m_window->ui().acAccountSyncNow->trigger();

    QCOMPARE(m_answerer->pending(), 0);
    QVERIFY(idle());
    QVERIFY(!account()->refreshPending());
    // A timer's sync with nobody signed in ends quietly.
    m_window->sync()->startSync(true);
    QVERIFY(idle());
    // No request apart from a probe reached the responder.
    QCOMPARE(ServiceProbe::requestsBesideAProbe(*m_responder), 0);
    QCOMPARE(cloudStatus(), QString());
}

void TestMainWindowSync::autoSyncTimerPeriod_data()
{
    QTest::addColumn<bool>("autoSync");
    QTest::addColumn<QVariant>("minutes");
    QTest::addColumn<int>("intervalMs"); // 0: the timer does not run

    QTest::newRow("off") << false << QVariant(30) << 0;
    // Unset minutes fall back to 30. Stored minutes are held between 5 and 1440, so 2 runs every 5
    // minutes and 5000 runs every 1440.
    QTest::newRow("default 30 minutes") << true << QVariant() << 30 * 60000;
    QTest::newRow("2 minutes runs every 5") << true << QVariant(2) << 5 * 60000;
    QTest::newRow("5000 minutes runs every 1440") << true << QVariant(5000) << 1440 * 60000;
}

void TestMainWindowSync::autoSyncTimerPeriod()
{
    QFETCH(bool, autoSync);
    QFETCH(QVariant, minutes);
    QFETCH(int, intervalMs);
    store().setValue("AccountAutoSync", autoSync);
    if (minutes.isValid())
        store().setValue("AccountAutoSyncIntervalMinutes", minutes);
    makeWindow(); // start-up applies the automatic sync settings, signed in or not

    const QTimer *timer = m_window->sync()->autoSyncTimer();
    QCOMPARE(timer->isActive(), intervalMs > 0);
    if (intervalMs > 0)
        QCOMPARE(timer->interval(), intervalMs);
}

void TestMainWindowSync::syncSettingsDialogRestartsTheTimer()
{
    makeWindow();
    QVERIFY(!m_window->sync()->autoSyncTimer()->isActive());
    m_answerer->push([](QWidget *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Sync Settings"));
        // The dialog's widgets are found by object name; turning auto sync on at 10 minutes and
        // pressing OK must store the setting and restart the timer.
        dialog->findChild<QCheckBox *>("autoSyncBox")->setChecked(true);
        dialog->findChild<QSpinBox *>("autoSyncIntervalBox")->setValue(10);
        dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });

    m_window->ui().acAccountSyncSettings->trigger();

    QCOMPARE(m_answerer->pending(), 0);
    QVERIFY(store().value("AccountAutoSync").toBool());
    // Ten minutes make 10 × 60000 = 600000 ms.
    QCOMPARE(m_window->sync()->autoSyncTimer()->interval(), 10 * 60000);
    QVERIFY(m_window->sync()->autoSyncTimer()->isActive());
}

QTEST_MAIN(TestMainWindowSync)
#include "tst_mainwindowsync.moc"
