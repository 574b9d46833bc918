#pragma once

#include <QLoggingCategory>

// Diagnostics of the toolbox; debug lines are off unless enabled, e.g.
// QT_LOGGING_RULES="vtx.tools.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcTools)
