/*
 * Maps a fixed set of page names to URLs on an origin taken from the environment or the build.
 */
#include "help_links.h"

#include <QtCore/QtGlobal>

#ifndef QV_SITE_ORIGIN
#  define QV_SITE_ORIGIN "https://quorvane.app"
#endif

namespace HelpLinks {

QString siteOrigin()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_SITE");
    return fromEnvironment.isEmpty() ? QStringLiteral(QV_SITE_ORIGIN) : fromEnvironment;
}

QUrl urlFor(const QString &page, const QString &origin)
{
    QString path;
    if (page == QLatin1String("help"))
        path = QStringLiteral("/");
    else if (page == QLatin1String("privacy"))
        path = QStringLiteral("/privacy");
    else if (page == QLatin1String("terms"))
        path = QStringLiteral("/terms");
    else
        return {};

    QUrl base(origin, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        || base.host().isEmpty())
        return {};
    // Only scheme, host and port are taken over, so an origin ending in :8443/x?y gives
    // :8443/terms for "terms".
    QUrl url;
    url.setScheme(scheme);
    url.setHost(base.host());
    // port() is -1 when the origin names none, and setPort(-1) leaves it unset.
    url.setPort(base.port());
    url.setPath(path);
    return url;
}

} // namespace HelpLinks
