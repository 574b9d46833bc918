/*
 * Defines the service log category, with informational messages on by default.
 */
#include "servicelog.h"

Q_LOGGING_CATEGORY(lcCloud, "vtx.cloud", QtInfoMsg)
