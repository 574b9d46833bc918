/*
 * Defines the vtx.settings logging category, enabling info messages and above by default.
 */
#include "settings/settingslogging.h"

Q_LOGGING_CATEGORY(lcSettings, "vtx.settings", QtInfoMsg)
