#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// Points every QSettings of the process at a fresh, empty folder for the life of the object,
// so tests never touch the user's real configuration.
class TemporarySettingsHome
{
public:
    TemporarySettingsHome();
    ~TemporarySettingsHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadOldHome = false;
};
