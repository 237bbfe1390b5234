// The Me tab in the client's own window against the test service: the
// signed-out prompt, the hub's placeholders, counts that move at once on a
// mark, the Library tab (rail, rows, saved rows, the lists block with its
// buttons), the page of all lists (full, empty, failed, a wheel turn and a
// drag that page, a list deleted on its page), the Stats tab and a milestone page reached through the tab track,
// F5 and a pull that read again, and signing out.
#include "me_view_support.h"

#include "app_colors.h"
#include "app_dialog.h"
#include "app_image_cache.h"
#include "collection_screen_state.h"
#include "list_page_state.h"
#include "interactions_store.h"
#include "me_routes.h"
#include "me_screen_state.h"
#include "my_lists_state.h"
#include "rounded_picture_check.h"
#include "stack_navigation.h"

#include <QtCore/QJsonArray>
#include <QtGui/QWheelEvent>
#include <QtQuick/QQuickItem>

using namespace qv;
using namespace qvtest;

namespace {

// Scripts and request counts take the full path with /svc in front, while setMeHold() and
// setMeDelay() below are given the path without it.
const QString kHubStatsPath = QStringLiteral("/svc/api/me/stats");
const QString kHubListsPath = QStringLiteral("/svc/api/lists");
const QString kHubRecentPath = QStringLiteral("/svc/api/interactions/watched");

// Opens the real window on the Me tab and reads it in two ways: through visible items found by
// object name, and through the state objects that the QML items expose as properties. Tests
// usually call openHub(), wait for loaded(), scroll a row into view and then click or compare it.
class MeHubViewTest : public MeViewFixture {
protected:
    void resetAll() override
    {
        // Both are shared instances that outlive a single test. Without the reset, marks and
        // events from one test would shift the counts that the next one expects.
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        MeViewFixture::resetAll();
    }
    // Signed in, the Me tab shown; waits for the hero.
    MeScreenState *openHub(ShellWindow &w, bool signIn = true)
    {
        // Pass false when the test has signed in itself, for example to load the interactions
        // store or change the user before the window exists.
        if (signIn)
            signInDemo();
        w.state()->go(QStringLiteral("me"));
        if (!w.waitFor([&] { return w.visibleItem(QStringLiteral("meHero")) != nullptr; })) {
            // The ASSERT macros cannot be used in a function that returns a value, so the failure
            // is recorded here and null is returned. Callers assert on the result before they use
            // it.
            ADD_FAILURE() << "no hero";
            return nullptr;
        }
        return w.find(QStringLiteral("meScreen"))->property("meState").value<MeScreenState *>();
    }
    // Stats, lists and recently watched are read separately and may finish in any order, so counts
    // are compared only after all three are in.
    static bool loaded(const MeScreenState *s)
    {
        return s->statsLoaded() && s->listsLoaded() && s->recentLoaded();
    }
    static QString text(ShellWindow &w, const char *name)
    {
        // A missing item gives "<hidden>" instead of a null access, so a failed comparison shows
        // that the item was not there. subtitle() does the same for rows.
        QQuickItem *i = w.visibleItem(QString::fromLatin1(name));
        return i ? i->property("text").toString() : QStringLiteral("<hidden>");
    }
    static QString subtitle(ShellWindow &w, const char *row)
    {
        QQuickItem *r = w.visibleItem(QString::fromLatin1(row));
        if (!r)
            return QStringLiteral("<hidden>");
        return r->property("subtitle").toString();
    }
    static void scrollHubTo(ShellWindow &w, const char *name)
    {
        reveal(w, w.visibleItem(QString::fromLatin1(name)));
    }
    static QQuickItem *top(ShellWindow &w, const char *name)
    {
        // Waits for the item to appear and gives null if it does not, so it suits pages that open
        // after a click. visibleItem() alone looks once.
        return w.waitFor([&] { return w.visibleItem(QString::fromLatin1(name)) != nullptr; }) ? w.visibleItem(QString::fromLatin1(name))
                                                                                               : nullptr;
    }
    static void wheel(ShellWindow &w, QQuickItem *over, int dy)
    {
        // The event goes straight to the window at the centre of the item, in scene coordinates. A
        // dy of -120 is one notch of the wheel downwards.
        const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
        QWheelEvent e(at, w.window.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&w.window, &e);
        w.settle();
    }
    static int visibleCount(ShellWindow &w, const char *name)
    {
        // findAll() also returns items that exist but are hidden, so those are left out of the
        // count.
        int n = 0;
        for (QQuickItem *i : w.findAll(QString::fromLatin1(name)))
            n += i->isVisible() ? 1 : 0;
        return n;
    }
    static MyListsBlockState *block(ShellWindow &w)
    {
        QQuickItem *b = w.find(QStringLiteral("myListsBlock"));
        return b ? b->property("blockState").value<MyListsBlockState *>() : nullptr;
    }
};

} // namespace

TEST_F(MeHubViewTest, SignedOutShowsThePromptWhoseButtonOpensTheLogin)
{
    finish(AuthService::instance().restore()); // no session kept
    ShellWindow w(900, 760);
    w.state()->go(QStringLiteral("me"));
    ASSERT_TRUE(top(w, "signedOutMe"));
    // The prompt replaces the hub: its scroller must not be visible behind or below it.
    EXPECT_FALSE(w.visibleItem(QStringLiteral("meScroller")));
    w.screenshot(QStringLiteral("me_signed_out"));
    ASSERT_TRUE(w.click(QStringLiteral("meSignInButton")));
    EXPECT_TRUE(top(w, "loginScreen"));
}

TEST_F(MeHubViewTest, ThePenOpensTheProfileEditSheetOnTheSignedInUser)
{
    ShellWindow w(1100, 900);
    ASSERT_TRUE(openHub(w));
    ASSERT_TRUE(w.click(QStringLiteral("meEditButton")));
    ASSERT_TRUE(top(w, "profileEditSheet"));
    QQuickItem *name = w.visibleItem(QStringLiteral("profileEditName"));
    ASSERT_TRUE(name);
    // The named item is the field around the text input, so the typed text is read from the item
    // held in its "input" property.
    EXPECT_EQ(name->property("input").value<QQuickItem *>()->property("text").toString(), QStringLiteral("Demo Viewer"));
}

TEST_F(MeHubViewTest, PlaceholdersThenCountsThatMoveAtOnceOnAMark)
{
    // The answers wait until the placeholders have been seen.
    const auto answers = std::make_shared<std::atomic<bool>>(false);
    // Each of the three reads is held until the shared flag turns true. This makes the loading
    // state last as long as the checks need instead of depending on timing.
    for (const char *path : {"/api/me/stats", "/api/interactions/watched", "/api/lists"})
        setMeHold(service, QString::fromLatin1(path), answers);
    setMyListsCount(service, 3);
    signInDemo();
    // The store is loaded before the hub opens, so the toggle further down starts from marks that
    // are already known.
    finish(InteractionsStore::instance().load());
    ShellWindow w(900, 1000);
    MeScreenState *me = openHub(w, false);
    ASSERT_TRUE(me);
    w.settle(150);
    EXPECT_EQ(visibleCount(w, "statPlaceholder"), 6);
    EXPECT_EQ(visibleCount(w, "railPlaceholder"), 6);
    EXPECT_EQ(subtitle(w, "myListsPlaceholder"), QStringLiteral("Loading…"));
    // The name and handle are shown while all three reads are still held, because they come from
    // the signed-in user and not from those answers.
    EXPECT_EQ(text(w, "meDisplayName"), QStringLiteral("Demo Viewer"));
    EXPECT_EQ(text(w, "meHandle"), QStringLiteral("@demoviewer"));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("meAvatarInitial")));
    w.screenshot(QStringLiteral("me_hub_placeholders"));
    // Further down, the Created block's card while the lists load.
    scrollHubTo(w, "myListsPlaceholder");
    EXPECT_EQ(subtitle(w, "myListsPlaceholder"), QStringLiteral("Loading…"));
    w.screenshot(QStringLiteral("me_library_created_loading"));
    // Back to the top, so the hero and its numbers are in view again when the answers are let
    // through.
    scrollHubTo(w, "meHero");

    answers->store(true);
    ASSERT_TRUE(w.waitFor([&] { return loaded(me); }));
    w.settle(200);
    EXPECT_EQ(visibleCount(w, "statPlaceholder"), 0);
    // The sample account: watched 101; watchlist 201 and 103; 3 lists here.
    EXPECT_EQ(text(w, "statWatched"), QStringLiteral("1"));
    // The one watched title does not count for this year, so the two numbers start apart and each
    // can be seen to rise by itself.
    EXPECT_EQ(text(w, "statThisYear"), QStringLiteral("0"));
    EXPECT_EQ(text(w, "statWatchlist"), QStringLiteral("2"));
    EXPECT_EQ(subtitle(w, "rowWatched"), QStringLiteral("1 watched"));
    EXPECT_EQ(subtitle(w, "rowWatchlist"), QStringLiteral("2 to watch"));
    EXPECT_EQ(subtitle(w, "rowSavedLists"), QStringLiteral("2 saved"));
    EXPECT_EQ(subtitle(w, "rowSavedFranchises"), QStringLiteral("1 saved"));

    // Marked watched elsewhere: Watched and This year rise at once.
    setMeDelay(service, QStringLiteral("/api/interactions/watched"), 600);
    // Probe starts the toggle without waiting for it. The delay above holds back the answer for
    // watched, so the new numbers, 1 + 1 = 2 watched and 0 + 1 = 1 this year, come from the
    // client's own adjustment.
    Probe<bool> mark(InteractionsStore::instance().toggle(Interaction::watched, 110));
    w.settle();
    EXPECT_EQ(text(w, "statWatched"), QStringLiteral("2"));
    EXPECT_EQ(text(w, "statThisYear"), QStringLiteral("1"));
    EXPECT_EQ(subtitle(w, "rowWatched"), QStringLiteral("2 watched"));
    w.screenshot(QStringLiteral("me_hub_deltas"));
    ASSERT_TRUE(mark.waitDone());
    // Both conditions matter. Once the stats read from the service include the mark, the local
    // adjustment has to be gone, or the same mark would count twice and show 3 instead of 2.
    ASSERT_TRUE(w.waitFor([&] { return me->reconciler().isEmpty() && me->stats()->watched == 2; }));
    w.settle();
    EXPECT_EQ(text(w, "statWatched"), QStringLiteral("2"));
    EXPECT_EQ(text(w, "statThisYear"), QStringLiteral("1"));
}

TEST_F(MeHubViewTest, LibraryNothingWatchedListsButtonsAndTheSets)
{
    // An empty recent list is scripted over the sample account's, which has one watched title, so
    // the rail gives way to the "nothing watched" text.
    service.script("GET", kHubRecentPath, ScriptedResponse::json(200, QJsonObject{{"items", QJsonArray{}}, {"total", 0}}));
    setMyListsCount(service, 20);
    ShellWindow w(900, 1000);
    MeScreenState *me = openHub(w);
    ASSERT_TRUE(me);
    ASSERT_TRUE(w.waitFor([&] { return loaded(me); }));
    w.settle(200);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("nothingWatched")));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("recentRail")));
    scrollHubTo(w, "myListsBlock");
    // Of the 20 lists 5 are shown at first. "Show more" adds another 5, which makes 10, while the
    // count and the "Show all" label give the full 20 from the start.
    EXPECT_EQ(visibleCount(w, "listCard"), 5);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("myListsShowMore")));
    EXPECT_EQ(w.visibleItem(QStringLiteral("myListsShowAll"))->property("label").toString(), QStringLiteral("Show all 20"));
    EXPECT_EQ(text(w, "myListsCount"), QStringLiteral("20 lists"));
    w.screenshot(QStringLiteral("me_library_lists_buttons"));
    scrollHubTo(w, "rowWatchlist");
    w.screenshot(QStringLiteral("me_library_nothing_watched"));

    scrollHubTo(w, "myListsShowMore");
    ASSERT_TRUE(w.click(QStringLiteral("myListsShowMore")));
    ASSERT_TRUE(w.waitFor([&] { return block(w)->cards().size() == 10; }));
    w.settle(100);
    EXPECT_EQ(visibleCount(w, "listCard"), 10);

    // The watchlist opens without the grid/list switch, Watched with it.
    for (const char *row : {"rowWatchlist", "rowWatched"}) {
        scrollHubTo(w, row);
        ASSERT_TRUE(w.click(QString::fromLatin1(row)));
        QQuickItem *page = top(w, "collectionScreen");
        ASSERT_TRUE(page) << row;
        auto *cs = page->property("collectionState").value<CollectionScreenState *>();
        EXPECT_EQ(cs->title(), QByteArray(row) == "rowWatchlist" ? QStringLiteral("Watchlist") : QStringLiteral("Watched"));
        // The list view is offered for Watched and withheld for the watchlist, and neither page
        // numbers its titles.
        EXPECT_EQ(cs->allowListView(), QByteArray(row) != "rowWatchlist");
        EXPECT_FALSE(cs->numbered());
        nav::pop(nav::nearestNavigator(page));
        // The page must be gone before the next row is clicked, or top() would find the old page
        // and the checks would read its state.
        ASSERT_TRUE(w.waitFor([&] { return !w.visibleItem(QStringLiteral("collectionScreen")); }));
    }
    // The Watched page was opened last, and the latest read of that path carries no limit.
    // queryItemValue() gives an empty string when the parameter is absent.
    EXPECT_EQ(service.requests("GET", kHubRecentPath).last().query.queryItemValue("limit"), QString());

    // Both saved rows open the public lists page.
    scrollHubTo(w, "rowSavedFranchises");
    ASSERT_TRUE(w.click(QStringLiteral("rowSavedFranchises")));
    QQuickItem *lists = top(w, "listsScreen");
    ASSERT_TRUE(lists);
    // The public lists page knows that it was opened on top of another page and not as a tab of
    // its own.
    EXPECT_TRUE(lists->property("pushed").toBool());
    nav::pop(nav::nearestNavigator(lists));
    ASSERT_TRUE(w.waitFor([&] { return !w.visibleItem(QStringLiteral("listsScreen")); }));

    // "Show all 20": the page of every list.
    scrollHubTo(w, "myListsShowAll");
    ASSERT_TRUE(w.click(QStringLiteral("myListsShowAll")));
    QQuickItem *all = top(w, "myListsScreen");
    ASSERT_TRUE(all);
    auto *ls = all->property("listsState").value<MyListsScreenState *>();
    ASSERT_TRUE(w.waitFor([&] { return ls->items().size() == 20; }));
    w.settle(200);
    EXPECT_EQ(text(w, "myListsTotal"), QStringLiteral("20 lists"));
    w.screenshot(QStringLiteral("me_my_lists_full"));
}

TEST_F(MeHubViewTest, MyListsPageEmptyFailedAndAWheelTurnThatRetries)
{
    setMyListsCount(service, 0);
    ShellWindow w(900, 800);
    MeScreenState *me = openHub(w);
    ASSERT_TRUE(me);
    ASSERT_TRUE(w.waitFor([&] { return loaded(me); }));
    scrollHubTo(w, "myListsPlaceholder");
    // The same placeholder row showed "Loading…" in the earlier test. Its text is what tells an
    // unfinished read from an account without lists.
    EXPECT_EQ(subtitle(w, "myListsPlaceholder"), QStringLiteral("You haven't made a list yet"));
    w.screenshot(QStringLiteral("me_library_created_empty"));
    const QUrl pageUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/me/MyListsScreen.qml"));
    QQuickItem *navigator = nav::nearestNavigator(w.find(QStringLiteral("meScreen")));

    // The page is pushed by its URL straight onto the hub's navigator, which does not depend on
    // the hub offering a "Show all" button for so few lists.
    QQuickItem *empty = nav::pushUrl(navigator, pageUrl);
    ASSERT_TRUE(empty);
    ASSERT_TRUE(w.waitFor([&] { return text(w, "myListsEmpty") == QStringLiteral("You haven't made a list yet"); }));
    w.screenshot(QStringLiteral("me_my_lists_empty"));
    nav::pop(navigator);
    w.settle(300);

    setMyListsCount(service, 3);
    // Three failures are queued for one page load, so that it still fails if the client repeats
    // the read by itself. The wheel turn below can succeed only when they have been used up.
    for (int i = 0; i < 3; ++i)
        service.script("GET", kHubListsPath, ScriptedResponse::error(500));
    QQuickItem *failed = nav::pushUrl(navigator, pageUrl);
    ASSERT_TRUE(failed);
    auto *ls = failed->property("listsState").value<MyListsScreenState *>();
    ASSERT_TRUE(w.waitFor([&] { return text(w, "myListsEmpty") == QStringLiteral("Couldn't load your lists."); }));
    w.settle(300);
    w.screenshot(QStringLiteral("me_my_lists_failed"));
    // The short page does not move; a wheel turn still asks again.
    wheel(w, failed, -120);
    ASSERT_TRUE(w.waitFor([&] { return ls->items().size() == 3; }));
    w.settle(200);
    EXPECT_EQ(visibleCount(w, "listCard"), 3);
    // The failure text has to leave when the cards arrive, since both belong to the same page.
    EXPECT_FALSE(w.visibleItem(QStringLiteral("myListsEmpty")));
    // List names are shown as typed.
    bool typed = false;
    // One of the sample lists has markup as its name. The card must hold it letter for letter,
    // neither escaped nor stripped.
    for (QQuickItem *card : w.findAll(QStringLiteral("listCard")))
        typed = typed || card->property("item").toMap().value("name").toString() == QStringLiteral("<b>x</b>");
    EXPECT_TRUE(typed);
    w.screenshot(QStringLiteral("me_my_lists_after_retry"));
}

TEST_F(MeHubViewTest, MyListsPageADragRetriesAndAListDeletedOnItsPageLeaves)
{
    setMyListsCount(service, 3);
    ShellWindow w(900, 800);
    MeScreenState *me = openHub(w);
    ASSERT_TRUE(me);
    ASSERT_TRUE(w.waitFor([&] { return loaded(me); }));
    QQuickItem *navigator = nav::nearestNavigator(w.find(QStringLiteral("meScreen")));
    // A failed first page; the short page is then dragged down and let go,
    // as a bounce would move it: that asks again.
    for (int i = 0; i < 3; ++i)
        service.script("GET", kHubListsPath, ScriptedResponse::error(500));
    QQuickItem *page = nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/me/MyListsScreen.qml")));
    ASSERT_TRUE(page);
    auto *ls = page->property("listsState").value<MyListsScreenState *>();
    ASSERT_TRUE(ls);
    ASSERT_TRUE(w.waitFor([&] { return text(w, "myListsEmpty") == QStringLiteral("Couldn't load your lists."); }));
    w.settle(300);
    QQuickItem *scroller = w.visibleItem(QStringLiteral("myListsScroller"));
    ASSERT_TRUE(scroller);
    QPoint at = scroller->mapToScene(QPointF(scroller->width() / 2, 200)).toPoint();
    QTest::mousePress(&w.window, Qt::LeftButton, {}, at);
    // Ten small steps of 14 pixels, 140 in all, with a pause before each, so the scroller sees a
    // drag that passes its threshold and not a single jump.
    for (int i = 0; i < 10; ++i) {
        at.ry() += 14;
        QTest::mouseMove(&w.window, at, 16);
    }
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, at);
    // Waiting for loading() to end as well keeps a read still under way from changing the items
    // while a card is opened and deleted below.
    ASSERT_TRUE(w.waitFor([&] { return ls->items().size() == 3 && !ls->loading(); }));
    w.settle(400);
    EXPECT_EQ(visibleCount(w, "listCard"), 3);
    EXPECT_EQ(text(w, "myListsTotal"), QStringLiteral("3 lists"));

    // The first card's page deletes its list: back here, the card is gone
    // and the count is one less.
    const qint64 gone = ls->items().first().id;
    service.script("DELETE", QStringLiteral("/svc/api/lists/%1").arg(gone), ScriptedResponse::json(200, QJsonObject{}));
    ls->openCard(0);
    QQuickItem *listPage = top(w, "listPage");
    ASSERT_TRUE(listPage);
    auto *lp = listPage->property("listState").value<ListPageState *>();
    ASSERT_TRUE(lp);
    // deleteList() only opens a question at first. The request goes out after choose(1) picks the
    // confirming button, so the dialog has to be active before that.
    lp->deleteList();
    ASSERT_TRUE(w.waitFor([] { return AppDialogs::instance()->active(); }));
    AppDialogs::instance()->choose(1);
    ASSERT_TRUE(w.waitFor([&] { return ls->items().size() == 2; }));
    // The list's page closes by itself after the deletion, without a pop from the test.
    ASSERT_TRUE(w.waitFor([&] { return !w.visibleItem(QStringLiteral("listPage")); }));
    EXPECT_EQ(service.requestCount("DELETE", QStringLiteral("/svc/api/lists/%1").arg(gone)), 1);
    for (const MyList &l : ls->items())
        EXPECT_NE(l.id, gone);
    // The total is kept apart from the loaded items and must fall with them, from 3 to 2, or the
    // heading would disagree with the cards.
    EXPECT_EQ(ls->total(), 2);
    w.settle(400);
    EXPECT_EQ(visibleCount(w, "listCard"), 2);
    EXPECT_EQ(text(w, "myListsTotal"), QStringLiteral("2 lists"));
    w.screenshot(QStringLiteral("me_my_lists_after_delete"));
}

TEST_F(MeHubViewTest, StatsTabAndAMilestonePageThroughTheTabTrack)
{
    ShellWindow w(900, 1000);
    MeScreenState *me = openHub(w);
    ASSERT_TRUE(me);
    ASSERT_TRUE(w.click(QStringLiteral("meTab_stats")));
    ASSERT_TRUE(top(w, "meStatsTab"));
    // The tabs take each other's place: with Stats chosen, the Library tab is no longer visible.
    EXPECT_FALSE(w.visibleItem(QStringLiteral("meLibraryTab")));
    ASSERT_TRUE(w.waitFor([&] { return visibleCount(w, "milestoneCell") == 6; }));
    w.settle(200);
    w.screenshot(QStringLiteral("me_hub_stats_tab"));
    // A click lands at the item's position in the window, so the cell is brought into view first.
    // The same goes for the tab track further down, which may have scrolled away by then.
    scrollHubTo(w, "milestoneCell");
    ASSERT_TRUE(w.click(QStringLiteral("milestoneCell")));
    EXPECT_TRUE(top(w, "milestoneScreen"));
    nav::pop(nav::nearestNavigator(w.find(QStringLiteral("milestoneScreen"))));
    ASSERT_TRUE(w.waitFor([&] { return !w.visibleItem(QStringLiteral("milestoneScreen")); }));
    // The chosen tab stays through a reload.
    me->refresh();
    // The check has to wait for the reload to end, since a tab that jumps back would do so when
    // the new answers are put in place.
    ASSERT_TRUE(w.waitFor([&] { return !me->refreshing(); }));
    w.idle();
    EXPECT_TRUE(top(w, "meStatsTab"));
    scrollHubTo(w, "meTab_settings");
    ASSERT_TRUE(w.click(QStringLiteral("meTab_settings")));
    EXPECT_TRUE(top(w, "meSettingsTab"));
}

TEST_F(MeHubViewTest, F5AndAPullReadAgainAndSigningOutShowsThePrompt)
{
    ShellWindow w(900, 800);
    MeScreenState *me = openHub(w);
    ASSERT_TRUE(me);
    ASSERT_TRUE(w.waitFor([&] { return loaded(me); }));
    w.settle(300);
    // Taken once and used for the pull as well: F5 adds one read of the stats and the pull a
    // second, hence before + 2 at the end.
    const int before = service.requestCount("GET", kHubStatsPath);
    QHash<QString, int> counts;
    // Counted per path, so F5 has to repeat all three reads. One path read three times would not
    // pass.
    for (const QString &p : {kHubStatsPath, kHubListsPath, kHubRecentPath})
        counts[p] = service.requestCount("GET", p);
    // Windows of tests running beside this one can take the focus.
    ASSERT_TRUE(w.waitFor([&] {
        // Asked again on each turn of the wait, because activation is a request to the window
        // system and may be late or lost. A key press needs the window to be active.
        if (!w.window.isActive())
            w.window.requestActivate();
        return w.window.isActive();
    }));
    w.key(Qt::Key_F5);
    for (const QString &p : {kHubStatsPath, kHubListsPath, kHubRecentPath})
        ASSERT_TRUE(service.waitForRequests(counts[p] + 1, "GET", p)) << p.toStdString();
    // The reload from F5 has to be over before the pull starts, so that the pull sets off a read
    // of its own.
    ASSERT_TRUE(w.waitFor([&] { return !me->refreshing(); }));

    // A pull past the top and let go.
    QQuickItem *scroller = w.visibleItem(QStringLiteral("meScroller"));
    ASSERT_TRUE(scroller);
    QPoint at = scroller->mapToScene(QPointF(scroller->width() / 2, 120)).toPoint();
    QTest::mousePress(&w.window, Qt::LeftButton, {}, at);
    // Sixteen steps of 16 pixels pull the content 256 pixels down from a point near the top of the
    // scroller.
    for (int i = 0; i < 16; ++i) {
        at.ry() += 16;
        QTest::mouseMove(&w.window, at, 16);
    }
    w.settle();
    // The indicator is checked while the button is still held down. The read is expected after the
    // release that follows.
    EXPECT_TRUE(w.visibleItem(QStringLiteral("pullIndicator")));
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(service.waitForRequests(before + 2, "GET", kHubStatsPath));

    finish(AuthService::instance().signOut());
    EXPECT_TRUE(top(w, "signedOutMe"));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("meScroller")));
    // The numbers of the signed-out account are dropped from the state as well, not just hidden
    // with the hub.
    EXPECT_FALSE(me->statsLoaded());
}

TEST_F(MeHubViewTest, PicturesKeepToTheirRoundedFrames)
{
    // The sample CDN's pictures are one flat colour once cut to a square, so
    // a corner of the picture's box shows that colour only if the square
    // spills past the frame's rounded corners.
    signInDemo();
    // The picture is set on the service's user, and the forced refresh brings it into the client
    // before the window opens. Without it the hero would show the initial.
    service.updateSignedInUser(QStringLiteral("u-1"),
                               QJsonObject{{"image", service.origin() + QStringLiteral("/d/400/people/mara.jpg")}});
    finish(AuthService::instance().refresh(true));
    // The image cache is installed through the engine callback, which gives the test the client's
    // own image loading in this window.
    ShellWindow w(900, 800, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    ASSERT_TRUE(openHub(w, false));
    QQuickItem *picture = nullptr;
    ASSERT_TRUE(w.waitFor([&] {
        picture = w.visibleItem(QStringLiteral("meAvatarPicture"));
        // Status 1 is Image.Ready in QML. Corners sampled earlier would show the empty frame and
        // pass without proving anything. The item is looked up on each turn, as it may not exist
        // yet.
        return picture && picture->property("status").toInt() == 1;
    }));
    w.settle(400);
    // The check returns a text that describes the faults, and an empty one means that none were
    // found. Comparing it as a string prints the fault when the test fails.
    EXPECT_EQ(roundedCornerFaults(w.window, picture).toStdString(), "");
    // So does a recently watched poster within its rounded box.
    QQuickItem *poster = nullptr;
    ASSERT_TRUE(w.waitFor([&] {
        poster = w.visibleItem(QStringLiteral("railPoster"));
        return poster && poster->property("status").toInt() == 1;
    }));
    w.settle(300);
    // The box to check is the poster's parent, which carries the rounding. Its corners are
    // compared with the app's background colour.
    EXPECT_EQ(cornerFaults(w.window, poster->parentItem(), AppColors::instance()->background()).toStdString(), "");
    w.screenshot(QStringLiteral("me_hero_picture"));
}

TEST_F(MeHubViewTest, PostersFromOtherSchemesAreNeverRequested)
{
    QJsonArray items;
    int id = 9101;
    // One poster is empty, one points at a local file and one carries its data inline. The cards
    // get the ids 9101 to 9103 and the same title with markup in it.
    for (const char *poster : {"", "file:///etc/passwd", "data:image/png;base64,AAAA"})
        items.append(QJsonObject{{"content_id", id++}, {"title", "<b>x</b>"}, {"content_type", "MOVIE"}, {"poster", poster}});
    service.script("GET", kHubRecentPath, ScriptedResponse::json(200, QJsonObject{{"items", items}, {"total", 3}}));
    ShellWindow w(900, 800);
    MeScreenState *me = openHub(w);
    ASSERT_TRUE(me);
    ASSERT_TRUE(w.waitFor([&] { return loaded(me); }));
    w.settle(300);
    // An unusable poster costs a card its picture, not its place in the rail. The count also has
    // to be asserted first, because the loops below would pass without a single check if no items
    // were found.
    ASSERT_EQ(visibleCount(w, "meRailCard"), 3);
    for (QQuickItem *poster : w.findAll(QStringLiteral("railPoster")))
        EXPECT_TRUE(poster->property("source").toUrl().isEmpty());
    for (QQuickItem *card : w.findAll(QStringLiteral("meRailCard")))
        EXPECT_EQ(card->property("title").toString(), QStringLiteral("<b>x</b>"));
    // Also covers a poster path that was resolved against the service's own address and asked for
    // there.
    EXPECT_EQ(service.requestCount("GET", QStringLiteral("/etc/passwd")), 0);
}
