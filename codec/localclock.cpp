#include "codec/localclock.h"

#include <QTimeZone>

#include <limits>

namespace {

// The offset holds from checkedAt until validUntil (both milliseconds since the epoch).
struct CachedOffset
{
    qint64 checkedAt = std::numeric_limits<qint64>::max();
    qint64 validUntil = std::numeric_limits<qint64>::min();
    int seconds = 0;
};

// Long enough to make the lookup rare, short enough to follow a change of the zone setting.
constexpr qint64 RecheckMs = 1000;

} // namespace

QDateTime LocalClock::at(qint64 ms)
{
    // Stamps are made on the GUI thread; the cache is still kept per thread to be safe anywhere.
    thread_local CachedOffset cached;
    if (ms < cached.checkedAt || ms >= cached.validUntil) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        if (!local.isValid())
            return local;
        cached.seconds = local.offsetFromUtc();
        cached.checkedAt = ms;
        cached.validUntil = ms + RecheckMs;
        const QTimeZone zone = QTimeZone::systemTimeZone();
        if (zone.hasTransitions()) {
            const QTimeZone::OffsetData next = zone.nextTransition(local);
            if (next.atUtc.isValid())
                cached.validUntil = qMin(cached.validUntil, next.atUtc.toMSecsSinceEpoch());
        }
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, cached.seconds);
}

QDateTime LocalClock::now()
{
    return at(QDateTime::currentMSecsSinceEpoch());
}
