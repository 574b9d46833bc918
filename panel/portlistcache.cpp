/*
 * Forwards to SerialPortEnumerator's shared listing, capping the allowed age at its default
 * maximum.
 */
#include "panel/portlistcache.h"

QStringList PortListCache::names(int pollIntervalMs)
{
    return SerialPortEnumerator::availablePortNames(
        qMin(pollIntervalMs, SerialPortEnumerator::DefaultMaxAgeMs));
}

void PortListCache::invalidate()
{
    SerialPortEnumerator::invalidate();
}
