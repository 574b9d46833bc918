#include "panel/glyphbyglyph.h"

#include <QChar>

namespace {

bool inSimpleBlock(char16_t c)
{
    return (c >= 0x0370 && c <= 0x052F)     // Greek, Cyrillic
           || (c >= 0x1E00 && c <= 0x1FFF)  // Latin Extended Additional, Greek Extended
           || (c >= 0x2010 && c <= 0x2027)  // dashes, quotes, bullets
           || (c >= 0x2030 && c <= 0x205E)  // per mille, primes, more punctuation
           || (c >= 0x2070 && c <= 0x2BFF)  // super/subscripts, currency, arrows, maths,
                                            // technical, box drawing, blocks, shapes
           || (c >= 0x3000 && c <= 0x9FFF)  // CJK punctuation, kana, CJK ideographs
           || (c >= 0xAC00 && c <= 0xD7A3)  // Hangul syllables
           || (c >= 0xFF01 && c <= 0xFFEF)  // full- and half-width forms
           || c == 0xFFFD;                  // the replacement character
}

} // namespace

bool canPlaceGlyphByGlyph(QStringView text)
{
    for (const QChar c : text) {
        // Below U+0300: ASCII, Latin-1, Latin Extended, IPA, spacing modifiers.
        const char16_t u = c.unicode();
        if (u >= 0x0300 && !(inSimpleBlock(u) && !QChar::isMark(u)))
            return false;
    }
    return true;
}
