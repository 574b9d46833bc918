#include "connection/serialportenumerator.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {
SerialPortEnumerator::Provider &currentProvider()
{
    static SerialPortEnumerator::Provider provider;
    return provider;
}

struct Listing
{
    QList<SerialPortEntry> ports;
    QElapsedTimer age;  // invalid: nothing listed yet, or invalidated
    QString extraPorts; // VTX_EXTRA_PORTS when listed: naming other paths lists afresh
};

Listing &sharedListing()
{
    static Listing listing;
    return listing;
}

QString extraPortsVariable()
{
    return qEnvironmentVariable("VTX_EXTRA_PORTS");
}
} // namespace

QList<SerialPortEntry> SerialPortEnumerator::availablePorts(int maxAgeMs)
{
    Listing &listing = sharedListing();
    const QString extra = extraPortsVariable();
    const bool fresh = maxAgeMs > 0 && listing.age.isValid() && listing.age.elapsed() <= maxAgeMs &&
                       listing.extraPorts == extra;
    if (!fresh) {
        const Provider &provider = currentProvider();
        listing.ports = provider ? provider() : systemPorts();
        listing.extraPorts = extra;
        listing.age.start();
    }
    return listing.ports;
}

QStringList SerialPortEnumerator::availablePortNames(int maxAgeMs)
{
    QStringList names;
    for (const SerialPortEntry &entry : availablePorts(maxAgeMs))
        names.append(entry.portName);
    return names;
}

void SerialPortEnumerator::invalidate()
{
    sharedListing().age.invalidate();
}

void SerialPortEnumerator::setProvider(Provider provider)
{
    currentProvider() = std::move(provider);
    invalidate();
}

QList<SerialPortEntry> SerialPortEnumerator::systemPorts()
{
    QList<SerialPortEntry> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry;
        entry.portName = info.portName();
        entry.systemLocation = info.systemLocation();
        entry.description = info.description();
        entry.manufacturer = info.manufacturer();
        entry.serialNumber = info.serialNumber();
        entry.location = info.systemLocation();
        entry.hasVendorId = info.hasVendorIdentifier();
        entry.hasProductId = info.hasProductIdentifier();
        entry.vendorId = info.vendorIdentifier();
        entry.productId = info.productIdentifier();
        ports.append(entry);
    }
    const QString extra = qEnvironmentVariable("VTX_EXTRA_PORTS");
    for (const QString &path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QFileInfo::exists(path))
            continue;
        bool known = false;
        for (const SerialPortEntry &entry : std::as_const(ports))
            known = known || entry.systemLocation == path || entry.portName == path;
        if (known)
            continue;
        SerialPortEntry entry;
        entry.portName = path;
        entry.systemLocation = path;
        entry.description = QStringLiteral("Virtual serial port");
        entry.location = path;
        ports.append(entry);
    }
    return ports;
}
