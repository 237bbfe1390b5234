#pragma once
// The Downloads list's data side: tasks grouped by title (a series' episodes
// under one header, each film on its own row), readable titles for groups
// without a stored one, and the rows of the list.
#include "app_export.h"
#include "download_queue.h"
#include "download_record.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qv {

struct QV_APP_EXPORT DownloadGroup {
    std::optional<qint64> contentId;
    QString title;
    bool series = false;
    std::optional<QString> posterUrl;
    QList<DownloadRecord> tasks;
    qint64 totalBytes = 0;
    int unfinished = 0;
};

struct QV_APP_EXPORT DownloadRow {
    enum Kind { header, single, child };
    Kind kind = single;
    int group = 0;              // index into the groups
    std::optional<DownloadRecord> task; // none for a header
};

// (season, episode) of a label written "S<1-2 digits>E<1-3 digits>", else none.
QV_APP_EXPORT std::optional<std::pair<int, int>> downloadEpisodeOrder(const std::optional<QString> &label);
// "<folder>/<file name>" of a task, or none when the task has no usable name
// or folder (see DownloadFiles::pathIn).
QV_APP_EXPORT std::optional<QString> downloadTaskPath(const DownloadRecord &task);

QV_APP_EXPORT QList<DownloadGroup> groupDownloads(const QList<DownloadRecord> &tasks,
                                                  const QHash<QString, DownloadMeta> &metadata);
QV_APP_EXPORT QString prettyDownloadTitle(const QString &fileName);
QV_APP_EXPORT QHash<QString, DownloadMeta> mergedDownloadMeta(const QList<DownloadRecord> &tasks,
                                                              const QHash<QString, DownloadMeta> &metas,
                                                              const QHash<QString, QString> &posters,
                                                              const QHash<QString, qint64> &sizes);
QV_APP_EXPORT QList<DownloadRow> flattenDownloadGroups(const QList<DownloadGroup> &groups,
                                                       const std::function<bool(const DownloadGroup &)> &isExpanded);

} // namespace qv
