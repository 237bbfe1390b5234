#pragma once
// The personal next-watch shelves and how far the user is from unlocking them.
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

struct QV_APP_EXPORT NextWatchProgress {
    qint64 watched = 0;
    qint64 watchedNeeded = 10;
    qint64 rated = 0;
    qint64 ratedNeeded = 5;

    static NextWatchProgress fromJson(const QJsonObject &object);
    bool operator==(const NextWatchProgress &other) const = default;
};

struct QV_APP_EXPORT ApiShelf {
    QString key;
    QString label;
    std::optional<QString> reason;
    QList<ApiContent> items;

    // Non-object items are passed over; a malformed item throws JsonTypeError.
    static ApiShelf fromJson(const QJsonObject &object);
};

struct QV_APP_EXPORT NextWatchData {
    QList<ApiShelf> shelves;
    std::optional<NextWatchProgress> progress;

    // The answer must be an object; non-object shelves are passed over.
    static NextWatchData fromJson(const QJsonValue &answer);
};

// GET "/api/me/recommendations".
QV_APP_EXPORT QCoro::Task<NextWatchData> fetchNextWatch();

} // namespace qv
