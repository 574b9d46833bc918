/*
 * Tests the per-account settings sync store of one service process with two accounts, ann and bob,
 * each signed in once in initTestCase. Every write goes through put, which builds the PUT path
 * from namespace and key and adds base_revision only when a base is given. The service accepts a
 * write only when that base equals the stored revision, which is 0 for an item that does not exist
 * yet. The slots run in declaration order and share state: accountsSeeOnlyTheirOwnItems expects
 * the revision-2 item that storeFetchAndConflict left for ann.
 */
#include "cloudserviceprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>

// Settings sync items: revisions, conflicts with the stored item in the reply, concurrent
// writers, names and size limits, and accounts that cannot see each other's items.
class tst_CloudSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storeFetchAndConflict();
    void concurrentWritersOneWins();
    void refusals_data();
    void refusals();
    void accountsSeeOnlyTheirOwnItems();

private:
    CloudServiceProcess::Reply put(const QString &token, const QString &ns, const QString &key, const QJsonValue &base,
                                   const QJsonValue &payload);

    CloudServiceProcess m_service{QStringLiteral(VTX_CLOUD_BINARY)};
    // Bearer tokens for the two accounts, obtained once and reused by every slot.
    QString m_ann;
    QString m_bob;
};

namespace {
const QString kPassword = QStringLiteral("sync password");
const QString kNs = QStringLiteral("settings.session");
const QString kKey = QStringLiteral("default");

// Builds a session-settings payload that differs only in baud rate, so each write can be told
// apart by its number; the checks compare the whole object.
QJsonObject document(int baud)
{
    return {{QStringLiteral("schema"), QStringLiteral("vtx.session-settings")},
            {QStringLiteral("version"), 1},
            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("connection"),
                                                      QJsonObject{{QStringLiteral("serial"), QJsonObject{{QStringLiteral("baud_rate"), baud}}}}}}}};
}
} // namespace

void tst_CloudSync::initTestCase()
{
    QVERIFY(m_service.start());
    QVERIFY(m_service.addUser(QStringLiteral("ann@example.org"), QStringLiteral("ann"), kPassword));
    QVERIFY(m_service.addUser(QStringLiteral("bob@example.org"), QStringLiteral("bob"), kPassword));
    m_ann = m_service.signIn(QStringLiteral("ann@example.org"), kPassword);
    m_bob = m_service.signIn(QStringLiteral("bob@example.org"), kPassword);
    QVERIFY(!m_ann.isEmpty() && !m_bob.isEmpty());
}

CloudServiceProcess::Reply tst_CloudSync::put(const QString &token, const QString &ns, const QString &key, const QJsonValue &base,
                                              const QJsonValue &payload)
{
    QJsonObject body{{QStringLiteral("payload"), payload}};
    // An undefined base leaves base_revision out of the body altogether, which is not the same as
    // sending 0.
    if (!base.isUndefined())
        body.insert(QStringLiteral("base_revision"), base);
    // The namespace and key go into the path exactly as given, so the refusal rows can pass
    // percent-escaped names.
    return m_service.call("PUT", QStringLiteral("/api/v3/sync/items/%1/%2").arg(ns, key), body, token);
}

void tst_CloudSync::storeFetchAndConflict()
{
    // A fresh account lists no items, yet the reply is still 200 and still has type sync.
    const CloudServiceProcess::Reply none = m_service.call("GET", QStringLiteral("/api/v3/sync/items?namespace=") + kNs, {}, m_ann);
    QCOMPARE(none.status, 200);
    QCOMPARE(none.json.value(QStringLiteral("type")).toString(), QStringLiteral("sync"));
    QVERIFY(none.json.value(QStringLiteral("items")).toArray().isEmpty());

    // Base 0 creates the item, which then holds revision 1.
    const CloudServiceProcess::Reply first = put(m_ann, kNs, kKey, 0, document(9600));
    QCOMPARE(first.status, 200);
    const QJsonObject item = first.json.value(QStringLiteral("item")).toObject();
    QCOMPARE(item.value(QStringLiteral("revision")).toInt(), 1);
    QCOMPARE(item.value(QStringLiteral("namespace")).toString(), kNs);
    QCOMPARE(item.value(QStringLiteral("item_key")).toString(), kKey);

    // Base 1 matches the stored revision, so the write is accepted and moves the item to revision
    // 2.
    QCOMPARE(put(m_ann, kNs, kKey, 1, document(115200)).json.value(QStringLiteral("item")).toObject()
                 .value(QStringLiteral("revision")).toInt(), 2);

    // A writer still based on revision 1 (or on nothing) is told what is there now.
    for (const int staleBase : {1, 0}) {
        // Both stale bases, 1 and 0, get 409 with code revision_conflict, and the reply carries
        // the stored revision 2 and its 115200 payload so the client can merge.
        const CloudServiceProcess::Reply conflict = put(m_ann, kNs, kKey, staleBase, document(300));
        QCOMPARE(conflict.status, 409);
        // toBool(true) falls back to true, so a missing status field fails this comparison instead
        // of passing as false.
        QCOMPARE(conflict.json.value(QStringLiteral("status")).toBool(true), false);
        QCOMPARE(conflict.json.value(QStringLiteral("code")).toString(), QStringLiteral("revision_conflict"));
        const QJsonObject server = conflict.json.value(QStringLiteral("server_item")).toObject();
        QCOMPARE(server.value(QStringLiteral("revision")).toInt(), 2);
        QCOMPARE(server.value(QStringLiteral("payload")).toObject(), document(115200));
    }
    // A base revision for an item that does not exist yet conflicts with revision 0.
    const CloudServiceProcess::Reply missing = put(m_ann, kNs, QStringLiteral("other"), 4, document(1));
    QCOMPARE(missing.json.value(QStringLiteral("server_item")).toObject().value(QStringLiteral("revision")).toInt(), 0);

    // An item in another namespace, used to show that the namespace filter leaves it out.
    QVERIFY(put(m_ann, QStringLiteral("notes"), QStringLiteral("a"), 0, QJsonObject{}).json.value(QStringLiteral("status")).toBool());
    const QJsonArray filtered = m_service.call("GET", QStringLiteral("/api/v3/sync/items?namespace=") + kNs, {}, m_ann)
                                    .json.value(QStringLiteral("items")).toArray();
    // The filtered list holds one item, and it has the latest accepted payload; the key other only
    // ever got a conflict, so nothing was stored under it.
    QCOMPARE(filtered.size(), 1);
    QCOMPARE(filtered.at(0).toObject().value(QStringLiteral("payload")).toObject(), document(115200));
    // Without a filter both namespaces are listed: settings.session/default and notes/a make two.
    QCOMPARE(m_service.call("GET", QStringLiteral("/api/v3/sync/items"), {}, m_ann).json.value(QStringLiteral("items")).toArray().size(), 2);
}

void tst_CloudSync::concurrentWritersOneWins()
{
    const QString key = QStringLiteral("race");
    // Creates the item at revision 1, the base that all eight racing writers claim.
    QCOMPARE(put(m_ann, kNs, key, 0, document(1)).status, 200);

    // Eight installations that all read revision 1 store at the same moment.
    QNetworkAccessManager network;
    QList<QNetworkReply *> replies;
    // The requests go through a raw QNetworkAccessManager instead of call(), so all eight are sent
    // before any reply is waited for and can overlap at the server.
    for (int i = 0; i < 8; ++i) {
        QNetworkRequest request(QUrl(m_service.baseUrl().toString() + QStringLiteral("/api/v3/sync/items/%1/%2").arg(kNs, key)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + m_ann.toUtf8());
        // Each payload carries baud 1000 + i, so the stored payload shows which request won.
        const QJsonObject body{{QStringLiteral("base_revision"), 1}, {QStringLiteral("payload"), document(1000 + i)}};
        replies << network.put(request, QJsonDocument(body).toJson());
    }
    for (QNetworkReply *reply : replies)
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
    int won = 0;
    int conflicts = 0;
    int winner = -1;
    // A status other than 200 or 409 counts toward neither total, so it breaks the 1 and 7 checks.
    for (int i = 0; i < replies.size(); ++i) {
        const int status = replies.at(i)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200) {
            ++won;
            winner = i;
        } else if (status == 409) {
            ++conflicts;
        }
        // Each reply is released with deleteLater once its status has been read.
        replies.at(i)->deleteLater();
    }
    QCOMPARE(won, 1);
    QCOMPARE(conflicts, 7);
    const QJsonArray items = m_service.call("GET", QStringLiteral("/api/v3/sync/items?namespace=") + kNs, {}, m_ann)
                                 .json.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &v : items) {
        if (v.toObject().value(QStringLiteral("item_key")).toString() == key) {
            // Exactly one write took effect: the item is at revision 2 and holds the payload of
            // the request that got 200. For example, if index 3 won, the stored baud is 1003.
            QCOMPARE(v.toObject().value(QStringLiteral("revision")).toInt(), 2);
            QCOMPARE(v.toObject().value(QStringLiteral("payload")).toObject(), document(1000 + winner));
        }
    }
}

void tst_CloudSync::refusals_data()
{
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("base");
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expectedCode");
    // %20 is a percent-encoded space in the path, so the namespace contains a space and is refused
    // with invalid_name.
    QTest::newRow("namespace with a space") << "my%20settings" << "default" << QJsonValue(0) << QJsonValue(QJsonObject{}) << 400 << "invalid_name";
    // %27 is a percent-encoded single quote in the key.
    QTest::newRow("key with a quote") << kNs << "a%27b" << QJsonValue(0) << QJsonValue(QJsonObject{}) << 400 << "invalid_name";
    // The names are valid here, so a string payload, or a base revision sent as text in the next
    // row, gives bad_request instead of invalid_name.
    QTest::newRow("payload not an object") << kNs << "p" << QJsonValue(0) << QJsonValue(QStringLiteral("text")) << 400 << "bad_request";
    QTest::newRow("base revision as text") << kNs << "p" << QJsonValue(QStringLiteral("1")) << QJsonValue(QJsonObject{}) << 400 << "bad_request";
    // The blob alone is 256 * 1024 = 262144 characters, and the JSON around it pushes the body
    // past that size, which gives 413.
    QTest::newRow("payload over 256 KiB") << kNs << "big" << QJsonValue(0)
                                          << QJsonValue(QJsonObject{{QStringLiteral("blob"), QString(256 * 1024, QLatin1Char('x'))}})
                                          << 413 << "payload_too_large";
}

void tst_CloudSync::refusals()
{
    QFETCH(QString, ns);
    QFETCH(QString, key);
    QFETCH(QJsonValue, base);
    QFETCH(QJsonValue, payload);
    QFETCH(int, status);
    QFETCH(QString, expectedCode);
    // Every refusal still answers with type sync and a code, so a client can tell which check
    // failed.
    const CloudServiceProcess::Reply r = put(m_ann, ns, key, base, payload);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json.value(QStringLiteral("type")).toString(), QStringLiteral("sync"));
    QCOMPARE(r.json.value(QStringLiteral("code")).toString(), expectedCode);
}

void tst_CloudSync::accountsSeeOnlyTheirOwnItems()
{
    // Bob's first write with base 0 succeeds although ann already has an item under the same
    // namespace and key, so items are kept per account.
    QCOMPARE(put(m_bob, kNs, kKey, 0, document(57600)).status, 200);
    const QJsonArray bobs = m_service.call("GET", QStringLiteral("/api/v3/sync/items"), {}, m_bob).json.value(QStringLiteral("items")).toArray();
    QCOMPARE(bobs.size(), 1);
    QCOMPARE(bobs.at(0).toObject().value(QStringLiteral("payload")).toObject(), document(57600));
    // Ann's item of the same name is untouched and still at her revision.
    const QJsonArray anns = m_service.call("GET", QStringLiteral("/api/v3/sync/items?namespace=") + kNs, {}, m_ann)
                                .json.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &v : anns) {
        if (v.toObject().value(QStringLiteral("item_key")).toString() == kKey)
            QCOMPARE(v.toObject().value(QStringLiteral("payload")).toObject(), document(115200));
    }
    // A request with no token at all is refused with 401.
    QCOMPARE(m_service.call("GET", QStringLiteral("/api/v3/sync/items")).status, 401);
}

QTEST_GUILESS_MAIN(tst_CloudSync)
#include "tst_cloudsync.moc"
