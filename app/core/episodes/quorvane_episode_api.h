#pragma once
// The service's episode guide: titles, plots, stills and running times of a
// series' episodes by content id and season, from the episode-guide host.
// Answers are kept for the life of the process; a failure is never kept.
#include "app_export.h"
#include "episode_meta.h"

#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class OutsideJsonClient;

class QV_APP_EXPORT QuorvaneEpisodeApi {
public:
    static constexpr const char *kUserAgent = "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like "
                                              "Gecko) Chrome/131.0 Mobile Safari/537.36";

    static QuorvaneEpisodeApi &instance();
    // Drops the process-wide client and its answers (tests).
    static void resetInstance();

    // Never fails: any failure is the empty answer (and is not kept).
    QCoro::Task<EpisodeMetaMap> episodeMeta(qint64 contentId, std::optional<qint64> season);

    // Reads a guide answer. Throws OutsideFetchError for a member of the
    // wrong kind; a non-object answer is the empty answer.
    static EpisodeMetaMap readGuide(const QJsonValue &answer);
    // The smaller TVmaze still of a full-size one: "/original_untouched/"
    // replaced by "/medium_landscape/" on TVmaze's image host; else none.
    static std::optional<QString> thumbOf(const QString &still);

    ~QuorvaneEpisodeApi();

private:
    QuorvaneEpisodeApi();

    OutsideJsonClient *m_client = nullptr;
    QHash<QString, EpisodeMetaMap> m_cache;
};

} // namespace qv
