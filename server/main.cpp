/*
 * Starts a Qt core application and passes the arguments after the program name, with the system
 * environment, to the command-line runner.
 */
#include "server/commandline.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltrix-cloud"));
    return runCommandLine(app.arguments().mid(1), QProcessEnvironment::systemEnvironment());
}
