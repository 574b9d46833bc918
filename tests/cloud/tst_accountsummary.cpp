/*
 * Checks how AccountSummary turns byte counts and an account's user JSON plus quota into text,
 * using data-driven rows. formatBytes rows pin where each unit starts and how many decimals are
 * shown. html rows compare the whole rendered table, once with a quota that is not yet valid and
 * once with a filled-in quota. This shows how the table changes from the loading row to the
 * per-month traffic rows. The same rows also cover escaping, the confirmation status and the
 * literal placeholder text.
 */
#include "cloud/accountsummary.h"

#include <QtTest>

class TestAccountSummary : public QObject
{
    Q_OBJECT
private slots:
    void formatBytes_data();
    void formatBytes();
    void html_data();
    void html();
};

void TestAccountSummary::formatBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Rows pin the unit switch: 1023 stays in bytes with no decimal, 1024 becomes 1.0 KB, and 1536
    // is 1.5 × 1024 so one decimal is kept; 2048 × 1024³ still prints in GB, so GB is the largest
    // unit.
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("below 1024 in bytes") << qint64(1023) << "1023 B";
    QTest::newRow("1024 is 1.0 KB") << qint64(1024) << "1.0 KB";
    QTest::newRow("one decimal") << qint64(1536) << "1.5 KB";
    QTest::newRow("MB") << qint64(100) * 1024 * 1024 << "100.0 MB";
    QTest::newRow("GB stays GB above 1024 GB") << qint64(2048) * 1024 * 1024 * 1024 << "2048.0 GB";
}

void TestAccountSummary::formatBytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(AccountSummary::formatBytes(bytes), text);
}

void TestAccountSummary::html_data()
{
    QTest::addColumn<QJsonObject>("user");
    QTest::addColumn<bool>("quotaKnown");
    QTest::addColumn<QString>("html");

    // QString::arg with several arguments substitutes in one pass, so the second row's username
    // "%1" stays literal in the expected text instead of being replaced by the status; the row
    // thus checks that html also leaves it untouched.
    const QString head = QStringLiteral("<table><tr><td align=right>Email:</td><td>%1</td></tr>"
                                        "<tr><td align=right>Username:</td><td>%2</td></tr>"
                                        "<tr><td align=right>Status:</td><td>%3</td></tr>");
    // The first row has an email with & and a username with angle brackets, which must come out as
    // entities, and confirmed true gives "Confirmed"; the second row has no confirmed key and
    // expects "Pending review".
    QTest::newRow("before the quota arrives, names escaped")
        << QJsonObject{{"email", "a&b@x.org"}, {"username", "<ann>"}, {"confirmed", true}} << false
        << head.arg("a&amp;b@x.org", "&lt;ann&gt;", "Confirmed") +
               "<tr><td align=right>Cloud traffic:</td><td>Loading…</td></tr></table>";
    QTest::newRow("with the quota, not confirmed")
        << QJsonObject{{"email", "ann@x.org"}, {"username", "%1"}} << true
        << head.arg("ann@x.org", "%1", "Pending review") +
               "<tr><td align=right>Monitor this month:</td><td>1.0 KB / 100.0 MB</td></tr>"
               "<tr><td align=right>Send this month:</td><td>12 B / 1.0 GB</td></tr>"
               "<tr><td align=right>Top-up balance:</td><td>0 B</td></tr></table>";
}

void TestAccountSummary::html()
{
    QFETCH(QJsonObject, user);
    QFETCH(bool, quotaKnown);
    QFETCH(QString, html);
    // When quotaKnown is false the quota keeps its constructed values, which the first row expects
    // to render as the single Loading… traffic row.
    AccountSession::Quota quota;
    if (quotaKnown) {
        quota.valid = true;
        // Worked values for the second row: upUsed 1024 prints as 1.0 KB against 100 × 1024² =
        // 100.0 MB on the Monitor row, and downUsed 12 prints as 12 B against 1024³ = 1.0 GB on
        // the Send row; the top-up balance is left unset and shows 0 B.
        quota.upUsed = 1024;
        quota.upFreeLimit = 100 * 1024 * 1024;
        quota.downUsed = 12;
        quota.downFreeLimit = 1024 * 1024 * 1024;
    }
    QCOMPARE(AccountSummary::html(user, quota), html);
}

QTEST_GUILESS_MAIN(TestAccountSummary)
#include "tst_accountsummary.moc"
