/*
 * Builds the Debian packages of this build tree with cpack into a temporary folder, then checks
 * them with dpkg-deb and dpkg-query. initTestCase runs once before the other slots: it packages,
 * then extracts the desktop program's package into a second temporary folder that serves as a
 * scratch root. onePackagePerComponent and dependenciesAreFilledIn read control fields from the
 * .deb files in the output folder, and installedProgramStarts runs the extracted binary. package()
 * finds one package file by name and version, and field() reads one control field; both return an
 * empty string on failure, which the callers' checks then reject.
 */
#include "programrun.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// `cpack` of this build tree: one Debian package per component with its dependencies filled
// in, and the desktop program's package unpacked into a scratch root starts and closes again.
class TestPackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void onePackagePerComponent();
    void dependenciesAreFilledIn();
    void installedProgramStarts_data();
    void installedProgramStarts();

private:
    QString package(const QString &name) const;
    QString field(const QString &deb, const char *name) const;

    // Receives cpack's output; QTemporaryDir deletes it with the test object, so the packages
    // exist only for this run.
    QTemporaryDir m_output;
    // Scratch root the program's package is extracted into; installedProgramStarts expects the
    // binary under usr/bin below it.
    QTemporaryDir m_root;
};

void TestPackage::initTestCase()
{
    // In QtTest a failing initTestCase skips every other slot, so no test runs without both
    // folders.
    QVERIFY(m_output.isValid() && m_root.isValid());
    // -B sends the packages into m_output instead of the build tree, so the checks below see only
    // this run's files.
    const ProgramRun cpack = ProgramRun::run(
        QStringLiteral(VTX_CPACK),
        {QStringLiteral("--config"), QStringLiteral(VTX_BUILD_DIR "/CPackConfig.cmake"),
         QStringLiteral("-B"), m_output.path()},
        QProcessEnvironment::systemEnvironment(), 600000);
    // The run's describe() text becomes the failure message.
    QVERIFY2(cpack.succeeded(), cpack.describe().constData());

    // package() returns empty unless exactly one matching file exists, so a missing or doubled
    // package stops here before the extraction.
    const QString app = package(QStringLiteral("veltrix"));
    QVERIFY2(!app.isEmpty(), "no package veltrix was built");
    // dpkg-deb -x only extracts the package's file tree into m_root; nothing is installed on the
    // machine.
    const ProgramRun unpack = ProgramRun::run(QStringLiteral("dpkg-deb"),
                                              {QStringLiteral("-x"), app, m_root.path()});
    QVERIFY2(unpack.succeeded(), unpack.describe().constData());
}

// Looks for name_VERSION_*.deb, where the wildcard covers the architecture part of Debian file
// names. Zero or several matches both give an empty string, which fails any caller that compares
// or runs with it.
QString TestPackage::package(const QString &name) const
{
    const QStringList found = QDir(m_output.path())
                                  .entryList({name + QStringLiteral("_" VTX_VERSION "_*.deb")},
                                             QDir::Files);
    return found.size() == 1 ? m_output.filePath(found.first()) : QString();
}

// dpkg-deb -f prints a single control field; the output is decoded as UTF-8 and trimmed of its
// trailing newline. A failed run yields an empty string.
QString TestPackage::field(const QString &deb, const char *name) const
{
    const ProgramRun run = ProgramRun::run(QStringLiteral("dpkg-deb"),
                                           {QStringLiteral("-f"), deb, QString::fromLatin1(name)});
    return run.succeeded() ? QString::fromUtf8(run.out).trimmed() : QString();
}

// Compares the Package field of every .deb, not the file names, with the components the build is
// expected to have. Sorting removes any dependence on the order of entryList.
void TestPackage::onePackagePerComponent()
{
    QStringList expected{QStringLiteral("veltrix")};
    // VTX_HAS_SERVICE is fixed at compile time; the appended name sorts after the first, so
    // expected is already in the sorted order that built is brought into.
    if (VTX_HAS_SERVICE)
        expected << QStringLiteral("veltrix-cloud");
    QStringList built;
    for (const QString &file : QDir(m_output.path()).entryList({QStringLiteral("*.deb")}, QDir::Files))
        built << field(m_output.filePath(file), "Package");
    built.sort();
    QCOMPARE(built, expected);
    // The control Version must equal the version compiled into the test, the same one package()
    // uses in its file name pattern.
    QCOMPARE(field(package(QStringLiteral("veltrix")), "Version"), QStringLiteral(VTX_VERSION));
}

void TestPackage::dependenciesAreFilledIn()
{
    // If field() fails, depends is empty and every library check below fails with an empty
    // message.
    const QString depends = field(package(QStringLiteral("veltrix")), "Depends");
    // Read from the libraries the program links; a package that lists none would install on a
    // machine without Qt and fail at the first start.
    for (const char *library : {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                                "libqt6network6", "libqt6serialport6"}) {
        // The name must stand at the start or after a comma and space, and be followed by a space,
        // comma or the end, so a longer name that only contains it does not count, while a version
        // constraint such as " (>= ...)" may follow.
        QVERIFY2(depends.contains(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)")
                                                         .arg(QLatin1String(library)))),
                 qPrintable(depends));
    }
    // Every name is a package Debian knows: this machine has them all, having built against them.
    static const QRegularExpression name(QStringLiteral("^\\s*([a-z0-9][a-z0-9+.-]+)"));
    // Depends entries are separated by commas; each may list alternatives joined by '|', and only
    // the first alternative is checked.
    for (const QString &alternatives : depends.split(QLatin1Char(','))) {
        const QString first = alternatives.section(QLatin1Char('|'), 0, 0);
        // The expression skips leading spaces and takes the name up to the first character outside
        // the allowed set, which drops version constraints and qualifiers after a colon; an entry
        // that does not start with a valid name gives an empty capture and fails.
        const QString packageName = name.match(first).captured(1);
        QVERIFY2(!packageName.isEmpty(), qPrintable(alternatives));
        // dpkg-query -W fails when the local package database has no package of that name.
        const ProgramRun known = ProgramRun::run(QStringLiteral("dpkg-query"),
                                                 {QStringLiteral("-W"), packageName});
        QVERIFY2(known.succeeded(), qPrintable(packageName + QLatin1String(" is not a known package")));
    }
}

// Two runs of the extracted binary: without arguments, where the settings file is checked
// afterwards, and with --version, where stdout must contain the version line.
void TestPackage::installedProgramStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("shows"); // in stdout; empty for a run of the window
    QTest::newRow("window opens and closes") << QStringList{} << QByteArray();
    // The expected text comes from the same VTX_VERSION macro as the package file name, followed
    // by a newline.
    QTest::newRow("--version") << QStringList{"--version"} << QByteArray("Veltrix " VTX_VERSION "\n");
}

// Each row gets its own temporary home passed to veltrixEnvironment, so settings from another row
// or from the real user cannot affect the run; in both rows the program must exit successfully.
void TestPackage::installedProgramStarts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, shows);

    const QString program = m_root.filePath(QStringLiteral("usr/bin/veltrix"));
    // Fails when the package ships the binary at another path or without its executable bit.
    QVERIFY(QFileInfo(program).isExecutable());
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const ProgramRun run = ProgramRun::run(program, arguments, veltrixEnvironment(home));
    QVERIFY2(run.succeeded(), run.describe().constData());
    if (shows.isEmpty()) {
        // The window ran through its normal shutdown: it stored its geometry on closing.
        const QSettings store(home.filePath(QStringLiteral("MORVENT/Veltrix.conf")),
                              QSettings::IniFormat);
        QVERIFY2(store.contains(QStringLiteral("LAST_WINDOW_SIZE")), run.describe().constData());
    } else {
        // contains rather than equality lets other output surround the version line.
        QVERIFY2(run.out.contains(shows), run.describe().constData());
    }
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
