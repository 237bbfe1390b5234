#include "review_api.h"

#include "content_api.h"
#include "json_read.h"

#include <QtCore/QDateTime>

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
    QJsonValue sourceValue = reviewMember(top, {u"summary", u"aggregate"});
    if (sourceValue.isUndefined())
        sourceValue = answer;
    const QJsonObject source = json::object(sourceValue, u"summary");
    const QJsonValue histogram = reviewMember(source, {u"histogram", u"distribution", u"buckets"});
    if (!histogram.isArray() || histogram.toArray().isEmpty())
        return std::nullopt;
    RatingSummary s;
    for (const QJsonValue &element : histogram.toArray())
        s.buckets << reviewIntOf(element, u"histogram").value_or(0);
    const QJsonValue average = reviewMember(source, {u"avgStars", u"average", u"mean_rating", u"mean"});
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
    page.summary = parseRatingSummary(answer);
    return page;
}

QString reviewDateText(const std::optional<QString> &iso)
{
    if (!iso)
        return {};
    const QString text = iso->trimmed();
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return {};
        when = QDateTime(day, QTime(0, 0));
    }
    // A zone designator means UTC; without one the fields are taken as written.
    if (when.timeSpec() != Qt::LocalTime)
        when = when.toUTC();
    static const char *const kReviewMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = when.date();
    return QStringLiteral("%1 %2, %3").arg(QLatin1String(kReviewMonths[date.month() - 1])).arg(date.day()).arg(date.year());
}

ReviewItem reviewFromApi(const ApiReview &review, const QString &authorHandle, int myVote)
{
    ReviewItem item;
    item.id = review.id;
    item.authorName = review.name;
    item.authorHandle = authorHandle;
    item.avatarUrl = review.image;
    item.dateText = reviewDateText(review.createdAt);
    item.body = review.body;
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

} // namespace qv
