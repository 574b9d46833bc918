#pragma once

#include <QNetworkReply>
#include <QString>

class QUrl;

// The texts a failed service request ends in: one message for the user, chosen by HTTP status
// and transport error, and a technical detail for the "Show Details" part of a message box.
namespace ServiceMessages {

// httpStatus is 0 when the reply has none.
QString userMessage(int httpStatus, QNetworkReply::NetworkError error);

// "URL: ...", then the status line when there is one, then errorText when not empty.
QString detailText(const QUrl &url, int httpStatus, const QString &reasonPhrase,
                   const QString &errorText);

// The detail given when a request is not sent because the address is plain http to another
// machine: passwords and tokens would cross the network in the clear.
QString insecureAddressText();

} // namespace ServiceMessages
