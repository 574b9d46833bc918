#include <QProcess>
#include <QProcessEnvironment>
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

QString storePath(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("MORVENT/Veltrix.conf"));
}

QProcessEnvironment environmentFor(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VTX_QUIT_AFTER_MS"), QStringLiteral("700"));
    return env;
}

} // namespace

void TestAppSmoke::startsAndClosesCleanly()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    {
        QSettings settings(storePath(home), QSettings::IniFormat);
        settings.setValue(QStringLiteral("CONFIG_FILE_PATH"), home.filePath(QStringLiteral("cfg")));
        settings.setValue(QStringLiteral("LastBaudrate"), 115200);
    }

    QProcess app;
    app.setProcessEnvironment(environmentFor(home));
    app.start(QStringLiteral(VTX_APP_PATH), QStringList());
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));
    QVERIFY2(app.waitForFinished(60000), "the program did not close by itself");
    const QByteArray output = app.readAllStandardError();
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(app.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("closeEvent..."), output.constData());

    QSettings settings(storePath(home), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("LAST_WINDOW_SIZE")).toSize(), QSize(1000, 800));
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
    QProcessEnvironment env = environmentFor(home);
    env.remove(QStringLiteral("VTX_QUIT_AFTER_MS")); // a window that starts shows as a time-out
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VTX_APP_PATH), arguments);
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));
    if (!app.waitForFinished(30000)) {
        app.kill();
        app.waitForFinished();
        QFAIL("the program started instead of answering its command line");
    }
    const QByteArray stdOut = app.readAllStandardOutput();
    const QByteArray stdErr = app.readAllStandardError();
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(app.exitCode() == exitCode, stdErr.constData());
    if (out.endsWith('\n'))
        QCOMPARE(stdOut, out);
    else
        QVERIFY2(stdOut.contains(out), stdOut.constData());
    if (!err.isEmpty())
        QVERIFY2(stdErr.endsWith(err), stdErr.constData());
    QVERIFY2(!stdErr.contains("closeEvent..."), "the window started");
}

QTEST_GUILESS_MAIN(TestAppSmoke)
#include "tst_appsmoke.moc"
