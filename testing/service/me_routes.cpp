/*
 * Answers the signed-in account's own requests: its watched, watchlist and liked sets, statistics,
 * milestones and, when a count is set, its generated lists. Each service has one state object with
 * a mutex; a request finds its account there, fills the sets from the sample data at first use,
 * and reads or changes them under that lock. Setters change the shape, delay, hold or failure of
 * later answers through the same state. Other routes use the functions at the end to read the
 * totals or add marks, so they see the same sets as the HTTP requests.
 */
#include "me_routes.h"
#include "route_helpers.h"

#include "sample_answers.h"
#include "session_account.h"
#include "test_service.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <memory>
#include <mutex>

namespace qvtest {

namespace {

// The path pattern in answer() spells out the same three names; a new kind has to be added in both
// places.
const QStringList kKinds = {QStringLiteral("watched"), QStringLiteral("watchlist"), QStringLiteral("liked")};

// One account's marks, held in memory only. An id occurs at most once in a set filled by marking,
// since each addition first removes the old entry.
struct MeAccount {
    bool seeded = false;
    // Negative means no generated lists. meRoute() works it out anew for each request, so a value
    // written elsewhere would not last.
    int listCount = -1;
    // kind -> ids, most recently added last
    QHash<QString, QList<qint64>> sets;
    // Ids marked since the service started, without the seeded ones; reported as watched this
    // year.
    QSet<qint64> watchedThisRun;
};

// The mutex guards every member. Delays, holds and failures are keyed by the path without "/svc"
// and without the query, for example "/api/me/stats", and apply to all accounts.
struct MeRoutesState {
    std::mutex mutex;
    QHash<QString, MeAccount> accounts;
    QHash<QString, int> delays;
    QHash<QString, std::shared_ptr<std::atomic<bool>>> holds;
    QHash<QString, int> failures;
    MeStatsShape stats = MeStatsShape::standard;
    MilestonesShape milestones = MilestonesShape::six;
    // account ("" for every account) -> number of own lists
    QHash<QString, int> listCounts;
};

// Finds or makes the state of one service, keyed by its address. The map has its own mutex,
// released on return, so callers take the state's mutex afterwards and the two are never held
// together. The shared pointer keeps the state valid outside the map's lock.
std::shared_ptr<MeRoutesState> meState(const TestService &service)
{
    static std::mutex mutex;
    static QHash<const TestService *, std::shared_ptr<MeRoutesState>> states;
    std::lock_guard lock(mutex);
    auto &slot = states[&service];
    if (!slot)
        slot = std::make_shared<MeRoutesState>();
    return slot;
}

QString accountOf(const TestService &service, const RecordedRequest &request)
{
    return sessionAccount(service, request);
}

void seed(MeAccount &a, const QString &dataDir)
{
    if (a.seeded)
        return;
    // Set before reading, so the sample is applied once: a set the user has emptied stays empty.
    a.seeded = true;
    const QJsonObject sample = readJsonObject(dataDir + QStringLiteral("/svc/api/interactions.json"));
    for (const QString &kind : kKinds) {
        QList<qint64> ids;
        // The sample lists the newest first, while sets keep the newest last. A sample of 101,
        // 102, 103 is stored as 103, 102, 101, and a GET, which walks backwards, gives the
        // sample's order again.
        for (const QJsonValue &v : sample.value(kind).toArray())
            ids.prepend(v.toInteger());
        a.sets.insert(kind, ids);
    }
}

QJsonObject contentRecord(const QString &dataDir, qint64 id)
{
    return readJsonObject(dataDir + QStringLiteral("/svc/api/content/%1.json").arg(id));
}

// Copies just the members a list row needs; one missing from the record stays missing and is not
// sent as null.
QJsonObject rowOf(const QJsonObject &record)
{
    QJsonObject row;
    for (const char *key : {"content_id", "content_type", "title", "poster", "release_date", "mean_rating",
                            "is_anime", "is_asian", "genres", "runtime_minutes", "total_number_of_votes"}) {
        const QString k = QString::fromLatin1(key);
        if (record.contains(k))
            row.insert(k, record.value(k));
    }
    return row;
}

// Keeps the order of ids. A negative limit means no limit, while 0 gives no rows.
QJsonArray titleRows(const QList<qint64> &ids, const QString &dataDir, int limit)
{
    QJsonArray rows;
    for (qint64 id : ids) {
        if (limit >= 0 && rows.size() >= limit)
            break;
        const QJsonObject record = contentRecord(dataDir, id);
        // An id without a record still gets a row with a made-up title, so the rows match the set
        // in number.
        rows.append(record.isEmpty() ? QJsonObject{{QStringLiteral("content_id"), id},
                                                   {QStringLiteral("title"), QStringLiteral("Title %1").arg(id)}}
                                     : rowOf(record));
    }
    return rows;
}

QJsonArray pairsOf(const QList<std::pair<QJsonValue, qint64>> &pairs, const QString &labelKey,
                   const QString &valueKey = QStringLiteral("count"))
{
    QJsonArray out;
    for (const auto &[label, count] : pairs)
        out.append(QJsonObject{{labelKey, label}, {valueKey, count}});
    return out;
}

// Ids run on from firstId and names repeat in a cycle when there are fewer names than people.
// Counts fall by one per person: 24 people get 26 down to 3.
QJsonArray people(int count, int firstId, const QString &origin, const QStringList &names)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        QJsonObject p{{QStringLiteral("id"), firstId + i},
                      {QStringLiteral("name"), names.isEmpty() ? QStringLiteral("Person %1").arg(firstId + i)
                                                               : names[i % names.size()]},
                      {QStringLiteral("count"), std::max(1, count + 2 - i)}};
        // Every fifth person has no photo: the initial stands in.
        if (i % 5 != 4)
            p.insert(QStringLiteral("photo"), origin + QStringLiteral("/person/%1.jpg").arg(firstId + i));
        out.append(p);
    }
    return out;
}

// Builds the full statistics object. The set sizes, types, genres, decades and the "Dec" entry
// follow the account's marks; the rest are fixed values, so the parts need not add up with each
// other.
QJsonObject standardStats(const MeAccount &a, const QString &dataDir, const QString &origin)
{
    const QList<qint64> watched = a.sets.value(QStringLiteral("watched"));
    // Sorted maps make the answer the same on each run: labels come in key order, not by count.
    QMap<QString, qint64> types;
    QMap<QString, qint64> genres;
    QMap<qint64, qint64> decades;
    for (qint64 id : watched) {
        const QJsonObject record = contentRecord(dataDir, id);
        // Titles without a record are left out of the breakdowns but still count in the totals.
        if (record.isEmpty())
            continue;
        types[record.value(u"content_type").toString()] += 1;
        for (const QJsonValue &g : record.value(u"genres").toArray())
            genres[g.toObject().value(u"title").toString()] += 1;
        const int year = record.value(u"release_date").toString().left(4).toInt();
        // Integer division drops the last digit: 1987 / 10 * 10 is 1980. A missing or unreadable
        // date gives year 0 and is skipped.
        if (year > 0)
            decades[year / 10 * 10] += 1;
    }
    QList<std::pair<QJsonValue, qint64>> typePairs, genrePairs, decadePairs;
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        typePairs.append({it.key(), it.value()});
    for (auto it = genres.cbegin(); it != genres.cend(); ++it)
        genrePairs.append({it.key(), it.value()});
    for (auto it = decades.cbegin(); it != decades.cend(); ++it)
        decadePairs.append({it.key(), it.value()});
    const QStringList actorNames = {"Léa Seydoux", "Mads Mikkelsen", "Tilda Swinton", "Song Kang-ho", "Isabelle Huppert",
                                    "Toshiro Mifune", "Cate Blanchett", "Adam Driver", "Zhao Tao", "Daniel Brühl",
                                    "Anya Taylor-Joy", "Willem Dafoe"};
    return QJsonObject{
        {QStringLiteral("totals"),
         QJsonObject{{QStringLiteral("watched"), watched.size()},
                     {QStringLiteral("watchedThisYear"), a.watchedThisRun.size()},
                     {QStringLiteral("watchlist"), a.sets.value(QStringLiteral("watchlist")).size()},
                     {QStringLiteral("liked"), a.sets.value(QStringLiteral("liked")).size()},
                     {QStringLiteral("lists"), 150},
                     {QStringLiteral("savedLists"), 2},
                     {QStringLiteral("savedFranchises"), 1},
                     {QStringLiteral("ratingsAndReviews"), 4}}},
        {QStringLiteral("memberSince"), QStringLiteral("2025-03-01T12:00:00.000Z")},
        {QStringLiteral("topGenres"), pairsOf(genrePairs, QStringLiteral("genre"))},
        {QStringLiteral("byType"), pairsOf(typePairs, QStringLiteral("type"))},
        {QStringLiteral("ratings"),
         QJsonObject{{QStringLiteral("avgStars"), 3.8},
                     {QStringLiteral("count"), 4},
                     {QStringLiteral("distribution"),
                      QJsonArray{QJsonObject{{"score", 6}, {"count", 1}}, QJsonObject{{"score", 8}, {"count", 2}},
                                 QJsonObject{{"score", 10}, {"count", 1}}}}}},
        {QStringLiteral("overTime"),
         pairsOf({{"Jan", 2}, {"Feb", 0}, {"Mar", 5}, {"Apr", 3}, {"May", 1}, {"Jun", 0}, {"Jul", 4}, {"Aug", 6},
                  {"Sep", 2}, {"Oct", 3}, {"Nov", 1}, {"Dec", watched.size()}},
                 QStringLiteral("month"), QStringLiteral("browsed"))},
        {QStringLiteral("topCountries"), pairsOf({{"France", 4}, {"Japan", 3}, {"South Korea", 1}}, QStringLiteral("label"))},
        {QStringLiteral("topLanguages"), pairsOf({{"French", 4}, {"Japanese", 3}, {"English", 2}}, QStringLiteral("label"))},
        {QStringLiteral("topActors"), people(24, 5000, origin, actorNames)},
        {QStringLiteral("topDirectors"), people(3, 6000, origin, {"Agnès Varda", "Bong Joon-ho", "Céline Sciamma"})},
        {QStringLiteral("topTags"), pairsOf({{"slow burn", 4}, {"coastal", 2}, {"found family", 1}}, QStringLiteral("tag"))},
        {QStringLiteral("tasteTags"), pairsOf({{"melancholy", 5}, {"quiet", 3}}, QStringLiteral("tag"))},
        {QStringLiteral("byDecade"), pairsOf(decadePairs, QStringLiteral("decade"))},
        {QStringLiteral("byWeekday"), pairsOf({{"Mon", 1}, {"Tue", 3}, {"Fri", 2}, {"Sat", 3}}, QStringLiteral("day"))},
        {QStringLiteral("watchlistGrowth"),
         pairsOf({{"Jan", 1}, {"Feb", 2}, {"Mar", 0}, {"Apr", 4}, {"May", 1}, {"Jun", 2}, {"Jul", 0}, {"Aug", 3},
                  {"Sep", 1}, {"Oct", 2}, {"Nov", 5}, {"Dec", 1}},
                 QStringLiteral("month"))},
    };
}

// Starts from the standard object and replaces just what the shape is about, so the other members
// stay valid. Returns a QJsonValue because one shape is an array.
QJsonValue statsAnswer(MeStatsShape shape, const MeAccount &a, const QString &dataDir, const QString &origin)
{
    QJsonObject s = standardStats(a, dataDir, origin);
    switch (shape) {
    case MeStatsShape::standard:
        break;
    case MeStatsShape::actors11:
        // An empty name list makes people() number them: "Person 5000" and so on.
        s.insert(QStringLiteral("topActors"), people(11, 5000, origin, {}));
        s.insert(QStringLiteral("topDirectors"), people(11, 6000, origin, {}));
        break;
    case MeStatsShape::actors40:
        s.insert(QStringLiteral("topActors"), people(40, 5000, origin, {}));
        break;
    case MeStatsShape::unknownType:
        s.insert(QStringLiteral("byType"), pairsOf({{"MOVIE", 3}, {"SERIES", 1}, {"PODCAST", 4}}, QStringLiteral("type")));
        break;
    case MeStatsShape::fullDayName:
        // One day appears under two spellings, "Tue" and "Tuesday", in the same answer.
        s.insert(QStringLiteral("byWeekday"), pairsOf({{"Tue", 2}, {"Sat", 2}, {"Tuesday", 5}}, QStringLiteral("day")));
        break;
    case MeStatsShape::scoreEdges: {
        // The object is a copy, so it has to be put back after the change. Average and count stay
        // as they were; the new distribution has a score sent as text and one above 10.
        QJsonObject ratings = s.value(u"ratings").toObject();
        ratings.insert(QStringLiteral("distribution"),
                       QJsonArray{QJsonObject{{"score", 10}, {"count", 4}}, QJsonObject{{"score", "3"}, {"count", 1}},
                                  QJsonObject{{"score", 11}, {"count", 9}}});
        s.insert(QStringLiteral("ratings"), ratings);
        break;
    }
    case MeStatsShape::nonObject:
        return QJsonArray{s};
    case MeStatsShape::mistypedMember:
        // An object where the other shapes have an array.
        s.insert(QStringLiteral("topActors"), QJsonObject{{QStringLiteral("id"), 1}});
        break;
    case MeStatsShape::empty:
        return QJsonObject{};
    case MeStatsShape::hostile:
        // Names hold markup, and the photos are an empty string and a file URL; the member types
        // stay the usual ones.
        s.insert(QStringLiteral("topActors"),
                 QJsonArray{QJsonObject{{"id", 1}, {"name", "<b>x</b>"}, {"photo", ""}, {"count", 1}},
                            QJsonObject{{"id", 2}, {"name", "Eve"}, {"photo", "file:///etc/passwd"}, {"count", 2}}});
        s.insert(QStringLiteral("topTags"), pairsOf({{"<b>x</b>", 3}}, QStringLiteral("tag")));
        break;
    }
    return s;
}

QJsonObject milestoneJson(const QString &key, const QString &title, const QJsonValue &subtitle, int total, int watched,
                          int pct)
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("title"), title}, {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("total"), total}, {QStringLiteral("watched"), watched}, {QStringLiteral("pct"), pct}};
}

// Gives the six fixed milestones, then generated ones up to count; a count below six still gives
// six.
QJsonArray milestones(int count)
{
    QJsonArray out{milestoneJson("lighthouse", "Lighthouse essentials", "The sample catalogue's films", 19, 0, 0),
                   milestoneJson("northern", "Northern saga", "Two films", 2, 1, 50),
                   milestoneJson("starfall", "<b>Starfall</b> trilogy", QJsonValue::Null, 3, 3, 100),
                   milestoneJson("over the top", "Over the top", "More than all of it", 10, 13, 130),
                   milestoneJson("anime/canon", "Anime canon", "Six shows", 6, 2, 33),
                   milestoneJson("asian", "Asian cinema", QJsonValue::Null, 6, 1, 17)};
    // i % 11 keeps watched between 0 and the total of 10. For a count of 14, i runs from 6 to 13:
    // watched goes 6 to 10, then 0 to 2, with ten percent for each title.
    for (int i = out.size(); i < count; ++i)
        out.append(milestoneJson(QStringLiteral("extra-%1").arg(i), QStringLiteral("Milestone %1").arg(i + 1),
                                 QStringLiteral("Generated"), 10, i % 11, (i % 11) * 10));
    return out;
}

QList<qint64> milestoneItems(const QString &key)
{
    if (key == u"northern")
        return {102, 105};
    if (key == u"starfall")
        return {106, 107, 108};
    if (key == u"anime/canon")
        return {301, 302, 303, 304, 305, 306};
    if (key == u"asian")
        return {401, 402, 403, 404, 405, 406};
    // "lighthouse" and any key not named above get the films 101 to 119, nineteen in all, as the
    // total of "lighthouse" says.
    QList<qint64> ids;
    for (qint64 id = 101; id <= 119; ++id)
        ids.append(id);
    return ids;
}

// One page of `count` generated lists, newest first.
QJsonObject myListsPage(int count, const RecordedRequest &r)
{
    // A missing or unreadable limit counts as 0, which gives no items but still the total.
    const int limit = std::clamp(r.query.queryItemValue(QStringLiteral("limit")).toInt(), 0, 100);
    const int offset = std::max(0, r.query.queryItemValue(QStringLiteral("offset")).toInt());
    QJsonArray items;
    for (int i = offset; i < std::min(count, offset + limit); ++i) {
        // Numbers fall as the index rises, so a list keeps its number and id on whichever page it
        // appears. With 150 lists, offset 100 and limit 50 give lists 50 down to 1, and hasMore is
        // false because 100 + 50 is not below 150.
        const int n = count - i;
        items.append(QJsonObject{
            {QStringLiteral("id"), 7000 + n},
            {QStringLiteral("name"), i == 1 ? QStringLiteral("<b>x</b>") : QStringLiteral("List %1").arg(n)},
            {QStringLiteral("itemCount"), n % 9},
            {QStringLiteral("visibility"), n % 3 == 0 ? QStringLiteral("private") : QStringLiteral("public")},
            {QStringLiteral("description"), n % 2 == 0 ? QJsonValue(QStringLiteral("Titles for list %1").arg(n)) : QJsonValue()},
            {QStringLiteral("updatedAt"), QStringLiteral("2026-03-%1T10:00:00Z").arg(1 + n % 28, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("previewPosters"), QJsonArray{}},
        });
    }
    return QJsonObject{{QStringLiteral("items"), items},
                       {QStringLiteral("total"), count},
                       {QStringLiteral("hasMore"), offset + items.size() < count}};
}

// Expects the caller to hold the state's mutex and to have seeded the account. No value means that
// the path or method is not handled here, and meRoute() passes that on.
std::optional<ScriptedResponse> answer(MeRoutesState &s, MeAccount &a, const RecordedRequest &r, const QString &apiPath,
                                       const QString &dataDir, const QString &origin)
{
    static const QRegularExpression kindPath(QStringLiteral("^/api/interactions/(watched|watchlist|liked)(?:/(\\d+))?$"));
    if (apiPath == u"/api/interactions" && r.method == u"GET") {
        QJsonObject o;
        for (const QString &kind : kKinds) {
            QJsonArray ids;
            const QList<qint64> set = a.sets.value(kind);
            for (auto it = set.crbegin(); it != set.crend(); ++it)
                ids.append(*it);
            o.insert(kind, ids);
        }
        return ok(o);
    }
    const QRegularExpressionMatch m = kindPath.match(apiPath);
    if (m.hasMatch()) {
        const QString kind = m.captured(1);
        // A reference into the account's hash, so the changes below are made in place.
        QList<qint64> &set = a.sets[kind];
        if (r.method == u"GET" && m.captured(2).isEmpty()) {
            // Without a numeric limit all rows are given; total is the size of the whole set
            // either way.
            bool limited = false;
            const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&limited);
            QList<qint64> newestFirst(set.crbegin(), set.crend());
            return ok(QJsonObject{{QStringLiteral("items"), titleRows(newestFirst, dataDir, limited ? limit : -1)},
                                  {QStringLiteral("total"), set.size()}});
        }
        if (r.method == u"POST" && m.captured(2).isEmpty()) {
            // Text, a fraction or a missing member reads as 0 and is refused with 400 before the
            // set changes.
            const qint64 id = r.json().toObject().value(u"contentId").toInteger();
            if (id <= 0)
                return ScriptedResponse::error(400, QStringLiteral("contentId required"));
            // Removing first keeps ids unique and makes a repeated mark the newest: 5, 7, 9 marked
            // with 5 becomes 7, 9, 5.
            set.removeAll(id);
            set.append(id);
            if (kind == u"watched")
                a.watchedThisRun.insert(id);
            return ok(QJsonObject{{QStringLiteral("ok"), true}});
        }
        if (r.method == u"DELETE" && !m.captured(2).isEmpty()) {
            // Deleting an id that is not in the set also answers ok.
            const qint64 id = m.captured(2).toLongLong();
            set.removeAll(id);
            if (kind == u"watched")
                a.watchedThisRun.remove(id);
            return ok(QJsonObject{{QStringLiteral("ok"), true}});
        }
        // Only a path without an id gets here, as the branch above took the others; it empties the
        // whole set.
        if (r.method == u"DELETE") {
            // Read before clear(), after which the size would be 0.
            const qsizetype removed = set.size();
            set.clear();
            if (kind == u"watched")
                a.watchedThisRun.clear();
            return ok(QJsonObject{{QStringLiteral("removed"), removed}});
        }
        return std::nullopt;
    }
    if (r.method != u"GET")
        return std::nullopt;
    // Reached only with a count of 0 or more, since meRoute() turns the request away otherwise.
    if (apiPath == u"/api/lists")
        return ok(myListsPage(a.listCount, r));
    if (apiPath == u"/api/me/stats")
        return ok(statsAnswer(s.stats, a, dataDir, origin));
    if (apiPath == u"/api/me/milestones") {
        // The last two shapes change the envelope: one drops the object around the list, the other
        // has null in place of the list.
        switch (s.milestones) {
        case MilestonesShape::six:
            return ok(QJsonObject{{QStringLiteral("milestones"), milestones(6)}});
        case MilestonesShape::fourteen:
            return ok(QJsonObject{{QStringLiteral("milestones"), milestones(14)}});
        case MilestonesShape::bareList:
            return ok(milestones(6));
        case MilestonesShape::null:
            return ok(QJsonObject{{QStringLiteral("milestones"), QJsonValue::Null}});
        }
    }
    static const QString milestonePrefix = QStringLiteral("/api/me/milestones/");
    if (apiPath.startsWith(milestonePrefix)) {
        // Takes the whole rest of the path, as a key may itself contain a slash, like
        // "anime/canon".
        const QString key = apiPath.mid(milestonePrefix.size());
        return ok(QJsonObject{{QStringLiteral("items"), titleRows(milestoneItems(key), dataDir, -1)}});
    }
    return std::nullopt;
}

} // namespace

// Claims a request by its path, then answers it under the state's lock. No value leaves the
// request to other routes, which is also what happens for a claimed prefix with an unknown
// remainder or method.
std::optional<ScriptedResponse> meRoute(TestService &service, const RecordedRequest &request, const QString &dataDir,
                                        const QString &origin)
{
    static const QString base = QStringLiteral("/svc");
    const bool myLists = request.path == u"/svc/api/lists" && request.method == u"GET";
    if (!request.path.startsWith(QLatin1String("/svc/api/interactions")) && !request.path.startsWith(QLatin1String("/svc/api/me/stats"))
        && !request.path.startsWith(QLatin1String("/svc/api/me/milestones")) && !myLists)
        return std::nullopt;
    const QString apiPath = request.path.mid(base.size());
    const QString account = accountOf(service, request);
    auto state = meState(service);
    // Held to the end, including the reading of sample files, so these requests run one at a time
    // per service. The delay and hold are only noted in the reply and not waited for here.
    std::lock_guard lock(state->mutex);
    MeAccount &a = state->accounts[account];
    seed(a, dataDir);
    // The account's own count wins, then the one stored under "" for all accounts, then -1 for
    // none.
    a.listCount = state->listCounts.value(account, state->listCounts.value(QString(), -1));
    if (myLists && a.listCount < 0)
        return std::nullopt;
    std::optional<ScriptedResponse> reply;
    // Checked before answer() runs, so a POST or DELETE that is made to fail leaves the sets as
    // they were.
    if (const int status = state->failures.value(apiPath, 0))
        reply = ScriptedResponse::error(status, QStringLiteral("Failed on purpose"));
    else
        reply = answer(*state, a, request, apiPath, dataDir, origin);
    if (!reply)
        return std::nullopt;
    serveSampleAnswer(*reply, origin, dataDir, service.mediaDir());
    // Set on failures as well, so a path can be both slow and failing. Without a hold, value()
    // gives a null pointer.
    reply->delayMs = state->delays.value(apiPath, 0);
    reply->released = state->holds.value(apiPath);
    return reply;
}

void setMeStatsShape(TestService &service, MeStatsShape shape)
{
    auto state = meState(service);
    std::lock_guard lock(state->mutex);
    state->stats = shape;
}

void setMilestonesShape(TestService &service, MilestonesShape shape)
{
    auto state = meState(service);
    std::lock_guard lock(state->mutex);
    state->milestones = shape;
}

void setMeDelay(TestService &service, const QString &apiPath, int ms)
{
    auto state = meState(service);
    std::lock_guard lock(state->mutex);
    state->delays.insert(apiPath, ms);
}

// A null pointer takes the hold away. The flag is shared with the caller.
void setMeHold(TestService &service, const QString &apiPath, std::shared_ptr<std::atomic<bool>> released)
{
    auto state = meState(service);
    std::lock_guard lock(state->mutex);
    if (released)
        state->holds.insert(apiPath, std::move(released));
    else
        state->holds.remove(apiPath);
}

// Status 0 ends the failure; any other value is the HTTP status for every method on that path.
void setMeFailure(TestService &service, const QString &apiPath, int status)
{
    auto state = meState(service);
    std::lock_guard lock(state->mutex);
    if (status == 0)
        state->failures.remove(apiPath);
    else
        state->failures.insert(apiPath, status);
}

// A negative count removes the entry, and the account falls back to the count under "". With 150
// under "" and 0 for one account, that account gets an empty page and the others get 150 lists.
void setMyListsCount(TestService &service, int count, const QString &account)
{
    auto state = meState(service);
    std::lock_guard lock(state->mutex);
    if (count < 0)
        state->listCounts.remove(account);
    else
        state->listCounts.insert(account, count);
}

// Seeds the account if need be, so the totals are right even before its first request. It takes
// the state's mutex, which is not recursive, so code that already holds it must not call this.
// Recent titles are the newest 12, newest first.
MeSetTotals meSetTotals(TestService &service, const QString &account, const QString &dataDir)
{
    auto state = meState(service);
    std::lock_guard lock(state->mutex);
    MeAccount &a = state->accounts[account];
    seed(a, dataDir);
    MeSetTotals t;
    const QList<qint64> watched = a.sets.value(QStringLiteral("watched"));
    t.watched = watched.size();
    t.watchlist = a.sets.value(QStringLiteral("watchlist")).size();
    t.liked = a.sets.value(QStringLiteral("liked")).size();
    t.watchedThisYear = a.watchedThisRun.size();
    t.recentWatched = titleRows(QList<qint64>(watched.crbegin(), watched.crend()), dataDir, 12);
    return t;
}

} // namespace qvtest

namespace qvtest {

// Gives other routes the same key that meRoute() uses, for the account argument of meSetTotals()
// and addMeMarks().
QString meAccountKey(const TestService &service, const RecordedRequest &request)
{
    return accountOf(service, request);
}

// Adds ids in order, the last becoming the newest, and returns how many were new. With 5, 7 in the
// set, the ids 7, 9, 0 leave 5, 7, 9 and return 1: 7 only moves and 0 is skipped. An unknown kind
// returns 0 and touches no account.
int addMeMarks(TestService &service, const QString &account, const QString &dataDir, const QString &kind,
               const QList<qint64> &ids)
{
    if (!kKinds.contains(kind))
        return 0;
    auto state = meState(service);
    std::lock_guard lock(state->mutex);
    MeAccount &a = state->accounts[account];
    // Must come before the additions: seeding replaces whole sets, so a later first request would
    // wipe the new marks.
    seed(a, dataDir);
    QList<qint64> &set = a.sets[kind];
    int added = 0;
    for (qint64 id : ids) {
        if (id <= 0)
            continue;
        // Tested before the removal below, which would make each id look new.
        added += set.contains(id) ? 0 : 1;
        set.removeAll(id);
        set.append(id);
        if (kind == u"watched")
            a.watchedThisRun.insert(id);
    }
    return added;
}

} // namespace qvtest
