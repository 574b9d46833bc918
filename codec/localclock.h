#pragma once

#include <QDateTime>

// Now, in local time, for stamping traffic as it arrives.
//
// QDateTime::currentDateTime() asks the C library about the time zone on every call, which
// reads the zone file's status each time; a device talking line by line stamps a hundred reads
// a second. This clock looks the local offset from UTC up at most once a second (and again at
// the zone's next transition) and returns the time with that offset: the same instant, date and
// clock time as currentDateTime() gives.
namespace LocalClock {
QDateTime now();
// The same for a given instant (tests).
QDateTime at(qint64 msecsSinceEpoch);
} // namespace LocalClock
