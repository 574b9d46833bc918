#pragma once

#include <QList>
#include <QString>

// The installation's client id (CID): made once from the clock, a network adapter's MAC address
// and the machine id, kept under the setting "ValueD", and sent as "cid" to the service.
namespace DeviceIdentity {

// One network interface as the adapter choice sees it.
struct Adapter
{
    QString name;              // the system name, e.g. "eth0", "awdl0"
    QString humanReadableName; // e.g. "Ethernet", "VMware Network Adapter"
    QString hardwareAddress;   // "AA:BB:CC:DD:EE:FF" as Qt reports it
    bool loopBack = false;
    bool up = false;
};

struct AdapterChoice
{
    QString name;
    QString address;
    // Every adapter that qualified, up or not, name to address: written to the debug log.
    QList<QPair<QString, QString>> qualified;
};

// The last qualifying adapter that is up wins; virtual, tunnel and Bluetooth adapters never do.
AdapterChoice chooseAdapter(const QList<Adapter> &adapters);
// The same over QNetworkInterface::allInterfaces(), logging "MAC Info:".
void chooseAdapter(QString *name, QString *address);

// "AA:BB:..." read as one base-16 number; 0 (and a warning) when it is not one.
quint64 macToNumber(const QString &address);

// Two hex digits: the sum of the hex digit values of text, modulo 256.
QString checkByte(const QString &hexDigits);

// The CID text for these parts: seconds (low 32 bits), MAC (low 16 bits) and the first 48 bits of
// the salted machine id digest.
QString formatCid(quint32 seconds, quint16 macLow, quint64 machineHash48);
// First 6 bytes of SHA-256(machineId UTF-8 + "vtx-cid-5184"), most significant first.
quint64 machineHash(const QString &machineId);

// The operating system's machine id (trimmed), or "<MAC>|<host name>" when there is none.
QString machineId(const QString &macAddress);
// Linux: /etc/machine-id, else /var/lib/dbus/machine-id; empty when neither can be read.
QString systemMachineId();

QString deviceName(); // the host name, read now

// A fresh CID made now on this machine.
QString makeCid();
// The stored CID ("ValueD") unchanged; empty when none.
QString readCid();
// Reads "ValueD"; when it is empty or "0" makes a CID and stores it. Returns the CID in force.
QString ensureCid();

} // namespace DeviceIdentity
