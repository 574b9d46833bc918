/*
 * Builds the names a session document shows to the user: the bare file name, the window title and
 * the default suffix.
 */
#include "app/documentnames.h"

#include <QFileInfo>

namespace DocumentNames {

QString strippedName(const QString &path)
{
    static const QString prefix = QStringLiteral("Session_");
    QString name = QFileInfo(path).fileName();
    if (name.startsWith(prefix))
        name.remove(0, prefix.size());
    return name;
}

QString windowTitle(const QString &path, const QString &appName)
{
    if (path.isEmpty())
        return appName + QStringLiteral("[*]");
    // Qt draws the modified mark where "[*]" stands once setWindowModified(true) is called.
    return QStringLiteral("%1[*] - %2").arg(strippedName(path), appName);
}

QString withDefaultSuffix(const QString &name)
{
    // suffix() reads only the file name after its last dot: "run.txt" stays, "run" becomes
    // "run.vtx".
    if (!QFileInfo(name).suffix().isEmpty())
        return name;
    return name + QLatin1Char('.') + QLatin1String(suffix);
}

} // namespace DocumentNames
