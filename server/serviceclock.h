#pragma once

#include <QString>
#include <QtGlobal>

// The one source of "now" for the service: token expiry, code expiry, quota months, command
// redelivery and the watching window all read it. Tests move it forward by writing a number of
// seconds into the offset file while the service runs, instead of waiting.
class ServiceClock
{
public:
    explicit ServiceClock(QString offsetFile = QString());

    qint64 nowMs() const;
    // "yyyy-MM" of the UTC month that contains the given moment.
    static QString monthOf(qint64 msSinceEpoch);

private:
    QString m_offsetFile;
};
