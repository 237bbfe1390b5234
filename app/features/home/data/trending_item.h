#pragma once
// The card of one title in the trending rail.
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace qv {

struct QV_APP_EXPORT TrendingItem {
    // The card's 1-based place in the rail.
    int rank = 0;
    QString title;
    // The mean rating, 0 when unrated.
    double rating = 0;
    int year = 0;
    // The backdrop, else the poster.
    QString imageUrl;
    qint64 contentId = 0;
    QString contentType;

    static TrendingItem from(const ApiContent &content, int rank);
    // Cards for a rail, ranked from 1 in the given order.
    static QList<TrendingItem> ranked(const QList<ApiContent> &contents);

    bool operator==(const TrendingItem &other) const = default;
};

} // namespace qv
