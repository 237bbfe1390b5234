/*
 * Sends links through one process-wide opener, falling back to the desktop's own handler while the
 * stored function is empty.
 */
#include "url_opener.h"

#include <QtGui/QDesktopServices>

namespace qv {

namespace {
UrlOpener &installedUrlOpener()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

bool openExternalUrl(const QUrl &url)
{
    const UrlOpener &opener = installedUrlOpener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void setUrlOpener(UrlOpener opener) { installedUrlOpener() = std::move(opener); }

} // namespace qv
