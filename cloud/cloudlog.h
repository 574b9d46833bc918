#pragma once

#include <QLoggingCategory>

// Diagnostics of the cloud client. Debug lines are off unless enabled with
// QT_LOGGING_RULES="vtx.cloud.debug=true"; they carry URLs, never tokens, passwords or bodies.
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
