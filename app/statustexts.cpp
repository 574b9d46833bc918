#include "app/statustexts.h"

#include <QFileInfo>

namespace StatusTexts {

bool isUsableLogPath(const QString &trimmedPath)
{
    return trimmedPath.size() > 2 && trimmedPath != QLatin1String("NULL");
}

LogLabel logLabel(const QString &logPath, bool recording)
{
    const QString path = logPath.trimmed();
    if (!recording || !isUsableLogPath(path))
        return {QStringLiteral("  "), QString()};
    const QFileInfo info(path);
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    return {QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(QLatin1String(currentLogLink), name.toHtmlEscaped()),
            info.absoluteFilePath()};
}

QString errorText(const QString &message)
{
    // Error texts can carry peer-supplied names (host names, port names); escape them so they
    // are shown, not interpreted.
    return QStringLiteral("<font color = red> %1 </font>").arg(message.toHtmlEscaped());
}

} // namespace StatusTexts
