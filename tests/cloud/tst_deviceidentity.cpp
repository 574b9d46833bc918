/*
 * Checks the device identity helpers: the check byte and layout of a CID, the salted machine hash,
 * the choice among network adapters, the conversion of a hardware address to a number, and whether
 * a stored CID survives start-up. Every case runs against a throwaway settings home made in init
 * and dropped in cleanup, so a value written to the settings store by one case never reaches the
 * next. Pure functions are driven by data rows, while makeCid and ensureCid are checked against
 * the live clock and the machine id.
 */
#include "cloud/deviceidentity.h"
#include "testsettings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <memory>

using DeviceIdentity::Adapter;
// Registers QList<Adapter> with the meta-type system so it can serve as a QTest column type.
Q_DECLARE_METATYPE(QList<Adapter>)

namespace {

// Opens the same settings store that ensureCid and readCid use, so a value written here is what
// they find at start-up.
QSettings store()
{
    return QSettings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
}

// Capture groups: 1 the seconds, 2 the mac part, 3 and 4 the fixed fields, 5 the check byte, 6 the
// 12-digit machine part; letters of either case match, and lower case is checked separately.
const QRegularExpression cidShape(QStringLiteral(
    "^([0-9a-fA-F]{8})-([0-9a-fA-F]{4})-([0-9a-fA-F]{4})-([0-9a-fA-F]{2})([0-9a-fA-F]{2})-"
    "([0-9a-fA-F]{12})$"));

// Builds an adapter that is up and not loopback by default, whose human-readable name equals its
// name unless one is given.
Adapter adapter(const char *name, const char *address, bool up = true, bool loopBack = false,
                const char *humanName = nullptr)
{
    Adapter a;
    a.name = QString::fromUtf8(name);
    a.humanReadableName = humanName ? QString::fromUtf8(humanName) : a.name;
    a.hardwareAddress = QLatin1String(address);
    a.up = up;
    a.loopBack = loopBack;
    return a;
}

} // namespace

class TestDeviceIdentity : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_home = std::make_unique<TemporarySettingsHome>(); }
    void cleanup() { m_home.reset(); }

    void checkByte_data();
    void checkByte();
    void formatCid_data();
    void formatCid();
    void machineHash_data();
    void machineHash();
    void madeCidHasTheShapeAndKeepsTheMachinePart();
    void chooseAdapter_data();
    void chooseAdapter();
    void macToNumber_data();
    void macToNumber();
    void keptAtStartUp_data();
    void keptAtStartUp();

private:
    std::unique_ptr<TemporarySettingsHome> m_home;
};

// The check byte is the sum of the hex digit values, modulo 256, written as two lower-case hex
// digits; any other character adds zero.
void TestDeviceIdentity::checkByte_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("expected");
    // Only the 1 and the a carry value: 1 + 10 = 11 = 0x0b.
    QTest::newRow("the groups of the all-zero example: 1 + 10") << "00000000"
                                                                   "0000"
                                                                   "0001"
                                                                   "a0"
                                                                   "000000000000"
                                                                << "0b";
    QTest::newRow("letters count in either case") << "aAfF"
                                                  << "32";                      // 10+10+15+15 = 50
    QTest::newRow("sum wraps at 256") << QString(32, QLatin1Char('f')) << "e0"; // 480 % 256
    // 1 + 2 + 3 = 6; the dashes and the g count for nothing.
    QTest::newRow("other characters add nothing") << "1-2-g-3"
                                                  << "06";
}

void TestDeviceIdentity::checkByte()
{
    QFETCH(QString, digits);
    QFETCH(QString, expected);
    QCOMPARE(DeviceIdentity::checkByte(digits), expected);
}

// formatCid joins 8 digits of seconds, 4 of mac, the fixed 0001, the fixed a0 followed by the
// check byte, and 12 digits of hash, each zero-filled and lower-case.
void TestDeviceIdentity::formatCid_data()
{
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<quint16>("mac");
    QTest::addColumn<quint64>("hash");
    QTest::addColumn<QString>("expected");
    // With every field zero, the check byte covers only 0001 and a0: 1 + 10 = 11, giving 0b.
    QTest::newRow("all zero") << quint32(0) << quint16(0) << quint64(0)
                              << "00000000-0000-0001-a00b-000000000000";
    // 0x6571a2b3 + 0x1f2e + 0001 + a0 + 0x0123456789ab: digit sum 6+5+7+1+10+2+11+3 + 1+15+2+14
    // + 1 + 10 + 0+1+2+3+4+5+6+7+8+9+10+11 = 154 = 0x9a
    QTest::newRow("lower-case, zero-filled groups")
        << quint32(0x6571a2b3) << quint16(0x1f2e) << quint64(0x0123456789ab)
        << "6571a2b3-1f2e-0001-a09a-0123456789ab";
}

void TestDeviceIdentity::formatCid()
{
    QFETCH(quint32, seconds);
    QFETCH(quint16, mac);
    QFETCH(quint64, hash);
    QFETCH(QString, expected);
    QCOMPARE(DeviceIdentity::formatCid(seconds, mac, hash), expected);
}

// The expected hashes pin the exact output, so any change to the salt or the algorithm shows up
// here; each fits in 48 bits, the 12 hex digits of the CID's last group.
void TestDeviceIdentity::machineHash_data()
{
    QTest::addColumn<QString>("machineId");
    QTest::addColumn<quint64>("hash");
    QTest::newRow("a systemd machine id")
        << "0123456789abcdef0123456789abcdef" << quint64(0xf2049cf6e214ull);
    QTest::newRow("the MAC and host name fallback")
        << "AA:BB:CC:DD:EE:FF|bench-pc" << quint64(0x42af55645106ull);
}

void TestDeviceIdentity::machineHash()
{
    QFETCH(QString, machineId);
    QFETCH(quint64, hash);
    QCOMPARE(DeviceIdentity::machineHash(machineId), hash);
}

void TestDeviceIdentity::madeCidHasTheShapeAndKeepsTheMachinePart()
{
    const QString first = DeviceIdentity::makeCid();
    const QRegularExpressionMatch match = cidShape.match(first);
    QVERIFY2(match.hasMatch(), qPrintable(first));
    QCOMPARE(first, first.toLower());
    QCOMPARE(match.captured(3), QStringLiteral("0001"));
    QCOMPARE(match.captured(4), QStringLiteral("a0"));
    // Removing the dashes leaves 32 digits; digits 18 and 19 are the check byte itself, so it is
    // computed over the other 30.
    const QString digits = first.left(36).remove(QLatin1Char('-'));
    QCOMPARE(match.captured(5), DeviceIdentity::checkByte(digits.left(18) + digits.mid(20)));
    const qint64 seconds = match.captured(1).toLongLong(nullptr, 16);
    // Only the low 32 bits of the epoch seconds fit in 8 hex digits, so the clock is masked the
    // same way; the 5-second window covers the time between the two reads.
    QVERIFY(qAbs(seconds - (QDateTime::currentSecsSinceEpoch() & 0xFFFFFFFF)) < 5);

    // The machine part comes from the salted machine id, so every CID of this machine shares it.
    const QString machine = DeviceIdentity::systemMachineId();
    // systemMachineId may be empty; then only the sameness of two CIDs' machine parts is checked
    // below.
    if (!machine.isEmpty()) {
        QCOMPARE(match.captured(6), QStringLiteral("%1").arg(DeviceIdentity::machineHash(machine),
                                                             12, 16, QLatin1Char('0')));
    }
    QCOMPARE(cidShape.match(DeviceIdentity::makeCid()).captured(6), match.captured(6));
}

// Rows give the adapters offered, the address expected to be chosen, and the names listed as
// qualified, in their original order.
void TestDeviceIdentity::chooseAdapter_data()
{
    QTest::addColumn<QList<Adapter>>("adapters");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("listed");

    // All three qualify and are listed, but eth1 is down; of those that are up, the later wlan0
    // wins over eth0.
    QTest::newRow("the last qualifying adapter that is up wins")
        << QList<Adapter>{adapter("eth0", "AA:BB:CC:00:00:01"),
                          adapter("wlan0", "AA:BB:CC:00:00:02"),
                          adapter("eth1", "AA:BB:CC:00:00:03", false)}
        << "AA:BB:CC:00:00:02" << QStringList{"eth0", "wlan0", "eth1"};
    // The loopback adapter is not listed at all, while eth0 qualifies even though it is down; with
    // no qualifying adapter up, no address is chosen.
    QTest::newRow("only adapter down: none chosen, still listed")
        << QList<Adapter>{adapter("lo", "00:00:00:00:00:00", true, true),
                          adapter("eth0", "AA:BB:CC:00:00:01", false)}
        << QString() << QStringList{"eth0"};
    // Every adapter before eth0 is excluded, whether by its loopback flag, its address, its name
    // or its human-readable name, so eth0 is both chosen and the only name listed.
    QTest::newRow("virtual, tunnel and Bluetooth adapters are skipped")
        << QList<Adapter>{adapter("lo", "AA:BB:CC:00:00:09", true, true),
                          adapter("vmnet1", "AA:BB:CC:00:00:04", true, false,
                                  "VMware Network Adapter VMnet1"),
                          adapter("vmnet8", "AA:BB:CC:00:00:05", true, false, "vmware nat"),
                          adapter("tun0", "00:00:00:00:00:07"),
                          adapter("ppp0", ""),
                          adapter("awdl0", "AA:BB:CC:00:00:06"),
                          adapter("bridge100", "AA:BB:CC:00:00:08"),
                          adapter("p2p0", "AA:BB:CC:00:00:0A"),
                          adapter("蓝牙网络连接", "AA:BB:CC:00:00:0B"),
                          adapter("Teredo Tunneling Pseudo-Interface", "AA:BB:CC:00:00:0C"),
                          adapter("eth0", "AA:BB:CC:00:00:01")}
        << "AA:BB:CC:00:00:01" << QStringList{"eth0"};
    // Bridge0 qualifies although bridge100 is excluded above, so the name check tells upper and
    // lower case apart.
    QTest::newRow("name prefixes are case-sensitive")
        << QList<Adapter>{adapter("Bridge0", "AA:BB:CC:00:00:08")} << "AA:BB:CC:00:00:08"
        << QStringList{"Bridge0"};
    QTest::newRow("no adapters") << QList<Adapter>{} << QString() << QStringList{};
}

void TestDeviceIdentity::chooseAdapter()
{
    QFETCH(QList<Adapter>, adapters);
    QFETCH(QString, address);
    QFETCH(QStringList, listed);
    const DeviceIdentity::AdapterChoice choice = DeviceIdentity::chooseAdapter(adapters);
    QCOMPARE(choice.address, address);
    QStringList names;
    // Each entry of qualified is a pair whose first member is the adapter name.
    for (const auto &entry : choice.qualified)
        names << entry.first;
    QCOMPARE(names, listed);
}

void TestDeviceIdentity::macToNumber_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<quint64>("number");
    QTest::newRow("colons removed") << "AA:BB:CC:DD:1F:2E" << quint64(0xAABBCCDD1F2Eull);
    QTest::newRow("not hex gives 0") << "ZZ:BB:CC:DD:EE:FF" << quint64(0);
    QTest::newRow("empty gives 0") << QString() << quint64(0);
}

void TestDeviceIdentity::macToNumber()
{
    QFETCH(QString, address);
    QFETCH(quint64, number);
    // Rows expecting 0 also expect a warning that mentions get_mac_integer; ignoreMessage keeps
    // that warning from failing the case, and the case fails if the warning never comes.
    if (number == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("get_mac_integer")));
    QCOMPARE(DeviceIdentity::macToNumber(address), number);
}

// Rows give the value stored under ValueD before start-up, or none, and whether ensureCid must
// replace it with a new CID.
void TestDeviceIdentity::keptAtStartUp_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("none yet") << QVariant() << true;
    QTest::newRow("empty") << QVariant(QString()) << true;
    // The text 0 counts as no CID, just like a missing or empty value.
    QTest::newRow("0 is no CID") << QVariant(QStringLiteral("0")) << true;
    QTest::newRow("a CID stays") << QVariant(QStringLiteral("6571a2b3-1f2e-0001-a09a-0123456789ab"))
                                 << false;
    // Any other text is kept as it is, without checking its shape.
    QTest::newRow("a malformed text stays too") << QVariant(QStringLiteral("not-a-cid")) << false;
}

void TestDeviceIdentity::keptAtStartUp()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, replaced);
    // An invalid QVariant means the key is never written, as on a first start.
    if (stored.isValid())
        store().setValue(QStringLiteral("ValueD"), stored);

    const QString cid = DeviceIdentity::ensureCid();

    // In both cases readCid afterwards returns what ensureCid returned, so the result has been
    // stored.
    QCOMPARE(DeviceIdentity::readCid(), cid);
    if (replaced) {
        QVERIFY2(cidShape.match(cid).hasMatch(), qPrintable(cid));
        QCOMPARE(DeviceIdentity::ensureCid(), cid); // made once, then kept
    } else {
        QCOMPARE(cid, stored.toString());
    }
}

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_deviceidentity.moc"
