#pragma once

#include "accountstore.h"

#include <QJsonObject>

#include <httplib.h>

#include <optional>

struct ServiceContext;

// Sign-in as the desktop and the browser both do it: rate limits per e-mail and per address,
// one answer for an unknown e-mail and a wrong password, and accounts awaiting approval held
// back. Answers the refusal itself.
std::optional<UserRecord> checkCredentials(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                           const QString &email, const QString &password);

// Registration with an e-mailed code as the desktop and the browser both do it: registration
// mode, field checks, rate limit, the code's tries and expiry. Returns the new account when it may
// sign in at once; answers every refusal (including "account_pending_review") itself.
std::optional<UserRecord> registerWithCode(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                           const QJsonObject &body);
