/*
 * Tests the session file reader and writer against a temporary folder. Each test either saves a
 * document with writeSessionFile or writes hand-made INI text with writeRaw, then reads it back
 * with readSessionFile or inspects the raw keys through QSettings. init makes a fresh
 * QTemporaryDir before every test, so files from one test never reach the next. unusualPanel and
 * unusualDocument fill fields with values away from the defaults, so a field that is dropped or
 * misread shows up as a difference. The data-driven tests pair a _data function listing rows with
 * a body that fetches one row at a time.
 */
#include "settings/sessionfile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestSessionFile : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void roundTripKeepsEveryField();
    void writtenKeys();
    void panelAndColumnCountsAreClamped_data();
    void panelAndColumnCountsAreClamped();
    void quickViewDefault_data();
    void quickViewDefault();
    void missingPanelKeysReadAsZero();
    void storedHostLists_data();
    void storedHostLists();
    void currentHostIsStoredLast_data();
    void currentHostIsStoredLast();
    void logSaveFlag_data();
    void logSaveFlag();
    void savingOverABiggerSessionLeavesNoStalePanels();
    void progressRunsFromZeroToHundred();
    void unreadableFileLeavesDocumentUnchanged_data();
    void unreadableFileLeavesDocumentUnchanged();
    void saveFailureIsReported_data();
    void saveFailureIsReported();

private:
    // Resolves a name inside the current test's temporary folder, so it is only meaningful after
    // init has run.
    QString pathOf(const QString &name) const { return m_dir->filePath(name); }
    // Writes the bytes exactly as given, with no INI escaping, and returns the full path. It
    // returns an empty string if the file cannot be opened or is written short, and callers that
    // pass the result straight on then read an empty path.
    QString writeRaw(const QByteArray &content, const QString &name = QStringLiteral("raw.vtx"));
    // Reads into a default-constructed document and only logs a failure instead of failing the
    // test, so callers judge the outcome by the fields they compare.
    SessionDocument readBack(const QString &path);

    // Replaced in init before every test; destroying the previous QTemporaryDir removes that
    // test's files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// A panel whose every stored field is away from the record's defaults and from zero.
SessionPanel unusualPanel(int seed)
{
    // The seed changes the port name, baud rate, first host, target and UDP ports, left splitter
    // and receive time format, so the panels of one document differ from each other. For example,
    // seed 2 gives baud 115202, target port 504 and UDP ports 40002 and 41002.
    SessionPanel p;
    ConnectionSettings &c = p.connection;
    c.connMode = ConnTcpClient;
    c.name = QStringLiteral("/dev/ttyACM%1").arg(seed);
    c.baudRate = 115200 + seed;
    c.dataBits = 7;
    c.stopBits = 3;
    c.parity = 2;
    c.flowControl = 2;
    // The current host is already last in the list, so the stored text is "10.0.0.N-||-plc.local",
    // which writtenKeys checks for panel 0.
    c.targetHosts = {QStringLiteral("10.0.0.%1").arg(seed), QStringLiteral("plc.local")};
    c.targetHost = QStringLiteral("plc.local");
    c.targetPort = 502 + seed;
    c.udpLocalPort = quint16(40000 + seed);
    c.udpServerPort = quint16(41000 + seed);

    FormatSetting &f = p.format;
    f.ReceiveMsgForamt = MsgHex;
    f.SendMsgFormat = MsgHex;
    f.SplitterLeft = 123 + seed;
    f.SplitterRight = 456;
    f.RxAutoFeedLine = true;
    f.RxLineEndingMode = 4;
    f.AutoFeedInterval = 35;
    f.LineByLine = false; // not stored: stays at its zero value
    f.DisplaySendMsg = true;
    f.DisplayMsgTime = true;
    f.RxTimeFormat = QStringLiteral("[in %1] ").arg(seed);
    f.TxTimeFormat = QStringLiteral("[out] ");
    f.AutoSend = true;
    f.SendInterval = 250;
    f.SendTimeUnit = 1000;
    f.SupportComment = true;
    f.FormatSend = true;
    f.SendChecksum = 5;
    f.TxAutoFeedLine = true;
    f.TxLineEndingMode = 3;
    f.LogSaveFlag = true;
    f.LogFilePath = QStringLiteral("/tmp/logs/%S-%Y%M%D.log");
    f.LogFileTime = QStringLiteral("<%h:%m> ");
    f.LogTimestampEnabled = true;
    f.LogRotateAtSize = true;
    f.LogRotateSize = megabytesToBytes(5);
    f.LogRotateAtTime = true;
    // Seconds and milliseconds are set so that the round trip must keep the rotation time at full
    // precision.
    f.LogRotateTime = QTime(3, 30, 15, 500);
    f.NeedHourTimeStamp = true;
    f.DisplayBufferSize = megabytesToBytes(2);
    f.LogFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    f.LogFont.setPointSize(14);
    f.LogFont.setWeight(QFont::Bold);
    f.FormatDisplayColor = true;
    f.SendTextColor = QColor(0x12, 0x34, 0x56);
    f.ReceiveTextColor = QColor(0xab, 0xcd, 0xef);

    // A CR LF pair, an embedded comma and an empty entry must all come back as separate, unchanged
    // entries after the round trip.
    p.sendList = {QStringLiteral("AT+GMR\r\n"), QStringLiteral("a, b"), QString(),
                  QStringLiteral("01 03 00 00 00 0A")};
    return p;
}

// Three panels, each in a different connection mode. Panel 2 also turns both log rotations off and
// sets a midnight rotation time.
SessionDocument unusualDocument()
{
    SessionDocument d;
    d.columnCount = 2;
    d.quickView = false;
    d.panels = {unusualPanel(1), unusualPanel(2), unusualPanel(3)};
    d.panels[1].connection.connMode = ConnUdpServer;
    d.panels[2].connection.connMode = ConnSerial;
    d.panels[2].format.LogRotateAtSize = false;
    d.panels[2].format.LogRotateAtTime = false;
    d.panels[2].format.LogRotateTime = QTime(0, 0);
    return d;
}

// QSettings::allKeys gives no order that matches the expected list, so both sides are sorted
// before they are compared.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Root ignores permission bits, so the tests that rely on a missing read or write bit skip
// themselves in that case.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

void TestSessionFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestSessionFile::writeRaw(const QByteArray &content, const QString &name)
{
    QFile file(pathOf(name));
    // A short write also counts as failure, so a test never reads back truncated content.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return file.fileName();
}

SessionDocument TestSessionFile::readBack(const QString &path)
{
    SessionDocument doc;
    QString error;
    if (!readSessionFile(path, doc, &error))
        qWarning() << "reading" << path << "failed:" << error;
    return doc;
}

// Panels are compared field group by field group first, so a failure names the first part that
// differs. The final comparison also catches the top-level fields.
void TestSessionFile::roundTripKeepsEveryField()
{
    const SessionDocument written = unusualDocument();
    const QString path = pathOf(QStringLiteral("Session_lab1.vtx"));
    QString error;
    QVERIFY2(writeSessionFile(path, written, &error), qPrintable(error));

    SessionDocument read;
    QVERIFY2(readSessionFile(path, read, &error), qPrintable(error));
    QCOMPARE(read.columnCount, written.columnCount);
    QCOMPARE(read.quickView, written.quickView);
    QCOMPARE(read.panels.size(), written.panels.size());
    for (int i = 0; i < written.panels.size(); ++i) {
        QCOMPARE(read.panels[i].connection, written.panels[i].connection);
        QCOMPARE(read.panels[i].sendList, written.panels[i].sendList);
        QCOMPARE(read.panels[i].format.LogFont, written.panels[i].format.LogFont);
        QCOMPARE(read.panels[i].format.LogRotateTime, written.panels[i].format.LogRotateTime);
        QCOMPARE(read.panels[i].format, written.panels[i].format);
    }
    QCOMPARE(read, written);
}

// The file must hold exactly these keys and no others: three top-level counts, plus 47 keys under
// a group named by each panel's index. That gives 3 + 3 × 47 = 144 keys for the three-panel
// document. LineByLine has no key, and the host list lives only in LastTargetHost.
void TestSessionFile::writtenKeys()
{
    const QString path = pathOf(QStringLiteral("keys.vtx"));
    QVERIFY(writeSessionFile(path, unusualDocument()));

    const QStringList panelKeys = {
        "PortName",
        "BaudRate",
        "DataBits",
        "StopBits",
        "Parity",
        "FlowControl",
        "ReceiveMsgForamt",
        "RxAutoFeedLine",
        "RxLineEndingMode",
        "SplitterLeft",
        "SplitterRight",
        "AutoFeedInterval",
        "DisplaySendMsg",
        "DisplayMsgTime",
        "RxTimeFormat",
        "TxTimeFormat",
        "SendMsgFormat",
        "AutoSend",
        "SendInterval",
        "SendTimeUnit",
        "SupportComment",
        "FormatSend",
        "SendChecksum",
        "TxAutoFeedLine",
        "TxLineEndingMode",
        "SendList",
        "LogSaveFlag",
        "LogFilePath",
        "LogTimestampEnabled",
        "LogFileTime",
        "LogRotateAtSize",
        "LogRotateSize",
        "LogRotateAtTime",
        "LogRotateTime",
        "NeedHourTimeStamp",
        "DisplayBufferSize",
        "LogFontFamily",
        "LogFontSize",
        "LogFontWeight",
        "FormatDisplayColor",
        "SendTextColor",
        "ReceiveTextColor",
        "LastTargetHost",
        "LastTargetPort",
        "UdpLocalPort",
        "UdpServerPort",
        "ConnMode",
    };
    QStringList expected = {"PortNumber", "ColumnNumber", "QuickView"};
    // Three matches the panel count of unusualDocument.
    for (int i = 0; i < 3; ++i) {
        for (const QString &key : panelKeys)
            expected << QStringLiteral("%1/%2").arg(i).arg(key);
    }

    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(sorted(file.allKeys()), sorted(expected));
    // Counts are stored as plain numbers, colours as lowercase #rrggbb text, the host list as text
    // joined by "-||-", and the font weight as an integer.
    QCOMPARE(file.value("PortNumber").toString(), QStringLiteral("3"));
    QCOMPARE(file.value("ColumnNumber").toString(), QStringLiteral("2"));
    QCOMPARE(file.value("0/SendTextColor").toString(), QStringLiteral("#123456"));
    QCOMPARE(file.value("0/ReceiveTextColor").toString(), QStringLiteral("#abcdef"));
    QCOMPARE(file.value("0/LastTargetHost").toString(), QStringLiteral("10.0.0.1-||-plc.local"));
    QCOMPARE(file.value("0/LogFontFamily").toString(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(file.value("0/LogFontWeight").toInt(), int(QFont::Bold));
}

// Rows cover both ends of the clamp. A count of 0, a negative count or non-numeric text becomes 1,
// 40 is cut to 16, and a missing PortNumber opens one panel while a valid ColumnNumber of 2 is
// kept.
void TestSessionFile::panelAndColumnCountsAreClamped_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("panels");
    QTest::addColumn<int>("columns");
    QTest::newRow("PortNumber 0 opens one panel")
        << QByteArray("PortNumber=0\nColumnNumber=0\n") << 1 << 1;
    QTest::newRow("missing PortNumber opens one panel") << QByteArray("ColumnNumber=2\n") << 1 << 2;
    QTest::newRow("PortNumber 40 opens sixteen")
        << QByteArray("PortNumber=40\nColumnNumber=40\n") << 16 << 16;
    QTest::newRow("negative counts become one")
        << QByteArray("PortNumber=-3\nColumnNumber=-1\n") << 1 << 1;
    QTest::newRow("counts that are no number become one")
        << QByteArray("PortNumber=many\nColumnNumber=x\n") << 1 << 1;
    QTest::newRow("counts in range are kept")
        << QByteArray("PortNumber=5\nColumnNumber=3\n") << 5 << 3;
}

void TestSessionFile::panelAndColumnCountsAreClamped()
{
    QFETCH(QByteArray, header);
    QFETCH(int, panels);
    QFETCH(int, columns);

    // A [0] group follows every header, so the name check shows that panel data is still read
    // after the counts are clamped.
    const SessionDocument doc = readBack(writeRaw(header + "[0]\nPortName=COM1\n"));
    QCOMPARE(doc.panels.size(), panels);
    QCOMPARE(doc.columnCount, columns);
    QCOMPARE(doc.panels.first().connection.name, QStringLiteral("COM1"));
}

// When QuickView is absent, it must default to on for at most one panel (including a count of 0 or
// no count at all) and to off for three panels. A stored value always wins over the default.
void TestSessionFile::quickViewDefault_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("quickView");
    QTest::newRow("three panels without the key: off") << QByteArray("PortNumber=3\n") << false;
    QTest::newRow("one panel without the key: on") << QByteArray("PortNumber=1\n") << true;
    QTest::newRow("zero panels without the key: on") << QByteArray("PortNumber=0\n") << true;
    QTest::newRow("no panel count and no key: on") << QByteArray("[0]\nPortName=COM1\n") << true;
    QTest::newRow("stored false with one panel stays off")
        << QByteArray("PortNumber=1\nQuickView=false\n") << false;
    QTest::newRow("stored true with three panels stays on")
        << QByteArray("PortNumber=3\nQuickView=true\n") << true;
}

void TestSessionFile::quickViewDefault()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, quickView);

    SessionDocument doc;
    // The field starts at the opposite of the expected value, so a reader that left it untouched
    // would fail.
    doc.quickView = !quickView;
    QString error;
    QVERIFY2(readSessionFile(writeRaw(content), doc, &error), qPrintable(error));
    QCOMPARE(doc.quickView, quickView);
}

// Panel 1 has no group at all and panel 0 has only a name, so the loop requires both to fall back
// to the same values. Most fields read as zero or empty; the exceptions are the log path in the
// home folder, the resolved path "NULL", serial mode and the UDP server port.
void TestSessionFile::missingPanelKeysReadAsZero()
{
    const SessionDocument doc =
        readBack(writeRaw("PortNumber=2\nColumnNumber=1\n[0]\nPortName=COM7\n"));
    QCOMPARE(doc.panels.size(), 2);

    for (const SessionPanel &p : doc.panels) {
        const FormatSetting &f = p.format;
        QCOMPARE(f.LogFilePath, QDir::home().filePath(QStringLiteral("vtx_%S-%Y%M%D.log")));
        QCOMPARE(f.ResolvedLogFilePath, QStringLiteral("NULL"));
        QCOMPARE(f.ReceiveMsgForamt, 0);
        QCOMPARE(f.AutoFeedInterval, 0);
        QCOMPARE(f.SplitterRight, 0);
        QCOMPARE(f.RxTimeFormat, QString());
        QCOMPARE(f.LogFileTime, QString());
        QCOMPARE(f.LogRotateAtSize, false);
        QCOMPARE(f.LogRotateSize, 0);
        QCOMPARE(f.LogRotateAtTime, false);
        QCOMPARE(f.LogRotateTime, QTime(0, 0));
        QCOMPARE(f.NeedHourTimeStamp, false);
        QCOMPARE(f.DisplayBufferSize, 0);
        QCOMPARE(p.sendList, QStringList());

        const ConnectionSettings &c = p.connection;
        QCOMPARE(c.connMode, int(ConnSerial));
        QCOMPARE(c.baudRate, 0);
        QCOMPARE(c.dataBits, 0);
        QCOMPARE(c.targetPort, 0);
        QCOMPARE(c.udpLocalPort, quint16(0));
        QCOMPARE(c.udpServerPort, quint16(60000)); // files older than the key keep the default
    }
    QCOMPARE(doc.panels[0].connection.name, QStringLiteral("COM7"));
    QCOMPARE(doc.panels[1].connection.name, QString());
}

// The stored text must split on "-||-" with empty parts kept, and the current host must be the
// last non-empty entry. For example, "a-||-b-||-" gives the list a, b, empty and the current host
// b, while empty text gives one empty entry and an empty current host.
void TestSessionFile::storedHostLists_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QString>("current");
    QTest::newRow("two hosts, the later one is current")
        << QByteArray("a-||-b") << QStringList{"a", "b"} << "b";
    QTest::newRow("stored empty text is one empty entry")
        << QByteArray("") << QStringList{QString()} << QString();
    QTest::newRow("empty entry in the middle is kept")
        << QByteArray("a-||--||-b") << QStringList{"a", QString(), "b"} << "b";
    QTest::newRow("trailing empty entry: current is the last real host")
        << QByteArray("a-||-b-||-") << QStringList{"a", "b", QString()} << "b";
}

void TestSessionFile::storedHostLists()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, hosts);
    QFETCH(QString, current);

    const SessionDocument doc =
        readBack(writeRaw("PortNumber=1\n[0]\nConnMode=2\nLastTargetHost=" + stored + "\n"));
    QCOMPARE(doc.panels.first().connection.targetHosts, hosts);
    QCOMPARE(doc.panels.first().connection.targetHost, current);
}

// On save, the current host is taken out of its earlier position and appended. For example, the
// list a, b, c with current host b is stored as "a-||-c-||-b". A current host that is not in the
// list is simply appended.
void TestSessionFile::currentHostIsStoredLast_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("stored");
    QTest::newRow("current host already last") << QStringList{"a", "b"} << "b"
                                               << "a-||-b";
    QTest::newRow("current host earlier in the list moves to the end")
        << QStringList{"a", "b", "c"} << "b"
        << "a-||-c-||-b";
    QTest::newRow("current host never connected is appended") << QStringList{"a"} << "typed.host"
                                                              << "a-||-typed.host";
    QTest::newRow("empty entries survive") << QStringList{"a", QString(), "b"} << "b"
                                           << "a-||--||-b";
}

void TestSessionFile::currentHostIsStoredLast()
{
    QFETCH(QStringList, hosts);
    QFETCH(QString, current);
    QFETCH(QString, stored);

    SessionDocument doc;
    doc.panels = {SessionPanel()};
    doc.panels[0].connection.connMode = ConnTcpClient;
    doc.panels[0].connection.targetHosts = hosts;
    doc.panels[0].connection.targetHost = current;
    const QString path = pathOf(QStringLiteral("hosts.vtx"));
    QVERIFY(writeSessionFile(path, doc));

    // Because the current host ends up last, reading the stored text back yields the same current
    // host.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("0/LastTargetHost").toString(), stored);
    QCOMPARE(readBack(path).panels.first().connection.targetHost, current);
}

// The flag must accept the text true or false, treat any non-zero number as on, and treat an empty
// value as off.
void TestSessionFile::logSaveFlag_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("logging");
    QTest::newRow("true as written by this program") << QByteArray("true") << true;
    QTest::newRow("false as written by this program") << QByteArray("false") << false;
    QTest::newRow("number 1") << QByteArray("1") << true;
    QTest::newRow("number 0") << QByteArray("0") << false;
    QTest::newRow("any other number is on") << QByteArray("2") << true;
    QTest::newRow("empty value is off") << QByteArray("") << false;
}

void TestSessionFile::logSaveFlag()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, logging);

    const SessionDocument doc =
        readBack(writeRaw("PortNumber=1\n[0]\nLogSaveFlag=" + stored + "\n"));
    QCOMPARE(doc.panels.first().format.LogSaveFlag, logging);
}

// Saving a one-panel document over a three-panel file must remove groups 1 and 2, not just
// overwrite the keys of group 0.
void TestSessionFile::savingOverABiggerSessionLeavesNoStalePanels()
{
    const QString path = pathOf(QStringLiteral("shrink.vtx"));
    SessionDocument big = unusualDocument();
    QVERIFY(writeSessionFile(path, big));

    SessionDocument small = big;
    small.panels.resize(1);
    QVERIFY(writeSessionFile(path, small));

    QCOMPARE(QSettings(path, QSettings::IniFormat).childGroups(), QStringList{"0"});
    QCOMPARE(readBack(path), small);
}

// The callback must always report a total of 100, start at 0, end at 100 and never go down. It
// must also be called more often than there are panels.
void TestSessionFile::progressRunsFromZeroToHundred()
{
    QList<int> seen;
    const SessionSaveProgress progress = [&seen](int done, int total) {
        QCOMPARE(total, 100);
        seen << done;
    };
    QVERIFY(
        writeSessionFile(pathOf(QStringLiteral("p.vtx")), unusualDocument(), nullptr, progress));

    QVERIFY(seen.size() > unusualDocument().panels.size());
    QCOMPARE(seen.first(), 0);
    QCOMPARE(seen.last(), 100);
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
}

// Every row must make reading fail with a message and leave the passed-in document exactly as it
// was. The rows cover a malformed header, binary bytes, text with no keys, an empty file, another
// program's settings, a folder and a file the user cannot read.
void TestSessionFile::unreadableFileLeavesDocumentUnchanged_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");
    QTest::newRow("unclosed section header")
        << QByteArray("PortNumber=2\n[0\nPortName=COM1\n") << "file";
    // The explicit length keeps the embedded zero bytes, which would otherwise end the literal
    // early.
    QTest::newRow("binary data") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20)
                                 << "file";
    QTest::newRow("text without a single key") << QByteArray("hello\nworld\n") << "file";
    QTest::newRow("empty file") << QByteArray() << "file";
    QTest::newRow("settings of another program")
        << QByteArray("[Window]\nWidth=3\nHeight=4\n") << "file";
    QTest::newRow("a folder, not a file") << QByteArray() << "folder";
    QTest::newRow("session file without read permission")
        << QByteArray("PortNumber=1\n[0]\nPortName=COM1\n") << "unreadable";
}

void TestSessionFile::unreadableFileLeavesDocumentUnchanged()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);

    const QString path = pathOf(QStringLiteral("broken.vtx"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QVERIFY(!writeRaw(content, QStringLiteral("broken.vtx")).isEmpty());
    }
    if (kind == QLatin1String("unreadable")) {
        if (runningAsRoot())
            QSKIP("Running as root: a file without read permission is still readable.");
        // Leaving only the owner's write bit removes all read access to the file.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }

    const SessionDocument before = unusualDocument();
    // Twice: QSettings remembers files it parsed, and the second open must judge the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each attempt starts from a fresh copy, so the second attempt is judged on its own.
        SessionDocument doc = before;
        QString error;
        QVERIFY(!readSessionFile(path, doc, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(doc, before);
    }
}

void TestSessionFile::saveFailureIsReported_data()
{
    QTest::addColumn<bool>("needsPermissionBits");
    QTest::newRow("folder path runs through a regular file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestSessionFile::saveFailureIsReported()
{
    QFETCH(bool, needsPermissionBits);

    QString path;
    QByteArray previous;
    if (needsPermissionBits) {
        if (runningAsRoot())
            QSKIP("Running as root: a read-only folder is still writable, so this row shows "
                  "nothing; the other row covers the failure.");
        // kept.vtx is first written successfully and its bytes are recorded. The folder then keeps
        // only its read and execute bits while the file keeps its own permissions, so this row
        // checks that a failed save leaves the earlier bytes in place.
        const QString folder = pathOf(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        path = folder + QStringLiteral("/kept.vtx");
        SessionDocument old;
        old.panels = {SessionPanel()};
        QVERIFY(writeSessionFile(path, old));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        previous = f.readAll();
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QVERIFY(!writeRaw("not a folder", QStringLiteral("plain-file")).isEmpty());
        // plain-file is a regular file, so no folder can be created beneath it and the save cannot
        // reach its path.
        path = pathOf(QStringLiteral("plain-file/sub/doc.vtx"));
    }

    QString error;
    QList<int> seen;
    const bool ok =
        writeSessionFile(path, unusualDocument(), &error, [&seen](int done, int) { seen << done; });
    // Write permission is restored before any assertion, because a failing QVERIFY returns at once
    // and QTemporaryDir could not then remove kept.vtx from a read-only folder.
    if (needsPermissionBits)
        QFile::setPermissions(QFileInfo(path).absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    // A failed save must never report completion through the progress callback.
    QVERIFY(!seen.contains(100));
    if (needsPermissionBits) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), previous);
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
}

QTEST_GUILESS_MAIN(TestSessionFile)
#include "tst_sessionfile.moc"
