/*
 * Defines the cloud category; debug messages stay off by default.
 */
#include "cloud/cloudlog.h"

Q_LOGGING_CATEGORY(lcCloud, "vtx.cloud", QtInfoMsg)
