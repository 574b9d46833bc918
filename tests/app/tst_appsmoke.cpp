#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#ifndef VTX_APP_PATH
#error "VTX_APP_PATH must name the built program"
#endif

// Starts the real program offscreen and lets it close itself through its normal shutdown.
class TestAppSmoke : public QObject
{
    Q_OBJECT
private slots:
    void startsAndClosesCleanly();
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

QTEST_GUILESS_MAIN(TestAppSmoke)
#include "tst_appsmoke.moc"
