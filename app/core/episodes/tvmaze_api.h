#pragma once
// The public TVmaze API as the fallback episode guide: the show is found by
// the series' title, then its episode list is read. Answers are kept per
// title (trimmed, lower-cased) for the life of the process; a failure is
// never kept.
#include "app_export.h"
#include "episode_meta.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class OutsideJsonClient;

class QV_APP_EXPORT TvMazeApi {
public:
    static constexpr const char *kUserAgent = "quorvane-app/1.0";

    static TvMazeApi &instance();
    // Drops the process-wide client and its answers (tests).
    static void resetInstance();

    // Never fails: a blank title or any failure is the empty answer.
    QCoro::Task<EpisodeMetaMap> episodeMeta(QString title);

    // The show of a search answer that best matches the title: an exact name
    // scores 10, a name that begins with the title (or the other way round)
    // 5, plus the smaller of 1 and weight / 100. None when nothing scores at
    // least 5 or the two best scores are equal. Throws OutsideFetchError for
    // members of the wrong kind.
    static std::optional<QJsonObject> choose(const QJsonArray &answer, const QString &title);
    // Lower case, accents folded, apostrophes dropped, other runs of
    // characters outside a-z and 0-9 made one space, trimmed.
    static QString normalise(const QString &title);
    // Plain text of an HTML summary; none when nothing is left.
    static std::optional<QString> stripHtml(const std::optional<QString> &html);
    // Reads an episode list. Throws OutsideFetchError for members of the
    // wrong kind.
    static EpisodeMetaMap readEpisodes(const QJsonValue &answer);

    ~TvMazeApi();

private:
    TvMazeApi();
    QCoro::Task<EpisodeMetaMap> lookUp(QString title);

    OutsideJsonClient *m_client = nullptr;
    QHash<QString, EpisodeMetaMap> m_cache;
};

} // namespace qv
