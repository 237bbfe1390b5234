#include "download_manager.h"

#include "log.h"

namespace qv {

std::optional<SharedResult<bool>> &DownloadManager::pending()
{
    static std::optional<SharedResult<bool>> shared;
    return shared;
}

QCoro::Task<> DownloadManager::ensureReady()
{
    if (!pending()) {
        pending() = SharedResult<bool>();
        // Detached: it settles the shared result whatever happens.
        start(*pending());
    }
    SharedResult<bool> shared = *pending();
    co_await shared;
}

QCoro::Task<> DownloadManager::start(SharedResult<bool> done)
{
    try {
        // The transfer engine, the queue and its preferences load here once
        // the downloads feature has them; until then there is nothing to
        // re-attach and the queue is empty.
        done.resolve(true);
    } catch (...) {
        log(u"download", QStringLiteral("start failed"));
        done.reject(std::current_exception());
    }
    co_return;
}

int DownloadManager::unfinishedCount()
{
    return 0;
}

void DownloadManager::resetForTest()
{
    pending().reset();
}

} // namespace qv
