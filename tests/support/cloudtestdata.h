#pragma once

#include <QJsonObject>
#include <QSettings>
#include <QString>

// What the main window's cloud tests share: the settings store the app reads, the client id they
// give the installation, and a sign-in reply as the service sends it.
namespace CloudTestData {

inline QSettings store()
{
    return QSettings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
}

inline const QString cid = QStringLiteral("6571a2b3-1f2e-0001-a09a-0123456789ab");

inline QJsonObject signInReply(const QString &accessToken = QStringLiteral("at-1"))
{
    return {{"type", "account"},
            {"status", true},
            {"access_token", accessToken},
            {"refresh_token", "rt-1"},
            {"user", QJsonObject{{"id", 7}, {"email", "ann@example.org"}, {"username", "ann"}}}};
}

} // namespace CloudTestData
