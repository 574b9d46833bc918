/*
 * Defines the lcApp logging category under the name "vtx.app".
 */
#include "app/applogging.h"

Q_LOGGING_CATEGORY(lcApp, "vtx.app", QtInfoMsg)
