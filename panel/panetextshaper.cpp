#include "panel/panetextshaper.h"

#include "codec/textscan.h"

#include <algorithm>

namespace {
// A forced break prefers to follow a space found this close to the limit.
int spaceWindow(int maxBlock)
{
    return qMin(48, maxBlock / 4);
}

inline bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// The first line break in [p, end), or end.
const char16_t *findBreak(const char16_t *p, const char16_t *end)
{
    return findFirstOf(p, end, u'\n', u'\r', QChar::ParagraphSeparator);
}
} // namespace

void appendShapedText(QString &out, QStringView text, int &blockLength,
                      const PaneShapeOptions &options)
{
    const qsizetype n = text.size();
    if (n == 0)
        return;
    const int maxBlock = qMax(16, options.maxBlockLength);
    const int breakAfterSpaceFrom = maxBlock - spaceWindow(maxBlock);
    // Forced breaks come at most once per (maxBlock - window) characters.
    const qsizetype oldSize = out.size();
    out.resize(oldSize + n + n / (maxBlock - spaceWindow(maxBlock)) + 2);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *dst = begin + oldSize;
    const char16_t *in = text.utf16();
    const char16_t *const end = in + n;
    int length = blockLength;
    const auto startBlock = [&] {
        *dst++ = u'\n';
        length = 0;
    };

    while (in < end) {
        const char16_t c = *in;
        if (isBreak(c)) {
            ++in;
            if (c == u'\r') {
                if (options.dropCarriageReturns)
                    continue;
                if (in < end && *in == u'\n')
                    ++in; // CR LF is one break
            }
            startBlock();
            continue;
        }
        if (length >= maxBlock) {
            // The block is full; never break between the halves of a surrogate pair.
            if (QChar::isLowSurrogate(c) && dst > begin && QChar::isHighSurrogate(dst[-1])) {
                *dst++ = c;
                ++in;
                ++length;
                continue;
            }
            startBlock();
            continue;
        }
        // A run of ordinary characters, at most up to the block limit.
        const char16_t *const limit = in + qMin<qsizetype>(end - in, maxBlock - length);
        const char16_t *const runEnd = findBreak(in, limit);
        qsizetype count = runEnd - in;
        // Near the limit, end the block after the first space that more text follows.
        bool breakAfter = false;
        if (length + count >= breakAfterSpaceFrom) {
            for (qsizetype i = qMax<qsizetype>(0, breakAfterSpaceFrom - length - 1); i < count;
                 ++i) {
                if (in[i] != u' ')
                    continue;
                const char16_t *next = in + i + 1;
                if (next < end && !isBreak(*next)) {
                    count = i + 1;
                    breakAfter = true;
                }
                break;
            }
        }
        std::copy(in, in + count, dst);
        dst += count;
        in += count;
        length += int(count);
        if (breakAfter)
            startBlock();
    }
    blockLength = length;
    out.resize(dst - begin);
}

QString shapeForPane(QStringView text, int &blockLength, const PaneShapeOptions &options)
{
    QString out;
    appendShapedText(out, text, blockLength, options);
    return out;
}
