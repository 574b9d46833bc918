#pragma once

#include <QStringList>

// The names of the serial ports present, shared by every panel of the process. Listing the
// system's ports takes the operating system several milliseconds (13 ms on a machine without
// any), and every panel looks once a second (port poll) and while it waits for a lost device;
// sixteen panels asking separately would stall the window for a fifth of every second.
class PortListCache
{
public:
    // A listing no older than maxAgeMs, made afresh when the last one is older.
    static QStringList names(int maxAgeMs = 900);
    // The next names() lists afresh.
    static void invalidate();
};
