#include "panel/panellogging.h"

Q_LOGGING_CATEGORY(lcPanel, "vtx.panel", QtInfoMsg)

const QLoggingCategory &lcPanelStats()
{
    static const QLoggingCategory category(
        "vtx.panel.stats", qEnvironmentVariableIsSet("VTX_PANEL_STATS") ? QtDebugMsg : QtInfoMsg);
    return category;
}
