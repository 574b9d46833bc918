/*
 * Builds and keeps the installation's client id. ensureCid reads the stored id and calls makeCid
 * only when it is empty or "0". makeCid picks a network adapter with chooseAdapter, turns its MAC
 * into a number, hashes the system machine id (or a MAC and host-name fallback) with machineHash,
 * and lays out the clock, MAC and hash through formatCid. Because the id contains the current
 * time, each makeCid call gives a new text; storing it is what keeps the CID the same across runs.
 */
#include "cloud/deviceidentity.h"

#include "cloud/cloudlog.h"
#include "settings/appsettings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSettings>

namespace DeviceIdentity {

namespace {

// Settings key under which the CID is stored; readCid and ensureCid both use it.
const char *const cidKey = "ValueD";
// Appended to the machine id before hashing in machineHash, so the digest differs from a plain
// SHA-256 of the id.
const char *const salt = "vtx-cid-5184";

// True for adapters that must not supply the MAC: loopback ones, VMware by display name, an
// all-zero first three bytes, an address shorter than the 17 characters of "AA:BB:CC:DD:EE:FF",
// system names starting with awdl, bridge or p2p, and the two system-name fragments tested last.
bool skipAdapter(const Adapter &adapter)
{
    if (adapter.loopBack)
        return true;
    if (adapter.humanReadableName.contains(QLatin1String("VMware"), Qt::CaseInsensitive))
        return true;
    if (adapter.hardwareAddress.startsWith(QLatin1String("00:00:00")))
        return true;
    if (adapter.hardwareAddress.size() < 17)
        return true;
    for (const char *prefix : {"awdl", "bridge", "p2p"}) {
        if (adapter.name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return adapter.name.contains(QStringLiteral("蓝牙网络")) ||
           adapter.name.contains(QLatin1String("Pseudo-Interface"));
}

// Empty text when the file cannot be opened; otherwise its whole content as UTF-8, with
// surrounding white space such as a trailing newline removed.
QString readTrimmedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

// Every adapter that passes skipAdapter is listed in qualified, but only an up one overwrites name
// and address. With A (up), B (down), C (up) in that order, C is chosen. When none is up, both
// stay empty.
AdapterChoice chooseAdapter(const QList<Adapter> &adapters)
{
    AdapterChoice choice;
    for (const Adapter &adapter : adapters) {
        if (skipAdapter(adapter))
            continue;
        choice.qualified.append({adapter.name, adapter.hardwareAddress});
        if (adapter.up) {
            choice.name = adapter.humanReadableName;
            choice.address = adapter.hardwareAddress;
        }
    }
    return choice;
}

// Copies each QNetworkInterface into an Adapter so the same choice rule runs on the live
// interfaces, then writes the result through both pointers, which must not be null.
void chooseAdapter(QString *name, QString *address)
{
    QList<Adapter> adapters;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        Adapter adapter;
        adapter.name = interface.name();
        adapter.humanReadableName = interface.humanReadableName();
        adapter.hardwareAddress = interface.hardwareAddress();
        adapter.loopBack = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        adapter.up = interface.flags().testFlag(QNetworkInterface::IsUp);
        adapters.append(adapter);
    }
    const AdapterChoice choice = chooseAdapter(adapters);
    qCDebug(lcCloud) << "MAC Info:" << choice.qualified;
    *name = choice.name;
    *address = choice.address;
}

// Removes the colons and reads the 12 hex digits as one number: "AA:BB:CC:DD:EE:FF" gives
// 0xAABBCCDDEEFF. Empty or non-hex text fails the conversion and yields 0.
quint64 macToNumber(const QString &address)
{
    QString digits = address;
    digits.remove(QLatin1Char(':'));
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    if (!ok) {
        qCWarning(lcCloud) << "get_mac_integer from" << address
                           << "failed! convert result:" << false;
        return 0;
    }
    return value;
}

// Characters that are not hex digits add nothing. For "0a1f" the sum is 0+10+1+15 = 26, giving
// "1a". The modulo keeps larger sums in two digits, up to 450 for thirty f digits.
QString checkByte(const QString &hexDigits)
{
    int sum = 0;
    for (const QChar c : hexDigits) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            sum += u - u'0';
        else if (u >= u'a' && u <= u'f')
            sum += u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            sum += u - u'A' + 10;
    }
    return QStringLiteral("%1").arg(sum % 256, 2, 16, QLatin1Char('0'));
}

// Lays out 8-4-4-4-12 zero-padded lower-case hex groups, with the check byte computed over all 30
// digits before the dashes go in. For seconds 0x65, macLow 0xEEFF and hash 0x1234 the digit sum is
// 90, so the text is "00000065-eeff-0001-a05a-000000001234". The mask keeps only 48 bits of the
// hash even if more are passed.
QString formatCid(quint32 seconds, quint16 macLow, quint64 machineHash48)
{
    const QString group1 = QStringLiteral("%1").arg(seconds, 8, 16, QLatin1Char('0'));
    const QString group2 = QStringLiteral("%1").arg(macLow, 4, 16, QLatin1Char('0'));
    const QString group3 = QStringLiteral("0001");
    const QString group4a = QStringLiteral("a0");
    const QString group5 =
        QStringLiteral("%1").arg(machineHash48 & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'));
    const QString check = checkByte(group1 + group2 + group3 + group4a + group5);
    return group1 + QLatin1Char('-') + group2 + QLatin1Char('-') + group3 + QLatin1Char('-') +
           group4a + check + QLatin1Char('-') + group5;
}

// Folds the first six digest bytes into a number, most significant first. The quint8 cast stops a
// negative char from sign-extending over the bits already collected.
quint64 machineHash(const QString &machineId)
{
    const QByteArray digest =
        QCryptographicHash::hash(machineId.toUtf8() + QByteArray(salt), QCryptographicHash::Sha256);
    quint64 value = 0;
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | quint8(digest.at(i));
    return value;
}

// On Windows, reads MachineGuid from the registry. On any other platform, tries the two files in
// order and returns the first non-empty one, else empty text.
QString systemMachineId()
{
#if defined(Q_OS_WIN)
    QSettings registry(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography"),
                       QSettings::NativeFormat);
    return registry.value(QStringLiteral("MachineGuid")).toString().trimmed();
#else
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const QString id = readTrimmedFile(QLatin1String(path));
        if (!id.isEmpty())
            return id;
    }
    return QString();
#endif
}

// The fallback depends on the chosen MAC and the host name, so it changes if either does; with no
// adapter it starts with a bare "|".
QString machineId(const QString &macAddress)
{
    const QString id = systemMachineId();
    if (!id.isEmpty())
        return id;
    qCWarning(lcCloud) << "get_machine_guid: OS machine GUID unavailable, using MAC+hostname "
                          "fallback";
    return macAddress + QLatin1Char('|') + deviceName();
}

QString deviceName()
{
    return QHostInfo::localHostName();
}

// Seconds are cut to their low 32 bits and the MAC to its low 16. With no qualifying adapter, the
// MAC part is 0 and the machine id fallback uses an empty address.
QString makeCid()
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    QString name;
    QString address;
    chooseAdapter(&name, &address);
    const quint64 mac = address.isEmpty() ? 0 : macToNumber(address);
    const QString cid = formatCid(quint32(seconds & 0xFFFFFFFF), quint16(mac & 0xFFFF),
                                  machineHash(machineId(address)));
    qCDebug(lcCloud) << "makeCid: adapter" << name;
    return cid;
}

QString readCid()
{
    return QSettings(appSettingsOrganization(), appSettingsApplication())
        .value(QLatin1String(cidKey))
        .toString();
}

// A stored "0" counts as no CID, like an empty value. Any other stored text is returned untouched,
// even if it does not have the makeCid layout.
QString ensureCid()
{
    QSettings settings(appSettingsOrganization(), appSettingsApplication());
    QString cid = settings.value(QLatin1String(cidKey)).toString();
    if (cid.isEmpty() || cid == QLatin1String("0")) {
        cid = makeCid();
        settings.setValue(QLatin1String(cidKey), cid);
        qCDebug(lcCloud) << "Generated new cid:" << cid;
    }
    return cid;
}

} // namespace DeviceIdentity
