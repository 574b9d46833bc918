#include "app/applogging.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/setconfigfilepathdialog.h"
#include "app/startup.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Whether QApplication can reach a window system. Without one it aborts, which must not be the
// answer to a mistyped option.
bool windowSystemReachable(const QStringList &arguments)
{
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return arguments.contains(QLatin1String("-platform"))
           || arguments.contains(QLatin1String("--platform"));
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(appSettingsOrganization());
    QCoreApplication::setOrganizationDomain(QStringLiteral("veltrix.example"));
    QCoreApplication::setApplicationName(appSettingsApplication());
    QCoreApplication::setApplicationVersion(QStringLiteral(VTX_VERSION));

    // --help and --version answer without a display (over ssh, in a package's checks). With
    // Qt's own options among the arguments the early parse fails and the full one below decides.
    const QStringList arguments = rawArguments(argc, argv);
    const CommandLine early = CommandLine::parse(arguments);
    if (early.action == CommandLine::Action::ShowHelp
        || early.action == CommandLine::Action::ShowVersion) {
        QCoreApplication core(argc, argv); // names the program in the usage line
        print(stdout, CommandLine::parse(QCoreApplication::arguments()).text);
        return 0;
    }
    if (early.action == CommandLine::Action::Fail && !windowSystemReachable(arguments)) {
        print(stderr, early.text + QLatin1Char('\n'));
        return CommandLine::UsageErrorExitCode;
    }

    // QApplication takes Qt's own options out of the arguments; what is left is ours.
    auto app = std::make_unique<QApplication>(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(VTX_DESKTOP_ID));
    const CommandLine commandLine = CommandLine::parse(QCoreApplication::arguments());
    switch (commandLine.action) {
    case CommandLine::Action::Fail:
        print(stderr, commandLine.text + QLatin1Char('\n'));
        return CommandLine::UsageErrorExitCode;
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        print(stdout, commandLine.text);
        return 0;
    case CommandLine::Action::Run:
        break;
    }

    qCDebug(lcApp) << "argc:" << argc;
    for (int i = 0; i < argc; ++i)
        qCDebug(lcApp) << QStringLiteral("argv[%1]:").arg(i) << QString::fromUtf8(argv[i]);

    auto settings = std::make_unique<QSettings>(appSettingsOrganization(),
                                                appSettingsApplication());
    const int language = settings->value(QStringLiteral("ValueL"), 0).toInt();
    auto translator = std::make_unique<QTranslator>();
    Startup::loadTranslation(*translator, language, QLocale::system().name());
    QCoreApplication::installTranslator(translator.get());

    if (settings->value(QStringLiteral("CONFIG_FILE_PATH")).toString().isEmpty()) {
        SetConfigFilePathDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Veltrix"));
        if (dialog.exec() != QDialog::Accepted)
            return 0;
        settings->sync();
    }

    QScreen *screen = QGuiApplication::primaryScreen();
    auto window = std::make_unique<MainWindow>();
    Startup::restoreWindowGeometry(window.get(), *settings,
                                   screen ? screen->availableGeometry() : QRect());
    window->show();
    if (!commandLine.portName.isEmpty())
        window->startPorts(commandLine.portName);

    // VTX_QUIT_AFTER_MS=<n>: close the window n milliseconds after start-up, through the normal
    // shutdown, so that automated runs can start and stop the real program without a user.
    bool quitAfterOk = false;
    const int quitAfterMs = qEnvironmentVariableIntValue("VTX_QUIT_AFTER_MS", &quitAfterOk);
    if (quitAfterOk && quitAfterMs >= 0)
        QTimer::singleShot(quitAfterMs, window.get(), &QWidget::close);

    const int result = app->exec();
    window.reset();
    translator.reset();
    settings.reset();
    app.reset();
    return result;
}
