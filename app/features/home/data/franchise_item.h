#pragma once
// The card of one franchise in the home rail and on the franchises page.
#include "app_export.h"
#include "home_calls.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

namespace qv {

struct QV_APP_EXPORT FranchiseEntry {
    QString title;
    QString poster;

    bool operator==(const FranchiseEntry &other) const = default;
};

struct QV_APP_EXPORT FranchiseItem {
    // Set by the franchises page; the home rail leaves it none.
    std::optional<qint64> id;
    QString name;
    QString slug;
    qint64 titleCount = 0;
    QList<FranchiseEntry> entries;
    std::optional<qint64> startYear;
    std::optional<qint64> endYear;
    std::optional<double> avgRating;
    std::optional<qint64> totalVotes;

    // A card from a franchise record, with or without its id.
    // An id of 0 counts as none.
    static FranchiseItem from(const ApiFranchise &franchise, bool withId);
    // The values a FranchiseCard reads (id null when none).
    QVariantMap toValues() const;

    bool operator==(const FranchiseItem &other) const = default;
};

} // namespace qv
