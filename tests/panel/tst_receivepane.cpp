// The receive pane as it is drawn, scrolled and selected: after each drain the window must show
// exactly what a full repaint of the pane would show, while only the lines a drain changed are
// painted anew; a reader keeps his place; what he selects is what he copies.

#include "panel/displaybatch.h"
#include "panel/paneglyphs.h"
#include "panel/receivepane.h"

#include <QClipboard>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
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

void append(ReceivePane &pane, const QString &text, bool coloured = false)
{
    DisplayBatch batch;
    batch.reset(coloured, PaneShapeOptions(), pane.lastLineLength());
    bool endsWithLineFeed = pane.lastLineLength() == 0;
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

// The viewport point in the middle of a row's first character.
QPoint rowStartPoint(const ReceivePane &pane, int row)
{
    return QPoint(5, row * pane.rowHeight() + pane.rowHeight() / 2);
}

// A pane a whole number of monospace columns wide.
struct ColumnsPane
{
    ReceivePane pane;
    int columns = 0;

    bool show(int wantedColumns)
    {
        pane.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        pane.resize(400, 200);
        pane.show();
        if (!QTest::qWaitForWindowExposed(&pane))
            return false;
        const qreal advance = QFontMetricsF(pane.font()).horizontalAdvance(u'x');
        const int extra = pane.width() - pane.viewport()->width();
        pane.resize(extra + 8 + int(std::ceil(wantedColumns * advance)) + 1, 200);
        columns = wantedColumns;
        QCoreApplication::processEvents();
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
    void scrollBarShowsWhatAFullRepaintShows_data();
    void scrollBarShowsWhatAFullRepaintShows();
    void ownGlyphDrawingLooksAsQtsDrawing_data();
    void ownGlyphDrawingLooksAsQtsDrawing();
    void panesWithOneFontShareTheirGlyphs();
    void linesWrapAtTheWidth_data();
    void linesWrapAtTheWidth();
    void wordCarriedToANewRowBreaksAtTheEdge_data();
    void wordCarriedToANewRowBreaksAtTheEdge();
    void readerKeepsHisPlace_data();
    void readerKeepsHisPlace();
    void readerKeepsHisRowInACutLine_data();
    void readerKeepsHisRowInACutLine();
    void mouseSelectsWhatIsCopied();
    void lineFilterShowsOnlyMatchingLines();
    void typedKeysAreOffered();
    void controlWheelZooms();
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
    // The view scrolls by less than its height, past the line the drain continued.
    QTest::newRow("few lines, then a drain that scrolls them away")
        << 3 << false << false << QStringList{numberedLines(1000, 20)};
    QTest::newRow("lines Qt lays out")
        << 300 << false << false
        << QStringList{QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u4f60\u597d\n"),
                       QStringLiteral("e\u0301 \u0645\u0631\u062d\u0628\u0627 42\n")};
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
    QVERIFY(pane.rowsDrawnGlyphByGlyph() > 0); // the window's copy came from the pane's own drawing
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
    const QRect bounds = recorder.painted.boundingRect();
    QVERIFY2(bounds.height() <= 4 * pane.rowHeight(),
             qPrintable(QStringLiteral("painted %1 px of %2 (row %3 px)")
                            .arg(bounds.height())
                            .arg(pane.viewport()->height())
                            .arg(pane.rowHeight())));
    QCOMPARE(shown(pane), repaintedInFull(pane));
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
    // "": nothing; "selection": the user's selection; "highlights": the find bar's marks.
    QTest::addColumn<QString>("marked");

    const QString lines = numberedLines(0, 30);
    const QString longLines = QString(150, u'x') + QStringLiteral(" end\n")
                              + numberedLines(0, 5) + QString(90, u'=') + QStringLiteral("|\n");
    const QFont monospace(QStringLiteral("Monospace"), 11);
    QFont small(QStringLiteral("Monospace"));
    small.setPointSizeF(8.5); // advances that fall between pixels
    QFont bold(QStringLiteral("Monospace"), 13);
    bold.setBold(true);
    const QFont proportional(QStringLiteral("Sans Serif"), 10);

    QTest::newRow("device lines") << lines << monospace << false << QString();
    QTest::newRow("small font, pen between pixels") << lines << small << false << QString();
    QTest::newRow("bold, larger") << lines << bold << false << QString();
    QTest::newRow("proportional font") << lines << proportional << false << QString();
    QTest::newRow("coloured runs") << lines << monospace << true << QString();
    QTest::newRow("long lines wrapped") << longLines << monospace << false << QString();
    QString hexRows;
    for (int row = 0; row < 30; ++row) {
        for (int byte = 0; byte < 8 + row % 13; ++byte)
            hexRows += QString::asprintf("%02X ", (row * 37 + byte * 11) & 0xff);
        hexRows += row % 7 == 3 ? QStringLiteral("  \n") : QStringLiteral("\n");
    }
    QTest::newRow("hex rows, each ending in spaces") << hexRows << monospace << false << QString();
    QTest::newRow("hex rows, small font, coloured") << hexRows << small << true << QString();
    QTest::newRow("Latin-1 letters and signs")
        << QStringLiteral("caf\u00e9 \u00c4\u00d6\u00dc\u00df \u00b0C \u00b1 \u00a9 \u00bd\n")
               + lines
        << monospace << false << QString();
    QTest::newRow("tabs, euro sign, box drawing: left to Qt")
        << QStringLiteral("a\tb\tc\n\u20ac 5\n\u2502\u2500\u2510\n") + lines << monospace
        << false << QString();
    QTest::newRow("selected lines") << lines << monospace << false << QStringLiteral("selection");
    QTest::newRow("find bar highlights") << lines << monospace << true
                                         << QStringLiteral("highlights");
}

// The pane draws Latin-1 text itself, straight into the window; the window must show what Qt's
// drawing of the same glyphs at the same places shows (the pane's own drawing switched off).
void TestReceivePane::ownGlyphDrawingLooksAsQtsDrawing()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(bool, coloured);
    QFETCH(QString, marked);

    ReceivePane pane;
    pane.setFont(font);
    pane.resize(420, 300);
    append(pane, text, coloured);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.verticalScrollBar()->setValue(0);
    const qint64 from = pane.text().lineStart(2) + 3;
    const qint64 to = pane.text().lineStart(4) + 5;
    if (marked == QLatin1String("selection"))
        pane.setSelection(from, to);
    else if (marked == QLatin1String("highlights"))
        pane.setHighlights({{from, to - from, QColor(Qt::yellow), QColor()},
                            {to + 3, 4, QColor(0xffcc66), QColor(Qt::black)}});

    // The whole view, then a part of it alone (as a drain or an uncovered corner asks for).
    for (const QRect &area : {pane.viewport()->rect(), QRect(37, 21, 150, 45)}) {
        pane.setDrawsGlyphsItself(false);
        pane.viewport()->update();
        QTRY_COMPARE(shown(pane), repaintedInFull(pane));
        const QImage byQt = shown(pane);

        pane.setDrawsGlyphsItself(true);
        const qint64 before = pane.rowsDrawnGlyphByGlyph();
        pane.viewport()->update(area);
        QTRY_VERIFY(pane.rowsDrawnGlyphByGlyph() > before);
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

void TestReceivePane::linesWrapAtTheWidth_data()
{
    // The pane is 20 columns wide; rows lists what each row of the first line starts with.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("fits") << QStringLiteral("twenty characters ok") << QStringList{"twenty"};
    QTest::newRow("breaks after the last space that fits")
        << QStringLiteral("the quick brown fox jumps over the dog")
        << QStringList{"the quick brown fox ", "jumps over the dog"};
    QTest::newRow("a word longer than a row breaks at the edge")
        << QString(45, u'x') << QStringList{QString(20, u'x'), QString(20, u'x'), "xxxxx"};
    QTest::newRow("spaces at the edge hang, no empty row")
        << QStringLiteral("0123456789abcdefghij     next")
        << QStringList{"0123456789abcdefghij", "next"};
    QTest::newRow("hex rows keep whole bytes")
        << QStringLiteral("0A 1B 2C 3D 4E 5F 6A 7B 8C 9D AA BB CC DD")
        << QStringList{"0A 1B 2C 3D 4E 5F 6A", "7B 8C 9D AA BB CC DD"};
}

void TestReceivePane::linesWrapAtTheWidth()
{
    QFETCH(QString, line);
    QFETCH(QStringList, rows);

    ColumnsPane fixture;
    QVERIFY(fixture.show(20));
    ReceivePane &pane = fixture.pane;
    append(pane, line + QStringLiteral("\nafter\n"));
    pane.verticalScrollBar()->setValue(0);
    // One row per wrapped part, the next line and the empty last one.
    QCOMPARE(pane.rowCount(), qint64(rows.size() + 2));
    for (int row = 0; row < rows.size(); ++row) {
        const qint64 start = pane.positionAt(rowStartPoint(pane, row));
        QVERIFY2(pane.text().slice(start, pane.text().end()).startsWith(rows.at(row)),
                 qPrintable(QStringLiteral("row %1 starts at %2").arg(row).arg(start)));
    }
    QCOMPARE(pane.positionAt(rowStartPoint(pane, int(rows.size()))), pane.text().lineStart(1));

    // Narrower, every row is counted again.
    const int rowsBefore = int(pane.rowCount());
    pane.resize(pane.width() - pane.viewport()->width() / 2, pane.height());
    QCoreApplication::processEvents();
    QVERIFY(pane.rowCount() > rowsBefore || rows.size() == 1);
}

void TestReceivePane::wordCarriedToANewRowBreaksAtTheEdge_data()
{
    // Before a word longer than a row, narrower than one of its letters.
    QTest::addColumn<QString>("prefix");
    QTest::newRow("a leading space") << QStringLiteral(" ");
    QTest::newRow("a narrow letter and a space") << QStringLiteral("i ");
}

// In a proportional font the part of a long word carried to a new row (all that fitted after
// the space) may leave no room for the letter that did not fit: that letter starts the next row.
void TestReceivePane::wordCarriedToANewRowBreaksAtTheEdge()
{
    QFETCH(QString, prefix);

    ReceivePane pane;
    pane.setFont(QFont(QStringLiteral("Sans Serif"), 10));
    pane.resize(400, 200);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QFontMetricsF metrics(pane.font());
    const qreal wide = metrics.horizontalAdvance(u'W');
    const qreal before = metrics.horizontalAdvance(prefix);
    QVERIFY(wide > before + 1);
    // Room for the prefix and ten letters, not for eleven.
    const int letters = 10;
    const int wrapWidth = qRound(letters * wide + (before + wide) / 2);
    pane.resize(pane.width() - pane.viewport()->width() + 8 + wrapWidth, 200);
    QCoreApplication::processEvents();
    QCOMPARE(pane.viewport()->width(), 8 + wrapWidth);

    append(pane, prefix + QString(40, u'W') + u'\n');
    pane.verticalScrollBar()->setValue(0);
    const auto rowStart = [&](int row) {
        return pane.positionAt(QPoint(0, row * pane.rowHeight() + pane.rowHeight() / 2));
    };
    QCOMPARE(rowStart(1), qint64(prefix.size()));
    QCOMPARE(rowStart(2), qint64(prefix.size() + letters));
    QCOMPARE(rowStart(3), qint64(prefix.size() + 2 * letters));
}

void TestReceivePane::readerKeepsHisPlace_data()
{
    QTest::addColumn<int>("topLine");     // where the reader scrolls to; -1: he stays at the end
    QTest::addColumn<int>("trimToLine");  // the trim ends in this line...
    QTest::addColumn<int>("cut");         // ...this many characters into it
    QTest::addColumn<int>("expectedTop"); // -1: at the end
    QTest::newRow("at the end, the end follows") << -1 << 100 << 0 << -1;
    QTest::newRow("scrolled up, the trim is above him") << 150 << 100 << 0 << 150;
    QTest::newRow("his line is cut into") << 100 << 100 << 5 << 100;
    QTest::newRow("what he read is gone: the oldest text kept") << 50 << 100 << 0 << 100;
}

void TestReceivePane::readerKeepsHisPlace()
{
    QFETCH(int, topLine);
    QFETCH(int, trimToLine);
    QFETCH(int, cut);
    QFETCH(int, expectedTop);

    ReceivePane pane;
    pane.resize(420, 260);
    append(pane, numberedLines(0, 300));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    if (topLine >= 0) {
        pane.verticalScrollBar()->setValue(topLine);
        QCOMPARE(pane.topLine(), qint64(topLine));
    }
    append(pane, numberedLines(300, 20));
    pane.trimFront(int(pane.text().lineStart(trimToLine)) + cut);
    append(pane, numberedLines(320, 20));
    QCoreApplication::processEvents();
    if (expectedTop < 0) {
        QVERIFY(pane.isAtEnd());
        QCOMPARE(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
    } else {
        QCOMPARE(pane.topLine(), qint64(expectedTop));
        QVERIFY(!pane.isAtEnd());
        QCOMPARE(pane.verticalScrollBar()->value(),
                 int(pane.topLine() - pane.text().firstLine()));
    }
    QCOMPARE(shown(pane), repaintedInFull(pane));
}

void TestReceivePane::readerKeepsHisRowInACutLine_data()
{
    // One line of 100 words "w000 " to "w099 ", four to a row of 20 columns.
    QTest::addColumn<int>("topRow");      // where the reader scrolls to
    QTest::addColumn<int>("trim");        // characters trimmed from the front of the line
    QTest::addColumn<int>("expectedTop"); // the position then at the top of the view
    QTest::newRow("two rows above him go") << 10 << 40 << 200;
    QTest::newRow("a row above him is cut into") << 10 << 50 << 190;
    QTest::newRow("his row is gone: the oldest text kept") << 2 << 60 << 60;
    QTest::newRow("his row is gone, the rest fits in the view") << 10 << 450 << 450;
}

void TestReceivePane::readerKeepsHisRowInACutLine()
{
    QFETCH(int, topRow);
    QFETCH(int, trim);
    QFETCH(int, expectedTop);

    ColumnsPane fixture;
    QVERIFY(fixture.show(20));
    ReceivePane &pane = fixture.pane;
    QString words;
    for (int i = 0; i < 100; ++i)
        words += QString::asprintf("w%03d ", i);
    append(pane, words + QStringLiteral("\nend\n"));
    QScrollBar *bar = pane.verticalScrollBar();
    bar->setValue(topRow);
    QCOMPARE(pane.topRow(), topRow);
    QVERIFY(!pane.isAtEnd());

    pane.trimFront(trim);
    QCoreApplication::processEvents();
    QCOMPARE(pane.positionAt(QPoint(0, 0)), qint64(expectedTop));
    // The bar tells the rows above the top: all of them are the line's.
    QCOMPARE(pane.topLine(), pane.text().firstLine());
    QCOMPARE(bar->value(), pane.topRow());
    QVERIFY(bar->value() <= bar->maximum());
    QCOMPARE(shown(pane), repaintedInFull(pane));
}

void TestReceivePane::mouseSelectsWhatIsCopied()
{
    ReceivePane pane;
    pane.resize(420, 260);
    append(pane, QStringLiteral("first line\nsecond word here\nthird\n"));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    // From the start of the first row to the start of the third.
    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, rowStartPoint(pane, 0) - QPoint(3, 0));
    QTest::mouseMove(pane.viewport(), rowStartPoint(pane, 2) - QPoint(3, 0));
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, rowStartPoint(pane, 2) - QPoint(3, 0));
    QCOMPARE(pane.selectedText(), QStringLiteral("first line\nsecond word here\n"));

    pane.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond word here\n"));
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(pane.selectedText(), pane.toPlainText());
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), pane.toPlainText());

    // A double click takes the word under it.
    const qint64 word = pane.text().lineStart(1) + 8; // in "word"
    QPoint at = rowStartPoint(pane, 1);
    while (pane.positionAt(at) < word)
        at.rx() += 1;
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(pane.selectedText(), QStringLiteral("word"));

    // The selection stays on its text while the front is trimmed, and goes with it.
    pane.trimFront(int(pane.text().lineStart(1)));
    QCOMPARE(pane.selectedText(), QStringLiteral("word"));
    pane.trimFront(8);
    QCOMPARE(pane.selectedText(), QStringLiteral("ord"));
}

void TestReceivePane::lineFilterShowsOnlyMatchingLines()
{
    ReceivePane pane;
    pane.resize(420, 260);
    append(pane, numberedLines(0, 100));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QVERIFY(pane.isAtEnd());

    pane.setLineFilter(QStringLiteral("LINE 4"), Qt::CaseInsensitive);
    // Line 4 and 40 to 49, and the lines to come that hold it.
    QCOMPARE(pane.rowCount(), qint64(11));
    QVERIFY(pane.isLineShown(4));
    QVERIFY(!pane.isLineShown(5));
    append(pane, numberedLines(400, 2) + numberedLines(500, 2));
    QCOMPARE(pane.rowCount(), qint64(13));
    QVERIFY(pane.isAtEnd());
    QTRY_COMPARE(shown(pane), repaintedInFull(pane));
    QCOMPARE(pane.positionAt(rowStartPoint(pane, 0)), pane.text().lineStart(4));

    pane.setLineFilter(QString());
    QCOMPARE(pane.rowCount(), qint64(105));
    QVERIFY(pane.isAtEnd());
}

void TestReceivePane::typedKeysAreOffered()
{
    ReceivePane pane;
    append(pane, QStringLiteral("text\n"));
    QSignalSpy typed(&pane, &PaneView::textTyped);
    QTest::keyClicks(&pane, QStringLiteral("ok"));
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_PageUp);
    QCOMPARE(typed.count(), 2);
    QCOMPARE(typed.at(0).at(0).toString(), QStringLiteral("o"));
    QCOMPARE(typed.at(1).at(0).toString(), QStringLiteral("k"));
}

void TestReceivePane::controlWheelZooms()
{
    ReceivePane pane;
    pane.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    pane.resize(420, 260);
    append(pane, numberedLines(0, 50));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const int rowHeight = pane.rowHeight();
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(50, 50);
        QWheelEvent event(at, pane.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pane.viewport(), &event);
    };
    wheel(240, Qt::ControlModifier);
    QCOMPARE(pane.font().pointSize(), 12);
    QVERIFY(pane.rowHeight() > rowHeight);
    QVERIFY(pane.isAtEnd()); // the rows were counted again at the new size
    wheel(-120, Qt::ControlModifier);
    QCOMPARE(pane.font().pointSize(), 11);
    // Without Ctrl the wheel scrolls.
    const int value = pane.verticalScrollBar()->value();
    wheel(120, Qt::NoModifier);
    QVERIFY(pane.verticalScrollBar()->value() < value);
    QCOMPARE(pane.font().pointSize(), 11);
}

QTEST_MAIN(TestReceivePane)
#include "tst_receivepane.moc"
