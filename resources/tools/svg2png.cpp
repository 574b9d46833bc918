// Build-time helper: renders one SVG to a square PNG of the given size.
//   vtx_svg2png <in.svg> <out.png> <size>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exits with 2 for a wrong argument count or size, 1 when the SVG cannot be read or the PNG cannot
// be written, and 0 on success.
int main(int argc, char *argv[])
{
    // Runs on build machines without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before the arguments are checked, so the platform chosen above is in place before
    // anything renders.
    QGuiApplication app(argc, argv);

    if (argc != 4) {
        std::fprintf(stderr, "usage: vtx_svg2png <in.svg> <out.png> <size>\n");
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    bool sizeOk = false;
    // Only a whole decimal number passes, so "64px" sets sizeOk to false; accepted sizes are 1 to
    // 1024 pixels per side.
    const int size = QByteArray(argv[3]).toInt(&sizeOk);
    if (!sizeOk || size < 1 || size > 1024) {
        std::fprintf(stderr, "vtx_svg2png: bad size %s\n", argv[3]);
        return 2;
    }

    QSvgRenderer renderer(input);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "vtx_svg2png: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared to transparent before drawing.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing is scaled to the whole size×size square; the painter ends with this block,
        // before the image is saved.
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.save(output, "PNG")) {
        std::fprintf(stderr, "vtx_svg2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
