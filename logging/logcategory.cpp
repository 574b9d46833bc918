/*
 * Defines the vtx.log logging category; debug messages are off by default.
 */
#include "logging/logcategory.h"

Q_LOGGING_CATEGORY(lcLog, "vtx.log", QtInfoMsg)
