#pragma once

#include <httplib.h>

struct ServiceContext;

// Each group registers its routes; handlers stay thin: check the request, call the store,
// shape the reply.
void addAccountRoutes(httplib::Server &server, ServiceContext &ctx);
void addSyncRoutes(httplib::Server &server, ServiceContext &ctx);
void addConsoleRoutes(httplib::Server &server, ServiceContext &ctx);
void addWebRoutes(httplib::Server &server, ServiceContext &ctx);
// The browser pages from --web-dir, when one is given.
void addPageRoutes(httplib::Server &server, ServiceContext &ctx);

#include <QJsonObject>

// The quota object of /cloud/quota and of the browser's quota page.
QJsonObject quotaReply(ServiceContext &ctx, qint64 userId);
