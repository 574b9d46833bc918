#pragma once

#include <QComboBox>

// The toolbar's serial port chooser, shown while a single panel has its settings pane collapsed.
// Lists the ports of SerialPortEnumerator; each item's data is the PortChoice data list.
class PortChooser : public QComboBox
{
    Q_OBJECT
public:
    explicit PortChooser(QWidget *parent = nullptr);

    // Lists the present ports again and selects currentPort, without emitting index changes.
    void refill(const QString &currentPort);

    // Whether the number of present ports differs from the one seen by the last refill. Reads
    // the listing the enumerator shares, so asking on every window refresh lists the system's
    // ports only about once a second.
    bool portCountChanged() const;

    // The port the selected item stands for; empty when nothing is selected.
    QString selectedPortName() const;

private:
    int m_lastPortCount = -1;
};
