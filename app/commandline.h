#pragma once

#include <QString>
#include <QStringList>

// What the program is asked to do by its command line: run (optionally opening one serial port
// in the first panel), print its help or version, or stop with a usage error.
struct CommandLine
{
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    Action action = Action::Run;
    // Run: the serial port panel 0 opens right after start-up; empty for none.
    QString portName;
    // ShowHelp, ShowVersion: the text for standard output. Fail: one line for standard error.
    QString text;

    // arguments[0] is the program. Qt's own options (-platform, -style, ...) must already be
    // taken out (QGuiApplication does that), or they count as unknown.
    static CommandLine parse(const QStringList &arguments);

    // Exit code of a usage error, as getopt-based tools use it.
    static constexpr int UsageErrorExitCode = 2;
};
