/*
 * Maps AppSettings to and from a QSettings store opened under fixed organization and application
 * names. Panel fields come from the panelFields table, which supplies each entry's key, getter,
 * setter and conversion. Target hosts, the display font and the document lists are then handled by
 * hand after that loop. readAppSettings takes its fallbacks from a default-built AppSettings, and
 * saveAppSettings flushes with sync before reporting the store's status.
 */
#include "settings/appsettings.h"

#include "settings/panelfields.h"

#include <QSettings>

namespace {

// A family text may list fallbacks ("A, B"); the store keeps the first one only.
QString firstFontFamily(const QFont &font)
{
    // Example: the family "DejaVu Sans, Arial" is stored as "DejaVu Sans". split always yields at
    // least one part, so constFirst always has an element.
    return font.family().split(QLatin1Char(',')).constFirst().trimmed();
}

QFont storedFont(const QSettings &settings, const QFont &fallback)
{
    QFont font(
        settings.value(QStringLiteral("LastDisplayFontFamily"), fallback.family()).toString());
    const int pointSize =
        settings.value(QStringLiteral("LastDisplayFontSize"), fallback.pointSize()).toInt();
    // A stored size of 0 or below, such as the -1 that QFont reports for a pixel-sized font,
    // leaves the font at its own default size.
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

} // namespace

bool AppSettings::operator==(const AppSettings &o) const
{
    return connection == o.connection && format == o.format && RecentFiles == o.RecentFiles &&
           LastFile == o.LastFile && LastLogFile == o.LastLogFile &&
           LastDirectory == o.LastDirectory && SendList == o.SendList &&
           OpenLastConnection == o.OpenLastConnection && AutoReconnect == o.AutoReconnect;
}

QSettings openAppSettingsStore()
{
    return QSettings(appSettingsOrganization(), appSettingsApplication());
}

QString appSettingsOrganization()
{
    return QStringLiteral("MORVENT");
}

QString appSettingsApplication()
{
    return QStringLiteral("Veltrix");
}

AppSettings readAppSettings(const QSettings &s)
{
    AppSettings r;
    const AppSettings d;
    ConnectionSettings &c = r.connection;
    FormatSetting &f = r.format;
    for (const PanelField &field : panelFields()) {
        if (!field.lastUsedKey)
            continue;
        // With lastUsedDefault set, an absent key falls back to the default record's value in
        // stored form. Otherwise the fallback is an invalid QVariant, which the setter turns into
        // 0, false or an empty string.
        const QVariant fallback =
            field.lastUsedDefault ? field.stored(d.connection, d.format) : QVariant();
        field.load({c, f}, s.value(QLatin1String(field.lastUsedKey), fallback));
    }
    c.targetHost = s.value(QStringLiteral("LastTargetHost"), d.connection.targetHost).toString();
    c.targetHosts =
        s.value(QStringLiteral("LastTargetHosts"), d.connection.targetHosts).toStringList();
    f.LogFont = storedFont(s, d.format.LogFont);
    // This path is never read from the store; each read resets it to the same text the default
    // carries.
    f.ResolvedLogFilePath = QStringLiteral("NULL");

    r.RecentFiles = s.value(QStringLiteral("RecentFiles")).toStringList();
    r.LastFile = s.value(QStringLiteral("LastFile")).toString();
    r.LastLogFile = s.value(QStringLiteral("LastLogFile")).toString();
    r.LastDirectory = s.value(QStringLiteral("LastDirectory")).toString();
    r.SendList = s.value(QStringLiteral("SendList")).toStringList();
    // These two keys read as false when absent.
    r.OpenLastConnection = s.value(QStringLiteral("OpenLastConnection")).toBool();
    r.AutoReconnect = s.value(QStringLiteral("AutoReconnect")).toBool();
    return r;
}

void writeAppSettings(QSettings &s, const AppSettings &r)
{
    const ConnectionSettings &c = r.connection;
    const FormatSetting &f = r.format;
    for (const PanelField &field : panelFields()) {
        if (!field.lastUsedKey || (field.serialOnly && c.connMode != ConnSerial))
            continue;
        s.setValue(QLatin1String(field.lastUsedKey), field.stored(c, f));
    }
    s.setValue(QStringLiteral("LastTargetHost"), c.targetHost);
    s.setValue(QStringLiteral("LastTargetHosts"), c.targetHosts);
    s.setValue(QStringLiteral("LastDisplayFontFamily"), firstFontFamily(f.LogFont));
    s.setValue(QStringLiteral("LastDisplayFontSize"), f.LogFont.pointSize());

    s.setValue(QStringLiteral("RecentFiles"), r.RecentFiles);
    s.setValue(QStringLiteral("LastFile"), r.LastFile);
    s.setValue(QStringLiteral("LastLogFile"), r.LastLogFile);
    s.setValue(QStringLiteral("LastDirectory"), r.LastDirectory);
    s.setValue(QStringLiteral("SendList"), r.SendList);
}

AppSettings loadAppSettings()
{
    const QSettings settings(appSettingsOrganization(), appSettingsApplication());
    return readAppSettings(settings);
}

bool saveAppSettings(const AppSettings &record)
{
    QSettings settings(appSettingsOrganization(), appSettingsApplication());
    writeAppSettings(settings, record);
    // sync writes the pending changes now, so status reports this write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
