#pragma once
// Fixed values of this build that every request to the service carries: the
// web-site host, the origin and the API base, the surface and version sent in
// "X-Quorvane-App", and the User-Agent.
//
// The web-site host is a build setting (QV_SITE_HOST). For tests and for
// trying the client against a local service, the environment variable
// QUORVANE_SITE holds an origin such as "http://127.0.0.1:8787" that replaces
// it at run time.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

#ifndef QV_SITE_HOST
#define QV_SITE_HOST "quorvane.app"
#endif
#ifndef QV_SITE_ALT_HOST
#define QV_SITE_ALT_HOST "quorvane.tv"
#endif

namespace qv::site {

// The host of the service's web site as built, without any override.
inline constexpr const char *kBuiltSiteHost = QV_SITE_HOST;
// Hosts that also belong to the service (the same name under another
// top-level domain).
inline constexpr const char *kAlternateHost = QV_SITE_ALT_HOST;
inline constexpr const char *kAppVersion = "1.9.9+2555";
inline constexpr const char *kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0 Safari/537.36";

// "linux" on Linux builds, "macos" on macOS builds.
QV_APP_EXPORT QString surface();
// surface + "/" + version, e.g. "linux/1.9.9+2555".
QV_APP_EXPORT QString appHeaderValue();
// "https://" + the site host, or the QUORVANE_SITE origin when that is set and
// valid (an http or https URL with a host and no path, query or fragment).
QV_APP_EXPORT QString origin();
// The origin an environment variable names ("http(s)://host[:port]"), or an
// empty text when it is unset or not an origin (said once per variable).
QV_APP_EXPORT QString originOverride(const char *variable);
// The host of origin().
QV_APP_EXPORT QString siteHost();
// The service's API base: origin() + "/svc".
QV_APP_EXPORT QString serviceBase();
// Other hosts that are the service's own.
QV_APP_EXPORT QStringList alternateHosts();
// A link to a page of the web site: origin() + `prefix` (e.g. "/person/",
// "/@") + `segment` percent-encoded as one path segment, so that a "/", "#",
// "?" or blank in a name stays part of it. None for an empty segment, "."
// or "..".
QV_APP_EXPORT std::optional<QString> pageLink(const QString &prefix, const QString &segment);

} // namespace qv::site
