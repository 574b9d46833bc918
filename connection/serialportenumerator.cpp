#include "connection/serialportenumerator.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace {
SerialPortEnumerator::Provider &currentProvider()
{
    static SerialPortEnumerator::Provider provider;
    return provider;
}
} // namespace

QList<SerialPortEntry> SerialPortEnumerator::availablePorts()
{
    const Provider &provider = currentProvider();
    return provider ? provider() : systemPorts();
}

QStringList SerialPortEnumerator::availablePortNames()
{
    QStringList names;
    for (const SerialPortEntry &entry : availablePorts())
        names.append(entry.portName);
    return names;
}

void SerialPortEnumerator::setProvider(Provider provider)
{
    currentProvider() = std::move(provider);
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
