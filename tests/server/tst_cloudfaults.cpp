#include "cloudserviceprocess.h"
#include "programrun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <functional>
#include <map>

// The service and its database under real faults: killed with SIGKILL while sync items are being
// written, and its database files made unwritable while it runs.
class tst_CloudFaults : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSyncItemsAreWritten();
    void unwritableDatabaseGivesTypedRefusals();
};

namespace {

const QString kPassword = QStringLiteral("faults password");
const QString kEmail = QStringLiteral("ann@example.org");

// A payload that proves itself whole: its sequence number and a digest over both.
QJsonObject payloadFor(int writer, qint64 seq)
{
    const QByteArray blob = QByteArray::number(writer).repeated(1024) + QByteArray::number(seq);
    return {{QStringLiteral("seq"), seq},
            {QStringLiteral("blob"), QString::fromLatin1(blob)},
            {QStringLiteral("digest"), QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toHex())}};
}

bool payloadIsWhole(const QJsonObject &payload)
{
    const QByteArray blob = payload.value(QStringLiteral("blob")).toString().toLatin1();
    return payload.value(QStringLiteral("digest")).toString().toLatin1()
        == QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toHex();
}

QString integrityOf(const QString &path)
{
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                result = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

} // namespace

// Eight installations keep storing their settings, each on top of its last revision; the service
// is killed while their writes are in flight. After a restart on the same database: the file is
// sound, every item a writer was told was stored is there, and every item is one whole write
// (its payload's sequence number is its revision, its digest matches).
void tst_CloudFaults::killedWhileSyncItemsAreWritten()
{
    CloudServiceProcess service{QStringLiteral(VTX_CLOUD_BINARY)};
    QVERIFY(service.start());
    QVERIFY(service.addUser(kEmail, QStringLiteral("ann"), kPassword));
    const QString token = service.signIn(kEmail, kPassword);
    QVERIFY(!token.isEmpty());

    constexpr int kWriters = 8;
    constexpr int kKillAfter = 120; // acknowledged writes before the kill
    QNetworkAccessManager network;
    std::map<int, qint64> acknowledged; // writer -> last revision the service confirmed
    int stored = 0;
    bool killed = false;
    std::function<void(int, qint64)> write = [&](int writer, qint64 base) {
        QNetworkRequest request(QUrl(service.baseUrl().toString() + QStringLiteral("/api/v3/sync/items/faults/writer%1").arg(writer)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        const QJsonObject body{{QStringLiteral("base_revision"), base}, {QStringLiteral("payload"), payloadFor(writer, base + 1)}};
        QNetworkReply *reply = network.put(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, writer, base] {
            reply->deleteLater();
            if (killed || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                return;
            acknowledged[writer] = base + 1;
            if (++stored == kKillAfter) {
                // Mid-stream: the other writers' requests are on their way or being stored.
                killed = true;
                ::kill(pid_t(service.processId()), SIGKILL);
                return;
            }
            write(writer, base + 1);
        });
    };
    for (int w = 0; w < kWriters; ++w)
        write(w, 0);
    QTRY_VERIFY_WITH_TIMEOUT(killed, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!service.isRunning(), 10000);

    const QString databasePath = service.databaseUrl();
    QVERIFY(QFile::exists(databasePath));
    QCOMPARE(integrityOf(databasePath), QStringLiteral("ok"));
    QVERIFY(service.start());
    const QString again = service.signIn(kEmail, kPassword);
    const CloudServiceProcess::Reply list = service.call("GET", QStringLiteral("/api/v3/sync/items?namespace=faults"), {}, again);
    QCOMPARE(list.status, 200);
    std::map<int, QJsonObject> items;
    for (const QJsonValue &v : list.json.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        items[item.value(QStringLiteral("item_key")).toString().mid(6).toInt()] = item;
    }
    for (int w = 0; w < kWriters; ++w) {
        const QByteArray who = "writer " + QByteArray::number(w);
        if (!acknowledged.count(w))
            continue;
        QVERIFY2(items.count(w), QByteArray(who + ": an acknowledged item is gone").constData());
        const QJsonObject item = items[w];
        const qint64 revision = qint64(item.value(QStringLiteral("revision")).toDouble());
        const QJsonObject payload = item.value(QStringLiteral("payload")).toObject();
        // At most the one write that was in flight went through unacknowledged.
        QVERIFY2(revision == acknowledged[w] || revision == acknowledged[w] + 1, who.constData());
        QCOMPARE(qint64(payload.value(QStringLiteral("seq")).toDouble()), revision);
        QVERIFY2(payloadIsWhole(payload), QByteArray(who + ": half-written payload").constData());
    }
    // The service goes on from there.
    const QJsonObject next{{QStringLiteral("base_revision"), items[0].value(QStringLiteral("revision"))},
                           {QStringLiteral("payload"), payloadFor(0, qint64(items[0].value(QStringLiteral("revision")).toDouble()) + 1)}};
    QCOMPARE(service.call("PUT", QStringLiteral("/api/v3/sync/items/faults/writer0"), next, again).status, 200);
    QCOMPARE(service.stop(), 0);
}

// chattr +i makes the files unwritable even for root, and even through the descriptors the
// service already holds. Writes are refused with typed answers, reads go on, the service stays
// up, and once the files are writable again it stores without a restart.
void tst_CloudFaults::unwritableDatabaseGivesTypedRefusals()
{
    CloudServiceProcess service{QStringLiteral(VTX_CLOUD_BINARY)};
    QVERIFY(service.start());
    QVERIFY(service.addUser(kEmail, QStringLiteral("ann"), kPassword));
    CloudServiceProcess::Reply first;
    const QString token = service.signIn(kEmail, kPassword, QStringLiteral("cid-1"), &first);
    const QString refreshToken = first.json.value(QStringLiteral("refresh_token")).toString();
    QVERIFY(!token.isEmpty() && !refreshToken.isEmpty());
    QCOMPARE(service.call("PUT", QStringLiteral("/api/v3/sync/items/faults/before"), {{QStringLiteral("payload"), QJsonObject{}}}, token).status,
             200);

    // The database, its write-ahead log and their folder (so that no new journal can be made
    // beside them). Not the log's index (-shm): SQLite maps it into memory, and a mapped page
    // that cannot be written ends any SQLite program with SIGBUS.
    const QString database = service.databaseUrl();
    const QString folder = QFileInfo(database).absolutePath();
    QStringList files;
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        if (QFile::exists(database + suffix))
            files << database + suffix;
    }
    const auto setImmutable = [&](bool on) {
        return ProgramRun::run(QStringLiteral("chattr"), QStringList{on ? QStringLiteral("+i") : QStringLiteral("-i")} + files
                                                             + QStringList{folder}, QProcessEnvironment::systemEnvironment(), 10000)
            .succeeded();
    };
    if (!setImmutable(true)) {
        setImmutable(false);
        QSKIP("chattr +i is not available here (needs root and a file system with the immutable flag)");
    }
    struct Restore
    {
        std::function<bool(bool)> set;
        ~Restore() { set(false); }
    } restore{setImmutable};

    const auto verifyRefused = [](const CloudServiceProcess::Reply &r, const QString &type) {
        QVERIFY2(r.status >= 400 && r.status != 404, r.body.constData());
        QCOMPARE(r.json.value(QStringLiteral("type")).toString(), type);
        QCOMPARE(r.json.value(QStringLiteral("status")).toBool(true), false);
        QVERIFY(!r.json.value(QStringLiteral("code")).toString().isEmpty());
    };
    verifyRefused(service.call("PUT", QStringLiteral("/api/v3/sync/items/faults/during"), {{QStringLiteral("payload"), QJsonObject{}}}, token),
                  QStringLiteral("sync"));
    // A sign-in whose tokens cannot be stored is refused, not answered with tokens that the
    // service does not know; so is a browser sign-in, and a refresh leaves its token unspent.
    CloudServiceProcess::Reply login;
    service.signIn(kEmail, kPassword, QStringLiteral("cid-2"), &login);
    verifyRefused(login, QStringLiteral("account"));
    verifyRefused(service.call("POST", QStringLiteral("/api/v3/web/login"), {{QStringLiteral("email"), kEmail}, {QStringLiteral("password"), kPassword}},
                               {}, {{"X-Veltrix-Request", "1"}}),
                  QStringLiteral("account"));
    const CloudServiceProcess::Reply refused = service.call("POST", QStringLiteral("/api/v3/account/token/refresh"),
                                                            {{QStringLiteral("refresh_token"), refreshToken}});
    verifyRefused(refused, QStringLiteral("account"));
    QCOMPARE(refused.status, 503);
    // Reading still works.
    const CloudServiceProcess::Reply items = service.call("GET", QStringLiteral("/api/v3/sync/items?namespace=faults"), {}, token);
    QCOMPARE(items.status, 200);
    QCOMPARE(items.json.value(QStringLiteral("items")).toArray().size(), 1);
    QVERIFY(service.isRunning());

    QVERIFY(setImmutable(false));
    // The refresh token that met the fault still works.
    QCOMPARE(service.call("POST", QStringLiteral("/api/v3/account/token/refresh"), {{QStringLiteral("refresh_token"), refreshToken}}).status, 200);
    QCOMPARE(service.call("PUT", QStringLiteral("/api/v3/sync/items/faults/after"), {{QStringLiteral("payload"), QJsonObject{}}}, token).status,
             200);
    QVERIFY(!service.signIn(kEmail, kPassword, QStringLiteral("cid-3")).isEmpty());
    QCOMPARE(service.stop(), 0);
}

QTEST_GUILESS_MAIN(tst_CloudFaults)
#include "tst_cloudfaults.moc"
