#include "codec/ansifilter.h"

#include <cstring>

namespace {

constexpr uchar Esc = 0x1B;
constexpr uchar Csi8 = 0x9B;
constexpr uchar Osc8 = 0x9D;
constexpr uchar St8 = 0x9C;
constexpr uchar Bel = 0x07;
constexpr qsizetype MaxControlSequence = 256;
constexpr qsizetype MaxCommand = 4096;

enum State { Normal = 0, AfterEsc = 1, ControlSequence = 2, Command = 3, EscInCommand = 4 };

// The 8-bit introducers 0x9B and 0x9D are also UTF-8 continuation bytes (many CJK characters
// end in them), so they only open a sequence where no UTF-8 character is in progress.
inline void trackUtf8(int &remaining, uchar byte)
{
    if (remaining > 0 && (byte & 0xC0) == 0x80) {
        --remaining;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        remaining = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        remaining = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        remaining = 3;
    } else {
        remaining = 0;
    }
}

class Filter
{
public:
    Filter(AnsiFilterState &s, qsizetype inputSize)
        : st(s)
    {
        out = QByteArray(st.pending.size() + inputSize, Qt::Uninitialized);
        write = out.data();
    }

    QByteArray finish()
    {
        out.truncate(write - out.constData());
        return std::move(out);
    }

    void run(const uchar *p, const uchar *end)
    {
        while (p < end) {
            if (st.state == Normal) {
                p = copyData(p, end);
                continue;
            }
            step(*p++);
        }
    }

private:
    // Copies ordinary data up to the next byte that may open a sequence.
    const uchar *copyData(const uchar *p, const uchar *end)
    {
        int &utf8 = st.utf8Remaining;
        while (p < end) {
            const uchar byte = *p;
            if (byte < 0x80) {
                if (byte == Esc) {
                    ++p;
                    begin(byte, AfterEsc);
                    return p;
                }
                utf8 = 0;
                *write++ = char(byte);
                ++p;
                continue;
            }
            if (utf8 == 0 && (byte == Csi8 || byte == Osc8)) {
                ++p;
                begin(byte, byte == Csi8 ? ControlSequence : Command);
                return p;
            }
            trackUtf8(utf8, byte);
            *write++ = char(byte);
            ++p;
        }
        return p;
    }

    void begin(uchar byte, State next)
    {
        st.pending.truncate(0);
        st.pending.append(char(byte));
        st.state = next;
        st.utf8Remaining = 0;
    }

    void append(uchar byte) { st.pending.append(char(byte)); }

    void output(uchar byte)
    {
        *write++ = char(byte);
        trackUtf8(st.utf8Remaining, byte);
    }

    // Gives the pending bytes back as ordinary data.
    void flush()
    {
        st.utf8Remaining = 0;
        for (char byte : std::as_const(st.pending))
            output(uchar(byte));
        st.pending.truncate(0);
        st.state = Normal;
    }

    void discard()
    {
        st.pending.truncate(0);
        st.state = Normal;
        st.utf8Remaining = 0;
    }

    void endAtLineBreak(uchar byte)
    {
        discard();
        output(byte);
    }

    void step(uchar byte)
    {
        switch (st.state) {
        case AfterEsc:
            append(byte);
            if (byte == '[')
                st.state = ControlSequence;
            else if (byte == ']')
                st.state = Command;
            else
                flush();
            break;
        case ControlSequence:
            if (byte == Esc) {
                flush();
                begin(byte, AfterEsc);
            } else if (byte >= 0x40 && byte <= 0x7E) {
                discard();
            } else if (byte >= 0x20 && byte <= 0x3F) {
                append(byte);
                if (st.pending.size() > MaxControlSequence)
                    flush();
            } else {
                append(byte);
                flush();
            }
            break;
        case Command:
            if ((byte == Bel || byte == St8) && st.utf8Remaining == 0) {
                discard();
            } else if (byte == Esc) {
                append(byte);
                st.state = EscInCommand;
                st.utf8Remaining = 0;
            } else if (byte == '\r' || byte == '\n') {
                endAtLineBreak(byte);
            } else {
                append(byte);
                trackUtf8(st.utf8Remaining, byte);
                if (st.pending.size() > MaxCommand)
                    flush();
            }
            break;
        case EscInCommand:
            if (byte == '\\' || byte == St8) {
                discard();
            } else if (byte == Esc) {
                append(byte);
            } else if (byte == '\r' || byte == '\n') {
                endAtLineBreak(byte);
            } else {
                append(byte);
                if (st.pending.size() > MaxCommand) {
                    flush();
                } else {
                    st.state = Command;
                    trackUtf8(st.utf8Remaining, byte);
                }
            }
            break;
        default:
            st.state = Normal;
            output(byte);
            break;
        }
    }

    AnsiFilterState &st;
    QByteArray out;
    char *write = nullptr;
};

// Whether the filter has nothing to do with these bytes: no sequence is open and none of them
// can open one. 0x9B and 0x9D open one only outside a UTF-8 character; chunks holding them take
// the full path, which tells the two apart. memchr scans at the speed of memory.
bool passesUnchanged(QByteArrayView bytes, const AnsiFilterState &state)
{
    if (state.state != Normal || !state.pending.isEmpty())
        return false;
    const char *data = bytes.data();
    const auto size = size_t(bytes.size());
    return !std::memchr(data, Esc, size) && !std::memchr(data, Csi8, size) &&
           !std::memchr(data, Osc8, size);
}

// The UTF-8 tracking state after bytes that pass unchanged. Every byte but a continuation byte
// sets the state on its own, and a character has at most three continuation bytes, so the last
// four bytes decide it.
int utf8RemainingAfter(QByteArrayView bytes, int remaining)
{
    const qsizetype tail = qMin<qsizetype>(bytes.size(), 4);
    if (tail == 4)
        remaining = 0;
    for (char byte : bytes.last(tail))
        trackUtf8(remaining, uchar(byte));
    return remaining;
}

} // namespace

QByteArray filterAnsiEscapes(const QByteArray &bytes, AnsiFilterState &state)
{
    if (!bytes.isEmpty() && passesUnchanged(bytes, state)) {
        state.utf8Remaining = utf8RemainingAfter(bytes, state.utf8Remaining);
        return bytes;
    }
    return filterAnsiEscapes(QByteArrayView(bytes), state);
}

QByteArray filterAnsiEscapes(QByteArrayView bytes, AnsiFilterState &state)
{
    if (bytes.isEmpty())
        return QByteArray();
    if (passesUnchanged(bytes, state)) {
        state.utf8Remaining = utf8RemainingAfter(bytes, state.utf8Remaining);
        return bytes.toByteArray();
    }
    Filter filter(state, bytes.size());
    const auto *begin = reinterpret_cast<const uchar *>(bytes.data());
    filter.run(begin, begin + bytes.size());
    return filter.finish();
}
