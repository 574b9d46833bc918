#include "panel/portlistcache.h"

QStringList PortListCache::names(int maxAgeMs)
{
    return SerialPortEnumerator::availablePortNames(maxAgeMs);
}

void PortListCache::invalidate()
{
    SerialPortEnumerator::invalidate();
}
