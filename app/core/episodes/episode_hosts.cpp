#include "episode_hosts.h"

#include "site.h"

namespace qv::episode_hosts {

QString guideOrigin()
{
    const QString over = site::originOverride("QUORVANE_GUIDE");
    return over.isEmpty() ? QStringLiteral("https://") + QLatin1String(QV_GUIDE_HOST) : over;
}

QString tvMazeOrigin()
{
    const QString over = site::originOverride("QUORVANE_TVMAZE");
    return over.isEmpty() ? QStringLiteral("https://") + QLatin1String(QV_TVMAZE_HOST) : over;
}

} // namespace qv::episode_hosts
