/*
 * Counts the unfinished downloads for QML and keeps the number fresh by polling. Each recount asks
 * the download manager for its tasks, publishes the number if it changed, and then decides whether
 * to arm the timer for the next one. C++ and QML share one instance.
 */
#include "download_count.h"

#include "clock.h"
#include "download_manager.h"

#include <QtQml/QQmlEngine>

namespace qv {

DownloadCount &DownloadCount::instance()
{
    static DownloadCount *count = new DownloadCount;
    return *count;
}

// The object is the same one C++ uses, so the QML engine must not delete it when it shuts down.
DownloadCount *DownloadCount::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

bool DownloadCount::repollPending() const
{
    return m_repoll && m_repoll->isActive();
}

QCoro::Task<> DownloadCount::refresh()
{
    try {
        auto ready = DownloadManager::ensureReady();
        co_await ready;
        auto loading = DownloadManager::tasks();
        const QList<DownloadRecord> tasks = co_await loading;
        int n = 0;
        for (const DownloadRecord &r : tasks) {
            n += r.status == DownloadStatus::enqueued || r.status == DownloadStatus::running
                         || r.status == DownloadStatus::paused
                     ? 1
                     : 0;
        }
        setCount(n);
    } catch (...) {
        // The count stays as it was.
    }
    // This also runs after a failed recount, so one error does not end the polling. The timer is
    // single-shot and is armed after the recount, so the 3 seconds run from its end.
    DownloadCount &self = instance();
    if (self.m_repoll)
        self.m_repoll->stop();
    // With no listener or a count of 0 the polling stops, and it takes another call of refresh to
    // start it again.
    if (self.m_count > 0 && self.receivers(SIGNAL(countChanged())) > 0) {
        if (!self.m_repoll) {
            self.m_repoll = new ClockTimer(&self);
            self.m_repoll->setSingleShot(true);
            connect(self.m_repoll, &ClockTimer::timeout, &self, [] { instance().refresh(); });
        }
        self.m_repoll->start(kRepollMs);
    }
}

void DownloadCount::requestRefresh()
{
    refresh();
}

// 99 gives "99", 100 gives "99+"; accessibleText keeps the exact number.
QString DownloadCount::badgeText(int count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString DownloadCount::accessibleText(int count)
{
    return (count == 1 ? QStringLiteral("1 download") : QStringLiteral("%1 downloads").arg(count))
         + QStringLiteral(" in progress");
}

void DownloadCount::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT countChanged();
}

} // namespace qv
