#include "collection_format.h"

#include "collection_screen_state.h"
#include "format.h"

#include <algorithm>
#include <cmath>

namespace qv {

QString CollectionFormat::thousands(int n) { return formatThousands(n); }

int CollectionFormat::toWatch(int total, int watched) { return std::clamp(total - watched, 0, std::max(0, total)); }

int CollectionFormat::watchedPercent(int total, int watched)
{
    if (total < 1)
        return 0;
    return int(std::lround(double(watched) / total * 100.0));
}

QString CollectionFormat::rowMeta(const ApiContent &c)
{
    QStringList parts;
    if (c.year() != 0)
        parts.append(QString::number(c.year()));
    const QString runtime = formatRuntime(c.runtimeMinutes);
    if (!runtime.isEmpty())
        parts.append(runtime);
    parts.append(c.typeLabel().toUpper());
    return parts.join(QStringLiteral("  \u00b7  "));
}

QString CollectionFormat::votes(const ApiContent &c)
{
    if (!c.votes || *c.votes <= 0)
        return {};
    return formatVotes(c.votes);
}

int CollectionFormat::gridColumns(double available) { return collectionGridColumns(available); }

double CollectionFormat::gridTileWidth(double available) { return collectionGridTileWidth(available); }

} // namespace qv
