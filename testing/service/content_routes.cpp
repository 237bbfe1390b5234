/*
 * Answers the GET requests of a title page from sample files under the data folder and from values
 * worked out of the title's id. contentRoute matches the path against anchored patterns and hands
 * the captured id to the builder of that answer; an empty optional leaves the request to the
 * caller. A title comes from a readable record under titles/ first, else from contentTitleRecord,
 * which fills the gaps of the catalogue file with made-up extras. Those extras are plain
 * arithmetic on the id, so the same files and the same request give the same answer.
 */
#include "content_routes.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

namespace qvtest {

namespace {

// Undefined stands for both a file that can't be opened and one that doesn't parse, an empty file
// included. Callers rely on it: toObject() turns it into an empty object, and isUndefined() lets
// them try another source.
QJsonValue contentRoutesReadJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// The picture path follows from the person's id, so person 1101 gets "/person/1101.jpg".
QJsonObject contentRoutesPerson(int personId, const QString &name, const QString &role)
{
    return QJsonObject{{QStringLiteral("person_id"), personId},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("photo"), QStringLiteral("/person/%1.jpg").arg(personId)}};
}

QJsonObject contentRoutesStudio(int studioId, const QString &title)
{
    return QJsonObject{{QStringLiteral("id"), studioId},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("photo"), QStringLiteral("/studio/%1.png").arg(studioId)}};
}

// What the catalogue's own records lack for a title page, made up from the id.
QJsonObject contentRoutesExtras(const QJsonObject &record)
{
    // Everything below is derived from the record's own content_id, not from the file name; a
    // record without one counts as id 0.
    const int id = int(record.value(u"content_id").toInteger());
    const QString type = record.value(u"content_type").toString();
    static const char *const firstNames[] = {"Ada", "Bruno", "Chiara", "Dmitri", "Elif", "Farah", "Goran", "Hana",
                                             "Ines", "Jonas", "Kaito", "Lena"};
    static const char *const lastNames[] = {"Marsh", "Okafor", "Lindqvist", "Moreau", "Tanaka", "Valdez",
                                            "Novak", "Haddad", "Brandt", "Quint"};
    // The remainders keep both indexes inside the tables, so 12 and 10 must follow the table
    // lengths if names are added or removed. For id 101, nameOf(0) takes 101 % 12 = 5 and 303 % 10
    // = 3, "Farah Moreau".
    const auto nameOf = [&](int n) {
        return QString::fromLatin1(firstNames[(id + n) % 12]) + u' ' + QString::fromLatin1(lastNames[(id * 3 + n) % 10]);
    };
    QJsonArray cast;
    // Every credit has its picture, as every screen that draws one expects.
    cast.append(contentRoutesPerson(1000 + id, nameOf(0), QStringLiteral("director")));
    // Even ids get a second director whose role is spelled with a capital, so a reader that
    // compares roles by exact case finds only one of the two.
    if (id % 2 == 0)
        cast.append(contentRoutesPerson(2000 + id, nameOf(1), QStringLiteral("Director")));
    cast.append(contentRoutesPerson(3000 + id, nameOf(2), QStringLiteral("writer")));
    // Between 6 and 12 actors; id 101 has 6 + 3 = 9. Their person ids are spaced 20 apart per
    // title, more than the largest cast, so the actors of neighbouring titles don't share ids: 101
    // uses 6020 to 6028 and 102 starts at 6040.
    const int actors = 6 + id % 7;
    for (int n = 0; n < actors; ++n)
        cast.append(contentRoutesPerson(4000 + id * 20 + n, nameOf(3 + n), QStringLiteral("actor")));
    // The remainders give 500 to 508 for the first studio and 520 to 524 for the second, so the
    // two ranges can't meet. Many titles share a studio id; 101 has 502 and 521.
    QJsonArray studios{contentRoutesStudio(500 + id % 9, QStringLiteral("Northlight Pictures")),
                       contentRoutesStudio(520 + id % 5, QStringLiteral("Harbour & Vale"))};
    // The varying scores stay in believable ranges through their remainders: imdb_rating runs from
    // 7.0 to 8.9 and rotten_tomatoes_rating from 70 to 98. Id 101 gets 7.1 and 84.
    QJsonObject extras{{QStringLiteral("cast"), cast},
                       {QStringLiteral("studios"), studios},
                       {QStringLiteral("parental_rating"), id % 3 == 0 ? QStringLiteral("PG-13") : QStringLiteral("R")},
                       {QStringLiteral("origins"), QJsonArray{QStringLiteral("United Kingdom"), QStringLiteral("Norway")}},
                       {QStringLiteral("audience"), QJsonArray{QStringLiteral("Adults")}},
                       {QStringLiteral("tags"), QJsonArray{QStringLiteral("slow burn"), QStringLiteral("island"),
                                                           QStringLiteral("lighthouse"), QStringLiteral("letters")}},
                       {QStringLiteral("imdb_rating"), 7.0 + (id % 20) / 10.0},
                       {QStringLiteral("imdb_votes"), 12000 + id * 37},
                       {QStringLiteral("tmdb_rating"), 7.2},
                       {QStringLiteral("tmdb_votes"), 900},
                       {QStringLiteral("rotten_tomatoes_rating"), 70 + id % 29},
                       {QStringLiteral("rotten_tomatoes_votes"), 150 + id},
                       {QStringLiteral("metacritic_rating"), 64}};
    // A record gets just one of these three rating pairs, chosen by its content_type; a type other
    // than ANIME or ASIAN, or none, takes the last.
    if (type == u"ANIME") {
        extras.insert(QStringLiteral("mal_rating"), 8.1);
        extras.insert(QStringLiteral("mal_votes"), 45210);
    } else if (type == u"ASIAN") {
        extras.insert(QStringLiteral("mdl_rating"), 8.6);
        extras.insert(QStringLiteral("mdl_votes"), 3120);
    } else {
        extras.insert(QStringLiteral("letterboxd_rating"), 3.9);
        extras.insert(QStringLiteral("letterboxd_votes"), 8800 + id);
    }
    // The stand-in plays every "qv" id; see trailerPage.
    extras.insert(QStringLiteral("trailer_url"),
                  QStringLiteral("https://www.youtube.com/watch?v=qvplay%1").arg(id, 5, 10, QLatin1Char('0')));
    if (type != u"MOVIE") {
        extras.insert(QStringLiteral("season_number"), 2);
        extras.insert(QStringLiteral("episode_count"), 5);
    }
    return extras;
}


// A record that can't be read, or has no content_type, counts as a MOVIE here and answers 200 with
// an empty button list rather than an error.
ScriptedResponse contentRoutesButtons(const QString &dataDir, const QString &id)
{
    const QJsonObject record =
        contentRoutesReadJson(dataDir + QStringLiteral("/svc/api/content/") + id + QStringLiteral(".json")).toObject();
    QJsonArray buttons;
    if (record.value(u"content_type").toString(QStringLiteral("MOVIE")) != u"MOVIE") {
        // The label has a space at each end, so a client that shows or compares it has to trim.
        // The link's start value joins id and season: title 205 gives c205_s1 and c205_s2.
        for (int season = 1; season <= 2; ++season) {
            buttons.append(QJsonObject{
                {QStringLiteral("text"), QStringLiteral(" Season %1 ").arg(season)},
                {QStringLiteral("url"), QStringLiteral("https://t.me/quorvane_bot?start=c%1_s%2").arg(id).arg(season)}});
        }
    }
    return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("buttons"), buttons}});
}

// Reviews: title 101 has 23 (three pages), others id % 9.
int contentRoutesReviewCount(int id) { return id == 101 ? 23 : id % 9; }

// Builds one page of generated reviews plus the summary of the whole set. A review is fully
// determined by the title's id and its number k, so pages fetched separately fit together without
// stored state.
ScriptedResponse contentRoutesReviews(const RecordedRequest &request, int id)
{
    const int total = contentRoutesReviewCount(id);
    // A missing or unreadable limit parses as 0 and is raised to 1, so a caller that wants a real
    // page has to send it.
    const int limit = qBound(1, request.query.queryItemValue(QStringLiteral("limit")).toInt(), 50);
    const int offset = qMax(0, request.query.queryItemValue(QStringLiteral("offset")).toInt());
    const bool newest = request.query.queryItemValue(QStringLiteral("sort")) == u"new";
    static const char *const bodies[] = {
        "Quietly devastating. The last twenty minutes stay with you.",
        "Gorgeous to look at, but the middle act drags.",
        "A slow burn that pays off if you let it.",
        "Not for everyone. I loved it anyway.",
        "The score alone is worth the time."};
    QJsonArray items;
    // With 23 reviews, limit 10 and offset 20, n runs from 20 to 22 and the page has three items.
    // An offset at or past the total gives an empty page.
    for (int n = offset; n < qMin(total, offset + limit); ++n) {
        // Position n is turned into review number k. The score falls as k grows and the date rises
        // with it, so the default order is by best score and "new" by latest date: for 23 reviews,
        // position 0 is k = 0 by default and k = 22 under "new".
        const int k = newest ? total - 1 - n : n;
        QJsonObject review{{QStringLiteral("id"), id * 100 + k},
                           {QStringLiteral("name"), QStringLiteral("Reviewer %1").arg(k + 1)},
                           {QStringLiteral("username"), QStringLiteral("reviewer%1").arg(k + 1)},
                           {QStringLiteral("body"), QString::fromLatin1(bodies[k % 5])},
                           {QStringLiteral("rating"), 4 + k % 7},
                           {QStringLiteral("score"), 20 - k},
                           {QStringLiteral("replyCount"), k % 3},
                           {QStringLiteral("hasSpoilers"), k % 4 == 3},
                           {QStringLiteral("createdAt"), QStringLiteral("2024-03-%1T22:10:00Z").arg(1 + k % 28, 2, 10, QLatin1Char('0'))}};
        items.append(review);
    }
    // Ten bars computed from the id alone, not counted from the items; they are all zero when the
    // title has no reviews. Id 101 starts with 2 and 9.
    QJsonArray histogram;
    for (int b = 0; b < 10; ++b)
        histogram.append(total == 0 ? 0 : (b * 7 + id) % 11);
    QJsonObject answer{{QStringLiteral("items"), items},
                       {QStringLiteral("hasMore"), offset + limit < total},
                       {QStringLiteral("summary"), QJsonObject{{QStringLiteral("histogram"), histogram},
                                                               {QStringLiteral("avgStars"), 3.8},
                                                               {QStringLiteral("ratingCount"), total * 3},
                                                               {QStringLiteral("reviewCount"), total}}}};
    return ScriptedResponse::json(200, answer);
}

} // namespace

// Returns an empty optional when the catalogue file is missing, doesn't parse or holds an array
// instead of an object.
std::optional<QJsonObject> contentTitleRecord(const QString &dataDir, qint64 id)
{
    const QJsonValue sample = contentRoutesReadJson(dataDir + QStringLiteral("/svc/api/content/") + QString::number(id)
                                                    + QStringLiteral(".json"));
    if (!sample.isObject())
        return std::nullopt;
    QJsonObject record = sample.toObject();
    const QJsonObject extras = contentRoutesExtras(record);
    // The file's own values win: an extra goes in only when its key is absent, so a key the file
    // sets to null stays null.
    for (auto it = extras.begin(); it != extras.end(); ++it) {
        if (!record.contains(it.key()))
            record.insert(it.key(), it.value());
    }
    return record;
}

namespace {

std::optional<ScriptedResponse> contentRoutesTitle(const QString &dataDir, const QString &id)
{
    // Hand-written records first (every field, mistyped members, hostile texts).
    const QJsonValue own = contentRoutesReadJson(dataDir + QStringLiteral("/titles/") + id + QStringLiteral(".json"));
    // A hand-written record is sent exactly as read, with no extras added, so a field it leaves
    // out stays out. One that doesn't parse reads as Undefined and falls through to the catalogue.
    if (!own.isUndefined())
        return ScriptedResponse::json(200, own);
    // Going through a number drops leading zeros: "0101" looks for titles/0101.json above, but for
    // catalogue record 101 here.
    const std::optional<QJsonObject> record = contentTitleRecord(dataDir, id.toLongLong());
    if (!record)
        return std::nullopt;
    return ScriptedResponse::json(200, *record);
}

} // namespace

std::optional<ScriptedResponse> contentRoute(const RecordedRequest &request, const QString &dataDir,
                                             const QString &origin)
{
    Q_UNUSED(origin)
    if (request.method != u"GET")
        return std::nullopt;
    // The patterns are anchored at both ends and differ in their fixed parts, so a path fits one
    // at most and the order of the tests below doesn't decide the answer. Being static, they are
    // compiled once.
    static const QRegularExpression title(QStringLiteral("^/svc/api/content/(\\d+)$"));
    static const QRegularExpression similar(QStringLiteral("^/svc/api/content/(\\d+)/similar$"));
    static const QRegularExpression buttons(QStringLiteral("^/svc/api/content/(\\d+)/buttons$"));
    static const QRegularExpression lists(QStringLiteral("^/svc/api/lists/content/(\\d+)$"));
    static const QRegularExpression reviews(QStringLiteral("^/svc/api/reviews/content/(\\d+)$"));
    static const QRegularExpression mine(QStringLiteral("^/svc/api/reviews/content/(\\d+)/me$"));
    if (const auto m = title.match(request.path); m.hasMatch())
        return contentRoutesTitle(dataDir, m.captured(1));
    if (const auto m = similar.match(request.path); m.hasMatch()) {
        // Hand-written records borrow the similar titles of 101.
        if (QFile::exists(dataDir + QStringLiteral("/titles/") + m.captured(1) + QStringLiteral(".json"))) {
            const QJsonValue list = contentRoutesReadJson(dataDir + QStringLiteral("/svc/api/content/101/similar.json"));
            return ScriptedResponse::json(200, list);
        }
        // Similar titles of an id without a hand-written record are left to the caller, as is a
        // path that none of the patterns fit.
        return std::nullopt;
    }
    if (const auto m = buttons.match(request.path); m.hasMatch())
        return contentRoutesButtons(dataDir, m.captured(1));
    if (const auto m = lists.match(request.path); m.hasMatch()) {
        QJsonArray ids;
        // Ids divisible by 3 are in list 12 and the others in none: 102 answers [12], 101 an empty
        // array.
        if (m.captured(1).toInt() % 3 == 0)
            ids.append(12);
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("listIds"), ids}});
    }
    if (const auto m = reviews.match(request.path); m.hasMatch())
        return contentRoutesReviews(request, m.captured(1).toInt());
    // The user's own review is null and the votes empty for each id, whether or not the title
    // exists.
    if (const auto m = mine.match(request.path); m.hasMatch())
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("review"), QJsonValue::Null},
                                                       {QStringLiteral("myVotes"), QJsonObject{}}});
    return std::nullopt;
}

} // namespace qvtest
