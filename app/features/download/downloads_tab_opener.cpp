/*
 * Keeps one process-wide callback together with the object that registered it. A later set
 * replaces both, and clear acts only for the current owner, so an outgoing owner cannot drop its
 * successor's opener.
 */
#include "downloads_tab_opener.h"

namespace qv {

namespace {
struct Hook {
    const QObject *owner = nullptr;
    DownloadsTabOpener::Opener opener;
};
Hook &hook()
{
    static Hook h;
    return h;
}
} // namespace

void DownloadsTabOpener::set(const QObject *owner, Opener opener)
{
    hook().owner = owner;
    hook().opener = std::move(opener);
}

void DownloadsTabOpener::clear(const QObject *owner)
{
    if (hook().owner != owner)
        return;
    hook().owner = nullptr;
    hook().opener = nullptr;
}

const QObject *DownloadsTabOpener::owner() { return hook().owner; }

bool DownloadsTabOpener::isSet() { return bool(hook().opener); }

bool DownloadsTabOpener::open()
{
    if (!hook().opener)
        return false;
    // Copy: the opener may replace the hook while it runs.
    const Opener opener = hook().opener;
    opener();
    return true;
}

} // namespace qv
