/*
 * Drives a ReceiveFindBar attached to a PaneView inside a small panel built by init, with the bar
 * above the pane and a separate send edit below. Tests fill the pane with append or setLines, open
 * the bar with Ctrl+F through typeKeyword, and then check the bar's match count, current index and
 * "n/total" status against the pane's selection, highlights and line filter. Edits to the pane
 * (appending, trimming, clearing) are followed either by an immediate check or by an explicit
 * refresh(), the call a panel would make after receiving data. Layout tests resize the panel and
 * inspect child geometry. cleanup deletes the panel and every child with it, so each test starts
 * from a fresh, empty pane.
 */
#include "panel/receivefindbar.h"

#include "panel/paneview.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // The filter is installed on the given widget. count starts at 0 and grows by one per paint
    // event that widget receives.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Every event is passed on, so the watched widget still paints normally.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A stand-in for the port panel: the bar over the pane, and a send edit elsewhere in the panel.
class TestReceiveFindBar : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsHiddenWithItsWidgets();
    void typingSelectsTheFirstMatch();
    void stepping_data();
    void stepping();
    void caseSwitch();
    void noMatchLeavesNoSelection_data();
    void noMatchLeavesNoSelection();
    void paneDestroyedBeforeTheBar();
    void filterOnAndOff();
    void escClosesOnlyWhileShown();
    void findNextWithoutKeywordOpensTheBar_data();
    void findNextWithoutKeywordOpensTheBar();
    void newDataAndTrimmingKeepTheCurrentMatch();
    void trimmingAwayTheCurrentMatchFallsBackToTheFirst();
    void filterHidingASingleLineUpdatesTheView();
    void filterShowsALineCutByATrimByWhatIsLeft();
    void filterFollowsNewDataAndKeepsThePaneAtItsEnd();
    void manyMatchesPaintOnlyTheVisibleOnes();
    void contextMenu();
    void clearingThePaneEmptiesTheMatches();
    void narrowPanelsGetTwoRows_data();
    void narrowPanelsGetTwoRows();

private:
    void append(const QString &text);
    void trimFront(qint64 n);
    void setLines(int count, const QString &pattern);
    void typeKeyword(const QString &keyword);
    QString lineOf(qint64 position) const;
    QString selectedLine() const;
    QString status() const;
    QStringList visibleLines() const;

    QWidget *m_panel = nullptr;
    PaneView *m_pane = nullptr;
    QLineEdit *m_sendEdit = nullptr;
    ReceiveFindBar *m_bar = nullptr;
    QLineEdit *m_edit = nullptr;
};

void TestReceiveFindBar::init()
{
    // The bar gets the pane to search and the panel as parent. The layout order is bar, pane (with
    // stretch 1), then send edit.
    m_panel = new QWidget;
    auto *layout = new QVBoxLayout(m_panel);
    m_pane = new PaneView;
    m_bar = new ReceiveFindBar(m_pane, m_panel);
    m_sendEdit = new QLineEdit;
    layout->addWidget(m_bar);
    layout->addWidget(m_pane, 1);
    layout->addWidget(m_sendEdit);
    // The keyword edit is looked up by object name, so the tests depend on that name.
    m_edit = m_bar->findChild<QLineEdit *>(QStringLiteral("receiveFindEdit"));
    m_panel->resize(500, 300);
    m_panel->show();
    m_panel->activateWindow();
    // The window must be active for the focus checks and key clicks that follow.
    QVERIFY(QTest::qWaitForWindowActive(m_panel));
    m_pane->setFocus();
}

void TestReceiveFindBar::cleanup()
{
    // Deleting the panel deletes the bar, pane and send edit too; the other member pointers are
    // reset by the next init.
    delete m_panel;
    m_panel = nullptr;
}

void TestReceiveFindBar::append(const QString &text)
{
    m_pane->append(text);
}

void TestReceiveFindBar::trimFront(qint64 n)
{
    m_pane->trimFront(n);
}

// Each line is the pattern with %1 replaced by its index and a trailing newline, and all lines go
// in one append. For example, 3 and "ERR#%1" give "ERR#0\nERR#1\nERR#2\n".
void TestReceiveFindBar::setLines(int count, const QString &pattern)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += pattern.arg(i) + QLatin1Char('\n');
    append(text);
}

// Ctrl+F on the pane must open the bar and focus its edit. The keyword is then typed key by key,
// so the bar searches as each character arrives.
void TestReceiveFindBar::typeKeyword(const QString &keyword)
{
    QTest::keyClick(m_pane, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_bar->isOpen());
    QVERIFY(m_edit->hasFocus());
    m_edit->clear();
    QTest::keyClicks(m_edit, keyword);
}

// Maps a character position to its line index, then returns that whole line's text.
QString TestReceiveFindBar::lineOf(qint64 position) const
{
    const PaneText &text = m_pane->text();
    return text.lineText(text.lineAt(position)).toString();
}

// The whole line of the pane's selected text, to tell matches apart.
QString TestReceiveFindBar::selectedLine() const
{
    // Returns a null QString when nothing is selected, which tests compare against QString().
    return m_pane->hasSelection() ? lineOf(m_pane->selectionStart()) : QString();
}

QString TestReceiveFindBar::status() const
{
    return m_bar->findChild<QLabel *>(QStringLiteral("receiveFindStatusLabel"))->text();
}

// Walks the pane's lines from first to end and keeps those shown and non-empty. This leaves out
// the empty line after a final newline.
QStringList TestReceiveFindBar::visibleLines() const
{
    const PaneText &text = m_pane->text();
    QStringList lines;
    for (qint64 line = text.firstLine(); line < text.endLine(); ++line) {
        if (m_pane->isLineShown(line) && !text.lineText(line).isEmpty())
            lines.append(text.lineText(line).toString());
    }
    return lines;
}

void TestReceiveFindBar::startsHiddenWithItsWidgets()
{
    QVERIFY(!m_bar->isOpen());
    QCOMPARE(m_bar->objectName(), QStringLiteral("receiveFindBar"));
    QCOMPARE(m_edit->placeholderText(), QStringLiteral("Keyword"));
    QVERIFY(m_edit->isClearButtonEnabled());
    auto *prev = m_bar->findChild<QPushButton *>(QStringLiteral("receiveFindPreviousButton"));
    auto *next = m_bar->findChild<QPushButton *>(QStringLiteral("receiveFindNextButton"));
    auto *close = m_bar->findChild<QToolButton *>(QStringLiteral("receiveFindCloseButton"));
    QVERIFY(prev && next && close);
    QCOMPARE(prev->text(), QStringLiteral("Prev"));
    QCOMPARE(next->toolTip(), QStringLiteral("Next match (F3)"));
    QCOMPARE(close->text(), QString(QChar(0x2715)));
    QVERIFY(m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindCaseBox")));
    QVERIFY(m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindFilterBox")));
    QCOMPARE(m_bar->findChild<QLabel *>(QStringLiteral("receiveFindStatusLabel"))->minimumWidth(),
             48);
}

void TestReceiveFindBar::typingSelectsTheFirstMatch()
{
    // All 30 lines match. The view is scrolled to the bottom first, to show that finding the first
    // match scrolls back to the top.
    setLines(30, QStringLiteral("line %1 ERR"));
    m_pane->verticalScrollBar()->setValue(m_pane->verticalScrollBar()->maximum());
    typeKeyword(QStringLiteral("ERR"));

    QCOMPARE(m_bar->matchCount(), 30);
    QCOMPARE(m_bar->currentIndex(), 0);
    QCOMPARE(selectedLine(), QStringLiteral("line 0 ERR"));
    QCOMPARE(m_pane->selectedText(), QStringLiteral("ERR"));
    QCOMPARE(status(), QStringLiteral("1/30"));
    // Scrolled back to the top to show it.
    QCOMPARE(m_pane->verticalScrollBar()->value(), 0);
    QCOMPARE(m_pane->topLine(), m_pane->text().firstLine());

    // Exactly one highlight, at match 0, has the current-match background and black text; all
    // other marks have the lighter background and an invalid foreground.
    const QVector<PaneView::Highlight> marks = m_pane->highlights();
    QCOMPARE(marks.size(), 30);
    int current = 0;
    for (const PaneView::Highlight &mark : marks) {
        QCOMPARE(m_pane->text().slice(mark.start, mark.start + mark.length).toString(),
                 QStringLiteral("ERR"));
        if (mark.background == QColor(QStringLiteral("#ffcc66"))) {
            ++current;
            QCOMPARE(mark.start, m_bar->matchPosition(0));
            QCOMPARE(mark.foreground, QColor(Qt::black));
        } else {
            QCOMPARE(mark.background, QColor(QStringLiteral("#fff2a8")));
            // Other matches keep the text's own colour.
            QVERIFY(!mark.foreground.isValid());
        }
    }
    QCOMPARE(current, 1);
}

void TestReceiveFindBar::stepping_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("expectedStatus");

    // The text below has four "ok" lines, numbered 0 to 3 in match order; typing starts at index
    // 0. For example, "F3 F3" goes 0 -> 1 -> 2 and shows "3/4", and "Ret S-Ret S-Ret" goes 0 -> 1
    // -> 0 -> 3.
    QTest::newRow("F3 steps forward") << QStringList{"F3", "F3"} << 2 << "3/4";
    QTest::newRow("F3 on the last match wraps to the first")
        << QStringList{"F3", "F3", "F3", "F3"} << 0 << "1/4";
    QTest::newRow("Shift+F3 on the first wraps to the last") << QStringList{"S-F3"} << 3 << "4/4";
    QTest::newRow("Return in the edit steps forward") << QStringList{"Ret", "Ret"} << 2 << "3/4";
    QTest::newRow("Shift+Return in the edit steps back")
        << QStringList{"Ret", "S-Ret", "S-Ret"} << 3 << "4/4";
    QTest::newRow("buttons") << QStringList{"Next", "Next", "Prev"} << 1 << "2/4";
    // F3 pressed in the send edit must still step, so the shortcut works from any child of the
    // panel.
    QTest::newRow("F3 from another child of the panel") << QStringList{"send:F3"} << 1 << "2/4";
}

void TestReceiveFindBar::stepping()
{
    QFETCH(QStringList, inputs);
    QFETCH(int, expected);
    QFETCH(QString, expectedStatus);

    append(QStringLiteral("a ok 0\nb\nc ok 1\nok 2 d\n\nok 3"));
    typeKeyword(QStringLiteral("ok"));
    QCOMPARE(m_bar->currentIndex(), 0);
    for (const QString &input : std::as_const(inputs)) {
        if (input == QLatin1String("F3"))
            QTest::keyClick(m_pane, Qt::Key_F3);
        else if (input == QLatin1String("S-F3"))
            QTest::keyClick(m_pane, Qt::Key_F3, Qt::ShiftModifier);
        else if (input == QLatin1String("Ret"))
            QTest::keyClick(m_edit, Qt::Key_Return);
        else if (input == QLatin1String("S-Ret"))
            QTest::keyClick(m_edit, Qt::Key_Return, Qt::ShiftModifier);
        else if (input == QLatin1String("Next"))
            m_bar->findChild<QPushButton *>(QStringLiteral("receiveFindNextButton"))->click();
        else if (input == QLatin1String("Prev"))
            m_bar->findChild<QPushButton *>(QStringLiteral("receiveFindPreviousButton"))->click();
        else if (input == QLatin1String("send:F3"))
            QTest::keyClick(m_sendEdit, Qt::Key_F3);
    }
    QCOMPARE(m_bar->currentIndex(), expected);
    QCOMPARE(status(), expectedStatus);
    QCOMPARE(m_pane->selectionStart(), m_bar->matchPosition(expected));
    QCOMPARE(m_pane->selectedText(), QStringLiteral("ok"));
    // Each matching line carries its own match index, so the selected line must contain "ok"
    // followed by the expected index.
    QVERIFY(selectedLine().contains(QStringLiteral("ok %1").arg(expected)));
}

void TestReceiveFindBar::caseSwitch()
{
    // Case-insensitive "ok" matches the first three lines; with Case ticked only the second line,
    // "ok", matches.
    append(QStringLiteral("OK\nok\nOk\nnothing\n"));
    typeKeyword(QStringLiteral("ok"));
    QCOMPARE(m_bar->matchCount(), 3);

    auto *caseBox = m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindCaseBox"));
    caseBox->click();
    QCOMPARE(m_bar->matchCount(), 1);
    QCOMPARE(selectedLine(), QStringLiteral("ok"));
    QCOMPARE(status(), QStringLiteral("1/1"));

    // Unticking keeps the current match on "ok", which is now second of three, hence "2/3".
    caseBox->click();
    QCOMPARE(m_bar->matchCount(), 3);
    // The current match stays where it was.
    QCOMPARE(selectedLine(), QStringLiteral("ok"));
    QCOMPARE(status(), QStringLiteral("2/3"));
}

void TestReceiveFindBar::noMatchLeavesNoSelection_data()
{
    QTest::addColumn<bool>("tickCase");
    QTest::newRow("Case ticked, nothing matches any more") << true;
    QTest::newRow("keyword typed on to one not found") << false;
}

void TestReceiveFindBar::noMatchLeavesNoSelection()
{
    QFETCH(bool, tickCase);
    append(QStringLiteral("OK 1\nOk 2\n"));
    typeKeyword(QStringLiteral("ok"));
    QCOMPARE(selectedLine(), QStringLiteral("OK 1"));

    if (tickCase)
        m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindCaseBox"))->click();
    else
        QTest::keyClick(m_edit, Qt::Key_X);
    QCOMPARE(m_bar->matchCount(), 0);
    QCOMPARE(status(), QStringLiteral("0/0"));
    QCOMPARE(selectedLine(), QString());
    QVERIFY(!m_pane->hasSelection());
}

// The panel's form destroys the pane while the bar still watches its viewport; the bar must not
// treat the half-destroyed pane as a scroll area (the sanitizer build reports that).
void TestReceiveFindBar::paneDestroyedBeforeTheBar()
{
    append(QStringLiteral("ok\n"));
    typeKeyword(QStringLiteral("ok"));
    delete m_pane;
    m_pane = nullptr;
    // The counter is installed after the deletion, so only paints without the pane are counted.
    PaintCounter painted(m_bar);
    m_panel->resize(520, 320);
    // The panel lays itself out anew and repaints: the bar goes through both without the pane.
    QTRY_VERIFY(painted.count > 0);
    QVERIFY(m_bar->isOpen());
}

void TestReceiveFindBar::filterOnAndOff()
{
    append(QStringLiteral("ok 1\nERR 2\nok 3\nx ERR 4\n"));
    typeKeyword(QStringLiteral("ERR"));
    auto *filter = m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindFilterBox"));
    QVERIFY(!m_bar->isFiltering());
    filter->click();
    QVERIFY(m_bar->isFiltering());
    // With the filter on, only lines holding "ERR" are shown.
    QCOMPARE(visibleLines(), (QStringList{"ERR 2", "x ERR 4"}));
    // Hidden lines take no room in the view (the trailing empty line is hidden too).
    QCOMPARE(m_pane->rowCount(), 2);
    QCOMPARE(m_pane->lineFilter(), QStringLiteral("ERR"));

    filter->click();
    QCOMPARE(visibleLines(), (QStringList{"ok 1", "ERR 2", "ok 3", "x ERR 4"}));

    // Closing the bar shows every line and clears the marks even with the filter on.
    filter->click();
    // Filter switched on again before closing, so the close has a filter to undo.
    QCOMPARE(visibleLines().size(), 2);
    m_bar->closeBar();
    QCOMPARE(visibleLines().size(), 4);
    QVERIFY(m_pane->highlights().isEmpty());
    QCOMPARE(status(), QString());
    // Reopening brings the filter back.
    m_bar->openBar();
    QCOMPARE(visibleLines(), (QStringList{"ERR 2", "x ERR 4"}));
}

void TestReceiveFindBar::escClosesOnlyWhileShown()
{
    append(QStringLiteral("ERR\n"));
    // Hidden: Esc reaches the focused widget instead of the bar.
    QTest::keyClick(m_sendEdit, Qt::Key_Escape);
    QVERIFY(!m_bar->isOpen());

    // Opened with one match so that Esc has a mark to clear.
    typeKeyword(QStringLiteral("ERR"));
    QCOMPARE(m_pane->highlights().size(), 1);
    QTest::keyClick(m_edit, Qt::Key_Escape);
    QVERIFY(!m_bar->isOpen());
    QVERIFY(m_pane->hasFocus());
    QVERIFY(m_pane->highlights().isEmpty());
    QCOMPARE(m_bar->matchCount(), 0);

    // Closing with the focus elsewhere leaves it there.
    m_bar->openBar();
    // The bar is open again while the focus sits in the send edit, where Esc is pressed.
    m_sendEdit->setFocus();
    QTest::keyClick(m_sendEdit, Qt::Key_Escape);
    QVERIFY(!m_bar->isOpen());
    QVERIFY(m_sendEdit->hasFocus());
}

void TestReceiveFindBar::findNextWithoutKeywordOpensTheBar_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("shift");

    QTest::newRow("F3 with the bar hidden") << "ok" << false;
    QTest::newRow("Shift+F3 with the bar hidden") << "ok" << true;
    // An empty keyword row leaves the bar open with nothing to search, in contrast to the
    // hidden-bar rows.
    QTest::newRow("F3 with an empty edit") << "" << false;
}

void TestReceiveFindBar::findNextWithoutKeywordOpensTheBar()
{
    QFETCH(QString, keyword);
    QFETCH(bool, shift);

    append(QStringLiteral("ok\nok\n"));
    m_bar->openBar();
    QTest::keyClicks(m_edit, keyword);
    // A non-empty keyword is kept in the edit while the bar closes, so F3 finds the bar hidden
    // with a keyword ready.
    if (!keyword.isEmpty())
        m_bar->closeBar();
    m_pane->setFocus();

    QTest::keyClick(m_pane, Qt::Key_F3, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(m_bar->isOpen());
    QVERIFY(m_edit->hasFocus());
    // On opening, the edit's whole text is selected, so typing would replace it.
    QCOMPARE(m_edit->selectedText(), keyword);
    // Opening searches again but does not step or move the pane's cursor.
    QCOMPARE(m_bar->currentIndex(), keyword.isEmpty() ? -1 : 0);
}

void TestReceiveFindBar::newDataAndTrimmingKeepTheCurrentMatch()
{
    // Ten matching lines; five Returns move the current match from index 0 to index 5, line
    // "ERR#5".
    setLines(10, QStringLiteral("ERR#%1"));
    typeKeyword(QStringLiteral("ERR"));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(m_edit, Qt::Key_Return);
    QCOMPARE(selectedLine(), QStringLiteral("ERR#5"));

    // One drain: new lines arrive and the first three lines are trimmed away.
    setLines(2, QStringLiteral("new ERR#1%1"));
    // The three trimmed lines are 6 characters each, 18 in all.
    trimFront(QStringLiteral("ERR#0\nERR#1\nERR#2\n").size());
    m_bar->refresh();

    // 10 matches minus 3 trimmed plus 2 new give 9. ERR#5 moves from index 5 to index 2, shown as
    // "3/9".
    QCOMPARE(m_bar->matchCount(), 9);
    QCOMPARE(status(), QStringLiteral("3/9"));
    QCOMPARE(lineOf(m_bar->matchPosition(m_bar->currentIndex())), QStringLiteral("ERR#5"));
    // The new occurrences are marked too.
    QCOMPARE(m_pane->highlights().size(), 9);
    // The last new line is "new ERR#11": the pattern "new ERR#1%1" with i = 1.
    QCOMPARE(lineOf(m_pane->highlights().constLast().start), QStringLiteral("new ERR#11"));

    // Stepping goes on from there.
    QTest::keyClick(m_pane, Qt::Key_F3);
    QCOMPARE(selectedLine(), QStringLiteral("ERR#6"));
}

void TestReceiveFindBar::trimmingAwayTheCurrentMatchFallsBackToTheFirst()
{
    setLines(6, QStringLiteral("ERR#%1"));
    typeKeyword(QStringLiteral("ERR"));
    QTest::keyClick(m_edit, Qt::Key_Return);
    QCOMPARE(selectedLine(), QStringLiteral("ERR#1"));
    // The cut is 8 characters: "ERR#0\n" plus "ER". It cuts through the current match, "ERR#1",
    // leaving "R#1", so 4 matches (ERR#2 to ERR#5) remain and the current one falls back to index
    // 0.
    const qint64 cut = QStringLiteral("ERR#0\nER").size();
    trimFront(cut);
    // The trimmed matches are gone at once, before the panel's next refresh: the count and the
    // marks never include text that is no longer there.
    QCOMPARE(m_bar->matchCount(), 4);
    QCOMPARE(m_bar->currentIndex(), 0);
    QCOMPARE(status(), QStringLiteral("1/4"));
    for (const PaneView::Highlight &mark : m_pane->highlights())
        QVERIFY(mark.start >= cut);
    m_bar->refresh();
    QCOMPARE(m_bar->currentIndex(), 0);
    QCOMPARE(lineOf(m_bar->matchPosition(0)), QStringLiteral("ERR#2"));
    QCOMPARE(status(), QStringLiteral("1/4"));
}

void TestReceiveFindBar::filterHidingASingleLineUpdatesTheView()
{
    // The last line, "ERR 4", has no newline, so the next append continues a new line after it.
    append(QStringLiteral("ERR 1\nERR 2\nok 3\nERR 4"));
    typeKeyword(QStringLiteral("ERR"));
    m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindFilterBox"))->click();
    QCOMPARE(visibleLines(), (QStringList{"ERR 1", "ERR 2", "ERR 4"}));
    QCOMPARE(m_pane->rowCount(), 3);

    // The last line, still being received, loses and regains its visibility on its own.
    append(QStringLiteral("\nwait"));
    m_bar->refresh();
    QCOMPARE(m_pane->rowCount(), 3);
    append(QStringLiteral(" ERR"));
    m_bar->refresh();
    QCOMPARE(visibleLines(), (QStringList{"ERR 1", "ERR 2", "ERR 4", "wait ERR"}));
    QCOMPARE(m_pane->rowCount(), 4);
}

void TestReceiveFindBar::filterShowsALineCutByATrimByWhatIsLeft()
{
    append(QStringLiteral("no\nERR here\nkeep ERR\n"));
    typeKeyword(QStringLiteral("ERR"));
    m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindFilterBox"))->click();
    QCOMPARE(visibleLines(), (QStringList{"ERR here", "keep ERR"}));

    // Cutting "no\nE" leaves "RR here", which no longer holds the keyword.
    trimFront(4);
    QCOMPARE(visibleLines(), QStringList{"keep ERR"});
    QCOMPARE(m_bar->matchCount(), 1);
    // A line cut through its front that still holds the keyword stays.
    trimFront(QStringLiteral("RR here\nke").size());
    QCOMPARE(visibleLines(), QStringList{"ep ERR"});
    QCOMPARE(m_pane->rowCount(), 1);
    m_bar->refresh();
    QCOMPARE(status(), QStringLiteral("1/1"));
}

void TestReceiveFindBar::filterFollowsNewDataAndKeepsThePaneAtItsEnd()
{
    // 300 non-matching lines, then 100 matching ones; with the filter on, only the 100 are shown.
    setLines(300, QStringLiteral("line %1"));
    setLines(100, QStringLiteral("hit %1"));
    typeKeyword(QStringLiteral("hit"));
    m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindFilterBox"))->click();
    QCOMPARE(visibleLines().size(), 100);
    QScrollBar *scroll = m_pane->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    QVERIFY(m_pane->isAtEnd());
    const int before = scroll->maximum();
    QVERIFY(before > 0);

    // 50 new matching and 50 non-matching lines give 150 shown lines after refresh.
    setLines(50, QStringLiteral("hit later %1"));
    setLines(50, QStringLiteral("noise %1"));
    // The panel follows the end after inserting; the filter then hides lines and must not leave
    // the view stranded above the end.
    scroll->setValue(scroll->maximum());
    m_bar->refresh();
    QCOMPARE(visibleLines().size(), 150);
    QVERIFY(!visibleLines().contains(QStringLiteral("noise 3")));
    QCOMPARE(scroll->value(), scroll->maximum());
    QVERIFY(m_pane->isAtEnd());
    QVERIFY(scroll->maximum() > before);
}

void TestReceiveFindBar::manyMatchesPaintOnlyTheVisibleOnes()
{
    // Three times the paint limit, all matching: every match is counted, but the marks are limited
    // to the ones around the view.
    const int lines = ReceiveFindBar::maxPaintedMatches() * 3;
    setLines(lines, QStringLiteral("value %1 ERR"));
    typeKeyword(QStringLiteral("ERR"));
    QCOMPARE(m_bar->matchCount(), lines);
    QCOMPARE(status(), QStringLiteral("1/%1").arg(lines));

    auto painted = [this] {
        QList<qint64> starts;
        for (const PaneView::Highlight &mark : m_pane->highlights())
            starts.append(mark.start);
        return starts;
    };
    QList<qint64> starts = painted();
    QVERIFY(!starts.isEmpty());
    QVERIFY(starts.size() < 200);
    // The painted marks include the current match at the top.
    QVERIFY(starts.contains(m_bar->matchPosition(0)));

    // Stepping to the last match scrolls there and the marks follow.
    QTest::keyClick(m_pane, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(m_bar->currentIndex(), lines - 1);
    starts = painted();
    QVERIFY(starts.size() < 200);
    QVERIFY(starts.contains(m_bar->matchPosition(lines - 1)));
    QVERIFY(starts.contains(m_bar->matchPosition(lines - 2)));
    QVERIFY(!starts.contains(m_bar->matchPosition(0)));
}

void TestReceiveFindBar::contextMenu()
{
    append(QStringLiteral("first line\nsecond"));
    // The caller owns the returned menu and deletes it after each use.
    QMenu *menu = m_bar->createContextMenu();
    const QList<QAction *> actions = menu->actions();
    // Four entries: Copy, Select All, a separator, and the bar's own find action.
    QCOMPARE(actions.size(), 4);
    QAction *copy = actions.at(0);
    QAction *selectAll = actions.at(1);
    QCOMPARE(copy->text(), QStringLiteral("&Copy"));
    QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(selectAll->text(), QStringLiteral("Select All"));
    QCOMPARE(selectAll->shortcut(), QKeySequence(QKeySequence::SelectAll));
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3), m_bar->findAction());
    QCOMPARE(m_bar->findAction()->text(), QStringLiteral("Find..."));
    QCOMPARE(m_bar->findAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));

    // Nothing selected, nothing to copy.
    QVERIFY(!copy->isEnabled());
    selectAll->trigger();
    QCOMPARE(m_pane->selectedText(), QStringLiteral("first line\nsecond"));
    delete menu;

    // The selection runs from position 6 to 10 in "first line", i.e. "line".
    m_pane->setSelection(6, 10);
    menu = m_bar->createContextMenu();
    copy = menu->actions().at(0);
    QVERIFY(copy->isEnabled());
    // The clipboard is cleared first, so the text read afterwards can only come from Copy.
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line"));
    delete menu;

    m_bar->findAction()->trigger();
    QVERIFY(m_bar->isOpen());
}

void TestReceiveFindBar::clearingThePaneEmptiesTheMatches()
{
    setLines(5, QStringLiteral("ERR %1"));
    typeKeyword(QStringLiteral("ERR"));
    QCOMPARE(m_bar->matchCount(), 5);
    // Clearing the pane must empty the matches immediately, without waiting for a refresh.
    m_pane->clearText();
    // Gone at once, before the panel's refresh.
    QCOMPARE(m_bar->matchCount(), 0);
    QCOMPARE(status(), QStringLiteral("0/0"));
    m_bar->refresh();
    QCOMPARE(m_bar->matchCount(), 0);
    QCOMPARE(status(), QStringLiteral("0/0"));
    QVERIFY(m_pane->highlights().isEmpty());
    // With no matches, Next is disabled.
    QVERIFY(!m_bar->findChild<QPushButton *>(QStringLiteral("receiveFindNextButton"))->isEnabled());

    // New data after the clear is found again after refresh.
    append(QStringLiteral("fresh ERR\n"));
    m_bar->refresh();
    QCOMPARE(status(), QStringLiteral("1/1"));
}

void TestReceiveFindBar::narrowPanelsGetTwoRows_data()
{
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<bool>("twoRows");
    QTest::newRow("wide panel keeps one row") << 700 << false;
    QTest::newRow("panel of a 4x4 grid puts the options below") << 300 << true;
}

void TestReceiveFindBar::narrowPanelsGetTwoRows()
{
    QFETCH(int, panelWidth);
    QFETCH(bool, twoRows);
    // The bar fits within 280 pixels, so a 300-pixel panel can hold it.
    QVERIFY(m_bar->minimumSizeHint().width() <= 280);
    typeKeyword(QStringLiteral("x"));
    m_panel->resize(panelWidth, 300);
    QTRY_COMPARE(m_panel->width(), panelWidth);

    auto *caseBox = m_bar->findChild<QCheckBox *>(QStringLiteral("receiveFindCaseBox"));
    auto *close = m_bar->findChild<QToolButton *>(QStringLiteral("receiveFindCloseButton"));
    // Two rows means the Case box's top lies below the bottom of the edit.
    QTRY_COMPARE(caseBox->y() > m_edit->geometry().bottom(), twoRows);
    QVERIFY(m_edit->width() >= 80);
    // Nothing is cut off or overlaps: every part lies inside the bar, the edit and the buttons
    // side by side.
    for (QWidget *child : m_bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(m_bar->rect().contains(child->geometry()), qPrintable(child->objectName()));
    auto *next = m_bar->findChild<QPushButton *>(QStringLiteral("receiveFindNextButton"));
    QVERIFY(m_edit->geometry().right() < next->x());
    QVERIFY(next->geometry().right() < close->x());

    // Widening again brings the options back into the one row.
    m_panel->resize(700, 300);
    // Back at 700 pixels wide, the Case box returns to the edit's row.
    QTRY_VERIFY(caseBox->y() < m_edit->geometry().bottom());
}

QTEST_MAIN(TestReceiveFindBar)
#include "tst_receivefindbar.moc"
