#include "codec/stampformatter.h"

#include <QTest>

class tst_StampFormatter : public QObject
{
    Q_OBJECT

private slots:
    void sameTextAsQt_data();
    void sameTextAsQt();
    void everyLetterAsQtReadsIt();
};

void tst_StampFormatter::sameTextAsQt_data()
{
    QTest::addColumn<QString>("pattern");

    QTest::newRow("default receive stamp") << "[Rx][hh:mm:ss.zzz] ";
    QTest::newRow("default send stamp") << "[Tx][hh:mm:ss.zzz] ";
    QTest::newRow("date and time") << "yyyy-MM-dd HH:mm:ss.zzz";
    QTest::newRow("unpadded fields") << "d/M/yy h:m:s";
    QTest::newRow("quoted text") << "'at' hh 'o''clock'";
    QTest::newRow("12-hour clock") << "h:mm AP";
    QTest::newRow("single z") << "ss.z";
    QTest::newRow("two z") << "ss.zz";
    QTest::newRow("long runs") << "hhh mmmm sssss zzzz yyy MMMMM ddddd";
    QTest::newRow("names") << "ddd dddd MMM MMMM";
    QTest::newRow("time zone") << "hh t";
    QTest::newRow("no fields") << "-> ";
    QTest::newRow("empty") << QString();
    QTest::newRow("non-Latin-1 text") << QString::fromUtf8("\xe6\x94\xb6 hh:mm");
}

void tst_StampFormatter::sameTextAsQt()
{
    QFETCH(QString, pattern);
    const StampFormatter formatter(pattern);
    const QList<QDateTime> times{
        QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7, 42)),
        QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0, 0)),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(2026, 10, 25), QTime(12, 30, 1, 100), Qt::UTC),
        QDateTime(QDate(2026, 7, 4), QTime(13, 0, 0, 5), Qt::OffsetFromUTC, 3600),
        QDateTime(),
    };
    for (const QDateTime &time : times)
        QCOMPARE(formatter.format(time), time.toString(pattern));
}

void tst_StampFormatter::everyLetterAsQtReadsIt()
{
    // A letter Qt treats as a field must never be copied as plain text, and the other way round.
    const QDateTime time(QDate(2026, 3, 5), QTime(21, 5, 7, 42));
    for (char16_t letter = u'A'; letter <= u'z'; ++letter) {
        if (!QChar(letter).isLetter())
            continue;
        const QString pattern =
            QString(QChar(letter)) + QStringLiteral("[hh:mm:ss.zzz]") + QString(QChar(letter));
        QCOMPARE(StampFormatter(pattern).format(time), time.toString(pattern));
    }
}

QTEST_GUILESS_MAIN(tst_StampFormatter)
#include "tst_stampformatter.moc"
