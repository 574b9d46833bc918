/*
 * Table-driven checks of the log naming functions. expandTimePattern fills time placeholders from
 * a given QDateTime, and expandLogFileName additionally puts a sanitised port name into %S.
 * expandTimePatternNow and the two-argument expandLogFileName use the current clock, and
 * defaultLogFilePath gives the home-folder pattern that a default FormatSetting carries. Each
 * _data slot adds rows that its test slot fetches and compares.
 */
#include "logging/lognaming.h"
#include "settings/formatsetting.h"

#include <QDir>
#include <QTest>

namespace {

// Builds a local QDateTime from its parts; the millisecond part gives %z and %e digits to show.
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

class TestLogNaming : public QObject
{
    Q_OBJECT

private slots:
    void expandTimePattern_data();
    void expandTimePattern();
    void expandLogFileName_data();
    void expandLogFileName();
    void expandTimePatternNowUsesTheClock();
    void defaultLogFilePath();
};

void TestLogNaming::expandTimePattern_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // A single-digit hour, minute and second plus 42 ms test zero padding: 9 becomes 09, 42
    // becomes 042.
    const QDateTime morning = at(2026, 3, 5, 9, 5, 7, 42);
    QTest::newRow("default stamp at 09:05:07.042")
        << morning << QStringLiteral("[%h:%m:%s.%z] ") << QStringLiteral("[09:05:07.042] ");
    QTest::newRow("%e gives the same digits as %z")
        << morning << QStringLiteral("%e|%z") << QStringLiteral("042|042");
    QTest::newRow("pattern without placeholders is unchanged")
        << morning << QStringLiteral("plain text.log") << QStringLiteral("plain text.log");
    // The first % stays as plain text and the %Y after it expands, so the result keeps exactly one
    // percent sign in front of the year.
    QTest::newRow("two percent signs before Y keep one")
        << morning << QStringLiteral("%%Y") << QStringLiteral("%2026");
    // %y is the two-digit year; %M and %D are the zero-padded month and day.
    QTest::newRow("every date placeholder")
        << morning << QStringLiteral("%Y-%y-%M-%D") << QStringLiteral("2026-26-03-05");
    // 23:59:58.999 would show a 12-hour clock or any rounding of the milliseconds.
    QTest::newRow("afternoon hour is 24-hour")
        << at(2026, 12, 31, 23, 59, 58, 999) << QStringLiteral("%h%m%s%z")
        << QStringLiteral("235958999");
    QTest::newRow("placeholder replaced at every occurrence")
        << morning << QStringLiteral("%h-%h-%h") << QStringLiteral("09-09-09");
    // Unknown letters after % and a lone trailing % are copied unchanged, so the pattern loses no
    // characters.
    QTest::newRow("other percent sequences pass through")
        << morning << QStringLiteral("%x %H %d %") << QStringLiteral("%x %H %d %");
    // Placeholders are case-sensitive: %S is left for expandLogFileName, while %s is the seconds.
    QTest::newRow("%S is not a time placeholder")
        << morning << QStringLiteral("%S-%s") << QStringLiteral("%S-07");
    // The date must come from the argument, not from the clock at the time of the call.
    QTest::newRow("date comes with the stamped time, not with today")
        << at(2001, 1, 2, 23, 59, 59, 990) << QStringLiteral("%Y%M%D %h:%m")
        << QStringLiteral("20010102 23:59");
    // Placeholders next to non-ASCII characters still expand, and the surrounding characters come
    // through unchanged.
    QTest::newRow("non-ASCII text around placeholders")
        << morning << QStringLiteral("日志 %h时") << QStringLiteral("日志 09时");
}

void TestLogNaming::expandTimePattern()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    // The :: prefix calls the free function instead of this slot of the same name.
    QCOMPARE(::expandTimePattern(time, pattern), expected);
}

void TestLogNaming::expandLogFileName_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default name for port K on 5 March 2026")
        << QStringLiteral("/logs/vtx_%S-%Y%M%D.log") << QStringLiteral("K")
        << QStringLiteral("/logs/vtx_K-20260305.log");
    // %S gets the port name and %s the seconds, 07, in the same pattern without either replacing
    // the other.
    QTest::newRow("%S and %s never collide")
        << QStringLiteral("%S_%s") << QStringLiteral("COM3") << QStringLiteral("COM3_07");
    QTest::newRow("port name replaced at every occurrence")
        << QStringLiteral("%S/%S.log") << QStringLiteral("ttyUSB0")
        << QStringLiteral("ttyUSB0/ttyUSB0.log");
    // The inserted port name is not expanded again: the %Y inside it stays literal.
    QTest::newRow("placeholders inside the port name stay as they are")
        << QStringLiteral("x_%S.log") << QStringLiteral("a%Yb") << QStringLiteral("x_a%Yb.log");
    // Slashes in the port name become underscores, so /tmp/ttyV0 turns into _tmp_ttyV0 and the
    // file stays directly in /logs.
    QTest::newRow("a device path as port name stays one file name")
        << QStringLiteral("/logs/vtx_%S.log") << QStringLiteral("/tmp/ttyV0")
        << QStringLiteral("/logs/vtx__tmp_ttyV0.log");
    // A port name of .. becomes __, so it can never act as a parent-folder step.
    QTest::newRow("a port name cannot climb out of the log folder")
        << QStringLiteral("/logs/%S/x.log") << QStringLiteral("..")
        << QStringLiteral("/logs/__/x.log");
    // Backslashes become underscores as well; dots that are not a whole path step stay as they
    // are.
    QTest::newRow("backslashes in the port name are no separators either")
        << QStringLiteral("/logs/%S.log") << QStringLiteral("..\\..\\evil")
        << QStringLiteral("/logs/.._.._evil.log");
    // Colons are kept, so host:port names appear in the file name unchanged.
    QTest::newRow("TCP server address keeps its colon")
        << QStringLiteral("%S.log") << QStringLiteral("0.0.0.0:6000")
        << QStringLiteral("0.0.0.0:6000.log");
    // An empty port name removes %S; the rest of the pattern still expands.
    QTest::newRow("empty port name")
        << QStringLiteral("vtx_%S-%D.log") << QString() << QStringLiteral("vtx_-05.log");
}

void TestLogNaming::expandLogFileName()
{
    QFETCH(QString, pattern);
    QFETCH(QString, portName);
    QFETCH(QString, expected);
    // Every row uses the same time, 09:05:07.042 on day 5, so the expected names can spell out its
    // digits.
    QCOMPARE(::expandLogFileName(pattern, portName, at(2026, 3, 5, 9, 5, 7, 42)), expected);
}

// Reads the date before and after the clock-based calls and accepts either value, so a run that
// crosses midnight still passes; the two-argument expandLogFileName is expected to use the current
// date too.
void TestLogNaming::expandTimePatternNowUsesTheClock()
{
    const QString pattern = QStringLiteral("%Y%M%D");
    const QString before = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString now = expandTimePatternNow(pattern);
    const QString fileName = ::expandLogFileName(QStringLiteral("%S-%Y%M%D"), QStringLiteral("P"));
    const QString after = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QVERIFY2(now == before || now == after, qPrintable(now));
    QVERIFY2(fileName == QStringLiteral("P-") + before || fileName == QStringLiteral("P-") + after,
             qPrintable(fileName));
}

void TestLogNaming::defaultLogFilePath()
{
    // The default is the unexpanded pattern vtx_%S-%Y%M%D.log in the home folder.
    const QString expected = QDir(QDir::homePath()).filePath(QStringLiteral("vtx_%S-%Y%M%D.log"));
    QCOMPARE(::defaultLogFilePath(), expected);
    // A newly constructed FormatSetting must carry that same default as its LogFilePath.
    QCOMPARE(FormatSetting().LogFilePath, ::defaultLogFilePath());
}

QTEST_GUILESS_MAIN(TestLogNaming)
#include "tst_lognaming.moc"
