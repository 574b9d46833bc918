#include "programrun.h"
#include "settings/sessionfile.h"
#include "tinyfilesystem.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#ifndef VTX_APP_PATH
#error "VTX_APP_PATH must name the built program"
#endif

// Saving onto a full disk, for real: a tmpfs of 64 KiB, filled up. A session file that does not
// fit is a failure, never a success, and the file saved before stays as it was; the whole
// program closing with its settings store on the full disk ends normally (the store's write
// failure is not reported, by design) and leaves the store as it was.
class TestStorageFaults : public QObject
{
    Q_OBJECT
private slots:
    void sessionFileOnAFullDisk();
    void settingsStoreOnAFullDiskAtShutdown();
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

SessionDocument documentWith(int panels, const QString &host)
{
    SessionDocument document;
    document.columnCount = 2;
    for (int i = 0; i < panels; ++i) {
        SessionPanel panel;
        panel.connection.targetHost = host;
        panel.sendList = {QStringLiteral("AT+CGMR"), QStringLiteral("status?")};
        document.panels.append(panel);
    }
    return document;
}

} // namespace

void TestStorageFaults::sessionFileOnAFullDisk()
{
    TinyFilesystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("bench.vtx"));
    QString error;
    QVERIFY2(writeSessionFile(path, documentWith(1, QStringLiteral("10.0.0.1")), &error), qPrintable(error));
    const QByteArray before = readAll(path);
    QVERIFY(before.contains("10.0.0.1"));

    QVERIFY(disk.fill());
    QVERIFY(!writeSessionFile(path, documentWith(16, QStringLiteral("10.0.0.2")), &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(readAll(path), before);
    // No half-written copy is left beside it.
    QCOMPARE(QDir(disk.dir().path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral(".filler"), QStringLiteral("bench.vtx")}));

    SessionDocument back;
    QVERIFY(readSessionFile(path, back));
    QCOMPARE(back.panels.size(), 1);
    QCOMPARE(back.panels.first().connection.targetHost, QStringLiteral("10.0.0.1"));
    QCOMPARE(back.panels.first().sendList, documentWith(1, QString()).panels.first().sendList);
}

void TestStorageFaults::settingsStoreOnAFullDiskAtShutdown()
{
    TinyFilesystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QProcessEnvironment env = veltrixEnvironment(disk.dir());
    const QString store = disk.filePath(QStringLiteral("MORVENT/Veltrix.conf"));
    QSettings(store, QSettings::IniFormat).setValue(QStringLiteral("LastBaudrate"), 115200);
    const QByteArray before = readAll(store);
    QVERIFY(before.contains("115200"));
    QVERIFY(disk.fill());

    const ProgramRun app = ProgramRun::run(QStringLiteral(VTX_APP_PATH), {}, env);
    QVERIFY2(app.succeeded(), app.describe().constData());
    QCOMPARE(readAll(store), before);
    QCOMPARE(QDir(disk.filePath(QStringLiteral("MORVENT"))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Veltrix.conf")});
}

QTEST_GUILESS_MAIN(TestStorageFaults)
#include "tst_storagefaults.moc"
