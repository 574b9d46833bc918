/*
 * Turns a send command's payload into the bytes for the port. Unknown commands, and send_text
 * without "text", give no bytes or only the line ending.
 */
#include "cloud/consolepayload.h"

QByteArray consoleSendBytes(const QString &command, const QJsonObject &payload)
{
    if (command == QLatin1String("send_text")) {
        QByteArray bytes = payload.value(QLatin1String("text")).toString().toUtf8();
        // A missing or unknown line_ending appends nothing.
        const QString ending = payload.value(QLatin1String("line_ending")).toString();
        if (ending == QLatin1String("cr"))
            bytes += '\r';
        else if (ending == QLatin1String("lf"))
            bytes += '\n';
        else if (ending == QLatin1String("crlf"))
            bytes += "\r\n";
        return bytes;
    }
    if (command == QLatin1String("send_hex"))
        return QByteArray::fromHex(payload.value(QLatin1String("hex")).toString().toLatin1());
    return QByteArray();
}
