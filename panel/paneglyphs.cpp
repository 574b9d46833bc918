#include "panel/paneglyphs.h"

#include "panel/coverageblend.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QVarLengthArray>
#include <QWidget>

#include <cmath>
#include <cstring>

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

std::shared_ptr<PaneGlyphs> PaneGlyphs::forFont(const QRawFont &font)
{
    // Only sets in use are listed: the last pane to let go of one takes it off the list, so
    // that no font (and the font engine under it) outlives the panes into the program's exit.
    static QHash<QRawFont, std::weak_ptr<PaneGlyphs>> inUse;
    if (std::shared_ptr<PaneGlyphs> glyphs = inUse.value(font).lock())
        return glyphs;
    if (!font.isValid()) {
        auto glyphs = std::make_shared<PaneGlyphs>();
        glyphs->setFont(font);
        return glyphs;
    }
    std::shared_ptr<PaneGlyphs> glyphs(new PaneGlyphs, [font](PaneGlyphs *released) {
        inUse.remove(font);
        delete released;
    });
    glyphs->setFont(font);
    inUse.insert(font, glyphs);
    return glyphs;
}

void PaneGlyphs::setFont(const QRawFont &font)
{
    m_font = font;
    m_usable = font.isValid();
    m_blendingChecked = false;
    std::memset(m_glyphIndex, 0, sizeof m_glyphIndex);
    std::memset(m_advance, 0, sizeof m_advance);
    m_slots.clear();
    m_glyphs.clear();
    m_coverage.clear();
    if (!font.isValid())
        return;
    for (char16_t c = 0; c < Characters; ++c) {
        if (!drawnHere(c))
            continue;
        const QList<quint32> glyph = font.glyphIndexesForString(QString(QChar(c)));
        if (glyph.size() != 1 || glyph.first() == 0)
            continue;
        m_glyphIndex[c] = glyph.first();
        m_advance[c] = std::int32_t(std::lround(font.advancesForGlyphIndexes(glyph).first().x() * 64));
    }
}

bool PaneGlyphs::hasGlyphs(QStringView text) const
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= Characters || m_glyphIndex[u] == 0)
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

const PaneGlyphs::Glyph *PaneGlyphs::glyphAt(std::uint8_t character, std::int64_t pen)
{
    // Qt draws a glyph at one of five sub-pixel offsets (quarters, the last one a whole pixel
    // on), chosen from the pen's 1/64 pixel fraction plus 1/64: one glyph taken per offset.
    const int fraction = int(pen & 63);
    const int phase = (fraction + 1) >> 4;
    if (m_slots.empty())
        m_slots.assign(size_t(Characters) * Phases, 0);
    std::uint16_t &slot = m_slots[size_t(character) * Phases + size_t(phase)];
    if (slot == 0) {
        Glyph glyph;
        if (m_glyphs.size() >= 0xfffe || !takeGlyph(character, fraction, glyph)) {
            m_usable = false;
            return nullptr;
        }
        m_glyphs.push_back(glyph);
        slot = std::uint16_t(m_glyphs.size());
    }
    return &m_glyphs[slot - 1u];
}

bool PaneGlyphs::takeGlyph(std::uint8_t character, int fraction, Glyph &glyph)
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
    reference->pen = QPointF(penX + fraction / 64.0, baseline);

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
    // How Qt blends is a property of the font as a whole: one glyph tells.
    const QImage dark = m_blendingChecked ? QImage() : drawn(Qt::black, Qt::white);
    m_blendingChecked = true;

    int left = size, top = size, right = -1, bottom = -1;
    for (int y = 0; y < size; ++y) {
        const QRgb *lightRow = reinterpret_cast<const QRgb *>(light.constScanLine(y));
        const QRgb *darkRow =
            dark.isNull() ? nullptr : reinterpret_cast<const QRgb *>(dark.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            const int value = qRed(lightRow[x]);
            if (qGreen(lightRow[x]) != value || qBlue(lightRow[x]) != value
                || (darkRow && darkRow[x] != qRgb(255 - value, 255 - value, 255 - value)))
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
        for (int x = left; x < left + glyph.paddedWidth(); ++x)
            m_coverage.push_back(x <= right ? std::uint8_t(qRed(row[x])) : 0);
    }
    return true;
}

bool PaneGlyphs::prepare(QStringView text, std::int64_t x)
{
    for (const QChar c : text) {
        const std::uint8_t character = std::uint8_t(c.unicode());
        if (!glyphAt(character, x))
            return false;
        x += m_advance[character];
    }
    return true;
}

std::int64_t PaneGlyphs::draw(QImage &target, const QRegion &clip, std::int64_t x, int baseline,
                              QStringView text, QRgb colour)
{
    if (!m_usable)
        return x + advance(text);
    const QRect bounds = target.rect();
    uchar *const bits = target.bits();
    const std::ptrdiff_t stride = target.bytesPerLine() / qsizetype(sizeof(std::uint32_t));
    const CoverageBlend::AreaBlender blend = CoverageBlend::fastest();
    std::int64_t pen = x;
    for (const QChar c : text) {
        const std::uint8_t character = std::uint8_t(c.unicode());
        const Glyph *found = glyphAt(character, pen);
        const std::int64_t whole = pen >> 6; // the pixel the pen is in, also left of zero
        pen += m_advance[character];
        if (!found || found->width == 0)
            continue;
        const Glyph &glyph = *found;
        const QRect ink(int(whole) + glyph.left, baseline + glyph.top, glyph.width, glyph.height);
        const int paddedWidth = glyph.paddedWidth();
        for (const QRect &area : clip) {
            const QRect part = ink & area & bounds;
            if (part.isEmpty())
                continue;
            // Whole rows take the padding along (it leaves the pixels under it as they are).
            const bool wholeRows = part.left() == ink.left() && part.right() == ink.right()
                                   && ink.left() + paddedWidth <= bounds.width();
            const std::uint8_t *coverage = m_coverage.data() + glyph.offset
                                           + size_t(part.top() - ink.top()) * size_t(paddedWidth)
                                           + size_t(part.left() - ink.left());
            blend(reinterpret_cast<std::uint32_t *>(bits) + part.top() * stride + part.left(),
                  stride, coverage, paddedWidth, wholeRows ? paddedWidth : part.width(),
                  part.height(), colour);
        }
    }
    return pen;
}
