// The real home screen in the root view under Xvfb, against the test
// service: growth of the tail, the filter, refresh, silent reload, the
// error block, the two ordering faults, and screenshots.
#include "home_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_image_cache.h"
#include "circle_unread.h"
#include "home_metrics.h"
#include "virtual_clock.h"

#include <QtCore/QFile>
#include <QtGui/QFontMetricsF>

#include <cmath>
#include <map>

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
    shot(*w, "home-wide-signed-out");
    // Further down, a guest's next-watch row shows its locked face.
    list->setProperty("contentY", 900);
    EXPECT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("nextWatchLocked")) != nullptr; }));
}

// A Stream started from a hero page keeps its page (its context) while the
// start waits: the feed answering again with the same titles remakes no page.
TEST_F(HomeScreenTest, TheHeroKeepsItsPagesWhenTheSameTitlesComeAgain)
{
    finish(AuthService::instance().restore());
    auto w = open();
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w) && w->visibleItem(QStringLiteral("heroStream")) != nullptr; }));
    QPointer<QQuickItem> stream = w->visibleItem(QStringLiteral("heroStream"));
    const int homes = homeRequests();
    s->refresh();
    ASSERT_TRUE(w->waitFor([&] { return homeRequests() > homes && !s->refreshing(); }));
    w->settle(300);
    EXPECT_TRUE(stream) << "the hero page was remade";
    EXPECT_TRUE(stream && stream->isVisible());
}

// A hero page beside the view fetches no picture until it starts to come
// in; the page stepped to then fetches and shows its own, and the page left
// keeps the one it had.
TEST_F(HomeScreenTest, AHeroPageFetchesItsPictureOnlyOnceItComesIntoView)
{
    finish(AuthService::instance().restore());
    auto w = open();
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w) && w->visibleItem(QStringLiteral("heroPages")) != nullptr; }));
    // The hero's pictures by page (1 is the first), with the requests for each.
    const auto pictures = [&] {
        std::map<int, QQuickItem *> byRank;
        for (QQuickItem *image : w->findAll(QStringLiteral("heroImage")))
            byRank[image->parentItem()->property("rank").toInt()] = image;
        return byRank;
    };
    // A picture's source is the image cache's address of the service's one.
    const auto fetches = [&](QQuickItem *image) {
        const QUrl source = image->property("source").toUrl();
        if (source.isEmpty())
            return 0;
        const QUrl fetched(QUrl::fromPercentEncoding(source.path(QUrl::FullyEncoded).mid(1).toUtf8()));
        return service.requestCount(QStringLiteral("GET"), fetched.path());
    };
    const auto ready = [](QQuickItem *image) { return image && image->property("status").toInt() == 1; };
    ASSERT_TRUE(w->waitFor([&] { return ready(pictures()[1]); }));
    w->settle(300);
    auto pages = pictures();
    ASSERT_GE(pages.size(), 2u) << "the view keeps the next page made beside it";
    EXPECT_EQ(fetches(pages[1]), 1);
    for (const auto &[rank, image] : pages) {
        if (rank > 1)
            EXPECT_TRUE(image->property("source").toUrl().isEmpty()) << "page " << rank << " fetched before it came in";
    }
    const int requestsBefore = service.requestCount();

    ASSERT_TRUE(w->click(QStringLiteral("heroNext")));
    ASSERT_TRUE(w->waitFor([&] { return ready(pictures()[2]); }));
    pages = pictures();
    EXPECT_EQ(fetches(pages[2]), 1);
    EXPECT_GT(service.requestCount(), requestsBefore);
    // The page left keeps its picture; none further on fetched one.
    EXPECT_TRUE(ready(pages[1]));
    EXPECT_EQ(fetches(pages[1]), 1);
    for (const auto &[rank, image] : pages) {
        if (rank > 2)
            EXPECT_TRUE(image->property("source").toUrl().isEmpty()) << "page " << rank << " fetched before it came in";
    }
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

    // Windows of tests running beside this one can take the focus: ask again while
    // waiting, before every key press.
    const auto activate = [&] {
        return w->waitFor([&] {
            if (!w->window.isActive())
                w->window.requestActivate();
            return w->window.isActive();
        });
    };
    ASSERT_TRUE(activate());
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
    ASSERT_TRUE(activate());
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

namespace {

// The strip of the rail whose section is `section`.
QQuickItem *homeStripOf(ShellWindow &w, QObject *section)
{
    for (QQuickItem *strip : w.findAll(QStringLiteral("railStrip"))) {
        if (strip->parentItem() && strip->parentItem()->property("loader").value<QObject *>() == section)
            return strip;
    }
    return nullptr;
}

double homeStripOffset(QQuickItem *list)
{
    return list->property("contentX").toDouble() - list->property("originX").toDouble()
        + list->property("leftMargin").toDouble();
}

double homeStripMax(QQuickItem *list)
{
    return std::max(0.0, list->property("contentWidth").toDouble() + list->property("leftMargin").toDouble()
                             + list->property("rightMargin").toDouble() - list->width());
}

void homeSetStripOffset(QQuickItem *list, double offset)
{
    list->setProperty("contentX", list->property("originX").toDouble() - list->property("leftMargin").toDouble() + offset);
}

} // namespace

// An unfilled strip asks for more by itself; the arrows show while hovered,
// step by the rail's step and switch off at the ends; scrolling to 80 % of
// the strip asks once, 79 % does not.
TEST_F(HomeScreenTest, RailArrowsStepAndTheEndOfTheStripAsksForMoreOnce)
{
    finish(AuthService::instance().restore());
    auto w = open(1280, 900);
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    auto *latest = qobject_cast<HomeTypeSlicedSection *>(s->section(QStringLiteral("row-latest")));
    ASSERT_TRUE(latest);
    const QString path = QStringLiteral("/svc/api/home/latest");
    ASSERT_TRUE(w->waitFor([&] { return latest->titleList().size() == 29 && !latest->loadingMore(); }))
        << "five cards leave the strip unfilled: it asks for more";
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 1);

    QQuickItem *strip = homeStripOf(*w, latest);
    ASSERT_TRUE(strip);
    auto *list = strip->findChild<QQuickItem *>(QStringLiteral("railList"));
    auto *left = strip->findChild<QQuickItem *>(QStringLiteral("railLeft"));
    auto *right = strip->findChild<QQuickItem *>(QStringLiteral("railRight"));
    ASSERT_TRUE(list && left && right);
    EXPECT_FALSE(right->isVisible()) << "arrows only while hovered";
    // Bring the strip into the window, then hover it.
    QQuickItem *feedList = feed(*w);
    feedList->setProperty("contentY", feedList->property("contentY").toDouble() + strip->mapToScene(QPointF(0, 0)).y() - 200);
    w->settle(300);
    const QPoint centre = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2)).toPoint();
    QTest::mouseMove(&w->window, centre);
    ASSERT_TRUE(w->waitFor([&] { return right->isVisible(); }));
    EXPECT_FALSE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled());

    const double max = homeStripMax(list);
    ASSERT_GT(max, 0);
    const double expected = HomeMetrics::railTargetFor(0, max, list->width(), 1);
    const QPoint arrow = right->mapToScene(QPointF(right->width() / 2, right->height() / 2)).toPoint();
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, arrow);
    ASSERT_TRUE(w->waitFor([&] { return std::abs(homeStripOffset(list) - expected) < 1.5; }))
        << homeStripOffset(list) << " vs " << expected;
    EXPECT_TRUE(w->waitFor([&] { return left->isEnabled(); }));

    // Within 4 px of the end the right arrow goes off.
    homeSetStripOffset(list, 0.79 * max);
    w->settle(100);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 1) << "79 % asks nothing";
    homeSetStripOffset(list, 0.8 * max);
    homeSetStripOffset(list, 0.9 * max);
    homeSetStripOffset(list, max - 3);
    EXPECT_FALSE(right->isEnabled());
    ASSERT_TRUE(w->waitFor([&] { return !latest->loadingMore(); }));
    w->settle(100);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 2) << "80 % asks once, one at a time";
}

namespace {

// The home answer with the first trending title of every type renamed and
// given a long plot.
QJsonObject homeAnswerWithHeroPlot(const QString &title, const QString &plot)
{
    QJsonObject answer = homeFeedAnswer();
    QJsonArray rows = answer.value(u"rows").toArray();
    QJsonObject trending = rows[0].toObject();
    QJsonObject byType = trending.value(u"byType").toObject();
    for (const QString &key : byType.keys()) {
        QJsonArray list = byType.value(key).toArray();
        if (list.isEmpty())
            continue;
        QJsonObject first = list[0].toObject();
        first.insert(QStringLiteral("title"), title);
        first.insert(QStringLiteral("plot_summary"), plot);
        list[0] = first;
        byType.insert(key, list);
    }
    trending.insert(QStringLiteral("byType"), byType);
    rows[0] = trending;
    answer.insert(QStringLiteral("rows"), rows);
    return answer;
}

QString homeLongPlot()
{
    QString plot;
    for (int i = 0; i < 12; ++i)
        plot += QStringLiteral("A long walk through the orchard at night, past the lights of the town. ");
    return plot;
}

// The visible item of that name showing that text.
QQuickItem *homeShownText(const ShellWindow &w, const QString &name, const QString &text)
{
    for (QQuickItem *item : w.findAll(name))
        if (item->isVisible() && item->property("text").toString() == text)
            return item;
    return nullptr;
}

} // namespace

// A title written as markup shows its characters; the plot shows in full
// and folds to two lines three seconds later.
TEST_F(HomeScreenTest, HeroShowsMarkupAsTextAndItsPlotFoldsAfterThreeSeconds)
{
    finish(AuthService::instance().restore());
    const QString plot = homeLongPlot();
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::json(200, homeAnswerWithHeroPlot(QStringLiteral("<b>x</b>"), plot)));

    ScopedVirtualClock clock;
    auto w = open(1280, 900);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    QQuickItem *title = nullptr;
    QQuickItem *plotText = nullptr;
    ASSERT_TRUE(w->waitFor([&] {
        title = homeShownText(*w, QStringLiteral("heroTitle"), QStringLiteral("<b>x</b>"));
        plotText = homeShownText(*w, QStringLiteral("heroPlot"), plot);
        return title && plotText;
    }));
    const QFontMetricsF metrics(title->property("font").value<QFont>());
    EXPECT_GE(title->property("contentWidth").toDouble(), 0.9 * metrics.horizontalAdvance(QStringLiteral("<b>x</b>")))
        << "the tags are drawn, not read";

    w->settle(100);
    const int full = plotText->property("lineCount").toInt();
    EXPECT_GT(full, 2);
    clock->advance(2999);
    w->settle(50);
    EXPECT_EQ(plotText->property("lineCount").toInt(), full);
    clock->advance(1);
    ASSERT_TRUE(w->waitFor([&] { return plotText->property("lineCount").toInt() == 2; }));
}

// A tap on the plot flips it at once and cancels the pending fold; the tap
// is the plot's own: the title page does not open under it.
TEST_F(HomeScreenTest, HeroPlotTapsFoldAndUnfoldItWithoutOpeningTheTitle)
{
    finish(AuthService::instance().restore());
    const QString plot = homeLongPlot();
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::json(200, homeAnswerWithHeroPlot(QStringLiteral("Orchard"), plot)));
    ScopedVirtualClock clock;
    auto w = open(1280, 900);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    QQuickItem *plotText = nullptr;
    ASSERT_TRUE(w->waitFor([&] { return (plotText = homeShownText(*w, QStringLiteral("heroPlot"), plot)) != nullptr; }));
    ASSERT_TRUE(w->idle());
    w->settle(100);
    const int full = plotText->property("lineCount").toInt();
    ASSERT_GT(full, 2);
    const auto tapPlot = [&] {
        const QPointF centre = plotText->mapToScene(QPointF(plotText->width() / 2, plotText->height() / 2));
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centre.toPoint());
        w->settle(50);
    };
    const auto lines = [&] { return plotText->property("lineCount").toInt(); };

    clock->advance(1000);
    tapPlot();
    EXPECT_EQ(lines(), 2) << "a tap within the first three seconds folds it at once";
    tapPlot();
    EXPECT_EQ(lines(), full);
    clock->advance(2500);
    w->settle(50);
    EXPECT_EQ(lines(), full) << "the fold the first tap cancelled never comes";
    tapPlot();
    EXPECT_EQ(lines(), 2);
    EXPECT_FALSE(w->visibleItem(QStringLiteral("contentDetailScreen"))) << "the page under the plot does not open";
}

// Pulling the feed down shows the indicator growing; past 72 px a release
// refreshes, and the indicator turns while the refresh runs.
TEST_F(HomeScreenTest, PullIndicatorFollowsThePullAndTurnsWhileRefreshing)
{
    finish(AuthService::instance().restore());
    auto w = open(1280, 900);
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    QQuickItem *indicator = w->find(QStringLiteral("pullIndicator"));
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(indicator->isVisible());
    indicator->setProperty("pull", 36);
    w->settle(50);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_DOUBLE_EQ(indicator->property("progress").toDouble(), 0.5);
    EXPECT_FALSE(indicator->property("armed").toBool());
    indicator->setProperty("pull", 90);
    EXPECT_TRUE(indicator->property("armed").toBool());
    shot(*w, "home-pull-armed");
    indicator->setProperty("pull", 0);

    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::json(200, homeFeedAnswer()).withDelay(4000));
    s->refresh();
    EXPECT_TRUE(s->refreshing());
    ASSERT_TRUE(w->waitFor([&] { return indicator->isVisible(); }));
    shot(*w, "home-pull-refreshing");
    ASSERT_TRUE(w->waitFor([&] { return !s->refreshing(); }));
    EXPECT_TRUE(w->waitFor([&] { return !indicator->isVisible(); }));
}

// The locked next-watch face (signed out), a bucket that failed to load and
// the franchise shelves, each brought into view for its screenshot.
TEST_F(HomeScreenTest, LockedFaceBucketFailureAndFranchiseScreenshots)
{
    finish(AuthService::instance().restore());
    auto w = open(1280, 900);
    HomeScreenState *s = stateOf(*w);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    QQuickItem *list = feed(*w);
    auto *content = list->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    const auto bringIntoView = [&](const QString &name) -> QQuickItem * {
        for (int step = 0; step < 40; ++step) {
            if (QQuickItem *item = w->visibleItem(name)) {
                list->setProperty("contentY", item->mapToItem(content, QPointF(0, 0)).y() - 120);
                w->settle(200);
                return item;
            }
            list->setProperty("contentY", list->property("contentY").toDouble() + 300);
            w->settle(100);
        }
        return nullptr;
    };
    ASSERT_TRUE(bringIntoView(QStringLiteral("nextWatchLocked")));
    shot(*w, "home-next-watch-locked");

    auto *best = qobject_cast<HomeBucketSection *>(s->section(QStringLiteral("row-best-of")));
    ASSERT_TRUE(best);
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/watch-type/best-films"), ScriptedResponse::error(400));
    best->pick(QStringLiteral("best-films"));
    ASSERT_TRUE(w->waitFor([&] { return !best->loading(); }));
    EXPECT_EQ(best->emptyText(), HomeBucketSection::kFailed);
    ASSERT_TRUE(bringIntoView(QStringLiteral("bucketDropdown")));
    shot(*w, "home-bucket-failed");

    // The franchise shelves' blurred backdrops are plain pictures: drawn, and
    // the graphical effects (with their run-time shader compiler) never loaded.
    ASSERT_TRUE(bringIntoView(QStringLiteral("franchiseShelf")));
    EXPECT_TRUE(w->waitFor([&] {
        for (QQuickItem *backdrop : w->findAll(QStringLiteral("franchiseBackdrop")))
            if (backdrop->isVisible() && backdrop->property("status").toInt() == 1)
                return true;
        return false;
    }));
    shot(*w, "home-franchises");
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("graphicaleffects"));
    EXPECT_FALSE(mapped.contains("ShaderTools"));
}

// Rail cards draw their poster buttons as one still picture and build the
// live buttons only for the card under the pointer; both look the same.
TEST_F(HomeScreenTest, RailCardsBuildLiveButtonsOnlyUnderThePointer)
{
    finish(AuthService::instance().restore());
    auto w = open(1280, 1080);
    ASSERT_TRUE(w->waitFor([&] { return loaded(*w); }));
    w->settle(800);
    // A face in the middle of the window, away from the rails' arrows. The
    // feed may still build and rebuild its delegates: the card is looked up
    // again by its place whenever it is needed, never held.
    QRect box;
    ASSERT_TRUE(w->waitFor([&] {
        for (QQuickItem *f : w->findAll(QStringLiteral("cardActionsFace"))) {
            const QRectF r = f->mapRectToScene(QRectF(0, 0, f->width(), f->height()));
            if (f->isVisible() && r.left() > 400 && r.right() < 1000 && r.top() > 80 && r.bottom() < 1070)
                box = r.toAlignedRect();
        }
        return !box.isEmpty();
    }));
    const auto faceAt = [&]() -> QQuickItem * {
        for (QQuickItem *f : w->findAll(QStringLiteral("cardActionsFace")))
            if (f->mapRectToScene(QRectF(0, 0, f->width(), f->height())).contains(QPointF(box.center())))
                return f;
        return nullptr;
    };
    const auto partOf = [](QQuickItem *poster, const char *name) -> QQuickItem * {
        for (QQuickItem *child : poster->childItems())
            if (child->objectName() == QLatin1String(name))
                return child;
        return nullptr;
    };
    const auto live = [&](QQuickItem *p) {
        QQuickItem *actions = partOf(p, "cardActions");
        return actions && actions->property("active").toBool();
    };
    // The card under the box's centre shows its live buttons (or, with
    // `wanted` false, its still picture of them).
    const auto cardLive = [&](bool wanted) {
        QQuickItem *face = faceAt();
        return face && live(face->parentItem()) == wanted && face->isVisible() == !wanted;
    };
    const QPoint away(box.center().x(), box.top() - 40);
    // The display's own pointer may rest over this window, and windows of
    // neighbouring tests coming and going under it tell this one where it
    // is (or that it left): while the test waits, it keeps putting its own
    // pointer where it wants it, a pixel apart each time so that no move is
    // dropped as a repeat.
    int moves = 0;
    const auto pointerStaysAt = [&](QPoint at, const std::function<bool()> &cond) {
        return w->waitFor([&] {
            QTest::mouseMove(&w->window, at + QPoint(++moves % 2, 0));
            return cond();
        });
    };
    const auto liveCards = [&] {
        int count = 0;
        for (QQuickItem *f : w->findAll(QStringLiteral("cardActionsFace")))
            count += live(f->parentItem()) ? 1 : 0;
        return count;
    };
    EXPECT_TRUE(pointerStaysAt(away, [&] { return liveCards() == 0; }))
        << "no card builds its buttons before the pointer comes";

    const auto pixelsApart = [](const QImage &a, const QImage &b) {
        if (a.size() != b.size())
            return a.width() * a.height();
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                    ++differing;
            }
        return differing;
    };
    // The still picture once the poster is in and has faded in fully.
    ASSERT_TRUE(w->waitFor([&] {
        QQuickItem *face = faceAt();
        QQuickItem *picture = face ? partOf(face->parentItem(), "cardPicture") : nullptr;
        if (!picture || !picture->property("loaded").toBool())
            return false;
        QQuickItem *image = partOf(picture, "pictureImage");
        return image && image->opacity() >= 1.0;
    })) << "the card's poster comes in";
    QImage still = w->window.grabWindow().copy(box);
    ASSERT_TRUE(w->waitFor([&] {
        const QImage next = w->window.grabWindow().copy(box);
        const bool settled = pixelsApart(still, next) == 0;
        still = next;
        return settled;
    }));
    ASSERT_TRUE(pointerStaysAt(box.center(), [&] { return cardLive(true); }));
    // The live buttons come to look like the still ones once their hover
    // animation is over.
    QImage hovered;
    int differing = 0;
    pointerStaysAt(box.center(), [&] {
        hovered = w->window.grabWindow().copy(box);
        differing = pixelsApart(still, hovered);
        return cardLive(true) && differing < still.width() * still.height() / 100;
    });
    EXPECT_LT(differing, still.width() * still.height() / 100) << "the live buttons look like the still ones";
    still.save(QStringLiteral(QV_BIN_DIR "/../screenshots/rail-card-still.png"));
    hovered.save(QStringLiteral(QV_BIN_DIR "/../screenshots/rail-card-live.png"));

    // The pointer leaves: the card draws its still picture again.
    EXPECT_TRUE(pointerStaysAt(away, [&] { return cardLive(false); }));
}
