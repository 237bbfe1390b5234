/*
 * Picks the trailer origin at each call, from the environment if that holds a bare http or https
 * origin, otherwise from the build setting.
 */
#include "trailer_origin.h"

#include <QtCore/QUrl>

#ifndef QV_TRAILER_ORIGIN
#define QV_TRAILER_ORIGIN "https://www.youtube.com"
#endif

namespace qv {

QString trailerOrigin()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_TRAILER").trimmed();
    if (!fromEnvironment.isEmpty()) {
        const QUrl url(fromEnvironment, QUrl::StrictMode);
        const bool origin = url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https")
                            && !url.host().isEmpty() && (url.path().isEmpty() || url.path() == u"/")
                            && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
        if (origin)
            return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemovePath).toString();
    }
    return QStringLiteral(QV_TRAILER_ORIGIN);
}

} // namespace qv
