/*
 * Tests the settings-sync helpers and the sync settings dialog. The pure helpers cover several
 * jobs: choosing how to reconcile a cloud revision with the local one, clamping the auto-sync
 * interval, picking the settings item out of a cloud item list, and recognising sync replies. The
 * stored sync point and the dialog's loading and saving of preferences go through QSettings.
 * init() creates a fresh TemporarySettingsHome for each test function and cleanup() destroys it,
 * so values written by one test never reach the next.
 */
#include "cloud/settingssync.h"
#include "cloud/syncsettingsdialog.h"
#include "testsettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using SettingsSync::Resolution;
// Registers Resolution with the meta-type system so QTest::addColumn<Resolution> and QFETCH can
// carry it in data rows.
Q_DECLARE_METATYPE(Resolution)

namespace {

// Opens the same store the code under test writes to, so tests can plant or read raw keys such as
// AccountSyncRevision directly.
QSettings store()
{
    return QSettings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
}

// Builds a cloud item with the three fields the tests rely on: findSettingsItem matches on
// namespace and item_key, and revisionOf reads revision.
QJsonObject item(const QString &nameSpace, const QString &key, int revision)
{
    return {{"namespace", nameSpace}, {"item_key", key}, {"revision", revision}};
}

} // namespace

class TestSettingsSync : public QObject
{
    Q_OBJECT
private slots:
    // The settings home is replaced before every test function; resetting it in cleanup tears it
    // down before the next init builds a new one.
    void init() { m_home = std::make_unique<TemporarySettingsHome>(); }
    void cleanup() { m_home.reset(); }

    void resolutionByRevision_data();
    void resolutionByRevision();
    void intervalIsClamped_data();
    void intervalIsClamped();
    void settingsItemAmongOthers();
    void syncRepliesByType_data();
    void syncRepliesByType();
    void syncPointIsStored();
    void dialogShowsAndStoresThePreferences();
    void dialogCancelChangesNothing();

private:
    std::unique_ptr<TemporarySettingsHome> m_home;
};

void TestSettingsSync::resolutionByRevision_data()
{
    QTest::addColumn<int>("cloud");
    QTest::addColumn<int>("local");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<Resolution>("resolution");

    // A cloud revision of 0 or below gives UploadAsFirst whatever the local revision or the silent
    // flag; the rows use 0 with local 5 and -3 with silent set.
    QTest::newRow("no cloud revision yet") << 0 << 5 << false << Resolution::UploadAsFirst;
    QTest::newRow("negative cloud revision") << -3 << 0 << true << Resolution::UploadAsFirst;
    QTest::newRow("equal revision uploads without asking")
        << 4 << 4 << false << Resolution::UploadOverCloud;
    QTest::newRow("equal revision, timer") << 4 << 4 << true << Resolution::UploadOverCloud;
    // When the revisions differ, a manual sync (silent false) returns AskUser, both for cloud 7
    // against local 4 and for cloud 1 against local 0.
    QTest::newRow("newer cloud, manual asks") << 7 << 4 << false << Resolution::AskUser;
    QTest::newRow("never synced here, manual asks") << 1 << 0 << false << Resolution::AskUser;
    // A timer-driven sync (silent true) returns LeaveForManualSync on a mismatch in either
    // direction: 7 against 4 and 2 against 4.
    QTest::newRow("newer cloud, timer waits") << 7 << 4 << true << Resolution::LeaveForManualSync;
    QTest::newRow("older cloud, timer waits") << 2 << 4 << true << Resolution::LeaveForManualSync;
}

void TestSettingsSync::resolutionByRevision()
{
    QFETCH(int, cloud);
    QFETCH(int, local);
    QFETCH(bool, silent);
    QFETCH(Resolution, resolution);
    QCOMPARE(SettingsSync::resolve(cloud, local, silent), resolution);
}

void TestSettingsSync::intervalIsClamped_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");

    // Stored minutes are clamped into 5..1440: 2 and 0 rise to 5, 30 is kept, and 5000 falls to
    // 1440.
    QTest::newRow("2 runs every 5") << 2 << 5;
    QTest::newRow("0 runs every 5") << 0 << 5;
    QTest::newRow("30 as stored") << 30 << 30;
    QTest::newRow("5000 runs every 1440") << 5000 << 1440;
}

void TestSettingsSync::intervalIsClamped()
{
    QFETCH(int, stored);
    QFETCH(int, used);
    QCOMPARE(SettingsSync::clampedIntervalMinutes(stored), used);
}

void TestSettingsSync::settingsItemAmongOthers()
{
    // The leading 5 is not an object and must be skipped. Two entries match namespace
    // settings.session with key default, and the expected revision 3 shows that the first match in
    // array order wins.
    const QJsonArray items{
        5, item("settings.session", "other", 1), item("settings.other", "default", 2),
        item("settings.session", "default", 3), item("settings.session", "default", 4)};
    const std::optional<QJsonObject> found = SettingsSync::findSettingsItem(items);
    QVERIFY(found);
    QCOMPARE(SettingsSync::revisionOf(*found), 3);
    // Namespace matching is case-sensitive, so Settings.Session is not found. An item with no
    // revision field reads as revision 0.
    QVERIFY(!SettingsSync::findSettingsItem(QJsonArray{item("Settings.Session", "default", 1)}));
    QCOMPARE(SettingsSync::revisionOf(QJsonObject{{"namespace", "settings.session"}}), 0);
}

void TestSettingsSync::syncRepliesByType_data()
{
    QTest::addColumn<QJsonValue>("type");
    QTest::addColumn<bool>("sync");

    QTest::newRow("sync") << QJsonValue("sync") << true;
    // The type comparison ignores surrounding spaces and letter case, so " Sync " counts as a sync
    // reply.
    QTest::newRow("spaced and upper case") << QJsonValue(" Sync ") << true;
    QTest::newRow("account") << QJsonValue("account") << false;
    QTest::newRow("missing") << QJsonValue() << false;
}

void TestSettingsSync::syncRepliesByType()
{
    QFETCH(QJsonValue, type);
    QFETCH(bool, sync);
    QJsonObject reply{{"status", true}};
    // A null value in the row means the type key is left out of the reply entirely, which tests
    // the missing-key case rather than a stored null.
    if (!type.isNull())
        reply.insert("type", type);
    QCOMPARE(SettingsSync::isSyncReply(reply), sync);
}

void TestSettingsSync::syncPointIsStored()
{
    // In a fresh settings home, no stored revision reads as 0 and no last-sync time reads as an
    // invalid QDateTime.
    QCOMPARE(SettingsSync::syncedRevision(), 0);
    QVERIFY(!SettingsSync::lastSyncAt().isValid());
    const QDateTime when(QDate(2026, 3, 1), QTime(12, 30), Qt::UTC);
    SettingsSync::storeSyncPoint(9, when);
    // The revision lands under AccountSyncRevision. The time must come back equal and still in
    // UTC, not converted to local time.
    QCOMPARE(store().value("AccountSyncRevision").toInt(), 9);
    QCOMPARE(SettingsSync::lastSyncAt(), when);
    QCOMPARE(SettingsSync::lastSyncAt().timeSpec(), Qt::UTC);
}

void TestSettingsSync::dialogShowsAndStoresThePreferences()
{
    // Planting 2 directly bypasses the dialog's range; the spin box still shows 5, which checks
    // that the dialog clamps the value when loading.
    store().setValue("AccountAutoSyncIntervalMinutes", 2); // stored by hand
    SyncSettingsDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Sync Settings"));
    auto *history = dialog.findChild<QCheckBox *>("syncSendHistoryBox");
    auto *autoSync = dialog.findChild<QCheckBox *>("autoSyncBox");
    auto *interval = dialog.findChild<QSpinBox *>("autoSyncIntervalBox");
    QVERIFY(history && autoSync && interval);
    QCOMPARE(history->text(), QStringLiteral("Sync send history"));
    QCOMPARE(autoSync->text(), QStringLiteral("Sync automatically"));
    QVERIFY(!history->isChecked());
    QVERIFY(!autoSync->isChecked());
    QCOMPARE(interval->minimum(), 5);
    QCOMPARE(interval->maximum(), 1440);
    QCOMPARE(interval->suffix(), QStringLiteral(" min"));
    QCOMPARE(interval->value(), 5);
    // With auto-sync unchecked the interval box starts disabled; checking autoSync must enable it.
    QVERIFY(!interval->isEnabled());

    history->setChecked(true);
    autoSync->setChecked(true);
    QVERIFY(interval->isEnabled());
    interval->setValue(90);
    // Clicking OK must accept the dialog and persist all three preferences, which are read back
    // here through readPreferences.
    dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const SettingsSync::Preferences stored = SettingsSync::readPreferences();
    QVERIFY(stored.syncSendHistory);
    QVERIFY(stored.autoSync);
    QCOMPARE(stored.intervalMinutes, 90);
}

void TestSettingsSync::dialogCancelChangesNothing()
{
    SyncSettingsDialog dialog;
    dialog.findChild<QCheckBox *>("autoSyncBox")->setChecked(true);
    dialog.findChild<QSpinBox *>("autoSyncIntervalBox")->setValue(60);
    dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Cancel)->click();

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // After Cancel, none of the three preference keys may exist in the store, even though the
    // check box and spin box were changed.
    for (const char *key :
         {"AccountSyncSendHistory", "AccountAutoSync", "AccountAutoSyncIntervalMinutes"})
        QVERIFY2(!store().contains(QLatin1String(key)), key);
}

QTEST_MAIN(TestSettingsSync)
#include "tst_settingssync.moc"
