/*
 * Installs the desktop program's app component with cmake into a temporary prefix in initTestCase,
 * and every test reads that prefix through path(). installedFile checks, for each expected file,
 * that it exists and is non-empty, that files under bin/ are executable, and that PNG icons have
 * their size and an alpha channel. validators runs the desktop and AppStream validators on the
 * installed files. desktopEntryAndMetainfoAgree checks that the desktop entry, program, icon and
 * metainfo name each other. The man page test unpacks and renders the page and checks each option
 * printed by --help. A validator, gzip or groff that cannot be run makes its test fail, not skip.
 */
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// `cmake --install` of the desktop program's component into a scratch prefix: every file where
// a Linux desktop looks for it, valid by the desktop's own validators, and naming each other.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installedFile_data();
    void installedFile();
    void validators_data();
    void validators();
    void desktopEntryAndMetainfoAgree();
    void manPageRendersAndListsEveryOption();

private:
    // relative is joined onto the scratch prefix, e.g. "bin/veltrix" becomes <prefix>/bin/veltrix.
    QString path(const QString &relative) const { return m_prefix.filePath(relative); }
    QString appId() const { return QStringLiteral(VTX_APP_ID); }

    // Removed with its contents when the test object is destroyed, since QTemporaryDir removes
    // itself by default.
    QTemporaryDir m_prefix;
};

namespace {

// The keys of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString &file)
{
    // An unreadable file gives an empty hash, which the caller treats as a failure.
    QHash<QString, QString> keys;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        // Any group header ends collection unless it is exactly [Desktop Entry], so keys of action
        // groups are not mixed in. Each line is split at its first '=', e.g. "Exec=veltrix %U"
        // gives Exec → "veltrix %U", and a repeated key keeps its last value.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

QString findTool(const char *name)
{
    // Searches PATH and returns an empty string when the tool is not found.
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // Only the app component is installed, with up to 120 s allowed for cmake.
    const ProgramRun install = ProgramRun::run(
        QStringLiteral(VTX_CMAKE),
        {QStringLiteral("--install"), QStringLiteral(VTX_BUILD_DIR), QStringLiteral("--prefix"),
         m_prefix.path(), QStringLiteral("--component"), QStringLiteral("app")},
        QProcessEnvironment::systemEnvironment(), 120000);
    QVERIFY2(install.succeeded(), install.describe().constData());
}

void TestInstall::installedFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("iconSize"); // 0: not a PNG icon

    QTest::newRow("program") << QStringLiteral("bin/veltrix") << 0;
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/%1.desktop").arg(appId()) << 0;
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(appId()) << 0;
    QTest::newRow("manual page") << QStringLiteral("share/man/man1/veltrix.1.gz") << 0;
    QTest::newRow("scalable icon")
        << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(appId()) << 0;
    // Nine hicolor sizes, each its own row named like "icon 16 px", so a missing size is reported
    // by name.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QByteArray name = "icon " + QByteArray::number(size) + " px";
        QTest::newRow(name.constData())
            << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId())
            << size;
    }
}

void TestInstall::installedFile()
{
    QFETCH(QString, file);
    QFETCH(int, iconSize);

    const QFileInfo info(path(file));
    QVERIFY2(info.isFile(), qPrintable(file));
    QVERIFY(info.size() > 0);
    if (file.startsWith(QLatin1String("bin/")))
        QVERIFY(info.isExecutable());
    if (iconSize > 0) {
        // A file that does not load gives a null image of size 0x0, which fails the size
        // comparison.
        const QImage icon(info.filePath());
        QCOMPARE(icon.size(), QSize(iconSize, iconSize));
        QVERIFY(icon.hasAlphaChannel());
    }
}

void TestInstall::validators_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop-file-validate")
        << "desktop-file-validate"
        << QStringList{path(QStringLiteral("share/applications/%1.desktop").arg(appId()))};
    QTest::newRow("appstreamcli validate")
        << "appstreamcli"
        << QStringList{"validate", "--no-net",
                       path(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(appId()))};
}

void TestInstall::validators()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);

    // An empty path means the tool is not on PATH; the message says how to get it.
    const QString program = findTool(tool.toLatin1().constData());
    QVERIFY2(!program.isEmpty(), qPrintable(tool + QLatin1String(" is missing: make deps installs it")));
    const ProgramRun run = ProgramRun::run(program, arguments);
    QVERIFY2(run.succeeded(), run.describe().constData());
    // desktop-file-validate prints warnings and hints but still succeeds: none are wanted.
    if (tool == QLatin1String("desktop-file-validate"))
        QVERIFY2(run.out.isEmpty() && run.err.isEmpty(), run.describe().constData());
}

void TestInstall::desktopEntryAndMetainfoAgree()
{
    const QString desktopFile = QStringLiteral("%1.desktop").arg(appId());
    const QHash<QString, QString> entry =
        desktopEntry(path(QStringLiteral("share/applications/") + desktopFile));
    QVERIFY(!entry.isEmpty());
    // The desktop starts what the package installs and finds its icon in the theme.
    QCOMPARE(entry.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0),
             QStringLiteral("veltrix"));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("bin/veltrix"))));
    QCOMPARE(entry.value(QStringLiteral("Icon")), appId());

    QFile metainfo(path(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(appId())));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    // Only the first <release> element sets newestRelease, so the metainfo has to list the newest
    // release first.
    QString id, launchable, binary, newestRelease;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("id"))
            id = xml.readElementText();
        else if (name == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (name == QLatin1String("binary"))
            binary = xml.readElementText();
        else if (name == QLatin1String("release") && newestRelease.isEmpty())
            newestRelease = xml.attributes().value(QLatin1String("version")).toString();
    }
    // A malformed metainfo stops the loop early, so the parse error is checked before the
    // collected values are trusted.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, appId());
    QCOMPARE(launchable, desktopFile);
    QCOMPARE(binary, QStringLiteral("veltrix"));
    // Software centres show this as the version: it must be the one being built.
    QCOMPARE(newestRelease, QStringLiteral(VTX_VERSION));
}

void TestInstall::manPageRendersAndListsEveryOption()
{
    // Unpacks the gzip to standard output; a corrupt archive fails here.
    const ProgramRun unpacked = ProgramRun::run(
        QStringLiteral("gzip"), {QStringLiteral("-dc"), path(QStringLiteral("share/man/man1/veltrix.1.gz"))});
    QVERIFY2(unpacked.succeeded(), unpacked.describe().constData());
    const QString page = QString::fromUtf8(unpacked.out);

    const QString groff = findTool("groff");
    QVERIFY2(!groff.isEmpty(), "groff is missing: make deps installs it");
    QTemporaryDir scratch;
    QFile source(scratch.filePath(QStringLiteral("veltrix.1")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(unpacked.out);
    source.close();
    // -ww turns on all warnings and -z discards the output, so any warning on stderr makes the
    // render check fail.
    const ProgramRun render = ProgramRun::run(
        groff, {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                QStringLiteral("-z"), source.fileName()});
    QVERIFY2(render.succeeded() && render.err.isEmpty(), render.describe().constData());

    // Every option the installed program offers is in its manual.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables, --help has to work without connecting to a display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const ProgramRun help = ProgramRun::run(path(QStringLiteral("bin/veltrix")),
                                            {QStringLiteral("--help")}, env);
    QVERIFY2(help.succeeded(), help.describe().constData());
    // Matches indented option lines, e.g. "  -h, --help" gives h and help. The long name must
    // appear in the page as \-\-help, and a short name as .BR \-h ", " \-\-help.
    static const QRegularExpression option(QStringLiteral("^\\s+(?:-(\\w), )?--([\\w-]+)"),
                                           QRegularExpression::MultilineOption);
    int options = 0;
    for (const QRegularExpressionMatch &match : option.globalMatch(QString::fromLocal8Bit(help.out))) {
        ++options;
        const QString longName = QStringLiteral("\\-\\-") + match.captured(2);
        QVERIFY2(page.contains(longName), qPrintable(longName + QLatin1String(" is not in the manual")));
        if (!match.captured(1).isEmpty()) {
            const QString shortName = QStringLiteral(".BR \\-%1 \", \" %2").arg(match.captured(1), longName);
            QVERIFY2(page.contains(shortName), qPrintable(shortName + QLatin1String(" is not in the manual")));
        }
    }
    // Fewer than two matches means the pattern no longer fits the help text; the help output is
    // printed.
    QVERIFY2(options >= 2, help.out.constData());
}

// Nothing here needs a GUI, so the GUI-less main is used.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
