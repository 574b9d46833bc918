#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The bytes a remote "send_text" or "send_hex" command asks for, exactly as given: no checksum
// or other send option of the panel applies. Empty for any other command or an empty payload.
//   send_text: "text" as UTF-8, then "line_ending" "cr", "lf" or "crlf" (anything else: none)
//   send_hex:  "hex" decoded like QByteArray::fromHex (non-digits skipped, digits pair up
//              from the end, so an odd count leaves the first digit as a byte of its own)
QByteArray consoleSendBytes(const QString &command, const QJsonObject &payload);
