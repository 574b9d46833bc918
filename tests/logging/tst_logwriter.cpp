/*
 * Exercises LogWriter on real files in temporary folders, with a clock the test sets through
 * ClockedWriter, so headers, rotation moments and archive names are predictable. Each test appends
 * text under a FormatSetting made by loggingTo, then calls flush with a port name and a connection
 * header. The tests expect a flush to write the buffered text after any rotation or new-file
 * start, and on failure to return false, emit errorOccurred once and clear LogSaveFlag in the
 * passed settings. headerFor rebuilds the header a new file must start with, and readAll and
 * filesIn inspect the result.
 */
#include "logging/logwriter.h"
#include "settings/formatsetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Year and month are fixed and only the day and time vary; milliseconds default to 0, so archive
// stamps have known digits.
QDateTime at(int day, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, mi, s, ms));
}

// Connection header that serial rows pass to flush; headerFor appends it unchanged after the
// writer's own lines.
const QString serialHeader = QStringLiteral("Port Name: K\n Baudrate: 9600\n\n");

// A failed open returns empty, so a missing file reads like an empty one; tests that must tell
// them apart use QFileInfo::exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// True only when every byte was written; WriteOnly creates the file or truncates an existing one.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Expected start of a fresh file: the product and version lines, the file's path, the launch time
// to the second without milliseconds, then the connection header, all as UTF-8. Callers pass the
// clock value of the flush that created the file.
QByteArray headerFor(const QString &path, const QDateTime &time, const QString &connection)
{
    return (QStringLiteral("  Product: Veltrix\n  Version: ") + LogWriter::versionText() +
            QStringLiteral("\nFile Name: ") + path + QStringLiteral("\nLaunch at: ") +
            time.toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")) + u'\n' + connection)
        .toUtf8();
}

// Logging on, writing to path, with the file name pattern equal to the path unless given.
FormatSetting loggingTo(const QString &path, const QString &pattern = QString())
{
    FormatSetting format;
    format.LogSaveFlag = true;
    format.ResolvedLogFilePath = path;
    // With no pattern given, the pattern is the path itself, so expanding it yields the same path
    // and no placeholder can move the file.
    format.LogFilePath = pattern.isEmpty() ? path : pattern;
    return format;
}

QStringList filesIn(const QString &dir)
{
    // Hidden files count too and the names are sorted, so comparisons of folder contents do not
    // depend on directory order.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A writer whose clock the test sets.
struct ClockedWriter
{
    // Starts at 10:15:02.123 on day 5; tests move it between flushes to step through the rotation
    // rules.
    QDateTime now = at(5, 10, 15, 2, 123);
    // The lambda reads this object's now at each call, so assigning w.now changes the time the
    // writer sees at its next append or flush.
    LogWriter writer{[this] { return now; }};
};

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private slots:
    void loggingOffDropsText();
    void newFileStartsWithHeader_data();
    void newFileStartsWithHeader();
    void runningFileGetsTextOnly();
    void unresolvedNameIsWorkedOutFromThePattern();
    void failures_data();
    void failures();
    void loggingWorksAgainAfterAFailure();
    void sizeRotationArchivesTheFile();
    void archiveNames_data();
    void archiveNames();
    void rotationGuard_data();
    void rotationGuard();
    void dailyRotation_data();
    void dailyRotation();
    void midnightStartsTheNewDaysFile();
    void hourlyTimeLine_data();
    void hourlyTimeLine();
    void textIsWrittenAsUtf8();
    void fullBufferDropsTextAndSaysSo();
};

// While logging is off, append discards text; switching off after appending makes flush drop the
// buffer without creating a file.
void TestLogWriter::loggingOffDropsText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("off.log"));
    ClockedWriter w;
    FormatSetting format = loggingTo(path);
    format.LogSaveFlag = false;

    w.writer.append(u"dropped while off", format);
    QCOMPARE(w.writer.pendingBytes(), 0);

    format.LogSaveFlag = true;
    w.writer.append(u"buffered, then logging is switched off", format);
    QVERIFY(w.writer.pendingBytes() > 0);
    format.LogSaveFlag = false;
    QString error;
    // Switching off is no failure: flush returns true and leaves the error text empty.
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), serialHeader, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(w.writer.pendingBytes(), 0);
    // exists rather than readAll, because an empty file would also read as empty.
    QVERIFY(!QFileInfo::exists(path));
}

void TestLogWriter::newFileStartsWithHeader_data()
{
    QTest::addColumn<QString>("connectionHeader");
    QTest::newRow("serial port header") << serialHeader;
    QTest::newRow("network connection has no connection header") << QString();
}

// A flush into a missing file creates it with the header followed by the text, stamped with the
// clock at that flush, and logging stays on afterwards.
void TestLogWriter::newFileStartsWithHeader()
{
    QFETCH(QString, connectionHeader);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.log"));
    ClockedWriter w;
    FormatSetting format = loggingTo(path);

    w.writer.append(u"hello\n", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), connectionHeader));
    QCOMPARE(readAll(path), headerFor(path, w.now, connectionHeader) + "hello\n");
    QCOMPARE(w.writer.pendingBytes(), 0);
    QVERIFY(format.LogSaveFlag);
}

// A file that already exists is appended to without a header, across several flushes.
void TestLogWriter::runningFileGetsTextOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("running.log"));
    QVERIFY(writeFile(path, "earlier\n"));
    ClockedWriter w;
    FormatSetting format = loggingTo(path);

    w.writer.append(u"first ", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), serialHeader));
    w.now = w.now.addSecs(5);
    w.writer.append(u"second", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), serialHeader));
    w.now = w.now.addSecs(5);
    // A flush with nothing buffered adds nothing to the file.
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), serialHeader));
    QCOMPARE(readAll(path), QByteArray("earlier\nfirst second"));
}

// A ResolvedLogFilePath of NULL is expected to be worked out from LogFilePath with the port name
// and the clock's date, stored back in the settings and written to; no file named NULL appears in
// the working folder.
void TestLogWriter::unresolvedNameIsWorkedOutFromThePattern()
{
    QTemporaryDir dir;
    ClockedWriter w;
    FormatSetting format =
        loggingTo(QStringLiteral("NULL"), dir.filePath(QStringLiteral("vtx_%S-%Y%M%D.log")));
    w.writer.append(u"x", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("COM3"), QString()));
    const QString expected = dir.filePath(QStringLiteral("vtx_COM3-20260305.log"));
    QCOMPARE(format.ResolvedLogFilePath, expected);
    QVERIFY(readAll(expected).endsWith("x"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("NULL")));
}

// Each value selects one way the setup in failures makes the flush fail.
enum FailureCase {
    NameTooShort,
    PathIsFolder,
    FolderIsARegularFile,
    FolderNotWritable,
    DiskFull,
    RotatedNameTooShort,
    ArchiveInReadOnlyFolder,
};

void TestLogWriter::failures_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message"); // %1 is the path; a trailing '*' means "and more"
    // A two-character path gets a fixed message that does not name the path.
    QTest::newRow("two-character file name")
        << int(NameTooShort) << QStringLiteral("Please input correct log file name!");
    QTest::newRow("log path is a folder")
        << int(PathIsFolder) << QStringLiteral("Log path is a directory, not a file: %1");
    QTest::newRow("folder that is a regular file")
        << int(FolderIsARegularFile) << QStringLiteral("Could not open log file '%1': *");
    QTest::newRow("folder without write permission")
        << int(FolderNotWritable) << QStringLiteral("Could not open log file '%1': *");
    QTest::newRow("full disk fails the write")
        << int(DiskFull) << QStringLiteral("Could not write log file '%1': *");
    // The pattern %S with port ab expands to the two-character name ab, which the writer must
    // reject as it does a direct name.
    QTest::newRow("rotation to a two-character name")
        << int(RotatedNameTooShort) << QStringLiteral("Please input correct log file name!");
    QTest::newRow("archive in a read-only folder")
        << int(ArchiveInReadOnlyFolder) << QStringLiteral("Could not rotate log file '%1': *");
}

// Sets up one failure case, then checks what every failure must do: flush returns false, the error
// matches the row's message, errorOccurred fires once with that same text, LogSaveFlag is cleared,
// the buffer is empty, and later appends are dropped.
void TestLogWriter::failures()
{
    QFETCH(int, failure);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("port.log"));
    QString pattern;
    QString portName = QStringLiteral("K");
    const QString lockedDir = dir.filePath(QStringLiteral("locked"));
    // Root (or CAP_DAC_OVERRIDE) writes through permission bits: such rows cannot fail here.
    auto lock = [&] {
        if (!QFile::setPermissions(lockedDir, QFile::ReadOwner | QFile::ExeOwner))
            return false;
        QFile probe(QDir(lockedDir).filePath(QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
        return false;
    };
    // Restores write permission when the function returns by any path, QSKIP and failed checks
    // included, so QTemporaryDir can delete the folder's contents.
    const auto unlock = qScopeGuard([&] {
        if (QFileInfo::exists(lockedDir))
            QFile::setPermissions(lockedDir,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const char *const privileged = "running with privileges that ignore permission bits (root?): "
                                   "a folder without write permission does not stop writes here";

    switch (failure) {
    case NameTooShort:
        path = QStringLiteral("ab");
        break;
    case PathIsFolder:
        path = dir.path();
        break;
    case FolderIsARegularFile:
        QVERIFY(writeFile(dir.filePath(QStringLiteral("file.txt")), "x"));
        // A path whose parent is a regular file cannot be opened, so the error is the open message
        // with a reason after the quoted path.
        path = dir.filePath(QStringLiteral("file.txt/log.txt"));
        break;
    case FolderNotWritable:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        path = QDir(lockedDir).filePath(QStringLiteral("port.log"));
        if (!lock())
            QSKIP(privileged);
        break;
    case DiskFull:
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("/dev/full is missing on this system");
        // Opening /dev/full succeeds and writing to it fails for lack of space, so this row
        // reaches the write error message.
        path = QStringLiteral("/dev/full");
        break;
    case RotatedNameTooShort:
        // 100 bytes exceed the LogRotateSize of 10 set below, so the flush must rotate and work
        // out a new name from the pattern.
        QVERIFY(writeFile(path, QByteArray(100, 'x')));
        pattern = QStringLiteral("%S");
        portName = QStringLiteral("ab");
        break;
    case ArchiveInReadOnlyFolder:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        path = QDir(lockedDir).filePath(QStringLiteral("port.log"));
        // The file is oversized, so the flush must archive it, which needs the folder write access
        // that lock removes; the file itself was created before the lock.
        QVERIFY(writeFile(path, QByteArray(100, 'x')));
        if (!lock())
            QSKIP(privileged);
        break;
    }

    ClockedWriter w;
    FormatSetting format = loggingTo(path, pattern);
    // 10 bytes, so the 100-byte files of the rotation rows are over the limit.
    format.LogRotateSize = 10;
    QSignalSpy errors(&w.writer, &LogWriter::errorOccurred);
    // Big enough that the writer cannot hide it in a buffer of its own.
    w.writer.append(QString(200000, u'a'), format);

    QString error;
    QVERIFY(!w.writer.flush(format, portName, serialHeader, &error));

    // Fills in the path; a trailing * means some reason text follows, so the error must start with
    // the rest and be longer.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(path);
    if (message.endsWith(u'*')) {
        message.chop(1);
        QVERIFY2(error.startsWith(message) && error.size() > message.size(), qPrintable(error));
    } else {
        QCOMPARE(error, message);
    }
    QCOMPARE(errors.size(), 1);
    // The signal's first argument is exactly the text flush returned through error.
    QCOMPARE(errors.at(0).at(0).toString(), error);
    QVERIFY2(!format.LogSaveFlag, "a failure switches logging off");
    QCOMPARE(w.writer.pendingBytes(), 0);
    // With LogSaveFlag cleared in format, append drops text just as when logging was switched off
    // by hand.
    w.writer.append(u"after the failure", format);
    QCOMPARE(w.writer.pendingBytes(), 0);
}

// Fails once by pointing at a folder, then shows that recovery needs only a valid path and
// LogSaveFlag set again; the new file holds its header and only text appended after the failure.
void TestLogWriter::loggingWorksAgainAfterAFailure()
{
    QTemporaryDir dir;
    ClockedWriter w;
    FormatSetting format = loggingTo(dir.path());
    w.writer.append(u"lost with the failure", format);
    QVERIFY(!w.writer.flush(format, QStringLiteral("K"), QString()));

    const QString path = dir.filePath(QStringLiteral("good.log"));
    format.ResolvedLogFilePath = path;
    format.LogSaveFlag = true;
    w.writer.append(u"kept", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    QCOMPARE(readAll(path), headerFor(path, w.now, QString()) + "kept");
}

// A 101 MiB file exceeds the default LogRotateSize of 104857600 bytes (100 MiB), so the first
// flush renames it to an archive stamped with the clock (10:15:02.123 gives 101502-123 after the
// date) and starts the same path again with a header.
void TestLogWriter::sizeRotationArchivesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vtx_K-20260305.log"));
    {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(101) * 1024 * 1024)); // sparse: costs no disk
    }
    ClockedWriter w;
    w.now = at(5, 10, 15, 2, 123);
    FormatSetting format = loggingTo(path);
    // Checks the defaults this test relies on instead of setting them.
    QCOMPARE(format.LogRotateSize, 104857600);
    QVERIFY(format.LogRotateAtSize);

    w.writer.append(u"fresh\n", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), serialHeader));

    const QString archive = dir.filePath(QStringLiteral("vtx_K-20260305.20260305-101502-123.log"));
    QCOMPARE(QFileInfo(archive).size(), qint64(101) * 1024 * 1024);
    QCOMPARE(format.ResolvedLogFilePath, path);
    QCOMPARE(readAll(path), headerFor(path, w.now, serialHeader) + "fresh\n");
    // Only the archive and the new file remain.
    QCOMPARE(filesIn(dir.path()).size(), 2);
}

void TestLogWriter::archiveNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("archive");

    // The archive name is the stem, a dot, the clock as yyyyMMdd-hhmmss-zzz, then the last suffix.
    QTest::newRow("free archive name") << QStringLiteral("port.log") << QStringList()
                                       << QStringLiteral("port.20260305-101502-123.log");
    // A taken archive name gets .1 before the suffix, then .2, so no existing file is overwritten.
    QTest::newRow("taken archive name gets .1")
        << QStringLiteral("port.log") << QStringList{QStringLiteral("port.20260305-101502-123.log")}
        << QStringLiteral("port.20260305-101502-123.1.log");
    QTest::newRow("taken twice gets .2")
        << QStringLiteral("port.log")
        << QStringList{QStringLiteral("port.20260305-101502-123.log"),
                       QStringLiteral("port.20260305-101502-123.1.log")}
        << QStringLiteral("port.20260305-101502-123.2.log");
    // Only the text after the last dot counts as suffix, so port.a.log keeps port.a as its stem.
    QTest::newRow("only the last suffix moves behind the date")
        << QStringLiteral("port.a.log") << QStringList()
        << QStringLiteral("port.a.20260305-101502-123.log");
    // Without a suffix, the stamp and any counter end the name.
    QTest::newRow("file without suffix") << QStringLiteral("serial") << QStringList()
                                         << QStringLiteral("serial.20260305-101502-123");
    QTest::newRow("file without suffix, name taken")
        << QStringLiteral("serial") << QStringList{QStringLiteral("serial.20260305-101502-123")}
        << QStringLiteral("serial.20260305-101502-123.1");
}

// Files holding the taken names must keep their content, proving the writer chose a new name
// instead of replacing them.
void TestLogWriter::archiveNames()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, taken);
    QFETCH(QString, archive);

    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QVERIFY(writeFile(path, "old content"));
    for (const QString &name : taken)
        QVERIFY(writeFile(dir.filePath(name), "someone else's"));

    ClockedWriter w;
    w.now = at(5, 10, 15, 2, 123);
    FormatSetting format = loggingTo(path);
    format.LogRotateSize = 10;
    w.writer.append(u"new", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));

    QCOMPARE(readAll(dir.filePath(archive)), QByteArray("old content"));
    for (const QString &name : taken)
        QCOMPARE(readAll(dir.filePath(name)), QByteArray("someone else's"));
    QVERIFY(readAll(path).endsWith("new"));
}

// Rotation is held back for 30 seconds after the previous one: at 10 s and 30 s the oversized file
// is kept, at 31 s it is rotated again.
void TestLogWriter::rotationGuard_data()
{
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("rotatesAgain");
    QTest::newRow("10 s after a rotation keeps the file") << 10 << false;
    QTest::newRow("30 s after a rotation keeps the file") << 30 << false;
    QTest::newRow("31 s after a rotation rotates") << 31 << true;
}

// The first flush archives the 200-byte file at once; the new file then holds the header and 200
// a's, itself over the 100-byte limit, so the second flush tests only the guard.
void TestLogWriter::rotationGuard()
{
    QFETCH(int, secondsLater);
    QFETCH(bool, rotatesAgain);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("port.log"));
    QVERIFY(writeFile(path, QByteArray(200, 'o')));
    ClockedWriter w;
    FormatSetting format = loggingTo(path);
    format.LogRotateSize = 100;

    // The writer starts as if its last rotation were long ago: the first flush may rotate.
    w.writer.append(QString(200, u'a'), format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    QCOMPARE(filesIn(dir.path()).size(), 2);

    w.now = w.now.addSecs(secondsLater);
    w.writer.append(QString(10, u'b'), format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    // A second rotation adds one archive; without it the b's follow the a's in the same file.
    QCOMPARE(filesIn(dir.path()).size(), rotatesAgain ? 3 : 2);
    QVERIFY(readAll(path).endsWith(QByteArray(10, 'b')));
    QCOMPARE(readAll(path).contains(QByteArray(200, 'a')), !rotatesAgain);
}

void TestLogWriter::dailyRotation_data()
{
    QTest::addColumn<bool>("existingFile");
    QTest::addColumn<bool>("rotateAtTime");
    QTest::addColumn<QTime>("rotateTime");
    QTest::addColumn<QList<QDateTime>>("flushes");
    QTest::addColumn<int>("archives");

    const QTime eight(8, 0);
    // An existing file is rotated at the first flush after 08:00.
    QTest::newRow("first flush after the rotation time rotates an existing file")
        << true << true << eight << QList<QDateTime>{at(5, 10, 0, 0)} << 1;
    // A file created after 08:00 is not rotated again on the same day.
    QTest::newRow("a new file after the rotation time is not rotated again that day")
        << false << true << eight << QList<QDateTime>{at(5, 10, 0, 0), at(5, 11, 0, 0)} << 0;
    // Rotations fall at the first flush after 08:00 on day 5 and on day 6, giving two archives;
    // the file created at 07:59 is 65 s old at the first rotation, past the guard.
    QTest::newRow("once a day at the rotation time")
        << false << true << eight
        << QList<QDateTime>{at(5, 7, 59, 0), at(5, 8, 0, 5),  at(5, 8, 30, 0),
                            at(6, 7, 0, 0),  at(6, 8, 0, 10), at(6, 9, 0, 0)}
        << 2;
    QTest::newRow("before the rotation time nothing rotates")
        << true << true << eight << QList<QDateTime>{at(5, 7, 0, 0), at(5, 7, 59, 59)} << 0;
    // At exactly 200 ms past 08:00 the rotation is not yet due.
    QTest::newRow("within 200 ms after the rotation time it is not yet due")
        << false << true << eight << QList<QDateTime>{at(5, 7, 59, 0), at(5, 8, 0, 0, 200)} << 0;
    // The day-6 flush at 09:00 rotates even though no flush came between midnight and 08:00.
    QTest::newRow("next day rotates without a flush before the rotation time")
        << false << true << eight
        << QList<QDateTime>{at(5, 7, 59, 0), at(5, 8, 0, 5), at(6, 9, 0, 0)} << 2;
    QTest::newRow("daily rotation off")
        << true << false << eight << QList<QDateTime>{at(5, 7, 59, 0), at(5, 8, 0, 5)} << 0;
    // The file is created at 07:59:50, so the flush at 08:00:05, 15 s later, cannot rotate; the
    // later flushes must produce exactly one archive between them.
    QTest::newRow("rotation within 30 s of a new file waits for the guard")
        << false << true << eight
        << QList<QDateTime>{at(5, 7, 59, 50), at(5, 8, 0, 5), at(5, 8, 0, 25), at(5, 8, 0, 30)}
        << 1;
}

// Sets the clock before each flush and appends a numbered line; the folder must end with archives
// + 1 files, the current file still at the original path, and every line in exactly one file.
void TestLogWriter::dailyRotation()
{
    QFETCH(bool, existingFile);
    QFETCH(bool, rotateAtTime);
    QFETCH(QTime, rotateTime);
    QFETCH(QList<QDateTime>, flushes);
    QFETCH(int, archives);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daily.log"));
    if (existingFile)
        QVERIFY(writeFile(path, "line before\n"));
    ClockedWriter w;
    FormatSetting format = loggingTo(path);
    format.LogRotateAtTime = rotateAtTime;
    format.LogRotateTime = rotateTime;
    format.NeedHourTimeStamp = false;

    // Collects every line, the pre-existing one included, for the check that each appears once.
    QByteArray all = existingFile ? QByteArray("line before\n") : QByteArray();
    for (int i = 0; i < flushes.size(); ++i) {
        w.now = flushes.at(i);
        const QString line = QStringLiteral("line %1\n").arg(i);
        all += line.toUtf8();
        w.writer.append(line, format);
        QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    }
    QCOMPARE(filesIn(dir.path()).size(), archives + 1);
    QCOMPARE(format.ResolvedLogFilePath, path);

    // Nothing lost, nothing twice: every line is in exactly one of the files.
    QByteArray logged;
    for (const QString &name : filesIn(dir.path()))
        logged += readAll(dir.filePath(name));
    for (const QByteArray &line : all.split('\n')) {
        if (!line.isEmpty())
            QCOMPARE(logged.count(line + '\n'), 1);
    }
}

// With a dated pattern and rotation at midnight, the first flush of day 6 switches to a file named
// with the new date instead of archiving day 5's file: day 5's file ends with its last two lines,
// and day 6's starts with a header stamped at 00:00:03.
void TestLogWriter::midnightStartsTheNewDaysFile()
{
    QTemporaryDir dir;
    ClockedWriter w;
    const QString pattern = dir.filePath(QStringLiteral("vtx_%S-%Y%M%D.log"));
    const QString day5 = dir.filePath(QStringLiteral("vtx_K-20260305.log"));
    const QString day6 = dir.filePath(QStringLiteral("vtx_K-20260306.log"));
    // ResolvedLogFilePath starts at day 5's name, while LogFilePath keeps the dated pattern.
    FormatSetting format = loggingTo(day5, pattern);
    format.LogRotateAtTime = true;
    format.LogRotateTime = QTime(0, 0);

    w.now = at(5, 22, 0, 0);
    w.writer.append(u"evening\n", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), serialHeader));
    w.now = at(5, 23, 59, 58);
    w.writer.append(u"before midnight\n", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), serialHeader));
    // The save timer ticks every 5 s: no flush falls in the first 200 ms of the day.
    w.now = at(6, 0, 0, 3);
    w.writer.append(u"after midnight\n", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), serialHeader));

    QCOMPARE(format.ResolvedLogFilePath, day6);
    QCOMPARE(filesIn(dir.path()), (QStringList{QStringLiteral("vtx_K-20260305.log"),
                                               QStringLiteral("vtx_K-20260306.log")}));
    QVERIFY(readAll(day5).endsWith("evening\nbefore midnight\n"));
    QCOMPARE(readAll(day6), headerFor(day6, w.now, serialHeader) + "after midnight\n");
}

void TestLogWriter::hourlyTimeLine_data()
{
    QTest::addColumn<bool>("needHourStamp");
    QTest::addColumn<QList<QDateTime>>("flushes");
    QTest::addColumn<QStringList>("timeLines");

    const QList<QDateTime> day{at(5, 9, 59, 0),  at(5, 10, 0, 5), at(5, 10, 0, 50),
                               at(5, 10, 30, 0), at(5, 11, 0, 2), at(5, 11, 0, 7)};
    // Of the flushes at 10:00:05 and 10:00:50 only the first writes a time line, and likewise
    // 11:00:02 but not 11:00:07; 09:59 and 10:30 fall outside minute 0.
    QTest::newRow("one time line in minute 0 of each hour")
        << true << day
        << QStringList{QStringLiteral("2026-03-05T10:00:05"),
                       QStringLiteral("2026-03-05T11:00:02")};
    QTest::newRow("switched off") << false << day << QStringList();
    // The flush at 10:00:01 creates the file with only its header; the one at 10:00:06 gets the
    // hour's line, the one at 10:00:11 none.
    QTest::newRow("a new file in minute 0 gets its header, the next flush the line")
        << true << QList<QDateTime>{at(5, 10, 0, 1), at(5, 10, 0, 6), at(5, 10, 0, 11)}
        << QStringList{QStringLiteral("2026-03-05T10:00:06")};
}

// The expression requires each time line to follow an empty line and to be followed directly by
// the appended data, capturing the clock to the second; the two counts rule out extra time lines
// and lost data.
void TestLogWriter::hourlyTimeLine()
{
    QFETCH(bool, needHourStamp);
    QFETCH(QList<QDateTime>, flushes);
    QFETCH(QStringList, timeLines);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hourly.log"));
    ClockedWriter w;
    FormatSetting format = loggingTo(path);
    format.NeedHourTimeStamp = needHourStamp;
    for (const QDateTime &time : flushes) {
        w.now = time;
        w.writer.append(u"data\n", format);
        QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    }

    const QString text = QString::fromUtf8(readAll(path));
    QStringList found;
    const QRegularExpression timeLine(QStringLiteral("\n\nCurrent Time: (\\S+)\ndata\n"));
    for (auto it = timeLine.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    QCOMPARE(found, timeLines);
    QCOMPARE(text.count(QStringLiteral("Current Time: ")), timeLines.size());
    QCOMPARE(text.count(QStringLiteral("data\n")), flushes.size());
}

// The file exists beforehand, so it gets no header and the bytes are compared exactly.
void TestLogWriter::textIsWrittenAsUtf8()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("utf8.log"));
    QVERIFY(writeFile(path, ""));
    ClockedWriter w;
    FormatSetting format = loggingTo(path);

    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Two UTF-16 units confirm the character is a surrogate pair, which the splits below depend
    // on.
    QCOMPARE(smiley.size(), 2);
    w.writer.append(QStringLiteral("温度 "), format);
    // A surrogate pair split between two appends stays one character.
    w.writer.append(QStringView(smiley).left(1), format);
    w.writer.append(QStringView(smiley).mid(1), format);
    // ... also when a flush falls between the two halves.
    w.writer.append(QStringView(smiley).left(1), format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    w.writer.append(QStringView(smiley).mid(1), format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    // Each split character must appear whole, once per pair of halves, with nothing in its place.
    QCOMPARE(readAll(path),
             QByteArray("\xE6\xB8\xA9\xE5\xBA\xA6 \xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
}

// With a 1024-byte limit, 100 appends of 11 bytes overflow the buffer; kept plus dropped must
// equal 1100, so every character is either buffered or counted.
void TestLogWriter::fullBufferDropsTextAndSaysSo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.log"));
    QVERIFY(writeFile(path, ""));
    ClockedWriter w;
    w.writer.setBufferLimit(1024);
    QSignalSpy flushWanted(&w.writer, &LogWriter::flushWanted);
    FormatSetting format = loggingTo(path);

    for (int i = 0; i < 100; ++i)
        w.writer.append(QStringLiteral("0123456789\n"), format);
    QVERIFY(w.writer.pendingBytes() <= 1024);
    QVERIFY(w.writer.droppedCharacters() > 0);
    // flushWanted fires once, not on every refused append.
    QCOMPARE(flushWanted.size(), 1);
    const qint64 dropped = w.writer.droppedCharacters();
    const qsizetype kept = w.writer.pendingBytes();
    QCOMPARE(kept + dropped, qint64(100 * 11));

    QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    const QByteArray text = readAll(path);
    // Kept text must be whole appends in order: for example 93 appends, 1023 bytes, leaving 77
    // characters dropped.
    QCOMPARE(text.left(kept), QByteArray("0123456789\n").repeated(int(kept / 11)));
    QVERIFY2(text.contains(
                 QStringLiteral("%1 characters of log text were dropped").arg(dropped).toUtf8()),
             text.constData());
    // The flush writes the kept text first, then a note with the dropped count, and resets the
    // count.
    QCOMPARE(w.writer.droppedCharacters(), 0);

    // After the flush the buffer takes text again, and the note is not repeated.
    w.writer.append(u"again\n", format);
    QVERIFY(w.writer.flush(format, QStringLiteral("K"), QString()));
    // The note ends with a *** line, and the new text follows it directly, so no second note was
    // written.
    QVERIFY(readAll(path).endsWith("***\nagain\n"));
}

QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
