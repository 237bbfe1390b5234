/*
 * Asks the service for the user's statistics and milestones and builds plain records from the
 * answers. Each fetch function awaits one GET and hands the answer to a reader that copes with its
 * outer shape; for the first two that reader passes objects on to the matching fromJson. The
 * helpers at the top read one kind of section each, and an exception from any of them ends the
 * whole read. The readers share no state and need no network, so they can be used on any JSON
 * value.
 */
#include "me_stats_api.h"

#include "content_api.h"
#include "json_read.h"

#include <QtCore/QJsonArray>

#include <array>

namespace qv {

namespace {

bool absent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// An object member that must be an object when present ("totals", "ratings").
QJsonObject section(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    // An absent section reads as an empty object, so the totals taken from it become 0.
    if (absent(v))
        return {};
    return json::object(v, key);
}

QList<StatPair> readPairs(const QJsonObject &object, QStringView key, QStringView labelKey,
                      QStringView valueKey = u"count")
{
    QList<StatPair> out;
    for (const QJsonValue &element : json::list(object, key)) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        const QJsonValue label = o.value(labelKey);
        // An entry without a label is kept with an empty one, and a label that is no text, such as
        // a number for a decade, is turned into text. A count that cannot be read is 0.
        out.append({absent(label) ? QString() : jsonTextForm(label), apiInt(o.value(valueKey)).value_or(0)});
    }
    return out;
}

// Unlike readPairs, which keeps an entry without a label, this drops a person without a readable
// id.
QList<StatPerson> readPeople(const QJsonObject &object, QStringView key)
{
    QList<StatPerson> out;
    for (const QJsonValue &element : json::list(object, key)) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        const std::optional<qint64> id = apiInt(o.value(u"id"));
        if (!id)
            continue;
        out.append({*id, json::text(o, u"name"), json::optText(o, u"photo"), apiInt(o.value(u"count")).value_or(0)});
    }
    return out;
}

QList<qint64> readDistribution(const QJsonObject &ratings)
{
    // Starts with ten zeros, so a score the service leaves out counts 0 and the result has ten
    // entries whatever was sent.
    std::array<qint64, 10> counts{};
    for (const QJsonValue &element : json::list(ratings, u"distribution")) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        const std::optional<qint64> score = apiInt(o.value(u"score"));
        // Score 1 goes to slot 0 and score 10 to slot 9. The range check keeps the index inside
        // the array: a 0 or an 11 is passed over. If a score comes twice, the later count replaces
        // the earlier one.
        if (score && *score >= 1 && *score <= 10)
            counts[size_t(*score - 1)] = apiInt(o.value(u"count")).value_or(0);
    }
    return QList<qint64>(counts.begin(), counts.end());
}

std::optional<double> readStars(const QJsonObject &ratings)
{
    const QJsonValue v = ratings.value(u"avgStars");
    const std::optional<double> read = apiDouble(v);
    // apiDouble returns none for a missing average as well as for an unreadable one. Only text
    // that is no number is raised as an error; other unreadable values leave the average out.
    if (v.isString() && !read)
        throw JsonTypeError(QStringLiteral("avgStars is the text \"%1\", expected a number").arg(v.toString()));
    return read;
}

qint64 readTotal(const QJsonObject &totals, QStringView key) { return apiInt(totals.value(key)).value_or(0); }

} // namespace

// The record is filled in a local and returned at the end, so a JsonTypeError on the way leaves no
// half-read statistics with the caller.
MeStats MeStats::fromJson(const QJsonObject &o)
{
    MeStats s;
    const QJsonObject totals = section(o, u"totals");
    const QJsonObject ratings = section(o, u"ratings");
    s.watched = readTotal(totals, u"watched");
    s.watchedThisYear = readTotal(totals, u"watchedThisYear");
    s.watchlist = readTotal(totals, u"watchlist");
    s.liked = readTotal(totals, u"liked");
    s.lists = readTotal(totals, u"lists");
    s.savedLists = readTotal(totals, u"savedLists");
    s.savedFranchises = readTotal(totals, u"savedFranchises");
    s.ratingsAndReviews = readTotal(totals, u"ratingsAndReviews");
    s.memberSince = json::optText(o, u"memberSince");
    s.topGenres = readPairs(o, u"topGenres", u"genre");
    s.byType = readPairs(o, u"byType", u"type");
    s.avgStars = readStars(ratings);
    // The number of ratings comes from the "ratings" section; ratingsAndReviews above is a
    // separate figure from "totals".
    s.ratingCount = readTotal(ratings, u"count");
    s.distribution = readDistribution(ratings);
    // The one breakdown whose numbers are under "browsed"; the others use the default "count".
    s.overTime = readPairs(o, u"overTime", u"month", u"browsed");
    s.topCountries = readPairs(o, u"topCountries", u"label");
    s.topLanguages = readPairs(o, u"topLanguages", u"label");
    s.topActors = readPeople(o, u"topActors");
    s.topDirectors = readPeople(o, u"topDirectors");
    s.topTags = readPairs(o, u"topTags", u"tag");
    s.tasteTags = readPairs(o, u"tasteTags", u"tag");
    s.byDecade = readPairs(o, u"byDecade", u"decade");
    s.byWeekday = readPairs(o, u"byWeekday", u"day");
    s.watchlistGrowth = readPairs(o, u"watchlistGrowth", u"month");
    return s;
}

Milestone Milestone::fromJson(const QJsonObject &o)
{
    Milestone m;
    m.key = json::text(o, u"key");
    m.title = json::text(o, u"title");
    m.subtitle = json::optText(o, u"subtitle");
    m.total = apiInt(o.value(u"total")).value_or(0);
    m.watched = apiInt(o.value(u"watched")).value_or(0);
    // Taken as sent, not worked out from watched and total, so the three need not agree.
    m.pct = apiInt(o.value(u"pct")).value_or(0);
    return m;
}

MeStats readMeStatsAnswer(const QJsonValue &answer)
{
    // The empty record has an empty distribution, while reading an empty object gives ten zeros,
    // so the two do not compare equal.
    return answer.isObject() ? MeStats::fromJson(answer.toObject()) : MeStats{};
}

QList<Milestone> readMilestonesAnswer(const QJsonValue &answer)
{
    // toArray() gives an empty list for anything that is no list, so a missing "milestones" means
    // no milestones and not an error.
    const QJsonArray items = (answer.isObject() ? answer.toObject().value(u"milestones") : answer).toArray();
    QList<Milestone> out;
    for (const QJsonValue &element : items) {
        if (element.isObject())
            out.append(Milestone::fromJson(element.toObject()));
    }
    return out;
}

QCoro::Task<MeStats> fetchMeStats(ApiRead read)
{
    // The caller's read settings go to the client unchanged; fetchMilestones offers no such choice
    // and uses the defaults.
    auto request = api().getJson(QStringLiteral("/api/me/stats"), {}, read);
    const QJsonValue answer = co_await request;
    co_return readMeStatsAnswer(answer);
}

QCoro::Task<QList<Milestone>> fetchMilestones()
{
    auto request = api().getJson(QStringLiteral("/api/me/milestones"));
    const QJsonValue answer = co_await request;
    co_return readMilestonesAnswer(answer);
}

QCoro::Task<ApiPage> fetchMilestoneItems(QString key)
{
    auto request = api().getJson(QStringLiteral("/api/me/milestones/") + apiPathSegment(key));
    const QJsonValue answer = co_await request;
    co_return readTitledRowsAnswer(answer);
}

} // namespace qv
