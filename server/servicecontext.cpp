/*
 * Builds the shared context, connecting every store to the one database and choosing the mailer's
 * sender domain.
 */
#include "servicecontext.h"

#include <QSysInfo>
#include <QUrl>

namespace {

QString senderDomain(const ServerConfig &cfg)
{
    // Uses the host of the public URL if there is one, and otherwise the machine's host name.
    const QString host = QUrl(cfg.publicUrl).host();
    return host.isEmpty() ? QSysInfo::machineHostName() : host;
}

} // namespace

ServiceContext::ServiceContext(const ServerConfig &cfg, Database &database)
    : config(cfg)
    , db(database)
    , clock(cfg.clockOffsetFile)
    , accounts(database)
    , devices(database)
    , sync(database)
    , quota(database, cfg.upFreeLimit, cfg.downFreeLimit)
    , limits(database)
    , mailer(cfg.mailCommand, senderDomain(cfg))
{
}
