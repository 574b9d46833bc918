#pragma once

#include "accountstore.h"

#include <httplib.h>

#include <optional>

struct ServiceContext;

// Sign-in as the desktop and the browser both do it: rate limits per e-mail and per address,
// one answer for an unknown e-mail and a wrong password, and accounts awaiting approval held
// back. Answers the refusal itself.
std::optional<UserRecord> checkCredentials(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                           const QString &email, const QString &password);
