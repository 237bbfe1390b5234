// The Me screen's counts against the test service: a mark moves them at once
// and they stay right once the write settled and the stats came back; older
// reloads and another account's late answers are dropped; a pull reads again.
#include "me_test_support.h"

#include "interactions_store.h"
#include "me_routes.h"
#include "me_screen_state.h"

#include <QtCore/QJsonArray>

using namespace qv;
using namespace qvtest;

namespace {

class MeScreenStateTest : public MeFixture {
protected:
    void SetUp() override
    {
        MeFixture::SetUp();
        QObject::connect(&ApiClient::instance(), &ApiClient::responseHead, [this](const QUrl &url, int) {
            heads[url.path()] += 1;
        });
    }
    // Waits until n answers of that path came back, then lets them be read.
    void answered(const QString &path, int n)
    {
        ASSERT_TRUE(spinUntil([&] { return heads.value(path) >= n; }));
        spinUntil([] { return false; }, 150);
    }
    QHash<QString, int> heads;
    void resetAll() override
    {
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        MeFixture::resetAll();
    }
    // Signed in as the sample account, its sets loaded and the screen's first load in.
    std::unique_ptr<MeScreenState> signedInScreen()
    {
        signInDemo();
        finish(InteractionsStore::instance().load());
        auto state = std::make_unique<MeScreenState>();
        EXPECT_TRUE(settled(*state));
        return state;
    }
    static bool settled(const MeScreenState &s)
    {
        return spinUntil([&] { return s.statsLoaded() && s.listsLoaded() && s.recentLoaded(); });
    }
    static QList<qint64> counts(const MeScreenState &s)
    {
        return {s.watchedCount(), s.thisYearCount(), s.watchlistCount(), s.likedCount(), s.listsCount(), s.reviewsCount()};
    }
    const QString statsPath = QStringLiteral("/svc/api/me/stats");
};

} // namespace

TEST_F(MeScreenStateTest, AMarkMovesTheCountsAtOnceAndTheyStayRightOnceTheWriteSettles)
{
    auto screen = signedInScreen();
    // The sample account: watched 101; watchlist 201 and 103.
    EXPECT_EQ(counts(*screen), (QList<qint64>{1, 0, 2, 0, 150, 4}));
    ASSERT_EQ(screen->recent()->size(), 1);
    EXPECT_EQ(screen->lists()->total, 150);

    // 201 is on the watchlist: marking it watched also takes it off.
    setMeDelay(service, QStringLiteral("/api/interactions/watched"), 300);
    Probe<bool> mark(InteractionsStore::instance().toggle(Interaction::watched, 201));
    EXPECT_EQ(counts(*screen), (QList<qint64>{2, 1, 1, 0, 150, 4}));
    EXPECT_EQ(screen->reconciler().delta(Interaction::watched), 1);
    ASSERT_TRUE(mark.waitDone());
    ASSERT_FALSE(mark.error());
    // The settled write reloads the stats, which now hold the mark: the deltas go, the counts stay.
    ASSERT_TRUE(spinUntil([&] {
        return screen->reconciler().isEmpty() && screen->stats()->watched == 2 && screen->stats()->watchlist == 1;
    }));
    EXPECT_EQ(counts(*screen), (QList<qint64>{2, 1, 1, 0, 150, 4}));

    // A failed write rolls its delta back.
    service.script("POST", QStringLiteral("/svc/api/interactions/liked"), ScriptedResponse::error(409));
    Probe<bool> like(InteractionsStore::instance().toggle(Interaction::liked, 105));
    EXPECT_EQ(screen->likedCount(), 1);
    ASSERT_TRUE(like.waitDone());
    EXPECT_TRUE(like.error());
    EXPECT_EQ(screen->likedCount(), 0);
    EXPECT_EQ(screen->reconciler().delta(Interaction::liked), 0);
}

TEST_F(MeScreenStateTest, OfTwoReloadsOnlyTheSecondShows)
{
    auto screen = signedInScreen();
    const auto totals = [](int watched) {
        return ScriptedResponse::json(200, QJsonObject{{"totals", QJsonObject{{"watched", watched}}}});
    };
    service.script("GET", statsPath, totals(40).withDelay(600));
    service.script("GET", statsPath, totals(7));
    screen->refresh();
    ASSERT_TRUE(service.waitForRequests(2, "GET", statsPath)); // the first load's, then the one delayed
    screen->refresh();
    ASSERT_TRUE(spinUntil([&] { return screen->watchedCount() == 7; }));
    // The delayed answer of the older reload comes and is dropped.
    answered(statsPath, 3);
    EXPECT_EQ(screen->watchedCount(), 7);
}

TEST_F(MeScreenStateTest, AnUnmarkedCountedTitleNeverShowsBelow0)
{
    // The sets still hold 105 as liked while the stats count no likes yet.
    service.script("GET", QStringLiteral("/svc/api/interactions"),
                   ScriptedResponse::json(200, QJsonObject{{"liked", QJsonArray{105}}}));
    auto screen = signedInScreen();
    ASSERT_EQ(screen->likedCount(), 0);
    setMeDelay(service, QStringLiteral("/api/interactions/liked/105"), 300);
    Probe<bool> unlike(InteractionsStore::instance().toggle(Interaction::liked, 105));
    EXPECT_EQ(screen->reconciler().delta(Interaction::liked), -1);
    EXPECT_EQ(screen->likedCount(), 0);
    ASSERT_TRUE(unlike.waitDone());
    EXPECT_EQ(screen->likedCount(), 0);
}

TEST_F(MeScreenStateTest, AnotherAccountNeverSeesTheFirstAccountsLateLists)
{
    service.script("GET", QStringLiteral("/svc/api/lists"),
                   ScriptedResponse::json(200, QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 1}, {"name", "First's"}}}},
                                                           {"total", 1}})
                       .withDelay(700));
    signInAs(QStringLiteral("u-a"), QStringLiteral("Ann"));
    MeScreenState screen;
    ASSERT_TRUE(service.waitForRequests(1, "GET", QStringLiteral("/svc/api/lists")));
    service.script("GET", QStringLiteral("/svc/api/lists"),
                   ScriptedResponse::json(200, QJsonObject{{"items", QJsonArray{}}, {"total", 0}}));
    signInAs(QStringLiteral("u-b"), QStringLiteral("Bo"));
    // Cleared before the new account's answers come.
    EXPECT_FALSE(screen.listsLoaded());
    ASSERT_TRUE(spinUntil([&] { return screen.listsLoaded(); }));
    EXPECT_EQ(screen.lists()->total, 0);
    answered(QStringLiteral("/svc/api/lists"), 2);
    EXPECT_EQ(screen.lists()->total, 0);
    EXPECT_TRUE(screen.lists()->items.isEmpty());
}

TEST_F(MeScreenStateTest, SigningOutClearsEverything)
{
    auto screen = signedInScreen();
    setMeDelay(service, QStringLiteral("/api/interactions/watched"), 300);
    Probe<bool> mark(InteractionsStore::instance().toggle(Interaction::watched, 110));
    EXPECT_FALSE(screen->reconciler().isEmpty());
    finish(AuthService::instance().signOut());
    EXPECT_FALSE(screen->statsLoaded());
    EXPECT_FALSE(screen->listsLoaded());
    EXPECT_FALSE(screen->recentLoaded());
    EXPECT_TRUE(screen->reconciler().isEmpty());
    EXPECT_EQ(counts(*screen), (QList<qint64>{0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(mark.waitDone());
    spinUntil([] { return false; }, 150);
    EXPECT_FALSE(screen->statsLoaded());
}

TEST_F(MeScreenStateTest, APullWithin120SecondsSendsTheThreeReadsAgain)
{
    auto screen = signedInScreen();
    const QStringList paths = {statsPath, QStringLiteral("/svc/api/lists"), QStringLiteral("/svc/api/interactions/watched")};
    for (const QString &p : paths)
        EXPECT_EQ(service.requestCount("GET", p), 1) << p.toStdString();
    // Another screen made these reads meanwhile: they would be reused.
    MeScreenState other;
    ASSERT_TRUE(settled(other));
    for (const QString &p : paths)
        EXPECT_EQ(service.requestCount("GET", p), 1) << p.toStdString();
    screen->refresh();
    for (const QString &p : paths)
        ASSERT_TRUE(service.waitForRequests(2, "GET", p)) << p.toStdString();
    const auto lists = service.requests("GET", QStringLiteral("/svc/api/lists"));
    EXPECT_EQ(lists.last().query.queryItemValue("limit"), QStringLiteral("12"));
    EXPECT_EQ(lists.last().query.queryItemValue("offset"), QStringLiteral("0"));
    EXPECT_EQ(service.requests("GET", paths[2]).last().query.queryItemValue("limit"), QStringLiteral("18"));
}

TEST_F(MeScreenStateTest, AFirstStatsFailureShowsZerosAndALaterOneKeepsTheStats)
{
    setMeFailure(service, QStringLiteral("/api/me/stats"), 404);
    auto screen = signedInScreen();
    EXPECT_EQ(*screen->stats(), MeStats{});
    EXPECT_EQ(counts(*screen), (QList<qint64>{0, 0, 0, 0, 0, 0}));
    setMeFailure(service, QStringLiteral("/api/me/stats"), 0);
    screen->refresh();
    ASSERT_TRUE(spinUntil([&] { return screen->watchedCount() == 1; }));
    setMeFailure(service, QStringLiteral("/api/me/stats"), 404);
    screen->refresh();
    answered(statsPath, 3);
    EXPECT_EQ(counts(*screen), (QList<qint64>{1, 0, 2, 0, 150, 4}));
}
