/*
 * Checks the text that tells a user how to reach a serial device the system refuses to open. The
 * hint rows build DeviceAccess values by hand and require given phrases, or no text at all, from
 * SerialPermission::hint. deniedOpenNamesTheGroup runs the whole path as root: it gives a
 * pseudo-terminal node to root:dialout with a chosen mode, runs a separate probe program as uid
 * and gid 65534 with no supplementary groups, and checks the status line and the fuller error that
 * the probe prints as JSON.
 */
#include "connection/serialpermission.h"

#include "programrun.h"
#include "ptypair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VTX_SERIAL_OPEN_PROBE
#error "VTX_SERIAL_OPEN_PROBE must name the probe program"
#endif

using SerialPermission::DeviceAccess;
// Lets QTest::addColumn and QFETCH carry DeviceAccess through QVariant.
Q_DECLARE_METATYPE(SerialPermission::DeviceAccess)

class TestSerialPermission : public QObject
{
    Q_OBJECT
private slots:
    void hint_data();
    void hint();
    void deniedOpenNamesTheGroup_data();
    void deniedOpenNamesTheGroup();
};

namespace {

// /dev/ttyUSB0 as Debian makes it (root:dialout, rw for the group), seen by a user who is not
// in the group.
DeviceAccess usbAdapter()
{
    DeviceAccess access;
    access.devicePath = QStringLiteral("/dev/ttyUSB0");
    access.groupName = QStringLiteral("dialout");
    access.userName = QStringLiteral("alice");
    access.groupMayReadWrite = true;
    return access;
}

} // namespace

void TestSerialPermission::hint_data()
{
    QTest::addColumn<DeviceAccess>("access");
    // Each string must appear somewhere in the hint; an empty list means the hint itself must be
    // empty.
    QTest::addColumn<QStringList>("says"); // empty: no hint

    QTest::newRow("not in the group: how to join it")
        << usbAdapter()
        << QStringList{"/dev/ttyUSB0", "\"dialout\"", "sudo usermod -aG dialout alice",
                       "log out and back in"};
    DeviceAccess joined = usbAdapter();
    joined.userListedInGroup = true;
    QTest::newRow("joined after logging in: log in again")
        << joined << QStringList{"\"dialout\"", "You have joined", "log out and back in"};
    DeviceAccess nameless = usbAdapter();
    nameless.userName.clear();
    QTest::newRow("user without a name: $USER stands in")
        << nameless << QStringList{"sudo usermod -aG dialout $USER"};

    // Each of the rows from here flips one fact of usbAdapter that makes joining dialout
    // pointless, and expects no hint.
    DeviceAccess held = usbAdapter();
    held.processInGroup = true;
    QTest::newRow("group already held: nothing to join") << held << QStringList{};
    DeviceAccess owned = usbAdapter();
    owned.ownedByUser = true;
    QTest::newRow("the user owns it: the owner's bits decide") << owned << QStringList{};
    DeviceAccess ownerOnly = usbAdapter();
    ownerOnly.groupMayReadWrite = false;
    QTest::newRow("the group may not use it either") << ownerOnly << QStringList{};
    DeviceAccess rootGroup = usbAdapter();
    rootGroup.groupName = QStringLiteral("root");
    QTest::newRow("group root: not a group to join") << rootGroup << QStringList{};
    DeviceAccess accessible = usbAdapter();
    accessible.accessible = true;
    QTest::newRow("the node is open to the user: the cause is elsewhere")
        << accessible << QStringList{};
}

void TestSerialPermission::hint()
{
    QFETCH(DeviceAccess, access);
    QFETCH(QStringList, says);

    const QString text = SerialPermission::hint(access);
    // Comparing emptiness on both sides fails a hint given where none is wanted as well as a
    // missing one.
    QCOMPARE(text.isEmpty(), says.isEmpty());
    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(text));
    if (access.userListedInGroup)
        QVERIFY2(!text.contains(QLatin1String("usermod")), qPrintable(text));
}

void TestSerialPermission::deniedOpenNamesTheGroup_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("hinted");
    // 0660 lets the group read and write, so joining dialout would help; 0600 leaves only the
    // owner, so no group is named.
    QTest::newRow("group may read and write: join it") << 0660 << true;
    QTest::newRow("only the owner may: no group to join") << 0600 << false;
}

// A pseudo-terminal made root:dialout like a USB adapter, opened by the probe as user nobody.
void TestSerialPermission::deniedOpenNamesTheGroup()
{
    QFETCH(int, mode);
    QFETCH(bool, hinted);

    VTX_REQUIRE_SOCAT();
    if (geteuid() != 0)
        QSKIP("not root: only root can give the device node to another owner and group, and "
              "run the opening part as an unprivileged user");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv (util-linux) is missing: the test cannot drop privileges");
    const group *dialout = getgrnam("dialout");
    if (!dialout)
        QSKIP("this system has no group dialout to give the device to");

    PtyPair pty;
    QVERIFY2(pty.start(), qPrintable(pty.error()));
    // Resolves any symbolic link in portA so that chown, chmod and the expected messages all use
    // the node's own path.
    const QString node = QFileInfo(pty.portA()).canonicalFilePath();
    QVERIFY(!node.isEmpty());
    // Owner uid 0 and dialout's gid; both calls must return 0 or the rest would test the wrong
    // rights.
    QCOMPARE(chown(QFile::encodeName(node).constData(), 0, dialout->gr_gid), 0);
    QCOMPARE(chmod(QFile::encodeName(node).constData(), mode_t(mode)), 0);

    // A lock file for this pseudo-terminal's name left by an earlier root process (a killed test
    // or bench) cannot be taken over by nobody in the sticky lock folder: the open would then fail
    // on the lock before the device's own rights are tried. The name is ours now, so such a lock
    // is stale.
    const QString lockName = QStringLiteral("LCK..") + node.mid(int(qstrlen("/dev/"))).replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QString &lockDir : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QDir::tempPath()})
        QFile::remove(lockDir + QLatin1Char('/') + lockName);

    // The probe from a folder that nobody may enter, whatever the build folder's rights.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    // Mode 0705: uid 65534 falls under the other bits, so it may enter the folder and run the
    // probe but may not change it.
    QFile::setPermissions(bin.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadOther | QFile::ExeOther);
    const QString probe = bin.filePath(QStringLiteral("probe"));
    QVERIFY(QFile::copy(QStringLiteral(VTX_SERIAL_OPEN_PROBE), probe));

    // With uid and gid 65534 and no supplementary groups, neither owner nor group bits of the node
    // apply, so the open is refused in both rows.
    const ProgramRun probeRun = ProgramRun::run(
        setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral("--"), probe, node});
    // Success here means the probe ran and exited cleanly; the refused open is reported inside its
    // JSON output.
    QVERIFY2(probeRun.succeeded(), probeRun.describe().constData());
    const QJsonObject result = QJsonDocument::fromJson(probeRun.out).object();

    // The default of true makes a missing "opened" key fail the comparison instead of passing as
    // false.
    QCOMPARE(result.value(QLatin1String("opened")).toBool(true), false);
    const QString status = result.value(QLatin1String("status")).toString();
    const QString error = result.value(QLatin1String("error")).toString();
    // The status bar keeps its short text with the system's words.
    QCOMPARE(status, QStringLiteral("Serial Port %1 OPEN FAILED! ERROR: Permission denied").arg(node));
    QVERIFY2(error.startsWith(status), qPrintable(error));
    if (hinted) {
        // The hint follows the status after a newline, so the status bar can keep the first line
        // alone.
        QVERIFY2(error.startsWith(status + QLatin1Char('\n')), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("%1 belongs to the group \"dialout\"").arg(node)),
                 qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("sudo usermod -aG dialout nobody")), qPrintable(error));
    } else {
        // Without a group to join, the error is exactly the status and nothing more.
        QCOMPARE(error, status);
    }
}

QTEST_GUILESS_MAIN(TestSerialPermission)
#include "tst_serialpermission.moc"
