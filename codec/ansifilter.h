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

// The same for a whole chunk; a chunk that holds nothing to filter (most received data) comes
// back as itself, sharing its bytes instead of copying them.
QByteArray filterAnsiEscapes(const QByteArray &bytes, AnsiFilterState &state);

// String literals would fit both of the above.
template<qsizetype N>
QByteArray filterAnsiEscapes(const char (&bytes)[N], AnsiFilterState &state)
{
    return filterAnsiEscapes(QByteArrayView(bytes), state);
}
