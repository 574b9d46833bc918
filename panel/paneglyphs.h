#pragma once

#include <QRawFont>
#include <QRgb>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QRegion;
class QWidget;

// Draws lines of plain device text into a raster image glyph by glyph, with the same pixels
// Qt's raster engine gives for the same glyphs at the same places, at a fraction of its cost.
//
// Why: Qt blends each glyph's coverage into the window one pixel at a time without vector
// instructions; at 94 kB/s of text lines that blend was over a third of the program's time.
// Here each glyph's coverage, as Qt draws it at each sub-pixel offset in use, is taken once
// from Qt itself and then blended with the same rounding four or eight pixels at a time
// (CoverageBlend).
//
// Only what Qt draws with plain coverage is taken: a font drawn with sub-pixel (LCD)
// antialiasing or gamma-corrected blending is refused (usable() is false), and so is text
// with a character outside printable Latin-1 or without a glyph of its own in the font. The
// caller then lets Qt draw.
class PaneGlyphs
{
public:
    PaneGlyphs();
    ~PaneGlyphs();
    PaneGlyphs(const PaneGlyphs &) = delete;
    PaneGlyphs &operator=(const PaneGlyphs &) = delete;

    // The glyphs of a font shared by every pane that draws with it, for as long as one does:
    // sixteen panes flooded at once would otherwise each take the same glyphs from Qt in the
    // same first frame. For the GUI thread only. A null font gives a set that draws nothing.
    static std::shared_ptr<PaneGlyphs> forFont(const QRawFont &font);

    // The font the text is laid out in (the raw font of Qt's own layout of it), placed glyph
    // by glyph. Forgets every glyph taken from the previous one.
    void setFont(const QRawFont &font);
    // False once a glyph of this font turned out to be drawn by Qt other than with plain
    // coverage; nothing more is drawn here until the next setFont().
    bool usable() const { return m_usable; }

    const QRawFont &font() const { return m_font; }

    // Whether every character of text is printable Latin-1 with a glyph of its own in the
    // font, placed by its advance alone, whether or not this set can draw it.
    bool hasGlyphs(QStringView text) const;
    // Whether every character of text can be drawn here.
    bool canDraw(QStringView text) const { return m_usable && hasGlyphs(text); }
    // The glyph of a character hasGlyphs accepted, and its advance in 1/64 pixel.
    std::uint32_t glyphIndex(QChar c) const { return m_glyphIndex[c.unicode() & 0xff]; }
    std::int32_t advance(QChar c) const { return m_advance[c.unicode() & 0xff]; }
    // The pen's advance over text, in 1/64 pixel (for text hasGlyphs accepted).
    std::int64_t advance(QStringView text) const;
    // Takes from Qt the glyphs of text with the pen starting at x (1/64 pixel). False when one
    // turns out not to be drawn with plain coverage (see usable()); text that was prepared at
    // a pen position is then drawn there without a refusal halfway.
    bool prepare(QStringView text, std::int64_t x);
    // Draws prepared text in colour (opaque) with the pen at x (1/64 pixel) on the baseline
    // row, inside clip (in the image's pixels). Returns the pen's place after the text.
    std::int64_t draw(QImage &target, const QRegion &clip, std::int64_t x, int baseline,
                      QStringView text, QRgb colour);

private:
    struct Glyph
    {
        std::uint32_t offset = 0; // into m_coverage
        std::int16_t left = 0;    // first column, from the pen's whole pixel
        std::int16_t top = 0;     // first row, from the baseline (negative above it)
        std::uint8_t width = 0; // of the ink; rows are stored paddedWidth() long
        std::uint8_t height = 0;

        // Rows padded with no coverage to whole groups of four pixels: a glyph not cut by the
        // clip is blended in whole steps of four or eight pixels to its end.
        int paddedWidth() const { return (width + 3) & ~3; }
    };
    static constexpr int Characters = 256;
    static constexpr int Phases = 5; // sub-pixel offsets Qt draws a glyph at

    // The glyph for the character with the pen at pen (1/64 pixel), taken from Qt at first use.
    const Glyph *glyphAt(std::uint8_t character, std::int64_t pen);
    // Has Qt draw the glyph with the pen this fraction (1/64) past a whole pixel and takes its
    // coverage; false when Qt draws it with anything but plain coverage.
    bool takeGlyph(std::uint8_t character, int fraction, Glyph &glyph);

    QRawFont m_font;
    bool m_usable = false;
    bool m_blendingChecked = false; // whether Qt blends this font's coverage plainly, checked once
    // Per Latin-1 character: its glyph (0: not placed here) and advance in 1/64 pixel.
    std::uint32_t m_glyphIndex[Characters] = {};
    std::int32_t m_advance[Characters] = {};
    // Per character and sub-pixel phase: 0 not taken yet, else 1 + index into m_glyphs.
    std::vector<std::uint16_t> m_slots;
    std::vector<Glyph> m_glyphs;
    std::vector<std::uint8_t> m_coverage;
    // A widget that is never shown: Qt draws the reference glyphs on it, so that they take the
    // glyph format Qt gives a window.
    std::unique_ptr<QWidget> m_reference;
};
