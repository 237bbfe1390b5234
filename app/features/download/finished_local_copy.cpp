/*
 * Turns download records into something the player can open. localCopyAmong groups the tasks,
 * picks one from the content's group and hands it to localCopyOfTask, which fills in path, title
 * and size and asks localEpisodeRun for the neighbouring episodes. finishedLocalCopy feeds that
 * chain with the manager's tasks and merged metadata, unless a replacement lookup is installed.
 */
#include "finished_local_copy.h"

#include "desktop_download_engine.h"
#include "download_groups.h"
#include "download_manager.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace qv {

namespace {

// An empty function in the slot means that finishedLocalCopy runs its own search.
LocalCopyLookup &localCopyLookupSlot()
{
    static LocalCopyLookup slot;
    return slot;
}

// An unknown id gives a default-constructed DownloadMeta, so callers need no check and fall back
// through its empty optionals.
DownloadMeta localCopyMetaOf(const QHash<QString, DownloadMeta> &metadata, const QString &taskId)
{
    return metadata.value(taskId);
}

} // namespace

LocalCopy localCopyOfTask(qint64 contentId, const DownloadRecord &task, const QList<DownloadGroup> &groups,
                      const QHash<QString, DownloadMeta> &metadata)
{
    const DownloadMeta meta = localCopyMetaOf(metadata, task.id);
    const QString fileName = task.fileName.value_or(QString());
    LocalCopy copy;
    // A task without a usable path still yields a copy, with an empty path. localCopyAmong rules
    // this out by asking finishedDownloadFile first.
    copy.path = downloadTaskPath(task).value_or(QString());
    copy.run = localEpisodeRun(task, groups, metadata);
    if (!copy.run) {
        // The episode label wins over the season label. Title "Show" with label "E2" gives "Show ·
        // E2"; without a title the file name stands alone and the label is dropped.
        const std::optional<QString> label = meta.episodeLabel ? meta.episodeLabel : meta.seasonLabel;
        if (!meta.title)
            copy.title = fileName;
        else
            copy.title = label ? *meta.title + QStringLiteral(" · ") + *label : *meta.title;
        copy.isSeries = meta.series;
    } else {
        // With a run the title names only the series, because each episode in the run carries its
        // own label.
        copy.title = meta.title.value_or(prettyDownloadTitle(fileName));
        copy.isSeries = true;
    }
    copy.expectedBytes = meta.bytes.value_or(0);
    copy.posterUrl = meta.poster.value_or(QString());
    copy.contentId = contentId;
    return copy;
}

// The finished episodes of the task's series group in season and episode
// order, with the task's place among them; none when it is not one of them.
std::optional<LocalEpisodeRun> localEpisodeRun(const DownloadRecord &task, const QList<DownloadGroup> &groups,
                                            const QHash<QString, DownloadMeta> &metadata)
{
    // The group is found by the task's id among its members, so no content id is needed here.
    const auto group = std::find_if(groups.cbegin(), groups.cend(), [&](const DownloadGroup &g) {
        return std::any_of(g.tasks.cbegin(), g.tasks.cend(), [&](const DownloadRecord &t) { return t.id == task.id; });
    });
    if (group == groups.cend() || !group->series)
        return std::nullopt;
    struct Kept {
        std::pair<int, int> order;
        QString id;
        LocalEpisode episode;
    };
    QList<Kept> kept;
    for (const DownloadRecord &t : group->tasks) {
        const std::optional<QString> label = localCopyMetaOf(metadata, t.id).episodeLabel;
        const auto order = downloadEpisodeOrder(label);
        const std::optional<QString> path = downloadTaskPath(t);
        // Both dereferences below depend on this test: an order must imply a label, and a path
        // must imply a file name.
        if (t.status != DownloadStatus::complete || !path || !order)
            continue;
        kept.append({*order, t.id, LocalEpisode{*label, *path, *t.fileName}});
    }
    // Pairs compare season first, then episode, so (1, 10) comes before (2, 1). The stable sort
    // keeps two downloads of the same episode in their group order.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.order < b.order; });
    LocalEpisodeRun run;
    std::optional<int> index;
    for (const Kept &k : kept) {
        // Read before the append, so the size equals the task's own position: with two episodes
        // already added the index is 2.
        if (k.id == task.id)
            index = int(run.episodes.size());
        run.episodes.append(k.episode);
    }
    if (!index)
        return std::nullopt;
    run.index = *index;
    return run;
}

// Status alone is not enough, since a completed file can be moved or deleted later; isFile also
// rejects a folder at that path.
std::optional<QString> finishedDownloadFile(const DownloadRecord &task)
{
    const std::optional<QString> path = downloadTaskPath(task);
    if (task.status != DownloadStatus::complete || !path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}

std::optional<LocalCopy> localCopyAmong(qint64 contentId, std::optional<qint64> episodeIndex,
                                        std::optional<QString> episodeLabel,
                                        const QHash<QString, DownloadMeta> &metadata,
                                        std::optional<QString> seasonKey, const QList<DownloadRecord> &tasks)
{
    const QList<DownloadGroup> groups = groupDownloads(tasks, metadata);
    const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                    [&](const DownloadGroup &g) { return g.contentId == contentId; });
    if (group == groups.cend())
        return std::nullopt;
    // A request that names no episode is for a film. A series is refused because nothing says
    // which of its episodes is meant.
    if (!seasonKey && !episodeIndex && !episodeLabel) {
        if (group->series)
            return std::nullopt;
        // Unlike the episode search below, this one walks past unfinished or missing files to a
        // later task.
        for (const DownloadRecord &t : group->tasks) {
            if (finishedDownloadFile(t))
                return localCopyOfTask(contentId, t, groups, metadata);
        }
        return std::nullopt;
    }
    // Only season key and index are matched. A request with just a label, or with only one of the
    // two, ends with no copy.
    if (seasonKey && episodeIndex) {
        for (const DownloadRecord &t : group->tasks) {
            const std::optional<LocalEpisodeIdentity> identity =
                localEpisodeIdentity(localCopyMetaOf(metadata, t.id).episodeLabel);
            if (!identity || identity->seasonKey != *seasonKey || identity->episode != *episodeIndex)
                continue;
            // The first matching download decides alone.
            if (!finishedDownloadFile(t))
                return std::nullopt;
            return localCopyOfTask(contentId, t, groups, metadata);
        }
    }
    return std::nullopt;
}

void setFinishedLocalCopyLookup(LocalCopyLookup lookup)
{
    localCopyLookupSlot() = std::move(lookup);
}

QCoro::Task<std::optional<LocalCopy>> finishedLocalCopy(qint64 contentId, std::optional<qint64> episodeIndex,
                                                        std::optional<QString> episodeLabel,
                                                        std::optional<QString> seasonKey)
{
    try {
        // The local copy keeps the function object alive across the await, even if the slot is
        // replaced meanwhile.
        LocalCopyLookup lookup = localCopyLookupSlot();
        if (lookup) {
            auto find = lookup(contentId, episodeIndex, episodeLabel, seasonKey);
            std::optional<LocalCopy> found = co_await find;
            co_return found;
        }
        auto ready = DownloadManager::ensureReady();
        co_await ready;
        auto listing = DownloadManager::tasks();
        QList<DownloadRecord> tasks = co_await listing;
        const QHash<QString, DownloadMeta> metas = DownloadMetaStore::all();
        const QHash<QString, qint64> sizes = DownloadManager::sizes();
        const QHash<QString, QString> posters = DownloadManager::posters();
        // localCopyAmong takes the first match and does not sort, so the newest-first order is set
        // here, before grouping. Equal creation times keep the manager's order.
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const DownloadRecord &a, const DownloadRecord &b) { return a.createdAt > b.createdAt; });
        const QHash<QString, DownloadMeta> merged = mergedDownloadMeta(tasks, metas, posters, sizes);
        co_return localCopyAmong(contentId, episodeIndex, episodeLabel, merged, seasonKey, tasks);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace qv
