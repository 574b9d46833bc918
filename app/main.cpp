#include "app/mainwindow.h"
#include "app/setconfigfilepathdialog.h"
#include "app/startup.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <memory>

int main(int argc, char *argv[])
{
    auto app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(appSettingsOrganization());
    QCoreApplication::setOrganizationDomain(QStringLiteral("veltrix.example"));
    QCoreApplication::setApplicationName(appSettingsApplication());

    qDebug() << "argc:" << argc;
    for (int i = 0; i < argc; ++i)
        qDebug() << QStringLiteral("argv[%1]:").arg(i) << QString::fromUtf8(argv[i]);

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
    if (argc > 1) {
        const QString port = QString::fromUtf8(argv[1]);
        if (!port.isEmpty())
            window->startPorts(port);
    }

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
