/*
 * Pins the plain values and text helpers of the connection settings: the defaults, the port key
 * built from a mode code and a panel number, and the display texts for serial parity, stop bits,
 * flow control and port names. It also covers adding to the host history and reading port numbers
 * from text. Each data-driven test lists its cases in a _data function, and the body only calls
 * the helper and compares.
 */
#include "connection/connectionsettings.h"

#include <QSerialPort>
#include <QtTest>

class TestConnectionSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void portKey_data();
    void portKey();
    void serialTexts_data();
    void serialTexts();
    void rememberTargetHostIsCaseSensitive();
    void portsFromText_data();
    void portsFromText();
};

void TestConnectionSettings::defaults()
{
    const ConnectionSettings s;
    QCOMPARE(s.connMode, 0);
    QCOMPARE(s.baudRate, 9600);
    QCOMPARE(s.dataBits, 8);
    QCOMPARE(s.parity, 0);
    QCOMPARE(s.stopBits, 1);
    QCOMPARE(s.flowControl, 0);
    QCOMPARE(s.targetPort, 6000);
    QCOMPARE(s.targetHost, QStringLiteral("127.0.0.1"));
    // The host history starts out holding only the default host.
    QCOMPARE(s.targetHosts, QStringList{QStringLiteral("127.0.0.1")});
    QCOMPARE(s.udpLocalPort, quint16(60001));
    QCOMPARE(s.udpServerPort, quint16(60000));
}

void TestConnectionSettings::portKey_data()
{
    // mode is a connection-mode code and panel a number appended to the key after a dash.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("key");
    QTest::newRow("serial") << 0 << 3 << "ser-3";
    QTest::newRow("tcp server") << 1 << 0 << "tcps-0";
    QTest::newRow("tcp client, same panel as serial row") << 2 << 3 << "tcpc-3";
    QTest::newRow("udp server") << 4 << 15 << "udps-15";
    QTest::newRow("udp client") << 5 << 1 << "udpc-1";
    QTest::newRow("udp group differs from client only in key") << 6 << 1 << "udpg-1";
    // Codes with no prefix of their own, such as 3 and negative values, fall back to "port-".
    QTest::newRow("unused code 3") << 3 << 2 << "port-2";
    QTest::newRow("negative code") << -1 << 2 << "port-2";
}

void TestConnectionSettings::portKey()
{
    QFETCH(int, mode);
    QFETCH(int, panel);
    QFETCH(QString, key);
    // The leading :: picks the free function over this test's slot of the same name.
    QCOMPARE(::portKey(mode, panel), key);
}

void TestConnectionSettings::serialTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("parity none") << parityDisplayText(QSerialPort::NoParity) << "NONE";
    QTest::newRow("parity even") << parityDisplayText(QSerialPort::EvenParity) << "EVEN";
    QTest::newRow("parity odd") << parityDisplayText(QSerialPort::OddParity) << "ODD";
    // Space and mark parity have no display text.
    QTest::newRow("parity space is blank") << parityDisplayText(QSerialPort::SpaceParity) << "";
    QTest::newRow("parity mark is blank") << parityDisplayText(QSerialPort::MarkParity) << "";
    QTest::newRow("stop one") << stopBitsDisplayText(QSerialPort::OneStop) << "1";
    QTest::newRow("stop two") << stopBitsDisplayText(QSerialPort::TwoStop) << "2";
    QTest::newRow("stop one and a half") << stopBitsDisplayText(QSerialPort::OneAndHalfStop) << "1.5";
    QTest::newRow("flow none") << flowControlDisplayText(QSerialPort::NoFlowControl) << "OFF";
    QTest::newRow("flow hardware") << flowControlDisplayText(QSerialPort::HardwareControl) << "Hardware";
    QTest::newRow("flow software") << flowControlDisplayText(QSerialPort::SoftwareControl) << "Xon/Xoff";
    // "cu." is removed only when the name starts with it.
    QTest::newRow("cu. prefix stripped") << portDisplayName("cu.usbserial-1410") << "usbserial-1410";
    QTest::newRow("cu. only at the start") << portDisplayName("ttycu.1") << "ttycu.1";
}

void TestConnectionSettings::serialTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestConnectionSettings::rememberTargetHostIsCaseSensitive()
{
    ConnectionSettings s;
    s.targetHosts = {QStringLiteral("host")};
    // "Host" differs in case, so it is appended after "host"; adding "host" again adds nothing.
    s.rememberTargetHost(QStringLiteral("Host"));
    s.rememberTargetHost(QStringLiteral("host"));
    QCOMPARE(s.targetHosts, (QStringList{"host", "Host"}));
}

void TestConnectionSettings::portsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tcp");
    QTest::addColumn<int>("udp");
    QTest::newRow("plain") << "8080" << 8080 << 8080;
    QTest::newRow("udp limit") << "65535" << 65535 << 65535;
    // 65536 fits the TCP result but is past the 16-bit UDP range, so UDP gives 0.
    QTest::newRow("udp overflow becomes 0") << "65536" << 65536 << 0;
    // A value past 32 bits or any non-digit gives 0 for both.
    QTest::newRow("tcp beyond 32 bits becomes 0") << "99999999999" << 0 << 0;
    QTest::newRow("garbage") << "12a" << 0 << 0;
}

void TestConnectionSettings::portsFromText()
{
    QFETCH(QString, text);
    QFETCH(int, tcp);
    QFETCH(int, udp);
    QCOMPARE(tcpPortFromText(text), tcp);
    // Cast so that both columns compare as int.
    QCOMPARE(int(udpPortFromText(text)), udp);
}

QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
