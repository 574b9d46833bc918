/*
 * Runs an outside program to its end with bounded waits, keeping its outputs and why it failed.
 * veltrixEnvironment prepares a home folder and an environment in which Veltrix runs offscreen and
 * quits by itself.
 */
#include "programrun.h"

#include <QSettings>

QByteArray ProgramRun::describe() const
{
    QByteArray text = error.toLocal8Bit();
    text += "\nexit code " + QByteArray::number(exitCode) + "\nstdout:\n" + out + "\nstderr:\n" + err;
    return text;
}

ProgramRun ProgramRun::run(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &environment, int timeoutMs)
{
    ProgramRun result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        result.error = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    // After a time-out the process is killed and reaped, so what it wrote so far can still be read
    // below. exitCode stays -1 unless the program exited normally.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.error = program + QStringLiteral(": did not finish in %1 ms").arg(timeoutMs);
    } else if (process.exitStatus() != QProcess::NormalExit) {
        result.error = program + QStringLiteral(": crashed");
    } else {
        result.finished = true;
        result.exitCode = process.exitCode();
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QProcessEnvironment veltrixEnvironment(const QTemporaryDir &home, int quitAfterMs)
{
    {
        QSettings settings(home.filePath(QStringLiteral("MORVENT/Veltrix.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("CONFIG_FILE_PATH"), home.filePath(QStringLiteral("cfg")));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With XDG_CONFIG_HOME at home, QSettings on Linux looks for MORVENT/Veltrix.conf there, the
    // file written above.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VTX_QUIT_AFTER_MS"), QString::number(quitAfterMs));
    return env;
}
