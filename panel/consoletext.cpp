/*
 * Renders one traffic chunk for the console: hex unless the format is text, otherwise decoded text
 * with line ends folded to LF and optional timestamps.
 */
#include "panel/consoletext.h"

#include "codec/hexcodec.h"
#include "codec/rendering.h"
#include "settings/formatsetting.h"

QString consoleTrafficText(QByteArrayView bytes, int formatCode, const QString &timeFormat,
                           const QDateTime &now, Utf8Carry *carry)
{
    if (formatCode != MsgText)
        return bytesToHexText(bytes);
    QString text = carry ? decodeText(bytes, carry) : decodeText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    // Only lone CRs are left here, since pairs already became LF above.
    text.remove(QLatin1Char('\r'));
    if (!timeFormat.isEmpty())
        text.replace(QLatin1Char('\n'), QLatin1Char('\n') + now.toString(timeFormat));
    return text;
}
