#pragma once
// Chooses where a series' episode metadata comes from: the service's episode
// guide for the content id and season first, TVmaze by the title when that
// has nothing. Each distinct (content id, season, title) is looked up once
// per run: callers asking while the lookup runs share it, later callers get
// its answer, an empty one included.
#include "app_export.h"
#include "episode_meta.h"
#include "shared_result.h"

#include <QtCore/QHash>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT EpisodeMetaResolver {
public:
    static EpisodeMetaResolver &instance();
    // Drops the process-wide resolver and its answers (tests).
    static void resetInstance();

    // Never fails.
    QCoro::Task<EpisodeMetaMap> resolve(std::optional<qint64> contentId, std::optional<qint64> season,
                                        QString title);
    // Starts resolve and drops its answer (warming the cache).
    void prefetch(std::optional<qint64> contentId, std::optional<qint64> season, QString title);

    // "<contentId>|<season>|<title trimmed and lower-cased>", absent parts empty.
    static QString keyOf(std::optional<qint64> contentId, std::optional<qint64> season, const QString &title);

private:
    EpisodeMetaResolver() = default;
    static QCoro::Task<> lookUp(std::optional<qint64> contentId, std::optional<qint64> season, QString title,
                                SharedResult<EpisodeMetaMap> result);

    QHash<QString, SharedResult<EpisodeMetaMap>> m_answers;
};

} // namespace qv
