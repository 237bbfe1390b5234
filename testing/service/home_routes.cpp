/*
 * Builds the home page's JSON, with its rows, rails, franchises and recommendations, from title
 * ids alone, so no catalogue has to be stored. homeTitle derives the fields of a title from its id
 * and type, homeTitles strings consecutive ids together, and the row helpers give each row its own
 * starting id. installHomeRoutes binds these builders to the service's paths. Image links need the
 * service's origin, which lives in one mutex-guarded slot for the whole process. Each handler
 * therefore stores the origin before it builds any title; a builder called without that step uses
 * whatever the slot last held.
 */
#include "home_routes.h"

#include "test_service.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QMutex>
#include <QtCore/QStringList>

namespace qvtest {

namespace {

// The lock guards the origin against a handler storing it while another thread builds titles. Go
// through homeImageOrigin and setHomeImageOrigin, which take the lock for you.
struct HomeImageOriginSlot {
    QMutex lock;
    QString origin;
};

HomeImageOriginSlot &homeImageOriginSlot()
{
    // A function-local static is created on first use, and C++ makes that creation safe when
    // several threads arrive at once.
    static HomeImageOriginSlot slot;
    return slot;
}

QString homeImageOrigin()
{
    HomeImageOriginSlot &slot = homeImageOriginSlot();
    QMutexLocker locker(&slot.lock);
    // Returns a copy made while the lock is held; a reference would let the caller read the string
    // after the lock is gone.
    return slot.origin;
}

// The order and number of the words, like those of the nouns below, decide which name an id gets.
// Adding, removing or moving one renames most generated titles.
const QStringList &homeRouteWords()
{
    static const QStringList words = {
        QStringLiteral("Amber"),  QStringLiteral("Harbour"), QStringLiteral("Silent"), QStringLiteral("Northern"),
        QStringLiteral("Paper"),  QStringLiteral("Glass"),   QStringLiteral("Hollow"), QStringLiteral("Velvet"),
        QStringLiteral("Iron"),   QStringLiteral("Distant"), QStringLiteral("Copper"), QStringLiteral("Winter")};
    return words;
}

const QStringList &homeRouteNouns()
{
    static const QStringList nouns = {
        QStringLiteral("Orchard"), QStringLiteral("Lights"), QStringLiteral("Tide"),   QStringLiteral("Garden"),
        QStringLiteral("Moons"),   QStringLiteral("Station"), QStringLiteral("Letters"), QStringLiteral("Road"),
        QStringLiteral("Archive"), QStringLiteral("Kingdom"), QStringLiteral("Signal")};
    return nouns;
}

// Looks for a word anywhere in the slug and takes the first hit, so the order of the tests settles
// slugs that contain several. "best-anime" gives ANIME, while "best-films" contains none of the
// words and falls back to MOVIE.
QString homeRouteTypeOf(const QString &slug)
{
    if (slug.contains(u"anime"))
        return QStringLiteral("ANIME");
    if (slug.contains(u"asian") || slug.contains(u"drama"))
        return QStringLiteral("ASIAN");
    if (slug.contains(u"series"))
        return QStringLiteral("SERIES");
    return QStringLiteral("MOVIE");
}

// Compares whole keys, unlike homeRouteTypeOf, and "movie" has no test of its own because the
// fallback covers it.
QString homeRouteTypeOfKey(const QString &key)
{
    if (key == u"series")
        return QStringLiteral("SERIES");
    if (key == u"anime")
        return QStringLiteral("ANIME");
    if (key == u"asian")
        return QStringLiteral("ASIAN");
    return QStringLiteral("MOVIE");
}

int homeRouteBase(const QString &slug)
{
    // A stable id range per slug, far from the other rows.
    return 20000 + int(qHash(slug) % 500) * 300;
}

QJsonObject homeRouteRow(const QString &name, const QString &key, const QString &slug)
{
    QJsonObject row{{QStringLiteral("name"), name}, {QStringLiteral("key"), key}};
    // A row without a slug lacks the key altogether; it is not sent as an empty string.
    if (!slug.isEmpty())
        row.insert(QStringLiteral("slug"), slug);
    return row;
}

QJsonArray homeRouteBuckets(const QList<QPair<QString, QString>> &buckets)
{
    QJsonArray out;
    for (const auto &b : buckets)
        out.append(QJsonObject{{QStringLiteral("slug"), b.first}, {QStringLiteral("label"), b.second}});
    return out;
}

// The list must not be empty, since first() is used three times. The content holds the first eight
// titles of the default bucket, with the same ids and type that the watch-type route gives for
// that slug, so the row and its rail agree.
QJsonObject homeRouteBucketRow(const QString &name, const QString &key,
                               const QList<QPair<QString, QString>> &buckets)
{
    QJsonObject row = homeRouteRow(name, key, {});
    row.insert(QStringLiteral("buckets"), homeRouteBuckets(buckets));
    row.insert(QStringLiteral("defaultSlug"), buckets.first().first);
    row.insert(QStringLiteral("content"),
               homeTitles(homeRouteBase(buckets.first().first), 8, homeRouteTypeOf(buckets.first().first)));
    return row;
}

QJsonObject homeRouteTail(const QString &name, const QString &key, const QString &slug, int count,
                          const QString &type)
{
    QJsonObject row = homeRouteRow(name, key, slug);
    // Without a slug the key seeds the ids instead. With one, the type passed in should equal
    // homeRouteTypeOf(slug), because the watch-type route works out the type itself and would
    // otherwise describe the same ids differently.
    row.insert(QStringLiteral("content"), homeTitles(homeRouteBase(slug.isEmpty() ? key : slug), count, type));
    return row;
}

QJsonObject homeRouteFranchise(int id, const QString &name, const QString &slug, int entries, int start, int end)
{
    QJsonArray list;
    for (int i = 0; i < entries; ++i)
        list.append(QJsonObject{{QStringLiteral("title"), QStringLiteral("%1 %2").arg(name).arg(i + 1)},
                                {QStringLiteral("poster"), homeImageOrigin() + QStringLiteral("/poster/%1.jpg").arg(id * 10 + i)}});
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("slug"), slug},
                       {QStringLiteral("description"), QStringLiteral("Every film of %1.").arg(name)},
                       {QStringLiteral("titleCount"), entries},
                       {QStringLiteral("startYear"), start},
                       {QStringLiteral("endYear"), end},
                       {QStringLiteral("avgRating"), 7.4},
                       {QStringLiteral("totalVotes"), 182000},
                       {QStringLiteral("entries"), list}};
}

// Each type gets its own block of 100 ids, in the order of the list, so a count above 100 would
// overlap the next block. Starting at 1000 with four movies and three series gives 1000 to 1003
// and 1100 to 1102. QJsonObject does not keep insertion order, so the list alone sets the order of
// the ids and of "all".
QJsonObject homeRouteByType(int first, const QList<QPair<QString, int>> &counts, bool withAll)
{
    QJsonObject byType;
    QJsonArray all;
    int id = first;
    for (const auto &c : counts) {
        const QJsonArray list = homeTitles(id, c.second, homeRouteTypeOfKey(c.first));
        id += 100;
        byType.insert(c.first, list);
        for (const QJsonValue &v : list)
            all.append(v);
    }
    if (withAll)
        byType.insert(QStringLiteral("all"), all);
    return byType;
}

// Missing, non-numeric, zero and negative limits all take the fallback. There is no upper bound
// here; callers apply their own with std::min.
int homeRouteLimit(const RecordedRequest &request, int fallback)
{
    bool ok = false;
    const int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
    return ok && limit > 0 ? limit : fallback;
}

} // namespace

QJsonObject homeTitle(int id, const QString &type, const QString &title)
{
    const QStringList &words = homeRouteWords();
    const QStringList &nouns = homeRouteNouns();
    // The id must not be negative, or the remainder would be a negative index. Id 1000 gives word
    // 4 and, from 1000 / 12 = 83, noun 6: "The Paper Letters". Twelve words and eleven nouns make
    // 132 names, so ids that are 132 apart share one.
    const QString name = !title.isEmpty() ? title
                                          : QStringLiteral("The %1 %2").arg(words[id % words.size()],
                                                                            nouns[(id / words.size()) % nouns.size()]);
    const bool anime = type == u"ANIME";
    const bool asian = type == u"ASIAN";
    return QJsonObject{
        {QStringLiteral("content_id"), id},
        {QStringLiteral("content_type"), anime || asian ? (id % 2 ? QStringLiteral("SERIES") : QStringLiteral("MOVIE")) : type},
        {QStringLiteral("title"), name},
        {QStringLiteral("poster"), homeImageOrigin() + QStringLiteral("/poster/%1.jpg").arg(id)},
        {QStringLiteral("backdrop"), homeImageOrigin() + QStringLiteral("/backdrop/%1.jpg").arg(id)},
        {QStringLiteral("release_date"), QStringLiteral("%1-05-14").arg(1990 + id % 34)},
        {QStringLiteral("mean_rating"), 5.5 + (id % 40) / 10.0},
        {QStringLiteral("is_anime"), anime},
        {QStringLiteral("is_asian"), asian},
        {QStringLiteral("update_note"), id % 3 == 0 ? QJsonValue(QStringLiteral("New episode")) : QJsonValue()},
        {QStringLiteral("plot_summary"), QStringLiteral("A quiet story about %1 and the people who keep it.")
                                             .arg(name.toLower())},
        {QStringLiteral("total_number_of_votes"), 1000 + id},
        {QStringLiteral("runtime_minutes"), type == u"SERIES" ? 48 : 112},
    };
}

QJsonArray homeTitles(int first, int count, const QString &type)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(homeTitle(first + i, type));
    return out;
}

// The rows appear in the order in which they are appended. Between them they use the different row
// shapes: titles by type, buckets with a default slug, franchises, and plain content lists.
QJsonObject homeFeedAnswer()
{
    QJsonArray rows;
    QJsonObject trending = homeRouteRow(QStringLiteral("Trending"), QStringLiteral("trending"), QStringLiteral("trending"));
    trending.insert(QStringLiteral("byType"),
                    homeRouteByType(1000, {{QStringLiteral("movie"), 4}, {QStringLiteral("series"), 3},
                                           {QStringLiteral("anime"), 3}, {QStringLiteral("asian"), 2}}, true));
    rows.append(trending);

    // Unlike "Trending", this row has no "all" list, so a client that wants one has to merge the
    // types itself.
    QJsonObject latest = homeRouteRow(QStringLiteral("Latest"), QStringLiteral("latest"), QStringLiteral("latest"));
    latest.insert(QStringLiteral("byType"),
                  homeRouteByType(2000, {{QStringLiteral("movie"), 5}, {QStringLiteral("series"), 4},
                                         {QStringLiteral("anime"), 3}, {QStringLiteral("asian"), 2}}, false));
    rows.append(latest);

    QJsonObject top = homeRouteRow(QStringLiteral("Top Rated"), QStringLiteral("top_rated"), QStringLiteral("top-rated"));
    QJsonObject topByType = homeRouteByType(3000, {{QStringLiteral("movie"), 5}, {QStringLiteral("series"), 4}}, true);
    top.insert(QStringLiteral("byType"), topByType);
    rows.append(top);

    rows.append(homeRouteBucketRow(QStringLiteral("Best of"), QStringLiteral("best_of"),
                                   {{QStringLiteral("best-anime"), QStringLiteral("Anime")},
                                    {QStringLiteral("best-films"), QStringLiteral("Films")},
                                    {QStringLiteral("best-series"), QStringLiteral("Series")}}));

    QJsonObject franchises = homeRouteRow(QStringLiteral("Franchises"), QStringLiteral("franchises"), {});
    franchises.insert(QStringLiteral("franchises"),
                      QJsonArray{homeRouteFranchise(51, QStringLiteral("Northern Lights"), QStringLiteral("northern"), 6, 2001, 2019),
                                 homeRouteFranchise(52, QStringLiteral("Starfall"), QStringLiteral("starfall"), 4, 2010, 2010),
                                 homeRouteFranchise(53, QStringLiteral("Paper Moons"), QStringLiteral("paper-moons"), 2, 2015, 2021)});
    rows.append(franchises);

    // The tail.
    rows.append(homeRouteBucketRow(QStringLiteral("Movies by genre"), QStringLiteral("movies_by_genre"),
                                   {{QStringLiteral("movies-drama"), QStringLiteral("Drama")},
                                    {QStringLiteral("movies-comedy"), QStringLiteral("Comedy")}}));
    rows.append(homeRouteBucketRow(QStringLiteral("Anime by genre"), QStringLiteral("anime_by_genre"),
                                   {{QStringLiteral("anime-action"), QStringLiteral("Action")},
                                    {QStringLiteral("anime-slice"), QStringLiteral("Slice of life")}}));
    rows.append(homeRouteBucketRow(QStringLiteral("Series picks"), QStringLiteral("series_picks"),
                                   {{QStringLiteral("series-crime"), QStringLiteral("Crime")},
                                    {QStringLiteral("series-family"), QStringLiteral("Family")}}));
    rows.append(homeRouteTail(QStringLiteral("Asian cinema and drama"), QStringLiteral("asian"), QStringLiteral("asian-cinema"), 8, QStringLiteral("ASIAN")));
    // The empty slug leaves this row without a "slug" key, and its ids are seeded by
    // "staff_picks".
    rows.append(homeRouteTail(QStringLiteral("Staff picks"), QStringLiteral("staff_picks"), {}, 7, QStringLiteral("MOVIE")));
    rows.append(homeRouteTail(QStringLiteral("Short list"), QStringLiteral("short_list"), QStringLiteral("short-list"), 4, QStringLiteral("MOVIE")));
    rows.append(homeRouteBucketRow(QStringLiteral("Directors"), QStringLiteral("directors"),
                                   {{QStringLiteral("dir-one"), QStringLiteral("Auteurs")},
                                    {QStringLiteral("dir-two"), QStringLiteral("Newcomers")}}));
    rows.append(homeRouteTail(QStringLiteral("Series to binge"), QStringLiteral("series"), QStringLiteral("series-binge"), 9, QStringLiteral("SERIES")));
    rows.append(homeRouteTail(QStringLiteral("Films"), QStringLiteral("movies"), QStringLiteral("films-more"), 9, QStringLiteral("MOVIE")));
    rows.append(homeRouteBucketRow(QStringLiteral("Drama by romance"), QStringLiteral("drama_by_romance"),
                                   {{QStringLiteral("drama-first"), QStringLiteral("First love")},
                                    {QStringLiteral("drama-second"), QStringLiteral("Second chances")}}));
    rows.append(homeRouteTail(QStringLiteral("Anime films"), QStringLiteral("anime_films"), QStringLiteral("anime-films"), 6, QStringLiteral("ANIME")));
    // Carries 24 titles, while the watch-type route reports a total of 200 for the same slug.
    rows.append(homeRouteTail(QStringLiteral("The big list"), QStringLiteral("big"), QStringLiteral("big"), 24, QStringLiteral("MOVIE")));
    return QJsonObject{{QStringLiteral("rows"), rows}};
}

// The face picks how much is filled in: "below" has progress but no shelves, "one" has a single
// shelf, and any other text gives both shelves. The progress numbers are the same each time.
QJsonObject nextWatchAnswer(const QString &face)
{
    const QJsonObject progress{{QStringLiteral("watched"), 3}, {QStringLiteral("watchedNeeded"), 10},
                               {QStringLiteral("rated"), 1}, {QStringLiteral("ratedNeeded"), 5}};
    if (face == u"below")
        return QJsonObject{{QStringLiteral("progress"), progress}, {QStringLiteral("shelves"), QJsonArray()}};
    QJsonArray shelves;
    shelves.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("because")},
                               {QStringLiteral("label"), QStringLiteral("Because you watched Harbour")},
                               {QStringLiteral("reason"), QStringLiteral("  Similar tone and pace  ")},
                               {QStringLiteral("items"), homeTitles(6000, 9, QStringLiteral("MOVIE"))}});
    if (face != u"one")
        shelves.append(QJsonObject{{QStringLiteral("key"), QString()},
                                   {QStringLiteral("label"), QStringLiteral("Hidden gems")},
                                   {QStringLiteral("items"), homeTitles(6100, 7, QStringLiteral("SERIES"))}});
    return QJsonObject{{QStringLiteral("progress"), progress}, {QStringLiteral("shelves"), shelves}};
}

// The watch-type route uses this both as the cap for a limit and as the reported total. Keep it at
// 300 or below, the width of a block in homeRouteBase.
int homeRailSize(const QString &slug)
{
    return slug == u"big" ? 200 : 60;
}

// Replaces the origin for the whole process, so titles built afterwards use it whichever service
// asked for them.
void setHomeImageOrigin(const QString &origin)
{
    HomeImageOriginSlot &slot = homeImageOriginSlot();
    QMutexLocker locker(&slot.lock);
    slot.origin = origin;
}

// The handlers keep a pointer to the service, so it has to stay alive for as long as they can be
// called.
void installHomeRoutes(TestService &service)
{
    TestService *self = &service;
    // Reads the origin when a request arrives and not at installation, so later answers follow a
    // change of origin. Each handler must call this before it builds titles, as homeTitle copies
    // the origin into its links.
    const auto answering = [self] { setHomeImageOrigin(self->origin()); };
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), [answering](const RecordedRequest &) {
        answering();
        return ScriptedResponse::json(200, homeFeedAnswer());
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/home/trending"), [answering](const RecordedRequest &r) {
        answering();
        const QString window = r.query.queryItemValue(QStringLiteral("window"));
        // Any window other than "week" or "month", or none, starts at 1000 and so repeats the
        // feed's trending row. The movies start at 1200 for a week and at 1400 for a month.
        const int first = window == u"month" ? 1400 : window == u"week" ? 1200 : 1000;
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("byType"),
            homeRouteByType(first, {{QStringLiteral("movie"), 4}, {QStringLiteral("series"), 3},
                                    {QStringLiteral("anime"), 3}, {QStringLiteral("asian"), 2}}, true)}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/home/latest"), [answering](const RecordedRequest &r) {
        answering();
        // The cap of 40 stays below the step of 100 between types, so the four lists share no ids.
        const int limit = std::min(homeRouteLimit(r, 24), 40);
        QJsonObject byType;
        int first = 2000;
        for (const QString &key : {QStringLiteral("movie"), QStringLiteral("series"), QStringLiteral("anime"),
                                   QStringLiteral("asian")}) {
            byType.insert(key, homeTitles(first, limit, homeRouteTypeOfKey(key)));
            first += 100;
        }
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("byType"), byType}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/home/top-rated"), [answering](const RecordedRequest &r) {
        answering();
        const int limit = std::min(homeRouteLimit(r, 24), 60);
        QJsonArray content;
        // Even positions are films and odd ones are series, which gives a mixed list in one run of
        // ids.
        for (int i = 0; i < limit; ++i)
            content.append(homeTitle(3000 + i, i % 2 ? QStringLiteral("SERIES") : QStringLiteral("MOVIE")));
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("content"), content},
                                                       {QStringLiteral("total"), content.size()}});
    });
    service.routePrefix(QStringLiteral("GET"), QStringLiteral("/svc/api/watch-type/"), [answering](const RecordedRequest &r) {
        answering();
        // Takes the text between the prefix and the next slash, so "/svc/api/watch-type/big/x"
        // still yields "big".
        const QString slug = r.path.mid(QStringLiteral("/svc/api/watch-type/").size()).section(QLatin1Char('/'), 0, 0);
        const int size = homeRailSize(slug);
        // The default is 24 titles out of 60; a limit of 500 on "big" is cut to 200. The list
        // starts at the base id each time, so a larger limit extends a shorter answer without
        // changing its beginning.
        const int limit = std::min(homeRouteLimit(r, 24), size);
        const QJsonArray content = homeTitles(homeRouteBase(slug), limit, homeRouteTypeOf(slug));
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("content"), content},
                                                       {QStringLiteral("total"), size}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/me/recommendations"), [answering](const RecordedRequest &) {
        answering();
        return ScriptedResponse::json(200, nextWatchAnswer(QStringLiteral("ready")));
    });
}

} // namespace qvtest
