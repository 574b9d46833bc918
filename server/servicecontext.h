#pragma once

#include "accountstore.h"
#include "database.h"
#include "devicestore.h"
#include "mailer.h"
#include "quotastore.h"
#include "ratelimiter.h"
#include "serverconfig.h"
#include "serviceclock.h"
#include "syncstore.h"

// What every request handler reaches: the configuration, the clock and the stores. The stores
// keep no state of their own (it all lives in the database), so one context serves every
// worker thread and every instance sees the same data.
struct ServiceContext
{
    ServiceContext(const ServerConfig &cfg, Database &database);

    ServerConfig config;
    Database &db;
    ServiceClock clock;
    AccountStore accounts;
    DeviceStore devices;
    SyncStore sync;
    QuotaStore quota;
    RateLimiter limits;
    Mailer mailer;

    qint64 now() const { return clock.nowMs(); }
};
