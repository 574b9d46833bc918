/*
 * Runs the built program as a child process with a temporary home and checks what it leaves in the
 * INI settings store there. startsAndClosesCleanly seeds one value, lets the program run to its
 * own exit, then reads back the window geometry and last-used values. commandLine is data-driven:
 * each row runs the program with or without any display and checks the exit code, standard output
 * and the end of standard error. It also checks that no window geometry was stored. Both tests
 * need VTX_APP_PATH and VTX_VERSION from the build, and the checks below stop compilation without
 * them.
 */
#include "programrun.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#ifndef VTX_APP_PATH
#error "VTX_APP_PATH must name the built program"
#endif
#ifndef VTX_VERSION
#error "VTX_VERSION must give the project's version"
#endif

// Starts the real program offscreen and lets it close itself through its normal shutdown.
class TestAppSmoke : public QObject
{
    Q_OBJECT
private slots:
    void startsAndClosesCleanly();
    void commandLine_data();
    void commandLine();
};

namespace {

// Settings file inside the temporary home; every check in both tests reads or writes this path, so
// the tests only see what the program stores here.
QString storePath(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("MORVENT/Veltrix.conf"));
}

} // namespace

void TestAppSmoke::startsAndClosesCleanly()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QProcessEnvironment env = veltrixEnvironment(home);
    // The temporary QSettings writes its value when it is destroyed at the end of this statement,
    // so the file already holds the baud rate when the program starts.
    QSettings(storePath(home), QSettings::IniFormat)
        .setValue(QStringLiteral("LastBaudrate"), 115200);

    // No arguments, so the program starts its window; describe() supplies the failure text when
    // the run did not succeed.
    const ProgramRun app = ProgramRun::run(QStringLiteral(VTX_APP_PATH), {}, env);
    QVERIFY2(app.succeeded(), app.describe().constData());

    // Opened only after the program has exited, so it reads what the program wrote while shutting
    // down.
    QSettings settings(storePath(home), QSettings::IniFormat);
    // The default 1000 x 800, made smaller where the (offscreen) screen has less room.
    const QSize size = settings.value(QStringLiteral("LAST_WINDOW_SIZE")).toSize();
    QVERIFY2(size.width() > 400 && size.width() <= 1000 && size.height() > 300
                 && size.height() <= 800,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    QVERIFY(settings.contains(QStringLiteral("LAST_WINDOW_POSITION")));
    // The last-used values went through panel 0 and back.
    QCOMPARE(settings.value(QStringLiteral("LastBaudrate")).toInt(), 115200);
    QCOMPARE(settings.value(QStringLiteral("LastConnMode")).toInt(), 0);
}

void TestAppSmoke::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display"); // false: no display of any kind, as over ssh
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("--help needs no display")
        << QStringList{"--help"} << false << 0 << QByteArray("[options] [port]") << QByteArray();
    QTest::newRow("--version needs no display")
        << QStringList{"--version"} << false << 0 << QByteArray("Veltrix " VTX_VERSION "\n")
        << QByteArray();
    QTest::newRow("Qt's own options are not ours")
        << QStringList{"-platform", "offscreen", "--version"} << true << 0
        << QByteArray("Veltrix " VTX_VERSION "\n") << QByteArray();
    // Before, this was taken for a port name and the window started.
    QTest::newRow("unknown option stops with one line")
        << QStringList{"--bogus"} << true << 2 << QByteArray()
        << QByteArray("veltrix: unknown option '--bogus' (veltrix --help lists the options)\n");
    QTest::newRow("unknown option without a display: the same line, no abort")
        << QStringList{"-x", "/dev/ttyS0"} << false << 2 << QByteArray()
        << QByteArray("veltrix: unknown option '-x' (veltrix --help lists the options)\n");
}

void TestAppSmoke::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = veltrixEnvironment(home);
    env.remove(QStringLiteral("VTX_QUIT_AFTER_MS")); // a window that starts shows as a time-out
    // The platform variable is cleared first so that only the display column decides. True forces
    // offscreen; false also drops the X11 and Wayland display variables, so the program finds no
    // display at all.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));

    // A 30000 ms limit; a run that does not end in time fails the finished check below.
    const ProgramRun app = ProgramRun::run(QStringLiteral(VTX_APP_PATH), arguments, env, 30000);
    QVERIFY2(app.finished, app.describe().constData());
    QVERIFY2(app.exitCode == exitCode, app.describe().constData());
    // Expected output that ends in a newline, such as the version line, must match exactly;
    // otherwise it is a fragment, such as the usage text, that may appear anywhere.
    if (out.endsWith('\n'))
        QCOMPARE(app.out, out);
    else
        QVERIFY2(app.out.contains(out), app.describe().constData());
    // An empty expectation leaves standard error unchecked; endsWith lets anything come before the
    // error line.
    if (!err.isEmpty())
        QVERIFY2(app.err.endsWith(err), app.describe().constData());
    // A window that started would have stored its geometry on closing.
    QVERIFY2(!QSettings(storePath(home), QSettings::IniFormat)
                  .contains(QStringLiteral("LAST_WINDOW_SIZE")),
             "the window started");
}

// The test runner itself needs no GUI; only the started program may open a window.
QTEST_GUILESS_MAIN(TestAppSmoke)
#include "tst_appsmoke.moc"
