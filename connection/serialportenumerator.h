#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
//
// Listing the system's ports takes the operating system several milliseconds (13 ms on a machine
// without any), and every panel polls once a second, a panel waiting for a lost device once per
// reconnect tick and the toolbar chooser ten times a second. So one listing is shared by every
// caller while it is younger than the age a caller accepts; and while the folders where device
// nodes appear (/dev, and those of VTX_EXTRA_PORTS) are watched, the system listing is kept
// until one of them changes (at most RecheckMs): an idle window then lists nothing.
class SerialPortEnumerator
{
public:
    using Provider = std::function<QList<SerialPortEntry>()>;

    // How old a shared listing the ordinary callers accept: a device plugged in shows within
    // about a second.
    static constexpr int DefaultMaxAgeMs = 900;
    // How long a watched listing is kept when nothing changes in its folders.
    static constexpr int RecheckMs = 60000;

    // The present ports, from a listing no older than maxAgeMs (0: listed afresh).
    static QList<SerialPortEntry> availablePorts(int maxAgeMs = DefaultMaxAgeMs);
    static QStringList availablePortNames(int maxAgeMs = DefaultMaxAgeMs);
    // The next call lists afresh.
    static void invalidate();

    // Watches these folders instead of /dev and the extra ports' folders (tests); an empty list
    // restores the default. The next call lists afresh.
    static void setWatchedFolders(const QStringList &folders);

    // Replaces the system enumeration (tests); an empty provider restores it. Either way the
    // next call lists afresh.
    static void setProvider(Provider provider);

    // The system's ports plus the existing paths named in VTX_EXTRA_PORTS, listed now.
    static QList<SerialPortEntry> systemPorts();
};
