// How a port panel shares its space: the settings pane a column beside the data, the receive
// pane over a send editor of a few lines, whatever the stored splitter values are.

#include "connection/serialportenumerator.h"
#include "panel/serialportwidget.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtTest>

// Each slot checks how the panel's two splitters divide a shown window; most checks use QTRY
// because the splitter sizes can still change after the window is first exposed.
class TestPanelLayout : public QObject
{
    Q_OBJECT
private slots:
    void storedSizesAreProportions_data();
    void storedSizesAreProportions();
    void proportionsWaitForTheWindow();
    void collapseIsImmediate();
    void longPortNameDoesNotWidenSettings();
    void receivePaneTakesTheHeight();
};

namespace {

// A window of the given width holding one panel, shown.
struct Host
{
    // Owns the panel through its layout, so destroying the Host destroys the panel as well.
    QWidget window;
    SerialPortWidget *panel = nullptr;

    // Builds the window but does not show it, so each test decides whether splitter sizes are set
    // before or after the first layout.
    explicit Host(int width, int height = 700)
    {
        auto *layout = new QVBoxLayout(&window);
        // Zero margins let the panel fill the window, so the splitter total can be compared with
        // the window width (proportionsWaitForTheWindow expects the width minus one handle).
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new SerialPortWidget(0);
        layout->addWidget(panel);
        window.resize(width, height);
    }
    // value() yields 0 instead of asserting when the splitter reports fewer sizes than expected.
    int settingsWidth() const { return panel->splitterSizes().value(0); }
    int dataWidth() const { return panel->splitterSizes().value(1); }
};

} // namespace

// Each row gives raw stored splitter values, the window width, and the expected settings share of
// the total; a share of 0 means the settings should sit at their contents' width instead.
void TestPanelLayout::storedSizesAreProportions_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<double>("share");

    // 1:5 of 1000 pixels is narrower than the settings themselves: they get their own width.
    QTest::newRow("default values in a small window give the contents' width")
        << 10000 << 50000 << 1000 << 0.0;
    // A 1:5 split of about 2400 pixels gives roughly 400 for the settings, which is wider than
    // their contents, so the proportion wins.
    QTest::newRow("default values in a wide window give a sixth")
        << 10000 << 50000 << 2400 << 1.0 / 6;
    // 600:600 is read as 1:1, so in 1600 pixels the settings take about half rather than 600
    // pixels.
    QTest::newRow("pixel sizes a user dragged keep their proportion") << 600 << 600 << 1600 << 0.5;
}

void TestPanelLayout::storedSizesAreProportions()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, windowWidth);
    QFETCH(double, share);

    Host host(windowWidth);
    host.panel->setSplitterSizes({left, right});
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));

    const QWidget *contents = host.panel->form().settingsPane->widget();
    const int contentsWidth = contents->minimumSizeHint().width();
    const int total = host.settingsWidth() + host.dataWidth();
    // Whatever proportion is stored, the settings never shrink below their contents' minimum
    // width.
    QTRY_VERIFY(host.settingsWidth() >= contentsWidth);
    // The allowance of 2 pixels covers rounding, for example a 2395 total giving 399 for a sixth.
    if (share > 0)
        QVERIFY2(
            qAbs(host.settingsWidth() - int(total * share)) <= 2,
            qPrintable(QStringLiteral("settings %1 of %2").arg(host.settingsWidth()).arg(total)));
    else
        QVERIFY2(host.settingsWidth() < contentsWidth + 40,
                 qPrintable(QStringLiteral("settings %1, contents %2")
                                .arg(host.settingsWidth())
                                .arg(contentsWidth)));
    // In every row the data side keeps at least half of the total.
    QVERIFY(host.dataWidth() >= total / 2 - 2);

    // A wider window widens the data, not the settings.
    const int settingsBefore = host.settingsWidth();
    host.window.resize(windowWidth + 300, 700);
    // All 300 added pixels go to the data side; the next line checks that the settings width is
    // unchanged.
    QTRY_COMPARE(host.settingsWidth() + host.dataWidth(), total + 300);
    QCOMPARE(host.settingsWidth(), settingsBefore);
}

void TestPanelLayout::proportionsWaitForTheWindow()
{
    // Set while the panel is already shown but before the window has laid it out again.
    Host host(1800);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // Collapsing first, then resizing and asking for 1:5, shows that the proportion is worked out
    // against the new 2400-pixel width and not the old 1800.
    host.panel->setSplitterSizes({0, 100});
    host.window.resize(2400, 700);
    host.panel->setSplitterSizes({10000, 50000});
    QTRY_VERIFY(host.settingsWidth() > 0);
    const int total = host.settingsWidth() + host.dataWidth();
    // The total is the window width less one splitter handle, because the host layout has no
    // margins.
    QCOMPARE(total, 2400 - host.panel->form().splitter->handleWidth());
    QVERIFY2(qAbs(host.settingsWidth() - total / 6) <= 2,
             qPrintable(QString::number(host.settingsWidth())));
}

void TestPanelLayout::collapseIsImmediate()
{
    Host host(1000);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    host.panel->setSplitterSizes({10000, 50000});
    QTRY_VERIFY(host.settingsWidth() > 0);
    host.panel->setSplitterSizes({0, 100});
    // Checked without waiting: a collapse request takes effect at once, while proportion requests
    // are allowed to settle later.
    QCOMPARE(host.settingsWidth(), 0);
    // A later proportion request brings it back.
    host.panel->setSplitterSizes({10000, 50000});
    QTRY_VERIFY(host.settingsWidth() > 0);
}

void TestPanelLayout::longPortNameDoesNotWidenSettings()
{
    SerialPortEntry port;
    port.portName = QStringLiteral("ttyUSB7");
    port.description = QStringLiteral("CP2102N USB to UART Bridge Controller, Silicon Labs");
    // The provider replaces port enumeration with one entry whose description is long; the scope
    // guard restores the default provider even if a check returns early.
    SerialPortEnumerator::setProvider([port] { return QList<SerialPortEntry>{port}; });
    auto restore = qScopeGuard([] { SerialPortEnumerator::setProvider({}); });

    Host host(1000);
    host.panel->setSplitterSizes({10000, 50000});
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QTRY_VERIFY(host.settingsWidth() > 0);
    // The description's pixel width in the panel font is the bound the settings must stay under.
    const int descriptionWidth = host.panel->fontMetrics().horizontalAdvance(port.description);
    QVERIFY2(host.settingsWidth() < descriptionWidth,
             qPrintable(QStringLiteral("settings %1").arg(host.settingsWidth())));
}

void TestPanelLayout::receivePaneTakesTheHeight()
{
    Host host(1000, 800);
    host.panel->setSplitterSizes({0, 100});
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // Index 0 is the receive pane and index 1 the send editor, as the checks below use them.
    const QList<int> heights = host.panel->form().dataSplitter->sizes();
    QCOMPARE(heights.size(), 2);
    // The send editor shows a few lines; the receive pane gets the rest.
    const int line = host.panel->form().textEdit->fontMetrics().lineSpacing();
    // The send editor's height must fall between 3 and 8 line spacings of its own font.
    QVERIFY2(heights.at(1) >= 3 * line && heights.at(1) <= 8 * line,
             qPrintable(QString::number(heights.at(1))));
    QVERIFY(heights.at(0) > 3 * heights.at(1));

    // Growing the window grows the receive pane only.
    host.window.resize(1000, 1000);
    // Adding 200 pixels of window height must give the receive pane more than 150 of them while
    // the editor stays the same height.
    QTRY_VERIFY(host.panel->form().dataSplitter->sizes().at(0) > heights.at(0) + 150);
    QCOMPARE(host.panel->form().dataSplitter->sizes().at(1), heights.at(1));
}

QTEST_MAIN(TestPanelLayout)
#include "tst_panellayout.moc"
