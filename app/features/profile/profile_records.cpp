/*
 * Builds the profile records from JSON and derives their display labels. Each fromJson reads its
 * fields through the json helpers, whose type errors pass straight up to the caller, so a record
 * is either complete or not returned at all. Creation times stay as text in the records and are
 * parsed only when a label is asked for.
 */
#include "profile_records.h"

#include "json_read.h"

#include <QtCore/QDateTime>

namespace qv {

namespace {

// The parsed time of an ISO 8601 text: in UTC when it names a zone, as
// written when it does not.
std::optional<QDateTime> parsedTime(const std::optional<QString> &text)
{
    // Both a missing text and an unreadable one come back as none, so callers need a single check.
    if (!text)
        return std::nullopt;
    QDateTime when = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    // Qt marks a text without a zone as local time, and that is left alone. With a zone the shift
    // can move the month: "2024-03-31T23:30:00-02:00" is 01:30 on 1 April in UTC and gives "Joined
    // Apr 2024".
    if (when.timeSpec() != Qt::LocalTime)
        when = when.toUTC();
    return when;
}

} // namespace

std::optional<QString> profileJoinedLabel(const std::optional<QString> &createdAt)
{
    const std::optional<QDateTime> when = parsedTime(createdAt);
    if (!when)
        return std::nullopt;
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = when->date();
    // parsedTime returned a valid time, so month() is 1 to 12 and the index stays within 0 to 11.
    return QStringLiteral("Joined %1 %2").arg(QLatin1String(months[date.month() - 1])).arg(date.year());
}

std::optional<QString> profileTypeLabel(const std::optional<QString> &contentType)
{
    if (!contentType)
        return std::nullopt;
    if (*contentType == u"MOVIE")
        return QStringLiteral("Movie");
    if (*contentType == u"SERIES")
        return QStringLiteral("TV Show");
    if (*contentType == u"ANIME")
        return QStringLiteral("Anime");
    if (*contentType == u"ASIAN")
        return QStringLiteral("Asian");
    return std::nullopt;
}

QString ApiProfileUser::handle() const { return u'@' + displayUsername.value_or(username); }

std::optional<QString> ApiProfileUser::joinedLabel() const { return profileJoinedLabel(createdAt); }

ApiProfileUser ApiProfileUser::fromJson(const QJsonObject &o)
{
    ApiProfileUser u;
    u.id = json::text(o, u"id");
    u.name = json::text(o, u"name");
    u.username = json::text(o, u"username");
    u.displayUsername = json::optText(o, u"displayUsername");
    u.image = json::optText(o, u"image");
    u.createdAt = json::optText(o, u"createdAt");
    return u;
}

ApiProfile ApiProfile::fromJson(const QJsonObject &o)
{
    ApiProfile p;
    // The user is read first and is required; the lists that follow may be absent.
    p.user = ApiProfileUser::fromJson(json::object(o.value(u"user"), u"user"));
    for (const QJsonValue &entry : json::list(o, u"lists")) {
        if (entry.isObject())
            p.lists.append(ApiList::fromJson(entry.toObject()));
    }
    return p;
}

ApiProfileStats ApiProfileStats::fromJson(const QJsonObject &o)
{
    ApiProfileStats s;
    s.watched = json::integer(o, u"watched");
    s.watchedThisYear = json::integer(o, u"watchedThisYear");
    s.watchlist = json::integer(o, u"watchlist");
    s.liked = json::integer(o, u"liked");
    s.publicLists = json::integer(o, u"publicLists");
    s.upvotes = json::integer(o, u"upvotes");
    s.saved = json::integer(o, u"saved");
    // Not kept, but held to the same rule as every other field.
    json::optText(o, u"memberSince");
    for (const QJsonValue &entry : json::list(o, u"recentlyWatched")) {
        if (entry.isObject())
            s.recentlyWatched.append(ApiContent::fromJson(entry.toObject()));
    }
    return s;
}

std::optional<QString> ApiUserReview::dateLabel() const
{
    // The same rule as a list's last-edited label.
    ApiList dated;
    dated.editedAt = createdAt;
    return dated.editedLabel();
}

ApiUserReview ApiUserReview::fromJson(const QJsonObject &o)
{
    ApiUserReview r;
    r.id = json::integer(o, u"id");
    r.contentId = json::integer(o, u"contentId");
    r.body = json::text(o, u"body");
    r.score = json::integer(o, u"score");
    // Kept optional so that a review without a rating differs from one rated 0.
    r.rating = json::optNumber(o, u"rating");
    r.createdAt = json::optText(o, u"createdAt");
    // The result is dropped on purpose: the call is there for its type check, so a mistyped value
    // still fails the review.
    json::flag(o, u"hasSpoilers");
    const QJsonValue content = o.value(u"content");
    // A review whose content is missing or not an object is still kept, with title, poster and
    // type left unset. Inside an object, a mistyped field fails the read as elsewhere.
    if (content.isObject()) {
        const QJsonObject c = content.toObject();
        r.title = json::optText(c, u"title");
        r.poster = json::optText(c, u"poster");
        r.typeLabel = profileTypeLabel(json::optText(c, u"content_type"));
    }
    return r;
}

} // namespace qv
