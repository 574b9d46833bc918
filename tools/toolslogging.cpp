/*
 * Defines the toolbox logging category, with messages from info severity upward enabled by
 * default.
 */
#include "tools/toolslogging.h"

Q_LOGGING_CATEGORY(lcTools, "vtx.tools", QtInfoMsg)
