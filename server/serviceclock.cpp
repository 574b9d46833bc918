/*
 * Gives the wall-clock time in milliseconds, optionally shifted by a number of seconds read from a
 * file, and formats UTC months.
 */
#include "serviceclock.h"

#include <QDateTime>
#include <QFile>

ServiceClock::ServiceClock(QString offsetFile)
    : m_offsetFile(std::move(offsetFile))
{
}

qint64 ServiceClock::nowMs() const
{
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_offsetFile.isEmpty())
        return now;
    // The file is read again on every call, so a change applies at once. A missing file or
    // unreadable number leaves the time unshifted.
    QFile file(m_offsetFile);
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 seconds = file.readAll().trimmed().toLongLong(&ok);
        if (ok)
            now += seconds * 1000;
    }
    return now;
}

QString ServiceClock::monthOf(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(QStringLiteral("yyyy-MM"));
}
