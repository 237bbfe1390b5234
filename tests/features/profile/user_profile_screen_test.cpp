// The public profile page against the test service: the opener's name at
// once, another user's counts, reviews and lists with Show more and Show
// all, Follow that stays, a failed follow rolled back with its snack bar,
// guests, one's own counts following marks, failed and empty profiles,
// handles that go into one path segment each, and screenshots of each.
#include "../me/me_view_support.h"

#include "app_image_cache.h"
#include "interactions_store.h"
#include "me_routes.h"
#include "profile_api.h"
#include "profile_page.h"
#include "profile_routes.h"
#include "user_profile_screen_state.h"
#include "viewport_watchers.h"

#include <QtCore/QJsonArray>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

// Drives the public profile page in a real shell window against the test service, and checks each
// step from up to three sides: the page's state object, the items on screen, and the requests the
// service recorded. A test signs in or stays a guest, sets delays, failures or scripted answers,
// and then opens a profile through open(), which returns the state read from the page. That order
// matters, because the page starts asking as it opens. loaded() waits for both the user and the
// stats, so tests whose stats never arrive wait on conditions of their own. Request counts add up
// over a test, so some checks compare with a number taken earlier.
class UserProfileScreenTest : public MeViewFixture {
protected:
    // The interaction store and its events are shared instances. Without dropping them, marks
    // toggled in one test could still count in the next.
    void resetAll() override
    {
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        MeViewFixture::resetAll();
    }
    // The cache is installed through the callback because it needs the window's QML engine. The
    // caller owns the window, so a test can make a fresh one for each pass of a loop.
    std::unique_ptr<ShellWindow> window(int width = 1280, int height = 1000)
    {
        return std::make_unique<ShellWindow>(width, height,
                                             [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    }
    // Opens a profile as a review card would and answers its state.
    UserProfileScreenState *open(ShellWindow &w, const QString &name, const QString &handle,
                                 const QString &avatar = {})
    {
        QQuickItem *page = openUserProfile(w.shell(), name, handle, avatar);
        if (!page) {
            // ADD_FAILURE records the failure but does not leave the function, so null goes back
            // and the caller's ASSERT_TRUE stops the test.
            ADD_FAILURE() << "no page for " << handle.toStdString();
            return nullptr;
        }
        w.idle();
        w.settle();
        return page->property("profileState").value<UserProfileScreenState *>();
    }
    // Needs the stats as well as the user. If the stats read fails, this runs into its time limit
    // even though the profile itself is shown. It does not cover the reviews or the relationship,
    // which may come later.
    static bool loaded(ShellWindow &w, UserProfileScreenState *s)
    {
        return w.waitFor([&] { return s->hasUser() && s->statsLoaded(); });
    }
    void shot(ShellWindow &w, const char *name)
    {
        // The picture is taken for people to look at: its path is printed, and nothing here
        // compares its content.
        w.settle(700);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
    // Joins each cell as LABEL=value in the grid's order, so that one list comparison covers
    // labels, values and order together.
    static QStringList cells(const UserProfileScreenState &s)
    {
        QStringList out;
        for (const QVariant &c : s.statCells())
            out << c.toMap().value(QStringLiteral("label")).toString() + u'=' + c.toMap().value(QStringLiteral("value")).toString();
        return out;
    }
    // The marker returned for a missing cell cannot equal a count or an empty value, so a
    // comparison fails and says why.
    static QString cell(const UserProfileScreenState &s, const QString &label)
    {
        for (const QVariant &c : s.statCells())
            if (c.toMap().value(QStringLiteral("label")).toString() == label)
                return c.toMap().value(QStringLiteral("value")).toString();
        return QStringLiteral("<none>");
    }
    // Scrolls the profile so that the item is near the top.
    static void reveal(ShellWindow &w, const char *name)
    {
        // If either item is missing this returns quietly; the check that follows in the test is
        // what fails.
        QQuickItem *scroller = w.visibleItem(QStringLiteral("profileScroller"));
        QQuickItem *item = w.visibleItem(QString::fromLatin1(name));
        if (!scroller || !item)
            return;
        // The position is taken within the scrolled content, so it does not depend on how far the
        // page is scrolled already.
        const qreal y = item->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        // The floor of 0 keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With content 1500 high in a view of 1000 the limit is 500, so an item at 900
        // ends with contentY 500 and not 880.
        const qreal max = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
        scroller->setProperty("contentY", std::clamp<qreal>(y - 20, 0, max));
        w.settle();
    }
    // POST counts follows and DELETE counts unfollows. The user is given by id, such as u-2, not
    // by handle.
    int follows(const QString &method, const QString &userId)
    {
        return service.requestCount(method, QStringLiteral("/svc/api/social/follow/") + userId);
    }
};

} // namespace

// Walks one profile through its whole life: before the answer, loaded, lists unfolded, followed,
// visited again and unfollowed. The later steps build on the earlier ones, so their order matters.
TEST_F(UserProfileScreenTest, AnotherUserWithCountsReviewsListsAndFollowThatStays)
{
    signInDemo();
    // Long enough that the page, its transition and the checks below all come
    // before the answer, even on a loaded machine.
    setProfileDelay(service, QStringLiteral("/api/profile/reel"), 4000);
    auto w = window();
    // The handle is passed with spaces and an @ on purpose; the state must hold the cleaned
    // "reel", which the request paths below rely on.
    UserProfileScreenState *s = open(*w, QStringLiteral("Tomas"), QStringLiteral(" @reel "));
    ASSERT_TRUE(s);
    // At once: the opener's name, "Follow", and nothing else.
    EXPECT_EQ(s->handle(), u"reel"_qs);
    EXPECT_EQ(textOf(*w, "profileName"), u"Tomas"_qs);
    EXPECT_EQ(textOf(*w, "profileInitial"), u"T"_qs);
    EXPECT_EQ(textOf(*w, "followLabel"), u"Follow"_qs);
    EXPECT_FALSE(shows(*w, "profileStats"));
    EXPECT_FALSE(shows(*w, "profileChips"));
    // A tap before the profile came does nothing.
    w->click(QStringLiteral("followButton"));
    EXPECT_FALSE(s->following());
    w->screenshot(QStringLiteral("profile_loading"));

    ASSERT_TRUE(loaded(*w, s));
    w->settle();
    // The early tap was dropped and not kept for later: no follow went out once the profile
    // arrived.
    EXPECT_EQ(follows(QStringLiteral("POST"), QStringLiteral("u-2")), 0);
    EXPECT_EQ(textOf(*w, "profileName"), u"Tomas Reel"_qs);
    EXPECT_EQ(s->userHandle(), u"@Reel"_qs);
    EXPECT_EQ(s->joinedLabel(), u"Joined Jan 2024"_qs);
    EXPECT_EQ(cells(*s), (QStringList{u"WATCHED=412"_qs, u"THIS YEAR=57"_qs, u"WATCHLIST=88"_qs, u"LIKED=140"_qs,
                                      u"LISTS=12"_qs, u"UPVOTES=231"_qs, u"SAVED=19"_qs}));
    EXPECT_EQ(w->findAll(QStringLiteral("statCell")).size(), 7);
    EXPECT_EQ(s->recent().size(), 8);
    // The reviews call asks for five; the sample user has six.
    const auto asked = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/user/reel"));
    // Exactly one request. The lookup goes by path without the query, so the limit is checked on
    // the full target.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().target, "/svc/api/reviews/user/reel?limit=5");
    const QVariantList reviews = s->reviews();
    ASSERT_EQ(reviews.size(), 5);
    const QVariantMap first = reviews[0].toMap();
    // Three full stars and a half is what a rating of 7 gives once halved to 3.5.
    EXPECT_EQ(first.value(u"stars"_qs).toStringList(),
              (QStringList{u"full"_qs, u"full"_qs, u"full"_qs, u"half"_qs, u"empty"_qs}));
    EXPECT_EQ(first.value(u"score"_qs).toString(), u"14"_qs);
    EXPECT_EQ(first.value(u"dateLabel"_qs).toString(), u"Nov 5, 2026"_qs);
    EXPECT_EQ(first.value(u"typeLabel"_qs).toString(), u"Movie"_qs);
    // "movie" in lower case: no type label; score 0: no chevron; undated: no date.
    EXPECT_EQ(reviews[2].toMap().value(u"typeLabel"_qs).toString(), QString());
    EXPECT_EQ(reviews[2].toMap().value(u"score"_qs).toString(), QString());
    EXPECT_EQ(reviews[3].toMap().value(u"dateLabel"_qs).toString(), QString());
    EXPECT_TRUE(w->findAll(QStringLiteral("star_half")).size() >= 1);

    // Lists: 5, then 10, then all 12 and the buttons go.
    EXPECT_EQ(s->listsTotal(), 12);
    // Each tap on Show more adds five, up to the total: 5, 10, then 12 and not 15.
    EXPECT_EQ(s->shownLists().size(), 5);
    EXPECT_TRUE(shows(*w, "listsButtons"));
    shot(*w, "profile_other");
    reveal(*w, "profileReviews");
    shot(*w, "profile_reviews");
    reveal(*w, "listsButtons");
    // The cards are laid out with room of their own above the buttons.
    QQuickItem *grid = w->find(QStringLiteral("profileListsGrid"));
    ASSERT_TRUE(grid);
    const QList<QQuickItem *> cards = w->findAll(QStringLiteral("profileListCard"));
    // One card is built for each shown list, so the items match shownLists() and not the total of
    // 12.
    ASSERT_EQ(cards.size(), 5);
    // No card's empty line keeps each scroll step walking the cards.
    for (QQuickItem *card : cards)
        EXPECT_EQ(viewportWatchers(card).join(u", ").toStdString(), "");
    EXPECT_GT(cards[0]->height(), 100);
    // A grid that did not count its cards in its height would let the buttons slide over them. The
    // next check measures the buttons in the grid's own coordinates, where its height is its lower
    // edge.
    EXPECT_GE(grid->height(), cards[0]->height());
    EXPECT_GE(w->find(QStringLiteral("listsButtons"))->mapToItem(grid, QPointF()).y(), grid->height());
    shot(*w, "profile_lists_buttons");
    ASSERT_TRUE(w->click(QStringLiteral("listsShowMore")));
    EXPECT_EQ(s->shownLists().size(), 10);
    EXPECT_EQ(w->findAll(QStringLiteral("profileListCard")).size(), 10);
    // The added cards push the buttons further down, so the page is scrolled again before the
    // second tap.
    reveal(*w, "listsButtons");
    ASSERT_TRUE(w->click(QStringLiteral("listsShowMore")));
    EXPECT_EQ(s->shownLists().size(), 12);
    EXPECT_FALSE(shows(*w, "listsButtons"));

    // Follow: at once, sent once, and it stays on a new visit.
    reveal(*w, "profileHeader");
    ASSERT_TRUE(w->click(QStringLiteral("followButton")));
    // Read straight after the tap, without waiting, so it shows the label changes before the
    // service has to answer. The wait comes next, and then the request count.
    EXPECT_EQ(textOf(*w, "followLabel"), u"Following"_qs);
    ASSERT_TRUE(w->waitFor([&] { return !s->followBusy(); }));
    EXPECT_EQ(follows(QStringLiteral("POST"), QStringLiteral("u-2")), 1);
    EXPECT_TRUE(accountFollows(service, QStringLiteral("u-1"), QStringLiteral("u-2")));
    shot(*w, "profile_following");
    nav::pop(w->rootNavigator());
    w->idle();
    // Opened without a name this time. The first page has been popped, so the checks go on with
    // the state of the new page and no longer use the old pointer.
    UserProfileScreenState *again = open(*w, {}, QStringLiteral("reel"));
    ASSERT_TRUE(again && loaded(*w, again));
    // Waited for separately, because loaded() covers the user and the stats but not the
    // relationship answer.
    EXPECT_TRUE(w->waitFor([&] { return again->following(); }));
    EXPECT_EQ(textOf(*w, "followLabel"), u"Following"_qs);
    // Unfollow.
    again->toggleFollow();
    // Waiting for the busy flag to clear makes sure the request is over before it is counted and
    // the account is looked at.
    ASSERT_TRUE(w->waitFor([&] { return !again->followBusy(); }));
    EXPECT_EQ(follows(QStringLiteral("DELETE"), QStringLiteral("u-2")), 1);
    EXPECT_FALSE(accountFollows(service, QStringLiteral("u-1"), QStringLiteral("u-2")));
    shot(*w, "profile_follow");
}

// The same open page is checked at both widths: resizing from 1400 to 600 must work out the
// columns anew, with no new visit.
TEST_F(UserProfileScreenTest, AllListsPageAtOneAndThreeColumnsOpensAList)
{
    auto w = window(1400, 1000);
    UserProfileScreenState *s = open(*w, QStringLiteral("Tomas"), QStringLiteral("reel"));
    ASSERT_TRUE(s && loaded(*w, s));
    w->settle();
    reveal(*w, "listsButtons");
    ASSERT_TRUE(w->click(QStringLiteral("listsShowAll")));
    ASSERT_TRUE(w->waitFor([&] { return shows(*w, "userListsScreen"); }));
    w->idle();
    EXPECT_EQ(textOf(*w, "userListsTitle"), u"@Reel"_qs);
    EXPECT_EQ(textOf(*w, "userListsCount"), u"12 lists"_qs);
    QQuickItem *page = w->visibleItem(QStringLiteral("userListsScreen"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("columns").toInt(), 3);
    shot(*w, "profile_all_lists_3");
    w->resize(600, 1000);
    EXPECT_EQ(page->property("columns").toInt(), 1);
    shot(*w, "profile_all_lists_1");
    // A card opens its list's page.
    ASSERT_TRUE(w->click(QStringLiteral("userListsCard")));
    ASSERT_TRUE(w->waitFor([&] { return shows(*w, "listPage"); }));
    // At least one request is enough: what matters is that the tapped card led to its own list's
    // address.
    EXPECT_TRUE(w->waitFor([&] { return service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/lists/701")) >= 1; }));
}

// Everything is asked for without signing in. The relationship count is read after the page has
// loaded and the button was tapped, so neither of them may have caused that request.
TEST_F(UserProfileScreenTest, GuestsAreAskedToSignInAndNeverAskTheRelationship)
{
    auto w = window();
    UserProfileScreenState *s = open(*w, {}, QStringLiteral("reel"));
    ASSERT_TRUE(s && loaded(*w, s));
    w->settle();
    ASSERT_TRUE(w->click(QStringLiteral("followButton")));
    EXPECT_TRUE(waitSnack(*w, u"info|Sign in first|Following someone needs an account."_qs));
    EXPECT_FALSE(s->following());
    // A guest has no account to relate to the profile, so even the reading call must stay away,
    // not just the follow.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/social/relationship/u-2")), 0);
    EXPECT_EQ(follows(QStringLiteral("POST"), QStringLiteral("u-2")), 0);
}

TEST_F(UserProfileScreenTest, AFailedFollowRollsBackWithItsSnackBar)
{
    signInDemo();
    // The path is given without a user id and applies to the follow call of u-2 below it.
    setProfileFailure(service, QStringLiteral("/api/social/follow"), 500);
    // The delay holds back the failing answer, which leaves time to see the optimistic label and
    // to tap a second time while the first write is still running.
    setProfileDelay(service, QStringLiteral("/api/social/follow"), 400);
    auto w = window();
    UserProfileScreenState *s = open(*w, {}, QStringLiteral("reel"));
    ASSERT_TRUE(s && loaded(*w, s));
    w->settle();
    ASSERT_TRUE(w->click(QStringLiteral("followButton")));
    // Optimistic: "Following" at once; a second tap while it runs is dropped.
    EXPECT_TRUE(s->following());
    EXPECT_EQ(textOf(*w, "followLabel"), u"Following"_qs);
    w->click(QStringLiteral("followButton"));
    EXPECT_TRUE(waitSnack(*w, u"error|That didn't work|Check your connection and try again."_qs));
    // The snack bar has come by now, so these checks see the state after the roll-back: the mark
    // is gone, the button is free again and the label is back.
    EXPECT_FALSE(s->following());
    EXPECT_FALSE(s->followBusy());
    EXPECT_EQ(textOf(*w, "followLabel"), u"Follow"_qs);
    // Three attempts of one write (the client retries a 500), one tap's worth.
    EXPECT_EQ(follows(QStringLiteral("POST"), QStringLiteral("u-2")), kEveryAttempt);
    EXPECT_FALSE(accountFollows(service, QStringLiteral("u-1"), QStringLiteral("u-2")));

    // One's own profile keeps its button; the service refuses a self-follow.
    setProfileFailure(service, QStringLiteral("/api/social/follow"), 0);
    UserProfileScreenState *own = open(*w, {}, QStringLiteral("demoviewer"));
    ASSERT_TRUE(own && loaded(*w, own));
    ASSERT_TRUE(own->isSelf());
    w->settle();
    ASSERT_TRUE(w->click(QStringLiteral("followButton")));
    EXPECT_TRUE(waitSnack(*w, u"error|That didn't work|Check your connection and try again."_qs));
    EXPECT_FALSE(own->following());
    const auto sent = service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/social/follow/u-1"));
    // One request and not kEveryAttempt: this refusal is not retried as the 500 was.
    ASSERT_EQ(sent.size(), 1);
}

// Checks that the page's own counts are the service's numbers plus local marks not yet included in
// them, and that a mark is never counted twice or left behind after a failure.
TEST_F(UserProfileScreenTest, OwnCountsFollowMarksAndRollBacks)
{
    signInDemo();
    // The store must know the account's marks before any toggle, since a toggle turns a mark on or
    // off depending on what is loaded.
    finish(InteractionsStore::instance().load());
    auto w = window();
    UserProfileScreenState *s = open(*w, {}, QStringLiteral("DemoViewer"));
    ASSERT_TRUE(s && loaded(*w, s));
    ASSERT_TRUE(s->isSelf());
    // The path keeps the capitals the opener gave, while isSelf() recognises the account although
    // its handle is "demoviewer" in small letters.
    const QString statsPath = QStringLiteral("/svc/api/profile/DemoViewer/stats");
    EXPECT_EQ(cell(*s, u"WATCHED"_qs), u"1"_qs);
    EXPECT_EQ(cell(*s, u"THIS YEAR"_qs), u"0"_qs);
    EXPECT_EQ(cell(*s, u"WATCHLIST"_qs), u"2"_qs);
    // Taken before the mark, so that a higher count later proves a new read of the stats and not
    // the one made on opening.
    const int readsBefore = service.requestCount(QStringLiteral("GET"), statsPath);
    shot(*w, "profile_own");

    // A watched mark: at once +1 (and this year), and still right once the
    // service confirmed it and the stats were read again.
    setMeDelay(service, QStringLiteral("/api/interactions/watched"), 400);
    // The lambda captures nothing, and must not: it is a temporary that is gone after this
    // statement, while its coroutine may still be suspended and would then read captures that no
    // longer exist.
    TaskRun mark([]() -> QCoro::Task<> {
        auto t = InteractionsStore::instance().toggle(Interaction::watched, 102);
        co_await t;
    }());
    // The service holds its answer back for 400, so the first change from 1 to 2 comes from the
    // local mark.
    ASSERT_TRUE(w->waitFor([&] { return cell(*s, u"WATCHED"_qs) == u"2"_qs; }));
    EXPECT_EQ(cell(*s, u"THIS YEAR"_qs), u"1"_qs);
    ASSERT_TRUE(mark.wait());
    ASSERT_TRUE(w->waitFor([&] { return service.requestCount(QStringLiteral("GET"), statsPath) > readsBefore; }));
    // The local additions must be emptied once the new stats include the mark. If they stayed, the
    // cell would show 2 + 1 = 3. The two checks after this compare the service's number and the
    // shown one, which must now agree.
    ASSERT_TRUE(w->waitFor([&] { return s->counts().isEmpty(); }));
    EXPECT_EQ(s->stats()->watched, 2);
    EXPECT_EQ(cell(*s, u"WATCHED"_qs), u"2"_qs);
    EXPECT_EQ(cell(*s, u"THIS YEAR"_qs), u"1"_qs);

    // A watchlist mark that fails: +1, then back when the roll-back comes.
    setMeFailure(service, QStringLiteral("/api/interactions/watchlist"), 500);
    TaskRun failing([]() -> QCoro::Task<> {
        auto t = InteractionsStore::instance().toggle(Interaction::watchlist, 105);
        co_await t;
    }());
    // The optimistic step goes from 2 to 3 and must be seen before the failure takes it back to 2,
    // so both values are waited for in turn.
    ASSERT_TRUE(w->waitFor([&] { return cell(*s, u"WATCHLIST"_qs) == u"3"_qs; }));
    ASSERT_TRUE(failing.wait());
    ASSERT_TRUE(w->waitFor([&] { return cell(*s, u"WATCHLIST"_qs) == u"2"_qs; }));
    // The messenger is one shared instance, so the snack bar of the failed mark is taken down
    // here.
    AppSnackMessenger::instance()->hideCurrent();
}

TEST_F(UserProfileScreenTest, FailedEmptyAndHostileProfiles)
{
    auto w = window();
    UserProfileScreenState *missing = open(*w, QStringLiteral("Nobody"), QStringLiteral("nobody-here"));
    ASSERT_TRUE(missing);
    // Waits for failed() because a profile that was not found never gets a user, and loaded()
    // would run out its time.
    ASSERT_TRUE(w->waitFor([&] { return missing->failed(); }));
    w->settle();
    EXPECT_TRUE(shows(*w, "profileFailed"));
    EXPECT_EQ(textOf(*w, "profileFailed"), u"Couldn't load this profile."_qs);
    EXPECT_FALSE(shows(*w, "profileHeader"));
    // Nothing further was asked.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/profile/nobody-here/stats")), 0);
    shot(*w, "profile_failed");
    nav::pop(w->rootNavigator());
    w->idle();

    // A user with nothing: the header and the counts grid only.
    UserProfileScreenState *quiet = open(*w, {}, QStringLiteral("quiet"));
    ASSERT_TRUE(quiet && loaded(*w, quiet));
    w->settle();
    EXPECT_TRUE(shows(*w, "profileHeader"));
    // The counts grid stays although its numbers are zero: a count of 0 is an answer, while an
    // empty section has nothing to show and is left out.
    EXPECT_TRUE(shows(*w, "profileStats"));
    EXPECT_FALSE(shows(*w, "profileRecent"));
    EXPECT_FALSE(shows(*w, "profileReviews"));
    EXPECT_FALSE(shows(*w, "profilePublicLists"));
    EXPECT_EQ(cell(*quiet, u"WATCHED"_qs), u"0"_qs);
    shot(*w, "profile_empty");
    nav::pop(w->rootNavigator());
    w->idle();

    // An empty name shows "?" even when the opener passed one; pictures
    // that are not absolute http(s) addresses load nothing; markup is text.
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("u-77")}, {QStringLiteral("name"), QString()},
                           {QStringLiteral("username"), QStringLiteral("blank")},
                           {QStringLiteral("image"), QStringLiteral("file:///etc/passwd")}};
    // All three answers must be scripted before open(), since the page asks for them as it opens.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/profile/blank"),
                   ScriptedResponse::json(200, QJsonObject{{QStringLiteral("user"), user}}));
    // The count is sent as the text "12", which the stats reader rejects as a type error. The page
    // must then go on without stats.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/profile/blank/stats"),
                   ScriptedResponse::json(200, QJsonObject{{QStringLiteral("watched"), QStringLiteral("12")}}));
    // The review has no title, and its poster's scheme is "httpx", which a check for the letters
    // "http" alone would let through.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/user/blank"),
                   ScriptedResponse::json(200, QJsonObject{{QStringLiteral("items"),
                       QJsonArray{QJsonObject{{QStringLiteral("body"), QStringLiteral("<b>bold</b> =HYPERLINK(\"http://x\")")},
                                              {QStringLiteral("content"), QJsonObject{{QStringLiteral("poster"), QStringLiteral("httpx://x/p.jpg")}}}}}}}));
    UserProfileScreenState *blank = open(*w, QStringLiteral("Given"), QStringLiteral("blank"), QStringLiteral("relative/pic.jpg"));
    ASSERT_TRUE(blank);
    // Covers the relative picture passed by the opener; the same check after the wait covers the
    // file address in the service's answer.
    EXPECT_EQ(blank->avatarUrl(), QString());
    // loaded() would not do here: the stats never count as loaded for this user.
    ASSERT_TRUE(w->waitFor([&] { return blank->hasUser() && !blank->reviews().isEmpty(); }));
    w->settle();
    // The service's empty name replaces the "Given" passed on opening, and the initial falls back
    // to "?".
    EXPECT_EQ(textOf(*w, "profileName"), QString());
    EXPECT_EQ(textOf(*w, "profileInitial"), u"?"_qs);
    EXPECT_EQ(blank->avatarUrl(), QString());
    // A stats answer with a count as text: no counts grid.
    EXPECT_FALSE(blank->statsLoaded());
    EXPECT_FALSE(shows(*w, "profileStats"));
    const QVariantMap review = blank->reviews().first().toMap();
    EXPECT_EQ(review.value(u"title"_qs).toString(), u"Untitled"_qs);
    EXPECT_EQ(review.value(u"poster"_qs).toString(), QString());
    QQuickItem *body = w->visibleItem(QStringLiteral("reviewBody"));
    ASSERT_TRUE(body);
    // The tags must still be there as characters. Had the text been taken as markup, they would be
    // gone and the word shown in bold.
    EXPECT_EQ(body->property("text").toString(), u"<b>bold</b> =HYPERLINK(\"http://x\")"_qs);
    EXPECT_EQ(body->property("textFormat").toInt(), 0); // Text.PlainText
    shot(*w, "profile_hostile");
}

// A handle may hold a space or a slash and must still fill one path segment; a handle with a dot
// segment must not reach the network at all.
TEST_F(UserProfileScreenTest, HandlesGoIntoOneEncodedSegment)
{
    signInDemo();
    auto w = window();
    UserProfileScreenState *spaced = open(*w, {}, QStringLiteral("a b"));
    ASSERT_TRUE(spaced && loaded(*w, spaced));
    UserProfileScreenState *slashed = open(*w, {}, QStringLiteral("x/y"));
    ASSERT_TRUE(slashed && loaded(*w, slashed));
    w->settle();
    EXPECT_EQ(textOf(*w, "profileName"), u"Slashed Handle"_qs);
    // "createdAt" that is no date: no joined chip.
    EXPECT_FALSE(shows(*w, "profileJoinedChip"));
    // The raw targets are compared, as the encoding is the point: x%2Fy is one segment, while a
    // plain x/y would be two and name another resource. A space must become %20.
    QList<QByteArray> targets;
    for (const RecordedRequest &r : service.requests())
        targets << r.target;
    for (const char *expected : {"/svc/api/profile/a%20b", "/svc/api/profile/a%20b/stats",
                                 "/svc/api/reviews/user/a%20b?limit=5", "/svc/api/social/relationship/u-9",
                                 "/svc/api/profile/x%2Fy", "/svc/api/profile/x%2Fy/stats",
                                 "/svc/api/reviews/user/x%2Fy?limit=5", "/svc/api/social/relationship/u-10"})
        EXPECT_TRUE(targets.contains(QByteArray(expected))) << expected;

    // Dot segments and empty ones are refused before anything is sent.
    const int before = service.requestCount();
    // The last two hold a dot segment among others, so the check cannot look at the whole handle
    // alone. A slash by itself is allowed, as "x/y" showed above.
    for (const QString &bad : {u".."_qs, u"."_qs, u"../me/stats"_qs, u"a/../b"_qs}) {
        std::exception_ptr error;
        // The calls refuse in different ways: profile, follow and unfollow fail with an error,
        // while stats gives none, reviews an empty list and following false.
        auto profile = run(ProfileApi::profile(bad), &error);
        EXPECT_FALSE(profile.has_value()) << bad.toStdString();
        EXPECT_TRUE(error) << bad.toStdString();
        EXPECT_FALSE(run(ProfileApi::stats(bad)).value_or(std::nullopt).has_value()) << bad.toStdString();
        const std::optional<QList<ApiUserReview>> reviews = run(ProfileApi::reviews(bad));
        EXPECT_TRUE(reviews && reviews->isEmpty()) << bad.toStdString();
        // The fallback is true, the opposite of what is expected, so a call that gave no value at
        // all would fail the check too.
        EXPECT_FALSE(run(SocialApi::following(bad)).value_or(true)) << bad.toStdString();
        EXPECT_TRUE(failureOf(SocialApi::unfollow(bad))) << bad.toStdString();
        EXPECT_TRUE(failureOf(SocialApi::follow(bad))) << bad.toStdString();
    }
    EXPECT_EQ(service.requestCount(), before);
}

// Cells that a spreadsheet would take for formulas (an imported review, a
// list name) show on a profile as typed: plain text, never run or linked.
TEST_F(UserProfileScreenTest, FormulaLikeTextShowsAsTyped)
{
    signInDemo();
    // The four texts begin with =, +, - and @, the characters that can start a formula in a
    // spreadsheet.
    const QString cellsOf[] = {QStringLiteral("=HYPERLINK(\"http://example.invalid\",\"x\")"), QStringLiteral("+1"),
                               QStringLiteral("-2+3"), QStringLiteral("@SUM(A1)")};
    int n = 0;
    for (const QString &cell : cellsOf) {
        // Adds the text under test to any failure in this pass, since the checks below name just
        // the item.
        SCOPED_TRACE(cell.toStdString());
        auto w = window();
        // A handle of its own each time (the client reuses a recent answer).
        const QString handle = QStringLiteral("sheets%1").arg(n++);
        const QJsonObject user{{QStringLiteral("id"), QStringLiteral("u-78")}, {QStringLiteral("name"), QStringLiteral("Sheet Person")},
                               {QStringLiteral("username"), handle}};
        const QJsonObject list{{QStringLiteral("id"), 7801}, {QStringLiteral("name"), cell},
                               {QStringLiteral("itemCount"), 1}, {QStringLiteral("owner"), QStringLiteral("u-78")},
                               {QStringLiteral("ownerName"), QStringLiteral("Sheet Person")},
                               {QStringLiteral("previewPosters"), QJsonArray{}}, {QStringLiteral("visibility"), QStringLiteral("public")}};
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/profile/") + handle,
                       ScriptedResponse::json(200, QJsonObject{{QStringLiteral("user"), user}, {QStringLiteral("lists"), QJsonArray{list}}}));
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/user/") + handle,
                       ScriptedResponse::json(200, QJsonObject{{QStringLiteral("items"),
                           QJsonArray{QJsonObject{{QStringLiteral("body"), cell}, {QStringLiteral("contentId"), 101},
                                                  {QStringLiteral("content"), QJsonObject{{QStringLiteral("title"), QStringLiteral("The Lighthouse Keeper")}}}}}}}));
        UserProfileScreenState *s = open(*w, {}, handle);
        ASSERT_TRUE(s);
        // No stats are scripted for these handles, so the wait asks for the user and the reviews
        // alone.
        ASSERT_TRUE(w->waitFor([&] { return s->hasUser() && !s->reviews().isEmpty(); }));
        // The state can hold the data before the items that show it exist, so the items are waited
        // for too; otherwise visibleItem() could give null below.
        ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("reviewBody")) && w->visibleItem(QStringLiteral("listName")); }));
        for (const char *name : {"reviewBody", "listName"}) {
            QQuickItem *text = w->visibleItem(QString::fromLatin1(name));
            EXPECT_EQ(text->property("text").toString(), cell) << name;
            EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText)) << name;
        }
    }
}
