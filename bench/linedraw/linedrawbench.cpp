// What drawing one line of device text costs, three ways, into an image the size of a window:
//  - QTextLayout::draw after filling the line's background (what the receive pane does);
//  - taking the glyph runs out of the layout (the least a drawing of our own would need from it);
//  - the glyph runs drawn from a cache of glyph coverages into a line image, one drawImage per
//    line (an upper bound for what a view of our own gains while it keeps Qt's layout);
//  - PaneGlyphs, what the receive pane now draws plain text with, straight into the image.
//
//   QT_QPA_PLATFORM=offscreen build/bench/linedraw/vtx_linedraw_bench [lines]

#include <QElapsedTimer>
#include <QFont>
#include <QGlyphRun>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "panel/paneglyphs.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The image is 1000 × 45 × 17 = 765 pixels tall, and line i is drawn at row i % 45.
constexpr int Width = 1000;
constexpr int LineHeight = 17;
constexpr int LinesShown = 45;

// A glyph's coverage as Qt draws it at one of four sub-pixel offsets, cut to its ink.
struct Coverage
{
    // Coverage values row by row, width × height bytes, empty for a glyph without ink.
    std::vector<uchar> alpha;
    int width = 0;
    int height = 0;
    int left = 0; // from the pen position to the first column
    int top = 0;  // from the baseline up to the first row
};

// Renders each pair of glyph and quarter-pixel offset once through Qt, then serves it from the
// hash.
class CoverageCache
{
public:
    const Coverage &get(const QRawFont &font, quint32 glyph, qreal x)
    {
        // The fractional part of x picks a quarter. For example, x = 12.6 gives 0.6 × 4 = 2.4, so
        // quarter 2. The mask keeps the result in 0..3.
        const int quarter = int((x - int(x)) * 4) & 3;
        // The two low bits hold the quarter and the glyph index sits above them, so each pair gets
        // its own key.
        const quint64 key = (quint64(glyph) << 2) | quint64(quarter);
        const auto found = m_cache.constFind(key);
        if (found != m_cache.constEnd())
            return *found;
        // Returns a reference into the hash, which the caller uses before asking for the next
        // glyph.
        return *m_cache.insert(key, render(font, glyph, quarter));
    }

private:
    static Coverage render(const QRawFont &font, quint32 glyph, int quarter)
    {
        // The glyph is drawn at pen 8 and baseline 32 in a 48-pixel square, which leaves room for
        // ink left of the pen and both above and below the baseline.
        constexpr int Size = 48;
        constexpr int PenX = 8;
        constexpr int Baseline = 32;
        // White on black makes each channel equal to the coverage, so blue alone is read.
        QImage scratch(Size, Size, QImage::Format_RGB32);
        scratch.fill(Qt::black);
        {
            QPainter painter(&scratch);
            painter.setPen(Qt::white);
            QGlyphRun run;
            run.setRawFont(font);
            run.setGlyphIndexes({glyph});
            // Quarter q moves the pen by q/4 pixel. Quarter 2, for example, draws at x = 8.5.
            run.setPositions({QPointF(PenX + quarter / 4.0, Baseline)});
            painter.drawGlyphRun(QPointF(), run);
        }
        // The box starts inverted, so the first inked pixel sets all four bounds.
        int x0 = Size, y0 = Size, x1 = -1, y1 = -1;
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x) {
                if (qBlue(scratch.pixel(x, y)) == 0)
                    continue;
                x0 = qMin(x0, x);
                y0 = qMin(y0, y);
                x1 = qMax(x1, x);
                y1 = qMax(y1, y);
            }
        }
        Coverage c;
        // With no inked pixel, x1 stays -1. The zero-width coverage then draws nothing.
        if (x1 < 0)
            return c; // a space
        c.width = x1 - x0 + 1;
        c.height = y1 - y0 + 1;
        // Offsets are relative to the pen and baseline. For example, ink starting at column 9 and
        // row 22 gives left 1 and top 10.
        c.left = x0 - PenX;
        c.top = Baseline - y0;
        c.alpha.resize(size_t(c.width * c.height));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                c.alpha[size_t(y * c.width + x)] = uchar(qBlue(scratch.pixel(x0 + x, y0 + y)));
        }
        return c;
    }

    QHash<quint64, Coverage> m_cache;
};

// Black text on white: the colour for each coverage, as Qt blends it over the background.
std::vector<QRgb> blendTable()
{
    // Coverage 0 maps to white (255) and coverage 255 to black (0), linearly between.
    std::vector<QRgb> table(256);
    for (int coverage = 0; coverage < 256; ++coverage) {
        const int v = 255 - coverage;
        table[size_t(coverage)] = qRgb(v, v, v);
    }
    return table;
}

// Average microseconds per line, from the elapsed nanoseconds divided by 1000 and by the line
// count.
double microseconds(const QElapsedTimer &clock, int lines)
{
    return double(clock.nsecsElapsed()) / 1000.0 / lines;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The argument gives the line count, at least 1. A non-number becomes 0 through atoi and so 1.
    const int lines = argc > 1 ? qMax(1, atoi(argv[1])) : 2000;
    QFont font(QStringLiteral("Monospace"), 10);
    font.setStyleStrategy(QFont::PreferNoShaping);

    std::vector<std::unique_ptr<QTextLayout>> layouts;
    // Each line number is zero-padded to 10 digits, so all lines have the same length. Each layout
    // holds one line, 900 pixels wide.
    for (int i = 0; i < lines; ++i) {
        const QString text = QStringLiteral("line %1 0123456789abcdefghijklmnopqrstuvwxyz"
                                            "ABCDEFGHIJKLMNOPQ")
                                 .arg(i, 10, 10, QLatin1Char('0'));
        auto layout = std::make_unique<QTextLayout>(text, font);
        layout->beginLayout();
        layout->createLine().setLineWidth(Width - 100);
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    const auto top = [](int i) { return (i % LinesShown) * LineHeight; };

    QImage window(Width, LinesShown * LineHeight, QImage::Format_RGB32);
    window.fill(Qt::white);
    QPainter painter(&window);
    painter.setPen(Qt::black);
    // An untimed drawing of one screen fills Qt's glyph cache, so the timed loop does not pay for
    // rasterising glyphs.
    for (int i = 0; i < qMin(lines, LinesShown); ++i) // the glyph cache warms up
        layouts[size_t(i)]->draw(&painter, QPointF(0, top(i)));

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lines; ++i) {
        // Clearing the line's band first mirrors a repaint of an existing row.
        painter.fillRect(QRect(0, top(i), Width, LineHeight), Qt::white);
        layouts[size_t(i)]->draw(&painter, QPointF(0, top(i)));
    }
    std::printf("QTextLayout::draw with the background:   %6.2f us per line\n",
                microseconds(clock, lines));

    qsizetype glyphs = 0;
    clock.restart();
    for (int i = 0; i < lines; ++i) {
        // Only the extraction of the runs is timed. Counting the glyphs keeps the result in use.
        for (const QGlyphRun &run : layouts[size_t(i)]->glyphRuns())
            glyphs += run.glyphIndexes().size();
    }
    // Glyphs per line as an integer average over all lines.
    std::printf("glyph runs out of the layout:            %6.2f us per line (%lld glyphs)\n",
                microseconds(clock, lines), static_cast<long long>(glyphs / lines));

    CoverageCache cache;
    const std::vector<QRgb> table = blendTable();
    QImage lineImage(Width, LineHeight, QImage::Format_RGB32);
    const auto drawCached = [&](QPainter &onto, const QTextLayout &layout, int y0) {
        // Cleared for every line, since glyph pixels are written without blending and old ink
        // would remain.
        lineImage.fill(Qt::white);
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            const QRawFont raw = run.rawFont();
            for (qsizetype g = 0; g < indexes.size(); ++g) {
                const QPointF at = positions.at(g);
                const Coverage &c = cache.get(raw, indexes.at(g), at.x());
                // The pen x is truncated to whole pixels, because the quarter offset is already in
                // the coverage.
                const int x = int(at.x()) + c.left;
                const uchar *alpha = c.alpha.data();
                for (int row = 0; row < c.height; ++row, alpha += c.width) {
                    const int y = qRound(at.y()) - c.top + row;
                    // A row that falls outside the line image, or a glyph crossing either side, is
                    // skipped rather than clipped.
                    if (y < 0 || y >= LineHeight || x < 0 || x + c.width > Width)
                        continue;
                    QRgb *pixel = reinterpret_cast<QRgb *>(lineImage.scanLine(y)) + x;
                    for (int column = 0; column < c.width; ++column) {
                        // Zero coverage leaves the white background. Other values overwrite the
                        // pixel with the table's colour for black over white.
                        if (alpha[column] != 0)
                            pixel[column] = table[alpha[column]];
                    }
                }
            }
        }
        // One drawImage per line copies the whole 1000 × 17 strip into the window.
        onto.drawImage(QPoint(0, y0), lineImage);
    };
    clock.restart();
    for (int i = 0; i < lines; ++i)
        drawCached(painter, *layouts[size_t(i)], top(i));
    std::printf("glyph runs from a coverage cache:        %6.2f us per line\n",
                microseconds(clock, lines));

    // The same fill and copy without glyphs, to separate that share from the cache timing.
    clock.restart();
    for (int i = 0; i < lines; ++i) {
        lineImage.fill(Qt::white);
        painter.drawImage(QPoint(0, top(i)), lineImage);
    }
    std::printf("  of which the line image's fill and copy: %6.2f us per line\n",
                microseconds(clock, lines));

    PaneGlyphs paneGlyphs;
    // Uses the raw font the layout itself chose, so both drawings use the same glyph indexes.
    paneGlyphs.setFont(layouts.front()->glyphRuns().first().rawFont());
    // The region is the whole window, so no line is clipped.
    const QRegion everywhere(window.rect());
    const auto drawOwn = [&](QImage &onto, int i) {
        const QTextLayout &layout = *layouts[size_t(i)];
        const QTextLine line = layout.lineAt(0);
        // Positions are in 1/64 pixel units.
        const qint64 x = qRound64(line.x() * 64);
        // The baseline is rounded to the nearest pixel in 1/64 units. For example, 30.4 px gives
        // 1946 units, then (1946 + 32) >> 6 = 30.
        const int baseline = int((qRound64((top(i) + line.y() + line.ascent()) * 64) + 32) >> 6);
        paneGlyphs.prepare(layout.text(), x);
        paneGlyphs.draw(onto, everywhere, x, baseline, layout.text(), qRgb(0, 0, 0));
    };
    // The painter on `window` is ended while PaneGlyphs writes into the image directly, and begun
    // again after the timings.
    painter.end();
    // Only a notice: the timings below still run.
    if (!paneGlyphs.canDraw(layouts.front()->text()))
        std::printf("PaneGlyphs cannot draw this font\n");
    clock.restart();
    // This total is reported in milliseconds, not per line, because it includes taking every glyph
    // from Qt once.
    for (int i = 0; i < lines; ++i) // every glyph taken from Qt at every pen offset in use
        drawOwn(window, i);
    std::printf("PaneGlyphs, first drawing (glyphs taken): %6.2f ms in all\n",
                double(clock.nsecsElapsed()) / 1e6);
    clock.restart();
    // The second pass finds its glyphs ready, so it times drawing alone.
    for (int i = 0; i < lines; ++i)
        drawOwn(window, i);
    std::printf("PaneGlyphs::draw:                        %6.2f us per line\n",
                microseconds(clock, lines));
    painter.begin(&window);

    // The same pixels both ways?
    QImage byQt(Width, LinesShown * LineHeight, QImage::Format_RGB32);
    // Both images start white and get one screen of lines each, drawn the two ways.
    QImage byCache(byQt.size(), QImage::Format_RGB32);
    byQt.fill(Qt::white);
    byCache.fill(Qt::white);
    {
        QPainter qt(&byQt);
        qt.setPen(Qt::black);
        QPainter cached(&byCache);
        for (int i = 0; i < qMin(lines, LinesShown); ++i) {
            layouts[size_t(i)]->draw(&qt, QPointF(0, top(i)));
            drawCached(cached, *layouts[size_t(i)], top(i));
        }
    }
    // Counts exact pixel mismatches over all 1000 × 765 = 765000 pixels.
    qsizetype differing = 0;
    for (int y = 0; y < byQt.height(); ++y) {
        for (int x = 0; x < Width; ++x)
            differing += byQt.pixel(x, y) != byCache.pixel(x, y);
    }
    std::printf("pixels that differ between the two:      %lld of %lld\n",
                static_cast<long long>(differing),
                static_cast<long long>(qsizetype(Width) * byQt.height()));
    QImage byPaneGlyphs(byQt.size(), QImage::Format_RGB32);
    byPaneGlyphs.fill(Qt::white);
    // PaneGlyphs draws the same first screen, so this count compares it with Qt's drawing in byQt.
    for (int i = 0; i < qMin(lines, LinesShown); ++i)
        drawOwn(byPaneGlyphs, i);
    differing = 0;
    for (int y = 0; y < byQt.height(); ++y) {
        for (int x = 0; x < Width; ++x)
            differing += byQt.pixel(x, y) != byPaneGlyphs.pixel(x, y);
    }
    std::printf("pixels that differ, Qt and PaneGlyphs:   %lld\n", static_cast<long long>(differing));
    return 0;
}
