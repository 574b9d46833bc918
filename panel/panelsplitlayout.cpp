#include "panel/panelsplitlayout.h"

#include <QEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>

namespace {
// The send editor's first height, in lines of its font.
constexpr int SendEditorLines = 4;
} // namespace

PanelSplitLayout::PanelSplitLayout(const SerialPortWidgetForm &form, QObject *parent)
    : QObject(parent)
    , m_ui(form)
{
    m_ui.splitter->installEventFilter(this);
}

void PanelSplitLayout::setSizes(const QList<int> &sizes)
{
    if (sizes.size() < 2 || sizes.at(0) <= 0 || sizes.at(1) < 0) {
        m_pendingSizes.clear();
        m_ui.splitter->setSizes(sizes);
        return;
    }
    // Taken as pixels, 10000:50000 would ask for a settings pane far wider than any window. A
    // panel just put into the grid gets its real size from the window's next layout pass, so the
    // proportions wait for that resize or, if the size does not change, for the event loop.
    m_pendingSizes = sizes;
    if (m_ui.splitter->isVisible())
        QTimer::singleShot(0, this, &PanelSplitLayout::applyPendingSizes);
}

QList<int> PanelSplitLayout::sizes() const
{
    return m_ui.splitter->sizes();
}

void PanelSplitLayout::applyPendingSizes()
{
    if (m_pendingSizes.size() < 2 || !m_ui.splitter->isVisible())
        return;
    const int total = m_ui.splitter->width() - m_ui.splitter->handleWidth();
    if (total <= 0)
        return;
    const qint64 left = m_pendingSizes.at(0);
    const qint64 right = m_pendingSizes.at(1);
    m_pendingSizes.clear();
    int settingsWidth = int(total * left / qMax<qint64>(1, left + right));
    // The contents' width where there is room, but never more than half the panel: the receive
    // pane and the send editor are what the panel is for (the pane scrolls instead).
    settingsWidth = qMin(qMax(settingsWidth, settingsPaneContentWidth()), total / 2);
    m_ui.splitter->setSizes({settingsWidth, total - settingsWidth});
}

int PanelSplitLayout::settingsPaneContentWidth() const
{
    // The contents at their narrowest and the vertical scroll bar, which a short panel shows.
    // Not a minimum width of the pane: that would count even while the pane is collapsed and
    // make every panel of a crowded grid wider than its cell.
    const QScrollArea *pane = m_ui.settingsPane;
    const int scrollBar = pane->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane);
    const QMargins margins = pane->contentsMargins();
    return pane->widget()->minimumSizeHint().width() + scrollBar + margins.left() + margins.right();
}

void PanelSplitLayout::sizeSendArea()
{
    // A few lines to type in; the receive pane takes the rest of the height and all that the
    // window gains later.
    const int total = m_ui.dataSplitter->height() - m_ui.dataSplitter->handleWidth();
    if (m_sendAreaSized || total <= 0)
        return;
    m_sendAreaSized = true;
    const QPlainTextEdit *editor = m_ui.textEdit;
    const int editorHeight = editor->fontMetrics().lineSpacing() * SendEditorLines +
                             2 * editor->frameWidth() +
                             2 * qRound(editor->document()->documentMargin());
    QWidget *sendArea = m_ui.textEdit->parentWidget();
    const QMargins margins = sendArea->layout()->contentsMargins();
    const int sendHeight =
        qMax(editorHeight + margins.top() + margins.bottom(), sendArea->minimumSizeHint().height());
    m_ui.dataSplitter->setSizes({qMax(1, total - sendHeight), sendHeight});
}

bool PanelSplitLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui.splitter) {
        if (event->type() == QEvent::Show) {
            m_ui.alignOptionColumns();
            sizeSendArea();
            applyPendingSizes();
        } else if (event->type() == QEvent::Resize) {
            applyPendingSizes();
        }
    }
    return QObject::eventFilter(watched, event);
}
