/*
 * Gets the episode guide of a content id, optionally for one season, and caches the maps it reads.
 * episodeMeta() tries the cache, then builds the address, fetches through its client and passes
 * the answer to readGuide(). A failure on that path becomes an empty map that is not cached, so
 * the next call asks again, whereas a valid answer without episodes is cached as empty.
 */
#include "quorvane_episode_api.h"

#include "episode_hosts.h"
#include "episode_json.h"
#include "outside_json_client.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <memory>

namespace qv {

namespace {

std::unique_ptr<QuorvaneEpisodeApi> &guideApiSlot()
{
    static std::unique_ptr<QuorvaneEpisodeApi> api;
    return api;
}

} // namespace

QuorvaneEpisodeApi &QuorvaneEpisodeApi::instance()
{
    auto &slot = guideApiSlot();
    if (!slot)
        slot.reset(new QuorvaneEpisodeApi());
    return *slot;
}

void QuorvaneEpisodeApi::resetInstance() { guideApiSlot().reset(); }

QuorvaneEpisodeApi::QuorvaneEpisodeApi() : m_client(new OutsideJsonClient(QByteArray(kUserAgent))) {}

// Deferred rather than immediate, since a request of this client may still be in progress when the
// api is dropped.
QuorvaneEpisodeApi::~QuorvaneEpisodeApi() { m_client->deleteLater(); }

std::optional<QString> QuorvaneEpisodeApi::thumbOf(const QString &still)
{
    static const QString marker = QStringLiteral("/original_untouched/");
    if (!still.contains(QLatin1String(episode_hosts::kTvMazeImageHost)) || !still.contains(marker))
        return std::nullopt;
    QString thumb = still;
    // Only the first marker is replaced: "/original_untouched/1/2.jpg" becomes
    // "/medium_landscape/1/2.jpg". The check above ensures that indexOf() finds it.
    thumb.replace(thumb.indexOf(marker), marker.size(), QStringLiteral("/medium_landscape/"));
    return thumb;
}

EpisodeMetaMap QuorvaneEpisodeApi::readGuide(const QJsonValue &answer)
{
    EpisodeMetaMap map;
    if (!answer.isObject())
        return map;
    const QJsonValue episodes = answer.toObject().value(u"episodes");
    if (episodes.isUndefined() || episodes.isNull())
        return map;
    // An absent or null list means nothing is known, but another kind of value rejects the whole
    // answer.
    if (!episodes.isArray())
        throw OutsideFetchError(QStringLiteral("\"episodes\" is not a list"));
    for (const QJsonValue &element : episodes.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        const std::optional<qint64> season = episode_json::integer(o, u"season_number");
        const std::optional<qint64> number = episode_json::integer(o, u"episode_number");
        EpisodeMeta meta;
        meta.title = episode_json::text(o, u"title").value_or(QString()).trimmed();
        meta.overview = episode_json::text(o, u"overview").value_or(QString()).trimmed();
        meta.still = episode_json::text(o, u"still");
        meta.thumb = meta.still ? thumbOf(*meta.still) : std::nullopt;
        meta.durationSeconds = episode_json::integer(o, u"duration_seconds");
        // Tested after the other members are read, so a member of the wrong kind throws even in an
        // element that would be passed over for lacking a number.
        if (!season || !number)
            continue;
        meta.season = *season;
        meta.number = *number;
        // When two elements name the same season and episode, the later one replaces the earlier.
        map.insert(episodeMetaKey(*season, *number), meta);
    }
    return map;
}

QCoro::Task<EpisodeMetaMap> QuorvaneEpisodeApi::episodeMeta(qint64 contentId, std::optional<qint64> season)
{
    // A request without a season has its own key, "42:" beside "42:1", because it also asks a
    // different address.
    const QString key = QString::number(contentId) + u':' + (season ? QString::number(*season) : QString());
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return *it;
    QString address = episode_hosts::guideOrigin() + QStringLiteral("/contents/%1/episode-guide").arg(contentId);
    if (season)
        address += QStringLiteral("?season=%1").arg(*season);
    OutsideJsonClient *client = m_client;
    try {
        auto fetching = client->getJson(QUrl(address));
        const QJsonValue answer = co_await fetching;
        EpisodeMetaMap map = readGuide(answer);
        // Stored through instance() and not through this object, which resetInstance() may have
        // destroyed during the wait.
        instance().m_cache.insert(key, map);
        co_return map;
    } catch (...) {
        co_return EpisodeMetaMap();
    }
}

} // namespace qv
