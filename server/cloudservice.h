#pragma once

#include "serverconfig.h"

// `veltrix-cloud serve`: opens the database, listens, and answers until SIGTERM or SIGINT,
// then lets the requests in progress finish and returns 0.
int runService(const ServerConfig &config);
