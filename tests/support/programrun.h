#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One run of an outside program (a tool, or Veltrix itself) to its end.
struct ProgramRun
{
    bool finished = false; // false: it did not start, or was killed after the time-out
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString error; // why it did not finish

    bool succeeded() const { return finished && exitCode == 0; }
    // For a failed check: the error, the exit code and what the program wrote.
    QByteArray describe() const;

    static ProgramRun run(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment =
                              QProcessEnvironment::systemEnvironment(),
                          int timeoutMs = 60000);
};

// An environment in which Veltrix starts offscreen with its settings in home (a configuration
// folder already chosen, so no first-run dialog) and closes itself after quitAfterMs.
QProcessEnvironment veltrixEnvironment(const QTemporaryDir &home, int quitAfterMs = 700);
