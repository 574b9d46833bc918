/*
 * Checks that StampFormatter produces the same text as QDateTime::toString for the same pattern.
 * It covers fixed patterns, every ASCII letter placed around a stamp, and local, UTC, fixed-offset
 * and invalid times. It also checks that LocalClock::at turns milliseconds since the epoch into
 * the same local date, time, offset and zone name as Qt's own conversion, including around
 * summer-time changes. The zone is set through TZ, and cleanup puts it back to UTC0, so results do
 * not depend on the machine's zone.
 */
#include "codec/localclock.h"
#include "codec/stampformatter.h"

#include <QTest>

#include <ctime>

// Qt Test fixture: each slot ending in _data supplies the rows for the slot of the same name
// without that suffix.
class tst_StampFormatter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sameTextAsQt_data();
    void sameTextAsQt();
    void everyLetterAsQtReadsIt();
    void localClockAgreesWithQt_data();
    void localClockAgreesWithQt();
};

namespace {
// A zone with summer time, given as a rule so that no zone database is needed.
const QByteArray CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// A null array removes TZ so the system default applies. Otherwise the rule is stored in TZ. In
// both cases tzset makes the C library reread the zone before the next local-time conversion.
void useZone(const QByteArray &zone)
{
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}
} // namespace

void tst_StampFormatter::initTestCase()
{
    // The rows' times with a fixed offset must not happen to be the machine's local offset.
    useZone("UTC0");
}

void tst_StampFormatter::cleanup()
{
    // localClockAgreesWithQt switches the zone per row, so it is reset after each test run to keep
    // later tests on UTC0.
    useZone("UTC0");
}

void tst_StampFormatter::sameTextAsQt_data()
{
    QTest::addColumn<QString>("pattern");

    QTest::newRow("default receive stamp") << "[Rx][hh:mm:ss.zzz] ";
    QTest::newRow("default send stamp") << "[Tx][hh:mm:ss.zzz] ";
    QTest::newRow("date and time") << "yyyy-MM-dd HH:mm:ss.zzz";
    QTest::newRow("unpadded fields") << "d/M/yy h:m:s";
    // Text in single quotes is copied as it stands, and two quotes in a row give one quote
    // character.
    QTest::newRow("quoted text") << "'at' hh 'o''clock'";
    QTest::newRow("12-hour clock") << "h:mm AP";
    QTest::newRow("single z") << "ss.z";
    QTest::newRow("two z") << "ss.zz";
    // Runs longer than a field's widest form must be split into fields exactly as Qt splits them.
    QTest::newRow("long runs") << "hhh mmmm sssss zzzz yyy MMMMM ddddd";
    QTest::newRow("names") << "ddd dddd MMM MMMM";
    QTest::newRow("time zone") << "hh t";
    QTest::newRow("no fields") << "-> ";
    // A null QString, so both formatters are compared on a pattern with no characters at all.
    QTest::newRow("empty") << QString();
    QTest::newRow("non-Latin-1 text") << QString::fromUtf8("\xe6\x94\xb6 hh:mm");
}

void tst_StampFormatter::sameTextAsQt()
{
    QFETCH(QString, pattern);
    const StampFormatter formatter(pattern);
    // The first three are local times under UTC0, then come a UTC time and one fixed an hour ahead
    // of UTC. The default QDateTime is invalid, and its output must also match Qt's.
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
    // The isLetter check skips the six punctuation characters between 'Z' and 'a'. For 'h', for
    // example, the pattern is h[hh:mm:ss.zzz]h.
    for (char16_t letter = u'A'; letter <= u'z'; ++letter) {
        if (!QChar(letter).isLetter())
            continue;
        const QString pattern =
            QString(QChar(letter)) + QStringLiteral("[hh:mm:ss.zzz]") + QString(QChar(letter));
        QCOMPARE(StampFormatter(pattern).format(time), time.toString(pattern));
    }
}

void tst_StampFormatter::localClockAgreesWithQt_data()
{
    // Instants stamped one after the other, in milliseconds from the first; the clock must
    // give each the date, clock time, offset and zone name of a local time.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QList<qint64>>("steps");
    // These steps are added to starts at 00:59 UTC. 60000 lands on 01:00 UTC exactly, with one
    // millisecond on either side, and the last step is an hour later.
    const QList<qint64> aroundTheChange{0, 1, 59999, 60000, 60001, 3600000};
    QTest::newRow("into summer time")
        << CentralEurope << QDateTime(QDate(2026, 3, 29), QTime(0, 59, 0), Qt::UTC)
        << aroundTheChange;
    QTest::newRow("out of summer time")
        << CentralEurope << QDateTime(QDate(2026, 10, 25), QTime(0, 59, 0), Qt::UTC)
        << aroundTheChange;
    // The start is one second past 01:00 UTC. A step of -2000 gives 00:59:59 and -1000 gives
    // 01:00:00, so the instants go back across that minute before moving on by 5 ms.
    QTest::newRow("clock set back")
        << CentralEurope << QDateTime(QDate(2026, 3, 29), QTime(1, 0, 1), Qt::UTC)
        << QList<qint64>{0, -2000, -1000, 5};
    // UTC0 has no summer time. 86400000 ms is exactly one day after the start.
    QTest::newRow("zone without rules")
        << QByteArray("UTC0") << QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC)
        << QList<qint64>{0, 999, 1000, 86400000};
}

void tst_StampFormatter::localClockAgreesWithQt()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, start);
    QFETCH(QList<qint64>, steps);
    useZone(zone);
    // The pattern ends in t, so the zone name shown for each stamp is compared with Qt's text for
    // the expected local time.
    const StampFormatter zoneName(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz t"));
    for (const qint64 step : steps) {
        // Each step is an offset from start, not from the previous step, so negative steps reach
        // earlier instants.
        const qint64 ms = start.toMSecsSinceEpoch() + step;
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        const QDateTime stamped = LocalClock::at(ms);
        // The instant must come back unchanged. Offset, date and time are compared separately, so
        // a failure names the part that differs.
        QCOMPARE(stamped.toMSecsSinceEpoch(), ms);
        QCOMPARE(stamped.offsetFromUtc(), expected.offsetFromUtc());
        QCOMPARE(stamped.date(), expected.date());
        QCOMPARE(stamped.time(), expected.time());
        QCOMPARE(zoneName.format(stamped), expected.toString(zoneName.pattern()));
    }
}

QTEST_GUILESS_MAIN(tst_StampFormatter)
#include "tst_stampformatter.moc"
