#pragma once

#include <QRect>
#include <QScrollBar>

// The receive pane's vertical scroll bar. The pane's range grows with every drain, and a plain
// scroll bar repaints itself (with the widgets behind it) on every change of range, value or
// steps, fifty times a second at an everyday rate, although in a long pane the slider rarely
// moves by a whole pixel. This one asks for a repaint only when what it would draw has changed.
class PaneScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit PaneScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Changes made between the two calls are judged once, by the state they leave: a drain
    // grows the range (the slider leaves the end for a moment) and then follows the end.
    void beginChanges();
    void endChanges();

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a range, value or steps change can alter in the drawing: the slider's place and
    // size, and whether the ends are reached (the arrows then look disabled).
    struct Look
    {
        QRect slider;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look &other) const
        {
            return slider == other.slider && atStart == other.atStart && atEnd == other.atEnd;
        }
    };
    Look currentLook() const;
    bool looksAsPainted(const Look &look) const;
    // Asks for a repaint of what changed since the last paint, the bar now looking so.
    void updateChangedRows(const Look &now);

    Look m_painted;
    bool m_hasPainted = false;
    int m_changeDepth = 0;
    bool m_changedMeanwhile = false;
};

// Holds a pane scroll bar's repaint decisions for a scope.
class PaneScrollBarChanges
{
public:
    explicit PaneScrollBarChanges(PaneScrollBar *bar)
        : m_bar(bar)
    {
        m_bar->beginChanges();
    }
    ~PaneScrollBarChanges() { m_bar->endChanges(); }
    PaneScrollBarChanges(const PaneScrollBarChanges &) = delete;
    PaneScrollBarChanges &operator=(const PaneScrollBarChanges &) = delete;

private:
    PaneScrollBar *m_bar;
};
