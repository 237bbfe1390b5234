#pragma once
// The one way the client hands a link to the system to open outside it (the
// browser, or the application that handles the scheme). Tests replace the
// opener to see what would have been opened.
#include "app_export.h"

#include <QtCore/QUrl>

#include <functional>

namespace qv {

// Answers whether the system took the link.
using UrlOpener = std::function<bool(const QUrl &)>;

// Opens the link through the installed opener (QDesktopServices by default).
QV_APP_EXPORT bool openExternalUrl(const QUrl &url);
// Installs an opener for the process; an empty one restores the default.
QV_APP_EXPORT void setUrlOpener(UrlOpener opener);

} // namespace qv
