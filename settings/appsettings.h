#pragma once

#include "connection/connectionsettings.h"
#include "settings/formatsetting.h"

#include <QString>
#include <QStringList>

class QSettings;

// The last-used values remembered between runs: panel 0's connection, format and send list, the
// documents and folders the user worked with, and two switches. A plain value, copied whole.
struct AppSettings
{
    ConnectionSettings connection;
    FormatSetting format;
    QStringList RecentFiles;
    QString LastFile;
    QString LastLogFile;
    QString LastDirectory;
    QStringList SendList;
    bool OpenLastConnection = false;
    bool AutoReconnect = false;

    bool operator==(const AppSettings &o) const;
    bool operator!=(const AppSettings &o) const { return !(*this == o); }
};

// Every settings store of the program is opened under this organization and application.
QString appSettingsOrganization(); // "MORVENT"
QString appSettingsApplication();  // "Veltrix"
// The program's settings store, under that organization and application.
QSettings openAppSettingsStore();

// Starts from the defaults and reads every last-used key; absent keys keep their defaults.
AppSettings readAppSettings(const QSettings &settings);

// Writes the last-used keys. The serial line keys are written only for a serial connection, so a
// network panel leaves the stored serial values for the next time a serial port is used.
// "OpenLastConnection" and "AutoReconnect" are not written here: their actions store them when
// toggled.
void writeAppSettings(QSettings &settings, const AppSettings &record);

// The same, on the per-user store opened for this one operation. saveAppSettings returns whether
// the store was written.
AppSettings loadAppSettings();
bool saveAppSettings(const AppSettings &record);
