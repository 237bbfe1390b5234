#pragma once
// Episode lists of the service name files; their labels carry the season
// and episode ("S01E02", "Season 1 Episode 2"). This reads them.
#include "app_export.h"

#include <QtCore/QString>

#include <optional>

namespace qv {

struct EpisodeLabel {
    int episode = 0;
    int season = 0;

    bool operator==(const EpisodeLabel &) const = default;
};

// The season and episode of a label such as "S1E2", "s01.e02",
// "Season 1 Episode 2" or "S2 Ep 10" (the first such mark, any case); none
// for an empty label or one without the mark ("1x02" has none).
QV_APP_EXPORT std::optional<EpisodeLabel> parseEpisodeLabel(const std::optional<QString> &label);
inline std::optional<EpisodeLabel> parseEpisodeLabel(const QString &label)
{
    return parseEpisodeLabel(std::optional<QString>(label));
}

} // namespace qv
