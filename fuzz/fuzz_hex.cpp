// The hex parser takes whatever a user types or pastes. Any text parses without a crash into at
// most one byte per two units, and every byte string survives rendering to hex and back.
#include "codec/hexcodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString typed = QString::fromUtf8(bytes);
    const QByteArray parsed = hexTextToBytes(typed);
    if (parsed.size() > typed.size() / 2 + 1)
        std::abort();

    const QByteArray roundTrip = hexTextToBytes(bytesToHexText(bytes));
    if (roundTrip != bytes)
        std::abort();

    // Line endings only ever add or change bytes around LF.
    for (int code = LineEndingCr; code <= LineEndingLfCr; ++code) {
        const QByteArray ended = applyLineEnding(bytes.toByteArray(), code);
        if (ended.size() < bytes.size())
            std::abort();
    }
    return 0;
}
