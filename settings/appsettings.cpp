#include "settings/appsettings.h"

#include <QSettings>

namespace {

// A port number kept as an unsigned value; only its low 16 bits name a port.
quint16 storedPort(const QSettings &settings, const QString &key, quint16 fallback)
{
    return static_cast<quint16>(settings.value(key, fallback).toUInt());
}

// A family text may list fallbacks ("A, B"); the store keeps the first one only.
QString firstFontFamily(const QFont &font)
{
    return font.family().split(QLatin1Char(',')).constFirst().trimmed();
}

QFont storedFont(const QSettings &settings, const QFont &fallback)
{
    QFont font(
        settings.value(QStringLiteral("LastDisplayFontFamily"), fallback.family()).toString());
    const int pointSize =
        settings.value(QStringLiteral("LastDisplayFontSize"), fallback.pointSize()).toInt();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

QColor storedColor(const QSettings &settings, const QString &key, const QColor &fallback)
{
    return QColor::fromString(settings.value(key, fallback.name()).toString());
}

} // namespace

bool AppSettings::operator==(const AppSettings &o) const
{
    return connection == o.connection && format == o.format && RecentFiles == o.RecentFiles &&
           LastFile == o.LastFile && LastLogFile == o.LastLogFile &&
           LastDirectory == o.LastDirectory && SendList == o.SendList &&
           OpenLastConnection == o.OpenLastConnection && AutoReconnect == o.AutoReconnect;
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

    c.connMode = s.value(QStringLiteral("LastConnMode"), d.connection.connMode).toInt();
    c.name = s.value(QStringLiteral("LastPortName"), d.connection.name).toString();
    c.baudRate = s.value(QStringLiteral("LastBaudrate"), d.connection.baudRate).toInt();
    c.dataBits = s.value(QStringLiteral("LastDatabits"), d.connection.dataBits).toInt();
    c.stopBits = s.value(QStringLiteral("LastStopbits"), d.connection.stopBits).toInt();
    c.parity = s.value(QStringLiteral("LastParity"), d.connection.parity).toInt();
    c.flowControl = s.value(QStringLiteral("LastFlowControl"), d.connection.flowControl).toInt();
    c.targetHost = s.value(QStringLiteral("LastTargetHost"), d.connection.targetHost).toString();
    c.targetHosts =
        s.value(QStringLiteral("LastTargetHosts"), d.connection.targetHosts).toStringList();
    c.targetPort = s.value(QStringLiteral("LastTargetPort"), d.connection.targetPort).toInt();
    c.udpLocalPort = storedPort(s, QStringLiteral("LastUdpLocalPort"), d.connection.udpLocalPort);
    c.udpServerPort =
        storedPort(s, QStringLiteral("LastUdpServerPort"), d.connection.udpServerPort);

    f.ReceiveMsgForamt =
        s.value(QStringLiteral("LastReceiveMessageFormat"), d.format.ReceiveMsgForamt).toInt();
    f.SendMsgFormat =
        s.value(QStringLiteral("LastSendMessageFormat"), d.format.SendMsgFormat).toInt();
    f.SendChecksum = s.value(QStringLiteral("LastSendChecksum"), d.format.SendChecksum).toInt();
    f.RxAutoFeedLine =
        s.value(QStringLiteral("LastRxAutoFeedLine"), d.format.RxAutoFeedLine).toBool();
    f.RxLineEndingMode =
        s.value(QStringLiteral("LastRxLineEndingMode"), d.format.RxLineEndingMode).toInt();
    f.TxAutoFeedLine =
        s.value(QStringLiteral("LastTxAutoFeedLine"), d.format.TxAutoFeedLine).toBool();
    f.TxLineEndingMode =
        s.value(QStringLiteral("LastTxLineEndingMode"), d.format.TxLineEndingMode).toInt();
    f.AutoFeedInterval =
        s.value(QStringLiteral("LastAutoFeedInterval"), d.format.AutoFeedInterval).toInt();
    f.SplitterLeft = s.value(QStringLiteral("LastSplitterLeft"), d.format.SplitterLeft).toInt();
    f.SplitterRight = s.value(QStringLiteral("LastSplitterRight"), d.format.SplitterRight).toInt();
    f.DisplaySendMsg = s.value(QStringLiteral("LastDisplaySendMsg")).toBool();
    f.DisplayMsgTime = s.value(QStringLiteral("LastDisplaySendTime")).toBool();
    f.RxTimeFormat =
        s.value(QStringLiteral("LastDisplayRxTimeFormat"), d.format.RxTimeFormat).toString();
    f.TxTimeFormat =
        s.value(QStringLiteral("LastDisplayTxTimeFormat"), d.format.TxTimeFormat).toString();
    f.LogSaveFlag = s.value(QStringLiteral("LastLogSaveFlag"), d.format.LogSaveFlag).toBool();
    f.LogFilePath = s.value(QStringLiteral("LastLogFilePath"), d.format.LogFilePath).toString();
    f.LogTimestampEnabled =
        s.value(QStringLiteral("LastLogTimestampEnabled"), d.format.LogTimestampEnabled).toBool();
    f.LogFileTime = s.value(QStringLiteral("LastLogTimestamp"), d.format.LogFileTime).toString();
    f.LogRotateAtSize =
        s.value(QStringLiteral("LastLogRotateAtSize"), d.format.LogRotateAtSize).toBool();
    f.LogRotateSize = s.value(QStringLiteral("LastLogRotateSize"), d.format.LogRotateSize).toInt();
    f.LogRotateAtTime =
        s.value(QStringLiteral("LastLogRotateAtTime"), d.format.LogRotateAtTime).toBool();
    f.LogRotateTime = s.value(QStringLiteral("LastLogRotateTime"), d.format.LogRotateTime).toTime();
    f.NeedHourTimeStamp =
        s.value(QStringLiteral("LastNeedHourTimeStamp"), d.format.NeedHourTimeStamp).toBool();
    f.DisplayBufferSize =
        s.value(QStringLiteral("LastDisplayBufferSize"), d.format.DisplayBufferSize).toInt();
    f.LogFont = storedFont(s, d.format.LogFont);
    f.FormatDisplayColor =
        s.value(QStringLiteral("LastFormatDisplayColor"), d.format.FormatDisplayColor).toBool();
    f.SendTextColor = storedColor(s, QStringLiteral("LastSendTextColor"), d.format.SendTextColor);
    f.ReceiveTextColor =
        storedColor(s, QStringLiteral("LastReceiveTextColor"), d.format.ReceiveTextColor);
    f.ResolvedLogFilePath = QStringLiteral("NULL");

    r.RecentFiles = s.value(QStringLiteral("RecentFiles")).toStringList();
    r.LastFile = s.value(QStringLiteral("LastFile")).toString();
    r.LastLogFile = s.value(QStringLiteral("LastLogFile")).toString();
    r.LastDirectory = s.value(QStringLiteral("LastDirectory")).toString();
    r.SendList = s.value(QStringLiteral("SendList")).toStringList();
    r.OpenLastConnection = s.value(QStringLiteral("OpenLastConnection")).toBool();
    r.AutoReconnect = s.value(QStringLiteral("AutoReconnect")).toBool();
    return r;
}

void writeAppSettings(QSettings &s, const AppSettings &r)
{
    const ConnectionSettings &c = r.connection;
    const FormatSetting &f = r.format;

    s.setValue(QStringLiteral("RecentFiles"), r.RecentFiles);
    s.setValue(QStringLiteral("LastFile"), r.LastFile);
    s.setValue(QStringLiteral("LastLogFile"), r.LastLogFile);
    s.setValue(QStringLiteral("LastConnMode"), c.connMode);
    s.setValue(QStringLiteral("LastPortName"), c.name);
    if (c.connMode == ConnSerial) {
        s.setValue(QStringLiteral("LastBaudrate"), c.baudRate);
        s.setValue(QStringLiteral("LastDatabits"), c.dataBits);
        s.setValue(QStringLiteral("LastStopbits"), c.stopBits);
        s.setValue(QStringLiteral("LastParity"), c.parity);
        s.setValue(QStringLiteral("LastFlowControl"), c.flowControl);
    }

    s.setValue(QStringLiteral("LastTargetHost"), c.targetHost);
    s.setValue(QStringLiteral("LastTargetHosts"), c.targetHosts);
    s.setValue(QStringLiteral("LastTargetPort"), c.targetPort);
    s.setValue(QStringLiteral("LastUdpLocalPort"), uint(c.udpLocalPort));
    s.setValue(QStringLiteral("LastUdpServerPort"), uint(c.udpServerPort));
    s.setValue(QStringLiteral("LastSendMessageFormat"), f.SendMsgFormat);
    s.setValue(QStringLiteral("LastSendChecksum"), f.SendChecksum);
    s.setValue(QStringLiteral("LastAutoFeedInterval"), f.AutoFeedInterval);
    s.setValue(QStringLiteral("LastSplitterLeft"), f.SplitterLeft);
    s.setValue(QStringLiteral("LastSplitterRight"), f.SplitterRight);
    s.setValue(QStringLiteral("LastRxAutoFeedLine"), f.RxAutoFeedLine);
    s.setValue(QStringLiteral("LastRxLineEndingMode"), f.RxLineEndingMode);
    s.setValue(QStringLiteral("LastDisplaySendMsg"), f.DisplaySendMsg);
    s.setValue(QStringLiteral("LastDisplaySendTime"), f.DisplayMsgTime);
    s.setValue(QStringLiteral("LastDisplayRxTimeFormat"), f.RxTimeFormat);
    s.setValue(QStringLiteral("LastDisplayTxTimeFormat"), f.TxTimeFormat);
    s.setValue(QStringLiteral("LastReceiveMessageFormat"), f.ReceiveMsgForamt);
    s.setValue(QStringLiteral("LastTxAutoFeedLine"), f.TxAutoFeedLine);
    s.setValue(QStringLiteral("LastTxLineEndingMode"), f.TxLineEndingMode);
    s.setValue(QStringLiteral("LastDisplayBufferSize"), f.DisplayBufferSize);

    s.setValue(QStringLiteral("LastDisplayFontFamily"), firstFontFamily(f.LogFont));
    s.setValue(QStringLiteral("LastDisplayFontSize"), f.LogFont.pointSize());
    s.setValue(QStringLiteral("LastFormatDisplayColor"), f.FormatDisplayColor);
    s.setValue(QStringLiteral("LastSendTextColor"), f.SendTextColor.name(QColor::HexRgb));
    s.setValue(QStringLiteral("LastReceiveTextColor"), f.ReceiveTextColor.name(QColor::HexRgb));

    s.setValue(QStringLiteral("LastDirectory"), r.LastDirectory);
    s.setValue(QStringLiteral("LastLogSaveFlag"), f.LogSaveFlag);
    s.setValue(QStringLiteral("LastLogFilePath"), f.LogFilePath);
    s.setValue(QStringLiteral("LastLogTimestampEnabled"), f.LogTimestampEnabled);
    s.setValue(QStringLiteral("LastLogTimestamp"), f.LogFileTime);
    s.setValue(QStringLiteral("LastLogRotateAtSize"), f.LogRotateAtSize);
    s.setValue(QStringLiteral("LastLogRotateSize"), f.LogRotateSize);
    s.setValue(QStringLiteral("LastLogRotateAtTime"), f.LogRotateAtTime);
    s.setValue(QStringLiteral("LastLogRotateTime"), f.LogRotateTime);
    s.setValue(QStringLiteral("LastNeedHourTimeStamp"), f.NeedHourTimeStamp);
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
    settings.sync();
    return settings.status() == QSettings::NoError;
}
