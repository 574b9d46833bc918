/*
 * Chooses the user message and the detail text for a failed request. userMessage tests the HTTP
 * status before the transport error, so a reply that has both is described by its status.
 * detailText stacks the URL, the status line and the error text.
 */
#include "cloud/servicemessages.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

QString tr(const char *text)
{
    // Every text is translated under the "NetworkServices" context, so translation files list them
    // with that class.
    return QCoreApplication::translate("NetworkServices", text);
}

bool isProxyError(QNetworkReply::NetworkError error)
{
    // Qt numbers its proxy errors from 101 to 199 in QNetworkReply::NetworkError.
    return error >= 101 && error <= 199;
}

} // namespace

namespace ServiceMessages {

// Order matters: 404, 405 and 501 are tested before the general 5xx and 4xx ranges, so a 501 gets
// the feature text and a 502 the internal-error text. Status 0 with TimeoutError gets the timeout
// text, and a 200 with NoError gets the unexpected-response text.
QString userMessage(int httpStatus, QNetworkReply::NetworkError error)
{
    if (httpStatus == 404 || httpStatus == 405 || httpStatus == 501)
        return tr("The server does not offer this feature yet. The service may be under "
                  "maintenance or being upgraded; please try again later or check for a newer "
                  "version.");
    if (httpStatus == 401 || httpStatus == 403)
        return tr("The server declined the request. Please sign in again and retry.");
    if (httpStatus >= 500)
        return tr("The server encountered an internal error. Please try again later.");
    if (httpStatus >= 400)
        return tr("The server rejected the request (HTTP %1). Please try again later.")
            .arg(httpStatus);
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        return tr("The server did not respond in time. Please check your network connection and "
                  "try again.");
    if (error == QNetworkReply::NoError)
        return tr("The server returned an unexpected response. Please try again later.");
    if (error == QNetworkReply::SslHandshakeFailedError)
        return tr("A secure connection to the server could not be established. Please check your "
                  "network environment.");
    if (isProxyError(error))
        return tr("The proxy server could not be reached. Please check your proxy settings.");
    return tr("Could not connect to the server. Please check your network connection and try "
              "again.");
}

// For status 503 with reason "Service Unavailable" and an error text, the result has three lines:
// the URL, "HTTP status: 503 Service Unavailable" and the error text. Status 0 drops the middle
// line.
QString detailText(const QUrl &url, int httpStatus, const QString &reasonPhrase,
                   const QString &errorText)
{
    QString detail = tr("URL: %1").arg(url.toString());
    if (httpStatus > 0)
        detail += tr("\nHTTP status: %1 %2").arg(httpStatus).arg(reasonPhrase);
    if (!errorText.isEmpty())
        detail += QLatin1Char('\n') + errorText;
    return detail;
}

QString insecureAddressText()
{
    return tr("this service address needs https://");
}

} // namespace ServiceMessages
