/*
 * Turns the profile service's HTTP answers into records. Each call builds an encoded path, awaits
 * ApiClient and, for the reads, hands the JSON to a free function that does the checking, so
 * parsing can run without a request. Failures split in two: the profile read, follow and unfollow
 * let exceptions reach the caller, while stats, reviews and the relationship read log them and
 * answer with an empty value.
 */
#include "profile_api.h"

#include "json_read.h"
#include "log.h"

namespace qv {

namespace {

// Must be called from inside a catch block: the bare throw raises the exception being handled
// again so that its type can be sorted here, and with none in flight it would end the program. An
// exception of an unlisted type keeps the text "unknown error".
void noteFailure(const QString &what)
{
    QString reason = QStringLiteral("unknown error");
    try {
        throw;
    } catch (const ApiException &e) {
        reason = e.toString();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    log(u"profile", QStringLiteral("%1 failed: %2").arg(what, reason));
}

QString profilePath(const QString &handle) { return QStringLiteral("/api/profile/") + apiPathSegment(handle); }

QString followPath(const QString &userId) { return QStringLiteral("/api/social/follow/") + apiPathSegment(userId); }

} // namespace

ApiProfile readProfileAnswer(const QJsonValue &answer)
{
    // A missing "user" reads as undefined, which is not an object, so it becomes the 404 here
    // before fromJson could report it as a type error.
    if (!answer.isObject() || !answer.toObject().value(u"user").isObject())
        throw ApiException(QStringLiteral("User not found"), 404);
    return ApiProfile::fromJson(answer.toObject());
}

std::optional<ApiProfileStats> readProfileStatsAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    return ApiProfileStats::fromJson(answer.toObject());
}

QList<ApiUserReview> readUserReviewsAnswer(const QJsonValue &answer)
{
    QList<ApiUserReview> out;
    if (!answer.isObject())
        return out;
    // An exception from a mistyped field leaves the function and drops the reviews already
    // gathered; reviews() catches it.
    for (const QJsonValue &entry : json::list(answer.toObject(), u"items")) {
        if (entry.isObject())
            out.append(ApiUserReview::fromJson(entry.toObject()));
    }
    return out;
}

bool readRelationshipAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        return false;
    const QJsonObject o = answer.toObject();
    const QJsonValue following = o.value(u"following");
    // Presence decides, not truth: {"following": false, "isFollowing": true} gives false, while a
    // null "following" lets "isFollowing" answer.
    if (!following.isUndefined() && !following.isNull())
        return json::flag(o, u"following");
    return json::flag(o, u"isFollowing");
}

QCoro::Task<ApiProfile> ProfileApi::profile(QString handle)
{
    const QString path = profilePath(handle);
    auto request = ApiClient::instance().getJson(path);
    const QJsonValue answer = co_await request;
    co_return readProfileAnswer(answer);
}

QCoro::Task<std::optional<ApiProfileStats>> ProfileApi::stats(QString handle, ApiRead read)
{
    try {
        // Built inside the try, so an exception from encoding the handle also ends in the logged
        // fallback instead of reaching the caller.
        const QString path = profilePath(handle) + QStringLiteral("/stats");
        auto request = ApiClient::instance().getJson(path, {}, read);
        const QJsonValue answer = co_await request;
        co_return readProfileStatsAnswer(answer);
    } catch (...) {
        noteFailure(QStringLiteral("stats"));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<ApiUserReview>> ProfileApi::reviews(QString handle)
{
    try {
        const QString path = QStringLiteral("/api/reviews/user/") + apiPathSegment(handle);
        auto request = ApiClient::instance().getJson(path, {{QStringLiteral("limit"), QStringLiteral("5")}});
        const QJsonValue answer = co_await request;
        co_return readUserReviewsAnswer(answer);
    } catch (...) {
        noteFailure(QStringLiteral("reviews"));
    }
    co_return QList<ApiUserReview>{};
}

QCoro::Task<bool> SocialApi::following(QString userId)
{
    try {
        const QString path = QStringLiteral("/api/social/relationship/") + apiPathSegment(userId);
        auto request = ApiClient::instance().getJson(path);
        const QJsonValue answer = co_await request;
        co_return readRelationshipAnswer(answer);
    } catch (...) {
        noteFailure(QStringLiteral("relationship"));
    }
    co_return false;
}

// Nothing is caught here, because the caller needs the failure to take back the state it already
// shows.
QCoro::Task<> SocialApi::follow(QString userId)
{
    const QString path = followPath(userId);
    auto request = ApiClient::instance().postJson(path);
    co_await request;
}

QCoro::Task<> SocialApi::unfollow(QString userId)
{
    const QString path = followPath(userId);
    auto request = ApiClient::instance().deleteJson(path);
    co_await request;
}

} // namespace qv
