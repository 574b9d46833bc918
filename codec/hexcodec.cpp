#include "codec/hexcodec.h"

#include <array>
#include <cstring>

namespace {

// Nibble value per Latin-1 code unit; units that are no hex digit count as 0.
constexpr std::array<quint8, 128> makeNibbleTable()
{
    std::array<quint8, 128> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = quint8(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = quint8(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = quint8(c - 'a' + 10);
    return table;
}
constexpr std::array<quint8, 128> nibbleTable = makeNibbleTable();

inline quint8 nibble(char16_t unit)
{
    return unit < 128 ? nibbleTable[unit] : 0;
}

// Two upper-case digits and a space per byte, as three UTF-16 units, in a 64-bit word so one
// store writes a whole group (the fourth unit is overwritten by the next group).
struct HexGroups
{
    std::array<quint64, 256> groups{};
    HexGroups()
    {
        const char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            const char16_t units[4] = {char16_t(digits[b >> 4]), char16_t(digits[b & 15]), u' ', 0};
            std::memcpy(&groups[b], units, sizeof units);
        }
    }
};

} // namespace

QByteArray hexTextToBytes(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    QByteArray bytes(size / 2, Qt::Uninitialized);
    char *out = bytes.data();
    qsizetype i = 0;
    while (i < size) {
        if (units[i] == u' ') {
            ++i;
            continue;
        }
        if (i + 1 == size)
            break; // a lone trailing digit is dropped
        *out++ = char((nibble(units[i]) << 4) | nibble(units[i + 1]));
        i += 2;
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QString bytesToHexText(QByteArrayView bytes)
{
    static const HexGroups table;
    const qsizetype size = bytes.size();
    if (size == 0)
        return QString();
    // One spare unit so the last 64-bit store stays inside the buffer.
    QString text(size * 3 + 1, Qt::Uninitialized);
    char *out = reinterpret_cast<char *>(text.data());
    const auto *in = reinterpret_cast<const quint8 *>(bytes.data());
    for (qsizetype i = 0; i < size; ++i) {
        std::memcpy(out, &table.groups[in[i]], sizeof(quint64));
        out += 3 * sizeof(char16_t);
    }
    text.truncate(size * 3);
    return text;
}

QByteArray applyLineEnding(QByteArray bytes, int lineEndingCode)
{
    switch (lineEndingCode) {
    case LineEndingCr:
        bytes.replace('\n', '\r');
        return bytes;
    case LineEndingCrLf:
    case LineEndingLfCr: {
        const qsizetype lfCount = bytes.count('\n');
        if (lfCount == 0)
            return bytes;
        QByteArray out;
        out.reserve(bytes.size() + lfCount);
        const bool crFirst = lineEndingCode == LineEndingCrLf;
        const char *begin = bytes.constData();
        const char *end = begin + bytes.size();
        while (begin < end) {
            const char *lf = static_cast<const char *>(std::memchr(begin, '\n', end - begin));
            if (!lf) {
                out.append(begin, end - begin);
                break;
            }
            out.append(begin, lf - begin);
            out.append(crFirst ? "\r\n" : "\n\r", 2);
            begin = lf + 1;
        }
        return out;
    }
    default:
        return bytes;
    }
}
