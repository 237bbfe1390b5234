/*
 * Fetches a title's stream catalogue, or the episodes of one season variant, by GET on a shared
 * path prefix and hands the answer to the record readers; failures of either step reach the
 * awaiting caller as exceptions.
 */
#include "premium_stream_api.h"

#include "api_client.h"
#include "content_api.h"

namespace qv {

namespace {

QString cataloguePath(qint64 contentId)
{
    return QStringLiteral("/api/premium/stream/") + apiPathSegment(contentId);
}

} // namespace

QCoro::Task<StreamCatalogue> PremiumStreamApi::catalogue(qint64 contentId)
{
    co_return StreamCatalogue::fromJson(co_await api().getJson(cataloguePath(contentId)));
}

QCoro::Task<QList<StreamEpisode>> PremiumStreamApi::episodes(qint64 contentId, QString seasonKey)
{
    const QString path = cataloguePath(contentId) + QStringLiteral("/season/") + apiPathSegment(seasonKey);
    co_return readEpisodesAnswer(co_await api().getJson(path));
}

} // namespace qv
