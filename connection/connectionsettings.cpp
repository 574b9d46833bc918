/*
 * Implements the settings record's host list and equality, plus free helpers that turn mode codes,
 * serial parameter codes and typed port numbers into the keys, labels and display texts the panels
 * use. Each function maps its arguments straight to a value, with no shared state. Unknown codes
 * never fail: they fall through to an empty string, or to "port" for key codes.
 */
#include "connection/connectionsettings.h"

#include <QHostAddress>
#include <QSerialPort>

void ConnectionSettings::rememberTargetHost(const QString &host)
{
    // Repeated connects to the same host don't grow the list, but the check is case-sensitive, so
    // "Host" and "host" both stay.
    if (!targetHosts.contains(host, Qt::CaseSensitive))
        targetHosts.append(host);
}

bool ConnectionSettings::operator==(const ConnectionSettings &o) const
{
    // The text forms are compared alongside the codes, so two records that differ only in a
    // display text are unequal.
    return connMode == o.connMode && name == o.name && baudRate == o.baudRate
           && dataBits == o.dataBits && dataBitsText == o.dataBitsText && parity == o.parity
           && parityText == o.parityText && stopBits == o.stopBits
           && stopBitsText == o.stopBitsText && flowControl == o.flowControl
           && flowControlText == o.flowControlText && targetPort == o.targetPort
           && targetHost == o.targetHost && targetHosts == o.targetHosts
           && udpLocalPort == o.udpLocalPort && udpServerPort == o.udpServerPort;
}

QString connModeKeyCode(int connMode)
{
    switch (connMode) {
    case ConnSerial: return QStringLiteral("ser");
    case ConnTcpServer: return QStringLiteral("tcps");
    case ConnTcpClient: return QStringLiteral("tcpc");
    case ConnUdpServer: return QStringLiteral("udps");
    case ConnUdpClient: return QStringLiteral("udpc");
    case ConnUdpGroup: return QStringLiteral("udpg");
    // Mode 3 and any code outside the enumeration land here.
    default: return QStringLiteral("port");
    }
}

QString portKey(int connMode, int panelNumber)
{
    // Example: portKey(ConnUdpServer, 2) gives "udps-2", and portKey(3, 2) gives "port-2".
    return QStringLiteral("%1-%2").arg(connModeKeyCode(connMode)).arg(panelNumber);
}

QString connModeLabel(int connMode)
{
    switch (connMode) {
    case ConnTcpServer: return QStringLiteral("TCP Server");
    case ConnTcpClient: return QStringLiteral("TCP Client");
    case ConnUdpServer: return QStringLiteral("UDP Server");
    case ConnUdpClient: return QStringLiteral("UDP Client");
    // Serial and ConnUdpGroup have no selector label.
    default: return QString();
    }
}

QString parityDisplayText(int parity)
{
    switch (parity) {
    case QSerialPort::NoParity: return QStringLiteral("NONE");
    case QSerialPort::EvenParity: return QStringLiteral("EVEN");
    case QSerialPort::OddParity: return QStringLiteral("ODD");
    // QSerialPort's other parities, such as mark or space, give an empty text.
    default: return QString();
    }
}

QString stopBitsDisplayText(int stopBits)
{
    switch (stopBits) {
    case QSerialPort::OneStop: return QStringLiteral("1");
    case QSerialPort::TwoStop: return QStringLiteral("2");
    case QSerialPort::OneAndHalfStop: return QStringLiteral("1.5");
    default: return QString();
    }
}

QString flowControlDisplayText(int flowControl)
{
    switch (flowControl) {
    case QSerialPort::NoFlowControl: return QStringLiteral("OFF");
    case QSerialPort::HardwareControl: return QStringLiteral("Hardware");
    case QSerialPort::SoftwareControl: return QStringLiteral("Xon/Xoff");
    default: return QString();
    }
}

QString portDisplayName(const QString &portName)
{
    // Only a prefix at the very start is removed: "cu.abc" shows as "abc", while "abc.cu.x" is
    // unchanged.
    return portName.startsWith(QLatin1String("cu.")) ? portName.mid(3) : portName;
}

int tcpPortFromText(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are ignored, so " 8080 " gives 8080; there is no range check, so "70000"
    // stays 70000 and "-1" stays -1.
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : 0;
}

quint16 udpPortFromText(const QString &text)
{
    bool ok = false;
    // toUInt rejects a sign, so "-1" gives 0; "65535" gives 65535 and "65536" gives 0.
    const uint port = text.trimmed().toUInt(&ok);
    return ok && port <= 65535 ? quint16(port) : 0;
}

QString tcpServerPortName(quint16 port)
{
    // Depends only on the port, so the name can be formed whether or not a server is listening;
    // port 6000 gives the any-address text followed by ":6000".
    return QStringLiteral("%1:%2").arg(QHostAddress(QHostAddress::Any).toString()).arg(port);
}

QString logPortName(const ConnectionSettings &settings)
{
    // Only a TCP server is named after its listening address; every other mode, serial included,
    // uses the stored name.
    if (settings.connMode == ConnTcpServer)
        return tcpServerPortName(quint16(settings.targetPort));
    return settings.name;
}
