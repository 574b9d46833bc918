#include "panel/panetextshaper.h"

namespace {
// A forced break prefers to follow a space found this close to the limit.
int spaceWindow(int maxBlock)
{
    return qMin(48, maxBlock / 4);
}
} // namespace

QString shapeForPane(QStringView text, int &blockLength, const PaneShapeOptions &options)
{
    const int maxBlock = qMax(16, options.maxBlockLength);
    const int breakAfterSpaceFrom = maxBlock - spaceWindow(maxBlock);
    QString out;
    out.reserve(text.size() + text.size() / maxBlock + 2);
    const qsizetype n = text.size();
    const QChar *in = text.data();
    int length = blockLength;

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i].unicode();
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < n && in[i + 1] == QLatin1Char('\n'))
                ++i; // CR LF is one break
            if (options.groupLines && length < options.groupLength) {
                out.append(QChar(QChar::LineSeparator));
                ++length;
            } else {
                out.append(QLatin1Char('\n'));
                length = 0;
            }
            continue;
        }
        if (length >= maxBlock && !(QChar::isLowSurrogate(c) && i > 0)) {
            out.append(QLatin1Char('\n'));
            length = 0;
        }
        out.append(in[i]);
        ++length;
        if (c == u' ' && length >= breakAfterSpaceFrom && i + 1 < n) {
            out.append(QLatin1Char('\n'));
            length = 0;
        }
    }
    blockLength = length;
    return out;
}
