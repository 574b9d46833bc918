#include "panel/receivefindbar.h"

#include "panel/paneview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetItem>

namespace {
// The bar is part of the port panel's form and shares its translations.
QString trPanel(const char *text)
{
    return QCoreApplication::translate("SerialPortWidget", text);
}

// The platform's standard keys, plus the keys users of this bar are told about.
QList<QKeySequence> shortcutsFor(QKeySequence::StandardKey standard, const QKeySequence &extra)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    if (!keys.contains(extra))
        keys.prepend(extra);
    return keys;
}
} // namespace

ReceiveFindBar::ReceiveFindBar(PaneView *pane, QWidget *shortcutScope, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_index(pane->text())
{
    setObjectName(QStringLiteral("receiveFindBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // minimumSizeHint() decides how narrow the bar may get, not the rows as they stand.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_firstRow = new QHBoxLayout;
    m_firstRow->setSpacing(3);
    m_secondRow = new QHBoxLayout;
    m_secondRow->setSpacing(3);
    layout->addLayout(m_firstRow);
    layout->addLayout(m_secondRow);

    m_findLabel = new QLabel(trPanel("Find"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("receiveFindEdit"));
    m_edit->setClearButtonEnabled(true);
    m_edit->setPlaceholderText(trPanel("Keyword"));
    // Panels in a 4x4 grid are narrow: the edit gives up its width first, down to a few words.
    m_edit->setMinimumWidth(80);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_findLabel->setBuddy(m_edit);
    m_previousButton = new QPushButton(trPanel("Prev"), this);
    m_previousButton->setObjectName(QStringLiteral("receiveFindPreviousButton"));
    m_previousButton->setToolTip(trPanel("Previous match (Shift+F3)"));
    m_nextButton = new QPushButton(trPanel("Next"), this);
    m_nextButton->setObjectName(QStringLiteral("receiveFindNextButton"));
    m_nextButton->setToolTip(trPanel("Next match (F3)"));
    m_caseBox = new QCheckBox(trPanel("Case"), this);
    m_caseBox->setObjectName(QStringLiteral("receiveFindCaseBox"));
    m_filterBox = new QCheckBox(trPanel("Filter"), this);
    m_filterBox->setObjectName(QStringLiteral("receiveFindFilterBox"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("receiveFindStatusLabel"));
    m_statusLabel->setMinimumWidth(48);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("receiveFindCloseButton"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setText(QString(QChar(0x2715)));
    m_closeButton->setToolTip(trPanel("Close (Esc)"));

    compactButtons();

    m_firstRow->addWidget(m_findLabel);
    m_firstRow->addWidget(m_edit, 1);
    m_firstRow->addWidget(m_previousButton);
    m_firstRow->addWidget(m_nextButton);
    m_firstRow->addWidget(m_caseBox);
    m_firstRow->addWidget(m_filterBox);
    m_firstRow->addWidget(m_statusLabel);
    m_firstRow->addWidget(m_closeButton);
    hide();

    QWidget *scope = shortcutScope ? shortcutScope : pane;
    auto addShortcut = [this, scope](QAction *action, const QList<QKeySequence> &keys) {
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        scope->addAction(action);
    };
    m_findAction = new QAction(trPanel("Find..."), this);
    addShortcut(m_findAction, shortcutsFor(QKeySequence::Find, QKeySequence(Qt::CTRL | Qt::Key_F)));
    m_findNextAction = new QAction(trPanel("Next match"), this);
    addShortcut(m_findNextAction, shortcutsFor(QKeySequence::FindNext, QKeySequence(Qt::Key_F3)));
    m_findPreviousAction = new QAction(trPanel("Previous match"), this);
    addShortcut(m_findPreviousAction, shortcutsFor(QKeySequence::FindPrevious,
                                                   QKeySequence(Qt::SHIFT | Qt::Key_F3)));
    // Esc belongs to whoever else wants it while the bar is hidden.
    m_closeAction = new QAction(trPanel("Close"), this);
    addShortcut(m_closeAction, {QKeySequence(Qt::Key_Escape)});
    m_closeAction->setEnabled(false);

    connect(m_findAction, &QAction::triggered, this, &ReceiveFindBar::openBar);
    connect(m_findNextAction, &QAction::triggered, this, &ReceiveFindBar::findNext);
    connect(m_findPreviousAction, &QAction::triggered, this, &ReceiveFindBar::findPrevious);
    connect(m_closeAction, &QAction::triggered, this, &ReceiveFindBar::closeBar);

    connect(m_edit, &QLineEdit::textChanged, this, &ReceiveFindBar::onFindTextChanged);
    connect(m_previousButton, &QPushButton::clicked, this, &ReceiveFindBar::onFindPreviousClicked);
    connect(m_nextButton, &QPushButton::clicked, this, &ReceiveFindBar::onFindNextClicked);
    connect(m_caseBox, &QCheckBox::toggled, this, &ReceiveFindBar::onFindOptionChanged);
    connect(m_filterBox, &QCheckBox::toggled, this, &ReceiveFindBar::onFindOptionChanged);
    connect(m_closeButton, &QToolButton::clicked, this, &ReceiveFindBar::closeBar);
    m_edit->installEventFilter(this);

    // With too many matches to paint them all, the painted ones follow the view.
    connect(m_pane->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_paintingAll)
            updateHighlights();
    });
    connect(m_pane, &PaneView::textTrimmed, this, &ReceiveFindBar::followTrim);
    // Kept as a plain pointer for the comparison in eventFilter: while the pane is being
    // destroyed its viewport still sends events, and the pane is no longer a scroll area then.
    m_viewport = m_pane->viewport();
    m_viewport->installEventFilter(this);
    connect(m_viewport, &QObject::destroyed, this, [this] { m_viewport = nullptr; });
}

void ReceiveFindBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        compactButtons();
    QWidget::changeEvent(event);
}

// The style keeps a text button at least 80 px wide, which alone is a quarter of a narrow panel.
// A smaller minimum lets the buttons give up that padding when the panel is narrow; they keep
// their usual size wherever there is room.
void ReceiveFindBar::compactButtons()
{
    for (QPushButton *button : {m_previousButton, m_nextButton}) {
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        button->setMinimumWidth(textWidth + 12);
    }
}

QList<QWidget *> ReceiveFindBar::firstRowWidgets(bool twoRows) const
{
    if (twoRows)
        return {m_findLabel, m_edit, m_previousButton, m_nextButton, m_closeButton};
    return {m_findLabel, m_edit,      m_previousButton, m_nextButton,
            m_caseBox,   m_filterBox, m_statusLabel,    m_closeButton};
}

int ReceiveFindBar::rowWidth(const QList<QWidget *> &widgets) const
{
    int width = m_firstRow->spacing() * (int(widgets.size()) - 1);
    for (QWidget *widget : widgets)
        width += QWidgetItem(widget).minimumSize().width();
    return width;
}

QSize ReceiveFindBar::minimumSizeHint() const
{
    // Where one row does not fit, the options move to a second row: the bar can get as narrow
    // as the first row is then.
    QSize size = QWidget::minimumSizeHint();
    size.setWidth(rowWidth(firstRowWidgets(true)));
    return size;
}

void ReceiveFindBar::resizeEvent(QResizeEvent *event)
{
    setTwoRows(event->size().width() < rowWidth(firstRowWidgets(false)));
    QWidget::resizeEvent(event);
}

void ReceiveFindBar::setTwoRows(bool twoRows)
{
    if (twoRows == m_twoRows)
        return;
    m_twoRows = twoRows;
    for (QWidget *option : {static_cast<QWidget *>(m_caseBox), static_cast<QWidget *>(m_filterBox),
                            static_cast<QWidget *>(m_statusLabel)}) {
        m_firstRow->removeWidget(option);
        m_secondRow->removeWidget(option);
    }
    while (QLayoutItem *stretch = m_secondRow->takeAt(0))
        delete stretch;
    if (twoRows) {
        m_secondRow->addWidget(m_caseBox);
        m_secondRow->addWidget(m_filterBox);
        m_secondRow->addStretch(1);
        m_secondRow->addWidget(m_statusLabel);
    } else {
        const int at = m_firstRow->indexOf(m_nextButton) + 1;
        m_firstRow->insertWidget(at, m_caseBox);
        m_firstRow->insertWidget(at + 1, m_filterBox);
        m_firstRow->insertWidget(at + 2, m_statusLabel);
    }
}

bool ReceiveFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
    } else if (watched == m_viewport && m_viewport && event->type() == QEvent::Resize) {
        if (!m_paintingAll)
            updateHighlights();
    }
    return QWidget::eventFilter(watched, event);
}

QMenu *ReceiveFindBar::createContextMenu()
{
    auto *menu = new QMenu(m_pane);
    // The shortcuts are shown for the reader; while the menu is open they act on it alone.
    QAction *copy = menu->addAction(trPanel("&Copy"), m_pane, &PaneView::copy);
    copy->setShortcuts(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    copy->setEnabled(m_pane->hasSelection());
    QAction *selectAll = menu->addAction(trPanel("Select All"), m_pane, &PaneView::selectAll);
    selectAll->setShortcuts(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    menu->addSeparator();
    menu->addAction(m_findAction);
    return menu;
}

void ReceiveFindBar::showContextMenu(const QPoint &pos)
{
    QMenu *menu = createContextMenu();
    menu->exec(m_pane->viewport()->mapToGlobal(pos));
    delete menu;
}

bool ReceiveFindBar::isOpen() const
{
    return !isHidden();
}

QString ReceiveFindBar::keyword() const
{
    return isOpen() ? m_edit->text() : QString();
}

bool ReceiveFindBar::isFiltering() const
{
    return isOpen() && !m_edit->text().isEmpty() && m_filterBox->isChecked();
}

int ReceiveFindBar::matchCount() const
{
    return m_index.matchCount();
}

qint64 ReceiveFindBar::matchPosition(int i) const
{
    return i >= 0 && i < m_index.matchCount() ? m_index.matchPositions().at(i) : -1;
}

void ReceiveFindBar::openBar()
{
    show();
    m_closeAction->setEnabled(true);
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
    search(false);
}

void ReceiveFindBar::closeBar()
{
    const QWidget *focus = QApplication::focusWidget();
    const bool focusInside = focus && (focus == this || isAncestorOf(focus));
    hide();
    m_closeAction->setEnabled(false);
    if (focusInside)
        m_pane->setFocus(Qt::OtherFocusReason);
    search(false);
}

void ReceiveFindBar::refresh()
{
    // A closed bar has already cleared its marks and shows every line.
    if (isOpen())
        search(false);
}

void ReceiveFindBar::findNext()
{
    step(+1);
}

void ReceiveFindBar::findPrevious()
{
    step(-1);
}

void ReceiveFindBar::onFindTextChanged(const QString &)
{
    m_current = -1;
    search(true);
}

void ReceiveFindBar::onFindNextClicked()
{
    step(+1);
}

void ReceiveFindBar::onFindPreviousClicked()
{
    step(-1);
}

void ReceiveFindBar::onFindOptionChanged()
{
    search(true);
}

void ReceiveFindBar::sync()
{
    m_index.setPattern(keyword(),
                       m_caseBox->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // The anchor stayed on the current match's text, or went to the beginning with it.
    const qint64 anchor = m_current >= 0 ? m_index.anchor() : -1;
    m_index.update();
    placeCurrent(anchor);
}

void ReceiveFindBar::placeCurrent(qint64 anchor)
{
    const int count = m_index.matchCount();
    if (count == 0)
        m_current = -1;
    else if (anchor < 0)
        m_current = 0;
    else
        m_current = qMin(m_index.lowerBound(anchor), count - 1);
    m_index.setAnchor(matchPosition(m_current));
}

void ReceiveFindBar::followTrim()
{
    // Indexes into the matches shift as the front ones go: the current one is found again by
    // its anchor. The selection and the view are left alone, as a refresh leaves them.
    const qint64 anchor = m_current >= 0 ? m_index.anchor() : -1;
    if (!m_index.dropTrimmed())
        return;
    placeCurrent(anchor);
    updateHighlights();
    updateStatus();
}

void ReceiveFindBar::search(bool moveCursor)
{
    sync();
    applyFilter();
    if (moveCursor)
        selectCurrent();
    updateHighlights();
    updateStatus();
}

void ReceiveFindBar::step(int direction)
{
    if (!isOpen() || m_edit->text().isEmpty()) {
        openBar();
        return;
    }
    sync();
    const int count = m_index.matchCount();
    if (count == 0) {
        search(true);
        return;
    }
    if (m_current < 0)
        m_current = direction < 0 ? count - 1 : 0;
    else
        m_current = (m_current + direction + count) % count;
    m_index.setAnchor(matchPosition(m_current));
    applyFilter();
    selectCurrent();
    updateHighlights();
    updateStatus();
}

void ReceiveFindBar::selectCurrent()
{
    const qint64 position = matchPosition(m_current);
    if (position < 0) {
        // No match, no selection: a match left selected would read as one the counter denies.
        if (m_pane->hasSelection())
            m_pane->setSelection(m_pane->selectionEnd(), m_pane->selectionEnd());
        return;
    }
    const qint64 end = position + m_index.matchLength();
    m_pane->setSelection(position, end);
    // Its end too where it fits, but its start in any case.
    m_pane->ensureVisible(end);
    m_pane->ensureVisible(position);
}

void ReceiveFindBar::updateHighlights()
{
    QVector<PaneView::Highlight> highlights;
    const int count = m_index.matchCount();
    m_paintingAll = count <= maxPaintedMatches();
    if (isOpen() && count > 0) {
        const int length = m_index.matchLength();
        int first = 0;
        int last = count;
        if (!m_paintingAll) {
            // Only what can be seen: a pane full of a common word holds far too many matches
            // to look through on every repaint.
            const QRect view = m_pane->viewport()->rect();
            const qint64 top = m_pane->positionAt(view.topLeft());
            const qint64 bottom = m_pane->positionAt(view.bottomRight());
            first = m_index.lowerBound(top - length);
            last = qMin(m_index.lowerBound(bottom + 1), first + maxPaintedMatches());
        }
        const QColor match(QStringLiteral("#fff2a8"));
        const QColor current(QStringLiteral("#ffcc66"));
        const QColor currentText(Qt::black);
        auto add = [&](int i) {
            if (i == m_current)
                highlights.append({matchPosition(i), length, current, currentText});
            else
                highlights.append({matchPosition(i), length, match, QColor()});
        };
        highlights.reserve(last - first + 1);
        for (int i = first; i < last; ++i)
            add(i);
        if (m_current >= 0 && (m_current < first || m_current >= last))
            add(m_current);
    }
    m_pane->setHighlights(std::move(highlights));
}

void ReceiveFindBar::updateStatus()
{
    if (!isOpen()) {
        m_statusLabel->clear();
        return;
    }
    const int count = m_index.matchCount();
    m_previousButton->setEnabled(count > 0);
    m_nextButton->setEnabled(count > 0);
    if (m_edit->text().isEmpty())
        m_statusLabel->clear();
    else if (count == 0)
        m_statusLabel->setText(QStringLiteral("0/0"));
    else
        m_statusLabel->setText(trPanel("%1/%2").arg(m_current + 1).arg(count));
}

void ReceiveFindBar::applyFilter()
{
    // The view keeps a reader who follows the end at the end, however many lines it hides.
    if (isFiltering())
        m_pane->setLineFilter(m_index.keyword(), m_index.caseSensitivity());
    else
        m_pane->setLineFilter(QString());
}
