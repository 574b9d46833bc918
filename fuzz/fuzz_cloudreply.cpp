// Replies of the account service arrive from the network: a service of any version, a proxy's
// error page, or a hostile server. The client parses each body as the service client does and
// hands account and quota replies to the account session, which keeps tokens, expiry and quota
// and renders the "My Account" summary. Nothing a reply holds may crash it or leave an expiry
// that is not a valid time.
#include "cloud/accountsession.h"
#include "cloud/accountsummary.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    // The session keeps its refresh token in the settings store: a private one for the run.
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("veltrix-fuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("veltrix-fuzz"));
    AccountSession::instance()->setClock(
        [] { return QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonObject reply = document.object();
    if (document.isNull() || !reply.value(QLatin1String("type")).isString())
        return 0;

    AccountSession *session = AccountSession::instance();
    const QString type = reply.value(QLatin1String("type")).toString().toLower().trimmed();
    if (AccountSession::isAccountReply(reply)) {
        // The app applies only successful sign-in replies; a hostile service sends those too, so
        // every account reply is applied here.
        session->setRememberMe(reply.value(QLatin1String("remember")).toBool());
        session->applySignInReply(reply);
        if (!session->accessExpiry().isValid())
            std::abort();
        session->isSignedIn();
        AccountSummary::html(reply.value(QLatin1String("user")).toObject(), session->quota());
    } else if (type == QLatin1String("quota")) {
        session->applyQuotaReply(reply);
        AccountSummary::html(QJsonObject(), session->quota());
    }
    return 0;
}
