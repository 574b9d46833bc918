#pragma once

#include <QLoggingCategory>

// Diagnostics of the application shell: start-up, the main window, documents; debug lines are off unless enabled, e.g.
// QT_LOGGING_RULES="vtx.app.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
