#include "settings/sessionfile.h"

#include "settings/panelfields.h"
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
// shows what the file holds (except where a field asks for its default).
SessionPanel readPanel(const QSettings &s)
{
    SessionPanel panel;
    ConnectionSettings &c = panel.connection;
    FormatSetting &f = panel.format;
    const ConnectionSettings defaultConnection;
    const FormatSetting defaultFormat;
    for (const PanelField &field : panelFields()) {
        if (!field.sessionKey)
            continue;
        const QVariant fallback =
            field.sessionDefault ? field.stored(defaultConnection, defaultFormat) : QVariant();
        field.load({c, f}, s.value(QLatin1String(field.sessionKey), fallback));
    }

    // Kept in a form of their own in session files.
    panel.sendList = s.value(QStringLiteral("SendList")).toStringList();
    f.LogSaveFlag = storedFlag(s.value(QStringLiteral("LogSaveFlag")));
    f.LogRotateTime = storedTime(s, QStringLiteral("LogRotateTime"));
    f.LogFont = storedFont(s);
    qCDebug(lcSettings) << "readFile font: " << f.LogFont;
    f.ResolvedLogFilePath = QStringLiteral("NULL");
    c.targetHosts = s.value(QStringLiteral("LastTargetHost")).toString().split(hostSeparator);
    c.targetHost = currentHostOf(c.targetHosts);
    return panel;
}

// Writes one panel's group; progress(step) marks the start of each block of keys.
void writePanel(QSettings &s, const SessionPanel &panel, const std::function<void(int)> &step)
{
    const ConnectionSettings &c = panel.connection;
    const FormatSetting &f = panel.format;

    for (const int block : {10, 20, 30, 50}) {
        step(block);
        for (const PanelField &field : panelFields()) {
            if (field.sessionKey && field.sessionBlock == block)
                s.setValue(QLatin1String(field.sessionKey), field.stored(c, f));
        }
    }
    s.setValue(QStringLiteral("SendList"), panel.sendList);
    s.setValue(QStringLiteral("LogFontFamily"), f.LogFont.family());
    s.setValue(QStringLiteral("LogFontSize"), f.LogFont.pointSize());
    s.setValue(QStringLiteral("LogFontWeight"), int(f.LogFont.weight()));
    s.setValue(QStringLiteral("LastTargetHost"), hostsToStore(c).join(hostSeparator));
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

    // Unbuffered: a buffered QSaveFile writes its buffer only while committing, and a failure
    // there (a full disk) does not stop the commit, which then replaces the earlier file with a
    // short one. Written straight through, a failed write makes the commit discard the copy.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || target.write(content) != content.size() ||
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
