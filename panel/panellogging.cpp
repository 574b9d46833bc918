/*
 * Panel logging category, at debug level only when VTX_PANEL_STATS is set.
 */
#include "panel/panellogging.h"

const QLoggingCategory &lcPanel()
{
    static const QLoggingCategory category(
        "vtx.panel", qEnvironmentVariableIsSet("VTX_PANEL_STATS") ? QtDebugMsg : QtInfoMsg);
    return category;
}
