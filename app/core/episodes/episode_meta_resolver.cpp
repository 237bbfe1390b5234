/*
 * Keeps one shared result per distinct request. The first caller for a key stores a pending result
 * and starts lookUp(); others with that key await the same result, finished or not. A failed
 * lookup ends as an empty answer, which is kept like any other until resetInstance() drops the
 * resolver.
 */
#include "episode_meta_resolver.h"

#include "quorvane_episode_api.h"
#include "tvmaze_api.h"

#include <memory>

namespace qv {

namespace {

std::unique_ptr<EpisodeMetaResolver> &episodeResolverSlot()
{
    static std::unique_ptr<EpisodeMetaResolver> resolver;
    return resolver;
}

} // namespace

EpisodeMetaResolver &EpisodeMetaResolver::instance()
{
    auto &slot = episodeResolverSlot();
    if (!slot)
        slot.reset(new EpisodeMetaResolver());
    return *slot;
}

void EpisodeMetaResolver::resetInstance() { episodeResolverSlot().reset(); }

QString EpisodeMetaResolver::keyOf(std::optional<qint64> contentId, std::optional<qint64> season,
                                   const QString &title)
{
    // The bars stay even when a part is absent, so content id 5 without a season ("5||x") and
    // season 5 without a content id ("|5|x") do not collide.
    return (contentId ? QString::number(*contentId) : QString()) + u'|'
        + (season ? QString::number(*season) : QString()) + u'|' + title.trimmed().toLower();
}

QCoro::Task<EpisodeMetaMap> EpisodeMetaResolver::resolve(std::optional<qint64> contentId,
                                                         std::optional<qint64> season, QString title)
{
    const QString key = keyOf(contentId, season, title);
    SharedResult<EpisodeMetaMap> result;
    if (auto it = m_answers.constFind(key); it != m_answers.constEnd()) {
        result = *it;
    } else {
        // Stored before the lookup starts, so a caller arriving while it is suspended finds the
        // pending entry and sends no second request.
        m_answers.insert(key, result);
        lookUp(contentId, season, title, result);
    }
    const EpisodeMetaMap answer = co_await result;
    co_return answer;
}

void EpisodeMetaResolver::prefetch(std::optional<qint64> contentId, std::optional<qint64> season, QString title)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // owner.
    resolve(contentId, season, std::move(title));
}

QCoro::Task<> EpisodeMetaResolver::lookUp(std::optional<qint64> contentId, std::optional<qint64> season,
                                          QString title, SharedResult<EpisodeMetaMap> result)
{
    EpisodeMetaMap answer;
    try {
        if (contentId) {
            auto guiding = QuorvaneEpisodeApi::instance().episodeMeta(*contentId, season);
            answer = co_await guiding;
        }
        // The guide's api reports its own failures as an empty map, so a failed guide request
        // leads to the title search too, as does an absent content id.
        if (answer.isEmpty()) {
            auto searching = TvMazeApi::instance().episodeMeta(title);
            answer = co_await searching;
        }
    } catch (...) {
        answer.clear();
    }
    // Placed after the catch so that it runs on failure as well; otherwise the callers awaiting
    // this result would never resume.
    result.resolve(answer);
}

} // namespace qv
