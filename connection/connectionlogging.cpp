/*
 * Defines the connection logging category, with info messages and above enabled by default.
 */
#include "connection/connectionlogging.h"

Q_LOGGING_CATEGORY(lcConnection, "vtx.connection", QtInfoMsg)
