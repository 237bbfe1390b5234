/*
 * Static calls that turn counts, content fields and widths into values QML can show, forwarding to
 * the shared format and list helpers except for the watch counts and the row line, which are
 * worked out here.
 */
#include "collection_format.h"

#include "lists_logic.h"

#include "collection_screen_state.h"
#include "format.h"

#include <algorithm>
#include <cmath>

namespace qv {

QString CollectionFormat::thousands(int n) { return formatThousands(n); }

// The upper bound is raised to 0 because std::clamp needs low <= high; 10 titles with 12 watched
// give 0.
int CollectionFormat::toWatch(int total, int watched) { return std::clamp(total - watched, 0, std::max(0, total)); }

int CollectionFormat::watchedPercent(int total, int watched)
{
    if (total < 1)
        return 0;
    // Dividing as double keeps the fraction: 2 of 3 gives 66.7, so 67, where integer division
    // would give 0.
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

QVariantList CollectionFormat::fanPlacements(int posters, double width)
{
    QVariantList out;
    // The qv:: prefix is needed: the plain name would find this member, which hides the free
    // function.
    for (const FanPlacement &p : qv::fanPlacements(posters, width))
        out.append(QVariantMap{{QStringLiteral("left"), p.left}, {QStringLiteral("width"), p.width},
                               {QStringLiteral("height"), p.height}, {QStringLiteral("turn"), p.turn}});
    return out;
}

int CollectionFormat::upVoteFrom(int myVote) { return qv::upVoteFrom(myVote); }

int CollectionFormat::downVoteFrom(int myVote) { return qv::downVoteFrom(myVote); }

} // namespace qv
