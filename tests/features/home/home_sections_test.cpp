// The sections of the home feed against the test service: windows, tabs,
// buckets, load-more, the continue row and the next-watch faces.
#include "home_test_support.h"

#include "content_api.h"
#include "home_calls.h"
#include "player_route.h"


using namespace qv;
using namespace qvtest;

namespace {

// Drives the sections of a home feed through HomeScreenState and checks what they show as well as
// the requests they send. A test sets up answers on the service, takes a loaded state, looks a
// section up by its key, acts on it, and spins the event loop until a flag or value settles. An
// answer given with script is used for one request and goes ahead of a route, which keeps
// answering. Sign-in and the continue-watching list live in process-wide singletons, so a test
// puts them in the state it needs before or around loading. Section pointers are borrowed from the
// state and used while it is alive.
class HomeSectionsTest : public HomeFixture {
protected:
    // A state with its feed loaded.
    std::unique_ptr<HomeScreenState> loaded()
    {
        // The session has to be settled before the feed starts. A test that has already restored
        // it skips this step.
        if (AuthService::instance().loading())
            finish(AuthService::instance().restore());
        auto state = std::make_unique<HomeScreenState>();
        state->start();
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not
        // compile in a function that returns the state.
        EXPECT_TRUE(spinUntil([&] { return state->phase() == u"loaded"; }));
        return state;
    }
    template <typename T>
    static T *sectionOf(HomeScreenState &state, const char *key)
    {
        // Null when no section has this key and also when the section is of another type, so one
        // ASSERT on the result covers both cases.
        return qobject_cast<T *>(state.section(QString::fromLatin1(key)));
    }
    // Keeps the order of the titles, so comparing two results checks order as well as membership.
    static QList<qint64> idsOf(const QList<ApiContent> &titles)
    {
        QList<qint64> ids;
        for (const ApiContent &c : titles)
            ids.append(c.contentId);
        return ids;
    }
};

} // namespace

TEST_F(HomeSectionsTest, ALaterWindowWinsOverAnEarlierOne)
{
    auto state = loaded();
    auto *trending = sectionOf<HomeTrendingSection>(*state, "row-trending");
    ASSERT_TRUE(trending);
    // 1000 comes from the feed itself. The two windows below answer with ids from 1200 and 1400,
    // so the first id tells which answer is on show.
    EXPECT_EQ(trending->titleList().first().contentId, 1000);
    // Week answers last. (The two requests race to the service, so the
    // answer follows the window asked, not the order of arrival.)
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/home/trending"), [](const RecordedRequest &r) {
        // Index 1 asks for "week" and gets ids from 1200 after 800 ms. Index 2 asks for "month"
        // and gets ids from 1400 at once.
        const bool week = r.query.queryItemValue(QStringLiteral("window")) == u"week";
        const QJsonObject answer{{"byType", QJsonObject{{"all", homeTitles(week ? 1200 : 1400, 5, "MOVIE")}}}};
        return week ? ScriptedResponse::json(200, answer).withDelay(800) : ScriptedResponse::json(200, answer);
    });
    trending->pickWindow(1);
    EXPECT_TRUE(trending->loading());
    // Picked while the week request is still open, with no spin in between, so two requests
    // overlap.
    trending->pickWindow(2);
    ASSERT_TRUE(spinUntil([&] { return !trending->loading(); }));
    EXPECT_EQ(trending->window(), 2);
    EXPECT_EQ(trending->titleList().first().contentId, 1400);
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), QStringLiteral("/svc/api/home/trending")));
    // 1000 ms outlasts the 800 ms delay of the week answer. The loop has to keep turning
    // meanwhile, or the late answer would not be delivered and the check after it would prove
    // nothing.
    QElapsedTimer t;
    t.start();
    spinUntil([&] { return t.elapsed() > 1000; }, 2000); // the week answer arrives and is dropped
    EXPECT_EQ(trending->titleList().first().contentId, 1400);
    QStringList windows;
    for (const RecordedRequest &r : service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/home/trending"))) {
        windows.append(r.query.queryItemValue("window"));
        EXPECT_EQ(r.query.queryItemValue("limit"), QStringLiteral("24"));
    }
    // Either request may reach the service first, so the list is sorted before comparing.
    windows.sort();
    EXPECT_EQ(windows, (QStringList{"month", "week"}));
}

TEST_F(HomeSectionsTest, TrendingNotes)
{
    auto state = loaded();
    auto *trending = sectionOf<HomeTrendingSection>(*state, "row-trending");
    // A refused request and a good answer without titles both leave the row empty. The note is
    // what tells them apart: kFailed here, kNothing for the empty "movie" list further down.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home/trending"),
                   ScriptedResponse::error(400));
    trending->pickWindow(1);
    ASSERT_TRUE(spinUntil([&] { return !trending->loading(); }));
    EXPECT_EQ(trending->noteText(), HomeTrendingSection::kFailed);
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home/trending"),
                   ScriptedResponse::json(200, QByteArray(R"({"byType":{"movie":[]}})")));
    trending->pickWindow(2);
    ASSERT_TRUE(spinUntil([&] { return !trending->loading(); }));
    EXPECT_EQ(trending->noteText(), HomeTrendingSection::kNothing);
}

TEST_F(HomeSectionsTest, TypeTabsFollowTheFilter)
{
    auto state = loaded();
    auto *latest = sectionOf<HomeTypeSlicedSection>(*state, "row-latest");
    ASSERT_TRUE(latest);
    EXPECT_TRUE(latest->showTabs());
    // Moves off the first tab so that the return to "all" below can show the tab going back to 0
    // and not to the 1 chosen here.
    latest->setTab(1);
    EXPECT_EQ(latest->typeKey(), QStringLiteral("series"));
    EXPECT_EQ(latest->titleList().size(), 4);
    // The filter takes effect within the call: the checks that follow run without spinning the
    // loop. With one type left there is nothing to choose, so the tabs go and the type comes from
    // the filter.
    state->setFilter(QStringLiteral("anime"));
    EXPECT_EQ(sectionOf<HomeTypeSlicedSection>(*state, "row-latest"), latest); // kept under its key
    EXPECT_FALSE(latest->showTabs());
    EXPECT_EQ(latest->typeKey(), QStringLiteral("anime"));
    EXPECT_EQ(latest->titleList().size(), 3);
    state->setFilter(QStringLiteral("all"));
    EXPECT_EQ(latest->tab(), 0);
    // The rail key carries the type as well as the row's name, so it changes with the tab.
    EXPECT_EQ(latest->railKey(), QStringLiteral("Latest-movie"));
}

TEST_F(HomeSectionsTest, LoadMoreStopsPerTypeWhenNothingNewComes)
{
    auto state = loaded();
    auto *latest = sectionOf<HomeTypeSlicedSection>(*state, "row-latest");
    latest->loadMore();
    // The flag is up as soon as loadMore returns. That is what lets the second call below be
    // ignored before any answer has come.
    EXPECT_TRUE(latest->loadingMore());
    latest->loadMore(); // one in flight
    ASSERT_TRUE(spinUntil([&] { return !latest->loadingMore(); }));
    // The feed came from /svc/api/home, so whatever is counted on this path was sent by loadMore.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/home/latest")), 1);
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/home/latest"))[0]
                  .query.queryItemValue("limit"), QStringLiteral("29")); // 5 held + 24
    EXPECT_EQ(latest->titleList().size(), 29);
    // The service holds 40 per type: the next asks 53 and gets 40, then nothing new.
    latest->loadMore();
    ASSERT_TRUE(spinUntil([&] { return !latest->loadingMore(); }));
    // 40 titles for a limit of 53 is a short answer, but it added 11 to the 29 held, so the type
    // stays open. It closes on the next answer, which adds none.
    EXPECT_FALSE(latest->exhausted(QStringLiteral("movie")));
    latest->loadMore();
    ASSERT_TRUE(spinUntil([&] { return !latest->loadingMore(); }));
    EXPECT_TRUE(latest->exhausted(QStringLiteral("movie")));
    EXPECT_FALSE(latest->exhausted(QStringLiteral("series")));
    // Counted after movies have run out, so that the next loadMore can be shown to send nothing.
    const int asked = service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/home/latest"));
    latest->loadMore();
    // Gives a request that was merely queued the chance to go out before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/home/latest")), asked);
    // Series still asks, and stops on its own answer.
    latest->setTab(1);
    latest->loadMore();
    ASSERT_TRUE(spinUntil([&] { return !latest->loadingMore(); }));
    EXPECT_TRUE(latest->exhausted(QStringLiteral("series")));
}

TEST_F(HomeSectionsTest, ARailKeepsTheTitlesItLoadedWhenANewerFeedComes)
{
    auto state = loaded();
    auto *latest = sectionOf<HomeTypeSlicedSection>(*state, "row-latest");
    latest->loadMore();
    ASSERT_TRUE(spinUntil([&] { return !latest->loadingMore(); }));
    // The ids after growing from 5 to 29. The refreshed rail must give the same list in the same
    // order.
    const QList<qint64> grown = idsOf(latest->titleList());
    ASSERT_EQ(grown.size(), 29);
    // A newer feed (as on coming back to Home) carries five per type, the
    // first renamed: the rail shows the new head and keeps the rest.
    QJsonObject answer = homeFeedAnswer();
    QJsonArray rows = answer.value(u"rows").toArray();
    // Qt's JSON accessors return copies, so a change to the innermost title does not reach the
    // answer by itself. Each level is put back into its parent: movies, byType, row, rows, answer.
    QJsonObject row = rows[1].toObject();
    // Guards the fixed index: if the feed's rows were reordered, the test would stop here and not
    // rename a title in another row.
    ASSERT_EQ(row.value(u"key").toString(), QStringLiteral("latest"));
    QJsonObject byType = row.value(u"byType").toObject();
    QJsonArray movies = byType.value(u"movie").toArray();
    QJsonObject first = movies[0].toObject();
    first.insert(QStringLiteral("title"), QStringLiteral("Renamed"));
    movies[0] = first;
    byType.insert(QStringLiteral("movie"), movies);
    row.insert(QStringLiteral("byType"), byType);
    rows[1] = row;
    answer.insert(QStringLiteral("rows"), rows);
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::json(200, answer));
    // Loading the state has already asked for the feed, so the refresh is recognised by the count
    // rising above this one.
    const int homes = homeRequests();
    state->refresh();
    // Both halves are needed: the count shows that the refresh reached the service, the flag that
    // it has finished.
    ASSERT_TRUE(spinUntil([&] { return homeRequests() > homes && !state->refreshing(); }));
    // value(0) yields an empty title when the list is empty, so polling is harmless at any moment.
    ASSERT_TRUE(spinUntil([&] { return latest->titleList().value(0).title == u"Renamed"; }));
    EXPECT_EQ(idsOf(latest->titleList()), grown);
    EXPECT_EQ(sectionOf<HomeTypeSlicedSection>(*state, "row-latest"), latest);
    // Loading more goes on from where the rail stands.
    latest->loadMore();
    ASSERT_TRUE(spinUntil([&] { return !latest->loadingMore(); }));
    // 29 held plus 24 is 53. Had the rail fallen back to the five titles of the newer feed, it
    // would have asked for 29 again.
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/home/latest")).last()
                  .query.queryItemValue("limit"), QStringLiteral("53"));
}

TEST_F(HomeSectionsTest, AFailedBucketAsksToPickAgainAndOffersEveryBucket)
{
    auto state = loaded();
    auto *best = sectionOf<HomeBucketSection>(*state, "row-best-of");
    ASSERT_TRUE(best);
    EXPECT_EQ(best->slug(), QStringLiteral("best-anime"));
    EXPECT_EQ(best->titleList().size(), 8);
    // Refuses one request for this bucket. The later pick of the same slug gets the service's
    // usual answer.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/watch-type/best-films"), ScriptedResponse::error(400));
    best->pick(QStringLiteral("best-films"));
    EXPECT_TRUE(best->loading());
    ASSERT_TRUE(spinUntil([&] { return !best->loading(); }));
    EXPECT_EQ(best->emptyText(), HomeBucketSection::kFailed);
    EXPECT_TRUE(best->titleList().isEmpty());
    EXPECT_EQ(best->buckets().size(), 3);
    // Picking the current slug does nothing even after a failure, so a retry has to go through
    // another bucket, as the next two picks do.
    best->pick(QStringLiteral("best-films")); // the same bucket: nothing
    EXPECT_FALSE(best->loading());
    best->pick(QStringLiteral("best-series"));
    best->pick(QStringLiteral("best-films"));
    ASSERT_TRUE(spinUntil([&] { return !best->loading(); }));
    // The failure text is gone once the bucket loads: emptyText is back to kEmpty although there
    // are 24 titles to show.
    EXPECT_EQ(best->emptyText(), HomeBucketSection::kEmpty);
    EXPECT_EQ(best->titleList().size(), 24);
    // A reloaded feed leaves the bucket as it is.
    api().clearCache();
    CatalogueUpdates::instance().announce(QStringLiteral("/api/home"));
    // Two in all: the first load and the reload set off by the announcement.
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), QStringLiteral("/svc/api/home")));
    ASSERT_TRUE(spinUntil([&] { return state->phase() == u"loaded" && state->section(QStringLiteral("row-best-of")) == best; }));
    // The phase and the pointer may already match before the reload has been applied, so the loop
    // runs another 300 ms for a late change to the bucket to show itself.
    QElapsedTimer t;
    t.start();
    spinUntil([&] { return t.elapsed() > 300; }, 1000);
    EXPECT_EQ(best->slug(), QStringLiteral("best-films"));
    EXPECT_EQ(best->titleList().size(), 24);
}

TEST_F(HomeSectionsTest, TailRailsGrowThroughTheirSlugOnly)
{
    auto state = loaded();
    state->showMoreTail();
    auto *asian = sectionOf<HomeTailSection>(*state, "row-tail-3-asian-cinema");
    auto *staff = sectionOf<HomeTailSection>(*state, "row-tail-4-staff_picks");
    ASSERT_TRUE(asian && staff);
    EXPECT_FALSE(staff->canLoadMore());
    // Counts requests on every path, so a loadMore sent to an unexpected address would be noticed
    // too.
    const int before = service.requestCount();
    staff->loadMore();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requestCount(), before);
    asian->loadMore();
    ASSERT_TRUE(spinUntil([&] { return !asian->loadingMore(); }));
    EXPECT_EQ(asian->visible().size(), 32);
    // The limit is the whole length wanted, not the number to add: 32 asked for, 32 visible.
    EXPECT_EQ(service.requests().last().query.queryItemValue("limit"), QStringLiteral("32"));
    // See-all of a rail without slug does nothing.
    staff->openAll();
    EXPECT_TRUE(homeOpenedPages().isEmpty());
    asian->openAll();
    ASSERT_EQ(homeOpenedPages().size(), 1);
    EXPECT_EQ(homeOpenedPages()[0].title, QStringLiteral("Asian cinema and drama"));
    // The arguments are positional: the row's key without its "row-" prefix, a count, the slug,
    // then a display flag. Changing their order changes what the opened page receives.
    EXPECT_EQ(homeOpenedPages()[0].args, (QStringList{"tail-3-asian-cinema", "32", "asian-cinema", "showWatchStatus"}));
}

TEST_F(HomeSectionsTest, ContinueRowPlaysALocalCopyElseStreamsAndRemoves)
{
    // The list is loaded first and both entries are recorded before the state starts, so the row
    // has them from the beginning.
    finish(ContinueWatching::instance().load());
    finish(ContinueWatching::instance().record(201, QStringLiteral("Orchard"), QStringLiteral("/posters/201.jpg"),
                                               600, 3000, QStringLiteral("S01E02"), QStringLiteral("s1"), 1,
                                               std::nullopt, false));
    finish(ContinueWatching::instance().record(105, QStringLiteral("Lights"), std::nullopt, 100, 6000, std::nullopt,
                                               std::nullopt, std::nullopt, std::nullopt, false));
    auto state = loaded();
    HomeContinueSection *row = state->continueSection();
    const QVariantList items = row->items();
    ASSERT_EQ(items.size(), 2);
    // The order of the two entries is not relied on. The lines are collected so that the index of
    // one can be looked up. The episode label is joined to the title when there is one, and
    // "Lights" has none.
    QStringList lines;
    for (const QVariant &i : items)
        lines.append(i.toMap().value("titleLine").toString());
    EXPECT_TRUE(lines.contains(QStringLiteral("Orchard  ·  S01E02")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Lights")));

    QList<PlayerOpenArgs> localPlays;
    // Reports a finished copy for 201 alone, which sends one entry down the local path and leaves
    // the other to stream. The copy has no poster set, so the poster checked below can come from
    // the entry.
    setFinishedLocalCopyLookup([](qint64 id, std::optional<qint64>, std::optional<QString>,
                                  std::optional<QString>) -> QCoro::Task<std::optional<LocalCopy>> {
        if (id != 201)
            co_return std::nullopt;
        LocalCopy copy;
        copy.contentId = 201;
        copy.title = QStringLiteral("Orchard · S01E02");
        copy.path = QStringLiteral("/tmp/orchard.mkv");
        copy.isSeries = true;
        copy.expectedBytes = 1234;
        co_return copy;
    });
    // Catches local plays in a list of their own. Streamed plays land in the fixture's streams, so
    // each check can also tell that the other path was not taken.
    setPlayerOpenerForTest([&localPlays](QQuickItem *, PlayerOpenArgs args) -> QCoro::Task<> {
        localPlays.append(args);
        co_return;
    });
    const int orchard = lines.indexOf(QStringLiteral("Orchard  ·  S01E02"));
    row->play(orchard);
    ASSERT_TRUE(spinUntil([&] { return localPlays.size() == 1; }));
    EXPECT_TRUE(streams.isEmpty());
    EXPECT_EQ(localPlays[0].contentId, 201);
    EXPECT_EQ(localPlays[0].title, QStringLiteral("Orchard · S01E02"));
    EXPECT_EQ(localPlays[0].imageUrl, QStringLiteral("/posters/201.jpg")) << "the entry's poster when the copy has none";
    EXPECT_EQ(localPlays[0].localPath, QStringLiteral("/tmp/orchard.mkv"));
    EXPECT_TRUE(localPlays[0].localIsSeries);
    EXPECT_EQ(localPlays[0].localExpectedBytes, 1234);
    // With two rows, 1 - orchard is the other one: 1 when orchard is 0, and 0 when it is 1.
    row->play(1 - orchard);
    ASSERT_TRUE(spinUntil([&] { return streams.size() == 1; }));
    EXPECT_EQ(streams[0].contentId, 105);

    // The opener holds a reference to localPlays, which ends with this test, so it is taken out
    // before then.
    setPlayerOpenerForTest(nullptr);
    row->remove(0);
    // The wait matters: the remaining entry moves to index 0 only when the first is gone, and the
    // second remove(0) is meant for that one.
    ASSERT_TRUE(spinUntil([&] { return row->items().size() == 1; }));
    row->remove(0);
    ASSERT_TRUE(spinUntil([&] { return row->items().isEmpty(); }));
}

// The signed-in user's titles of one kind: "limit" only when asked, rows
// without a title passed over, a bare list read as well as an object.
TEST_F(HomeSectionsTest, MyInteractionTitles)
{
    // Four entries, one of which survives: a full one keyed by "content_id", one with a null
    // title, one with no title at all, and a bare number that is not an object.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/interactions/watched"),
                   ScriptedResponse::json(200, QJsonObject{{"items", QJsonArray{
                       QJsonObject{{"content_id", 7}, {"title", "<b>x</b>"}, {"contentType", "MOVIE"}},
                       QJsonObject{{"id", 8}, {"title", QJsonValue::Null}},
                       QJsonObject{{"id", 9}},
                       QJsonValue(3)}}}));
    ApiPage page = QCoro::waitFor(fetchMyInteraction(QStringLiteral("watched")));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].contentId, 7);
    // Markup in a title stays as plain characters; it is neither stripped nor escaped on reading.
    EXPECT_EQ(page.items[0].title, QStringLiteral("<b>x</b>"));
    auto first = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/interactions/watched"));
    ASSERT_EQ(first.size(), 1);
    // Asks whether the item exists, since queryItemValue gives an empty string both for a missing
    // and for an empty limit.
    EXPECT_FALSE(first[0].query.hasQueryItem(QStringLiteral("limit")));

    // The list stands at the top level here, with no "items" around it, and its entry has no
    // contentType. Both are accepted.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/interactions/liked"),
                   ScriptedResponse::json(200, QJsonArray{QJsonObject{{"content_id", 4}, {"title", "Liked"}}}));
    page = QCoro::waitFor(fetchMyInteraction(QStringLiteral("liked"), 5));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].contentId, 4);
    auto liked = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/interactions/liked"));
    ASSERT_EQ(liked.size(), 1);
    EXPECT_EQ(liked[0].query.queryItemValue(QStringLiteral("limit")), QStringLiteral("5"));
}

TEST_F(HomeSectionsTest, NextWatchFacesGatesAndCallsToAction)
{
    auto state = loaded();
    HomeNextWatchSection *next = state->nextWatchSection();
    // Signed out.
    EXPECT_EQ(next->face(), QStringLiteral("locked"));
    EXPECT_FALSE(next->signedInFace());
    EXPECT_TRUE(next->gates().isEmpty());
    EXPECT_EQ(next->ctaLabel(), QStringLiteral("Sign in"));
    // The action follows the face: signed out it opens the login page, below the gates the page of
    // watched titles.
    next->act();
    ASSERT_EQ(homeOpenedPages().size(), 1);
    EXPECT_EQ(homeOpenedPages()[0].page, QStringLiteral("login"));

    // Signed in below the gates.
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/me/recommendations"),
                  [](const RecordedRequest &) { return ScriptedResponse::json(200, nextWatchAnswer("below")); });
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    ASSERT_TRUE(spinUntil([&] { return state->nextWatchView() == NextWatchView::lockedBelow; }));
    EXPECT_TRUE(next->signedInFace());
    const QVariantList gates = next->gates();
    ASSERT_EQ(gates.size(), 2);
    // Each gate reads as reached/needed, here 3 of 10 and 1 of 5.
    EXPECT_EQ(gates[0].toMap().value("text").toString(), QStringLiteral("3/10"));
    EXPECT_EQ(gates[1].toMap().value("text").toString(), QStringLiteral("1/5"));
    EXPECT_EQ(next->ctaLabel(), QStringLiteral("Mark movies as watched"));
    next->act();
    EXPECT_EQ(homeOpenedPages().last().page, QStringLiteral("watched"));

    // Ready with two shelves, then one.
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/me/recommendations"),
                  [](const RecordedRequest &) { return ScriptedResponse::json(200, nextWatchAnswer("ready")); });
    state->refresh();
    ASSERT_TRUE(spinUntil([&] { return next->face() == u"ready"; }));
    EXPECT_EQ(next->shelfLabels().size(), 2);
    EXPECT_EQ(next->reason(), QStringLiteral("Similar tone and pace"));
    // The first shelf has a key, "because", which goes into the scope. The next one has none and
    // falls back to its index.
    EXPECT_EQ(next->scope(), QStringLiteral("next-watch/because"));
    next->selectShelf(1);
    EXPECT_EQ(next->scope(), QStringLiteral("next-watch/1")); // no key: the index
    next->openShelf();
    EXPECT_EQ(homeOpenedPages().last().title, QStringLiteral("Hidden gems"));
    // Two shelves end at index 1, so 2 is past the end. The same clamp brings the shown index down
    // to 0 when a single shelf remains.
    next->selectShelf(2);
    EXPECT_EQ(next->shownIndex(), 1); // clamped when shown
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/me/recommendations"),
                  [](const RecordedRequest &) { return ScriptedResponse::json(200, nextWatchAnswer("one")); });
    // The recommendations have been fetched before, so the cache is emptied for the new answer to
    // be asked for.
    api().clearCache();
    state->loadRecommendations();
    ASSERT_TRUE(spinUntil([&] { return next->shelfLabels().size() == 1; }));
    EXPECT_EQ(next->shownIndex(), 0);
    next->openShelf();
    EXPECT_EQ(homeOpenedPages().last().title, QStringLiteral("Your Next Watch"));
}

TEST_F(HomeSectionsTest, ANextWatchAnswerForAnEarlierAccountIsDropped)
{
    // The first answer (asked for Ada) is slow and has shelves; later ones have none.
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/me/recommendations"),
                  [](const RecordedRequest &) { return ScriptedResponse::json(200, nextWatchAnswer("below")); });
    // Takes the first request ahead of the route above. Ada's answer has shelves and Bo's has
    // none, so any shelf at the end would have come from the wrong account.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/recommendations"),
                   ScriptedResponse::json(200, nextWatchAnswer("ready")).withDelay(1200));
    finish(AuthService::instance().restore());
    auto state = loaded();
    signInAs(QStringLiteral("a"), QStringLiteral("Ada"));
    // Makes sure Ada's request is still open. The 1200 ms delay leaves time for the change of
    // account below; without an open request there would be nothing to drop.
    ASSERT_TRUE(state->nextLoading());
    // A null session makes the refresh sign Ada out while her answer is still on its way.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   ScriptedResponse::json(200, QByteArray("null")));
    finish(AuthService::instance().refresh());
    ASSERT_FALSE(AuthService::instance().signedIn());
    signInAs(QStringLiteral("b"), QStringLiteral("Bo"));
    // Ada's answer arrives, is dropped, and Bo's is asked for.
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), QStringLiteral("/svc/api/me/recommendations")));
    // Waits for a stored answer as well as for loading to end, so the pause between dropping one
    // answer and asking for the next does not pass as the result.
    ASSERT_TRUE(spinUntil([&] { return !state->nextLoading() && state->next().has_value(); }));
    EXPECT_EQ(state->nextWatchView(), NextWatchView::lockedBelow);
    EXPECT_TRUE(state->next()->shelves.isEmpty());
}
