#include "catalogue_updates.h"

#include <memory>

namespace qv {

namespace {
std::unique_ptr<CatalogueUpdates> &holder()
{
    static std::unique_ptr<CatalogueUpdates> updates;
    return updates;
}
} // namespace

CatalogueUpdates &CatalogueUpdates::instance()
{
    auto &h = holder();
    if (!h)
        h.reset(new CatalogueUpdates());
    return *h;
}

void CatalogueUpdates::resetInstance() { holder().reset(); }

void CatalogueUpdates::announce(const QString &path)
{
    m_lastPath = path;
    ++m_sequence;
    Q_EMIT announced(m_lastPath, m_sequence);
}

} // namespace qv
