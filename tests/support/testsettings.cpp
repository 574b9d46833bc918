/*
 * Sends configuration lookups to a temporary folder by setting XDG_CONFIG_HOME and the user-scope
 * QSettings paths, and restores the variable on destruction.
 */
#include "testsettings.h"

#include <QSettings>

TemporarySettingsHome::TemporarySettingsHome()
{
    // Whether the variable was set is kept apart from its value, so an unset variable is unset
    // again rather than left empty.
    m_hadOldHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

TemporarySettingsHome::~TemporarySettingsHome()
{
    if (m_hadOldHome)
        qputenv("XDG_CONFIG_HOME", m_oldHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}
