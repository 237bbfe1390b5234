/*
 * Builds the service's addresses from one origin, which is the built-in host over https unless an
 * environment variable replaces it. The variable is read at each call, so the API base, page links
 * and host check all follow its current value.
 */
#include "site.h"

#include "log.h"

#include <QtCore/QUrl>

namespace qv::site {

QString originOverride(const char *variable)
{
    const QString raw = qEnvironmentVariable(variable).trimmed();
    if (raw.isEmpty())
        return {};
    const QUrl url(raw, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool valid = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && (url.path().isEmpty() || url.path() == QLatin1String("/"))
        && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
    if (!valid) {
        static QStringList warned;
        const QString name = QString::fromLatin1(variable);
        if (!warned.contains(name)) {
            warned << name;
            log(u"site", name + QStringLiteral(" ignored: not an origin"));
        }
        return {};
    }
    // Rebuilt from its parts so that a trailing "/" is dropped; otherwise appending "/svc" would
    // give "//svc". Without a port, port() is -1 and setPort() leaves it out.
    QUrl clean;
    clean.setScheme(scheme);
    clean.setHost(url.host());
    clean.setPort(url.port());
    return clean.toString(QUrl::FullyEncoded);
}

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
    const QString over = originOverride("QUORVANE_SITE");
    if (!over.isEmpty())
        return over;
    return QStringLiteral("https://") + QLatin1String(kBuiltSiteHost);
}

QString siteHost() { return QUrl(origin()).host().toLower(); }

QString serviceBase() { return origin() + QStringLiteral("/svc"); }

QStringList alternateHosts() { return {QString::fromLatin1(kAlternateHost)}; }

std::optional<QString> pageLink(const QString &prefix, const QString &segment)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would act as path steps and lead
    // to another page.
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        return std::nullopt;
    return origin() + prefix + QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace qv::site
