#include "panel/panescrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

PaneScrollBar::PaneScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

void PaneScrollBar::beginChanges()
{
    ++m_changeDepth;
}

void PaneScrollBar::endChanges()
{
    if (--m_changeDepth > 0 || !m_changedMeanwhile)
        return;
    m_changedMeanwhile = false;
    const Look now = currentLook();
    if (!looksAsPainted(now))
        updateChangedRows(now);
}

void PaneScrollBar::updateChangedRows(const Look &now)
{
    // Fusion shades a vertical bar's groove and slider across, never along it: rows inside the
    // slider, and rows of the groove away from its ends, look alike wherever the slider
    // stands. A slider that moves or shrinks by a pixel then changes only the rows about its
    // ends, where the painting of a whole bar (gradients, a few hundred rows) was most of
    // what a line cost in a young pane. Other styles and changes are painted whole.
    if (!m_hasPainted || !isVisible() || orientation() != Qt::Vertical
        || now.atStart != m_painted.atStart || now.atEnd != m_painted.atEnd
        || style()->name() != QLatin1String("fusion")) {
        update();
        return;
    }
    constexpr int EdgeRows = 4; // the outline and the inner line about each end, and margin
    QRegion changed;
    const auto addRows = [&](int top, int bottom) {
        if (top <= bottom)
            changed += QRect(0, top, width(), bottom - top + 1);
    };
    for (const QRect &slider : {m_painted.slider, now.slider}) {
        addRows(slider.top() - EdgeRows, slider.top() + EdgeRows);
        addRows(slider.bottom() - EdgeRows, slider.bottom() + EdgeRows);
    }
    // Rows the slider left or came to.
    const QRegion covered = QRegion(m_painted.slider).xored(QRegion(now.slider));
    for (const QRect &part : covered)
        addRows(part.top(), part.bottom());
    update(changed);
}

PaneScrollBar::Look PaneScrollBar::currentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                          QStyle::SC_ScrollBarSlider, this);
    look.atStart = sliderPosition() <= minimum();
    look.atEnd = sliderPosition() >= maximum();
    return look;
}

bool PaneScrollBar::looksAsPainted(const Look &look) const
{
    return m_hasPainted && isVisible() && look == m_painted;
}

void PaneScrollBar::sliderChange(SliderChange change)
{
    // The text view sets its page step again on every change of the document's size, so steps
    // changes are judged like range and value changes; an orientation change is always drawn.
    if (change != SliderOrientationChange) {
        if (m_changeDepth > 0) {
            m_changedMeanwhile = true;
            return;
        }
        if (looksAsPainted(currentLook()))
            return;
    }
    QScrollBar::sliderChange(change);
}

void PaneScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = currentLook();
    m_hasPainted = true;
    QScrollBar::paintEvent(event);
}
