#pragma once

#include <QLoggingCategory>

// Diagnostics of session files and the last-used store; debug lines are off unless enabled, e.g.
// QT_LOGGING_RULES="vtx.settings.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
