/*
 * Builds the franchise card from a service record and then flattens it into a QVariantMap for the
 * view. Both steps copy their fields, so neither the card nor the map points back into the record.
 */
#include "franchise_item.h"

namespace qv {

FranchiseItem FranchiseItem::from(const ApiFranchise &f, bool withId)
{
    FranchiseItem item;
    // The service's 0 means no id.
    if (withId && f.id != 0)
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

QVariantMap FranchiseItem::toValues() const
{
    QVariantList list;
    for (const FranchiseEntry &e : entries)
        list.append(QVariantMap{{QStringLiteral("title"), e.title}, {QStringLiteral("poster"), e.poster}});
    // An unset optional is stored as an invalid QVariant under its own key. The view therefore
    // finds the key each time and can tell a missing rating from a rating of 0.
    return {{QStringLiteral("id"), id ? QVariant(*id) : QVariant()},
            {QStringLiteral("name"), name},
            {QStringLiteral("slug"), slug},
            {QStringLiteral("titleCount"), titleCount},
            {QStringLiteral("entries"), list},
            {QStringLiteral("startYear"), startYear ? QVariant(*startYear) : QVariant()},
            {QStringLiteral("endYear"), endYear ? QVariant(*endYear) : QVariant()},
            {QStringLiteral("avgRating"), avgRating ? QVariant(*avgRating) : QVariant()},
            {QStringLiteral("totalVotes"), totalVotes ? QVariant(*totalVotes) : QVariant()}};
}

} // namespace qv
