#pragma once

#include <QString>
#include <QStringList>

// Connection mode codes. 3 is unused; anything outside the list has no transport.
enum ConnMode : int {
    ConnSerial = 0,
    ConnTcpServer = 1,
    ConnTcpClient = 2,
    ConnUdpServer = 4,
    ConnUdpClient = 5,
    ConnUdpGroup = 6,
};

// One panel's connection mode and parameters. A plain value: every holder keeps its own copy.
// The serial codes are those of QSerialPort's enumerations and go to the port unchanged.
struct ConnectionSettings
{
    // Hosts the host selectors remember: enough for every device on a bench; the oldest (first)
    // goes first.
    static constexpr int MaxRememberedHosts = 20;

    int connMode = ConnSerial;
    QString name;
    int baudRate = 9600;
    int dataBits = 8;
    QString dataBitsText;
    int parity = 0;
    QString parityText;
    int stopBits = 1;
    QString stopBitsText;
    int flowControl = 0;
    QString flowControlText;
    int targetPort = 6000;
    QString targetHost = QStringLiteral("127.0.0.1");
    QStringList targetHosts = {QStringLiteral("127.0.0.1")};
    quint16 udpLocalPort = 60001;
    quint16 udpServerPort = 60000;

    bool isNetwork() const { return connMode != ConnSerial; }

    // Appends host to targetHosts unless the list already holds it (exact, case-sensitive).
    void rememberTargetHost(const QString &host);

    bool operator==(const ConnectionSettings &o) const;
    bool operator!=(const ConnectionSettings &o) const { return !(*this == o); }
};

// "ser", "tcps", "tcpc", "udps", "udpc", "udpg", or "port" for a code without a transport.
QString connModeKeyCode(int connMode);
// "%1-%2": key code and panel number, e.g. "tcpc-3".
QString portKey(int connMode, int panelNumber);
// Label shown in the network mode selectors; empty for serial and mode 6.
QString connModeLabel(int connMode);

// Textual forms of serial parameters used in status texts (codes are QSerialPort's).
QString parityDisplayText(int parity);
QString stopBitsDisplayText(int stopBits);
QString flowControlDisplayText(int flowControl);
// A port name shown without a leading "cu.".
QString portDisplayName(const QString &portName);

// Port numbers typed as text: a TCP port that is no 32-bit integer, or a UDP port of 65536 or
// more, becomes 0.
int tcpPortFromText(const QString &text);
quint16 udpPortFromText(const QString &text);

// The name a TCP server panel takes while it listens on port: "%1:%2" of the address it listens
// on (any address) and the port.
QString tcpServerPortName(quint16 port);
// The port name a panel's log file is named after (%S), as the panel names it once open: the
// serial port, the TCP server's tcpServerPortName, else the record's name.
QString logPortName(const ConnectionSettings &settings);
