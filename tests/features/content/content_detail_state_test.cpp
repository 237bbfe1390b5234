// The title page's state against the test service: what it asks for, in
// which order answers land, and what it keeps when a load fails.
#include "../auth/auth_test_support.h"

#include "app_snack_bar.h"
#include "snack_drain.h"
#include "content_detail_screen_state.h"
#include "interactions_store.h"
#include "interaction_events.h"
#include "shared_result.h"
#include "review_routes.h"
#include "virtual_clock.h"

using namespace qv;
using namespace qvtest;

namespace {

// Drives the page's state object directly, without a window. A test scripts answers where the
// samples don't suit, calls open(), waits with settled(), and then reads the state beside the
// service's request log. Starting a stream is replaced by a recorder that notes each launch and
// can be held open through the gate. Snacks are collected as text in the order they are shown. The
// layout rules at the end are static functions and need none of this.
class DetailStateTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The signal may also come when a snack goes away, so text is noted only while one is
        // active. Tests compare the joined form, "message / detail".
        QObject::connect(AppSnackMessenger::instance(), &AppSnackMessenger::currentChanged, [this] {
            if (AppSnackMessenger::instance()->active())
                snacks.append(AppSnackMessenger::instance()->message() + QStringLiteral(" / ")
                              + AppSnackMessenger::instance()->detail());
        });
        ContentDetailScreenState::setStreamStarter(
            [this](QQuickItem *, qint64 id, QString, QString, std::optional<QString> season, std::optional<int> episode,
                   std::function<void()> onSettled) -> QCoro::Task<> {
                // Absent values stay visible in the record: title 201 without an episode gives
                // "201//-1", and episode 1 of season s2 gives "201/s2/1".
                launches.append(QStringLiteral("%1/%2/%3").arg(id).arg(season.value_or(QString())).arg(episode.value_or(-1)));
                // Kept before the wait below, so a test can settle a start that is still held
                // open.
                settles.append(onSettled);
                // Read once per launch: clearing the flag later does not release a start already
                // waiting, only resolving the gate does.
                if (hold) {
                    auto open = gate.operator co_await();
                    co_await open;
                }
            });
    }
    void TearDown() override
    {
        // The recorder captures this fixture, so it has to be uninstalled before the fixture goes.
        // The state is then destroyed while the service and the singletons it talks to are still
        // there.
        ContentDetailScreenState::setStreamStarter(nullptr);
        state.reset();
        ServiceFixture::TearDown();
    }
    // Drops the interaction singletons as well, so that a toggle made in one test is not seen by
    // the next.
    void resetAll() override
    {
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        ServiceFixture::resetAll();
    }
    // Replaces the previous state, so a reference returned by an earlier call is dead afterwards.
    // The id is set before start(), which begins the loading; without an id nothing is asked.
    ContentDetailScreenState &open(std::optional<qint64> id)
    {
        state = std::make_unique<ContentDetailScreenState>();
        state->setContentId(id);
        state->start();
        return *state;
    }
    // A failed record counts as settled too, so tests assert loaded() or failed() themselves. List
    // membership and the background file list are not covered and need their own wait. Call open()
    // first, as the state is null until then.
    bool settled()
    {
        return spinUntil([this] { return (state->loaded() || state->failed()) && state->similarLoaded() && state->reviewsLoaded(); });
    }
    // Takes the path without the "/svc" prefix, unlike service.requests(), which wants it in full.
    int gets(const QString &apiPath) const { return count(QStringLiteral("GET"), apiPath); }

    void flushSnacks() { drainSnacks(); }

    std::unique_ptr<ContentDetailScreenState> state;
    QStringList snacks;
    bool hold = false;
    SharedResult<bool> gate;
    QStringList launches;
    QList<std::function<void()>> settles;
};

} // namespace

TEST_F(DetailStateTest, LoadsEveryPieceOnceAndWarmsOnce)
{
    auto &s = open(101);
    ASSERT_TRUE(settled());
    EXPECT_EQ(s.detail()->title, QStringLiteral("The Lighthouse Keeper"));
    EXPECT_EQ(gets(QStringLiteral("/api/content/101")), 1);
    EXPECT_EQ(gets(QStringLiteral("/api/content/101/similar")), 1);
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/content/101/similar")).first().query.toString(),
              QStringLiteral("limit=12"));
    EXPECT_EQ(gets(QStringLiteral("/api/reviews/content/101")), 1);
    EXPECT_EQ(gets(QStringLiteral("/api/reviews/content/101/me")), 1);
    // A guest's list membership is not asked.
    EXPECT_EQ(gets(QStringLiteral("/api/lists/content/101")), 0);
    EXPECT_EQ(s.warmUps(), 1);
    // A catalogue reload of the record does not warm again.
    ApiClient::instance().clearCache();
    CatalogueUpdates::instance().announce(QStringLiteral("/api/content/101"));
    ASSERT_TRUE(spinUntil([this] { return gets(QStringLiteral("/api/content/101")) == 2; }));
    EXPECT_EQ(s.warmUps(), 1);
    EXPECT_EQ(s.record().value(QStringLiteral("ratingText")).toString(), QStringLiteral("7.8"));
}

TEST_F(DetailStateTest, NoContentIdAsksNothingAndIgnoresAnnouncements)
{
    auto &s = open(std::nullopt);
    // Zero is the path a missing id would give if it were treated as a number.
    CatalogueUpdates::instance().announce(QStringLiteral("/api/content/0"));
    // The condition cannot come true, so this simply runs the event loop for the full time, giving
    // an unwanted request the chance to show up. The same idiom is used further down.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(service.requestCount(), 0);
    EXPECT_FALSE(s.loaded() || s.failed());
}

TEST_F(DetailStateTest, FailedFirstLoadShowsErrorAndRetryRecovers)
{
    // The scripted failure answers one request; the retry then gets the sample record.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/102"), ScriptedResponse::error(404, QStringLiteral("Gone")));
    auto &s = open(102);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(s.failed());
    EXPECT_TRUE(logged(QStringLiteral("[detail] fetch failed for 102: Gone")));
    s.retry();
    // The error clears as soon as retry() is called, before the new answer arrives.
    EXPECT_FALSE(s.failed());
    ASSERT_TRUE(spinUntil([&] { return s.loaded(); }));
    EXPECT_EQ(s.detail()->contentId, 102);
}

TEST_F(DetailStateTest, MalformedRecordIsAnErrorNeverHalfAPage)
{
    // Only runtime_minutes is malformed, being text where a number belongs. The usable id and
    // title must not leak through: the record stays empty.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/103"),
                   ScriptedResponse::json(200, QByteArray(R"({"content_id":103,"title":"Half","runtime_minutes":"112"})")));
    auto &s = open(103);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(s.failed());
    EXPECT_TRUE(s.record().isEmpty());
}

TEST_F(DetailStateTest, FailedReloadKeepsTheRecordAndAnnouncementsReloadOnlyTheirPiece)
{
    auto &s = open(104);
    ASSERT_TRUE(settled());
    // The first load also warms the film's file list in the background; let
    // that ask land before counting what the announcements ask.
    ASSERT_TRUE(spinUntil([this] { return gets(QStringLiteral("/api/content/104/files")) == 1; }));
    ApiClient::instance().clearCache();
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/104"), ScriptedResponse::error(404));
    CatalogueUpdates::instance().announce(QStringLiteral("/api/content/104"));
    // A failed reload changes nothing on the page, so the log line is the only sign that it is
    // over.
    ASSERT_TRUE(spinUntil([&] { return logged(QStringLiteral("fetch failed for 104")); }));
    EXPECT_TRUE(s.loaded());
    EXPECT_FALSE(s.failed());

    service.clearRequests();
    CatalogueUpdates::instance().announce(QStringLiteral("/api/content/104/similar"));
    ASSERT_TRUE(spinUntil([this] { return gets(QStringLiteral("/api/content/104/similar")) == 1; }));
    // Starts with the same characters as title 104's path, so matching by bare prefix would reload
    // the wrong title. The single request counted below also shows that announcing "similar" did
    // not reload the record.
    CatalogueUpdates::instance().announce(QStringLiteral("/api/content/1040"));
    spinUntil([] { return false; }, 150);
    QStringList asked;
    for (const RecordedRequest &r : service.requests())
        asked.append(r.method + u' ' + r.path);
    EXPECT_EQ(service.requestCount(), 1) << asked.join(u", ").toStdString();
}

TEST_F(DetailStateTest, ReviewsCollapseRules)
{
    // Sample titles hold id % 9 reviews on one page: 106 has 7, 107 has 8,
    // 108 none, 109 one.
    struct Case {
        qint64 id;
        int visible;
        bool showMore;
    } cases[] = {{106, 7, false}, {107, 5, true}, {108, 0, false}, {109, 1, false}};
    for (const Case &c : cases) {
        auto &s = open(c.id);
        ASSERT_TRUE(settled());
        EXPECT_EQ(s.visibleReviews().size(), c.visible) << c.id;
        EXPECT_EQ(s.reviewsShowMore(), c.showMore) << c.id;
    }
    // Expanding asks for no further page. (A reopened page may still ask
    // its first page again in the background: the catalogue cache answered
    // it first.)
    auto &s = open(107);
    ASSERT_TRUE(settled());
    service.clearRequests();
    s.showMoreReviews();
    EXPECT_TRUE(s.animateReviewsSize());
    EXPECT_EQ(s.visibleReviews().size(), 8);
    EXPECT_FALSE(s.reviewsShowMore());
    // The first page already held all eight reviews, so expanding only reveals them. A request for
    // a further page would carry an offset, which the loop below looks for.
    EXPECT_FALSE(s.loadingMoreReviews());
    spinUntil([] { return false; }, 100);
    for (const RecordedRequest &r : service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/content/107")))
        EXPECT_FALSE(r.query.hasQueryItem(QStringLiteral("offset"))) << r.query.toString().toStdString();
}

TEST_F(DetailStateTest, FurtherPagesAskFromTheHeldCountAndSortChangesDropThem)
{
    auto &s = open(101); // 23 reviews, pages of 10
    ASSERT_TRUE(settled());
    EXPECT_EQ(s.visibleReviews().size(), 5);
    s.showMoreReviews(); // expands
    EXPECT_EQ(s.visibleReviews().size(), 10);
    s.showMoreReviews(); // fetches offset 10
    ASSERT_TRUE(spinUntil([&] { return s.reviews()->size() == 20; }));
    const auto pages = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/content/101"));
    ASSERT_EQ(pages.size(), 2);
    // The offset of the second request equals the number of reviews held, 10, not a page number.
    EXPECT_EQ(pages[0].query.toString(), QStringLiteral("limit=10&sort=top"));
    EXPECT_EQ(pages[1].query.toString(), QStringLiteral("limit=10&offset=10&sort=top"));

    // A further page still in flight when the order changes never lands.
    // Only that page is held back: the first page of the new order may reach
    // the service before it.
    const QString dataDir = service.dataDir();
    const QString origin = service.origin();
    // The handler owns copies of the directory and origin, so it does not depend on these locals.
    // Offset 20 is the third page, asked with 20 reviews held; other requests go to the normal
    // route.
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/content/101"), [dataDir, origin](const RecordedRequest &r) {
        if (r.query.queryItemValue(QStringLiteral("offset")) == u"20")
            return ScriptedResponse::json(200, QByteArray(R"({"items":[{"id":1}],"hasMore":false})")).withDelay(400);
        return reviewRoute(r, dataDir, origin).value_or(ScriptedResponse::error(404));
    });
    s.showMoreReviews();
    EXPECT_TRUE(s.loadingMoreReviews());
    s.setReviewSort(int(ReviewSort::newest));
    // Changing the order drops the held reviews' loaded mark at once, so the wait that follows is
    // for the new first page and cannot pass on the old one.
    EXPECT_FALSE(s.reviewsLoaded());
    ASSERT_TRUE(spinUntil([&] { return s.reviewsLoaded(); }));
    // Outlasts the 400 delay of the held page, so a late landing would show up in the size checked
    // next.
    spinUntil([] { return false; }, 600);
    EXPECT_EQ(s.reviews()->size(), 10);
    EXPECT_EQ(s.reviews()->first().authorName, QStringLiteral("Reviewer 23"));
}

TEST_F(DetailStateTest, FailedPagesOfReviews)
{
    // Scripted for three answers, so an ask that is repeated after a server error keeps failing.
    // An unsuccessful first page still ends as loaded, with an empty list.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/content/108"), ScriptedResponse::error(500).withTimes(3));
    auto &first = open(108);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(first.reviews()->isEmpty());

    // Removes what is left of the failures before another title is opened.
    service.clearScripts();
    auto &s = open(101);
    ASSERT_TRUE(settled());
    s.showMoreReviews();
    // Scripted only now, after the first page has arrived and the first call has expanded it. The
    // next call is the one that fetches, and it gets the error; the ten reviews already held must
    // survive.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/content/101"), ScriptedResponse::error(404));
    s.showMoreReviews();
    ASSERT_TRUE(spinUntil([&] { return !s.loadingMoreReviews(); }));
    flushSnacks();
    EXPECT_TRUE(snacks.contains(QStringLiteral("Couldn't load more reviews / Check your connection and try again.")));
    EXPECT_EQ(s.reviews()->size(), 10);
}

TEST_F(DetailStateTest, StreamStartsOnceAndEpisodesCompleteOnce)
{
    auto &s = open(201);
    ASSERT_TRUE(settled());
    hold = true;
    // The gate keeps this start unfinished, so the second call meets a busy state and launches
    // nothing.
    s.stream();
    EXPECT_TRUE(s.streaming());
    s.stream();
    EXPECT_EQ(launches, QStringList{QStringLiteral("201//-1")});
    // Settling clears the busy flag; the end of the start changes nothing more.
    settles.last()();
    EXPECT_FALSE(s.streaming());
    gate.resolve(true);
    // Cleared so that the episode start below returns at once instead of waiting at the gate.
    hold = false;

    TaskRun episode(s.streamEpisode(QStringLiteral("s2"), 1));
    ASSERT_TRUE(episode.wait());
    EXPECT_EQ(launches.last(), QStringLiteral("201/s2/1"));
    // A late settle call changes nothing.
    settles.last()();
    EXPECT_FALSE(episode.error());
}

TEST_F(DetailStateTest, GuestTogglesAskToSignIn)
{
    auto &s = open(105);
    ASSERT_TRUE(settled());
    snacks.clear();
    for (int kind = 0; kind < 3; ++kind)
        s.toggleInteraction(kind);
    s.editLists();
    flushSnacks();
    const QString watchlist = QStringLiteral("Sign in first / Your watchlist lives with your account.");
    // Comparing the whole list checks order and count as well: three equal messages in a row must
    // each be shown, not merged into one.
    EXPECT_EQ(snacks, (QStringList{watchlist, watchlist, watchlist,
                                   QStringLiteral("Sign in first / Your lists live with your account.")}));
    EXPECT_FALSE(s.inWatchlist() || s.watched() || s.liked());
}

TEST_F(DetailStateTest, SignedInMembershipAndToggles)
{
    // Signing in comes before open(), because a guest's membership is not asked for.
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    auto &s = open(105); // 105 % 3 == 0: in list 12
    ASSERT_TRUE(settled());
    // Waited for separately, since settled() does not include list membership.
    ASSERT_TRUE(spinUntil([&] { return s.inAnyList(); }));
    s.toggleInteraction(int(Interaction::watchlist));
    // True straight after the toggle, with no event loop turn in between, so the state does not
    // wait for the service's answer. The POST is checked afterwards.
    EXPECT_TRUE(s.inWatchlist());
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), QStringLiteral("/svc/api/interactions/watchlist")));
}

TEST(DetailLayoutRules, GridsAndStage)
{
    struct GridCase {
        double width;
        bool wide;
        int count;
        int maxRows;
        int columns;
        int visible;
        bool collapsible;
    } grids[] = {
        {500, false, 11, 2, 4, 11, false}, {500, false, 12, 2, 4, 8, true}, {1000, true, 30, 0, 7, 30, false},
        {500, true, 3, 2, 4, 3, false},
    };
    for (const GridCase &g : grids) {
        const QVariantMap l = ContentDetailScreenState::personGridLayout(g.width, g.wide, g.count, g.maxRows);
        EXPECT_EQ(l.value(QStringLiteral("columns")).toInt(), g.columns) << g.width << " " << g.count;
        EXPECT_EQ(l.value(QStringLiteral("visible")).toInt(), g.visible) << g.width << " " << g.count;
        EXPECT_EQ(l.value(QStringLiteral("collapsible")).toBool(), g.collapsible) << g.width << " " << g.count;
    }
    EXPECT_EQ(ContentDetailScreenState::similarColumns(600), 3);
    EXPECT_EQ(ContentDetailScreenState::similarColumns(1036), 6);
    // The window height loses the given inset and 68 + 56 + 32 = 156, then is clamped: 500 leaves
    // 344 and is raised to 420, 2000 leaves 1844 and is cut to 1080. With 1000 and an inset of 20,
    // the 824 left lies between the limits and stands.
    EXPECT_EQ(ContentDetailScreenState::stageHeight(500, 0), 420);
    EXPECT_EQ(ContentDetailScreenState::stageHeight(2000, 0), 1080);
    EXPECT_EQ(ContentDetailScreenState::stageHeight(1000, 20), 1000 - 20 - 68 - 56 - 32);
}
