#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The veltrix-cloud command line: serve, the admin commands and --help.
int runCommandLine(const QStringList &args, const QProcessEnvironment &env);
