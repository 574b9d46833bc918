#include "connection/serialportenumerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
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
    bool watched = false;  // the system listing, with its folders watched since it was made
    bool changed = false;  // a watched folder changed since
    QStringList folders;   // watched instead of the default ones (tests)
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

// Serial devices come and go as nodes in /dev (the extra ports in their own folders), so a
// system listing stays true until one of these folders changes.
QStringList foldersToWatch(const Listing &listing, const QString &extraPorts)
{
    if (!listing.folders.isEmpty())
        return listing.folders;
    QStringList folders{QStringLiteral("/dev")};
    for (const QString &path : extraPorts.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// Watches the folders from now on; false when they cannot be watched (no application object,
// no inotify), and the listing then ages as before.
bool watchFolders(Listing &listing, const QStringList &folders)
{
    static QPointer<QFileSystemWatcher> watcher;
    if (!QCoreApplication::instance())
        return false;
    if (!watcher) {
        watcher = new QFileSystemWatcher(QCoreApplication::instance());
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher,
                         [] { sharedListing().changed = true; });
    }
    const QStringList current = watcher->directories();
    for (const QString &folder : current) {
        if (!folders.contains(folder))
            watcher->removePath(folder);
    }
    for (const QString &folder : folders) {
        if (!current.contains(folder))
            watcher->addPath(folder);
    }
    listing.changed = false;
    return !folders.isEmpty() && watcher->directories().size() == folders.size();
}
} // namespace

QList<SerialPortEntry> SerialPortEnumerator::availablePorts(int maxAgeMs)
{
    Listing &listing = sharedListing();
    const QString extra = extraPortsVariable();
    const qint64 age = listing.age.isValid() ? listing.age.elapsed() : -1;
    const bool young = age >= 0 && age <= maxAgeMs;
    const bool unchanged = listing.watched && !listing.changed && age >= 0 && age <= RecheckMs;
    const bool fresh = maxAgeMs > 0 && listing.extraPorts == extra &&
                       (listing.watched ? unchanged || (young && !listing.changed) : young);
    if (!fresh) {
        const Provider &provider = currentProvider();
        // The watch starts before the listing, so that a device arriving meanwhile is seen.
        listing.watched = !provider && watchFolders(listing, foldersToWatch(listing, extra));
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

void SerialPortEnumerator::setWatchedFolders(const QStringList &folders)
{
    sharedListing().folders = folders;
    invalidate();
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
