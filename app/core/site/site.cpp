#include "site.h"

#include "log.h"

#include <QtCore/QUrl>

namespace qv::site {

namespace {

// The QUORVANE_SITE origin when it is set and well formed, else an empty text.
QString overrideOrigin()
{
    const QString raw = qEnvironmentVariable("QUORVANE_SITE").trimmed();
    if (raw.isEmpty())
        return {};
    const QUrl url(raw, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool valid = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && (url.path().isEmpty() || url.path() == QLatin1String("/"))
        && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
    if (!valid) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            log(u"site", QStringLiteral("QUORVANE_SITE ignored: not an origin"));
        }
        return {};
    }
    QUrl clean;
    clean.setScheme(scheme);
    clean.setHost(url.host());
    clean.setPort(url.port());
    return clean.toString(QUrl::FullyEncoded);
}

} // namespace

QString surface()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QString appHeaderValue() { return surface() + QLatin1Char('/') + QLatin1String(kAppVersion); }

QString origin()
{
    const QString over = overrideOrigin();
    if (!over.isEmpty())
        return over;
    return QStringLiteral("https://") + QLatin1String(kBuiltSiteHost);
}

QString siteHost() { return QUrl(origin()).host().toLower(); }

QString serviceBase() { return origin() + QStringLiteral("/svc"); }

QStringList alternateHosts() { return {QString::fromLatin1(kAlternateHost)}; }

} // namespace qv::site
