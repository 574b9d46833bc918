#pragma once

// Placeholder patterns of log file names and log stamps:
//   %S port name   %Y four-digit year   %y two-digit year   %M month   %D day of the month
//   %h hour        %m minute            %s second           %z and %e milliseconds
// Placeholders are case-sensitive; every other character, including any other sequence that
// starts with a percent sign, passes through unchanged. Stamps are expanded once per logged
// line, so the expansion is one pass over the pattern without Qt's date-time formatter.

#include <QDateTime>
#include <QString>

// Every time placeholder of pattern (all but %S) filled from time, date and time of day alike,
// so that a stamp made just after midnight for an item received before it keeps that item's
// date. An invalid time stands for now.
QString expandTimePattern(const QDateTime &time, const QString &pattern);

// expandTimePattern with the current local date-time.
QString expandTimePatternNow(const QString &pattern);

// A log file name: %S becomes the port name and the time placeholders take time. The port name
// is data, not part of the pattern: it is never expanded itself, and path separators in it
// ("/dev/ttyV0", a synced name) become "_" so that it cannot move the file to another folder.
QString expandLogFileName(const QString &pattern, const QString &portName, const QDateTime &time);
QString expandLogFileName(const QString &pattern, const QString &portName);

// The port name as %S writes it into a file name.
QString logFileNamePart(const QString &portName);

// The home directory joined with "vtx_%S-%Y%M%D.log": one file per port and day.
QString defaultLogFilePath();
