#include "circle_cache.h"

#include "app_storage.h"

namespace qv {

CircleCache &CircleCache::instance()
{
    static CircleCache cache;
    return cache;
}

void CircleCache::clear()
{
    if (std::optional<Prefs> prefs = AppStorage::prefs())
        prefs->remove(QString::fromLatin1(kKey));
}

} // namespace qv
