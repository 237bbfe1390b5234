#pragma once
// The pages of the service's web site that the Help menu opens.
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace HelpLinks {

// The web site's origin: QUORVANE_SITE when set, else the build's setting.
QString siteOrigin();

// "help" -> "/", "privacy" -> "/privacy", "terms" -> "/terms" on `origin`.
// An empty URL for an unknown page or an origin that is not http(s).
QUrl urlFor(const QString &page, const QString &origin = siteOrigin());

} // namespace HelpLinks
