#pragma once

// Builds one outgoing frame from a panel's send text: hex parsing with "//" comments or UTF-8
// text with the optional line ending, then the selected checksum.

#include <QByteArray>
#include <QList>
#include <QString>

struct FormatSetting;

// Returns the bytes to send. When displayText is given it receives the text to show for the
// frame (the normalised hex with FormatSend); an empty text returns an empty frame and leaves
// displayText alone.
QByteArray prepareSendFrame(const QString &text, bool hexSend, const FormatSetting &format,
                            QString *displayText = nullptr);

// The line-ending selector entries in display order ("CR (\r)", "LF (\n)", ...).
struct LineEndingChoice
{
    int code;
    QString label;
};
QList<LineEndingChoice> lineEndingChoices();
