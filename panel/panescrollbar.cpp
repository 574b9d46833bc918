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
    if (!looksAsPainted())
        update();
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

bool PaneScrollBar::looksAsPainted() const
{
    return m_hasPainted && isVisible() && currentLook() == m_painted;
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
        if (looksAsPainted())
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
