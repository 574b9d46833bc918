/*
 * Builds the JSON objects that account replies carry: a public view of a user, and a sign-in reply
 * that wraps newly issued tokens together with that user.
 */
#include "accountreplies.h"

namespace AccountReplies {

// Only id, email, username and confirmed are sent; the password hash, purchased bytes and creation
// time stay on the server.
QJsonObject user(const UserRecord &u)
{
    return QJsonObject{{QStringLiteral("id"), u.id},
                       {QStringLiteral("email"), u.email},
                       {QStringLiteral("username"), u.username},
                       {QStringLiteral("confirmed"), u.confirmed}};
}

QJsonObject signIn(const UserRecord &u, const IssuedTokens &tokens)
{
    // expires_in is in seconds: an access lifetime of 900 000 ms would be sent as 900.
    return QJsonObject{{QStringLiteral("access_token"), tokens.accessToken},
                       {QStringLiteral("refresh_token"), tokens.refreshToken},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("expires_in"), AccountStore::kAccessLifetimeMs / 1000},
                       {QStringLiteral("user"), user(u)}};
}

} // namespace AccountReplies
