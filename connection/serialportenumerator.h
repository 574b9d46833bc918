#pragma once

#include <QList>
#include <QString>

#include <functional>

// One serial port present on the system, as the port lists show it.
struct SerialPortEntry
{
    QString portName;        // what QSerialPort::setPortName takes; a full path for extra ports
    QString systemLocation;
    QString description;
    QString manufacturer;
    QString serialNumber;
    QString location;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool hasVendorId = false;
    bool hasProductId = false;
};

// The one place that lists serial ports. Everything that lists ports (settings widget, port poll,
// auto-reconnect, toolbar chooser) asks here, so that tests can replace the list and so that
// pseudo-terminals, which Qt's enumeration never reports, can be named in VTX_EXTRA_PORTS
// (colon-separated paths; paths that do not exist are left out).
class SerialPortEnumerator
{
public:
    using Provider = std::function<QList<SerialPortEntry>()>;

    static QList<SerialPortEntry> availablePorts();
    static QStringList availablePortNames();

    // Replaces the system enumeration (tests); an empty provider restores it.
    static void setProvider(Provider provider);

    // The system's ports plus the existing paths named in VTX_EXTRA_PORTS.
    static QList<SerialPortEntry> systemPorts();
};
