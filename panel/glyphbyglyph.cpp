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

bool placeable(char16_t c)
{
    // Below U+0300: ASCII, Latin-1, Latin Extended, IPA, spacing modifiers. The line separator
    // is the soft line break that joins a flood's lines into blocks: the layout breaks the
    // line there and draws nothing.
    return c < 0x0300 || c == QChar::LineSeparator || (inSimpleBlock(c) && !QChar::isMark(c));
}

bool allPlaceable(const char16_t *text, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (!placeable(text[i]))
            return false;
    }
    return true;
}

} // namespace

bool canPlaceGlyphByGlyph(QStringView text)
{
    // Every drain's text passes through here, a flood's included, and it is nearly all below
    // U+0200 apart from the soft line breaks of grouped lines. A chunk whose other characters
    // are all below it (their bits ORed stay below 0x200) is passed over without a test per
    // character, many characters per instruction.
    constexpr qsizetype Chunk = 32;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    for (; end - p >= Chunk; p += Chunk) {
        char16_t bits = 0;
        for (qsizetype i = 0; i < Chunk; ++i)
            bits |= p[i] == QChar::LineSeparator ? 0 : p[i];
        if (bits >= 0x0200 && !allPlaceable(p, Chunk))
            return false;
    }
    return allPlaceable(p, end - p);
}
