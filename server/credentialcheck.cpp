#include "credentialcheck.h"

#include "apireply.h"
#include "secrets.h"
#include "servicecontext.h"

namespace {
constexpr qint64 kWindowMs = 15 * 60 * 1000;
// Guesses at one account from one address. Counted per address as well, so that guessing
// from one place locks out that place and not the account's owner signing in elsewhere.
constexpr int kPerEmailAndAddress = 10;
// Guesses at one account from anywhere: bounds guessing spread over many addresses.
constexpr int kPerEmail = 100;
constexpr int kPerAddress = 50;
} // namespace

std::optional<UserRecord> checkCredentials(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                           const QString &email, const QString &password)
{
    const QString type = QStringLiteral("account");
    const QString address = AccountStore::normalizeEmail(email);
    const QString from = Api::clientAddress(ctx, req);
    const QString bucketName = address.left(320); // a bucket key stays short whatever was typed
    if (!Api::withinLimit(ctx, res, type, QStringLiteral("login-ip:") + from, kPerAddress, kWindowMs)
        || !Api::withinLimit(ctx, res, type, QStringLiteral("login:") + bucketName + QLatin1Char('|') + from, kPerEmailAndAddress, kWindowMs)
        || !Api::withinLimit(ctx, res, type, QStringLiteral("login-all:") + bucketName, kPerEmail, kWindowMs))
        return std::nullopt;

    const std::optional<UserRecord> user = address.isEmpty() ? std::nullopt : ctx.accounts.userByEmail(address);
    bool matches = false;
    if (user)
        matches = Secrets::verifyPassword(user->passwordHash, password);
    else
        Secrets::verifyDummyPassword(password);
    if (!matches) {
        Api::fail(res, 401, type, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong e-mail address or password."));
        return std::nullopt;
    }
    if (!user->confirmed) {
        Api::fail(res, 403, type, QStringLiteral("account_pending_review"),
                  QStringLiteral("Your account waits for approval by the administrator of this service."));
        return std::nullopt;
    }
    return user;
}
