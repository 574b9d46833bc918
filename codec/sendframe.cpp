/*
 * Turns a panel's send text into one frame's bytes and, on request, the text to echo for it. Hex
 * input is parsed up to its first "//"; plain text becomes UTF-8, optionally with a line ending.
 * Either way the selected checksum goes last.
 */
#include "codec/sendframe.h"

#include "codec/checksum.h"
#include "codec/hexcodec.h"
#include "settings/formatsetting.h"

#include <QCoreApplication>

QByteArray prepareSendFrame(const QString &text, bool hexSend, const FormatSetting &format,
                            QString *displayText)
{
    if (text.isEmpty())
        return QByteArray();

    QByteArray frame;
    if (hexSend) {
        // Everything from the first "//" on is a comment for the user and never sent.
        const qsizetype commentAt = text.indexOf(QLatin1String("//"));
        const QStringView payload =
            commentAt < 0 ? QStringView(text) : QStringView(text).left(commentAt);
        frame = hexTextToBytes(payload);
        if (displayText) {
            if (format.FormatSend) {
                QString shown = bytesToHexText(frame);
                if (commentAt >= 0) {
                    // Only the first comment piece is shown; a second "//" ends it.
                    const QStringView rest = QStringView(text).mid(commentAt + 2);
                    const qsizetype nextAt = rest.indexOf(QLatin1String("//"));
                    shown += QLatin1String("//");
                    // For "01 02//set//x" the echo is the normalised hex of 01 02 followed by
                    // "//set".
                    shown += nextAt < 0 ? rest : rest.left(nextAt);
                }
                *displayText = shown;
            } else {
                *displayText = text;
            }
        }
    } else {
        const bool addLineEnding = format.TxAutoFeedLine;
        frame = text.toUtf8();
        if (addLineEnding) {
            // A final LF already typed counts as the line ending, so it is not doubled.
            if (!text.endsWith(QLatin1Char('\n')))
                frame.append('\n');
            frame = applyLineEnding(std::move(frame), format.TxLineEndingMode);
        }
        if (displayText)
            *displayText = text;
    }
    // The checksum is appended after any line ending, so it covers those bytes too.
    return appendChecksum(std::move(frame), format.SendChecksum);
}

QList<LineEndingChoice> lineEndingChoices()
{
    // The list order is the selector's display order; each label is translated in the "LineEnding"
    // context.
    return {
        {LineEndingCr, QCoreApplication::translate("LineEnding", "CR (\\r)")},
        {LineEndingLf, QCoreApplication::translate("LineEnding", "LF (\\n)")},
        {LineEndingCrLf, QCoreApplication::translate("LineEnding", "CR & LF (\\r\\n)")},
        {LineEndingLfCr, QCoreApplication::translate("LineEnding", "LR & CR (\\n\\r)")},
    };
}
