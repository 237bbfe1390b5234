#include "franchise_item.h"

namespace qv {

FranchiseItem FranchiseItem::from(const ApiFranchise &f, bool withId)
{
    FranchiseItem item;
    if (withId)
        item.id = f.id;
    item.name = f.name;
    item.slug = f.slug;
    item.titleCount = f.titleCount;
    for (const ApiFranchiseEntry &e : f.entries)
        item.entries.append({e.title, e.poster});
    item.startYear = f.startYear;
    item.endYear = f.endYear;
    item.avgRating = f.avgRating;
    item.totalVotes = f.totalVotes;
    return item;
}

} // namespace qv
