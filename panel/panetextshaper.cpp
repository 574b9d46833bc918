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
    // Where the current block's last soft break stands in out (-1: none in this text). A full
    // block ends there, at a line end, rather than inside the line that filled it.
    qsizetype softAt = -1;
    // The same for a soft break of the current block that an earlier call put into out. Only
    // a block that began before this text can hold one, and that part of out does not change
    // here: it is searched once, not every time a block of a stream without line ends fills.
    bool blockBeganEarlier = length > 0;
    const qsizetype earlierBlockStart = qMax<qsizetype>(0, oldSize - length);
    qsizetype earlierSoftBreak = -2; // not searched yet
    const auto findEarlierSoftBreak = [&] {
        if (!blockBeganEarlier)
            return qsizetype(-1);
        if (earlierSoftBreak == -2) {
            earlierSoftBreak = -1;
            for (qsizetype at = oldSize - 1; at >= earlierBlockStart && begin[at] != u'\n'; --at) {
                if (begin[at] == QChar::LineSeparator) {
                    earlierSoftBreak = at;
                    break;
                }
            }
        }
        return earlierSoftBreak;
    };
    const auto startBlock = [&] {
        *dst++ = u'\n';
        length = 0;
        softAt = -1;
        blockBeganEarlier = false;
    };
    const auto hardenLastSoftBreak = [&] {
        begin[softAt] = u'\n';
        length = int((dst - begin) - softAt - 1);
        softAt = -1;
        blockBeganEarlier = false;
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
            if (options.groupLines && length < options.groupLength) {
                softAt = dst - begin;
                *dst++ = QChar::LineSeparator;
                ++length;
            } else {
                startBlock();
            }
            continue;
        }
        if (length >= maxBlock) {
            if (softAt < 0 && options.groupLines)
                softAt = findEarlierSoftBreak();
            if (softAt >= 0) {
                hardenLastSoftBreak();
                continue;
            }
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
        if (breakAfter && softAt < 0 && options.groupLines)
            softAt = findEarlierSoftBreak();
        if (breakAfter && softAt >= 0) {
            hardenLastSoftBreak();
        } else if (breakAfter) {
            startBlock();
        }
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
