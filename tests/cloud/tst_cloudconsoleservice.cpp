// The cloud console service against the scripted HTTP responder: what each tick sends, the poll
// slow-down, the watching rules, uploads and their quota, and how commands are filtered,
// checked in the documented order and answered. Ports are recorders standing in for panels.

#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/networkservices.h"
#include "scriptedhttpresponder.h"
#include "serviceprobe.h"
#include "testsettings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using Reply = ScriptedHttpResponder::Reply;

namespace {
const QString cid = QStringLiteral("6571a2b3-1f2e-0001-a09a-0123456789ab");
const QByteArray heartbeatPath = "/api/v3/console/heartbeat";
const QByteArray pollPath = "/api/v3/console/commands/poll";
const QByteArray snapshotPath = "/api/v3/console/ports/snapshot";
const QByteArray eventsPath = "/api/v3/console/events";
const QByteArray refreshPath = "/api/v3/account/token/refresh";

// Expects the id already percent-encoded, the form the service must put into the URL, which is why
// commandIdStaysOnePathSegment passes the encoded id here.
QByteArray resultPath(const QByteArray &encodedId)
{
    return "/api/v3/console/commands/" + encodedId + "/result";
}

// A port that records what the console asked of it and answers as told.
class RecordingPort : public ConsolePort
{
public:
    explicit RecordingPort(const QString &key, QObject *parent = nullptr)
        : ConsolePort(parent)
        , key(key)
    {
    }

    QString portKey() const override { return key; }
    // Only the port key goes into the snapshot, so the ports array in a snapshot upload can be
    // compared exactly.
    QJsonObject snapshot() const override { return {{"port_key", key}}; }
    void setWatched(bool on) override { watched = on; }
    Result remoteSend(const QByteArray &bytes) override
    {
        sent << bytes;
        return answer;
    }
    Result remoteOpen() override
    {
        calls << QStringLiteral("open");
        return answer;
    }
    Result remoteClose() override
    {
        calls << QStringLiteral("close");
        return answer;
    }
    Result remoteSetSerialParameters(const QJsonObject &payload) override
    {
        calls << QStringLiteral("config");
        parameters = payload;
        return answer;
    }

    // key is what portKey reports and what commands must name to reach this port.
    QString key;
    bool watched = false;
    // sent keeps each remoteSend payload in order and calls keeps the names of the other remote
    // calls. answer is returned unchanged by every remote call, so a test sets it before the
    // command arrives.
    QList<QByteArray> sent;
    QStringList calls;
    QJsonObject parameters;
    Result answer;
};

// Builds a command object as the service receives it. The default port key matches the
// RecordingPort made in init, so only rows that name another key miss the port.
QJsonObject command(const QString &id, const QString &name, const QString &session,
                    const QString &port = QStringLiteral("ser-0"),
                    const QJsonObject &payload = {})
{
    return {{"command_id", id},
            {"command", name},
            {"session_id", session},
            {"port_key", port},
            {"payload", payload}};
}

// Starts from a successful console reply and inserts the given fields afterwards, so a caller's
// fields override type or status if present.
QJsonObject reply(const QJsonObject &fields)
{
    QJsonObject object{{"type", "console"}, {"status", true}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}
} // namespace

class TestCloudConsoleService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void enablingSendsHeartbeatAndPollAtOnce();
    void idlePollsSlowDownAndWatchingSpeedsThemUp();
    void notSignedInAsksForARefreshAndSendsNothing();
    void oneNotWatchingKeepsUploadingTwoStop();
    void trafficGoesOutInNumberedBatches();
    void anotherDevicesReplyIsIgnoredWithItsCommands();
    void commandChecks_data();
    void commandChecks();
    void repeatedCommandIdRunsOnce();
    void resultsAreResentTwiceUntilAcknowledged();
    void commandIdStaysOnePathSegment();
    void commandsArriveInAPollReply();
    void quotaStop_data();
    void quotaStop();
    void disablingDropsEverything();
    void startIntervalsFromEnvironment_data();
    void startIntervalsFromEnvironment();

private:
    void signIn();
    void enable(const CloudConsoleService::Intervals &intervals = slowIntervals());
    // Feeds the reply straight to the service instead of scripting a poll, so watching starts
    // without waiting for a network round trip.
    void watch() { m_service->onConsoleResponse(reply({{"watching", true}})); }
    QJsonObject lastResult(const QByteArray &id);
    static CloudConsoleService::Intervals slowIntervals();

    std::unique_ptr<TemporarySettingsHome> m_home;
    std::unique_ptr<ScriptedHttpResponder> m_responder;
    std::unique_ptr<CloudConsoleService> m_service;
    std::unique_ptr<RecordingPort> m_port;
};

CloudConsoleService::Intervals TestCloudConsoleService::slowIntervals()
{
    // Timers that never fire within a test; the test calls the ticks itself.
    CloudConsoleService::Intervals intervals;
    intervals.heartbeatMs = 3600000;
    // An hour or more for every interval; only the test's direct tick calls cause further requests
    // after the first heartbeat and poll.
    intervals.pollMs = {3600000, 3600001, 3600002, 3600003};
    intervals.uploadMs = 3600000;
    intervals.snapshotMs = 3600000;
    return intervals;
}

void TestCloudConsoleService::init()
{
    // The settings home exists before AccountSession reloads, so the session reads and writes only
    // the temporary settings.
    m_home = std::make_unique<TemporarySettingsHome>();
    m_responder = std::make_unique<ScriptedHttpResponder>();
    QVERIFY(m_responder->listen());
    m_responder->setDefaultReply(Reply::json(200, {{"type", "console"}, {"status", true}}));
    // VTX_HOST is set before the reload and before the service is built, so every request reaches
    // the scripted responder; cleanup unsets it.
    qputenv("VTX_HOST", m_responder->baseUrl().toUtf8());
    AccountSession::instance()->reload();
    m_service = std::make_unique<CloudConsoleService>();
    m_service->setCid(cid);
    // A fixed clock makes every event's client_time equal to this value, which
    // trafficGoesOutInNumberedBatches checks.
    m_service->setClockForTests([] { return qint64(1700000000000); });
    m_port = std::make_unique<RecordingPort>(QStringLiteral("ser-0"));
    // The provider reports m_port as the only port, and attachPanel connects it so its
    // consoleTraffic and setWatched reach the service.
    m_service->setPanelProvider([this] { return QList<ConsolePort *>{m_port.get()}; });
    m_service->attachPanel(m_port.get());
}

void TestCloudConsoleService::cleanup()
{
    // The service goes first so no tick can start a request, then the wait lets every request in
    // flight finish before the session is cleared and the responder that answers them is
    // destroyed.
    m_service.reset();
    QTRY_COMPARE(NetworkServices::instance()->pendingRequests(), 0);
    AccountSession::instance()->clear();
    m_port.reset();
    m_responder.reset();
    qunsetenv("VTX_HOST");
    m_home.reset();
}

void TestCloudConsoleService::signIn()
{
    // An access token with an hour left makes the session signed in; "at-1" is the bearer token
    // the heartbeat check expects.
    AccountSession::instance()->applySignInReply(
        {{"access_token", "at-1"}, {"refresh_token", "rt-1"}, {"expires_in", 3600}});
    QVERIFY(AccountSession::instance()->isSignedIn());
}

void TestCloudConsoleService::enable(const CloudConsoleService::Intervals &intervals)
{
    m_service->setIntervalsForTests(intervals);
    m_service->setEnabled(true);
    // The heartbeat and the first poll go out at once.
    QVERIFY(m_responder->waitForRequests(2));
}

QJsonObject TestCloudConsoleService::lastResult(const QByteArray &id)
{
    // Returns the body of the latest result post for the id, or an empty object when none was
    // sent.
    const QList<ScriptedHttpResponder::Request> requests = m_responder->requestsTo(resultPath(id));
    return requests.isEmpty() ? QJsonObject() : requests.constLast().json();
}

void TestCloudConsoleService::enablingSendsHeartbeatAndPollAtOnce()
{
    signIn();
    // The session id exists before enabling and is 32 lowercase hex characters.
    QCOMPARE(m_service->sessionId().size(), 32);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(m_service->sessionId()).hasMatch());
    enable();

    const auto heartbeat = m_responder->requestsTo(heartbeatPath);
    QCOMPARE(heartbeat.size(), 1);
    QCOMPARE(heartbeat.at(0).method, QByteArray("POST"));
    QCOMPARE(heartbeat.at(0).header("Authorization"), QByteArray("Bearer at-1"));
    const QJsonObject body = heartbeat.at(0).json();
    QCOMPARE(body.value("cid").toString(), cid);
    QCOMPARE(body.value("session_id").toString(), m_service->sessionId());
    QCOMPARE(body.value("version").toString(), NetworkServices::clientVersion());
    QVERIFY(!body.value("hostname").toString().isEmpty());

    const auto poll = m_responder->requestsTo(pollPath);
    QCOMPARE(poll.size(), 1);
    QCOMPARE(poll.at(0).method, QByteArray("GET"));
    // The poll carries its parameters in the query string rather than a body: the cid and a limit
    // of 16 commands.
    const QUrlQuery query(QUrl::fromEncoded(poll.at(0).target).query());
    QCOMPARE(query.queryItemValue("cid"), cid);
    QCOMPARE(query.queryItemValue("limit"), QStringLiteral("16"));
    // Enabling again changes nothing.
    m_service->setEnabled(true);
    // Still two requests, so a second setEnabled(true) starts no new heartbeat or poll.
    QCOMPARE(ServiceProbe::requestsBesideAProbe(*m_responder), 2);
}

void TestCloudConsoleService::idlePollsSlowDownAndWatchingSpeedsThemUp()
{
    signIn();
    CloudConsoleService::Intervals intervals = slowIntervals();
    // Short steps so the real poll timer fires within the test; the last step is the one that
    // repeats.
    intervals.pollMs = {100, 200, 300, 400};
    QElapsedTimer clock;
    QList<qint64> arrivals;
    connect(m_responder.get(), &ScriptedHttpResponder::requestReceived, this,
            [&](const ScriptedHttpResponder::Request &request) {
                if (request.path == pollPath)
                    arrivals << clock.elapsed();
            });
    clock.start();
    enable(intervals);
    // Six polls are the immediate one plus five timed waits, the last two both at the final step.
    QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 6, 10000);
    // At once, then after 2 s, 5 s, 10 s and every 30 s (here scaled down). A request can
    // arrive late but never before its time, so each is checked against the sum of the waits.
    const QList<int> expected{100, 200, 300, 400, 400};
    // Each arrival is checked against the running sum with a 10% margin. For example, poll 3 is
    // due after 100 + 200 + 300 = 600 ms and passes at 540 ms or later.
    qint64 due = 0;
    for (int i = 0; i < expected.size(); ++i) {
        due += expected.at(i);
        QVERIFY2(arrivals.at(i + 1) >= due * 9 / 10,
                 qPrintable(QStringLiteral("poll %1 came after %2 ms, due after %3 ms")
                                .arg(i + 1).arg(arrivals.at(i + 1)).arg(due)));
    }
    // The step stops at the last index, 3, instead of growing past the list.
    QCOMPARE(m_service->pollStep(), 3);
    QCOMPARE(m_service->pollInterval(), 400);
    disconnect(m_responder.get(), nullptr, this, nullptr);

    // Watching resets the poll to step 0, the shortest interval.
    watch();
    QCOMPARE(m_service->pollStep(), 0);
    QCOMPARE(m_service->pollInterval(), 100);
    m_service->onPollTick();
    QCOMPARE(m_service->pollInterval(), 100); // no slow-down while watching
}

void TestCloudConsoleService::notSignedInAsksForARefreshAndSendsNothing()
{
    // A stored refresh token but no access token, as after a restart.
    AccountSession::instance()->applySignInReply({{"refresh_token", "rt-9"}, {"expires_in", 0}});
    QVERIFY(!AccountSession::instance()->isSignedIn());
    m_service->setIntervalsForTests(slowIntervals());
    m_service->setEnabled(true);
    // The single request waited for here is the refresh; the heartbeat and poll ticks that follow
    // add nothing.
    QVERIFY(m_responder->waitForRequests(1));
    m_service->onHeartbeatTick();
    m_service->onPollTick();
    QVERIFY(ServiceProbe::settle(*m_responder));
    const auto requests = ServiceProbe::withoutTheProbe(m_responder->requests());
    QCOMPARE(requests.size(), 1); // refreshes are throttled to one per 15 s
    QCOMPARE(requests.at(0).path, refreshPath);
    // The refresh body names the device by its cid.
    QCOMPARE(requests.at(0).json().value("cid").toString(), cid);
}

void TestCloudConsoleService::oneNotWatchingKeepsUploadingTwoStop()
{
    signIn();
    enable();
    QSignalSpy watching(m_service.get(), &CloudConsoleService::watchingChanged);
    // One watching reply flips the state once, marks the port watched, starts uploading and sends
    // a snapshot.
    watch();
    QCOMPARE(watching.size(), 1);
    QVERIFY(m_port->watched);
    QVERIFY(m_service->isUploading());
    QTRY_COMPARE(m_responder->requestsTo(snapshotPath).size(), 1);
    const QJsonObject snapshot = m_responder->requestsTo(snapshotPath).at(0).json();
    QCOMPARE(snapshot.value("cid").toString(), cid);
    QCOMPARE(snapshot.value("session_id").toString(), m_service->sessionId());
    QCOMPARE(snapshot.value("ports").toArray(), (QJsonArray{QJsonObject{{"port_key", "ser-0"}}}));

    // Traffic is queued only while watching, so this line is in the last batch sent below.
    emit m_port->consoleTraffic(QStringLiteral("ser-0"), false, QStringLiteral("one"));
    // A single false reply is not enough to stop.
    m_service->onConsoleResponse(reply({{"watching", false}}));
    QVERIFY(m_service->isWatching());
    QVERIFY(m_service->isUploading());
    m_service->onConsoleResponse(reply({{"watching", true}})); // not two in a row
    m_service->onConsoleResponse(reply({{"watching", false}}));
    QVERIFY(m_service->isWatching());
    m_service->onConsoleResponse(reply({})); // says nothing about watching
    // This is the second false in a row: the empty reply between them neither reset the count nor
    // added to it, so watching stops here.
    m_service->onConsoleResponse(reply({{"watching", false}}));

    QVERIFY(!m_service->isWatching());
    QVERIFY(!m_service->isUploading());
    QVERIFY(!m_port->watched);
    // Two changes in all: on at watch() and off here, carrying false.
    QCOMPARE(watching.size(), 2);
    QCOMPARE(watching.at(1).at(0).toBool(), false);
    // What was queued went out in one last batch.
    QTRY_COMPARE(m_responder->requestsTo(eventsPath).size(), 1);
    const QJsonArray events = m_responder->requestsTo(eventsPath).at(0).json().value("events").toArray();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).toObject().value("payload_text").toString(), QStringLiteral("one"));
    // Traffic is no longer taken.
    emit m_port->consoleTraffic(QStringLiteral("ser-0"), false, QStringLiteral("two"));
    QVERIFY(m_service->queue().isEmpty());
}

void TestCloudConsoleService::trafficGoesOutInNumberedBatches()
{
    signIn();
    enable();
    emit m_port->consoleTraffic(QStringLiteral("ser-0"), false, QStringLiteral("before"));
    QVERIFY(m_service->queue().isEmpty()); // nobody watches yet
    watch();
    for (int i = 0; i < 3; ++i)
        emit m_port->consoleTraffic(QStringLiteral("ser-0"), i == 1, QString(2048, QChar(0x00E9 + i)));
    QCOMPARE(m_service->queue().count(), 3);
    QCOMPARE(m_service->queue().bytes(), 3 * 4096);
    // The test expects the first tick to take two events and the second the remaining one, while
    // the third finds an empty queue.
    m_service->onUploadTick();
    m_service->onUploadTick();
    m_service->onUploadTick(); // nothing left: sends nothing
    QTRY_COMPARE(m_responder->requestsTo(eventsPath).size(), 2);
    // settle makes sure no late third post arrives before the count is read again.
    QVERIFY(ServiceProbe::settle(*m_responder));
    const auto posts = m_responder->requestsTo(eventsPath);
    QCOMPARE(posts.size(), 2);
    const QJsonObject first = posts.at(0).json();
    QCOMPARE(first.value("cid").toString(), cid);
    const QJsonArray one = first.value("events").toArray();
    const QJsonArray two = posts.at(1).json().value("events").toArray();
    QCOMPARE(one.size(), 2);
    QCOMPARE(two.size(), 1);
    // seq starts at 1 and continues across batches, so the second post begins at 3.
    QCOMPARE(one.at(0).toObject().value("seq").toInteger(), 1);
    QCOMPARE(one.at(1).toObject().value("seq").toInteger(), 2);
    QCOMPARE(one.at(1).toObject().value("event_type").toString(), QStringLiteral("tx"));
    QCOMPARE(two.at(0).toObject().value("seq").toInteger(), 3);
    QCOMPARE(two.at(0).toObject().value("client_time").toInteger(), 1700000000000);
    QCOMPARE(two.at(0).toObject().value("port_key").toString(), QStringLiteral("ser-0"));
}

void TestCloudConsoleService::anotherDevicesReplyIsIgnoredWithItsCommands()
{
    signIn();
    enable();
    m_service->setAllowRemoteSend(true);
    const QJsonObject send = command("c1", "send_text", m_service->sessionId(), "ser-0",
                                     {{"text", "AT"}});
    // A reply naming another cid is dropped as a whole: neither its watching flag nor its commands
    // take effect.
    m_service->onConsoleResponse(
        reply({{"cid", "00000000-0000-0001-a00b-000000000000"},
               {"watching", true},
               {"commands", QJsonArray{send}}}));
    QVERIFY(!m_service->isWatching());
    QVERIFY(m_port->sent.isEmpty());
    // Our own cid, or none at all, is accepted.
    m_service->onConsoleResponse(reply({{"cid", cid}, {"commands", QJsonArray{send}}}));
    // The same command, now under our cid, reaches the port as its raw text.
    QCOMPARE(m_port->sent, (QList<QByteArray>{"AT"}));
}

void TestCloudConsoleService::commandChecks_data()
{
    QTest::addColumn<QJsonObject>("cmd");
    QTest::addColumn<bool>("allowSend");
    QTest::addColumn<bool>("allowControl");
    QTest::addColumn<QJsonObject>("portAnswer"); // ok, error_code, message
    QTest::addColumn<QJsonObject>("expected");   // the result body without cid
    QTest::addColumn<QString>("portCall");       // what reached the port
    QTest::addColumn<int>("snapshots");

    // Placeholder for the session id, which is known only at run time; commandChecks swaps it in.
    const QString our = QStringLiteral("{session}");
    const QJsonObject succeeded{{"status", "succeeded"}};
    const QJsonObject portOk{{"ok", true}};

    QTest::newRow("snapshot needs no permission or session")
        << command("c", "request_snapshot", "wrong") << false << false << portOk << succeeded
        << QString() << 1;
    // Remote send is refused even though the session is wrong, so the permission check comes
    // before the session check.
    QTest::newRow("send with remote send off fails before the session check")
        << command("c", "send_text", "wrong", "ser-0", {{"text", "AT"}}) << false << true << portOk
        << QJsonObject{{"status", "failed"}, {"error_code", "permission_denied"},
                       {"message", "remote send is disabled on the device"}}
        << QString() << 0;
    QTest::newRow("hex with remote send off")
        << command("c", "send_hex", our, "ser-0", {{"hex", "41"}}) << false << true << portOk
        << QJsonObject{{"status", "failed"}, {"error_code", "permission_denied"},
                       {"message", "remote send is disabled on the device"}}
        << QString() << 0;
    QTest::newRow("port control off")
        << command("c", "close_port", our) << true << false << portOk
        << QJsonObject{{"status", "failed"}, {"error_code", "permission_denied"},
                       {"message", "remote port control is disabled on the device"}}
        << QString() << 0;
    // An unknown command name fails as internal_error with the name in the message.
    QTest::newRow("unsupported command")
        << command("c", "reboot", our) << true << true << portOk
        << QJsonObject{{"status", "failed"}, {"error_code", "internal_error"},
                       {"message", "unsupported command: reboot"}}
        << QString() << 0;
    // A session mismatch reports only its code, with no message.
    QTest::newRow("wrong session")
        << command("c", "open_port", "0123") << true << true << portOk
        << QJsonObject{{"status", "failed"}, {"error_code", "session_mismatch"}} << QString() << 0;
    // No port reports the key tcpc-5, so the command fails with port_not_found and nothing reaches
    // a port.
    QTest::newRow("unknown port")
        << command("c", "send_text", our, "tcpc-5", {{"text", "AT"}}) << true << false << portOk
        << QJsonObject{{"status", "failed"}, {"error_code", "port_not_found"}} << QString() << 0;
    // The hex "zz" is expected to yield no bytes, which fails as an empty payload before the port
    // is called.
    QTest::newRow("empty hex payload")
        << command("c", "send_hex", our, "ser-0", {{"hex", "zz"}}) << true << false << portOk
        << QJsonObject{{"status", "failed"}, {"error_code", "internal_error"},
                       {"message", "empty payload"}}
        << QString() << 0;
    // The text plus its crlf ending reaches the port, shown in hex by commandChecks.
    QTest::newRow("send")
        << command("c", "send_text", our, "ser-0", {{"text", "AT"}, {"line_ending", "crlf"}})
        << true << false << portOk << succeeded << QStringLiteral("send 41540d0a") << 0;
    // A failing send passes on the port's error code only; the port's message is dropped.
    QTest::newRow("send on a closed port: code only")
        << command("c", "send_hex", our, "ser-0", {{"hex", "01"}}) << true << false
        << QJsonObject{{"ok", false}, {"error_code", "port_closed"}, {"message", "ignored"}}
        << QJsonObject{{"status", "failed"}, {"error_code", "port_closed"}}
        << QStringLiteral("send 01") << 0;
    // Port control commands trigger a snapshot afterwards, even when they fail; send rows expect
    // none.
    QTest::newRow("open, then a snapshot")
        << command("c", "open_port", our) << false << true << portOk << succeeded
        << QStringLiteral("open") << 1;
    QTest::newRow("failed open keeps its message, then a snapshot")
        << command("c", "open_port", our) << false << true
        << QJsonObject{{"ok", false}, {"error_code", "internal_error"}, {"message", "busy"}}
        << QJsonObject{{"status", "failed"}, {"error_code", "internal_error"}, {"message", "busy"}}
        << QStringLiteral("open") << 1;
    QTest::newRow("parameters reach the port")
        << command("c", "set_port_config", our, "ser-0", {{"baud_rate", 115200}}) << false << true
        << portOk << succeeded << QStringLiteral("config") << 1;
}

void TestCloudConsoleService::commandChecks()
{
    QFETCH(QJsonObject, cmd);
    QFETCH(bool, allowSend);
    QFETCH(bool, allowControl);
    QFETCH(QJsonObject, portAnswer);
    QFETCH(QJsonObject, expected);
    QFETCH(QString, portCall);
    QFETCH(int, snapshots);

    signIn();
    enable();
    m_service->setAllowRemoteSend(allowSend);
    m_service->setAllowPortControl(allowControl);
    // The row's portAnswer becomes the Result every remote call returns: ok, error code, message.
    m_port->answer = {portAnswer.value("ok").toBool(), portAnswer.value("error_code").toString(),
                      portAnswer.value("message").toString()};
    // Rows that use the placeholder get the live session id; all others keep the wrong one on
    // purpose.
    if (cmd.value("session_id").toString() == QLatin1String("{session}"))
        cmd.insert("session_id", m_service->sessionId());

    m_service->onConsoleResponse(reply({{"commands", QJsonArray{cmd}}}));

    QTRY_COMPARE(m_responder->requestsTo(resultPath("c")).size(), 1);
    QJsonObject body = lastResult("c");
    // cid is taken out and checked on its own, so the rest of the body can be compared whole with
    // the row.
    QCOMPARE(body.take("cid").toString(), cid);
    QCOMPARE(body, expected);
    QStringList calls = m_port->calls;
    // Sends are appended after the other calls as "send <hex>" so a single string describes
    // everything that reached the port.
    for (const QByteArray &bytes : m_port->sent)
        calls << QStringLiteral("send ") + QString::fromLatin1(bytes.toHex());
    QCOMPARE(calls.join(','), portCall);
    QTRY_COMPARE(m_responder->requestsTo(snapshotPath).size(), snapshots);
    // Nothing acknowledged the result, so it is still pending.
    QCOMPARE(m_service->pendingResults(), 1);
}

void TestCloudConsoleService::repeatedCommandIdRunsOnce()
{
    signIn();
    enable();
    m_service->setAllowRemoteSend(true);
    // Each command's text is its id, so the bytes sent show which command ran.
    const auto send = [this](const QString &id) {
        return command(id, "send_text", m_service->sessionId(), "ser-0", {{"text", id}});
    };
    // "x" twice in one reply and again in the next runs only once.
    m_service->onConsoleResponse(reply({{"commands", QJsonArray{send("x"), send("x")}}}));
    m_service->onConsoleResponse(reply({{"commands", QJsonArray{send("x")}}}));
    QCOMPARE(m_port->sent.size(), 1);
    QJsonArray newer;
    // 128 newer ids are expected to push "x" out of what the service remembers, so it runs again
    // below.
    for (int i = 0; i < 128; ++i)
        newer.append(send(QStringLiteral("n%1").arg(i)));
    m_service->onConsoleResponse(reply({{"commands", newer}}));
    QCOMPARE(m_port->sent.size(), 129);
    m_service->onConsoleResponse(reply({{"commands", QJsonArray{send("x")}}}));
    QCOMPARE(m_port->sent.size(), 130);
    QCOMPARE(m_port->sent.constLast(), QByteArray("x"));
    // An empty id is no command.
    m_service->onConsoleResponse(reply({{"commands", QJsonArray{send(QString())}}}));
    // Still 130: the command with an empty id did not reach the port.
    QCOMPARE(m_port->sent.size(), 130);
}

void TestCloudConsoleService::resultsAreResentTwiceUntilAcknowledged()
{
    signIn();
    enable();
    // An empty session is accepted because request_snapshot skips the session check.
    m_service->onConsoleResponse(reply({{"commands", QJsonArray{command("a", "request_snapshot", ""),
                                                                command("b", "request_snapshot", "")}}}));
    QTRY_COMPARE(m_responder->requestsTo(resultPath("a")).size(), 1);
    QCOMPARE(m_service->pendingResults(), 2);
    // The service received "b".
    m_service->onConsoleResponse(reply({{"command_id", "b"}}));
    // The acknowledgement removes "b" only; "a" is still pending.
    QCOMPARE(m_service->pendingResults(), 1);

    // Four ticks plus the poll sent when enabling make the five polls awaited below.
    for (int tick = 0; tick < 4; ++tick)
        m_service->onPollTick();
    QTRY_COMPARE(m_responder->requestsTo(pollPath).size(), 5);
    QVERIFY(ServiceProbe::settle(*m_responder));
    QCOMPARE(m_responder->requestsTo(resultPath("a")).size(), 3); // first post and two resends
    QCOMPARE(m_responder->requestsTo(resultPath("b")).size(), 1);
    // After its two resends "a" is dropped even though it was never acknowledged.
    QCOMPARE(m_service->pendingResults(), 0);
    const auto posts = m_responder->requestsTo(resultPath("a"));
    // A resend carries the same body as the first post.
    QCOMPARE(posts.at(2).json(), posts.at(0).json());
}

void TestCloudConsoleService::commandIdStaysOnePathSegment()
{
    signIn();
    enable();
    m_service->onConsoleResponse(
        reply({{"commands", QJsonArray{command("../../account/me?x=1#y", "request_snapshot", "")}}}));
    // Slashes, ? , = and # are percent-encoded, so the whole id stays one path segment and the
    // result still goes to the results endpoint.
    QTRY_COMPARE(m_responder->requestsTo(resultPath("..%2F..%2Faccount%2Fme%3Fx%3D1%23y")).size(), 1);
    QTRY_COMPARE(m_responder->requests().size(), 4); // heartbeat, poll, snapshot, result
    // No request left the console paths.
    QCOMPARE(m_responder->requestsTo("/api/v3/account/me").size(), 0);
}

void TestCloudConsoleService::commandsArriveInAPollReply()
{
    signIn();
    m_service->setAllowPortControl(true);
    // The poll reply is scripted before enabling, so the first poll already brings watching and a
    // command.
    m_responder->script(pollPath,
                        Reply::json(200, reply({{"cid", cid},
                                                {"watching", true},
                                                {"commands", QJsonArray{command("p1", "close_port",
                                                                                m_service->sessionId())}}})));
    QSignalSpy watching(m_service.get(), &CloudConsoleService::watchingChanged);
    enable();
    // Watching started from the poll reply alone, and the close command ran.
    QTRY_COMPARE(watching.size(), 1);
    QCOMPARE(m_port->calls, QStringList{QStringLiteral("close")});
    QTRY_COMPARE(m_responder->requestsTo(resultPath("p1")).size(), 1);
    QCOMPARE(lastResult("p1").value("status").toString(), QStringLiteral("succeeded"));
    // One snapshot for the start of watching, one after the port command.
    QTRY_COMPARE(m_responder->requestsTo(snapshotPath).size(), 2);
}

void TestCloudConsoleService::quotaStop_data()
{
    QTest::addColumn<QJsonObject>("quotaReply");
    QTest::addColumn<QJsonObject>("consoleReply");
    QTest::addColumn<bool>("stops");

    // Enforced with a million bytes left; up_remaining in each console reply then replaces that
    // figure.
    const QJsonObject enforced{{"type", "quota"}, {"status", true}, {"enforced", true},
                               {"up", QJsonObject{{"remaining", 1000000}}}};
    const QJsonObject free{{"type", "quota"}, {"status", true}, {"enforced", false},
                           {"up", QJsonObject{{"remaining", 0}}}};
    // 50 queued bytes exceed the 10 left, so the service stops; 100 left is enough.
    QTest::newRow("queued bytes above what remains") << enforced
                                                    << reply({{"up_remaining", 10}}) << true;
    QTest::newRow("enough remains") << enforced << reply({{"up_remaining", 100}}) << false;
    QTest::newRow("quota not enforced") << free << reply({{"up_remaining", 10}}) << false;
    // A refused reply with code quota_exceeded stops the service even when the quota is not
    // enforced.
    QTest::newRow("the service says quota_exceeded")
        << free << QJsonObject{{"type", "console"}, {"status", false}, {"code", "quota_exceeded"}}
        << true;
    QTest::newRow("another refusal is ignored")
        << enforced << QJsonObject{{"type", "console"}, {"status", false}, {"code", "rate_limited"}}
        << false;
}

void TestCloudConsoleService::quotaStop()
{
    QFETCH(QJsonObject, quotaReply);
    QFETCH(QJsonObject, consoleReply);
    QFETCH(bool, stops);

    signIn();
    // The quota is applied before enabling, so the enforced flag is known when the console reply
    // arrives.
    AccountSession::instance()->applyQuotaReply(quotaReply);
    enable();
    watch();
    QSignalSpy stopped(m_service.get(), &CloudConsoleService::stoppedItself);
    m_service->onConsoleResponse(consoleReply);
    // Fifty single-byte characters, so 50 bytes are queued against the remaining figure.
    emit m_port->consoleTraffic(QStringLiteral("ser-0"), false, QString(50, QLatin1Char('q')));
    m_service->onUploadTick();

    QCOMPARE(m_service->isEnabled(), !stops);
    QCOMPARE(stopped.size(), stops ? 1 : 0);
    if (stops) {
        QCOMPARE(stopped.at(0).at(0).toString(),
                 QStringLiteral("Cloud Console stopped: monthly traffic quota used up. Please top "
                                "up to continue."));
        QVERIFY(!m_port->watched);
        QVERIFY(m_service->queue().isEmpty());
    }
    // up_remaining from the console reply is copied into the account quota, while enforced keeps
    // the value from the quota reply.
    if (consoleReply.contains("up_remaining")) {
        QCOMPARE(AccountSession::instance()->quota().upRemaining, consoleReply.value("up_remaining").toInteger());
        QCOMPARE(AccountSession::instance()->quota().enforced, quotaReply.value("enforced").toBool());
    }
    QVERIFY(ServiceProbe::settle(*m_responder));
    // A stopped service uploads nothing, and one that goes on sends its single batch.
    QCOMPARE(m_responder->requestsTo(eventsPath).size(), stops ? 0 : 1);
}

void TestCloudConsoleService::disablingDropsEverything()
{
    signIn();
    enable();
    watch();
    m_service->setAllowRemoteSend(true);
    // Queued traffic and a pending result exist before disabling, so the checks below see them
    // dropped.
    emit m_port->consoleTraffic(QStringLiteral("ser-0"), true, QStringLiteral("queued"));
    m_service->onConsoleResponse(
        reply({{"commands", QJsonArray{command("r", "send_text", m_service->sessionId(), "ser-0",
                                               {{"text", "x"}})}}}));
    QCOMPARE(m_service->pendingResults(), 1);
    QSignalSpy watching(m_service.get(), &CloudConsoleService::watchingChanged);
    m_service->setEnabled(false);
    // Disabling while watching emits a single change.
    QCOMPARE(watching.size(), 1);
    QVERIFY(!m_port->watched);
    QVERIFY(m_service->queue().isEmpty());
    QCOMPARE(m_service->pendingResults(), 0);
    QVERIFY(!m_service->isUploading());
    // Replies are ignored while disabled; ticks send nothing.
    m_service->onConsoleResponse(reply({{"watching", true}}));
    QVERIFY(!m_service->isWatching());
    // Requests started before disabling are allowed to finish before the count is taken.
    QTRY_COMPARE(NetworkServices::instance()->pendingRequests(), 0);
    const int before = int(m_responder->requests().size());
    m_service->onHeartbeatTick();
    m_service->onPollTick();
    QCOMPARE(ServiceProbe::requestsBesideAProbe(*m_responder), before);
    // A port attached now is not watched; the event sequence survives.
    RecordingPort later(QStringLiteral("tcpc-1"));
    later.watched = true;
    // A port attached while the service is not watching gets setWatched(false), clearing the flag
    // set above.
    m_service->attachPanel(&later);
    QVERIFY(!later.watched);
}

void TestCloudConsoleService::startIntervalsFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    // heartbeat, the four poll steps, upload, snapshot
    QTest::addColumn<QList<int>>("expected");

    // A default-constructed Intervals gives the expected values for every row that falls back.
    const CloudConsoleService::Intervals d;
    const QList<int> defaults{d.heartbeatMs, d.pollMs[0], d.pollMs[1], d.pollMs[2], d.pollMs[3],
                              d.uploadMs,    d.snapshotMs};
    // Four values mean heartbeat, poll, upload and snapshot; the single poll value fills all four
    // poll steps.
    const QList<int> fast{500, 200, 200, 200, 200, 2000, 1000};
    QTest::newRow("unset") << QByteArray() << defaults;
    QTest::newRow("four values") << QByteArray("500,200,2000,1000") << fast;
    QTest::newRow("spaces around values") << QByteArray(" 500, 200 ,2000,1000 ") << fast;
    // A wrong count, a word, a zero or a negative number all fall back to the defaults as a whole,
    // not value by value.
    QTest::newRow("three values") << QByteArray("500,200,2000") << defaults;
    QTest::newRow("a word") << QByteArray("500,fast,2000,1000") << defaults;
    QTest::newRow("zero would spin") << QByteArray("500,0,2000,1000") << defaults;
    QTest::newRow("negative") << QByteArray("-1,200,2000,1000") << defaults;
}

void TestCloudConsoleService::startIntervalsFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(QList<int>, expected);

    // A null value means the variable is unset, which differs from setting it to an empty string.
    if (value.isNull())
        qunsetenv("VTX_CONSOLE_INTERVALS_MS");
    else
        qputenv("VTX_CONSOLE_INTERVALS_MS", value);
    const CloudConsoleService::Intervals i = CloudConsoleService::startIntervals();
    // Unset at once so the value cannot reach other tests.
    qunsetenv("VTX_CONSOLE_INTERVALS_MS");
    const QList<int> got{i.heartbeatMs, i.pollMs[0], i.pollMs[1], i.pollMs[2], i.pollMs[3],
                         i.uploadMs,    i.snapshotMs};
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestCloudConsoleService)
#include "tst_cloudconsoleservice.moc"
