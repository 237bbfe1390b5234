#pragma once
// Reading a title's reviews: the pages of a review listing with the rating
// summary, the card record of one review, and the signed-in user's own review
// and votes. Ratings given by users are in steps of half a star (1 to 10);
// the summary's average is in stars.
#include "api_client.h"
#include "app_export.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

enum class ReviewSort { top, newest };
// "top" or "new", as the service spells the order.
QV_APP_EXPORT QString reviewSortParam(ReviewSort sort);

struct QV_APP_EXPORT RatingSummary {
    QList<qint64> buckets;
    double average = 0;
    qint64 ratingCount = 0;
    qint64 reviewCount = 0;
    bool operator==(const RatingSummary &) const = default;
};

struct QV_APP_EXPORT ApiReview {
    qint64 id = 0;
    QString name;
    QString username;
    QString body;
    std::optional<double> rating;
    qint64 score = 0;
    qint64 replyCount = 0;
    bool hasSpoilers = false;
    std::optional<QString> image;
    std::optional<QString> createdAt;
    std::optional<QString> editedAt;

    static ApiReview fromJson(const QJsonObject &object);
    bool operator==(const ApiReview &) const = default;
};

struct QV_APP_EXPORT ReviewPage {
    QList<ApiReview> items;
    std::optional<RatingSummary> summary;
    bool hasMore = false;
};

// The view record of one review card.
struct QV_APP_EXPORT ReviewItem {
    qint64 id = 0;
    QString authorName;
    QString authorHandle;
    std::optional<QString> avatarUrl;
    QString dateText;
    QString body;
    std::optional<int> rating;
    bool edited = false;
    bool hasSpoilers = false;
    qint64 score = 0;
    int myVote = 0;
    qint64 replyCount = 0;
    bool operator==(const ReviewItem &) const = default;
};

struct QV_APP_EXPORT MyReviewState {
    std::optional<int> rating;
    std::optional<QString> body;
    bool hasSpoilers = false;
    QHash<qint64, int> votes;

    static MyReviewState fromJson(const QJsonValue &answer);
    bool operator==(const MyReviewState &) const = default;
};

// A change of the user's rating; without a rating it clears the rating.
struct QV_APP_EXPORT RatingEdit {
    std::optional<int> rating;
};

// One reply under a review.
struct QV_APP_EXPORT ReviewReply {
    qint64 id = 0;
    QString body;
    QString name;
    std::optional<QString> image;
    qint64 score = 0;
    int myVote = 0;
    bool removed = false;

    // "[deleted]" when removed; else the trimmed name, or "Someone".
    QString displayName() const;
    static ReviewReply fromJson(const QJsonObject &object);
    bool operator==(const ReviewReply &) const = default;
};

// The answer of a vote: the user's vote and the new score.
struct QV_APP_EXPORT VoteResult {
    int myVote = 0;
    qint64 score = 0;
    bool operator==(const VoteResult &) const = default;
};

// The first replies under a review.
struct QV_APP_EXPORT ReplyPage {
    bool hasMore = false;
    QList<ReviewReply> items;
    qint64 total = 0;
};

// The summary of a listing answer ("summary", else "aggregate", else the
// answer itself); none without a non-empty histogram.
QV_APP_EXPORT std::optional<RatingSummary> parseRatingSummary(const QJsonValue &answer);
QV_APP_EXPORT ReviewPage readReviewPage(const QJsonValue &answer);
// "Mar 5, 2024" from an ISO 8601 date or date-time; empty when unreadable.
QV_APP_EXPORT QString reviewDateText(const std::optional<QString> &iso);
QV_APP_EXPORT ReviewItem reviewFromApi(const ApiReview &review, const QString &authorHandle, int myVote);

// GET "/api/reviews/content/<id>" with "limit" 10, "offset" (above 0 only) and "sort".
QV_APP_EXPORT QCoro::Task<ReviewPage> fetchReviews(qint64 contentId, ReviewSort sort, int offset = 0);
// GET "/api/reviews/content/<id>/me"; an answer that is not an object is the empty state.
QV_APP_EXPORT QCoro::Task<MyReviewState> fetchMyReview(qint64 contentId);

// The JSON text of a review write: "rating" (a RatingEdit given; null without
// a rating), "body" (trimmed, when not blank) and "hasSpoilers" (a flag
// given), in that order, each only when it applies.
QV_APP_EXPORT QByteArray reviewWriteBody(std::optional<RatingEdit> rating, std::optional<QString> body,
                                         std::optional<bool> hasSpoilers);
QV_APP_EXPORT VoteResult readVoteResult(const QJsonValue &answer);
QV_APP_EXPORT ReplyPage readReplyPage(const QJsonValue &answer);

// The writes of reviews, votes and replies.
class QV_APP_EXPORT ReviewApi {
public:
    // PUT "/api/reviews/content/<id>" with reviewWriteBody.
    static QCoro::Task<> putReview(qint64 contentId, std::optional<RatingEdit> rating = std::nullopt,
                                   std::optional<QString> body = std::nullopt,
                                   std::optional<bool> hasSpoilers = std::nullopt);
    // DELETE "/api/reviews/content/<id>".
    static QCoro::Task<> deleteReview(qint64 contentId);
    // POST "/api/reviews/<id>/vote" with "value"; 0 sends the DELETE form.
    static QCoro::Task<VoteResult> vote(qint64 reviewId, int value);
    // GET "/api/reviews/<id>/replies" with "limit" 20 and "offset" 0.
    static QCoro::Task<ReplyPage> replies(qint64 reviewId);
    // POST "/api/reviews/<id>/replies" with the trimmed "body".
    static QCoro::Task<> reply(qint64 reviewId, QString body);
    // POST "/api/reviews/replies/<id>/vote" with "value" (no DELETE form).
    static QCoro::Task<VoteResult> voteReply(qint64 replyId, int value);
};

} // namespace qv
