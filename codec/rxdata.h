#pragma once

// One chunk of a panel's traffic, queued in arrival order and rendered for the display and the
// log. The time is the local date-time at which the chunk arrived or was handed to the
// connection; rendering uses it (never the wall clock) for stamps and pause line breaks.

#include <QByteArray>
#include <QDateTime>

struct rxData
{
    enum Kind : int { Received = 1, Sent = 2 };

    QDateTime time;
    int kind = Received;
    QByteArray bytes;
};
