#include "panel/portlistcache.h"

#include "connection/serialportenumerator.h"

#include <QElapsedTimer>

namespace {
struct Cache
{
    QStringList names;
    QElapsedTimer age;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}
} // namespace

QStringList PortListCache::names(int maxAgeMs)
{
    Cache &c = cache();
    if (!c.age.isValid() || c.age.elapsed() > maxAgeMs) {
        c.names = SerialPortEnumerator::availablePortNames();
        c.age.start();
    }
    return c.names;
}

void PortListCache::invalidate()
{
    cache().age.invalidate();
}
