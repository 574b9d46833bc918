#pragma once

#include "serverconfig.h"

namespace httplib { class Server; }
struct ServiceContext;

// `veltrix-cloud serve`: opens the database, listens, and answers until SIGTERM or SIGINT,
// then lets the requests in progress finish and returns 0.
int runService(const ServerConfig &config);

// Limits, time-outs, default headers, every route and the typed refusals of the HTTP layer.
// The fuzz target drives the same set-up in process.
void setUpServiceHandlers(httplib::Server &server, ServiceContext &ctx);
