// A log that is running when its storage goes away: the folder removed, replaced by a file, or
// the file turned into a full device. Each is done for real on the file system between two
// flushes. The flush that meets the fault fails with a message naming the file and switches
// logging off; what was written before stays as it was; once the user has put the folder back
// and switched logging on again, the next flush starts a fresh file with its header.
#include "logging/logwriter.h"
#include "settings/formatsetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum Fault { FolderRemoved, FolderReplacedByFile, FileOnFullDevice };

} // namespace

class TestLogFaults : public QObject
{
    Q_OBJECT

private slots:
    void faultWhileLogging_data();
    void faultWhileLogging();
};

void TestLogFaults::faultWhileLogging_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("log folder removed") << int(FolderRemoved);
    QTest::newRow("log folder replaced by a file") << int(FolderReplacedByFile);
    QTest::newRow("log file turned into a full device") << int(FileOnFullDevice);
}

void TestLogFaults::faultWhileLogging()
{
    QFETCH(int, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("logs"));
    const QString path = folder + QStringLiteral("/port.log");
    QVERIFY(QDir().mkpath(folder));

    QDateTime now(QDate(2026, 3, 5), QTime(10, 15, 0));
    LogWriter writer([&now] { return now; });
    FormatSetting format;
    format.LogSaveFlag = true;
    format.ResolvedLogFilePath = path;
    format.LogFilePath = path;
    format.LogRotateAtSize = false; // never rename what the fault put in place
    QSignalSpy errors(&writer, &LogWriter::errorOccurred);

    writer.append(u"before the fault\n", format);
    QVERIFY(writer.flush(format, QStringLiteral("K"), QString()));
    const QByteArray before = readAll(path);
    QVERIFY(before.endsWith("before the fault\n"));

    switch (Fault(fault)) {
    case FolderRemoved:
        QVERIFY(QDir(folder).removeRecursively());
        break;
    case FolderReplacedByFile: {
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        break;
    }
    case FileOnFullDevice:
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("/dev/full is missing on this system");
        QVERIFY(QFile::rename(path, path + QStringLiteral(".kept")));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
        break;
    }

    now = now.addSecs(1);
    writer.append(QString(100000, u'x'), format);
    QString error;
    QVERIFY(!writer.flush(format, QStringLiteral("K"), QString(), &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(!format.LogSaveFlag, "the failure switches logging off");
    QCOMPARE(writer.pendingBytes(), 0);
    if (fault == FileOnFullDevice)
        QCOMPARE(readAll(path + QStringLiteral(".kept")), before);

    // The user puts the folder back and switches logging on again.
    if (fault == FolderReplacedByFile)
        QVERIFY(QFile::remove(folder));
    if (fault == FileOnFullDevice)
        QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(folder));
    format.LogSaveFlag = true;
    now = now.addSecs(1);
    writer.append(u"after the fault\n", format);
    QVERIFY(writer.flush(format, QStringLiteral("K"), QString()));
    const QByteArray after = readAll(path);
    QVERIFY2(after.startsWith("  Product: Veltrix"), after.left(80).constData());
    QVERIFY(after.endsWith("after the fault\n"));
    QVERIFY(!after.contains("xxxx"));
}

QTEST_GUILESS_MAIN(TestLogFaults)
#include "tst_logfaults.moc"
