#pragma once
// The finished, still existing downloaded file of a film or of one episode,
// for the rows that play a local copy before they stream.
#include "app_export.h"
#include "local_episode_run.h"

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

// Answers the copy, or none; any error answers none. Until the download
// engine keeps finished files, there are none.
QV_APP_EXPORT QCoro::Task<std::optional<LocalCopy>> finishedLocalCopy(qint64 contentId,
                                                                       std::optional<qint64> episodeIndex,
                                                                       std::optional<QString> episodeLabel,
                                                                       std::optional<QString> seasonKey);

// Replaces the lookup (tests); nullptr restores it.
using LocalCopyLookup = std::function<QCoro::Task<std::optional<LocalCopy>>(
    qint64 contentId, std::optional<qint64> episodeIndex, std::optional<QString> episodeLabel,
    std::optional<QString> seasonKey)>;
QV_APP_EXPORT void setFinishedLocalCopyLookup(LocalCopyLookup lookup);

} // namespace qv
