// Opens one serial port with ConnectionController and prints, as one JSON object, whether it
// opened and the texts it gave the status bar and the error signal. The permission test runs
// it as another user.
#include "connection/connectioncontroller.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vtx_serialopenprobe PORT\n", stderr);
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[1]);
    ConnectionController controller;
    QJsonObject result;
    QObject::connect(&controller, &ConnectionController::statusMessage,
                     [&result](const QString &message, int) { result[QLatin1String("status")] = message; });
    QObject::connect(&controller, &ConnectionController::errorOccurred,
                     [&result](const QString &message) { result[QLatin1String("error")] = message; });
    ConnectionSettings settings;
    settings.name = port;
    result[QLatin1String("opened")] = controller.openPort(settings, port, port);
    controller.closePort(0, port);
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
