#pragma once
// The service calls behind a public profile. A profile is addressed by the
// user's handle, the follow relationship by the user's id; each goes into
// its path as one encoded segment (apiPathSegment), so a handle holding "/",
// "?", "#" or ".." cannot change the request, and an empty, "." or ".." one
// is refused unsent.
#include "api_client.h"
#include "app_export.h"
#include "profile_records.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT ProfileApi {
public:
    ProfileApi() = delete;
    // GET "/api/profile/<handle>". An answer that is not an object, or whose
    // "user" is not one, fails with ApiException("User not found", 404).
    static QCoro::Task<ApiProfile> profile(QString handle);
    // GET "/api/profile/<handle>/stats"; none on any failure or a non-object.
    static QCoro::Task<std::optional<ApiProfileStats>> stats(QString handle, ApiRead read = {});
    // GET "/api/reviews/user/<handle>" with "limit" 5: the reviews under
    // "items"; empty on any failure (one mistyped review empties the list).
    static QCoro::Task<QList<ApiUserReview>> reviews(QString handle);
};

class QV_APP_EXPORT SocialApi {
public:
    SocialApi() = delete;
    // GET "/api/social/relationship/<userId>": "following", else
    // "isFollowing"; false for anything else and on any failure.
    static QCoro::Task<bool> following(QString userId);
    // POST "/api/social/follow/<userId>" without a body; fails with ApiException.
    static QCoro::Task<> follow(QString userId);
    // DELETE "/api/social/follow/<userId>"; fails with ApiException.
    static QCoro::Task<> unfollow(QString userId);
};

// The reads behind the calls, for the answers as they come.
QV_APP_EXPORT ApiProfile readProfileAnswer(const QJsonValue &answer);
QV_APP_EXPORT std::optional<ApiProfileStats> readProfileStatsAnswer(const QJsonValue &answer);
QV_APP_EXPORT QList<ApiUserReview> readUserReviewsAnswer(const QJsonValue &answer);
QV_APP_EXPORT bool readRelationshipAnswer(const QJsonValue &answer);

} // namespace qv
