#pragma once

#include <QLoggingCategory>

// Diagnostics of transports: opening, sending, peers; debug lines are off unless enabled, e.g.
// QT_LOGGING_RULES="vtx.connection.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcConnection)
