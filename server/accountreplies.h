#pragma once

#include "accountstore.h"

#include <QJsonObject>

// Reply pieces shared by the desktop's and the browser's account routes.
namespace AccountReplies {

QJsonObject user(const UserRecord &user);
QJsonObject signIn(const UserRecord &user, const IssuedTokens &tokens);

} // namespace AccountReplies
