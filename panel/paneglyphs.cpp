#include "panel/paneglyphs.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QVarLengthArray>
#include <QWidget>

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Draws one glyph as Qt draws it in a window: Qt picks the glyph format (grayscale, sub-pixel,
// monochrome) by the kind of device it paints, so the reference glyphs are drawn on a widget.
class GlyphReference : public QWidget
{
public:
    QRawFont font;
    quint32 glyph = 0;
    QPointF pen;
    QColor ink;
    QColor paper;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), paper);
        painter.setPen(ink);
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes({glyph});
        run.setPositions({pen});
        painter.drawGlyphRun(QPointF(), run);
    }
};

// Qt's rounding of a product of two bytes divided by 255.
inline std::uint32_t divide255(std::uint32_t t)
{
    return (t + (t >> 8) + 0x80) >> 8;
}

// A pixel after blending an opaque colour over it with this coverage, as Qt's raster engine
// blends glyph coverage (per channel: colour × coverage + pixel × (255 − coverage), each
// divided by 255 with Qt's rounding).
inline std::uint32_t blendPixel(std::uint32_t pixel, std::uint32_t colour, std::uint32_t coverage)
{
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t c = (colour >> shift) & 0xff;
        const std::uint32_t p = (pixel >> shift) & 0xff;
        result |= (divide255(c * coverage) + divide255(p * (255 - coverage))) << shift;
    }
    return result;
}

void blendRow(std::uint32_t *pixels, const std::uint8_t *coverage, int count, std::uint32_t colour)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    const auto divide = [&](__m128i t) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    const auto blendTwo = [&](__m128i pixelsWide, __m128i coverageWide) {
        const __m128i fromInk = divide(_mm_mullo_epi16(ink, coverageWide));
        const __m128i kept = divide(_mm_mullo_epi16(pixelsWide, _mm_sub_epi16(full, coverageWide)));
        return _mm_add_epi16(fromInk, kept);
    };
    for (; i + 4 <= count; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, coverage + i, sizeof four);
        if (four == 0)
            continue;
        __m128i spread = _mm_cvtsi32_si128(int(four));
        spread = _mm_unpacklo_epi8(spread, spread);
        spread = _mm_unpacklo_epi16(spread, spread); // each coverage byte on its pixel's channels
        const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i));
        const __m128i low = blendTwo(_mm_unpacklo_epi8(destination, zero),
                                     _mm_unpacklo_epi8(spread, zero));
        const __m128i high = blendTwo(_mm_unpackhi_epi8(destination, zero),
                                      _mm_unpackhi_epi8(spread, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i) {
        if (coverage[i] != 0)
            pixels[i] = blendPixel(pixels[i], colour, coverage[i]);
    }
}

bool drawnHere(char16_t character)
{
    // Printable Latin-1; not the soft hyphen, which Qt shows only where it breaks a line, nor
    // the no-break space, which Qt lays out as a space of its own kind.
    return (character >= 0x20 && character <= 0x7e) || (character >= 0xa1 && character <= 0xff
                                                         && character != 0xad);
}

} // namespace

PaneGlyphs::PaneGlyphs() = default;
PaneGlyphs::~PaneGlyphs() = default;

void PaneGlyphs::setFont(const QRawFont &font)
{
    m_font = font;
    m_usable = font.isValid();
    std::memset(m_glyphIndex, 0, sizeof m_glyphIndex);
    std::memset(m_advance, 0, sizeof m_advance);
    std::memset(m_looked, 0, sizeof m_looked);
    m_slots.clear();
    m_glyphs.clear();
    m_coverage.clear();
}

bool PaneGlyphs::canDraw(QStringView text)
{
    if (!m_usable)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= Characters)
            return false;
        if (!m_looked[u]) {
            m_looked[u] = true;
            if (drawnHere(u)) {
                const QList<quint32> glyph = m_font.glyphIndexesForString(QString(c));
                if (glyph.size() == 1 && glyph.first() != 0) {
                    const QList<QPointF> advance = m_font.advancesForGlyphIndexes(glyph);
                    m_glyphIndex[u] = glyph.first();
                    m_advance[u] = std::int32_t(std::lround(advance.first().x() * 64));
                }
            }
        }
        if (m_glyphIndex[u] == 0)
            return false;
    }
    return true;
}

std::int64_t PaneGlyphs::advance(QStringView text) const
{
    std::int64_t total = 0;
    for (const QChar c : text)
        total += m_advance[c.unicode() & 0xff];
    return total;
}

const PaneGlyphs::Glyph *PaneGlyphs::glyphAt(std::uint8_t character, int offset)
{
    if (m_slots.empty())
        m_slots.assign(size_t(Characters) * Offsets, 0);
    std::uint16_t &slot = m_slots[size_t(character) * Offsets + size_t(offset)];
    if (slot == 0) {
        Glyph glyph;
        if (m_glyphs.size() >= 0xfffe || !takeGlyph(character, offset, glyph)) {
            m_usable = false;
            return nullptr;
        }
        m_glyphs.push_back(glyph);
        slot = std::uint16_t(m_glyphs.size());
    }
    return &m_glyphs[slot - 1u];
}

bool PaneGlyphs::takeGlyph(std::uint8_t character, int offset, Glyph &glyph)
{
    if (!m_reference)
        m_reference = std::make_unique<GlyphReference>();
    auto *reference = static_cast<GlyphReference *>(m_reference.get());
    const int lineHeight = int(std::ceil(m_font.ascent() + m_font.descent()));
    const int size = qBound(32, 3 * lineHeight, 250);
    const int penX = size / 3;
    const int baseline = size * 2 / 3;
    reference->resize(size, size);
    reference->font = m_font;
    reference->glyph = m_glyphIndex[character];
    reference->pen = QPointF(penX + offset / 64.0, baseline);

    // White on black gives the coverage; black on white must give its complement, or Qt blends
    // this font some other way (gamma-corrected or per colour channel).
    const auto drawn = [&](const QColor &ink, const QColor &paper) {
        QImage image(size, size, QImage::Format_RGB32);
        reference->ink = ink;
        reference->paper = paper;
        reference->render(&image);
        return image;
    };
    const QImage light = drawn(Qt::white, Qt::black);
    const QImage dark = drawn(Qt::black, Qt::white);

    int left = size, top = size, right = -1, bottom = -1;
    for (int y = 0; y < size; ++y) {
        const QRgb *lightRow = reinterpret_cast<const QRgb *>(light.constScanLine(y));
        const QRgb *darkRow = reinterpret_cast<const QRgb *>(dark.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            const int value = qRed(lightRow[x]);
            if (qGreen(lightRow[x]) != value || qBlue(lightRow[x]) != value
                || darkRow[x] != qRgb(255 - value, 255 - value, 255 - value))
                return false;
            if (value == 0)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    glyph = Glyph();
    glyph.offset = std::uint32_t(m_coverage.size());
    if (right < 0)
        return true; // no ink: a space
    if (left == 0 || top == 0 || right == size - 1 || bottom == size - 1)
        return false; // the glyph did not fit the reference: too large to take here
    glyph.left = std::int16_t(left - penX);
    glyph.top = std::int16_t(top - baseline);
    glyph.width = std::uint8_t(right - left + 1);
    glyph.height = std::uint8_t(bottom - top + 1);
    for (int y = top; y <= bottom; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(light.constScanLine(y));
        for (int x = left; x <= right; ++x)
            m_coverage.push_back(std::uint8_t(qRed(row[x])));
    }
    return true;
}

bool PaneGlyphs::prepare(QStringView text, std::int64_t x)
{
    for (const QChar c : text) {
        const std::uint8_t character = std::uint8_t(c.unicode());
        if (!glyphAt(character, int(x & 63)))
            return false;
        x += m_advance[character];
    }
    return true;
}

void PaneGlyphs::draw(QImage &target, const QRegion &clip, std::int64_t x, int baseline,
                      QStringView text, QRgb colour)
{
    if (!m_usable)
        return;
    const QRect bounds = target.rect();
    uchar *const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    std::int64_t pen = x;
    for (const QChar c : text) {
        const std::uint8_t character = std::uint8_t(c.unicode());
        const Glyph *found = glyphAt(character, int(pen & 63));
        const std::int64_t whole = pen >> 6; // the pixel the pen is in, also left of zero
        pen += m_advance[character];
        if (!found || found->width == 0)
            continue;
        const Glyph &glyph = *found;
        const QRect ink(int(whole) + glyph.left, baseline + glyph.top, glyph.width, glyph.height);
        for (const QRect &area : clip) {
            const QRect part = ink & area & bounds;
            if (part.isEmpty())
                continue;
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const std::uint8_t *coverage = m_coverage.data() + glyph.offset
                                               + size_t(y - ink.top()) * glyph.width
                                               + size_t(part.left() - ink.left());
                auto *pixels = reinterpret_cast<std::uint32_t *>(bits + y * stride) + part.left();
                blendRow(pixels, coverage, part.width(), colour);
            }
        }
    }
}
