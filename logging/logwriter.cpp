#include "logging/logwriter.h"

#include "logging/logcategory.h"
#include "logging/lognaming.h"
#include "settings/formatsetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef VTX_VERSION_TEXT
#define VTX_VERSION_TEXT "0.0.0"
#endif
#ifndef VTX_BUILD_NUMBER_TEXT
#define VTX_BUILD_NUMBER_TEXT "0"
#endif

namespace {

// A time rotation is due once the clock has passed the rotation time by this much.
constexpr int RotationGraceMs = 200;
// No second rotation by size or time within this long of the last new file.
constexpr qint64 RotationGuardMs = 30 * 1000;
// A buffer's memory up to this size is kept for the next round; a larger one only while the
// traffic keeps filling at least half of it, so a flood does not pay for fresh pages on every
// flush and a quiet port gives the memory back.
constexpr qsizetype KeptCapacity = qsizetype(4) * 1024 * 1024;
// Past this much buffered text the writer asks for an early flush.
constexpr qsizetype FlushHintBytes = qsizetype(4) * 1024 * 1024;

QString stampText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss"));
}

QString cleanAbsolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool writeAll(QFile &file, const QByteArray &bytes)
{
    return bytes.isEmpty() || file.write(bytes) == bytes.size();
}

} // namespace

LogWriter::LogWriter(QObject *parent)
    : LogWriter(Clock(), parent)
{
}

LogWriter::LogWriter(Clock clock, QObject *parent)
    : QObject(parent)
{
    setClock(std::move(clock));
}

void LogWriter::setClock(Clock clock)
{
    if (clock)
        m_clock = std::move(clock);
    else
        m_clock = [] { return QDateTime::currentDateTime(); };
}

void LogWriter::setBufferLimit(qsizetype bytes)
{
    m_bufferLimit = qMax<qsizetype>(bytes, 1);
}

QString LogWriter::productName()
{
    return QStringLiteral("Veltrix");
}

QString LogWriter::versionText()
{
    return QStringLiteral("%1.%2").arg(QLatin1String(VTX_VERSION_TEXT),
                                       QLatin1String(VTX_BUILD_NUMBER_TEXT));
}

void LogWriter::append(QStringView text, const FormatSetting &format)
{
    if (!format.LogSaveFlag || text.isEmpty())
        return;
    if (m_full) {
        m_droppedChars += text.size();
        return;
    }

    const qsizetype used = m_buffer.size();
    const qsizetype room = m_encoder.requiredSpace(text.size());
    if (used + room > m_bufferLimit) {
        m_full = true;
        m_droppedChars += text.size();
        qCWarning(lcLog) << "LogWriter: log buffer full, dropping log text until the next flush; bytes:"
                   << used;
        return;
    }
    if (m_buffer.capacity() < used + room)
        m_buffer.reserve(qMin(qMax(used + room, 2 * m_buffer.capacity()), m_bufferLimit));
    // Encode straight into the buffer's spare room: no temporary per call, and the encoder
    // carries a surrogate pair split between two calls.
    m_buffer.resize(used + room);
    char *end = m_encoder.appendToBuffer(m_buffer.data() + used, text);
    m_buffer.truncate(end - m_buffer.constData());

    if (!m_flushWantedSent && m_buffer.size() > qMin(FlushHintBytes, m_bufferLimit / 8)) {
        m_flushWantedSent = true;
        emit flushWanted();
    }
}

void LogWriter::discardBuffer()
{
    resetBuffer();
}

void LogWriter::releaseBuffer()
{
    const qsizetype capacity = m_buffer.capacity();
    if (capacity > KeptCapacity && m_buffer.size() < capacity / 2)
        m_buffer = QByteArray();
    else
        m_buffer.resize(0);
}

void LogWriter::resetBuffer()
{
    releaseBuffer();
    m_encoder.resetState();
    m_droppedChars = 0;
    m_full = false;
    m_flushWantedSent = false;
}

bool LogWriter::fail(FormatSetting &format, const QString &message, QString *errorMessage)
{
    qCWarning(lcLog).noquote() << "LogWriter:" << message;
    format.LogSaveFlag = false;
    resetBuffer();
    if (errorMessage)
        *errorMessage = message;
    emit errorOccurred(message);
    return false;
}

bool LogWriter::flush(FormatSetting &format, const QString &portName,
                      const QString &connectionHeader, QString *errorMessage)
{
    if (!format.LogSaveFlag) {
        resetBuffer();
        return true;
    }

    const QDateTime now = m_clock();

    // "NULL" marks a panel that never worked out its file; writing a file of that name into
    // the working folder would hide the log from the user.
    if (format.ResolvedLogFilePath == QLatin1String("NULL"))
        format.ResolvedLogFilePath = expandLogFileName(format.LogFilePath, portName, now);

    QString path = format.ResolvedLogFilePath;
    if (path.size() < 3)
        return fail(format, tr("Please input correct log file name!"), errorMessage);

    const QFileInfo info(path);
    if (info.isDir())
        return fail(format, tr("Log path is a directory, not a file: %1").arg(path), errorMessage);

    bool timeRotationDue = false;
    const int rotationMs =
        format.LogRotateTime.isValid() ? format.LogRotateTime.msecsSinceStartOfDay() : 0;
    if (!format.LogRotateAtTime ||
        now.time().msecsSinceStartOfDay() <= rotationMs + RotationGraceMs) {
        m_timeRotationArmed = true;
    } else {
        // A new day re-arms the rotation even when no flush fell between midnight and the
        // rotation time (a rotation at 00:00 leaves only a 200 ms window for that).
        if (!m_timeRotationArmed && m_timeRotationDisarmedOn.isValid() &&
            now.date() > m_timeRotationDisarmedOn)
            m_timeRotationArmed = true;
        if (!info.exists()) {
            m_timeRotationArmed = false;
            m_timeRotationDisarmedOn = now.date();
        } else {
            timeRotationDue = m_timeRotationArmed;
        }
    }

    FileState state = FileState::Running;
    if (!info.exists()) {
        qCDebug(lcLog) << "Create log file as file does not exist. file:" << path;
        state = FileState::New;
    } else {
        const qint64 size = info.size();
        const bool sizeRotation = format.LogRotateAtSize && size > format.LogRotateSize;
        if (sizeRotation)
            qCDebug(lcLog) << "Rotate log file for file size:" << size;
        if (timeRotationDue)
            qCDebug(lcLog) << "Rotate log file for time";
        if (sizeRotation || timeRotationDue) {
            const qint64 sinceLast = m_lastRotation.isValid() ? m_lastRotation.msecsTo(now) : -1;
            if (sinceLast >= 0 && sinceLast <= RotationGuardMs) {
                qCDebug(lcLog) << "Keep current log file because it was rotated recently";
            } else {
                QString failure;
                if (!rotate(format, portName, now, timeRotationDue, &failure))
                    return fail(format, failure, errorMessage);
                path = format.ResolvedLogFilePath;
                state = QFileInfo::exists(path) ? FileState::Running : FileState::New;
            }
        }
    }

    if (!format.NeedHourTimeStamp)
        m_hourStampArmed = false;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        return fail(format, tr("Could not open log file '%1': %2").arg(path, file.errorString()),
                    errorMessage);
    }

    QByteArray lead;
    if (state == FileState::New) {
        m_lastRotation = now;
        lead = headerFor(path, connectionHeader, now);
    } else if (now.time().minute() == 0) {
        if (m_hourStampArmed) {
            // On a line of its own: the text after it would otherwise run on behind the time.
            lead = "\nCurrent Time: " + stampText(now).toUtf8() + '\n';
            m_hourStampArmed = false;
        }
    } else {
        m_hourStampArmed = true;
    }

    QByteArray lossNote;
    if (m_droppedChars > 0) {
        lossNote = tr("\n*** %1 characters of log text were dropped: the log buffer was full ***\n")
                       .arg(m_droppedChars)
                       .toUtf8();
    }

    bool written = writeAll(file, lead) && writeAll(file, m_buffer) && writeAll(file, lossNote);
    if (written) {
        written = file.flush();
        file.close();
        written = written && file.error() == QFileDevice::NoError;
    }
    if (!written) {
        // A full disk or a failing device: a short write is a failure, never a success.
        const QString reason = file.errorString();
        file.close();
        return fail(format, tr("Could not write log file '%1': %2").arg(path, reason),
                    errorMessage);
    }
    // The encoder keeps its state: half a surrogate pair still waits for its other half.
    releaseBuffer();
    m_droppedChars = 0;
    m_full = false;
    m_flushWantedSent = false;
    return true;
}

bool LogWriter::rotate(FormatSetting &format, const QString &portName, const QDateTime &now,
                       bool forTime, QString *failure)
{
    const QString next = expandLogFileName(format.LogFilePath, portName, now);
    if (next.size() < 3) {
        *failure = tr("Please input correct log file name!");
        return false;
    }

    const QString current = format.ResolvedLogFilePath;
    if (cleanAbsolutePath(current) == cleanAbsolutePath(next) && QFileInfo::exists(current)) {
        const QString archive = archiveName(current, now);
        QFile file(current);
        if (!file.rename(archive)) {
            *failure = tr("Could not rotate log file '%1': %2").arg(current, file.errorString());
            return false;
        }
        qCDebug(lcLog) << "Archive log file" << current << "to" << archive;
    }

    m_lastRotation = now;
    format.ResolvedLogFilePath = next;
    qCDebug(lcLog) << "Change log file to" << next;
    if (forTime) {
        m_timeRotationArmed = false;
        m_timeRotationDisarmedOn = now.date();
    }
    return true;
}

QString LogWriter::archiveName(const QString &path, const QDateTime &now) const
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    const QDir dir = info.dir();

    auto nameFor = [&](const QString &taken) {
        QString name = base + u'.' + stamp + taken;
        if (!suffix.isEmpty())
            name += u'.' + suffix;
        return dir.filePath(name);
    };

    QString candidate = nameFor(QString());
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = nameFor(QStringLiteral(".%1").arg(n));
    return candidate;
}

QByteArray LogWriter::headerFor(const QString &path, const QString &connectionHeader,
                                const QDateTime &now) const
{
    QString header;
    header += QStringLiteral("  Product: ") + productName() + u'\n';
    header += QStringLiteral("  Version: ") + versionText() + u'\n';
    header += QStringLiteral("File Name: ") + path + u'\n';
    header += QStringLiteral("Launch at: ") + stampText(now) + u'\n';
    header += connectionHeader;
    return header.toUtf8();
}
