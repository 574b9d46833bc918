#pragma once

#include "serverconfig.h"

#include <QStringList>
#include <QTextStream>

// The operator's commands (user, quota, device) that work on the same database as a running
// service. Return the process exit code: 0 done, 1 refused or failed, 2 wrong usage.
int runAdminCommand(const QStringList &words, const ServerConfig &config, QTextStream &in, QTextStream &out,
                    QTextStream &err);
