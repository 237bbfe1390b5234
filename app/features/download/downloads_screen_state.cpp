#include "downloads_screen_state.h"

#include "clock.h"
#include "download_feedback.h"
#include "download_manager.h"

#include <algorithm>

namespace qv {

DownloadsScreenState::DownloadsScreenState(QObject *parent)
    : QObject(parent)
    , m_poll(new ClockTimer(this))
{
    DownloadsScreenCount::add(1);
    connect(&DownloadManager::instance(), &DownloadManager::progress, this, &DownloadsScreenState::onProgress);
    connect(m_poll, &ClockTimer::timeout, this, &DownloadsScreenState::reload);
    m_poll->start(kPollMs);
    reload();
}

DownloadsScreenState::~DownloadsScreenState()
{
    *m_alive = false;
    DownloadsScreenCount::add(-1);
}

void DownloadsScreenState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_poll->start(kPollMs);
    else
        m_poll->stop();
    Q_EMIT activeChanged();
}

QString DownloadsScreenState::state() const
{
    if (m_loading)
        return QStringLiteral("loading");
    if (m_failed)
        return QStringLiteral("failed");
    if (m_tasks.isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

void DownloadsScreenState::onProgress(const DownloadProgress &event)
{
    if (event.status == DownloadStatus::complete || event.status == DownloadStatus::failed
        || event.status == DownloadStatus::enqueued)
        reload();
}

void DownloadsScreenState::reload()
{
    refresh();
}

void DownloadsScreenState::retryLoad()
{
    m_loading = true;
    m_failed = false;
    Q_EMIT changed();
    refresh();
}

QCoro::Task<> DownloadsScreenState::refresh()
{
    const std::shared_ptr<bool> alive = m_alive;
    QList<DownloadRecord> tasks;
    QHash<QString, DownloadMeta> merged;
    try {
        auto ready = DownloadManager::ensureReady();
        co_await ready;
        auto loading = DownloadManager::tasks();
        tasks = co_await loading;
        if (!*alive)
            co_return;
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const DownloadRecord &a, const DownloadRecord &b) { return a.createdAt > b.createdAt; });
        merged = mergedDownloadMeta(tasks, DownloadMetaStore::all(), DownloadManager::posters(), DownloadManager::sizes());
    } catch (...) {
        if (!*alive)
            co_return;
        if (!m_loading && !m_tasks.isEmpty())
            co_return;
        m_loading = false;
        m_failed = true;
        Q_EMIT changed();
        co_return;
    }
    if (!m_loading && !m_failed && tasks.size() == m_tasks.size() && merged.size() == m_meta.size()) {
        bool same = true;
        for (qsizetype i = 0; i < tasks.size() && same; ++i) {
            same = tasks[i].id == m_tasks[i].id && tasks[i].status == m_tasks[i].status
                && tasks[i].progress == m_tasks[i].progress;
        }
        if (same)
            co_return;
    }
    m_groups = groupDownloads(tasks, merged);
    seedFolds(m_groups);
    m_tasks = tasks;
    m_meta = merged;
    m_loading = false;
    m_failed = false;
    rebuildRows();
}

void DownloadsScreenState::seedFolds(const QList<DownloadGroup> &groups)
{
    for (const DownloadGroup &g : groups) {
        if (!g.contentId || g.tasks.size() < 2 || m_folds.contains(*g.contentId))
            continue;
        m_folds.insert(*g.contentId, g.unfinished > 0);
    }
}

bool DownloadsScreenState::isExpanded(const DownloadGroup &group) const
{
    if (group.contentId && m_folds.contains(*group.contentId))
        return m_folds.value(*group.contentId);
    return group.unfinished > 0;
}

void DownloadsScreenState::toggleGroup(int group)
{
    if (group < 0 || group >= m_groups.size() || !m_groups[group].contentId)
        return;
    m_folds.insert(*m_groups[group].contentId, !isExpanded(m_groups[group]));
    rebuildRows();
}

void DownloadsScreenState::rebuildRows()
{
    m_rows = flattenDownloadGroups(m_groups, [this](const DownloadGroup &g) { return isExpanded(g); });
    ++m_rebuilds;
    Q_EMIT changed();
}

QString DownloadsScreenState::statusText(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::enqueued:
        return QStringLiteral("Queued");
    case DownloadStatus::running:
        return QStringLiteral("Downloading");
    case DownloadStatus::complete:
        return QStringLiteral("Downloaded");
    case DownloadStatus::failed:
        return QStringLiteral("Failed");
    case DownloadStatus::canceled:
        return QStringLiteral("Canceled");
    case DownloadStatus::paused:
        return QStringLiteral("Paused");
    case DownloadStatus::undefined:
        break;
    }
    return QString();
}

QVariantList DownloadsScreenState::rows() const
{
    QVariantList out;
    for (const DownloadRow &row : m_rows) {
        const DownloadGroup &g = m_groups[row.group];
        QVariantMap m;
        m.insert(QStringLiteral("kind"), row.kind == DownloadRow::header ? QStringLiteral("header")
                                         : row.kind == DownloadRow::child ? QStringLiteral("child")
                                                                          : QStringLiteral("single"));
        m.insert(QStringLiteral("group"), row.group);
        m.insert(QStringLiteral("groupTitle"), g.title);
        if (row.kind == DownloadRow::header) {
            m.insert(QStringLiteral("name"), g.title);
            m.insert(QStringLiteral("status"), QStringLiteral("%1 files").arg(g.tasks.size()));
            m.insert(QStringLiteral("expanded"), isExpanded(g));
        } else {
            const DownloadRecord &t = *row.task;
            m.insert(QStringLiteral("id"), t.id);
            m.insert(QStringLiteral("name"), t.fileName.value_or(QStringLiteral("Download")));
            m.insert(QStringLiteral("status"), statusText(t.status));
            m.insert(QStringLiteral("progress"), t.progress);
            m.insert(QStringLiteral("canPause"), t.status == DownloadStatus::running);
            m.insert(QStringLiteral("canResume"), t.status == DownloadStatus::paused);
        }
        out.append(m);
    }
    return out;
}

void DownloadsScreenState::pause(const QString &id)
{
    command(id, false);
}

void DownloadsScreenState::resume(const QString &id)
{
    command(id, true);
}

void DownloadsScreenState::command(const QString &id, bool resume)
{
    [](QString taskId, bool resuming, std::shared_ptr<bool> alive, DownloadsScreenState *self) -> QCoro::Task<> {
        try {
            if (resuming) {
                auto step = DownloadManager::resume(taskId);
                co_await step;
            } else {
                auto step = DownloadManager::pause(taskId);
                co_await step;
            }
            if (*alive)
                self->reload();
        } catch (...) {
        }
    }(id, resume, m_alive, this);
}

} // namespace qv
