#pragma once

#include "connection/serialportenumerator.h"

#include <QStringList>

// The names of the serial ports present, as the panels' port poll and reconnect ticks read them:
// the listing SerialPortEnumerator shares with every other caller of the process, so that
// sixteen panels polling once a second list the system's ports about once a second in all.
class PortListCache
{
public:
    // For a caller that looks every pollIntervalMs: a listing no older than that interval and
    // at most SerialPortEnumerator::DefaultMaxAgeMs old, made afresh when the last one is older.
    static QStringList names(int pollIntervalMs);
    // The next listing is made afresh.
    static void invalidate();
};
