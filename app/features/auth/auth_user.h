#pragma once
// AuthUser: the signed-in account as the service describes it. Never stored
// on disk; the session itself is the cookie jar.
#include "app_export.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <optional>

namespace qv {

struct QV_APP_EXPORT AuthUser {
    QString id;
    QString name;
    std::optional<QString> username;
    std::optional<QString> email;
    std::optional<QString> image;
    std::optional<QString> gender;
    std::optional<QString> role;
    bool emailVerified = true;
    std::optional<QString> createdAt;
    bool trailerAutoplay = true;
    QString privacyWatched = QStringLiteral("everyone");
    QString privacyReviews = QStringLiteral("everyone");
    QString privacyWatchlist = QStringLiteral("friends");
    QString privacyLikes = QStringLiteral("friends");

    // Throws JsonTypeError when the value is not an object or a member other
    // than "role" has the wrong type.
    static AuthUser fromJson(const QJsonValue &value);

    bool isAdmin() const;
    // "@username", or the display name without a username.
    QString handle() const;
    // First character of the display name in upper case; "?" when empty.
    QString initial() const;
    // "March 2024"; nothing without a readable creation time.
    std::optional<QString> memberSinceLabel() const;

    AuthUser copyWith(std::optional<bool> trailerAutoplay = std::nullopt,
                      std::optional<QString> privacyWatched = std::nullopt,
                      std::optional<QString> privacyReviews = std::nullopt,
                      std::optional<QString> privacyWatchlist = std::nullopt,
                      std::optional<QString> privacyLikes = std::nullopt) const;

    bool operator==(const AuthUser &) const = default;
};

} // namespace qv
