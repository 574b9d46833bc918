#pragma once

#include <QObject>

struct FormatSetting;
class LogWriter;
class ReceiveFindBar;
class ReceiveFlow;
class ReceivePane;

// Drains a panel's receive flow into its pane and its log: one bounded slice per display tick,
// further slices soon after while a flood is far behind, and the pane trimmed to the display
// buffer, after a long slice in a pass of its own.
class ReceiveDisplay : public QObject
{
    Q_OBJECT
public:
    // flow and format are the panel's own and outlive this object.
    ReceiveDisplay(ReceiveFlow &flow, const FormatSetting &format, ReceivePane *pane,
                   ReceiveFindBar *findBar, LogWriter *log, QObject *parent = nullptr);

    // One slice: bounded, within the budget; unbounded, a large slice.
    void drainOnce(bool bounded);
    // Everything queued (closing, a lost connection).
    void drainAll();
    // Cuts the front of the pane once it holds more than the display buffer.
    void trim();

signals:
    // After every slice: the queue shrank.
    void drained();
    // Far behind a flood: the next slice is due now rather than at the next tick.
    void catchUpDue();

private:
    void scheduleCatchUp();

    ReceiveFlow &m_flow;
    const FormatSetting &m_format;
    ReceivePane *m_pane;
    ReceiveFindBar *m_findBar;
    LogWriter *m_log;
    bool m_catchUpScheduled = false;
    bool m_trimScheduled = false;
};
