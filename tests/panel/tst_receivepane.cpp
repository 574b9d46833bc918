// The receive pane as it is drawn: after each drain the window must show exactly what a full
// repaint of the pane would show, while only the lines a drain changed are painted anew.

#include "panel/displaybatch.h"
#include "panel/paneglyphs.h"
#include "panel/receivepane.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextCursor>
#include <QWindow>

namespace {

// Collects what the viewport is asked to paint.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *viewport)
    {
        viewport->installEventFilter(this);
    }
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

QString numberedLines(int from, int count)
{
    QString text;
    for (int i = from; i < from + count; ++i)
        text += QStringLiteral("line %1 of the device's output\n").arg(i);
    return text;
}

void append(ReceivePane &pane, const QString &text, bool coloured = false,
            const PaneShapeOptions &shape = PaneShapeOptions())
{
    DisplayBatch batch;
    batch.reset(coloured, shape, pane.lastBlockLength());
    bool endsWithLineFeed = pane.lastBlockLength() == 0;
    batch.add(rxData::Received, text, endsWithLineFeed, endsWithLineFeed);
    pane.appendBatch(batch, Qt::darkGreen, Qt::blue);
}

// What the window shows of a widget, from the window system's copy of the window.
QImage shownOf(QWidget *widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->window()
        ->windowHandle()
        ->screen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(),
                     widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage repaintedInFullOf(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage shown(ReceivePane &pane)
{
    return shownOf(pane.viewport());
}

QImage repaintedInFull(ReceivePane &pane)
{
    return repaintedInFullOf(pane.viewport());
}

// A receive pane and a plain text view that always shapes, side by side in the same font.
struct BesideShapedView
{
    ReceivePane pane;
    QPlainTextEdit shaped;

    bool show()
    {
        const QFont font(QStringLiteral("Monospace"), 11);
        pane.setFont(font);
        shaped.setReadOnly(true);
        shaped.setFont(font);
        for (QPlainTextEdit *view : {static_cast<QPlainTextEdit *>(&pane), &shaped}) {
            view->resize(420, 160);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->show();
            if (!QTest::qWaitForWindowExposed(view))
                return false;
        }
        return true;
    }
};

} // namespace

class TestReceivePane : public QObject
{
    Q_OBJECT
private slots:
    void windowShowsWhatAFullRepaintShows_data();
    void windowShowsWhatAFullRepaintShows();
    void drainPaintsOnlyTheNewLines();
    void textLooksAsShaped_data();
    void textLooksAsShaped();
    void glyphByGlyphAgainOnceShapedTextIsGone_data();
    void glyphByGlyphAgainOnceShapedTextIsGone();
    void scrollBarShowsWhatAFullRepaintShows_data();
    void scrollBarShowsWhatAFullRepaintShows();
    void ownGlyphDrawingLooksAsQtsDrawing_data();
    void ownGlyphDrawingLooksAsQtsDrawing();
    void panesWithOneFontShareTheirGlyphs();
};

void TestReceivePane::windowShowsWhatAFullRepaintShows_data()
{
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<bool>("scrolledUp");
    QTest::addColumn<bool>("coloured");
    QTest::addColumn<QStringList>("drains");

    const QStringList fewLines{numberedLines(1000, 3), numberedLines(1003, 2),
                               numberedLines(1005, 4)};
    QTest::newRow("empty pane fills") << 0 << false << false << fewLines;
    QTest::newRow("full pane follows the end") << 300 << false << false << fewLines;
    QTest::newRow("coloured runs") << 300 << false << true << fewLines;
    QTest::newRow("reader scrolled up keeps his page") << 300 << true << false << fewLines;
    QTest::newRow("last line grows, then breaks")
        << 300 << false << false
        << QStringList{QStringLiteral("a partial "), QStringLiteral("line grows"),
                       QStringLiteral(" and ends\nthe next\n")};
    QTest::newRow("drain larger than the view") << 300 << false << false
                                                << QStringList{numberedLines(2000, 120)};
}

void TestReceivePane::windowShowsWhatAFullRepaintShows()
{
    QFETCH(int, linesBefore);
    QFETCH(bool, scrolledUp);
    QFETCH(bool, coloured);
    QFETCH(QStringList, drains);

    ReceivePane pane;
    pane.resize(420, 260);
    if (linesBefore > 0)
        append(pane, numberedLines(0, linesBefore));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    if (scrolledUp)
        pane.verticalScrollBar()->setValue(40);
    PaintRecorder recorder(pane.viewport());
    QTRY_COMPARE(shown(pane), repaintedInFull(pane));

    for (const QString &drain : std::as_const(drains)) {
        const int paintsBefore = recorder.paints;
        append(pane, drain, coloured);
        // A reader who scrolled up sees nothing change; otherwise the drain shows at the next
        // paint.
        if (!scrolledUp)
            QTRY_VERIFY(recorder.paints > paintsBefore);
        QCoreApplication::processEvents();
        QCOMPARE(shown(pane), repaintedInFull(pane));
    }
    if (scrolledUp)
        QCOMPARE(pane.verticalScrollBar()->value(), 40);
    else
        QVERIFY(pane.isAtEnd());
    QVERIFY(pane.blocksDrawnGlyphByGlyph() > 0); // the window's copy came from the pane's own drawing
}

void TestReceivePane::drainPaintsOnlyTheNewLines()
{
    ReceivePane pane;
    pane.resize(420, 400);
    append(pane, numberedLines(0, 300));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    PaintRecorder recorder(pane.viewport());
    QTRY_COMPARE(shown(pane), repaintedInFull(pane));

    recorder.painted = QRegion();
    const int paintsBefore = recorder.paints;
    append(pane, numberedLines(300, 2));
    QTRY_VERIFY(recorder.paints > paintsBefore);
    QCoreApplication::processEvents();

    // Two new lines and the one they follow, not the whole view.
    const int lineHeight = pane.fontMetrics().lineSpacing();
    const QRect bounds = recorder.painted.boundingRect();
    QVERIFY2(bounds.height() <= 4 * lineHeight + 8,
             qPrintable(QStringLiteral("painted %1 px of %2 (line %3 px)")
                            .arg(bounds.height())
                            .arg(pane.viewport()->height())
                            .arg(lineHeight)));
    QCOMPARE(shown(pane), repaintedInFull(pane));
}

void TestReceivePane::textLooksAsShaped_data()
{
    QTest::addColumn<QStringList>("drains");
    // A flood's lines, joined into blocks by soft line breaks.
    QTest::addColumn<bool>("grouped");
    // Whether the pane still places glyphs one by one after the drains.
    QTest::addColumn<bool>("glyphByGlyph");

    const QString ascii = QStringLiteral("AT+CSQ\n+CSQ: 23,99\nOK\n");
    QTest::newRow("plain ASCII") << QStringList{ascii} << false << true;
    QTest::newRow("a flood's lines joined into blocks") << QStringList{ascii, numberedLines(0, 3)} << true
                                                         << true;
    QTest::newRow("Latin with accents and ligature pairs")
        << QStringList{ascii, QStringLiteral("fi fl ffi -> <= != \u00c4\u00d6\u00dc caf\u00e9\n")}
        << false << true;
    QTest::newRow("Cyrillic, box drawing, CJK, replacement character")
        << QStringList{QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u2502\u2500\u2510 "
                                      "\u4f60\u597d \ufffd\n")}
        << false << true;
    QTest::newRow("combining marks after plain text")
        << QStringList{ascii, QStringLiteral("e\u0301 a\u0308 n\u0303\n")} << false << false;
    QTest::newRow("a mark in the drain after its letter")
        << QStringList{ascii, QStringLiteral("caf"), QStringLiteral("e"),
                       QStringLiteral("\u0301 ok\n")}
        << false << false;
    QTest::newRow("a mark amid a long drain")
        << QStringList{ascii, QString(40, u'x') + QStringLiteral("e\u0301") + QString(30, u'y')
                                  + QLatin1Char('\n')}
        << false << false;
    QTest::newRow("Arabic after plain text")
        << QStringList{ascii, QStringLiteral("\u0645\u0631\u062d\u0628\u0627 42\n")} << false
        << false;
}

// The pane skips the shaping engine while the text does not need it; what it shows must be
// what a shaped view of the same text shows, also after the panel sets its own font.
void TestReceivePane::textLooksAsShaped()
{
    QFETCH(QStringList, drains);
    QFETCH(bool, grouped);
    QFETCH(bool, glyphByGlyph);
    BesideShapedView views;
    QVERIFY(views.show());
    ReceivePane &pane = views.pane;
    QPlainTextEdit &shaped = views.shaped;
    PaneShapeOptions shape;
    shape.groupLines = grouped;
    for (const QString &drain : std::as_const(drains))
        append(pane, drain, false, shape);
    if (grouped)
        QVERIFY(pane.document()->toRawText().contains(QChar::LineSeparator));
    shaped.setPlainText(drains.join(QString()));
    QCOMPARE(bool(pane.font().styleStrategy() & QFont::PreferNoShaping), glyphByGlyph);
    QCOMPARE(repaintedInFull(pane), repaintedInFullOf(shaped.viewport()));
}

void TestReceivePane::glyphByGlyphAgainOnceShapedTextIsGone_data()
{
    QTest::addColumn<QStringList>("drains");
    // Characters trimmed from the front after the drains; -1 clears the pane.
    QTest::addColumn<int>("trim");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("glyphByGlyph");

    const QString marks = QStringLiteral("e\u0301 x\n"); // five characters
    const QStringList noiseThenText{marks, QStringLiteral("plain\n")};
    QTest::newRow("the marks trimmed away") << noiseThenText << 5 << QStringLiteral("more\n") << true;
    QTest::newRow("the marks partly trimmed")
        << noiseThenText << 1 << QStringLiteral("more\n") << false;
    QTest::newRow("the pane cleared") << noiseThenText << -1 << QStringLiteral("more\n") << true;
    QTest::newRow("a mark after the trim")
        << noiseThenText << 5 << QStringLiteral("a\u0308\n") << false;
    QTest::newRow("Arabic in the last drain kept")
        << QStringList{QStringLiteral("ok\n"), QStringLiteral("\u0645\u0631\u062d\n")} << 3
        << QString() << false;
}

// Text that needed shaping (noise from a device at the wrong baud rate, say) costs later lines
// their glyph-by-glyph placement only while some of it is in the pane.
void TestReceivePane::glyphByGlyphAgainOnceShapedTextIsGone()
{
    QFETCH(QStringList, drains);
    QFETCH(int, trim);
    QFETCH(QString, after);
    QFETCH(bool, glyphByGlyph);
    BesideShapedView views;
    QVERIFY(views.show());
    ReceivePane &pane = views.pane;
    QPlainTextEdit &shaped = views.shaped;
    for (const QString &drain : std::as_const(drains))
        append(pane, drain);
    QVERIFY(!(pane.font().styleStrategy() & QFont::PreferNoShaping));
    if (trim < 0)
        pane.clearText();
    else
        pane.trimFront(trim);
    append(pane, after);
    QCOMPARE(bool(pane.font().styleStrategy() & QFont::PreferNoShaping), glyphByGlyph);
    shaped.setPlainText(pane.toPlainText());
    QCOMPARE(repaintedInFull(pane), repaintedInFullOf(shaped.viewport()));
}

void TestReceivePane::scrollBarShowsWhatAFullRepaintShows_data()
{
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<bool>("scrolledUp");
    QTest::addColumn<bool>("sliderStays");

    // A short pane's slider shrinks and moves with every line; in a long one followed at the
    // end it is at its smallest and stays at the bottom.
    QTest::newRow("short pane: the slider moves") << 30 << false << false;
    QTest::newRow("long pane at the end: nothing to paint") << 5000 << false << true;
    QTest::newRow("reader scrolled up: the slider climbs") << 60 << true << false;
}

void TestReceivePane::scrollBarShowsWhatAFullRepaintShows()
{
    QFETCH(int, linesBefore);
    QFETCH(bool, scrolledUp);
    QFETCH(bool, sliderStays);

    ReceivePane pane;
    pane.resize(420, 260);
    append(pane, numberedLines(0, linesBefore));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QScrollBar *bar = pane.verticalScrollBar();
    if (scrolledUp)
        bar->setValue(10);
    PaintRecorder recorder(bar);
    QTRY_COMPARE(shownOf(bar), repaintedInFullOf(bar));

    // A full repaint shows the same picture whether or not the bar was painted in between: the
    // count of paints asked for by the drains (not by the grabs) tells the two apart.
    int drainPaints = 0;
    qint64 paintedArea = 0;
    for (int drain = 0; drain < 6; ++drain) {
        const int paintsBefore = recorder.paints;
        recorder.painted = QRegion();
        append(pane, numberedLines(linesBefore + drain * 3, 3));
        QCoreApplication::processEvents(); // the update requests the drain posted
        drainPaints += recorder.paints - paintsBefore;
        for (const QRect &part : recorder.painted)
            paintedArea += qint64(part.width()) * part.height();
        QCOMPARE(shownOf(bar), repaintedInFullOf(bar));
    }
    // Fusion's bar is painted only about the slider's ends as it moves, not whole each time.
    if (bar->style()->name() == QLatin1String("fusion"))
        QVERIFY2(paintedArea < 6 * qint64(bar->width()) * bar->height() / 3,
                 qPrintable(QString::number(paintedArea)));
    if (sliderStays)
        QCOMPARE(drainPaints, 0);
    else
        QVERIFY(drainPaints > 0);
}


void TestReceivePane::ownGlyphDrawingLooksAsQtsDrawing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<bool>("coloured");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("wrapped");
    // "": nothing; "selection": the user's selection; "highlights": the find bar's marks.
    QTest::addColumn<QString>("marked");
    QTest::addColumn<bool>("scrolledRight");

    const QString lines = numberedLines(0, 30);
    const QString longLines = QString(150, u'x') + QStringLiteral(" end\n")
                              + numberedLines(0, 5) + QString(90, u'=') + QStringLiteral("|\n");
    const QFont monospace(QStringLiteral("Monospace"), 11);
    QFont small(QStringLiteral("Monospace"));
    small.setPointSizeF(8.5); // advances that fall between pixels
    QFont bold(QStringLiteral("Monospace"), 13);
    bold.setBold(true);
    const QFont proportional(QStringLiteral("Sans Serif"), 10);

    QTest::newRow("device lines") << lines << monospace << false << false << true << QString()
                                  << false;
    QTest::newRow("small font, pen between pixels")
        << lines << small << false << false << true << QString() << false;
    QTest::newRow("bold, larger") << lines << bold << false << false << true << QString() << false;
    QTest::newRow("proportional font") << lines << proportional << false << false << true
                                       << QString() << false;
    QTest::newRow("coloured runs") << lines << monospace << true << false << true << QString()
                                   << false;
    QTest::newRow("a flood's lines joined into blocks")
        << lines << monospace << false << true << true << QString() << false;
    QTest::newRow("long lines wrapped") << longLines << monospace << false << false << true
                                        << QString() << false;
    QTest::newRow("long lines cut, scrolled right")
        << longLines << monospace << false << false << false << QString() << true;
    QString hexRows;
    for (int row = 0; row < 30; ++row) {
        for (int byte = 0; byte < 8 + row % 13; ++byte)
            hexRows += QString::asprintf("%02X ", (row * 37 + byte * 11) & 0xff);
        hexRows += row % 7 == 3 ? QStringLiteral("  \n") : QStringLiteral("\n");
    }
    QTest::newRow("hex rows, each ending in spaces")
        << hexRows << monospace << false << false << true << QString() << false;
    QTest::newRow("hex rows, small font, coloured")
        << hexRows << small << true << false << true << QString() << false;
    QTest::newRow("Latin-1 letters and signs")
        << QStringLiteral("caf\u00e9 \u00c4\u00d6\u00dc\u00df \u00b0C \u00b1 \u00a9 \u00bd\n")
               + lines
        << monospace << false << false << true << QString() << false;
    QTest::newRow("tabs, euro sign, box drawing: left to Qt")
        << QStringLiteral("a\tb\tc\n\u20ac 5\n\u2502\u2500\u2510\n") + lines << monospace
        << false << false << true << QString() << false;
    QTest::newRow("selected lines") << lines << monospace << false << false << true
                                    << QStringLiteral("selection") << false;
    QTest::newRow("find bar highlights") << lines << monospace << true << false << true
                                         << QStringLiteral("highlights") << false;
}

// The pane draws plain text itself, straight into the window; the window must show what Qt's
// own drawing of the same pane shows (the pane's own drawing switched off).
void TestReceivePane::ownGlyphDrawingLooksAsQtsDrawing()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(bool, coloured);
    QFETCH(bool, grouped);
    QFETCH(bool, wrapped);
    QFETCH(QString, marked);
    QFETCH(bool, scrolledRight);

    ReceivePane pane;
    pane.setFont(font);
    pane.resize(420, 300);
    pane.setLineWrapMode(wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    PaneShapeOptions shape;
    shape.groupLines = grouped;
    append(pane, text, coloured, shape);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.verticalScrollBar()->setValue(0);
    if (scrolledRight)
        pane.horizontalScrollBar()->setValue(pane.horizontalScrollBar()->maximum() / 2 + 3);
    QTextCursor lines(pane.document()->findBlockByNumber(2));
    lines.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    lines.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 5);
    if (marked == QLatin1String("selection")) {
        pane.setTextCursor(lines);
    } else if (marked == QLatin1String("highlights")) {
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = lines;
        highlight.format.setBackground(Qt::yellow);
        pane.setExtraSelections({highlight});
    }

    // The whole view, then a part of it alone (as a drain or an uncovered corner asks for).
    for (const QRect &area : {pane.viewport()->rect(), QRect(37, 21, 150, 45)}) {
        pane.setDrawsPlainTextItself(false);
        pane.viewport()->update();
        QTRY_COMPARE(shown(pane), repaintedInFull(pane));
        const QImage byQt = shown(pane);

        pane.setDrawsPlainTextItself(true);
        const qint64 before = pane.blocksDrawnGlyphByGlyph();
        pane.viewport()->update(area);
        QTRY_VERIFY(pane.blocksDrawnGlyphByGlyph() > before);
        QCOMPARE(shown(pane), byQt);
    }
}

// Sixteen panes flooded at once take their glyphs in the same first frame; one set per font,
// not one per pane, keeps that frame short.
void TestReceivePane::panesWithOneFontShareTheirGlyphs()
{
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 10);
    QFont larger = font;
    larger.setPointSize(14);

    std::shared_ptr<PaneGlyphs> first = PaneGlyphs::forFont(QRawFont::fromFont(font));
    QVERIFY(first->usable());
    QCOMPARE(PaneGlyphs::forFont(QRawFont::fromFont(font)).get(), first.get());
    QVERIFY(PaneGlyphs::forFont(QRawFont::fromFont(larger)).get() != first.get());
    QVERIFY(!PaneGlyphs::forFont(QRawFont())->usable());

    // What one took is there for the other.
    const QString text = QStringLiteral("0123 abc");
    QVERIFY(first->canDraw(text));
    QVERIFY(first->prepare(text, 0));
    std::shared_ptr<PaneGlyphs> second = PaneGlyphs::forFont(QRawFont::fromFont(font));
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QCOMPARE(second->draw(image, QRegion(image.rect()), 0, 30, text, qRgb(0, 0, 0)),
             first->advance(text));
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y) {
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixel(x, y) != qRgb(255, 255, 255);
    }
    QVERIFY(inked);
}

QTEST_MAIN(TestReceivePane)
#include "tst_receivepane.moc"
