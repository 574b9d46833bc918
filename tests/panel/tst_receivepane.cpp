// The receive pane as it is drawn: after each drain the window must show exactly what a full
// repaint of the pane would show, while only the lines a drain changed are painted anew.

#include "panel/displaybatch.h"
#include "panel/receivepane.h"

#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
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
    batch.reset(coloured, PaneShapeOptions(), pane.lastBlockLength());
    bool endsWithLineFeed = pane.lastBlockLength() == 0;
    batch.add(rxData::Received, text, endsWithLineFeed, endsWithLineFeed);
    pane.appendBatch(batch, Qt::darkGreen, Qt::blue);
}

// What the window shows of the viewport, from the window system's copy of the window.
QImage shown(ReceivePane &pane)
{
    QWidget *viewport = pane.viewport();
    const QPoint at = viewport->mapTo(pane.window(), QPoint(0, 0));
    return pane.window()
        ->windowHandle()
        ->screen()
        ->grabWindow(pane.window()->winId(), at.x(), at.y(), viewport->width(),
                     viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage repaintedInFull(ReceivePane &pane)
{
    return pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestReceivePane : public QObject
{
    Q_OBJECT
private slots:
    void windowShowsWhatAFullRepaintShows_data();
    void windowShowsWhatAFullRepaintShows();
    void drainPaintsOnlyTheNewLines();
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

QTEST_MAIN(TestReceivePane)
#include "tst_receivepane.moc"
