#pragma once

// Strips terminal escape sequences (CSI, OSC) from received bytes shown as text. The state
// carries a sequence that is split across chunks into the next call.

#include <QByteArray>
#include <QByteArrayView>

struct AnsiFilterState
{
    int state = 0;      // 0 normal, 1 after ESC, 2 control sequence, 3 OS command, 4 ESC in command
    QByteArray pending; // bytes of the unfinished sequence
    int utf8Remaining = 0; // continuation bytes still due for a UTF-8 character in the data

    void reset() { *this = AnsiFilterState(); }
};

// Returns the bytes with complete escape sequences removed. Too long or malformed sequences are
// given back as data; an unfinished one stays pending in the state.
QByteArray filterAnsiEscapes(QByteArrayView bytes, AnsiFilterState &state);
