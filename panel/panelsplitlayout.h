#pragma once

#include "panel/serialportwidgetform.h"

#include <QList>
#include <QObject>

// How a port panel divides its room: the settings pane beside the data area, taken as
// proportions once the panel has a width (the stored 10000:50000 is 1:5), the settings pane
// then at least as wide as its contents but never more than half; and a send editor of a few
// lines under the receive pane, which takes the rest.
class PanelSplitLayout : public QObject
{
    Q_OBJECT
public:
    // Watches the form's splitter for its first show and its resizes.
    PanelSplitLayout(const SerialPortWidgetForm &form, QObject *parent = nullptr);

    // (0, 100) collapses the settings pane at once; other sizes wait for a width.
    void setSizes(const QList<int> &sizes);
    QList<int> sizes() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPendingSizes();
    int settingsPaneContentWidth() const;
    void sizeSendArea();

    SerialPortWidgetForm m_ui;
    QList<int> m_pendingSizes; // proportions waiting for the panel to have a width
    bool m_sendAreaSized = false;
};
