#pragma once

// Records one port panel's traffic in a text file. The panel appends rendered log text as it
// arrives and asks for a flush from its save timer; each flush opens the file, starts a new one
// when the size or the time of day asks for it (archiving the old one), writes a header into a
// new file or an hourly time line into a running one, appends the buffered text and closes the
// file again. The file is never held open between flushes.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <functional>

struct FormatSetting;

class LogWriter : public QObject
{
    Q_OBJECT

public:
    // Where rotation, the hourly line, the header and the archive names take the time from.
    using Clock = std::function<QDateTime()>;

    // Text waiting for the next flush is capped so that a log that is not flushed (a stalled
    // save timer, a flood far beyond what the disk takes) cannot eat the machine's memory.
    static constexpr qsizetype DefaultBufferLimit = qsizetype(256) * 1024 * 1024;

    explicit LogWriter(QObject *parent = nullptr);
    explicit LogWriter(Clock clock, QObject *parent = nullptr);

    void setClock(Clock clock);

    // Adds text to the buffer while format.LogSaveFlag is set; otherwise drops it. Cheap: no
    // file access, amortised growth. Once the buffer is full, text is dropped until the next
    // flush, which records how much was lost in the file.
    void append(QStringView text, const FormatSetting &format);

    // Writes the buffer to format.ResolvedLogFilePath, rotating first when due. Returns true on
    // success or when logging is off. On failure: the message goes to *errorMessage (when
    // given), to the warning log and out through errorOccurred; format.LogSaveFlag is cleared
    // and the buffer is discarded.
    bool flush(FormatSetting &format, const QString &portName, const QString &connectionHeader,
               QString *errorMessage = nullptr);

    // Drops the buffered text without writing it.
    void discardBuffer();

    qsizetype pendingBytes() const { return m_buffer.size(); }
    // Characters dropped since the last flush because the buffer was full.
    qint64 droppedCharacters() const { return m_droppedChars; }

    void setBufferLimit(qsizetype bytes);
    qsizetype bufferLimit() const { return m_bufferLimit; }

    // "Veltrix" and "<version>.<build>" as the header shows them.
    static QString productName();
    static QString versionText();

signals:
    void errorOccurred(const QString &message);
    // The buffer holds more than a few megabytes (or an eighth of its limit) since the last
    // flush. A panel that flushes on this (queued) keeps its memory small under a flood and
    // never reaches the limit. Emitted once until the next flush.
    void flushWanted();

private:
    enum class FileState { New, Running };

    bool fail(FormatSetting &format, const QString &message, QString *errorMessage);
    bool rotate(FormatSetting &format, const QString &portName, const QDateTime &now, bool forTime,
                QString *failure);
    QString archiveName(const QString &path, const QDateTime &now) const;
    QByteArray headerFor(const QString &path, const QString &connectionHeader,
                         const QDateTime &now) const;
    void releaseBuffer();
    void resetBuffer();

    Clock m_clock;
    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    qsizetype m_bufferLimit = DefaultBufferLimit;
    qint64 m_droppedChars = 0;
    bool m_full = false;
    bool m_flushWantedSent = false;

    bool m_timeRotationArmed = true;
    QDate m_timeRotationDisarmedOn;
    bool m_hourStampArmed = true;
    QDateTime m_lastRotation;
};
