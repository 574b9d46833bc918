/*
 * Serves the account HTTP routes: registration with an e-mailed code, password sign-in,
 * refresh-token rotation, sign-out, device binding, the signed-in user and the monthly quota. Each
 * handler reads its JSON body through Api::readBody, checks the input and rate limits, then works
 * through ctx.accounts, ctx.devices, ctx.quota or ctx.mailer and writes either Api::ok or
 * Api::fail into the response. A handler or helper that returns early, or returns an empty
 * optional, has already written its failure reply, so callers only add a reply on success.
 * addAccountRoutes binds the handlers to their paths.
 */
#include "accountreplies.h"
#include "apireply.h"
#include "apiroutes.h"
#include "credentialcheck.h"
#include "secrets.h"
#include "servicecontext.h"
#include "servicelog.h"

#include <QRegularExpression>

namespace {

// The reply type passed to every Api::ok and Api::fail call here; the quota route uses "quota"
// instead.
const QString kType = QStringLiteral("account");
// One hour in milliseconds, 3 600 000, the window of the registration rate limits.
constexpr qint64 kHourMs = 3600 * 1000;

// A missing key or a value that is not a string yields an empty QString, which the checks below
// then refuse.
QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Accepts 1 to 64 UTF-16 units with no control characters: "alice" passes, while "" and "al\nice"
// fail.
bool isPlausibleUsername(const QString &name)
{
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    return !name.isEmpty() && name.size() <= 64 && !control.match(name).hasMatch();
}

// Returns true after writing a 403 reply when registration is Closed, so the caller must stop at
// once.
bool refuseClosed(ServiceContext &ctx, httplib::Response &res)
{
    if (ctx.config.registration != RegistrationMode::Closed)
        return false;
    Api::fail(res, 403, kType, QStringLiteral("registration_closed"), QStringLiteral("Registration is closed on this service."));
    return true;
}

// Mails a fresh registration code; the body is read before the Closed check, so a malformed body
// is answered first.
void registerCode(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!Api::readBody(req, res, kType, &body) || refuseClosed(ctx, res))
        return;
    const QString email = AccountStore::normalizeEmail(str(body, "email"));
    if (!AccountStore::isPlausibleEmail(email)) {
        Api::fail(res, 400, kType, QStringLiteral("invalid_email"), QStringLiteral("Please enter a valid e-mail address."));
        return;
    }
    // Two limits apply per hour: 20 requests from one client address and 5 for one e-mail address,
    // whichever is hit first.
    if (!Api::withinLimit(ctx, res, kType, QStringLiteral("code-ip:") + Api::clientAddress(ctx, req), 20, kHourMs)
        || !Api::withinLimit(ctx, res, kType, QStringLiteral("code:") + email, 5, kHourMs))
        return;
    const QString description = QStringLiteral("A registration code has been sent to %1. It is valid for 15 minutes.").arg(email);
    // An address with an account gets the same answer and no code, so the reply does not tell
    // who has an account here.
    if (ctx.accounts.userByEmail(email)) {
        Api::ok(res, kType, {{QStringLiteral("description"), description}});
        return;
    }
    // Storing the code and mailing it both answer 502 on failure; a stored code whose mail failed
    // is replaced by the next request.
    const QString code = Secrets::newCode();
    QString error;
    if (!ctx.accounts.saveCode(email, code, ctx.now()) || !ctx.mailer.sendRegistrationCode(email, code, &error)) {
        Api::fail(res, 502, kType, QStringLiteral("mail_failed"), QStringLiteral("The code could not be sent. Please try again later."));
        return;
    }
    Api::ok(res, kType, {{QStringLiteral("description"), description}});
}

// Logs without naming the user and sends the shared reply for a sign-in that could not be stored.
void failStoring(httplib::Response &res)
{
    qCWarning(lcCloud) << "account: a sign-in could not be stored in the database";
    Api::failSignInNotStored(res, kType);
}

// Issues a new token pair in a new family for this user and device id; the store keeps at most 128
// characters of cid.
void answerSignIn(ServiceContext &ctx, httplib::Response &res, const UserRecord &user, const QString &cid)
{
    const std::optional<IssuedTokens> tokens = ctx.accounts.issueTokens(user.id, cid, ctx.now());
    if (!tokens) {
        failStoring(res);
        return;
    }
    Api::ok(res, kType, AccountReplies::signIn(user, *tokens));
}

// registerWithCode has written any failure reply itself, so only a returned user is signed in
// here.
void registerAccount(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!Api::readBody(req, res, kType, &body))
        return;
    const std::optional<UserRecord> user = registerWithCode(ctx, req, res, body);
    if (user)
        answerSignIn(ctx, res, *user, str(body, "cid"));
}

// checkCredentials writes its own failure reply, so an empty result needs no further answer.
void login(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!Api::readBody(req, res, kType, &body))
        return;
    const std::optional<UserRecord> user = checkCredentials(ctx, req, res, str(body, "email"), str(body, "password"));
    if (!user)
        return;
    answerSignIn(ctx, res, *user, str(body, "cid"));
}

void refresh(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!Api::readBody(req, res, kType, &body))
        return;
    // At most 600 refresh calls per client address in 15 minutes (900 000 ms).
    if (!Api::withinLimit(ctx, res, kType, QStringLiteral("refresh-ip:") + Api::clientAddress(ctx, req), 600, 15 * 60 * 1000))
        return;
    IssuedTokens tokens;
    qint64 userId = 0;
    // Unknown, Expired, Reused, Failed or Rotated; only Rotated fills tokens and userId.
    const RefreshOutcome outcome = ctx.accounts.refresh(str(body, "refresh_token"), ctx.now(), &tokens, &userId);
    if (outcome == RefreshOutcome::Reused)
        qCInfo(lcCloud) << "account: a spent refresh token was presented again; its sign-in was revoked";
    if (outcome == RefreshOutcome::Failed) {
        failStoring(res);
        return;
    }
    // Every outcome but Rotated, and a Rotated user who no longer exists, ends in 401; only Reused
    // gets its own error code so the client can tell a revoked sign-in apart.
    const std::optional<UserRecord> user = outcome == RefreshOutcome::Rotated ? ctx.accounts.userById(userId) : std::nullopt;
    if (!user) {
        Api::fail(res, 401, kType,
                  outcome == RefreshOutcome::Reused ? QStringLiteral("refresh_token_reused") : QStringLiteral("invalid_refresh_token"),
                  QStringLiteral("Sign in has expired. Please sign in again."));
        return;
    }
    Api::ok(res, kType, AccountReplies::signIn(*user, tokens));
}

// Answers "Signed out." whether or not either token was known; both revocations skip empty tokens.
void logout(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    QJsonObject body;
    if (!Api::readBody(req, res, kType, &body))
        return;
    // Both the refresh token's family and the bearer token's family are revoked, so sign-out holds
    // even when only one of the two is sent.
    ctx.accounts.revokeFamilyOfRefreshToken(str(body, "refresh_token"));
    ctx.accounts.revokeAccessToken(Api::bearerToken(req));
    Api::ok(res, kType, {{QStringLiteral("description"), QStringLiteral("Signed out.")}});
}

void bindDevice(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    // The bearer check comes first; when it fails it has answered, and the body is not read.
    const std::optional<qint64> user = Api::requireBearer(ctx, req, res, kType);
    QJsonObject body;
    if (!user || !Api::readBody(req, res, kType, &body))
        return;
    const QString cid = str(body, "cid");
    if (!Api::isPlausibleCid(cid)) {
        Api::fail(res, 400, kType, QStringLiteral("device_invalid_cid"), QStringLiteral("This computer has no valid device id."));
        return;
    }
    // Bound replies with the cid and the name sent; OtherAccount answers 409 when the device id
    // belongs to a different user.
    switch (ctx.devices.bind(*user, cid, str(body, "device_name"), str(body, "client_version"), ctx.now())) {
    case BindOutcome::Bound:
        Api::ok(res, kType, {{QStringLiteral("cid"), cid}, {QStringLiteral("device_name"), str(body, "device_name")}});
        return;
    case BindOutcome::OtherAccount:
        Api::fail(res, 409, kType, QStringLiteral("device_bound_to_other_account"),
                  QStringLiteral("This computer is linked to another account."));
        return;
    case BindOutcome::Failed:
        Api::fail(res, 500, kType, QStringLiteral("internal_error"), QStringLiteral("The device could not be linked."));
        return;
    }
}

void me(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<qint64> userId = Api::requireBearer(ctx, req, res, kType);
    if (!userId)
        return;
    // A token that is still valid for a deleted user is answered as unauthorized.
    const std::optional<UserRecord> user = ctx.accounts.userById(*userId);
    if (!user) {
        Api::fail(res, 401, kType, QStringLiteral("unauthorized"), QStringLiteral("Please sign in again."));
        return;
    }
    Api::ok(res, kType, {{QStringLiteral("user"), AccountReplies::user(*user)}});
}

void quota(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res);

} // namespace

// Validates the registration fields, checks the e-mailed code and creates the user; returns the
// user only when registration is Open and the account is usable at once, otherwise writes the
// failure reply and returns nothing.
std::optional<UserRecord> registerWithCode(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res,
                                           const QJsonObject &body)
{
    if (refuseClosed(ctx, res))
        return std::nullopt;
    const QString email = AccountStore::normalizeEmail(str(body, "email"));
    // The username and code are trimmed, the password is not; the e-mail is trimmed and
    // lower-cased.
    const QString username = str(body, "username").trimmed();
    const QString password = str(body, "password");
    const QString code = str(body, "code").trimmed();
    if (!AccountStore::isPlausibleEmail(email)) {
        Api::fail(res, 400, kType, QStringLiteral("invalid_email"), QStringLiteral("Please enter a valid e-mail address."));
        return std::nullopt;
    }
    if (!isPlausibleUsername(username)) {
        Api::fail(res, 400, kType, QStringLiteral("invalid_username"), QStringLiteral("Please enter a user name of at most 64 characters."));
        return std::nullopt;
    }
    // Lengths count UTF-16 units; over 1024 is refused with the same weak_password code as under
    // 8.
    if (password.size() < 8 || password.size() > 1024) {
        Api::fail(res, 400, kType, QStringLiteral("weak_password"), QStringLiteral("Please choose a password of at least 8 characters."));
        return std::nullopt;
    }
    // Per hour: 20 attempts from one client address and 10 for one e-mail address.
    if (!Api::withinLimit(ctx, res, kType, QStringLiteral("register-ip:") + Api::clientAddress(ctx, req), 20, kHourMs)
        || !Api::withinLimit(ctx, res, kType, QStringLiteral("register:") + email, 10, kHourMs))
        return std::nullopt;
    // Wrong, missing and expired codes share one reply, so the caller learns nothing about which
    // applies; each check counts as a try in the store.
    switch (ctx.accounts.checkCode(email, code, ctx.now())) {
    case CodeCheck::Accepted:
        break;
    case CodeCheck::TooManyTries:
        Api::fail(res, 429, kType, QStringLiteral("code_attempts_exceeded"),
                  QStringLiteral("Too many wrong codes. Please request a new code."));
        return std::nullopt;
    case CodeCheck::Wrong:
    case CodeCheck::Missing:
    case CodeCheck::Expired:
        Api::fail(res, 400, kType, QStringLiteral("invalid_code"),
                  QStringLiteral("The code is wrong or has expired. Please check it or request a new one."));
        return std::nullopt;
    }
    // Registration is neither Closed (refused at the top) nor Open here only when accounts need
    // approval; such a user is created unconfirmed.
    const bool open = ctx.config.registration == RegistrationMode::Open;
    const qint64 id = ctx.accounts.createUser(email, username, Secrets::hashPassword(password), open, ctx.now());
    // createUser returns 0 when no row is inserted, which includes an address that already has an
    // account.
    if (id == 0) {
        Api::fail(res, 409, kType, QStringLiteral("email_taken"), QStringLiteral("An account with this e-mail address exists already."));
        return std::nullopt;
    }
    qCInfo(lcCloud) << "account: registered user" << id << (open ? "" : "(waiting for approval)");
    // The pending account exists now, but the caller gets 403 and no tokens.
    if (!open) {
        Api::fail(res, 403, kType, QStringLiteral("account_pending_review"),
                  QStringLiteral("Your account has been created and waits for approval by the administrator of this service."));
        return std::nullopt;
    }
    // On a failed read-back the 500 reply is written and the empty optional is passed on.
    const std::optional<UserRecord> user = ctx.accounts.userById(id);
    if (!user)
        Api::fail(res, 500, kType, QStringLiteral("internal_error"), QStringLiteral("The account could not be read back."));
    return user;
}

// Builds the quota reply: the month, whether quota is enforced, used, free limit and remaining
// bytes for up and down, and purchased bytes; remaining comes from QuotaState.
QJsonObject quotaReply(ServiceContext &ctx, qint64 userId)
{
    const QuotaState s = ctx.quota.state(userId, ctx.now());
    auto direction = [](qint64 used, qint64 freeLimit, qint64 remaining) {
        return QJsonObject{{QStringLiteral("used"), used},
                           {QStringLiteral("free_limit"), freeLimit},
                           {QStringLiteral("remaining"), remaining}};
    };
    return QJsonObject{{QStringLiteral("month"), s.month},
                       {QStringLiteral("enforced"), ctx.config.enforceQuota},
                       {QStringLiteral("up"), direction(s.upUsed, s.upFreeLimit, s.upRemaining())},
                       {QStringLiteral("down"), direction(s.downUsed, s.downFreeLimit, s.downRemaining())},
                       {QStringLiteral("purchased_bytes"), s.purchasedBytes}};
}

namespace {

void quota(ServiceContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::optional<qint64> user = Api::requireBearer(ctx, req, res, QStringLiteral("quota"));
    if (user)
        Api::ok(res, QStringLiteral("quota"), quotaReply(ctx, *user));
}

} // namespace

// Registers eight routes, six POST and two GET; every handler holds a reference to ctx, so ctx
// must outlive the server.
void addAccountRoutes(httplib::Server &server, ServiceContext &ctx)
{
    // Adapts a handler taking the context into the two-argument form httplib calls, capturing ctx
    // by reference.
    auto route = [&ctx](void (*handler)(ServiceContext &, const httplib::Request &, httplib::Response &)) {
        return [&ctx, handler](const httplib::Request &req, httplib::Response &res) { handler(ctx, req, res); };
    };
    server.Post("/api/v3/account/register/code", route(registerCode));
    server.Post("/api/v3/account/register", route(registerAccount));
    server.Post("/api/v3/account/login", route(login));
    server.Post("/api/v3/account/token/refresh", route(refresh));
    server.Post("/api/v3/account/logout", route(logout));
    server.Post("/api/v3/account/devices/bind", route(bindDevice));
    server.Get("/api/v3/account/me", route(me));
    server.Get("/api/v3/cloud/quota", route(quota));
}
