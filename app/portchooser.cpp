/*
 * A combo box of the present serial ports, filled with PortChoice items from SerialPortEnumerator.
 * refill rebuilds the list without emitting signals and records the port count that
 * portCountChanged later compares against. selectedPortName turns the selected item back into a
 * port name. Because refill emits nothing, only the user's picks reach PortGrid::changePort.
 */
#include "app/portchooser.h"

#include "app/portchoice.h"
#include "connection/serialportenumerator.h"

#include <QSignalBlocker>

PortChooser::PortChooser(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("portChooser"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMinimumContentsLength(12);
    setToolTip(tr("Serial port of the panel"));
    // Shown when the panel's port is not among the present ones.
    setPlaceholderText(tr("Choose a port"));
}

void PortChooser::refill(const QString &currentPort)
{
    const QList<SerialPortEntry> ports = SerialPortEnumerator::availablePorts();
    // Blocking keeps clear() and setCurrentIndex from reaching PortGrid::changePort, which would
    // rewrite panel 0's port.
    const QSignalBlocker blocker(this);
    clear();
    int selected = -1;
    for (const SerialPortEntry &entry : ports) {
        const PortChoice choice = PortChoice::fromEntry(entry);
        // count() taken before addItem is the new item's index; only the first match is taken.
        if (selected < 0 && !currentPort.isEmpty() && entry.portName == currentPort)
            selected = count();
        addItem(choice.text, choice.data);
    }
    // The index is -1 when the port is absent, leaving nothing selected so that the placeholder
    // shows.
    setCurrentIndex(selected);
    m_lastPortCount = int(ports.size());
}

bool PortChooser::portCountChanged() const
{
    // Lists the ports on every call. m_lastPortCount starts at -1, so this is true before the
    // first refill.
    return int(SerialPortEnumerator::availablePorts().size()) != m_lastPortCount;
}

QString PortChooser::selectedPortName() const
{
    if (currentIndex() < 0)
        return QString();
    return PortChoice::portName(currentData().toStringList(), currentText());
}
