/*
 * Builds resource paths for the interface icons and lists their fourteen file names, which all
 * live under one resource prefix.
 */
#include "resources/iconset.h"

namespace IconSet {

// Only prefixes the name and checks nothing: path("x.png") gives ":/images/resource/x.png" whether
// or not such a resource exists.
QString path(const QString &fileName)
{
    return QStringLiteral(":/images/resource/") + fileName;
}

QStringList fileNames()
{
    return {QStringLiteral("logo.png"),           QStringLiteral("new.png"),
            QStringLiteral("save.png"),           QStringLiteral("log.png"),
            QStringLiteral("log_recording.png"),  QStringLiteral("exit.png"),
            QStringLiteral("start.png"),          QStringLiteral("pause.png"),
            QStringLiteral("stop.png"),           QStringLiteral("add_port.png"),
            QStringLiteral("remove_port.png"),    QStringLiteral("cleanport.png"),
            QStringLiteral("view-left-open.png"), QStringLiteral("settings.png")};
}

} // namespace IconSet
