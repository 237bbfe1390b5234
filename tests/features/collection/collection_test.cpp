// The title-list pieces, the see-all listing and Browse against the test
// service: filter and sort tables, the listing's seed and fetched page,
// debounced and ordered listing requests, Browse's query and counts, and
// the screens under Xvfb with screenshots.
#include "../home/home_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_image_cache.h"
#include "app_motion.h"
#include "browse_screen_state.h"
#include "collection_filter_state.h"
#include "genre_vocabulary.h"
#include "rail_expand.h"
#include "rail_expand_screen_state.h"
#include "search_routes.h"
#include "virtual_clock.h"

#include <algorithm>
#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

// An empty date, or a rating or vote count of zero or less, leaves that optional unset instead of
// storing a zero, so a caller can build a title whose year, rating or votes are unknown.
ApiContent collectionTitle(qint64 id, const QString &title, const QString &type, const QString &date, double rating,
                           qint64 votes, QStringList genres = {}, std::optional<qint64> runtime = std::nullopt)
{
    ApiContent c;
    c.contentId = id;
    c.title = title;
    c.contentType = type;
    if (!date.isEmpty())
        c.releaseDate = date;
    if (rating > 0)
        c.meanRating = rating;
    if (votes > 0)
        c.votes = votes;
    c.genres = std::move(genres);
    c.runtimeMinutes = runtime;
    return c;
}

// The titles cover the awkward cases for the tables below: "Émile" has an accent, "alpha" starts
// in lower case, and "Zed!" has no date, rating, votes or runtime. The list order is also the
// expected result when nothing is sorted, so reordering it changes several tests.
QList<ApiContent> collectionSample()
{
    return {
        collectionTitle(1, "Émile", "MOVIE", "2001-01-01", 8.1, 120000, {"Drama"}, 130),
        collectionTitle(2, "alpha", "SERIES", "1999-05-05", 6.5, 5000, {"Comedy"}, 45),
        collectionTitle(3, "Zed!", "MOVIE", "", 0, 0, {"Drama", "Thriller"}),
        collectionTitle(4, "Beta", "MOVIE", "2020-02-02", 7.0, 60000, {"Sci-Fi"}, 95),
    };
}

QStringList collectionTitles(const QList<ApiContent> &items)
{
    QStringList out;
    for (const ApiContent &c : items)
        out.append(c.title);
    return out;
}

// The genre vocabulary and the reduced-motion flag are process-wide, so they are put back around a
// test; otherwise a genre list or motion setting from one case would leak into the next. The base
// SetUp runs before the search routes are added to its service, and the base TearDown runs last.
class CollectionTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        installSearchRoutes(service);
        GenreVocabulary::reset();
    }
    void TearDown() override
    {
        AppMotion::instance()->setReducedMotion(false);
        GenreVocabulary::reset();
        HomeFixture::TearDown();
    }
    // Spins the event loop for real milliseconds, even where a virtual clock is installed, so
    // replies and queued events can arrive. A check that something did not happen needs this
    // first, or it would pass simply because nothing had run yet.
    static void flush(int ms = 150)
    {
        QElapsedTimer t;
        t.start();
        spinUntil([&] { return t.elapsed() > ms; }, ms + 1000);
    }
    // Takes the list by value so that the coroutine frame owns it, then finishes without waiting
    // on anything. The total is separate from the item count, which lets a caller claim more
    // titles than it hands over.
    static QCoro::Task<ApiPage> pageOf(QList<ApiContent> items, qint64 total)
    {
        ApiPage p;
        p.items = std::move(items);
        p.total = total;
        co_return p;
    }
    // Ids run on from first, and ratings cycle 5, 6, 7, 8, 9, so made(1, 48) has its first 9.0 at
    // id 5. Two calls with the same arguments give equal lists, which the seed test relies on.
    static QList<ApiContent> made(int first, int count)
    {
        QList<ApiContent> out;
        for (int i = 0; i < count; ++i)
            out.append(collectionTitle(first + i, QStringLiteral("T%1").arg(first + i), "MOVIE", "2000-01-01", 5 + i % 5, 1000));
        return out;
    }
    void shot(ShellWindow &w, const char *name)
    {
        w.settle(1200);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
};

} // namespace

TEST_F(CollectionTest, FilterStateCountsAndChips)
{
    CollectionFilterState s;
    EXPECT_EQ(s.activeCount(), 0);
    EXPECT_FALSE(s.hasAny());
    EXPECT_TRUE(s.chips().isEmpty());
    EXPECT_EQ(collectionTitles(applyCollectionFilters(collectionSample(), s)), (QStringList{"Émile", "alpha", "Zed!", "Beta"}));
    s = s.withChange([](CollectionFilterState::Changes &c) {
        c.type = QStringLiteral("Movie");
        c.genres = QStringList{"Drama", "Sci-Fi"};
        c.yearFrom = 2000;
        c.yearTo = 2021;
        c.minRating = 7;
        c.minVotes = 50000;
        c.sort = QStringLiteral("Rating");
    });
    // The five are type, genres, years, minimum rating and minimum votes. The sort is not counted
    // although it has a chip, and the two genres get a chip each, which is why there are seven
    // labels.
    EXPECT_EQ(s.activeCount(), 5) << "genres and years count once";
    EXPECT_EQ(s.chipLabels(), (QStringList{"Movie", "Drama", "Sci-Fi", "2000\u20132021", "7+ rating", "min 50K+ votes", "Rating \u2193"}));
    // A chip pairs its label with the state that remains once that chip is removed. Index 3 is the
    // year range, so both bounds go together.
    EXPECT_EQ(s.chips()[3].second.yearFrom, std::nullopt);
    EXPECT_EQ(s.chips()[3].second.yearTo, std::nullopt);
    // Assigning an empty optional is itself a change and clears the lower bound. The upper bound
    // is not touched by the edit and keeps 2021.
    const CollectionFilterState cleared = s.withChange([](CollectionFilterState::Changes &c) { c.yearFrom = std::optional<int>(); });
    EXPECT_FALSE(cleared.yearFrom);
    EXPECT_EQ(cleared.yearTo, 2021);
}

TEST_F(CollectionTest, ClientFilterAndSortTable)
{
    // Unknown values decide several rows. "Zed!" fails any year, rating or vote bound, sorts last
    // when descending and first when ascending. Vote bounds are inclusive: 5000 and 60000 both
    // stay in the range 5000 to 60000. Genres match when one of them fits. Rows with a sort but no
    // order expect descending for Rating and Runtime, the latter giving 130, 95, 45, then unknown.
    const struct {
        const char *name;
        std::function<void(CollectionFilterState::Changes &)> edit;
        QStringList titles;
    } cases[] = {
        {"type", [](auto &c) { c.type = QStringLiteral("TV Show"); }, {"alpha"}},
        {"genre any", [](auto &c) { c.genres = QStringList{"Thriller", "Sci-Fi"}; }, {"Zed!", "Beta"}},
        {"years drop unknown", [](auto &c) { c.yearFrom = 1990; }, {"Émile", "alpha", "Beta"}},
        {"rating", [](auto &c) { c.minRating = 7; }, {"Émile", "Beta"}},
        {"votes range", [](auto &c) { c.minVotes = 5000; c.maxVotes = 60000; }, {"alpha", "Beta"}},
        {"rating desc", [](auto &c) { c.sort = QStringLiteral("Rating"); }, {"Émile", "Beta", "alpha", "Zed!"}},
        {"year asc", [](auto &c) { c.sort = QStringLiteral("Year"); c.order = SortOrder::asc; }, {"Zed!", "alpha", "Émile", "Beta"}},
        {"title folds accents and punctuation", [](auto &c) { c.sort = QStringLiteral("Title"); c.order = SortOrder::asc; }, {"alpha", "Beta", "Émile", "Zed!"}},
        {"runtime", [](auto &c) { c.sort = QStringLiteral("Runtime"); }, {"Émile", "Beta", "alpha", "Zed!"}},
    };
    for (const auto &c : cases) {
        // Starting from a default state per row keeps one row's filters out of the next.
        const CollectionFilterState s = CollectionFilterState{}.withChange(c.edit);
        EXPECT_EQ(collectionTitles(applyCollectionFilters(collectionSample(), s)), c.titles) << c.name;
    }
    // The key lower-cases, spells out the ligature and the sharp s, and drops the colon. Title
    // sorting therefore puts "Émile" between "Beta" and "Zed!" instead of after the plain Latin
    // letters.
    EXPECT_EQ(collectionSortKey(QStringLiteral("Æon: Straße")), QStringLiteral("aeon strasse"));
}

TEST_F(CollectionTest, ListingQueryTable)
{
    // The service filters by genre id, so names have to be looked up here. "Thriller", "Drama",
    // "Unknown" becomes 10,12: the ids come out in ascending order and a name without an id is
    // left out.
    const QList<ApiGenre> genres = {{10, "Drama"}, {11, "Comedy"}, {12, "Thriller"}};
    // The sort order in the query follows the sort key, not the state's own order: Year gives desc
    // even with ascending set, and Title gives asc with none set. An untouched state gives an
    // empty query.
    const struct {
        std::function<void(CollectionFilterState::Changes &)> edit;
        const char *query;
    } cases[] = {
        {[](auto &) {}, ""},
        {[](auto &c) { c.type = QStringLiteral("TV Show"); }, "content_type=SERIES"},
        {[](auto &c) { c.genres = QStringList{"Thriller", "Drama", "Unknown"}; }, "genres=10,12"},
        {[](auto &c) { c.yearFrom = 1990; c.minRating = 7; c.maxVotes = 9; }, "year_from=1990&min_rating=7&max_votes=9"},
        {[](auto &c) { c.sort = QStringLiteral("Year"); c.order = SortOrder::asc; }, "sort_by=year&sort_order=desc"},
        {[](auto &c) { c.sort = QStringLiteral("Title"); }, "sort_by=title&sort_order=asc"},
    };
    for (const auto &c : cases) {
        const CollectionFilterState s = CollectionFilterState{}.withChange(c.edit);
        EXPECT_EQ(RailExpandScreenState::queryText(RailExpandScreenState::listingQuery(s, genres)), QLatin1String(c.query));
    }
}

TEST_F(CollectionTest, SeedComesFirstAndTheFetchedPageExtendsIt)
{
    RailExpandScreenState s;
    RailExpandScreenState::Inputs in;
    in.title = QStringLiteral("Top Rated");
    in.items = made(1, 20);
    QList<ApiContent> page = made(1, 48);
    // The page holds the same first 20 titles as the seed but in reverse, so the test can tell a
    // seed that kept its place from one replaced by the server's order.
    std::reverse(page.begin(), page.begin() + 20);
    in.fetch = [page] { return pageOf(page, 48); };
    in.clientFilters = true;
    in.heroScope = QStringLiteral("top_rated");
    s.start(in);
    // Long enough for the fetch to finish. With a hero scope set, its page is held back until
    // settled() is called.
    flush();
    EXPECT_EQ(s.items().size(), 20) << "nothing moves while the cards fly";
    s.settled();
    ASSERT_EQ(s.items().size(), 48);
    // The 20 seeds keep their order, and the page adds just the 28 titles not yet present, giving
    // 48 and not 68.
    EXPECT_EQ(s.items().mid(0, 20), made(1, 20));
    EXPECT_EQ(s.countText(), QStringLiteral("48 titles"));
    // Id 5 was among the opening items, while id 30 came with the fetched page and so has no card
    // to fly from.
    EXPECT_TRUE(s.seeded(5));
    EXPECT_FALSE(s.seeded(30));
    EXPECT_FALSE(s.seeded(0)) << "a title without an id does not fly";
}

TEST_F(CollectionTest, ListingFiltersAreDebouncedAndOrdered)
{
    // Created before the state so that the state's timers run on it; time then moves for them when
    // advance() is called.
    ScopedVirtualClock clock;
    const QString path = QStringLiteral("/svc/api/watch-type/big/content");
    RailExpandScreenState s;
    RailExpandScreenState::Inputs in;
    in.title = QStringLiteral("Big");
    in.items = made(1, 4);
    in.slug = QStringLiteral("big");
    in.showWatchStatus = true;
    s.start(in);
    s.setSort(QStringLiteral("Rating"));
    clock->advance(100);
    // The second change restarts the 250 ms wait. Without the restart the request would leave 150
    // ms from here, and the zero count after 249 ms would fail.
    s.setSort(QStringLiteral("Year"));
    // Loading is already reported during the wait, before a request exists, so a later wait on
    // this flag covers both the pause and the reply.
    EXPECT_TRUE(s.listingLoading());
    clock->advance(249);
    flush();
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 0);
    clock->advance(1);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), path));
    const RecordedRequest first = service.requests(QStringLiteral("GET"), path).first();
    EXPECT_EQ(first.query.queryItemValue(QStringLiteral("sort_by")), QStringLiteral("year"));
    EXPECT_EQ(first.query.queryItemValue(QStringLiteral("sort_order")), QStringLiteral("desc"));
    ASSERT_TRUE(spinUntil([&] { return !s.listingLoading(); }));
    // The service's answer takes the place of the four opening titles.
    EXPECT_EQ(s.items().size(), 48);

    // A failure (every attempt of the client's retries, whose waits run on
    // the virtual clock) keeps the titles and lets the same filters retry.
    const auto sent = [&] { return service.requestCount(QStringLiteral("GET"), path); };
    // Three errors use up all the client's attempts for one change, so the count goes from 1 to 4.
    service.script(QStringLiteral("GET"), path, ScriptedResponse::error(500).withTimes(3));
    s.setSort(QStringLiteral("Title"));
    clock->advance(250);
    // Real and virtual time take turns because a retry wait starts once the failed reply has
    // arrived. One large advance would run before that timer existed and the retry would never
    // fire. The 60 steps allow 6000 virtual milliseconds before the check below fails.
    for (int step = 0; step < 60 && s.listingLoading(); ++step) {
        flush(20);
        clock->advance(100);
    }
    ASSERT_FALSE(s.listingLoading());
    EXPECT_EQ(sent(), 4);
    EXPECT_EQ(snack(), QStringLiteral("Couldn't apply that"));
    EXPECT_EQ(s.items().size(), 48);
    EXPECT_EQ(service.requests(QStringLiteral("GET"), path).last().query.queryItemValue(QStringLiteral("sort_order")),
              QStringLiteral("asc"));
    // The value is the same as the one that just failed. It must still send a request, so a failed
    // filter may not be remembered as applied.
    s.setSort(QStringLiteral("Title"));
    clock->advance(250);
    ASSERT_TRUE(service.waitForRequests(5, QStringLiteral("GET"), path));

    // The older of two answers is dropped.
    QJsonObject slow{{QStringLiteral("content"), homeTitles(9000, 2, QStringLiteral("MOVIE"))}, {QStringLiteral("total"), 2}};
    // The retry's answer has to be in before the next step, or three replies would be in play
    // instead of two.
    ASSERT_TRUE(spinUntil([&] { return !s.listingLoading(); }));
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, slow).withDelay(700));
    s.setType(QStringLiteral("Movie"));
    clock->advance(250);
    // The slow request must have reached the service before the type changes again; otherwise the
    // pause would merge both changes into one request and there would be no older answer to drop.
    ASSERT_TRUE(service.waitForRequests(6, QStringLiteral("GET"), path));
    s.setType(QStringLiteral("Anime"));
    clock->advance(250);
    ASSERT_TRUE(service.waitForRequests(7, QStringLiteral("GET"), path));
    ASSERT_TRUE(spinUntil([&] { return !s.listingLoading(); }));
    // Longer than the 700 ms delay, so the late answer has really arrived when the list is
    // checked.
    flush(900);
    EXPECT_NE(s.items().first().contentId, 9000);
}

TEST_F(CollectionTest, NotesCountsAndColumns)
{
    RailExpandScreenState one;
    RailExpandScreenState::Inputs in;
    in.title = QStringLiteral("One");
    in.items = made(1, 1);
    in.showWatchStatus = true;
    one.start(in);
    EXPECT_EQ(one.countText(), QStringLiteral("1 title"));
    one.setStatus(QStringLiteral("watched"));
    EXPECT_EQ(one.noteTitle(), QStringLiteral("Nothing here."));
    EXPECT_EQ(one.noteDetail(), QStringLiteral("Nothing matches that filter."));

    RailExpandScreenState filtered;
    // The same inputs are reused with client filters on. Here the empty result shows without a
    // clock or a wait, since the filter runs on the loaded titles, and the note's wording differs
    // from the one above.
    in.clientFilters = true;
    filtered.start(in);
    filtered.setType(QStringLiteral("Anime"));
    EXPECT_EQ(filtered.noteTitle(), QStringLiteral("Nothing matches."));
    EXPECT_EQ(filtered.noteDetail(), QStringLiteral("Try clearing a filter or two."));

    // Sort menu: re-ordered within the loaded titles.
    RailExpandScreenState sorted;
    RailExpandScreenState::Inputs next;
    next.title = QStringLiteral("Shelf");
    next.items = made(1, 48);
    // Hands over 48 titles but reports 120, so the list is known to be partial. That is what makes
    // the note about sorting within the loaded titles appear.
    next.fetch = [] { return pageOf(made(1, 48), 120); };
    sorted.start(next);
    // No settled() call is needed here, unlike in the seed test, because these inputs set no hero
    // scope.
    ASSERT_TRUE(spinUntil([&] { return sorted.totalCount() == 120; }));
    EXPECT_TRUE(sorted.sortMenu());
    EXPECT_EQ(sorted.sortedNote(), QString());
    sorted.setSort(QStringLiteral("Rating"));
    EXPECT_EQ(sorted.sortedNote(), QStringLiteral("Sorted within the 48 loaded titles."));
    EXPECT_EQ(sorted.visible().first().meanRating, 9.0);

    EXPECT_EQ(RailExpandScreenState::columnsFor(1000), 5);
    // Five cells of 184 take 920 of the 1000 pixels, which leaves 80 for spacing.
    EXPECT_DOUBLE_EQ(RailExpandScreenState::cellWidthFor(1000), 184);
    EXPECT_EQ(RailExpandScreenState::columnsFor(300), 2);
}

TEST_F(CollectionTest, BrowseQueryBadgeAndCounts)
{
    ScopedVirtualClock clock;
    const QString path = QStringLiteral("/svc/api/content/browse");
    // The state sends its first query on construction, without the pause that filter changes get,
    // so the clock need not move.
    BrowseScreenState s;
    ASSERT_TRUE(spinUntil([&] { return !s.loading(); }));
    // Type, minimum rating, minimum votes and the country list make four; the sort is not counted.
    EXPECT_EQ(s.activeCount(), 4);
    const RecordedRequest first = service.requests(QStringLiteral("GET"), path).first();
    // Compared as raw bytes after the question mark, so parameter order and percent-encoding are
    // checked too, which a parsed query would hide.
    EXPECT_EQ(first.target.mid(first.target.indexOf('?') + 1),
              QByteArray("content_type=MOVIE&min_rating=7&min_votes=50000&countries=United%20States%2CUnited%20Kingdom%2CJapan%2CSouth%20Korea%2CCanada%2CFrance%2CSpain%2CChina&sort_by=year&sort_order=desc"));

    // Changing the order keeps the default countries. Changing the type further down drops them,
    // and going back to Movie does not bring them back.
    s.toggleOrder();
    clock->advance(250);
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), path));
    EXPECT_TRUE(service.requests(QStringLiteral("GET"), path).last().query.hasQueryItem(QStringLiteral("countries")));
    EXPECT_EQ(s.activeCount(), 4);

    s.setType(QStringLiteral("TV Show"));
    clock->advance(100);
    s.setType(QStringLiteral("Movie"));
    clock->advance(249);
    flush();
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 2) << "two changes 100 ms apart: one request";
    clock->advance(1);
    ASSERT_TRUE(service.waitForRequests(3, QStringLiteral("GET"), path));
    EXPECT_FALSE(service.requests(QStringLiteral("GET"), path).last().query.hasQueryItem(QStringLiteral("countries")));
    EXPECT_EQ(s.activeCount(), 3) << "the countries are gone for good";
    ASSERT_TRUE(spinUntil([&] { return !s.loading(); }));
    ASSERT_GT(s.shownCount(), 1);

    // A genre filters the loaded page; its count has no "+".
    s.toggleGenre(QStringLiteral("Drama"));
    clock->advance(250);
    ASSERT_TRUE(spinUntil([&] { return !s.loading(); }));
    // The genre stays out of the request and is applied to the titles already loaded, so the count
    // below is exact.
    EXPECT_FALSE(service.requests(QStringLiteral("GET"), path).last().query.hasQueryItem(QStringLiteral("genres")));
    for (const ApiContent &c : s.shown())
        EXPECT_TRUE(c.genres.contains(QStringLiteral("Drama")));
    EXPECT_EQ(s.countText(), QStringLiteral("%1 results").arg(s.shownCount()));

    // Capped and singular answers; another path's update does not reload.
    const int before = service.requestCount(QStringLiteral("GET"), path);
    // An announcement carries a path, and the screen reloads just for its own. The one for the
    // browse path further down does trigger a request.
    CatalogueUpdates::instance().announce(QStringLiteral("/api/home"));
    flush();
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), before);
    s.toggleGenre(QStringLiteral("Drama"));
    ApiClient::instance().clearCache(); // the same query again: no reuse of the last answer
    // The reply is scripted before the clock moves, so it is in place when the pause ends. The
    // count text comes from the total and the capped flag, not from the three items.
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{
        {QStringLiteral("items"), homeTitles(1, 3, QStringLiteral("MOVIE"))}, {QStringLiteral("total"), 500}, {QStringLiteral("capped"), true}}));
    clock->advance(250);
    ASSERT_TRUE(spinUntil([&] { return !s.loading(); }));
    EXPECT_EQ(s.countText(), QStringLiteral("500+ results"));
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{
        {QStringLiteral("items"), homeTitles(1, 1, QStringLiteral("MOVIE"))}, {QStringLiteral("total"), 1}}));
    ApiClient::instance().clearCache();
    // The reload follows without a clock advance, so it does not go through the 250 ms pause.
    CatalogueUpdates::instance().announce(QStringLiteral("/api/content/browse"));
    ASSERT_TRUE(spinUntil([&] { return s.countText() == u"1 result"; }));

    // A failure, then retry.
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QByteArray("[]")));
    s.setType(QStringLiteral("Anime"));
    clock->advance(250);
    ASSERT_TRUE(spinUntil([&] { return s.failed(); }));
    EXPECT_EQ(s.messageTitle(), QStringLiteral("Couldn't load Browse."));
    ApiClient::instance().clearCache();
    s.retry();
    ASSERT_TRUE(spinUntil([&] { return !s.loading(); }));
    EXPECT_FALSE(s.failed());
    EXPECT_EQ(BrowseScreenState::columnsFor(400), 3);
}

TEST_F(CollectionTest, BrowseDropsStaleAnswers)
{
    ScopedVirtualClock clock;
    const QString path = QStringLiteral("/svc/api/content/browse");
    // Scripted before the state exists, because its constructor sends the request that should be
    // slow.
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{
        {QStringLiteral("items"), homeTitles(1, 2, QStringLiteral("MOVIE"))}, {QStringLiteral("total"), 2}}).withDelay(600));
    BrowseScreenState s;
    // The film query must be on its way before the type changes, so that its late answer can
    // compete with the one for series.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), path));
    s.setType(QStringLiteral("TV Show"));
    clock->advance(250);
    ASSERT_TRUE(spinUntil([&] { return !s.loading(); }));
    // Outlasts the 600 ms delay; a series still coming first then shows that the film answer was
    // ignored and not merely late.
    flush(900);
    ASSERT_GT(s.shownCount(), 0);
    EXPECT_EQ(s.shown().first().contentType, QStringLiteral("SERIES"));

    // An answer that lands after the filters changed, while the new query
    // still waits out its pause, is not shown either.
    const int asked = service.requestCount(QStringLiteral("GET"), path);
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{
        {QStringLiteral("items"), homeTitles(1, 2, QStringLiteral("SERIES"))}, {QStringLiteral("total"), 2}}).withDelay(300));
    ApiClient::instance().clearCache();
    CatalogueUpdates::instance().announce(QStringLiteral("/api/content/browse"));
    ASSERT_TRUE(service.waitForRequests(asked + 1, QStringLiteral("GET"), path));
    s.setType(QStringLiteral("Movie"));
    flush(900); // the earlier query's answer lands meanwhile
    // The clock has not moved since the change, so the new query cannot have been sent. The list
    // is empty and loading, and the series answer that arrived meanwhile altered neither.
    EXPECT_TRUE(s.loading());
    EXPECT_EQ(s.shownCount(), 0);
    clock->advance(250);
    ASSERT_TRUE(spinUntil([&] { return !s.loading(); }));
    ASSERT_GT(s.shownCount(), 0);
    EXPECT_EQ(s.shown().first().contentType, QStringLiteral("MOVIE"));
}

TEST_F(CollectionTest, SeeAllScreenGridListAndFlightWidths)
{
    // The session is restored before the shell is built.
    finish(AuthService::instance().restore());
    ShellWindow w(1000, 860, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    RailExpandScreenState::Inputs in;
    in.title = QStringLiteral("Big");
    in.items = made(1, 8);
    in.slug = QStringLiteral("big");
    in.fetch = [] { return fetchWatchTypePage(QStringLiteral("big"), 48); };
    in.heroScope = QStringLiteral("big");
    in.showWatchStatus = true;
    QQuickItem *page = pushRailExpand(w.shell(), in);
    ASSERT_TRUE(page);
    EXPECT_FALSE(pushRailExpand(w.shell(), in)) << "a second tap during the transition opens nothing";
    auto *s = page->property("expandState").value<RailExpandScreenState *>();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->inFlight());
    // The width starts at a rail card's 153.6 and changes to the grid cell's 184 once the flight
    // is over.
    EXPECT_DOUBLE_EQ(page->property("cardWidth").toDouble(), 153.6);
    // Eight opening titles plus 48 fetched ones: their ids do not overlap, so nothing is merged
    // away.
    ASSERT_TRUE(w.waitFor([&] { return !s->inFlight() && s->items().size() == 56; }));
    EXPECT_DOUBLE_EQ(page->property("cardWidth").toDouble(), 184);
    // cardWidth is the target and shownCardWidth is what is drawn on its way there, hence the wait
    // on the latter.
    ASSERT_TRUE(w.waitFor([&] { return page->property("shownCardWidth").toDouble() == 184; }));
    EXPECT_EQ(page->property("columns").toInt(), 5);
    // Every grid card asks for the poster size a rail card asks for.
    QQuickItem *card = w.find(QStringLiteral("railExpandCard"));
    ASSERT_TRUE(card);
    // The cards are 184 wide by now, yet the poster size still comes from 153.6. At a pixel ratio
    // of 1 that is 154.
    EXPECT_EQ(card->property("posterPixels").toInt(), qRound(153.6 * w.window.devicePixelRatio()));
    shot(w, "see-all-grid");
    ASSERT_TRUE(w.click(QStringLiteral("viewToggleList")));
    EXPECT_TRUE(s->listView());
    shot(w, "see-all-list");
    // Leaving: the cards drop to a rail card's width at once.
    s->setClosing(true);
    EXPECT_DOUBLE_EQ(page->property("shownCardWidth").toDouble(), 153.6);

    // Reduced motion: no scope, cards at cell width from the start.
    nav::pop(nav::nearestNavigator(w.shell()));
    // A push during a transition opens nothing, as checked above, so the pop has to finish before
    // the next one.
    ASSERT_TRUE(w.idle());
    // Set before the push because the hero scope is decided when the page opens: the inputs still
    // ask for "big", and the state ends up with none.
    AppMotion::instance()->setReducedMotion(true);
    QQuickItem *plain = pushRailExpand(w.shell(), in);
    ASSERT_TRUE(plain);
    auto *ps = plain->property("expandState").value<RailExpandScreenState *>();
    EXPECT_FALSE(ps->inFlight());
    EXPECT_EQ(ps->heroScope(), QString());
    EXPECT_DOUBLE_EQ(plain->property("cardWidth").toDouble(), 184);
}

TEST_F(CollectionTest, BrowseScreenWithFiltersOpen)
{
    finish(AuthService::instance().restore());
    ShellWindow w(1280, 900, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    QQuickItem *page = nav::pushUrl(nav::nearestNavigator(w.shell()),
                                    QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/browse/BrowseScreen.qml")));
    ASSERT_TRUE(page);
    auto *s = page->property("browseState").value<BrowseScreenState *>();
    ASSERT_TRUE(s);
    // Genres load separately from the titles, so both are awaited before the filters open.
    ASSERT_TRUE(w.waitFor([&] { return !s->loading() && !s->genres().isEmpty(); }));
    ASSERT_TRUE(w.click(QStringLiteral("browseFiltersButton")));
    EXPECT_TRUE(s->filtersOpen());
    // The badge shows the same four default filters that the state counts.
    EXPECT_EQ(w.find(QStringLiteral("toolbarBadge"))->property("text").toString(), QStringLiteral("4"));
    shot(w, "browse-filters-open");
    ASSERT_TRUE(w.click(QStringLiteral("toolbarType:TV Show")));
    EXPECT_EQ(s->filters().type, QStringLiteral("TV Show"));
}

TEST_F(CollectionTest, CardFlightMovesStraightBetweenTheRectangles)
{
    finish(AuthService::instance().restore());
    ShellWindow w(1000, 800);
    QQmlComponent component(&w.engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/core/widgets/CardFlight.qml")));
    // setParentItem below sets the visual parent and not the owner, so this pointer deletes the
    // item. Being declared after the window, it goes first.
    std::unique_ptr<QQuickItem> flight(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(flight) << component.errorString().toStdString();
    flight->setParentItem(w.window.contentItem());
    flight->setProperty("from", QRectF(10, 20, 153.6, 225.28));
    flight->setProperty("to", QRectF(400, 300, 184, 269.87));
    flight->setProperty("fromRadius", 24);
    flight->setProperty("toRadius", 48);
    QQuickItem *copy = nullptr;
    for (QQuickItem *child : flight->childItems())
        if (child->objectName() == u"cardFlightCopy")
            copy = child;
    ASSERT_TRUE(copy);
    // A slow flight first, so that a frame lands mid-way however busy the
    // machine: mid-flight the copy's corners lie on the straight lines
    // between the rectangles.
    const int pace = flight->property("duration").toInt();
    flight->setProperty("duration", 20000);
    QMetaObject::invokeMethod(flight.get(), "fly");
    EXPECT_TRUE(flight->property("flying").toBool());
    ASSERT_TRUE(w.waitFor([&] {
        const double p = flight->property("progress").toDouble();
        return p > 0.2 && p < 0.9;
    }));
    // Read once, with no event processing before the comparisons, so all four values belong to the
    // same frame. At a progress of 0.5 the copy would be at x 205, y 160, 168.8 wide, with a
    // radius of 36.
    const double p = flight->property("progress").toDouble();
    EXPECT_NEAR(copy->x(), 10 + 390 * p, 0.5);
    EXPECT_NEAR(copy->y(), 20 + 280 * p, 0.5);
    EXPECT_NEAR(copy->width(), 153.6 + (184 - 153.6) * p, 0.5);
    EXPECT_NEAR(copy->property("radius").toDouble(), 24 + 24 * p, 0.5);
    // At its own pace it lands on the second rectangle.
    flight->setProperty("duration", pace);
    // Starts again while the slow flight is still under way, so fly() has to cope with a running
    // flight.
    QMetaObject::invokeMethod(flight.get(), "fly");
    ASSERT_TRUE(w.waitFor([&] { return !flight->property("flying").toBool(); }));
    EXPECT_DOUBLE_EQ(copy->x(), 400);
    EXPECT_FALSE(flight->isVisible());

    // Reduced motion: nothing flies.
    AppMotion::instance()->setReducedMotion(true);
    // fly() goes straight to the end state: progress is 1 as soon as the call returns, with no
    // frame in between.
    QMetaObject::invokeMethod(flight.get(), "fly");
    EXPECT_FALSE(flight->property("flying").toBool());
    EXPECT_DOUBLE_EQ(flight->property("progress").toDouble(), 1);
}
