/*
 * Drives ConnectionController's serial mode against a socat pseudo-terminal pair that init creates
 * fresh for each test and cleanup destroys. The controller opens portA. When a test needs a far
 * end, openDevice opens portB as a plain QSerialPort. The tests check the status and error texts
 * with their second arguments, the line settings as stty reads them back, bytes in both
 * directions, what happens when the far end hangs up, and how a paused port with a bounded read
 * buffer holds data back without losing any. Results arrive through the event loop, so they are
 * awaited with QTRY macros for up to ten or thirty seconds.
 */
#include "connection/connectioncontroller.h"

#include "ptypair.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs the event loop for the given number of passes. Each zero timer of the chain is queued
// from the one before and so needs a pass of its own, and every pass also polls the socket
// notifiers: one that fires without end is seen once per pass. False if the passes did not end
// within ten seconds.
bool runEventLoopPasses(int passes)
{
    QEventLoop loop;
    int left = passes;
    // Each timer gets a copy of step. The copies share left, loop and step by reference, so left
    // counts the passes down. With passes of 1, the first timer already quits.
    std::function<void()> step = [&] {
        if (--left > 0)
            QTimer::singleShot(0, &loop, step);
        else
            loop.quit();
    };
    QTimer::singleShot(0, &loop, step);
    // The guard exits with 1, while a normal quit returns 0, and only 0 counts as success.
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

} // namespace

// Serial mode of the controller against socat pseudo-terminal pairs: portA is the port under
// test, portB plays the device.
class TestConnectionControllerSerial : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openAppliesTheParameters_data();
    void openAppliesTheParameters();
    void bytesFlowBothWays();
    void openFailureCarriesTheSystemText();
    void quietOpenFailureSaysNothing();
    void openOnAnOpenPortChangesNothing();
    void closeReportsOnlyWhenSomethingWasOpen();
    void sendSerialOpensThePortItself();
    void sendSerialOpenFailureGivesTheErrorCode();
    void deviceHangUpClosesThePortWithoutSpinning_data();
    void deviceHangUpClosesThePortWithoutSpinning();
    void bytesReadBeforeAHangUpAreHandedOver();
    void pausedPortHoldsBoundedBytesAndLosesNone();

private:
    bool openDevice();
    ConnectionSettings settingsFor(const QString &port) const;

    // Created in init and deleted and reset to null in cleanup, so each test gets a fresh pair.
    PtyPair *m_pty = nullptr;
    // Set only by openDevice. Tests that never call it leave it null, and deleting null does
    // nothing.
    QSerialPort *m_device = nullptr;
};

void TestConnectionControllerSerial::init()
{
    VTX_REQUIRE_SOCAT();
    m_pty = new PtyPair;
    // If the pair does not start, the test fails with the pair's own error text.
    QVERIFY2(m_pty->start(), qPrintable(m_pty->error()));
}

void TestConnectionControllerSerial::cleanup()
{
    // Deleting the QSerialPort closes portB before the pair that provides it goes away.
    delete m_device;
    m_device = nullptr;
    delete m_pty;
    m_pty = nullptr;
}

bool TestConnectionControllerSerial::openDevice()
{
    // m_device is set even when the open fails, so cleanup still deletes it. Callers must check
    // the result.
    m_device = new QSerialPort(m_pty->portB());
    return m_device->open(QIODevice::ReadWrite);
}

ConnectionSettings TestConnectionControllerSerial::settingsFor(const QString &port) const
{
    ConnectionSettings settings;
    settings.name = port;
    // openOnAnOpenPortChangesNothing later expects to find this speed still in effect.
    settings.baudRate = 115200;
    return settings;
}

void TestConnectionControllerSerial::openAppliesTheParameters_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flowControl");
    QTest::addColumn<QStringList>("sttyFlags"); // as `stty -a` lists them
    QTest::newRow("115200 8N1 without flow control")
        << 115200 << 8 << int(QSerialPort::NoParity) << int(QSerialPort::OneStop)
        << int(QSerialPort::NoFlowControl)
        << QStringList{"cs8", "-parenb", "-cstopb", "-crtscts", "-ixon"};
    QTest::newRow("9600 two stop bits with hardware flow control")
        << 9600 << 8 << int(QSerialPort::NoParity) << int(QSerialPort::TwoStop)
        << int(QSerialPort::HardwareControl) << QStringList{"cs8", "cstopb", "crtscts", "-ixon"};
    QTest::newRow("57600 with software flow control")
        << 57600 << 8 << int(QSerialPort::NoParity) << int(QSerialPort::OneStop)
        << int(QSerialPort::SoftwareControl) << QStringList{"-cstopb", "-crtscts", "ixon", "ixoff"};
    // Data bits and parity cannot be shown here: a Linux pseudo-terminal forces CS8 and no
    // parity whatever is asked for.
}

void TestConnectionControllerSerial::openAppliesTheParameters()
{
    QFETCH(int, baudRate);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, flowControl);
    QFETCH(QStringList, sttyFlags);
    ConnectionSettings settings = settingsFor(QStringLiteral("ignored"));
    settings.baudRate = baudRate;
    settings.dataBits = dataBits;
    settings.parity = parity;
    settings.stopBits = stopBits;
    settings.flowControl = flowControl;
    ConnectionController controller;
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);

    // The real name wins over the name in the settings.
    QVERIFY(controller.openPort(settings, m_pty->portA(), QStringLiteral("Dev"), false));

    QVERIFY(controller.isOpen(ConnSerial));
    QCOMPARE(controller.serialPort()->portName(), m_pty->portA());
    // Exactly one message is sent: the success text uses the third argument as the display name,
    // with 1000 as its second argument.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Serial Port Dev OPEN SUCCESS"));
    QCOMPARE(messages.at(0).at(1).toInt(), 1000);
    QCOMPARE(controller.serialPort()->baudRate(), baudRate);
    QCOMPARE(int(controller.serialPort()->dataBits()), dataBits);
    QCOMPARE(int(controller.serialPort()->parity()), parity);
    QCOMPARE(int(controller.serialPort()->stopBits()), stopBits);
    QCOMPARE(int(controller.serialPort()->flowControl()), flowControl);

    // What the terminal driver itself holds, not only what Qt remembers.
    QProcess stty;
    stty.start(QStringLiteral("stty"),
               {QStringLiteral("-F"), m_pty->portA(), QStringLiteral("-a")});
    QVERIFY(stty.waitForFinished(10000));
    const QString lines = QString::fromLocal8Bit(stty.readAllStandardOutput());
    QVERIFY2(lines.contains(QStringLiteral("speed %1 baud").arg(baudRate)), qPrintable(lines));
    // Splitting on whitespace and semicolons leaves single words. contains on the list then
    // matches whole flags, so crtscts is never found inside -crtscts.
    const QStringList flags = lines.split(QRegularExpression(QStringLiteral("[\\s;]+")));
    for (const QString &flag : sttyFlags)
        QVERIFY2(flags.contains(flag), qPrintable(flag + QStringLiteral(" in ") + lines));
}

void TestConnectionControllerSerial::bytesFlowBothWays()
{
    QVERIFY(openDevice());
    ConnectionController controller;
    // The real name is empty here, so the controller opens the port named in the settings, portA.
    QVERIFY(
        controller.openPort(settingsFor(m_pty->portA()), QString(), QStringLiteral("A"), false));
    QByteArray received;
    connect(&controller, &ConnectionController::readyRead, this,
            [&] { received.append(controller.readAll(ConnSerial)); });

    // The explicit length of 21 keeps the leading NUL and the high bytes as data instead of ending
    // the array.
    const QByteArray fromDevice("\x00\x01\xfe\xff device says hi\r\n", 21);
    m_device->write(fromDevice);
    QTRY_COMPARE_WITH_TIMEOUT(received, fromDevice, 10000);

    const QByteArray toDevice("\x7f\x80 host says hi", 15);
    controller.sendSerial(toDevice, m_pty->portA());
    QByteArray atDevice;
    // Bytes can arrive in several chunks, so each poll appends to atDevice before comparing.
    QTRY_VERIFY_WITH_TIMEOUT((atDevice += m_device->readAll()) == toDevice, 10000);
}

void TestConnectionControllerSerial::openFailureCarriesTheSystemText()
{
    const QString missing = m_pty->dir() + QStringLiteral("/ttyMissing");
    // A plain QSerialPort on the same path gives the system text that the controller's message
    // must end with.
    QSerialPort reference(missing);
    QVERIFY(!reference.open(QIODevice::ReadWrite));
    QVERIFY(!reference.errorString().isEmpty());
    ConnectionController controller;
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);

    QVERIFY(!controller.openPort(settingsFor(missing), QString(), QStringLiteral("Gone"), false));

    const QString expected =
        QStringLiteral("Serial Port Gone OPEN FAILED! ERROR: ") + reference.errorString();
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), expected);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), expected);
    // The failure status carries 5000 as its second argument, where a successful open carries
    // 1000.
    QCOMPARE(messages.at(0).at(1).toInt(), 5000);
    QVERIFY(!controller.isOpen(ConnSerial));
}

void TestConnectionControllerSerial::quietOpenFailureSaysNothing()
{
    ConnectionController controller;
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);
    const QString missing = m_pty->dir() + QStringLiteral("/ttyMissing");

    // The final true asks for a quiet open: a failure still returns false but emits neither
    // errorOccurred nor statusMessage.
    QVERIFY(!controller.openPort(settingsFor(missing), missing, missing, true));

    QCOMPARE(errors.count(), 0);
    QCOMPARE(messages.count(), 0);
}

void TestConnectionControllerSerial::openOnAnOpenPortChangesNothing()
{
    ConnectionController controller;
    QVERIFY(
        controller.openPort(settingsFor(m_pty->portA()), QString(), QStringLiteral("A"), false));
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);
    ConnectionSettings other = settingsFor(m_pty->portA());
    other.baudRate = 9600;
    other.dataBits = 7;

    // Opening an already open port returns true without emitting anything. The port keeps its
    // first parameters, 115200 and eight data bits, not 9600 and seven.
    QVERIFY(controller.openPort(other, QString(), QStringLiteral("A"), false));

    QCOMPARE(messages.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(controller.serialPort()->baudRate(), 115200);
    QCOMPARE(controller.serialPort()->dataBits(), QSerialPort::Data8);
}

void TestConnectionControllerSerial::closeReportsOnlyWhenSomethingWasOpen()
{
    ConnectionController controller;
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);
    // Closing when nothing is open must emit no status message.
    controller.closePort(ConnSerial, QStringLiteral("A"));
    QCOMPARE(messages.count(), 0);

    QVERIFY(
        controller.openPort(settingsFor(m_pty->portA()), QString(), QStringLiteral("A"), false));
    // Drops the open message so that only the close is counted.
    messages.clear();
    controller.closePort(ConnSerial, QStringLiteral("A"));

    QVERIFY(!controller.isOpen(ConnSerial));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Serial Port A CLOSE SUCCESS"));
    QCOMPARE(messages.at(0).at(1).toInt(), 3000);
}

void TestConnectionControllerSerial::sendSerialOpensThePortItself()
{
    QVERIFY(openDevice());
    ConnectionController controller;
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);

    // No port is open yet, so sendSerial opens portA itself and then writes. Its status message
    // names the port path, because no display name was given.
    controller.sendSerial("abc", m_pty->portA());

    QVERIFY(controller.isOpen(ConnSerial));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(),
             QStringLiteral("Serial Port %1 OPEN SUCCESS").arg(m_pty->portA()));
    QCOMPARE(messages.at(0).at(1).toInt(), 1000);
    QByteArray atDevice;
    QTRY_VERIFY_WITH_TIMEOUT((atDevice += m_device->readAll()) == "abc", 10000);
}

void TestConnectionControllerSerial::sendSerialOpenFailureGivesTheErrorCode()
{
    ConnectionController controller;
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);
    const QString missing = m_pty->dir() + QStringLiteral("/ttyMissing");

    controller.sendSerial("abc", missing);

    QVERIFY(!controller.isOpen(ConnSerial));
    QCOMPARE(messages.count(), 1);
    // This failure text differs from openPort's: it ends in the numeric QSerialPort error code,
    // carries 3000, and is not sent through errorOccurred.
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Serial Port %1 OPEN FAILED: %2")
                                                  .arg(missing)
                                                  .arg(int(QSerialPort::DeviceNotFoundError)));
    QCOMPARE(messages.at(0).at(1).toInt(), 3000);
    QCOMPARE(errors.count(), 0);
}

void TestConnectionControllerSerial::deviceHangUpClosesThePortWithoutSpinning_data()
{
    QTest::addColumn<bool>("autoReconnect");
    QTest::newRow("auto-reconnect on: reported as lost") << true;
    QTest::newRow("auto-reconnect off: only closed") << false;
}

void TestConnectionControllerSerial::deviceHangUpClosesThePortWithoutSpinning()
{
    QFETCH(bool, autoReconnect);
    ConnectionController controller;
    controller.setAutoReconnect(autoReconnect);
    QVERIFY(
        controller.openPort(settingsFor(m_pty->portA()), QString(), QStringLiteral("A"), false));
    // The spies are attached after the open, to the controller's own QSerialPort, so only what
    // follows the hang-up is counted.
    QSignalSpy portErrors(controller.serialPort(), &QSerialPort::errorOccurred);
    QSignalSpy readyRead(&controller, &ConnectionController::readyRead);
    QSignalSpy messages(&controller, &ConnectionController::statusMessage);
    QSignalSpy lost(&controller, &ConnectionController::serialPortLost);
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);

    // The other end goes away: socat ends and closes its side of the pseudo-terminal.
    m_pty->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isOpen(ConnSerial), 10000);

    // A thousand passes of the event loop after the hang-up: a spinning port would report an
    // error or a read on every one of them.
    QVERIFY(runEventLoopPasses(1000));
    // The limits leave room for the few errors and reads that a hang-up itself causes. A port
    // firing without end would report close to one per pass, far above them.
    QVERIFY2(portErrors.count() <= 20, qPrintable(QString::number(portErrors.count())));
    QVERIFY2(readyRead.count() <= 2, qPrintable(QString::number(readyRead.count())));
    QCOMPARE(errors.count(), 0);
    // With auto-reconnect, the loss is reported once, as serialPortLost plus a DISCONNECTED status
    // carrying 5000. Without it, the port closes silently. errorOccurred stays silent in both
    // cases.
    if (autoReconnect) {
        QCOMPARE(lost.count(), 1);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QStringLiteral("Serial Port %1 DISCONNECTED").arg(m_pty->portA()));
        QCOMPARE(messages.at(0).at(1).toInt(), 5000);
    } else {
        QCOMPARE(lost.count(), 0);
        QCOMPARE(messages.count(), 0);
    }
}

void TestConnectionControllerSerial::bytesReadBeforeAHangUpAreHandedOver()
{
    QVERIFY(openDevice());
    ConnectionController controller;
    controller.setAutoReconnect(true);
    QVERIFY(
        controller.openPort(settingsFor(m_pty->portA()), QString(), QStringLiteral("A"), false));
    QList<QByteArray> events;
    connect(&controller, &ConnectionController::readyRead, this,
            [&] { events.append(controller.readAll(ConnSerial)); });
    connect(&controller, &ConnectionController::serialPortLost, this,
            [&] { events.append("lost"); });

    // Paused receive keeps the bytes unread inside the controller when the device side closes,
    // which tests that they are still handed over.
    controller.setReceivePaused(true);
    m_device->write("last bytes");
    // 10 is the length of "last bytes".
    QTRY_COMPARE_WITH_TIMEOUT(controller.bytesAvailable(ConnSerial), 10, 10000);
    m_device->close();
    m_pty->stop();

    QTRY_VERIFY_WITH_TIMEOUT(events.contains("lost"), 10000);
    // The order matters: the held bytes must come out through readyRead before serialPortLost is
    // emitted.
    QCOMPARE(events, QList<QByteArray>({"last bytes", "lost"}));
}

void TestConnectionControllerSerial::pausedPortHoldsBoundedBytesAndLosesNone()
{
    constexpr qint64 bufferSize = 4096;
    QVERIFY(openDevice());
    ConnectionController controller;
    // The limit is set before openPort, and the paused port must then hold exactly this many
    // bytes.
    controller.setReadBufferSize(bufferSize);
    QVERIFY(
        controller.openPort(settingsFor(m_pty->portA()), QString(), QStringLiteral("A"), false));
    QByteArray received;
    int readyReadWhilePaused = 0;
    connect(&controller, &ConnectionController::readyRead, this, [&] {
        if (controller.isReceivePaused())
            ++readyReadWhilePaused;
        // At most 1000 bytes are read per signal. The test relies on the controller announcing the
        // remainder again.
        received.append(controller.read(ConnSerial, 1000));
    });

    // 256 KiB is 64 times the buffer. The values repeat every 251 bytes, a period that matches
    // neither the 4096-byte buffer nor the 1000-byte reads, so a lost or doubled block changes the
    // bytes compared at the end.
    QByteArray payload(256 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i % 251);
    controller.setReceivePaused(true);
    m_device->write(payload);
    // While paused, the controller must stop at exactly bufferSize and emit no readyRead. Since no
    // byte may be lost, the rest of the payload has to wait outside that buffer.
    QTRY_COMPARE_WITH_TIMEOUT(controller.bytesAvailable(ConnSerial), bufferSize, 10000);
    QCOMPARE(readyReadWhilePaused, 0);
    QCOMPARE(received.size(), 0);

    // Reading in small amounts: whatever stays behind is announced again.
    controller.setReceivePaused(false);
    // After unpausing, the whole payload has to arrive through repeated 1000-byte reads, hence the
    // longer thirty-second limit.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), payload.size(), 30000);
    QCOMPARE(received.size(), payload.size());
    QVERIFY(received == payload);
}

QTEST_GUILESS_MAIN(TestConnectionControllerSerial)
#include "tst_connectioncontroller_serial.moc"
