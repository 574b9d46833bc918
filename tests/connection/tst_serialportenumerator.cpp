#include "connection/serialportenumerator.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSerialPortEnumerator : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void extraPortsListOnlyExistingPaths();
    void providerReplacesTheSystemList();
};

void TestSerialPortEnumerator::cleanup()
{
    qunsetenv("VTX_EXTRA_PORTS");
    SerialPortEnumerator::setProvider({});
}

void TestSerialPortEnumerator::extraPortsListOnlyExistingPaths()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString present = dir.filePath(QStringLiteral("ttyPresent"));
    const QString missing = dir.filePath(QStringLiteral("ttyMissing"));
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    qputenv("VTX_EXTRA_PORTS", QStringLiteral("%1:%2::%1").arg(present, missing).toLocal8Bit());
    const QStringList names = SerialPortEnumerator::availablePortNames();

    QCOMPARE(names.count(present), 1);
    QVERIFY(!names.contains(missing));
    const QList<SerialPortEntry> ports = SerialPortEnumerator::availablePorts();
    const auto entry = std::find_if(ports.cbegin(), ports.cend(), [&](const SerialPortEntry &e) {
        return e.portName == present;
    });
    QVERIFY(entry != ports.cend());
    QCOMPARE(entry->systemLocation, present);
}

void TestSerialPortEnumerator::providerReplacesTheSystemList()
{
    SerialPortEntry fake;
    fake.portName = QStringLiteral("COM5");
    SerialPortEnumerator::setProvider([fake] { return QList<SerialPortEntry>{fake}; });
    QCOMPARE(SerialPortEnumerator::availablePortNames(), QStringList{QStringLiteral("COM5")});

    SerialPortEnumerator::setProvider({});
    QVERIFY(!SerialPortEnumerator::availablePortNames().contains(QStringLiteral("COM5")));
}

QTEST_GUILESS_MAIN(TestSerialPortEnumerator)
#include "tst_serialportenumerator.moc"
