/*
 * Tests SerialPortEnumerator's process-wide listing: extra paths from VTX_EXTRA_PORTS, a provider
 * function that replaces the system list, one cached listing shared by callers within an age, and
 * watched folders whose changes make the cache list afresh. All of it is static state, so cleanup
 * clears the variable, the watched folders and the provider after each test.
 */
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
    void oneListingIsShared();
    void deviceNodeComingAndGoingListsAfresh();
};

void TestSerialPortEnumerator::cleanup()
{
    qunsetenv("VTX_EXTRA_PORTS");
    SerialPortEnumerator::setWatchedFolders({});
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

    // The value "present:missing::present" holds an empty entry and a duplicate; present must be
    // listed once and missing not at all.
    qputenv("VTX_EXTRA_PORTS", QStringLiteral("%1:%2::%1").arg(present, missing).toLocal8Bit());
    const QStringList names = SerialPortEnumerator::availablePortNames();

    QCOMPARE(names.count(present), 1);
    QVERIFY(!names.contains(missing));
    const QList<SerialPortEntry> ports = SerialPortEnumerator::availablePorts();
    const auto entry = std::find_if(ports.cbegin(), ports.cend(), [&](const SerialPortEntry &e) {
        return e.portName == present;
    });
    QVERIFY(entry != ports.cend());
    // An extra entry's system location is the path as given.
    QCOMPARE(entry->systemLocation, present);
}

void TestSerialPortEnumerator::providerReplacesTheSystemList()
{
    SerialPortEntry fake;
    fake.portName = QStringLiteral("COM5");
    SerialPortEnumerator::setProvider([fake] { return QList<SerialPortEntry>{fake}; });
    QCOMPARE(SerialPortEnumerator::availablePortNames(), QStringList{QStringLiteral("COM5")});

    // An empty provider brings the system list back.
    SerialPortEnumerator::setProvider({});
    QVERIFY(!SerialPortEnumerator::availablePortNames().contains(QStringLiteral("COM5")));
}

void TestSerialPortEnumerator::oneListingIsShared()
{
    int listings = 0;
    SerialPortEntry fake;
    fake.portName = QStringLiteral("ttyUSB3");
    // The counter is captured by reference, so each call of the provider shows up in listings.
    SerialPortEnumerator::setProvider([&listings, fake] {
        ++listings;
        return QList<SerialPortEntry>{fake};
    });

    // Polls within the age share the listing, names and entries alike.
    QCOMPARE(SerialPortEnumerator::availablePorts().size(), 1);
    QCOMPARE(SerialPortEnumerator::availablePortNames(), QStringList{fake.portName});
    QCOMPARE(SerialPortEnumerator::availablePorts().constFirst().portName, fake.portName);
    QCOMPARE(listings, 1);

    // A caller that accepts no age, an invalidation, and other extra ports each list afresh.
    SerialPortEnumerator::availablePorts(0);
    QCOMPARE(listings, 2);
    SerialPortEnumerator::invalidate();
    SerialPortEnumerator::availablePortNames();
    QCOMPARE(listings, 3);
    // A different VTX_EXTRA_PORTS value does not match the cached listing, so it counts as a new
    // one.
    qputenv("VTX_EXTRA_PORTS", "/dev/null");
    SerialPortEnumerator::availablePorts();
    QCOMPARE(listings, 4);

    // A new provider never answers from the old one's listing.
    SerialPortEntry other;
    other.portName = QStringLiteral("ttyACM0");
    SerialPortEnumerator::setProvider([other] { return QList<SerialPortEntry>{other}; });
    QCOMPARE(SerialPortEnumerator::availablePortNames(), QStringList{other.portName});
    // Still 4: the new provider does not touch the counter, and its answer shows the cache was not
    // reused.
    QCOMPARE(listings, 4);
}

void TestSerialPortEnumerator::deviceNodeComingAndGoingListsAfresh()
{
    // The system listing is kept however old while its folders stay as they were; a device
    // node that appears or goes shows in the next listing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString device = dir.filePath(QStringLiteral("ttyUSB7"));
    qputenv("VTX_EXTRA_PORTS", device.toLocal8Bit());
    SerialPortEnumerator::setWatchedFolders({dir.path()});
    // An age this long means only a change in the watched folder can explain a fresh listing.
    constexpr int AnHour = 3600 * 1000;
    QVERIFY(!SerialPortEnumerator::availablePortNames(AnHour).contains(device));

    QFile node(device);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    // QTRY_VERIFY retries while processing events, giving the folder watch time to report the new
    // node.
    QTRY_VERIFY(SerialPortEnumerator::availablePortNames(AnHour).contains(device));

    QVERIFY(node.remove());
    QTRY_VERIFY(!SerialPortEnumerator::availablePortNames(AnHour).contains(device));
}

QTEST_GUILESS_MAIN(TestSerialPortEnumerator)
#include "tst_serialportenumerator.moc"
