// The cloud console takes its commands and its watching state from the service's replies: a
// service of any version, or a hostile one. Whatever a reply holds, the console must not crash,
// must run a port operation only with the permission the user granted, for this run's session
// and an existing port, must answer every new command exactly once (a typed result waiting for
// the service's acknowledgement), and must tell the panels to report traffic exactly while a
// viewer watches. Uploaded traffic stays within the queue's bound.
//
// Input: one byte of switches (bit 0 remote send allowed, bit 1 port control allowed, bit 2
// the ports refuse what they are asked, bit 3 an enforced upload quota that is nearly used up),
// then JSON: one console reply, or an array of replies handled in order. A command's
// "session_id" of "current" stands for this run's session id.
#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/consoleeventqueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

const QString deviceCid = QStringLiteral("fuzz-cid");

// A port that counts what the console asked of it.
class CountingPort : public ConsolePort
{
public:
    CountingPort(const QString &key, bool refuse)
        : key(key)
        , answer(refuse ? Result::failure(QStringLiteral("port_closed")) : Result::success())
    {
    }

    QString portKey() const override { return key; }
    QJsonObject snapshot() const override { return {{QStringLiteral("port_key"), key}}; }
    void setWatched(bool on) override { watched = on; }
    Result remoteSend(const QByteArray &bytes) override
    {
        if (bytes.isEmpty())
            fail("an empty send reached the port");
        ++sends;
        return answer;
    }
    Result remoteOpen() override { return control(); }
    Result remoteClose() override { return control(); }
    Result remoteSetSerialParameters(const QJsonObject &) override { return control(); }

    Result control()
    {
        ++controls;
        return answer;
    }

    QString key;
    Result answer;
    bool watched = false;
    int sends = 0;
    int controls = 0;
};

// Replaces the "current" session placeholder of every command with the service's session id.
QJsonObject withSession(QJsonObject reply, const QString &sessionId)
{
    QJsonArray commands = reply.value(QLatin1String("commands")).toArray();
    if (commands.isEmpty())
        return reply;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        QJsonObject command = commands.at(i).toObject();
        if (command.value(QLatin1String("session_id")).toString() == QLatin1String("current")) {
            command.insert(QStringLiteral("session_id"), sessionId);
            commands.replace(i, command);
        }
    }
    reply.insert(QStringLiteral("commands"), commands);
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // Nothing may leave the machine: plain http to another host is refused before sending.
    qputenv("VTX_HOST", "http://192.0.2.1:9");
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("veltrix-fuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("veltrix-fuzz"));
    AccountSession *session = AccountSession::instance();
    session->setClock([] { return QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC); });
    session->applySignInReply(QJsonObject{{QStringLiteral("type"), QStringLiteral("account")},
                                          {QStringLiteral("status"), QStringLiteral("ok")},
                                          {QStringLiteral("access_token"), QStringLiteral("a.b.c")},
                                          {QStringLiteral("refresh_token"), QStringLiteral("r")},
                                          {QStringLiteral("expires_in"), 3600}});
    if (!session->isSignedIn())
        fail("not signed in");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t switches = data[0];
    const QJsonDocument input = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    QJsonArray replies;
    if (input.isArray())
        replies = input.array();
    else if (input.isObject())
        replies.append(input.object());
    else
        return 0;

    const bool allowSend = switches & 1;
    const bool allowControl = switches & 2;
    const bool refuse = switches & 4;
    AccountSession::instance()->applyQuotaReply(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("quota")},
        {QStringLiteral("status"), QStringLiteral("ok")},
        {QStringLiteral("enforced"), bool(switches & 8)},
        {QStringLiteral("up"), QJsonObject{{QStringLiteral("remaining"), 64}}}});

    CountingPort serial(QStringLiteral("ser-0"), refuse);
    CountingPort tcp(QStringLiteral("tcp-1"), refuse);
    const QList<CountingPort *> ports{&serial, &tcp};
    {
        CloudConsoleService console;
        CloudConsoleService::Intervals intervals; // timers that never fire during a run
        intervals.heartbeatMs = 3600000;
        intervals.pollMs = {3600000, 3600000, 3600000, 3600000};
        intervals.uploadMs = 3600000;
        intervals.snapshotMs = 3600000;
        console.setIntervalsForTests(intervals);
        console.setClockForTests([] { return qint64(1714564800000); });
        console.setCid(deviceCid);
        console.setPanelProvider([&ports] { return QList<ConsolePort *>(ports.begin(), ports.end()); });
        console.setAllowRemoteSend(allowSend);
        console.setAllowPortControl(allowControl);
        console.setEnabled(true);
        for (CountingPort *port : ports)
            console.attachPanel(port);

        // The results the console must hold until the service acknowledges them.
        QSet<QString> seen;
        QSet<QString> unacknowledged;
        for (const QJsonValue &value : std::as_const(replies)) {
            if (!console.isEnabled())
                break;
            const QJsonObject reply = withSession(value.toObject(), console.sessionId());
            const QString replyCid = reply.value(QLatin1String("cid")).toString();
            const bool forUs = (replyCid.isEmpty() || replyCid == deviceCid) &&
                               reply.value(QLatin1String("status")).toBool();
            const QJsonArray commands = reply.value(QLatin1String("commands")).toArray();
            int mayRun = 0;
            if (forUs) {
                unacknowledged.remove(reply.value(QLatin1String("command_id")).toString());
                for (const QJsonValue &entry : commands) {
                    const QJsonObject command = entry.toObject();
                    const QString id = command.value(QLatin1String("command_id")).toString();
                    if (id.isEmpty() || seen.contains(id))
                        continue;
                    seen.insert(id);
                    unacknowledged.insert(id);
                    const QString key = command.value(QLatin1String("port_key")).toString();
                    if (command.value(QLatin1String("session_id")).toString() ==
                            console.sessionId() &&
                        (key == serial.key || key == tcp.key))
                        ++mayRun;
                }
            }
            const int sendsBefore = serial.sends + tcp.sends;
            const int controlsBefore = serial.controls + tcp.controls;

            console.onConsoleResponse(reply);

            const int sends = serial.sends + tcp.sends - sendsBefore;
            const int controls = serial.controls + tcp.controls - controlsBefore;
            if ((sends && !allowSend) || (controls && !allowControl))
                fail("a port operation ran without its permission");
            if (sends + controls > mayRun)
                fail("a port operation ran for a command of another session or port");
            if (!console.isEnabled()) {
                if (console.pendingResults() != 0 || !console.queue().isEmpty())
                    fail("a stopped console still holds results or traffic");
                break;
            }
            // The repeat filter remembers a bounded number of ids: past it the count is not known.
            if (seen.size() <= 100 && console.pendingResults() != unacknowledged.size())
                fail("a new command did not end in exactly one result");
            for (const CountingPort *port : ports) {
                if (port->watched != console.isWatching())
                    fail("a panel's watched state differs from the console's");
            }

            // Traffic of the panels while watched goes out in bounded batches.
            const QString text = reply.value(QLatin1String("traffic")).toString();
            if (!text.isEmpty()) {
                console.onPortTraffic(serial.key, false, text);
                console.onPortTraffic(tcp.key, true, text);
                if (!console.isWatching() && !console.queue().isEmpty())
                    fail("traffic queued while nobody watches");
                if (console.queue().bytes() > ConsoleEventQueue::MaxQueuedBytes)
                    fail("the traffic queue outgrew its bound");
                console.onUploadTick();
            }
        }
        console.setEnabled(false);
        for (const CountingPort *port : ports) {
            if (port->watched)
                fail("a panel still reports traffic after the console stopped");
        }
    }
    // Refused requests end in queued error signals; let them run before the next input.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
