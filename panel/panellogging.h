#pragma once

#include <QLoggingCategory>

// Diagnostics of the port panel, quiet by default. "vtx.panel.stats" reports every drain slice
// and trim; it is on when VTX_PANEL_STATS is set (or by QT_LOGGING_RULES).
Q_DECLARE_LOGGING_CATEGORY(lcPanel)
Q_DECLARE_LOGGING_CATEGORY(lcPanelStats)
