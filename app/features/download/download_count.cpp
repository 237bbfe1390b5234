#include "download_count.h"

#include "download_manager.h"

#include <QtQml/QQmlEngine>

namespace qv {

DownloadCount &DownloadCount::instance()
{
    static DownloadCount *count = new DownloadCount;
    return *count;
}

DownloadCount *DownloadCount::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QCoro::Task<> DownloadCount::refresh()
{
    try {
        co_await DownloadManager::ensureReady();
        setCount(DownloadManager::unfinishedCount());
    } catch (...) {
        // Errors are ignored: the badge keeps its last number.
    }
}

void DownloadCount::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT countChanged();
}

} // namespace qv
