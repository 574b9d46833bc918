#pragma once

#include <QString>

// Texts of the main window's status bar, which mirrors panel 0.
namespace StatusTexts {

// A log path names a file only when it is longer than two characters and is not the "NULL"
// placeholder that a panel holds before its first log file is worked out.
bool isUsableLogPath(const QString &trimmedPath);

struct LogLabel
{
    QString text;    // "  " when there is nothing to show
    QString toolTip; // the absolute file path, or empty
};

// The link to panel 0's current log file, shown only while it records.
LogLabel logLabel(const QString &logPath, bool recording);

// The href of the log label's link.
inline constexpr const char *currentLogLink = "current-log";

// A panel error as the error label shows it, in red.
QString errorText(const QString &message);

} // namespace StatusTexts
