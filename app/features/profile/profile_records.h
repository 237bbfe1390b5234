#pragma once
// The records of a user's public profile: who the user is with their public
// lists, the counts of their activity with what they watched lately, and one
// review they wrote. Read from the service's JSON: a missing or null field
// takes its default, a list entry that is not an object is skipped, and a
// field present with another JSON type fails the whole read (JsonTypeError).
#include "app_export.h"
#include "content_api.h"
#include "home_api.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qv {

struct QV_APP_EXPORT ApiProfileUser {
    QString id;
    QString name;
    QString username;
    std::optional<QString> displayUsername;
    std::optional<QString> image;
    std::optional<QString> createdAt;

    // "@" and the display username when present, else the username.
    QString handle() const;
    // "Joined Mar 2024"; none without a readable creation time.
    std::optional<QString> joinedLabel() const;

    static ApiProfileUser fromJson(const QJsonObject &object);
    bool operator==(const ApiProfileUser &) const = default;
};

struct QV_APP_EXPORT ApiProfile {
    ApiProfileUser user;
    QList<ApiList> lists;

    // Fails with JsonTypeError when "user" is not an object or a field is mistyped.
    static ApiProfile fromJson(const QJsonObject &object);
};

struct QV_APP_EXPORT ApiProfileStats {
    qint64 watched = 0;
    qint64 watchedThisYear = 0;
    qint64 watchlist = 0;
    qint64 liked = 0;
    qint64 publicLists = 0;
    qint64 upvotes = 0;
    qint64 saved = 0;
    QList<ApiContent> recentlyWatched;

    static ApiProfileStats fromJson(const QJsonObject &object);
};

// One review written by the profile's user.
struct QV_APP_EXPORT ApiUserReview {
    qint64 id = 0;
    qint64 contentId = 0;
    QString body;
    qint64 score = 0;
    std::optional<double> rating;
    std::optional<QString> createdAt;
    std::optional<QString> title;
    std::optional<QString> poster;
    std::optional<QString> typeLabel;

    // "Mar 5, 2024" from the creation time; none when it is missing or no date.
    std::optional<QString> dateLabel() const;

    static ApiUserReview fromJson(const QJsonObject &object);
};

// "Joined " + "Mar" + " " + "2024": the month and year of an ISO 8601 time
// (in UTC when it names a zone, as written otherwise); none when unreadable.
QV_APP_EXPORT std::optional<QString> profileJoinedLabel(const std::optional<QString> &createdAt);
// "MOVIE" → "Movie", "SERIES" → "TV Show", "ANIME" → "Anime", "ASIAN" →
// "Asian"; anything else (another letter case included) none.
QV_APP_EXPORT std::optional<QString> profileTypeLabel(const std::optional<QString> &contentType);

} // namespace qv
