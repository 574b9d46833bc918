#pragma once

#include <QLoggingCategory>

// Diagnostics of the log writer: files created, rotated, archived; debug lines are off unless enabled, e.g.
// QT_LOGGING_RULES="vtx.log.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcLog)
