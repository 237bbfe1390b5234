/*
 * Derives the display values of an episode and finds its entry in a lookup answer. Entries are
 * found by key text alone, so a map has to be filled under episodeMetaKey() for episodeMetaFor()
 * to see them.
 */
#include "episode_meta.h"

#include "episode_label.h"

#include <cmath>

namespace qv {

bool EpisodeMeta::hasStill() const
{
    const std::optional<QString> url = stillUrl();
    return url && (url->startsWith(QLatin1String("http://")) || url->startsWith(QLatin1String("https://")));
}

std::optional<QString> EpisodeMeta::runtimeLabel() const
{
    if (!durationSeconds || *durationSeconds <= 0)
        return std::nullopt;
    // Rounding comes before the hours are split off, so 3599 seconds become 60 minutes and read
    // "1h" rather than "60m".
    const qint64 minutes = qint64(std::llround(double(*durationSeconds) / 60.0));
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QStringLiteral("%1h").arg(hours);
    return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

QString episodeMetaKey(qint64 season, qint64 episode)
{
    return QString::number(season) + u':' + QString::number(episode);
}

std::optional<EpisodeMeta> episodeMetaFor(const EpisodeMetaMap &meta, const QString &label, int index,
                                          std::optional<qint64> season)
{
    if (meta.isEmpty())
        return std::nullopt;
    // The label outranks the place in the list. "S02E05" at index 0 looks up "2:5" first; if that
    // is unknown and the season is 2, the place gives "2:1".
    if (const std::optional<EpisodeLabel> parsed = parseEpisodeLabel(label)) {
        const auto it = meta.constFind(episodeMetaKey(parsed->season, parsed->episode));
        if (it != meta.constEnd())
            return *it;
    }
    if (season) {
        const auto it = meta.constFind(episodeMetaKey(*season, index + 1));
        if (it != meta.constEnd())
            return *it;
    }
    return std::nullopt;
}

} // namespace qv
