#pragma once

#include <QStringView>

// Whether Qt may place the glyphs of this text one by one, from the font's advances, without
// its shaping engine and without reordering: true for Latin, Greek, Cyrillic, CJK, Hangul
// syllables and the common symbols; false as soon as one character needs shaping or bidi
// (a combining mark, a right-to-left or Indic script, a joiner, a character outside the basic
// plane). Device output is almost always the first kind.
bool canPlaceGlyphByGlyph(QStringView text);
