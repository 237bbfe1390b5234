/*
 * Keeps the path and running number of the latest announcement. Both are updated before the signal
 * goes out, so a slot that reads the properties sees the values just announced.
 */
#include "catalogue_updates.h"

#include <memory>

namespace qv {

namespace {
std::unique_ptr<CatalogueUpdates> &catalogueUpdatesHolder()
{
    static std::unique_ptr<CatalogueUpdates> updates;
    return updates;
}
} // namespace

CatalogueUpdates &CatalogueUpdates::instance()
{
    auto &h = catalogueUpdatesHolder();
    if (!h)
        h.reset(new CatalogueUpdates());
    return *h;
}

void CatalogueUpdates::resetInstance() { catalogueUpdatesHolder().reset(); }

void CatalogueUpdates::announce(const QString &path)
{
    m_lastPath = path;
    ++m_sequence;
    Q_EMIT announced(m_lastPath, m_sequence);
}

} // namespace qv
