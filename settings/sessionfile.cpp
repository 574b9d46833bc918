#include "settings/sessionfile.h"

#include "settings/settingslogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QString hostSeparator = QStringLiteral("-||-");

QString tr(const char *text)
{
    return QCoreApplication::translate("SessionFile", text);
}

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// Older files hold the logging switch as a number, files written by QSettings as true/false.
bool storedFlag(const QVariant &value)
{
    bool isNumber = false;
    const int number = value.toString().trimmed().toInt(&isNumber);
    return isNumber ? number != 0 : value.toBool();
}

// The stored list runs from the oldest host to the most recent one; the last real entry is the
// host the panel used when the document was saved.
QString currentHostOf(const QStringList &hosts)
{
    for (auto it = hosts.crbegin(); it != hosts.crend(); ++it) {
        if (!it->isEmpty())
            return *it;
    }
    return QString();
}

// Keeps the current host recoverable: the list is stored with it as the last entry.
QStringList hostsToStore(const ConnectionSettings &connection)
{
    QStringList hosts = connection.targetHosts;
    const QString &current = connection.targetHost;
    if (!current.isEmpty() && (hosts.isEmpty() || hosts.constLast() != current)) {
        hosts.removeAll(current);
        hosts.append(current);
    }
    return hosts;
}

QFont storedFont(const QSettings &s)
{
    QFont font(s.value(QStringLiteral("LogFontFamily")).toString());
    const int pointSize = s.value(QStringLiteral("LogFontSize")).toInt();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    const int weight = s.value(QStringLiteral("LogFontWeight")).toInt();
    if (weight >= 1 && weight <= 1000)
        font.setWeight(QFont::Weight(weight));
    font.setItalic(false);
    return font;
}

QTime storedTime(const QSettings &s, const QString &key)
{
    const QTime time = s.value(key).toTime();
    return time.isValid() ? time : QTime(0, 0);
}

// Missing keys read as zero, false or empty rather than the record's defaults, so that a panel
// shows what the file holds.
SessionPanel readPanel(const QSettings &s)
{
    SessionPanel panel;
    ConnectionSettings &c = panel.connection;
    FormatSetting &f = panel.format;

    c.name = s.value(QStringLiteral("PortName")).toString();
    c.baudRate = s.value(QStringLiteral("BaudRate")).toInt();
    c.dataBits = s.value(QStringLiteral("DataBits")).toInt();
    c.stopBits = s.value(QStringLiteral("StopBits")).toInt();
    c.parity = s.value(QStringLiteral("Parity")).toInt();
    c.flowControl = s.value(QStringLiteral("FlowControl")).toInt();

    f.ReceiveMsgForamt = s.value(QStringLiteral("ReceiveMsgForamt")).toInt();
    f.RxAutoFeedLine = s.value(QStringLiteral("RxAutoFeedLine")).toBool();
    f.RxLineEndingMode = s.value(QStringLiteral("RxLineEndingMode")).toInt();
    f.SplitterLeft = s.value(QStringLiteral("SplitterLeft")).toInt();
    f.SplitterRight = s.value(QStringLiteral("SplitterRight")).toInt();
    f.AutoFeedInterval = s.value(QStringLiteral("AutoFeedInterval")).toInt();
    f.DisplaySendMsg = s.value(QStringLiteral("DisplaySendMsg")).toBool();
    f.DisplayMsgTime = s.value(QStringLiteral("DisplayMsgTime")).toBool();
    f.RxTimeFormat = s.value(QStringLiteral("RxTimeFormat")).toString();
    f.TxTimeFormat = s.value(QStringLiteral("TxTimeFormat")).toString();
    f.SendMsgFormat = s.value(QStringLiteral("SendMsgFormat")).toInt();
    f.AutoSend = s.value(QStringLiteral("AutoSend")).toBool();
    f.SendInterval = s.value(QStringLiteral("SendInterval")).toInt();
    f.SendTimeUnit = s.value(QStringLiteral("SendTimeUnit")).toInt();
    f.SupportComment = s.value(QStringLiteral("SupportComment")).toBool();
    f.FormatSend = s.value(QStringLiteral("FormatSend")).toBool();
    f.SendChecksum = s.value(QStringLiteral("SendChecksum")).toInt();
    f.TxAutoFeedLine = s.value(QStringLiteral("TxAutoFeedLine")).toBool();
    f.TxLineEndingMode = s.value(QStringLiteral("TxLineEndingMode")).toInt();
    panel.sendList = s.value(QStringLiteral("SendList")).toStringList();

    f.LogSaveFlag = storedFlag(s.value(QStringLiteral("LogSaveFlag")));
    f.LogFilePath =
        s.value(QStringLiteral("LogFilePath"), FormatSetting::defaultLogFilePattern()).toString();
    f.LogTimestampEnabled = s.value(QStringLiteral("LogTimestampEnabled")).toBool();
    f.LogFileTime = s.value(QStringLiteral("LogFileTime")).toString();
    f.LogRotateAtSize = s.value(QStringLiteral("LogRotateAtSize")).toBool();
    f.LogRotateSize = s.value(QStringLiteral("LogRotateSize")).toInt();
    f.LogRotateAtTime = s.value(QStringLiteral("LogRotateAtTime")).toBool();
    f.LogRotateTime = storedTime(s, QStringLiteral("LogRotateTime"));
    f.NeedHourTimeStamp = s.value(QStringLiteral("NeedHourTimeStamp")).toBool();

    f.DisplayBufferSize = s.value(QStringLiteral("DisplayBufferSize")).toInt();
    f.LogFont = storedFont(s);
    qCDebug(lcSettings) << "readFile font: " << f.LogFont;
    f.FormatDisplayColor = s.value(QStringLiteral("FormatDisplayColor")).toBool();
    f.SendTextColor = QColor::fromString(s.value(QStringLiteral("SendTextColor")).toString());
    f.ReceiveTextColor = QColor::fromString(s.value(QStringLiteral("ReceiveTextColor")).toString());
    f.ResolvedLogFilePath = QStringLiteral("NULL");

    c.targetHosts = s.value(QStringLiteral("LastTargetHost")).toString().split(hostSeparator);
    c.targetHost = currentHostOf(c.targetHosts);
    c.targetPort = s.value(QStringLiteral("LastTargetPort")).toInt();
    c.udpLocalPort = static_cast<quint16>(s.value(QStringLiteral("UdpLocalPort")).toUInt());
    c.udpServerPort =
        static_cast<quint16>(s.value(QStringLiteral("UdpServerPort"), 60000).toUInt());
    c.connMode = s.value(QStringLiteral("ConnMode")).toInt();
    return panel;
}

// Writes one panel's group; progress(step) marks the start of each block of keys.
void writePanel(QSettings &s, const SessionPanel &panel, const std::function<void(int)> &step)
{
    const ConnectionSettings &c = panel.connection;
    const FormatSetting &f = panel.format;

    step(10);
    s.setValue(QStringLiteral("PortName"), c.name);
    s.setValue(QStringLiteral("BaudRate"), c.baudRate);
    s.setValue(QStringLiteral("DataBits"), c.dataBits);
    s.setValue(QStringLiteral("StopBits"), c.stopBits);
    s.setValue(QStringLiteral("Parity"), c.parity);
    s.setValue(QStringLiteral("FlowControl"), c.flowControl);

    step(20);
    s.setValue(QStringLiteral("ReceiveMsgForamt"), f.ReceiveMsgForamt);
    s.setValue(QStringLiteral("RxAutoFeedLine"), f.RxAutoFeedLine);
    s.setValue(QStringLiteral("RxLineEndingMode"), f.RxLineEndingMode);
    s.setValue(QStringLiteral("SplitterLeft"), f.SplitterLeft);
    s.setValue(QStringLiteral("SplitterRight"), f.SplitterRight);
    s.setValue(QStringLiteral("AutoFeedInterval"), f.AutoFeedInterval);
    s.setValue(QStringLiteral("DisplaySendMsg"), f.DisplaySendMsg);
    s.setValue(QStringLiteral("DisplayMsgTime"), f.DisplayMsgTime);
    s.setValue(QStringLiteral("RxTimeFormat"), f.RxTimeFormat);
    s.setValue(QStringLiteral("TxTimeFormat"), f.TxTimeFormat);
    s.setValue(QStringLiteral("SendMsgFormat"), f.SendMsgFormat);
    s.setValue(QStringLiteral("AutoSend"), f.AutoSend);
    s.setValue(QStringLiteral("SendInterval"), f.SendInterval);
    s.setValue(QStringLiteral("SendTimeUnit"), f.SendTimeUnit);
    s.setValue(QStringLiteral("SupportComment"), f.SupportComment);
    s.setValue(QStringLiteral("FormatSend"), f.FormatSend);
    s.setValue(QStringLiteral("SendChecksum"), f.SendChecksum);
    s.setValue(QStringLiteral("TxAutoFeedLine"), f.TxAutoFeedLine);
    s.setValue(QStringLiteral("TxLineEndingMode"), f.TxLineEndingMode);
    s.setValue(QStringLiteral("SendList"), panel.sendList);

    step(30);
    s.setValue(QStringLiteral("LogSaveFlag"), f.LogSaveFlag);
    s.setValue(QStringLiteral("LogFilePath"), f.LogFilePath);
    s.setValue(QStringLiteral("LogTimestampEnabled"), f.LogTimestampEnabled);
    s.setValue(QStringLiteral("LogFileTime"), f.LogFileTime);
    s.setValue(QStringLiteral("LogRotateAtSize"), f.LogRotateAtSize);
    s.setValue(QStringLiteral("LogRotateSize"), f.LogRotateSize);
    s.setValue(QStringLiteral("LogRotateAtTime"), f.LogRotateAtTime);
    s.setValue(QStringLiteral("LogRotateTime"), f.LogRotateTime);
    s.setValue(QStringLiteral("NeedHourTimeStamp"), f.NeedHourTimeStamp);

    step(50);
    s.setValue(QStringLiteral("DisplayBufferSize"), f.DisplayBufferSize);
    s.setValue(QStringLiteral("LogFontFamily"), f.LogFont.family());
    s.setValue(QStringLiteral("LogFontSize"), f.LogFont.pointSize());
    s.setValue(QStringLiteral("LogFontWeight"), int(f.LogFont.weight()));
    s.setValue(QStringLiteral("FormatDisplayColor"), f.FormatDisplayColor);
    s.setValue(QStringLiteral("SendTextColor"), f.SendTextColor.name(QColor::HexRgb));
    s.setValue(QStringLiteral("ReceiveTextColor"), f.ReceiveTextColor.name(QColor::HexRgb));
    s.setValue(QStringLiteral("LastTargetHost"), hostsToStore(c).join(hostSeparator));
    s.setValue(QStringLiteral("LastTargetPort"), c.targetPort);
    s.setValue(QStringLiteral("UdpLocalPort"), uint(c.udpLocalPort));
    s.setValue(QStringLiteral("UdpServerPort"), uint(c.udpServerPort));
    s.setValue(QStringLiteral("ConnMode"), c.connMode);
}

bool isSessionDocument(const QSettings &s)
{
    return s.contains(QStringLiteral("PortNumber")) || s.contains(QStringLiteral("ColumnNumber")) ||
           s.contains(QStringLiteral("QuickView")) || s.childGroups().contains(QStringLiteral("0"));
}

} // namespace

bool readSessionFile(const QString &path, SessionDocument &document, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        qCWarning(lcSettings) << "readSettingFile: file not found:" << path;
        setError(error, tr("File not found: %1").arg(path));
        return false;
    }
    if (!info.isFile()) {
        setError(error, tr("%1 is not a file.").arg(path));
        return false;
    }

    // QSettings keeps parsed files in a process-wide cache and reports a format error only on
    // the first parse; reading a private copy makes every open judge the file afresh.
    QTemporaryDir scratch;
    const QString copyPath = scratch.filePath(QStringLiteral("session.vtx"));
    QFile source(path);
    if (!scratch.isValid() || !source.copy(copyPath)) {
        const QString reason = scratch.isValid() ? source.errorString() : scratch.errorString();
        qCWarning(lcSettings) << "readSettingFile: cannot read" << path << reason;
        setError(error, tr("Cannot read %1: %2").arg(path, reason));
        return false;
    }

    QSettings s(copyPath, QSettings::IniFormat);
    if (s.status() != QSettings::NoError || !isSessionDocument(s)) {
        qCWarning(lcSettings) << "readSettingFile: not a session document:" << path;
        setError(error, tr("%1 is not a Veltrix session file.").arg(path));
        return false;
    }

    SessionDocument read;
    const int requested = s.value(QStringLiteral("PortNumber"), 1).toInt();
    const int panelCount = qBound(1, requested, SessionDocument::MaxPanels);
    read.columnCount =
        qBound(1, s.value(QStringLiteral("ColumnNumber"), 1).toInt(), SessionDocument::MaxColumns);
    read.quickView = s.value(QStringLiteral("QuickView"), requested < 2).toBool();

    read.panels.reserve(panelCount);
    for (int i = 0; i < panelCount; ++i) {
        s.beginGroup(QString::number(i));
        read.panels.append(readPanel(s));
        s.endGroup();
    }

    document = read;
    return true;
}

bool writeSessionFile(const QString &path, const SessionDocument &document, QString *error,
                      const SessionSaveProgress &progress)
{
    qCDebug(lcSettings) << "writeFile: fileName = " << path;
    auto report = [&progress](int done) {
        if (progress)
            progress(done, 100);
    };
    report(0);

    // QSettings writes only to a file of its own; the text it produces is then put in place with
    // QSaveFile, which replaces the target in one step and tells whether that worked.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        qCWarning(lcSettings) << "writeFile: no scratch folder:" << scratch.errorString();
        setError(error, tr("Cannot save %1: %2").arg(path, scratch.errorString()));
        return false;
    }
    const QString scratchPath = scratch.filePath(QStringLiteral("session.vtx"));
    {
        QSettings s(scratchPath, QSettings::IniFormat);
        qCDebug(lcSettings) << "write settings to file >>";
        const int n = int(document.panels.size());
        s.setValue(QStringLiteral("PortNumber"), QString::number(n));
        s.setValue(QStringLiteral("ColumnNumber"), QString::number(document.columnCount));
        s.setValue(QStringLiteral("QuickView"), document.quickView);
        for (int i = 0; i < n; ++i) {
            const auto step = [&](int part) { report(100 * i / n + part / n); };
            s.beginGroup(QString::number(i));
            writePanel(s, document.panels.at(i), step);
            s.endGroup();
            step(100);
        }
        s.sync();
        if (s.status() != QSettings::NoError) {
            qCWarning(lcSettings) << "writeFile: Write FAILED! cannot compose" << path;
            setError(error, tr("Cannot save %1.").arg(path));
            return false;
        }
    }

    QFile composed(scratchPath);
    if (!composed.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings) << "writeFile: Write FAILED!" << composed.errorString();
        setError(error, tr("Cannot save %1: %2").arg(path, composed.errorString()));
        return false;
    }
    const QByteArray content = composed.readAll();
    composed.close();

    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size() ||
        !target.commit()) {
        qCWarning(lcSettings) << "writeFile: Write FAILED!" << path << target.errorString();
        setError(error, tr("Cannot save %1: %2").arg(path, target.errorString()));
        return false;
    }
    if (QFileInfo(path).size() != content.size()) {
        qCWarning(lcSettings) << "writeFile: Write FAILED! size differs after saving" << path;
        setError(error, tr("Cannot save %1: the file was not replaced.").arg(path));
        return false;
    }

    report(100);
    qCDebug(lcSettings) << "writeFile: Write Success!";
    return true;
}
