#pragma once

#include <QLoggingCategory>

// Diagnostics of the port panel, quiet by default: every drain slice and trim with its times.
// On when VTX_PANEL_STATS is set, or with QT_LOGGING_RULES="vtx.panel.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPanel)
