// The real home screen in the root view under Xvfb, against the test
// service: growth of the tail, the filter, refresh, silent reload, the
// error block, the two ordering faults, and screenshots.
#include "home_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_image_cache.h"
#include "circle_unread.h"
#include "virtual_clock.h"

using namespace qv;
using namespace qvtest;

namespace {

class HomeScreenTest : public HomeFixture {
protected:
    std::unique_ptr<ShellWindow> open(int width = 1280, int height = 900)
    {
        auto w = std::make_unique<ShellWindow>(width, height,
                                               [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
        return w;
    }
    static HomeScreenState *stateOf(ShellWindow &w)
    {
        QQuickItem *screen = w.find(QStringLiteral("homeScreen"));
        return screen ? screen->property("homeState").value<HomeScreenState *>() : nullptr;
    }
    static QQuickItem *feed(ShellWindow &w) { return w.find(QStringLiteral("homeFeed")); }
    static bool loaded(ShellWindow &w)
    {
        HomeScreenState *s = stateOf(w);
        return s && s->phase() == u"loaded";
    }
    // Waits for the images in view to come in, then saves the window.
    void shot(ShellWindow &w, const char *name)
    {
        QElapsedTimer t;
        t.start();
        spinUntil([&] { return t.elapsed() > 1500; }, 3000);
        const QString path = w.screenshot(QString::fromLatin1(name));
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }
    static QStringList keys(HomeScreenState *s) { return s->rows()->keys(); }
};

} // namespace

TEST_F(HomeScreenTest, OpensOnTheFeedWithItsRowsInOrder)
{
    finish(AuthService::instance().restore());
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    EXPECT_EQ(keys(s).mid(0, 7), (QStringList{"row-trending", "row-latest", "row-continue", "row-next-watch",
                                              "row-top-rated", "row-best-of", "row-franchises"}));
    EXPECT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("heroPages")) != nullptr; }));
    EXPECT_TRUE(w->find(QStringLiteral("updateBannerSlot")));
    // The feed opens at its top, header and filter in view.
    QQuickItem *list = feed(*w);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), list->property("originY").toDouble());
    EXPECT_TRUE(w->visibleItem(QStringLiteral("typeFilterBar")));
    EXPECT_EQ(w->visibleItem(QStringLiteral("nextWatchLocked")) != nullptr, true);
    shot(*w, "home-wide-signed-out");
}

TEST_F(HomeScreenTest, WideSignedInShowsTheShelves)
{
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w) && s->nextWatchView() == NextWatchView::ready; }));
    QQuickItem *list = feed(*w);
    // Bring the next-watch row into view.
    list->setProperty("contentY", 900);
    w->settle(300);
    EXPECT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("nextWatchRail")) != nullptr; }));
    shot(*w, "home-wide-signed-in");
}

TEST_F(HomeScreenTest, AShortFeedGrowsByFourRowsUntilItScrolls)
{
    finish(AuthService::instance().restore());
    // Only franchises and the tail: the first rows do not fill a tall window.
    QJsonObject answer = homeFeedAnswer();
    QJsonArray rows;
    for (const QJsonValue &r : answer.value(u"rows").toArray()) {
        const QString key = r.toObject().value(u"key").toString();
        if (key != u"trending" && key != u"latest" && key != u"top_rated" && key != u"best_of")
            rows.append(r);
    }
    answer.insert(QStringLiteral("rows"), rows);
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::json(200, answer));
    auto w = open(1280, 2400);
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    QQuickItem *list = feed(*w);
    ASSERT_TRUE(w->waitFor([&] {
        return list->property("contentHeight").toDouble() > list->height() || s->tailExhausted();
    }));
    w->settle(300);
    EXPECT_GT(s->tailCount(), 4);
    EXPECT_EQ(s->tailCount() % 4, 0);
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
    const int grown = s->tailCount();
    w->settle(300);
    EXPECT_EQ(s->tailCount(), grown) << "stops once the feed scrolls";
}

TEST_F(HomeScreenTest, AFilterChangeJumpsToTheTopWithFourTailRows)
{
    finish(AuthService::instance().restore());
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    QQuickItem *list = feed(*w);
    // Scroll to the end until the tail has grown.
    ASSERT_TRUE(w->waitFor([&] {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        w->settle(30);
        return s->tailCount() >= 8;
    }));
    EXPECT_GT(list->property("contentY").toDouble(), 1000);
    s->setFilter(QStringLiteral("movie"));
    EXPECT_EQ(s->tailCount(), 4);
    w->settle(100);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), list->property("originY").toDouble());
    EXPECT_FALSE(keys(s).contains(QStringLiteral("row-franchises")));
    // The chips at the top: the selected one changes nothing, another one filters.
    const QStringList before = keys(s);
    ASSERT_TRUE(w->click(QStringLiteral("filterChip:movie")));
    EXPECT_EQ(keys(s), before);
    ASSERT_TRUE(w->click(QStringLiteral("filterChip:anime")));
    EXPECT_EQ(s->filterKey(), QStringLiteral("anime"));
    EXPECT_TRUE(keys(s).contains(QStringLiteral("row-tail-1-anime_by_genre")));
}

TEST_F(HomeScreenTest, RefreshIsSpacedThirtySecondsAndAFailedOneKeepsTheFeed)
{
    // Every time stamp (stored answers, the last refresh) on one clock.
    ScopedVirtualClock clock;
    finish(AuthService::instance().restore());
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));

    // Windows of tests running beside this one can take the focus: ask again while waiting.
    ASSERT_TRUE(w->waitFor([&] {
        if (!w->window.isActive())
            w->window.requestActivate();
        return w->window.isActive();
    }));
    // A failed refresh keeps the feed and can be repeated at once.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::error(404));
    const int first = homeRequests();
    w->key(Qt::Key_F5);
    ASSERT_TRUE(service.waitForRequests(first + 1, QStringLiteral("GET"), QStringLiteral("/svc/api/home")))
        << "F5 refreshes";
    ASSERT_TRUE(w->waitFor([&] { return snack() == HomeScreenState::kRefreshFailed; })) << snack().toStdString();
    EXPECT_EQ(s->phase(), QStringLiteral("loaded"));
    AppSnackMessenger::instance()->hideCurrent();

    int asked = homeRequests();
    w->key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(service.waitForRequests(asked + 1, QStringLiteral("GET"), QStringLiteral("/svc/api/home")));
    w->settle(100);
    asked = homeRequests();
    clock->advance(29000);
    s->refresh();
    w->settle(100);
    EXPECT_EQ(homeRequests(), asked);
    EXPECT_TRUE(w->waitFor([&] {
        return snack() == HomeScreenState::kUpToDate ||
               AppSnackMessenger::instance()->queued() > 0;
    }));
    clock->advance(1000);
    s->refresh();
    ASSERT_TRUE(service.waitForRequests(asked + 1, QStringLiteral("GET"), QStringLiteral("/svc/api/home")));
}

TEST_F(HomeScreenTest, AHomeUpdateNoticeReloadsSilently)
{
    finish(AuthService::instance().restore());
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::json(200, answerNamed(QStringLiteral("Fresh"))));
    // The notice follows a revalidation that stored a new answer; here the
    // stored answers are dropped so that the reload reads the service's.
    api().clearCache();
    const int before = homeRequests();
    CatalogueUpdates::instance().announce(QStringLiteral("/api/homepage")); // another path: nothing
    w->settle(100);
    EXPECT_EQ(homeRequests(), before);
    CatalogueUpdates::instance().announce(QStringLiteral("/api/home"));
    ASSERT_TRUE(w->waitFor([&] { return firstTrendingTitle(*s) == u"Fresh"; }));
    // A failed silent reload shows nothing and keeps the feed.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::error(404));
    api().clearCache();
    const int asked = homeRequests();
    CatalogueUpdates::instance().announce(QStringLiteral("/api/home"));
    ASSERT_TRUE(service.waitForRequests(asked + 1, QStringLiteral("GET"), QStringLiteral("/svc/api/home")));
    w->settle(200);
    EXPECT_EQ(firstTrendingTitle(*s), QStringLiteral("Fresh"));
    EXPECT_FALSE(AppSnackMessenger::instance()->active());
}

TEST_F(HomeScreenTest, AFailedFirstLoadShowsTheErrorBlockAndRetryRecovers)
{
    finish(AuthService::instance().restore());
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::error(404));
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"failed"; }));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("homeError")) != nullptr; }));
    shot(*w, "home-error");
    ASSERT_TRUE(w->click(QStringLiteral("homeRetry")));
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    EXPECT_FALSE(w->visibleItem(QStringLiteral("homeError")));
}

TEST_F(HomeScreenTest, AMalformedAnswerShowsTheErrorBlockNeverHalfAFeed)
{
    finish(AuthService::instance().restore());
    QJsonObject answer = homeFeedAnswer();
    QJsonArray rows = answer.value(u"rows").toArray();
    rows.append(QJsonObject{{"name", "broken"}, {"key", "broken"}, {"content", QJsonArray{QJsonObject{{"title", 5}}}}});
    answer.insert(QStringLiteral("rows"), rows);
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::json(200, answer));
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"failed"; }));
    EXPECT_EQ(s->rows()->count(), 0);
}

TEST_F(HomeScreenTest, TheSkeletonShowsWhileTheFirstAnswerIsOutstanding)
{
    finish(AuthService::instance().restore());
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::json(200, homeFeedAnswer()).withDelay(9000));
    auto w = open();
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("homeSkeleton")) != nullptr; }));
    EXPECT_EQ(stateOf(*w)->phase(), QStringLiteral("loading"));
    shot(*w, "home-skeleton");
}

TEST_F(HomeScreenTest, AnOlderFeedNeverReplacesANewerOne)
{
    finish(AuthService::instance().restore());
    // The first load answers late with "Old"; a refresh meanwhile answers "New".
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::json(200, answerNamed(QStringLiteral("Old"))).withDelay(1500));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::json(200, answerNamed(QStringLiteral("New"))));
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), QStringLiteral("/svc/api/home")));
    s->refresh();
    ASSERT_TRUE(w->waitFor([&] { return firstTrendingTitle(*s) == u"New"; }));
    ASSERT_TRUE(w->waitFor([&] { return homeRequests() == 2; }));
    QElapsedTimer t;
    t.start();
    w->waitFor([&] { return t.elapsed() > 1800; }, 3000);
    EXPECT_EQ(firstTrendingTitle(*s), QStringLiteral("New"));
}

TEST_F(HomeScreenTest, AFailedNewerLoadLeavesTheFirstAnswerToShow)
{
    finish(AuthService::instance().restore());
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::json(200, answerNamed(QStringLiteral("First"))).withDelay(1200));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::error(404));
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), QStringLiteral("/svc/api/home")));
    s->refresh();
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    EXPECT_EQ(firstTrendingTitle(*s), QStringLiteral("First"));
}

TEST_F(HomeScreenTest, CompactHeaderWithBadgeAndOpenMenu)
{
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    auto w = open(700, 900);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    EXPECT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("trendingCards")) != nullptr; }));
    QQuickItem *cards = w->visibleItem(QStringLiteral("trendingCards"));
    EXPECT_EQ(cards->property("count").toInt(), 12);
    const auto numerals = w->findAll(QStringLiteral("rankNumeral"));
    ASSERT_FALSE(numerals.isEmpty());
    EXPECT_TRUE(numerals.first()->isVisible());
    EXPECT_GT(numerals.first()->mapToScene(QPointF(0, 0)).y(), 0);
    EXPECT_TRUE(w->visibleItem(QStringLiteral("homeMenuButton")));
    QQuickItem *badgeText = w->find(QStringLiteral("unreadBadgeText"));
    ASSERT_TRUE(badgeText);
    for (auto [count, text] : {std::pair{0, ""}, std::pair{1, "1"}, std::pair{99, "99"}, std::pair{100, "99+"},
                               std::pair{7, "7"}}) {
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/social/unread"),
                       ScriptedResponse::json(200, QJsonObject{{"unread", count}}));
        api().clearCache();
        finish(CircleUnread::instance().refresh());
        w->settle(30);
        EXPECT_EQ(w->visibleItem(QStringLiteral("unreadBadge")) != nullptr, count > 0) << count;
        if (count > 0)
            EXPECT_EQ(badgeText->property("text").toString(), QString::fromLatin1(text));
    }
    ASSERT_TRUE(w->click(QStringLiteral("homeMenuButton")));
    w->settle(400);
    shot(*w, "home-compact-menu");
}
