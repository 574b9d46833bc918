// The desktop's cloud side when the service dies under it: veltrix-cloud is killed (SIGKILL)
// while the console uploads a watched panel's traffic, and again with a settings request sent and
// not yet answered, then started again on the same address and database. The panel keeps working
// throughout, the console reports nothing and carries on by itself at its next ticks, a sync
// started during the outage or cut off by the kill fails as a transport failure of the "sync"
// domain, and the next sync succeeds.
#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"
#include "cloud/settingsdocument.h"
#include "cloud/settingssync.h"
#include "connection/connectionsettings.h"
#include "panel/panelconsole.h"
#include "panel/serialportwidget.h"

#include "cloudserviceprocess.h"
#include "consolerig.h"
#include "serialpanelrig.h"
#include "testsettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

using Reply = CloudServiceProcess::Reply;

class tst_DesktopFaults : public QObject
{
    Q_OBJECT
private slots:
    void consoleAndSyncComeBackAfterTheServiceWasKilled();

private:
    Reply browser(const QByteArray &method, const QString &path);
    // Reads the device's traffic as the browser does until text shows up.
    bool browserSees(const QString &text, int timeoutMs);
    void sendStoreSettings(int baseRevision);
    // Waits for the reply of a store sent before, or for the "sync" domain's failure.
    QJsonObject syncOutcome(QSignalSpy &replies, QSignalSpy &errors);
    QJsonObject storeSettings(int baseRevision);

    std::unique_ptr<CloudServiceProcess> m_service;
    CloudServiceProcess::Headers m_browser;
    QString m_cid;
    qint64 m_cursor = 0;
};

namespace {
// Bytes that arrived on connections to this local TCP port and were not read yet, from the
// kernel's table (IPv4 loopback): a request waiting in a frozen program's sockets.
qint64 unreadBytesOnPort(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    qint64 unread = 0;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> local = fields.at(1).split(':');
        const QList<QByteArray> queues = fields.at(4).split(':');
        const bool established = fields.at(3) == "01"; // a listener counts its backlog there
        if (established && local.size() == 2 && queues.size() == 2
            && local.at(1).toUInt(nullptr, 16) == port)
            unread += queues.at(1).toLongLong(nullptr, 16);
    }
    return unread;
}

const QString kEmail = QStringLiteral("owner@example.org");
const QString kPassword = QStringLiteral("owner's password");
} // namespace

Reply tst_DesktopFaults::browser(const QByteArray &method, const QString &path)
{
    return m_service->call(method, path, {}, {}, m_browser);
}

bool tst_DesktopFaults::browserSees(const QString &text, int timeoutMs)
{
    QString seen;
    return QTest::qWaitFor([&] {
        const Reply r = browser("GET", QStringLiteral("/api/v3/web/devices/%1/traffic?after=%2").arg(m_cid).arg(m_cursor));
        for (const QJsonValue &e : r.json.value(QLatin1String("events")).toArray())
            seen += e.toObject().value(QLatin1String("payload_text")).toString();
        m_cursor = qMax(m_cursor, qint64(r.json.value(QLatin1String("cursor")).toDouble()));
        return seen.contains(text);
    }, timeoutMs);
}

void tst_DesktopFaults::sendStoreSettings(int baseRevision)
{
    const SettingsDocument::Origin origin{m_cid, DeviceIdentity::deviceName(), NetworkServices::clientVersion()};
    NetworkServices::instance()->storeSyncItem(AccountSession::instance()->accessToken(), SettingsSync::itemNamespace(),
                                               SettingsSync::itemKey(), baseRevision,
                                               SettingsDocument::build(SyncedSettings{}, origin, true));
}

QJsonObject tst_DesktopFaults::storeSettings(int baseRevision)
{
    NetworkServices *net = NetworkServices::instance();
    QSignalSpy replies(net, &NetworkServices::syncResponse);
    QSignalSpy errors(net, &NetworkServices::networkError);
    sendStoreSettings(baseRevision);
    return syncOutcome(replies, errors);
}

QJsonObject tst_DesktopFaults::syncOutcome(QSignalSpy &replies, QSignalSpy &errors)
{
    // The console's own failures come through the same signal; only this domain counts here.
    const auto syncError = [&]() -> const QList<QVariant> * {
        for (const QList<QVariant> &e : errors) {
            if (e.at(0).toString() == QLatin1String("sync"))
                return &e;
        }
        return nullptr;
    };
    if (!QTest::qWaitFor([&] { return !replies.isEmpty() || syncError(); }, 20000))
        return {{QStringLiteral("timed_out"), true}};
    if (const QList<QVariant> *e = syncError())
        return {{QStringLiteral("network_error"), e->at(0).toString()}, {QStringLiteral("message"), e->at(1).toString()}};
    return replies.first().first().toJsonObject();
}

void tst_DesktopFaults::consoleAndSyncComeBackAfterTheServiceWasKilled()
{
    VTX_REQUIRE_SOCAT();
    TemporarySettingsHome settingsHome;
    m_service = std::make_unique<CloudServiceProcess>(QStringLiteral(VTX_CLOUD_BINARY));
    QVERIFY(m_service->start());
    const quint16 port = m_service->port();
    qputenv("VTX_HOST", m_service->baseUrl().toString(QUrl::StripTrailingSlash).toUtf8());
    m_cid = DeviceIdentity::ensureCid();
    QVERIFY(m_service->addUser(kEmail, QStringLiteral("owner"), kPassword));

    // Signed in and bound, as the app does it.
    NetworkServices *net = NetworkServices::instance();
    QVERIFY(!ConsoleRig::signInAndBind(kEmail, kPassword, m_cid).isEmpty());

    // A panel on the device's pseudo-terminal, the console watching it for a browser.
    SerialPanelRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.pty.error()));
    SerialPortWidget &panel = *rig.panel;
    QSerialPort &device = rig.device;

    CloudConsoleService console;
    ConsoleRig::attachWithShortTimers(console, m_cid, panel);
    console.setEnabled(true);
    QSignalSpy stopped(&console, &CloudConsoleService::stoppedItself);

    m_browser = ConsoleRig::browserSession(*m_service, kEmail, kPassword);
    QVERIFY(QTest::qWaitFor([&] {
        browser("GET", QStringLiteral("/api/v3/web/devices/") + m_cid);
        return console.isWatching();
    }, 15000));
    device.write("before the kill\r\n");
    QVERIFY(browserSees(QStringLiteral("before the kill"), 20000));
    const QJsonObject first = storeSettings(0);
    QVERIFY2(first.value(QLatin1String("status")).toBool(), QJsonDocument(first).toJson().constData());
    const int revision = first.value(QLatin1String("item")).toObject().value(QLatin1String("revision")).toInt();

    // Killed while the console uploads every 200 ms.
    const qint64 rxBefore = panel.rxCount();
    ::kill(pid_t(m_service->processId()), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isRunning(), 10000);

    // The panel keeps receiving; the console stays on and says nothing.
    const QByteArray outage = "during the outage\r\n";
    device.write(outage);
    QTRY_COMPARE_WITH_TIMEOUT(qint64(panel.rxCount()), rxBefore + outage.size(), 10000);
    QVERIFY(panel.isOpen());
    // A few of the console's ticks run into the closed port.
    QSignalSpy consoleErrors(net, &NetworkServices::networkError);
    QVERIFY(QTest::qWaitFor([&] {
        for (const QList<QVariant> &e : consoleErrors) {
            if (e.at(0).toString() == QLatin1String("console"))
                return true;
        }
        return false;
    }, 10000));
    QVERIFY(console.isEnabled());
    QCOMPARE(stopped.size(), 0);

    // A sync now fails as a transport failure of its domain.
    const QJsonObject failed = storeSettings(revision);
    QCOMPARE(failed.value(QLatin1String("network_error")).toString(), QStringLiteral("sync"));
    QVERIFY(!failed.value(QLatin1String("message")).toString().isEmpty());

    // The service comes back on the same address with the same database: the device, still
    // connected, comes back by itself and its traffic reaches the browser again.
    const auto lastSeen = [&] {
        const QJsonArray list = browser("GET", QStringLiteral("/api/v3/web/devices")).json.value(QLatin1String("devices")).toArray();
        return list.isEmpty() ? -1.0 : list.first().toObject().value(QLatin1String("last_seen")).toDouble();
    };
    QVERIFY(m_service->start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)}));
    QCOMPARE(m_service->port(), port);
    const double seenBeforeRestart = lastSeen();
    QVERIFY(seenBeforeRestart > 0);
    QVERIFY(QTest::qWaitFor([&] {
        browser("GET", QStringLiteral("/api/v3/web/devices/") + m_cid); // the page stays open
        return lastSeen() > seenBeforeRestart;
    }, 15000));
    device.write("after the restart\r\n");
    QVERIFY(browserSees(QStringLiteral("after the restart"), 20000));
    QVERIFY(console.isEnabled());
    QCOMPARE(stopped.size(), 0);

    // The next sync stores on top of the revision stored before the kill.
    const QJsonObject next = storeSettings(revision);
    QVERIFY2(next.value(QLatin1String("status")).toBool(), QJsonDocument(next).toJson().constData());
    QCOMPARE(next.value(QLatin1String("item")).toObject().value(QLatin1String("revision")).toInt(), revision + 1);

    // Killed with a store sent and unanswered: the service is frozen first, so the request sits
    // in its socket when it dies (the console is off, so nothing else is waiting there).
    console.setEnabled(false);
    QVERIFY(QTest::qWaitFor([&] { return unreadBytesOnPort(port) == 0; }, 5000));
    ::kill(pid_t(m_service->processId()), SIGSTOP);
    QSignalSpy inFlightReplies(net, &NetworkServices::syncResponse);
    QSignalSpy inFlightErrors(net, &NetworkServices::networkError);
    sendStoreSettings(revision + 1);
    QVERIFY(QTest::qWaitFor([&] { return unreadBytesOnPort(port) > 0; }, 10000));
    ::kill(pid_t(m_service->processId()), SIGKILL);
    const QJsonObject cutOff = syncOutcome(inFlightReplies, inFlightErrors);
    QCOMPARE(cutOff.value(QLatin1String("network_error")).toString(), QStringLiteral("sync"));
    QVERIFY(!cutOff.value(QLatin1String("message")).toString().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isRunning(), 10000);
    const qint64 rxBeforeSecondKill = panel.rxCount();
    const QByteArray afterSecondKill = "after the second kill\r\n";
    device.write(afterSecondKill);
    QTRY_COMPARE_WITH_TIMEOUT(qint64(panel.rxCount()), rxBeforeSecondKill + afterSecondKill.size(), 10000);
    QVERIFY(panel.isOpen());

    // Nothing of the cut-off store was kept; the same store goes through after the restart.
    QVERIFY(m_service->start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)}));
    const QJsonObject retried = storeSettings(revision + 1);
    QVERIFY2(retried.value(QLatin1String("status")).toBool(), QJsonDocument(retried).toJson().constData());
    QCOMPARE(retried.value(QLatin1String("item")).toObject().value(QLatin1String("revision")).toInt(), revision + 2);

    panel.closeConnection();
    qunsetenv("VTX_HOST");
    qunsetenv("VTX_EXTRA_PORTS");
    QCOMPARE(m_service->stop(), 0);
}

QTEST_MAIN(tst_DesktopFaults)
#include "tst_desktopfaults.moc"
