/*
 * Finds which release to play when moving to another season: it narrows the catalogue to that
 * season, looks for an exact match of resolution and codec, and falls back to a ranking of labels.
 */
#include "season_encode.h"

#include "stream_option.h"

namespace qv {

namespace {

int encodeRank(const QString &label)
{
    const std::optional<QString> r = parseResolution(label);
    const std::optional<QString> c = parseCodec(label);
    const bool is720 = r == QLatin1String("720p");
    if (is720 && c == QLatin1String("h264"))
        return 0;
    if (is720 && c == QLatin1String("hevc"))
        return 1;
    if (c == QLatin1String("h264"))
        return 2;
    if (c == QLatin1String("hevc"))
        return 3;
    return 4;
}

} // namespace

QString seasonVariantKeyFor(const SeriesCatalogue &catalogue, qint64 season,
                            const QString &currentKey)
{
    const std::optional<SeasonVariant> current = catalogue.variant(currentKey);
    QList<SeasonVariant> candidates;
    for (const SeasonVariant &v : catalogue.seasons)
        if (v.season == season)
            candidates.append(v);
    if (candidates.isEmpty())
        return currentKey;

    // An unknown current key leaves both empty, so the loop then takes the first candidate whose
    // label also names neither.
    const std::optional<QString> r = current ? parseResolution(current->label) : std::nullopt;
    const std::optional<QString> c = current ? parseCodec(current->label) : std::nullopt;
    for (const SeasonVariant &v : candidates)
        if (parseResolution(v.label) == r && parseCodec(v.label) == c)
            return v.key;

    const SeasonVariant *best = nullptr;
    int bestRank = 0;
    for (const SeasonVariant &v : candidates) {
        const int rank = encodeRank(v.label);
        // Strict less-than keeps the earlier candidate on a tie. The list is not empty here, so
        // best is set by the first pass.
        if (!best || rank < bestRank) {
            best = &v;
            bestRank = rank;
        }
    }
    return best->key;
}

} // namespace qv
