/*
 * Table-driven test of CommandLine::parse. Each row gives the arguments after the program path,
 * the expected action and port name, and a fragment that the returned text must contain. The rows
 * cover runs with no port, one port and several ports, and help and version in both their long and
 * short forms. They also cover unknown options, which must fail rather than be taken as a port
 * name.
 */
#include "app/commandline.h"

#include <QtTest>

using Action = CommandLine::Action;
// Lets the enum serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
};

void TestCommandLine::initTestCase()
{
    // The version rows expect "Veltrix 9.8.7\n", so the parser's version text must be built from
    // these two values.
    QCoreApplication::setApplicationName(QStringLiteral("Veltrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("text"); // a part of the text

    const QString help = QStringLiteral("[port]");
    // QString::contains with an empty string is always true, so rows with an empty text column
    // leave the text unchecked.
    QTest::newRow("nothing: run without a port") << QStringList{} << Action::Run << "" << "";
    QTest::newRow("a port") << QStringList{"/dev/ttyUSB0"} << Action::Run << "/dev/ttyUSB0" << "";
    QTest::newRow("an empty port is none") << QStringList{""} << Action::Run << "" << "";
    QTest::newRow("only the first port is used")
        << QStringList{"ttyS0", "ttyS1"} << Action::Run << "ttyS0" << "";
    QTest::newRow("a port that starts with '-' follows '--'")
        << QStringList{"--", "-odd"} << Action::Run << "-odd" << "";
    QTest::newRow("--help") << QStringList{"--help"} << Action::ShowHelp << "" << help;
    QTest::newRow("-h") << QStringList{"-h"} << Action::ShowHelp << "" << help;
    // Help wins even when a port comes first, and the port is then returned empty.
    QTest::newRow("help with a port") << QStringList{"ttyS0", "--help"} << Action::ShowHelp << ""
                                      << help;
    QTest::newRow("--version") << QStringList{"--version"} << Action::ShowVersion << ""
                               << "Veltrix 9.8.7\n";
    QTest::newRow("-v") << QStringList{"-v"} << Action::ShowVersion << "" << "Veltrix 9.8.7\n";
    QTest::newRow("unknown option is not a port name")
        << QStringList{"--bogus"} << Action::Fail << ""
        << "veltrix: unknown option '--bogus' (veltrix --help lists the options)";
    QTest::newRow("unknown option with a value is named as typed")
        << QStringList{"--baud=9600"} << Action::Fail << "" << "unknown option '--baud=9600'";
    QTest::newRow("unknown single-dash word is one option")
        << QStringList{"-bogus"} << Action::Fail << "" << "unknown option '-bogus'";
    QTest::newRow("unknown option before a port")
        << QStringList{"--bogus", "/dev/ttyS0"} << Action::Fail << "" << "'--bogus'";
    QTest::newRow("unknown option after a port")
        << QStringList{"/dev/ttyS0", "-x"} << Action::Fail << "" << "'-x'";
    QTest::newRow("a lone dash is no port") << QStringList{"-"} << Action::Fail << "" << "'-'";
    QTest::newRow("a value given to a flag") << QStringList{"--version=2"} << Action::Fail << ""
                                             << "veltrix: ";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, port);
    QFETCH(QString, text);

    // parse takes an argv-style list whose first item is the program itself, so each row's
    // arguments are shifted behind a program path.
    arguments.prepend(QStringLiteral("/usr/bin/veltrix"));
    const CommandLine result = CommandLine::parse(arguments);
    QCOMPARE(result.action, action);
    QCOMPARE(result.portName, port);
    QVERIFY2(result.text.contains(text), qPrintable(result.text));
    // The smoke test expects this message on standard error followed by exactly one newline, so
    // the text itself must hold a single line.
    if (action == Action::Fail)
        QVERIFY2(!result.text.contains(QLatin1Char('\n')), "a usage error is one line");
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
