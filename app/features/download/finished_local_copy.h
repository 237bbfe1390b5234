#pragma once
// The finished, still existing downloaded file of a film or of one episode,
// for the rows that play a local copy before they stream.
#include "app_export.h"
#include "download_queue.h"
#include "download_groups.h"
#include "download_record.h"
#include "local_episode_run.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

struct QV_APP_EXPORT LocalCopy {
    QString title;
    QString path;
    std::optional<LocalEpisodeRun> run;
    bool isSeries = false;
    qint64 expectedBytes = 0;
    qint64 contentId = 0;
    QString posterUrl;
};

// Answers the copy, or none; any error answers none. Looks through the
// downloads (newest first) with localCopyAmong.
QV_APP_EXPORT QCoro::Task<std::optional<LocalCopy>> finishedLocalCopy(qint64 contentId,
                                                                       std::optional<qint64> episodeIndex,
                                                                       std::optional<QString> episodeLabel,
                                                                       std::optional<QString> seasonKey);

// The lookup over given downloads: without season key, episode index and
// label, the first finished, still existing file of a film's group (a series
// gives none); with a season key and an episode index, the first download of
// that local episode decides alone (its copy when finished and on disk).
QV_APP_EXPORT std::optional<LocalCopy> localCopyAmong(qint64 contentId, std::optional<qint64> episodeIndex,
                                                      std::optional<QString> episodeLabel,
                                                      const QHash<QString, DownloadMeta> &metadata,
                                                      std::optional<QString> seasonKey,
                                                      const QList<DownloadRecord> &tasks);
// The finished episodes of the task's series group in season and episode
// order, with the task's place among them; none when the task is not one of
// them (not finished, no episode label, no usable path) or not in a series.
QV_APP_EXPORT std::optional<LocalEpisodeRun> localEpisodeRun(const DownloadRecord &task,
                                                            const QList<DownloadGroup> &groups,
                                                            const QHash<QString, DownloadMeta> &metadata);
// What the player opens for a task's file: its path, its title, and for a
// series episode the run of finished episodes it belongs to. Play on the
// Downloads screen and Continue watching both build their copy here.
QV_APP_EXPORT LocalCopy localCopyOfTask(qint64 contentId, const DownloadRecord &task,
                                        const QList<DownloadGroup> &groups,
                                        const QHash<QString, DownloadMeta> &metadata);
// The full path of a complete task whose file exists, else none.
QV_APP_EXPORT std::optional<QString> finishedDownloadFile(const DownloadRecord &task);

// Replaces the lookup (tests); nullptr restores it.
using LocalCopyLookup = std::function<QCoro::Task<std::optional<LocalCopy>>(
    qint64 contentId, std::optional<qint64> episodeIndex, std::optional<QString> episodeLabel,
    std::optional<QString> seasonKey)>;
QV_APP_EXPORT void setFinishedLocalCopyLookup(LocalCopyLookup lookup);

} // namespace qv
