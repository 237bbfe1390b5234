/*
 * Turns the review service's JSON answers into plain records and sends the user's reviews, votes
 * and replies back. The coroutines build a path and query, await the shared api() client and hand
 * the answer to a reader function, so parsing can run without a network. Readers accept several
 * spellings of a member and take the first one present. A card is made in two steps:
 * ApiReview::fromJson copies the service's fields, then reviewFromApi shapes them for display.
 * Nothing here is kept between calls.
 */
#include "review_api.h"

#include "content_api.h"
#include "json_read.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <cmath>
#include <initializer_list>

namespace qv {

namespace {

// The first member of `keys` that is present and not null; undefined when none is.
QJsonValue reviewMember(const QJsonObject &o, std::initializer_list<QStringView> keys)
{
    return firstPresentValue(o, keys);
}

std::optional<qint64> reviewIntOf(const QJsonValue &v, QStringView what)
{
    // Missing and null both mean "no value", which each caller turns into its own default; a value
    // of another type, such as the string "5", throws instead of counting as 0.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        throw JsonTypeError(QStringLiteral("%1: expected a number, got %2").arg(what, jsonTypeName(v)));
    return truncToInt64(v.toDouble());
}

} // namespace

QString reviewSortParam(ReviewSort sort)
{
    return sort == ReviewSort::newest ? QStringLiteral("new") : QStringLiteral("top");
}

std::optional<RatingSummary> parseRatingSummary(const QJsonValue &answer)
{
    const QJsonObject top = json::object(answer, u"reviews");
    // The counterparts of a summary go by different member names, so each lookup lists them in
    // order of preference and a null entry gives way to the next name.
    QJsonValue sourceValue = reviewMember(top, {u"summary", u"aggregate"});
    if (sourceValue.isUndefined())
        sourceValue = answer;
    const QJsonObject source = json::object(sourceValue, u"summary");
    const QJsonValue histogram = reviewMember(source, {u"histogram", u"distribution", u"buckets"});
    // This test comes before the average and counts are read, so an answer that has those but no
    // histogram still yields no summary.
    if (!histogram.isArray() || histogram.toArray().isEmpty())
        return std::nullopt;
    RatingSummary s;
    // A null bucket is stored as 0 rather than skipped, because a bucket's meaning lies in its
    // position: [3, null, 5] becomes 3, 0, 5.
    for (const QJsonValue &element : histogram.toArray())
        s.buckets << reviewIntOf(element, u"histogram").value_or(0);
    const QJsonValue average = reviewMember(source, {u"avgStars", u"average", u"mean_rating", u"mean"});
    // Null was already passed over by reviewMember, so undefined is the one form of absence left
    // to test; the average then stays 0.
    if (!average.isUndefined()) {
        if (!average.isDouble())
            throw JsonTypeError(QStringLiteral("average: expected a number, got %1").arg(jsonTypeName(average)));
        s.average = average.toDouble();
    }
    s.ratingCount = reviewIntOf(reviewMember(source, {u"ratingCount", u"ratings"}), u"ratingCount").value_or(0);
    s.reviewCount = reviewIntOf(reviewMember(source, {u"reviewCount", u"total", u"count"}), u"reviewCount").value_or(0);
    return s;
}

ApiReview ApiReview::fromJson(const QJsonObject &o)
{
    ApiReview r;
    r.id = json::integer(o, u"id");
    // The shown name and the username fall back on each other's sources in different orders. A
    // review with only "username" set to "ann" gets "ann" for both, and one with none of the three
    // gets empty strings.
    auto name = json::optText(o, u"name");
    if (!name)
        name = json::optText(o, u"displayUsername");
    if (!name)
        name = json::optText(o, u"username");
    r.name = name.value_or(QString());
    auto username = json::optText(o, u"username");
    if (!username)
        username = json::optText(o, u"displayUsername");
    r.username = username.value_or(QString());
    r.body = json::text(o, u"body");
    // Kept optional so that a review without a rating stays distinct from one rated 0.
    r.rating = json::optNumber(o, u"rating");
    r.score = json::integer(o, u"score");
    r.replyCount = json::integer(o, u"replyCount");
    r.hasSpoilers = json::flag(o, u"hasSpoilers");
    r.image = json::optText(o, u"image");
    r.createdAt = json::optText(o, u"createdAt");
    r.editedAt = json::optText(o, u"editedAt");
    return r;
}

ReviewPage readReviewPage(const QJsonValue &answer)
{
    const QJsonObject o = json::object(answer, u"reviews");
    ReviewPage page;
    for (const QJsonValue &element : json::list(o, u"items"))
        page.items << ApiReview::fromJson(json::object(element, u"review"));
    page.hasMore = json::flag(o, u"hasMore");
    // The whole answer is passed, not the items, since the summary sits beside them or in the
    // answer's own members. A page without a summary is still a valid page.
    page.summary = parseRatingSummary(answer);
    return page;
}

QString reviewDateText(const std::optional<QString> &iso)
{
    if (!iso)
        return {};
    const QString text = iso->trimmed();
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text that does not read as a date-time gets a second try as a plain date. Midnight is set in
    // local time, so the UTC step below leaves it alone and the day cannot shift.
    if (!when.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return {};
        when = QDateTime(day, QTime(0, 0));
    }
    // A zone designator means UTC; without one the fields are taken as written.
    if (when.timeSpec() != Qt::LocalTime)
        when = when.toUTC();
    // Fixed English names keep the text the same under every system locale. QDate counts months
    // from 1, hence the minus 1 at the lookup; the date is valid by now, so the index stays within
    // 0 to 11.
    static const char *const kReviewMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Taken after the UTC step, so the day can differ from the written one:
    // "2024-03-05T23:30:00-02:00" gives "Mar 6, 2024".
    const QDate date = when.date();
    return QStringLiteral("%1 %2, %3").arg(QLatin1String(kReviewMonths[date.month() - 1])).arg(date.day()).arg(date.year());
}

// The handle and the user's vote are not part of an ApiReview, so the caller supplies them, the
// vote for instance from MyReviewState::votes.
ReviewItem reviewFromApi(const ApiReview &review, const QString &authorHandle, int myVote)
{
    ReviewItem item;
    item.id = review.id;
    item.authorName = review.name;
    item.authorHandle = authorHandle;
    item.avatarUrl = review.image;
    item.dateText = reviewDateText(review.createdAt);
    item.body = review.body;
    // Converting NaN or infinity to int is undefined, so such a rating is left unset. Others go to
    // the nearest whole step, halves away from zero: 7.5 becomes 8.
    if (review.rating && std::isfinite(*review.rating))
        item.rating = int(std::round(*review.rating));
    item.edited = review.editedAt.has_value();
    item.hasSpoilers = review.hasSpoilers;
    item.score = review.score;
    item.myVote = myVote;
    item.replyCount = review.replyCount;
    return item;
}

MyReviewState MyReviewState::fromJson(const QJsonValue &answer)
{
    MyReviewState state;
    if (!answer.isObject())
        return state;
    const QJsonObject o = answer.toObject();
    const QJsonValue review = o.value(u"review");
    // Without a review object the rating and body stay unset, but the votes below are still read,
    // as a user can vote without having written a review.
    if (review.isObject()) {
        const QJsonObject r = review.toObject();
        if (const auto rating = json::optInt(r, u"rating"))
            state.rating = int(*rating);
        state.body = json::optText(r, u"body");
        state.hasSpoilers = json::flag(r, u"hasSpoilers");
    }
    const QJsonValue votes = o.value(u"myVotes");
    if (!votes.isUndefined() && !votes.isNull()) {
        const QJsonObject map = json::object(votes, u"myVotes");
        // JSON object keys are strings, so review ids are parsed back from decimal text. Entries
        // whose key is not a number are left out: {"12": 1, "x": -1} yields just 12 with 1. A null
        // vote is stored as 0.
        for (auto it = map.begin(); it != map.end(); ++it) {
            bool ok = false;
            const qint64 id = it.key().toLongLong(&ok, 10);
            const auto value = reviewIntOf(it.value(), u"myVotes");
            if (ok)
                state.votes.insert(id, int(value.value_or(0)));
        }
    }
    return state;
}

QCoro::Task<ReviewPage> fetchReviews(qint64 contentId, ReviewSort sort, int offset)
{
    ApiQuery query{{QStringLiteral("limit"), QStringLiteral("10")}};
    if (offset > 0)
        query.append({QStringLiteral("offset"), QString::number(offset)});
    query.append({QStringLiteral("sort"), reviewSortParam(sort)});
    auto call = api().getJson(QStringLiteral("/api/reviews/content/") + apiPathSegment(contentId), query);
    const QJsonValue answer = co_await call;
    co_return readReviewPage(answer);
}

QCoro::Task<MyReviewState> fetchMyReview(qint64 contentId)
{
    auto call = api().getJson(QStringLiteral("/api/reviews/content/") + apiPathSegment(contentId) + QStringLiteral("/me"));
    const QJsonValue answer = co_await call;
    co_return MyReviewState::fromJson(answer);
}

QString ReviewReply::displayName() const
{
    // Tested before the name, so a removed reply hides its author even when the answer still
    // carries one.
    if (removed)
        return QStringLiteral("[deleted]");
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Someone") : trimmed;
}

ReviewReply ReviewReply::fromJson(const QJsonObject &o)
{
    ReviewReply r;
    r.id = json::integer(o, u"id");
    r.score = json::integer(o, u"score");
    r.myVote = int(json::integer(o, u"myVote"));
    r.body = json::text(o, u"body");
    // Replies prefer "displayUsername" over "name", the reverse of ApiReview::fromJson.
    auto name = json::optText(o, u"displayUsername");
    if (!name)
        name = json::optText(o, u"name");
    if (!name)
        name = json::optText(o, u"username");
    r.name = name.value_or(QString());
    r.image = json::optText(o, u"image");
    r.removed = json::flag(o, u"removed");
    return r;
}

// An absent rating argument leaves the member out, while a RatingEdit without a number writes
// null, so "unchanged" and "cleared" stay distinct. A rating of 8, the body " Good " and a false
// flag give {"rating":8,"body":"Good","hasSpoilers":false}; no arguments give {}.
QByteArray reviewWriteBody(std::optional<RatingEdit> rating, std::optional<QString> body, std::optional<bool> hasSpoilers)
{
    // Written by hand: a QJsonObject would put its members in name order.
    QByteArrayList members;
    if (rating) {
        members << "\"rating\":" + (rating->rating ? QByteArray::number(*rating->rating) : QByteArray("null"));
    }
    if (body) {
        const QString trimmed = body->trimmed();
        if (!trimmed.isEmpty()) {
            // QJsonDocument holds an array or object at its top, not a bare string. The text is
            // therefore wrapped in an array, which does the escaping, and the first and last bytes
            // are cut: ["Good"] becomes "Good" with its quotes.
            const QByteArray quoted = QJsonDocument(QJsonArray{trimmed}).toJson(QJsonDocument::Compact);
            members << "\"body\":" + quoted.mid(1, quoted.size() - 2);
        }
    }
    if (hasSpoilers)
        members << QByteArray("\"hasSpoilers\":") + (*hasSpoilers ? "true" : "false");
    return '{' + members.join(',') + '}';
}

VoteResult readVoteResult(const QJsonValue &answer)
{
    VoteResult r;
    if (!answer.isObject())
        return r;
    const QJsonObject o = answer.toObject();
    r.myVote = int(json::integer(o, u"myVote"));
    r.score = json::integer(o, u"score");
    return r;
}

ReplyPage readReplyPage(const QJsonValue &answer)
{
    ReplyPage page;
    if (!answer.isObject())
        return page;
    const QJsonObject o = answer.toObject();
    for (const QJsonValue &element : json::list(o, u"items")) {
        // Elements that are not objects are passed over, so one odd entry does not cost the whole
        // page.
        if (element.isObject())
            page.items << ReviewReply::fromJson(element.toObject());
    }
    // Must follow the loop, because the number of replies kept serves as the fallback total.
    page.total = json::integer(o, u"total", page.items.size());
    page.hasMore = json::flag(o, u"hasMore");
    return page;
}

QCoro::Task<> ReviewApi::putReview(qint64 contentId, std::optional<RatingEdit> rating, std::optional<QString> body,
                                   std::optional<bool> hasSpoilers)
{
    // The finished text goes through putJsonText rather than a QJsonObject, which keeps the member
    // order that reviewWriteBody sets.
    const QByteArray text = reviewWriteBody(rating, body, hasSpoilers);
    auto call = api().putJsonText(QStringLiteral("/api/reviews/content/") + apiPathSegment(contentId), text);
    co_await call;
}

QCoro::Task<> ReviewApi::deleteReview(qint64 contentId)
{
    auto call = api().deleteJson(QStringLiteral("/api/reviews/content/") + apiPathSegment(contentId));
    co_await call;
}

QCoro::Task<VoteResult> ReviewApi::vote(qint64 reviewId, int value)
{
    const QString path = QStringLiteral("/api/reviews/") + apiPathSegment(reviewId) + QStringLiteral("/vote");
    QJsonValue answer;
    // A value of 0 withdraws the vote. Both requests share one path, and both answers go through
    // readVoteResult, so callers handle them alike.
    if (value == 0) {
        auto call = api().deleteJson(path);
        answer = co_await call;
    } else {
        auto call = api().postJson(path, QJsonObject{{QStringLiteral("value"), value}});
        answer = co_await call;
    }
    co_return readVoteResult(answer);
}

QCoro::Task<ReplyPage> ReviewApi::replies(qint64 reviewId)
{
    // Asks for the first page alone; ReplyPage::hasMore and total tell the caller whether further
    // replies exist.
    auto call = api().getJson(QStringLiteral("/api/reviews/") + apiPathSegment(reviewId) + QStringLiteral("/replies"),
                              {{QStringLiteral("limit"), QStringLiteral("20")}, {QStringLiteral("offset"), QStringLiteral("0")}});
    const QJsonValue answer = co_await call;
    co_return readReplyPage(answer);
}

QCoro::Task<> ReviewApi::reply(qint64 reviewId, QString body)
{
    auto call = api().postJson(QStringLiteral("/api/reviews/") + apiPathSegment(reviewId) + QStringLiteral("/replies"),
                               QJsonObject{{QStringLiteral("body"), body.trimmed()}});
    co_await call;
}

QCoro::Task<VoteResult> ReviewApi::voteReply(qint64 replyId, int value)
{
    // Unlike vote(), a 0 is posted as an ordinary value here.
    auto call = api().postJson(QStringLiteral("/api/reviews/replies/") + apiPathSegment(replyId) + QStringLiteral("/vote"),
                               QJsonObject{{QStringLiteral("value"), value}});
    const QJsonValue answer = co_await call;
    co_return readVoteResult(answer);
}

} // namespace qv
