// The Stats tab drawn in the client's window against the test service: the
// skeleton, every card, the folding people cards, the milestone rings with
// their button, a failed milestones load, empty stats, hostile texts and
// photos, and the milestone page a ring opens.
#include "me_view_support.h"

#include "interactions_store.h"
#include "me_routes.h"
#include "me_screen_state.h"
#include "stats_tab_state.h"

#include <QtQml/QQmlComponent>
#include <QtQuick/QQuickItem>

using namespace qv;
using namespace qvtest;

namespace {

// Puts the tab into a shell window without walking there through the app. Tests read and drive it
// by two routes: the state object for values and presses, and the drawn items, found by object
// name, for what is on screen.
class StatsTabViewTest : public MeViewFixture {
protected:
    void resetAll() override
    {
        // Both are process-wide instances, so without this reset one test's interactions would
        // carry over into the next.
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        MeViewFixture::resetAll();
    }
    // The tab in a scrolling column over the shell, fed by a Me screen state.
    struct Tab {
        // Members are destroyed in reverse order, so host, whose tab was handed the screen state,
        // goes before screen does. tab and state are borrowed from inside host and must not
        // outlive it. Tests declare the Tab after its ShellWindow for the same reason: the host
        // hangs in that window and was created by its engine.
        std::unique_ptr<MeScreenState> screen;
        std::unique_ptr<QQuickItem> host;
        QQuickItem *tab = nullptr;
        StatsTabState *state = nullptr;
    };
    // Pass signedIn as false for a second tab in the same test, where the first call has already
    // signed in.
    Tab showTab(ShellWindow &w, bool signedIn = true)
    {
        Tab t;
        if (signedIn)
            signInDemo();
        t.screen = std::make_unique<MeScreenState>();
        QQmlComponent component(&w.engine);
        // The two aliases are how C++ reaches the inner tab and scroller. viewport tells the tab
        // which Flickable it is seen through, which decides the cards it draws. The content height
        // follows the tab's, with 40 to spare for the margins.
        component.setData(R"(
            import QtQuick
            import Quorvane
            Rectangle {
                id: host
                objectName: "statsHost"
                property alias tab: tab
                property alias scroller: scroller
                color: AppColors.background
                Flickable {
                    id: scroller
                    objectName: "statsScroller"
                    anchors.fill: parent
                    contentHeight: tab.implicitHeight + 40
                    clip: true
                    MeStatsTab { id: tab; x: 16; y: 12; width: Math.min(720, scroller.width - 32); viewport: scroller }
                }
            })", QUrl(QStringLiteral("qrc:/stats_tab_view_test.qml")));
        // create() hands its object to the caller, so the unique_ptr owns it; setParentItem below
        // sets only the visual parent and takes no ownership.
        t.host.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!t.host) {
            // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
            // recorded and the Tab goes back with null tab and state.
            ADD_FAILURE() << component.errorString().toStdString();
            return t;
        }
        // The host lies over the whole shell, at z 100. Its size is copied once and does not
        // follow a later resize of the window.
        t.host->setParentItem(w.window.contentItem());
        t.host->setSize(w.window.contentItem()->size());
        t.host->setZ(100);
        t.tab = t.host->property("tab").value<QQuickItem *>();
        t.tab->setProperty("screenState", QVariant::fromValue(t.screen.get()));
        t.state = t.tab->property("tabState").value<StatsTabState *>();
        w.settle();
        return t;
    }
    // Brings the top of the named item to 12 px below the top of the view, or as near as the
    // content allows. With a view of 900 and content of 4000 the limit is 3100, so a card at 3500
    // ends up lower in the view. An item that is not found leaves the position as it was.
    static void scrollTo(ShellWindow &w, Tab &t, const char *name)
    {
        auto *scroller = t.host->property("scroller").value<QQuickItem *>();
        QQuickItem *item = w.visibleItem(QString::fromLatin1(name));
        if (!item)
            return;
        // Mapped into the content item, not the view, so the result does not depend on how far the
        // tab is scrolled already.
        const qreal y = item->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        // The floor of 0 matters when the content is shorter than the view: std::clamp needs an
        // upper bound that is not below the lower one.
        const qreal max = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
        scroller->setProperty("contentY", std::clamp<qreal>(y - 12, 0, max));
        w.settle();
    }
    // isVisible covers hidden parents but not opacity, so items in a card that is merely drawn at
    // opacity 0 still count.
    static int visibleCount(ShellWindow &w, const char *name)
    {
        int n = 0;
        for (QQuickItem *i : w.findAll(QString::fromLatin1(name)))
            n += i->isVisible() ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(StatsTabViewTest, SkeletonThenEveryCardInOrder)
{
    // Set before the tab exists, so its first stats request is already slow and the skeleton is
    // still up when it is checked.
    setMeDelay(service, QStringLiteral("/api/me/stats"), 800);
    ShellWindow w(900, 900);
    Tab t = showTab(w);
    ASSERT_TRUE(t.tab);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("statsSkeleton")));
    w.screenshot(QStringLiteral("me_stats_skeleton"));
    // Stats and milestones load separately and may finish in either order, so both are awaited.
    ASSERT_TRUE(w.waitFor([&] { return t.state->hasStats() && t.state->milestonesLoaded(); }));
    w.settle(200);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("statsSkeleton")));
    const char *order[] = {"milestonesCard", "ratingsCard", "rhythmCard", "genresCard", "castCard", "directorsCard",
                           "typesCard", "decadesCard", "weekCard", "growthCard", "tasteCard", "tagsCard"};
    // Starts below 0 so that a first card at the very top passes; from then on each card must lie
    // strictly lower than the one before.
    qreal last = -1;
    for (const char *name : order) {
        QQuickItem *card = w.visibleItem(QString::fromLatin1(name));
        ASSERT_TRUE(card) << name;
        const qreal y = card->mapToItem(t.tab, QPointF()).y();
        EXPECT_GT(y, last) << name;
        last = y;
    }
    // Six rings, no button (the sample has six); 24 actors fold to 10.
    EXPECT_EQ(visibleCount(w, "milestoneCell"), 6);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("ringsButton")));
    EXPECT_EQ(t.state->cast().size(), 10);
    EXPECT_EQ(t.state->castButton(), QStringLiteral("Show more"));
    w.screenshot(QStringLiteral("me_stats_full_top"));
    scrollTo(w, t, "castCard");
    w.screenshot(QStringLiteral("me_stats_people_folded"));
    // cast() holds the people being shown, not all of them, so unfolding changes its size from 10
    // to 24.
    t.state->toggleCast();
    w.settle(200);
    EXPECT_EQ(t.state->cast().size(), 24);
    EXPECT_EQ(t.state->castButton(), QStringLiteral("Show less"));
    w.screenshot(QStringLiteral("me_stats_people_open"));
    scrollTo(w, t, "typesCard");
    w.screenshot(QStringLiteral("me_stats_full_middle"));
    scrollTo(w, t, "tagsCard");
    w.screenshot(QStringLiteral("me_stats_full_bottom"));
}

TEST_F(StatsTabViewTest, FourteenRingsFoldBySixAndAFailedLoadDropsTheCard)
{
    // Must come before the tab is shown, as the milestones are loaded only once per tab.
    setMilestonesShape(service, MilestonesShape::fourteen);
    {
        // The block ends the first window and its tab before the failing load is set up.
        ShellWindow w(900, 900);
        Tab t = showTab(w);
        ASSERT_TRUE(w.waitFor([&] { return t.state->hasStats() && t.state->milestonesLoaded(); }));
        w.settle(200);
        EXPECT_EQ(visibleCount(w, "milestoneCell"), 6);
        EXPECT_EQ(t.state->ringsButton(), QStringLiteral("Show more (8 left)"));
        w.screenshot(QStringLiteral("me_stats_rings_show_more"));
        // The limit goes from 6 to 12 to 18 and back to 6, so the cells drawn are 6, 12, 14 and 6.
        // This press goes through the drawn button, the next two through the state.
        ASSERT_TRUE(w.click(QStringLiteral("showMoreButton")));
        EXPECT_EQ(t.state->ringsButton(), QStringLiteral("Show more (2 left)"));
        t.state->pressRingsButton();
        w.settle();
        EXPECT_EQ(visibleCount(w, "milestoneCell"), 14);
        EXPECT_EQ(t.state->ringsButton(), QStringLiteral("Show less"));
        t.state->pressRingsButton();
        w.settle();
        EXPECT_EQ(visibleCount(w, "milestoneCell"), 6);
    }
    // Only the milestones fail; the stats must still arrive and fill the other cards.
    setMeFailure(service, QStringLiteral("/api/me/milestones"), 404);
    ShellWindow w(900, 900);
    Tab t = showTab(w, false);
    ASSERT_TRUE(w.waitFor([&] { return t.state->hasStats() && t.state->milestonesFailed(); }));
    w.settle(100);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("milestonesCard")));
    // A refresh hands new stats; the milestones are not asked again.
    const int asked = service.requestCount("GET", QStringLiteral("/svc/api/me/milestones"));
    // The failure is lifted first, so a repeated request would now succeed and bring the card
    // back. That makes its absence below meaningful.
    setMeFailure(service, QStringLiteral("/api/me/milestones"), 0);
    t.screen->refresh();
    ASSERT_TRUE(service.waitForRequests(2, "GET", QStringLiteral("/svc/api/me/stats")));
    w.settle(200);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("milestonesCard")));
    // Compared with the earlier count, not a fixed number, because the service also counted what
    // the first window asked.
    EXPECT_EQ(service.requestCount("GET", QStringLiteral("/svc/api/me/milestones")), asked);
}

TEST_F(StatsTabViewTest, EmptyStatsFillInAndHostileTextsAndPhotosStayInert)
{
    setMeStatsShape(service, MeStatsShape::empty);
    {
        ShellWindow w(900, 900);
        Tab t = showTab(w);
        ASSERT_TRUE(w.waitFor([&] { return t.state->hasStats() && t.state->milestonesLoaded(); }));
        w.settle(200);
        // Ratings, genres, countries, languages, cast, directors, decades, taste, tags.
        EXPECT_EQ(visibleCount(w, "fillsIn"), 9);
        // Growth has no placeholder of its own: without pairs it still gets twelve columns, the
        // zero months that statMonths builds.
        EXPECT_EQ(t.state->cards().value(QStringLiteral("growthColumns")).toList().size(), 12);
        w.screenshot(QStringLiteral("me_stats_empty"));
        scrollTo(w, t, "weekCard");
        w.screenshot(QStringLiteral("me_stats_empty_bottom"));
    }
    setMeStatsShape(service, MeStatsShape::hostile);
    // Drops the first window's traffic, so the path check further down covers only the hostile
    // tab.
    service.clearRequests();
    ShellWindow w(900, 900);
    Tab t = showTab(w, false);
    ASSERT_TRUE(w.waitFor([&] { return t.state->hasStats(); }));
    scrollTo(w, t, "castCard");
    w.settle(300);
    // Gathers the initials of all visible people, actors and directors alike, which is why the
    // checks look for single entries and not for an exact list. "<" shows that a name beginning
    // with markup is cut like any other text.
    QStringList initials;
    for (QQuickItem *i : w.findAll(QStringLiteral("statPersonInitial")))
        if (i->isVisible())
            initials << i->property("text").toString();
    EXPECT_TRUE(initials.contains(QStringLiteral("<"))) << initials.join(u',').toStdString();
    EXPECT_TRUE(initials.contains(QStringLiteral("E"))) << initials.join(u',').toStdString();
    // The two actors' photos ("" and a file address) load nothing; the directors' do.
    int empty = 0;
    // Hidden faces are looked at too. A refused photo must leave the source empty, not merely fail
    // to load, and the two empty ones must be the only ones.
    for (QQuickItem *face : w.findAll(QStringLiteral("statPersonFace"))) {
        const QString source = face->property("source").toUrl().toString();
        EXPECT_FALSE(source.contains(QStringLiteral("passwd"))) << source.toStdString();
        EXPECT_FALSE(source.startsWith(QStringLiteral("file:"))) << source.toStdString();
        empty += source.isEmpty() ? 1 : 0;
    }
    EXPECT_EQ(empty, 2);
    for (const RecordedRequest &r : service.requests())
        EXPECT_FALSE(r.path.contains(QStringLiteral("passwd"))) << r.path.toStdString();
    // One match is enough, since the bars of several cards share this object name. The tags have
    // to be there literally in the label's text.
    bool typed = false;
    for (QQuickItem *label : w.findAll(QStringLiteral("statBarLabel")))
        typed = typed || label->property("text").toString() == QStringLiteral("<b>x</b>");
    EXPECT_TRUE(typed);
    w.screenshot(QStringLiteral("me_stats_hostile"));
}

TEST_F(StatsTabViewTest, ARingOpensItsMilestonePage)
{
    ShellWindow w(900, 900);
    Tab t = showTab(w);
    ASSERT_TRUE(w.waitFor([&] { return t.state->hasStats() && t.state->milestonesLoaded(); }));
    // "lighthouse" is at 0 %, "over the top" at 130 %.
    for (const auto &[index, shot, percent] : {std::tuple{0, "me_milestone_page_0", "0%"}, std::tuple{3, "me_milestone_page_130", "130%"}}) {
        // The host covers the shell, so it is hidden once the ring has been opened, or the
        // screenshot would show the stats tab instead of the page. The second round has to show it
        // again first.
        t.host->setVisible(true);
        t.state->openRing(t.tab, index);
        t.host->setVisible(false);
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("milestoneScreen")) != nullptr; }));
        ASSERT_TRUE(w.idle());
        QQuickItem *page = w.visibleItem(QStringLiteral("milestoneScreen"));
        // The page loads its own collection after it appears, so being visible is not yet enough.
        // The state is read as a plain QObject by property name.
        auto *collection = page->property("collectionState").value<QObject *>();
        ASSERT_TRUE(w.waitFor([&] { return collection->property("loaded").toBool(); }));
        w.settle(300);
        // The text gives the true percentage, 130%, although the ring's sweep stops at a full
        // circle.
        EXPECT_EQ(w.visibleItem(QStringLiteral("milestonePercent"))->property("text").toString(), QString::fromLatin1(percent));
        w.screenshot(QString::fromLatin1(shot));
        // Without leaving the page, the next round's search for milestoneScreen would find this
        // one at once.
        nav::pop(nav::nearestNavigator(page));
        ASSERT_TRUE(w.idle());
        w.settle(200);
    }
    // path is matched in its decoded form, with spaces, while target keeps what was sent. The name
    // has to be percent-encoded there, and asked for exactly once.
    const auto asked = service.requests("GET", QStringLiteral("/svc/api/me/milestones/over the top"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].target.endsWith("/me/milestones/over%20the%20top"));
}

// The tab is many screens tall: cards wholly out of the scroller's view are
// not drawn (they keep their place), and are drawn again once scrolled to.
TEST_F(StatsTabViewTest, CardsOutOfViewAreNotDrawnAndComeBackWhenScrolledTo)
{
    ShellWindow w(900, 900);
    Tab t = showTab(w);
    ASSERT_TRUE(w.waitFor([&] { return t.state->hasStats() && t.state->milestonesLoaded(); }));
    w.settle(200);
    // Drawn means opacity above 0, not visibility: a card out of view stays visible to Qt, which
    // is how it keeps its place in the layout and can still be found by name.
    const auto drawn = [&](const char *name) {
        QQuickItem *card = w.visibleItem(QString::fromLatin1(name));
        return card && card->opacity() > 0;
    };
    QQuickItem *tags = w.visibleItem(QStringLiteral("tagsCard"));
    ASSERT_TRUE(tags);
    // Taken before scrolling and compared after it: if the cards that go undrawn gave up their
    // height, the last card would move up.
    const qreal tagsY = tags->y();
    EXPECT_TRUE(drawn("milestonesCard"));
    EXPECT_FALSE(drawn("tagsCard"));
    scrollTo(w, t, "tagsCard");
    EXPECT_TRUE(drawn("tagsCard"));
    EXPECT_FALSE(drawn("milestonesCard"));
    EXPECT_EQ(tags->y(), tagsY);
    // Every card shows its part of the view, none is left out.
    auto *scroller = t.host->property("scroller").value<QQuickItem *>();
    // Steps of 300 are shorter than the view, so successive views overlap and no stretch of the
    // content is passed over.
    for (qreal y = 0; y < scroller->property("contentHeight").toReal(); y += 300) {
        scroller->setProperty("contentY", y);
        const qreal top = y, bottom = y + scroller->height();
        for (const char *name : {"milestonesCard", "ratingsCard", "rhythmCard", "genresCard", "castCard", "directorsCard",
                                 "typesCard", "decadesCard", "weekCard", "growthCard", "tasteCard", "tagsCard"}) {
            QQuickItem *card = w.visibleItem(QString::fromLatin1(name));
            const qreal cardTop = card->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF()).y();
            // Strict on both sides, so a card that only touches the edge is exempt. At y 600 with
            // a view of 900, one from 1400 to 1700 must be drawn, one starting at 1500 need not
            // be. There is no settling after contentY is set, so the opacity has to follow at
            // once; a fade-in would fail here.
            if (cardTop < bottom && cardTop + card->height() > top)
                EXPECT_GT(card->opacity(), 0) << name << " at " << y;
        }
    }
}
