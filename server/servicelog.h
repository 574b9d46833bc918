#pragma once

#include <QLoggingCategory>

// The service's own log: start-up, shutdown, relayed registration codes and failures.
// Informational lines are on by default; debug lines only with QT_LOGGING_RULES.
// Nothing secret (passwords, tokens, hashes) is ever written to it.
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
