/*
 * Builds trending cards from catalogue rows; ranked numbers the rows by their position and lets
 * from copy the fields and fill in the fallbacks.
 */
#include "trending_item.h"

namespace qv {

TrendingItem TrendingItem::from(const ApiContent &c, int rank)
{
    TrendingItem item;
    item.rank = rank;
    item.title = c.title;
    item.rating = c.meanRating.value_or(0.0);
    item.year = c.year();
    item.imageUrl = c.backdropUrl.value_or(c.posterUrl);
    item.contentId = c.contentId;
    item.contentType = c.contentType;
    return item;
}

QList<TrendingItem> TrendingItem::ranked(const QList<ApiContent> &contents)
{
    QList<TrendingItem> out;
    out.reserve(contents.size());
    // Index 0 becomes rank 1; an empty list gives no cards.
    for (qsizetype i = 0; i < contents.size(); ++i)
        out.append(from(contents[i], int(i + 1)));
    return out;
}

} // namespace qv
