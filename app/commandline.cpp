#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The command line is read before the translation is loaded, so its texts stay English, as
// the options themselves are.
QString plain(const char *english)
{
    return QString::fromLatin1(english);
}

QString programName(const QStringList &arguments)
{
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("veltrix") : name;
}

// The first argument before "--" that is an unknown option, as the user typed it. A lone "-"
// counts too: it names no port and no option.
QString firstUnknownOption(const QStringList &arguments, const QStringList &unknownNames)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-"))
            return argument;
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        name = name.section(QLatin1Char('='), 0, 0);
        if (unknownNames.contains(name))
            return argument;
    }
    return QString();
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        plain("Terminal for serial ports, TCP and UDP: up to 16 port panels in one window."));
    // "-version" is one unknown option, not -v -e -r ...: the error then names what was typed.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  plain("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     plain("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(
        QStringLiteral("port"),
        plain("Serial port that the first panel opens at start-up, for example /dev/ttyUSB0. "
           "A name that starts with '-' follows '--'."),
        QStringLiteral("[port]"));

    CommandLine result;
    const bool parsed = parser.parse(arguments);
    QString unknown = firstUnknownOption(arguments, parser.unknownOptionNames());
    if (!parsed && unknown.isEmpty()) {
        // Not an unknown option: a value given to a flag ("--help=x") and the like.
        result.action = Action::Fail;
        result.text = QStringLiteral("%1: %2").arg(programName(arguments), parser.errorText());
        return result;
    }
    if (!unknown.isEmpty()) {
        result.action = Action::Fail;
        result.text = plain("%1: unknown option '%2' (%1 --help lists the options)")
                          .arg(programName(arguments), unknown);
        return result;
    }
    if (parser.isSet(help)) {
        result.action = Action::ShowHelp;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = Action::ShowVersion;
        result.text = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                   QCoreApplication::applicationVersion());
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        result.portName = positional.first();
    return result;
}
