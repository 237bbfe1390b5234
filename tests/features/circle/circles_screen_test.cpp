// The circles inbox in the client's window against the test service: the
// skeleton, a failure and its retry, rows with badges and ages, the search
// (filter, people, both empty lines, one search per pause, only the newest
// answer, none after the query emptied), direct chats and their failures,
// the signed-out state and its sign-in, both layouts (a right pane in a wide
// window, pushed pages in a narrow one), pull to refresh, the saved inbox,
// and texts that look like markup shown as typed.
#include "circle_view_support.h"

#include "app_storage.h"
#include "circle_cache.h"
#include "social_routes.h"
#include "circle_unread.h"
#include "virtual_clock.h"

using namespace qv;
using namespace qvtest;

namespace {

const QString kCircles = QStringLiteral("/api/social/circles");
const QString kSearch = QStringLiteral("/api/social/search-users");
const QString kUnread = QStringLiteral("/api/social/unread");

class CirclesScreenTest : public CircleViewFixture {
protected:
    CirclesScreenState *open(ShellWindow &w)
    {
        page = push(w, "CirclesScreen.qml");
        return inbox(page);
    }
    QJsonArray sample()
    {
        return QJsonArray{
            circleObject(1, u"Film club"_qs, 3, u"circle"_qs, u"Ann"_qs, u"Dune tonight?"_qs, agoIso(300)),
            circleObject(2, u"Mia Hart"_qs, 99, u"dm"_qs, u"Mia"_qs, u"see you"_qs, agoIso(3 * 3600)),
            circleObject(3, u"Night owls"_qs, 100, u"circle"_qs, {}, {}, agoIso(2 * 86400)),
            circleObject(4, u"Quiet room"_qs, 0, u"circle"_qs, {}, {}, {}),
        };
    }
    void answerSample(int delayMs = 0)
    {
        answers->json(u"GET"_qs, kCircles, sample(), delayMs);
        answers->json(u"GET"_qs, kActivity,
                      QJsonArray{activityObject(u"a1"_qs, u"watched"_qs, 120, userObject(u"u-sam"_qs, u"Sam"_qs, u"sam"_qs),
                                                {{u"count"_qs, 3}})});
        answers->json(u"GET"_qs, kUnread, QJsonObject{{u"unread"_qs, 202}});
    }
    QStringList rowKeys(CirclesScreenState *s) const
    {
        QStringList out;
        for (const ValueRowsModel::Entry &e : s->rows()->entries())
            out << e.key;
        return out;
    }
    QQuickItem *row(ShellWindow &w, const QString &key) { return w.visibleItem(u"inboxRow:"_qs + key); }
    int dms(const QString &id) { return count(u"POST"_qs, u"/api/social/dm/"_qs + id); }
    void type(ShellWindow &w, const QString &text)
    {
        QQuickItem *field = w.visibleItem(u"settingsFieldInput"_qs);
        ASSERT_TRUE(field);
        field->setProperty("text", text);
        w.settle();
    }

    QQuickItem *page = nullptr;
};

} // namespace

TEST(CirclesScreenRows, BadgesAndAges)
{
    ScopedVirtualClock clock;
    const struct {
        qint64 unread;
        const char *badge;
    } badges[] = {{0, ""}, {-2, ""}, {1, "1"}, {3, "3"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
    for (const auto &b : badges)
        EXPECT_EQ(CirclesScreenState::badgeText(b.unread), QLatin1String(b.badge)) << b.unread;

    const QDateTime now = Clock::instance().now();
    const struct {
        std::optional<QString> at;
        const char *time;
    } ages[] = {
        {now.addSecs(-59).toString(Qt::ISODate), "now"},
        {now.addSecs(120).toString(Qt::ISODate), "now"},
        {now.addSecs(-59 * 60).toString(Qt::ISODate), "59m"},
        {now.addSecs(-23 * 3600).toString(Qt::ISODate), "23h"},
        {now.addDays(-6).toString(Qt::ISODate), "6d"},
        {now.addDays(-13).toString(Qt::ISODate), "1w"},
        {now.addDays(-14).toString(Qt::ISODate), "2w"},
        {u"last tuesday"_qs, ""},
        {std::nullopt, ""},
    };
    for (const auto &a : ages) {
        CircleListItem item;
        item.name = u"x"_qs;
        item.lastAt = a.at;
        EXPECT_EQ(CirclesScreenState::circleRow(item).value(u"time"_qs).toString(), QLatin1String(a.time))
            << a.at.value_or(u"<none>"_qs).toStdString();
    }
}

TEST(CirclesScreenRows, FacesSubtitlesAndTheActivityEntry)
{
    CircleListItem item = CircleListItem::fromJson(QJsonObject{
        {u"id"_qs, 5}, {u"name"_qs, u"  émile's club"_qs}, {u"memberAvatars"_qs,
        QJsonArray{QJsonObject{{u"name"_qs, u"A"_qs}, {u"image"_qs, u"https://cdn.example/a.png"_qs}}}},
        {u"lastMessage"_qs, QJsonObject{{u"author"_qs, u"Ann"_qs}, {u"preview"_qs, u"hi"_qs}}}});
    QVariantMap row = CirclesScreenState::circleRow(item);
    EXPECT_EQ(row.value(u"image"_qs).toString(), u"https://cdn.example/a.png"_qs);
    EXPECT_EQ(row.value(u"initial"_qs).toString(), u"É"_qs);
    EXPECT_EQ(row.value(u"subtitle"_qs).toString(), u"Ann: hi"_qs);
    // A picture of another scheme or a relative one is no picture.
    for (const char *bad : {"file:///etc/passwd", "javascript:alert(1)", "/x.png", ""}) {
        item.image = QString::fromLatin1(bad);
        EXPECT_EQ(CirclesScreenState::circleRow(item).value(u"image"_qs).toString(), QString()) << bad;
    }

    QVariantMap none = CirclesScreenState::activityRow(std::nullopt);
    EXPECT_EQ(none.value(u"subtitle"_qs).toString(), u"Nothing new"_qs);
    EXPECT_EQ(none.value(u"initial"_qs).toString(), u"A"_qs);
    EXPECT_EQ(none.value(u"time"_qs).toString(), QString());
    ActivityItem anon = ActivityItem::fromJson(QJsonObject{{u"verb"_qs, u"followed_you"_qs}});
    EXPECT_EQ(CirclesScreenState::activityRow(anon).value(u"subtitle"_qs).toString(), u"Someone started following you"_qs);
    EXPECT_EQ(CirclesScreenState::activityRow(anon).value(u"initial"_qs).toString(), u"A"_qs);

    SocialUser user = SocialUser::fromJson(QJsonObject{{u"id"_qs, u"u9"_qs}, {u"name"_qs, u"Zoë"_qs}, {u"username"_qs, u"zoe"_qs}});
    QVariantMap person = CirclesScreenState::personRow(user);
    EXPECT_EQ(person.value(u"title"_qs).toString(), u"zoe"_qs);
    EXPECT_EQ(person.value(u"subtitle"_qs).toString(), u"Tap to start a chat"_qs);
}

TEST_F(CirclesScreenTest, SkeletonThenFailureThenRetryIntoBadges)
{
    signInDemo();
    answers->set(u"GET"_qs, kCircles, ScriptedResponse::error(404, u"No"_qs).withDelay(12000));
    answers->json(u"GET"_qs, kActivity, QJsonArray());
    auto w = window(800);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->phase(), u"skeleton"_qs);
    EXPECT_TRUE(w->visibleItem(u"circlesSkeleton"_qs));
    shot(*w, "circles_skeleton");
    // Still waiting once the picture is taken: it shows the placeholder rows.
    EXPECT_EQ(s->phase(), u"skeleton"_qs);

    // The answer is held long enough for a loaded machine to take the picture first.
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"failed"; }, 30000));
    w->settle(300);
    EXPECT_TRUE(shows(*w, "circlesRetry"));
    shot(*w, "circles_failed");

    answerSample(300);
    ASSERT_TRUE(w->click(u"circlesRetry"_qs));
    EXPECT_EQ(s->phase(), u"skeleton"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"list"; }));
    // The rows are built when the list is next laid out, which a loaded
    // machine can put off.
    EXPECT_TRUE(w->waitFor([&] {
        w->settle(50);
        for (const QString key : {u"circle:1"_qs, u"circle:2"_qs, u"circle:3"_qs, u"circle:4"_qs})
            if (!row(*w, key))
                return false;
        return true;
    }));
    EXPECT_EQ(rowKeys(s), (QStringList{u"activity"_qs, u"circle:1"_qs, u"circle:2"_qs, u"circle:3"_qs, u"circle:4"_qs}));
    EXPECT_EQ(textIn(row(*w, u"circle:1"_qs), u"inboxBadgeText"_qs), u"3"_qs);
    EXPECT_EQ(textIn(row(*w, u"circle:2"_qs), u"inboxBadgeText"_qs), u"99"_qs);
    EXPECT_EQ(textIn(row(*w, u"circle:3"_qs), u"inboxBadgeText"_qs), u"99+"_qs);
    EXPECT_EQ(textIn(row(*w, u"circle:4"_qs), u"inboxBadgeText"_qs), u"<hidden>"_qs);
    EXPECT_EQ(textIn(row(*w, u"circle:1"_qs), u"inboxSubtitle"_qs), u"Ann: Dune tonight?"_qs);
    EXPECT_EQ(textIn(row(*w, u"circle:2"_qs), u"inboxSubtitle"_qs), u"see you"_qs);
    EXPECT_EQ(textIn(row(*w, u"circle:4"_qs), u"inboxSubtitle"_qs), u"No messages yet"_qs);
    EXPECT_EQ(textIn(row(*w, u"circle:1"_qs), u"inboxTime"_qs), u"5m"_qs);
    EXPECT_EQ(textIn(row(*w, u"circle:3"_qs), u"inboxTime"_qs), u"2d"_qs);
    EXPECT_EQ(textIn(row(*w, u"activity"_qs), u"inboxSubtitle"_qs), u"sam watched 3 titles"_qs);
    EXPECT_EQ(textIn(row(*w, u"activity"_qs), u"inboxTime"_qs), u"2m"_qs);
    shot(*w, "circles_badges");
}

TEST_F(CirclesScreenTest, SearchFiltersThenFindsPeopleOrNobody)
{
    signInDemo();
    answerSample();
    answers->json(u"GET"_qs, kSearch,
                  QJsonArray{userObject(u"u-7"_qs, u"Filippa"_qs, u"fil"_qs), userObject(u"u-8"_qs, u"Ofelia"_qs)}, 500);
    auto w = window(800);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    ASSERT_TRUE(w->click(u"circlesSearchButton"_qs));
    EXPECT_TRUE(s->searchOpen());
    w->settle(200);
    ASSERT_TRUE(w->visibleItem(u"circlesSearchField"_qs));
    EXPECT_EQ(textIn(w->visibleItem(u"circlesSearchField"_qs), u"settingsFieldHint"_qs), u"Find people by @username or name…"_qs);

    // Typing filters at once and hides the activity row.
    type(*w, u"FIL"_qs);
    EXPECT_EQ(rowKeys(s), (QStringList{u"circle:1"_qs}));
    ASSERT_TRUE(w->waitFor([&] { return s->foundPeople().has_value(); }));
    w->settle(200);
    EXPECT_EQ(service.requests(u"GET"_qs, u"/svc"_qs + kSearch).last().query.queryItemValue(u"q"_qs), u"FIL"_qs);
    EXPECT_EQ(rowKeys(s), (QStringList{u"circle:1"_qs, u"people"_qs, u"person:u-7"_qs, u"person:u-8"_qs}));
    EXPECT_EQ(textIn(row(*w, u"person:u-7"_qs), u"inboxTitle"_qs), u"fil"_qs);
    EXPECT_EQ(textIn(row(*w, u"person:u-8"_qs), u"inboxTitle"_qs), u"Ofelia"_qs);
    EXPECT_EQ(textOf(*w, "peopleHeading"), u"PEOPLE"_qs);
    shot(*w, "circles_search_people");

    // No circle by that name until the people come; then nobody either.
    // (People found for an earlier text stay until the next answer, so the
    // field is emptied first, which drops them.)
    answers->json(u"GET"_qs, kSearch, QJsonArray(), 600);
    type(*w, QString());
    EXPECT_FALSE(s->foundPeople().has_value());
    type(*w, u"zzz"_qs);
    EXPECT_TRUE(rowKeys(s).isEmpty());
    EXPECT_FALSE(s->foundPeople().has_value());
    EXPECT_EQ(textOf(*w, "circlesEmptyLine"), u"No circle by that name."_qs);
    shot(*w, "circles_search_no_circle");
    ASSERT_TRUE(w->waitFor([&] { return s->foundPeople().has_value(); }));
    w->settle(200);
    EXPECT_EQ(textOf(*w, "circlesEmptyLine"), u"Nobody by that name."_qs);
    shot(*w, "circles_search_nobody");

    // A failing search counts as nobody found.
    answers->set(u"GET"_qs, kSearch, ScriptedResponse::error(404, u"x"_qs));
    type(*w, u"qqq"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->foundPeople().has_value(); }));
    EXPECT_TRUE(s->foundPeople()->isEmpty());
    EXPECT_EQ(s->emptyLine(), u"Nobody by that name."_qs);

    // Closing the search clears it.
    ASSERT_TRUE(w->click(u"circlesSearchButton"_qs));
    EXPECT_FALSE(s->searchOpen());
    EXPECT_EQ(s->query(), QString());
    EXPECT_FALSE(s->foundPeople().has_value());
    EXPECT_EQ(rowKeys(s).first(), u"activity"_qs);
    EXPECT_EQ(rowKeys(s).size(), 5);
}

TEST_F(CirclesScreenTest, OneSearchPerPauseAndOnlyTheNewestAnswerCounts)
{
    signInDemo();
    answerSample();
    ScopedVirtualClock clock;
    auto w = window(800);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    // Changes less than 300 ms apart: one search, for the last text.
    // The first answer is held long enough that the second search starts
    // before it comes back, on a loaded machine too.
    answers->json(u"GET"_qs, kSearch, QJsonArray{userObject(u"u-1a"_qs, u"First"_qs)}, 4000);
    s->setQuery(u"a"_qs);
    clock->advance(200);
    s->setQuery(u"ab"_qs);
    clock->advance(299);
    EXPECT_EQ(count(u"GET"_qs, kSearch), 0);
    EXPECT_TRUE(s->debouncing());
    clock->advance(1);
    ASSERT_TRUE(service.waitForRequests(1, u"GET"_qs, u"/svc"_qs + kSearch));
    EXPECT_EQ(service.requests(u"GET"_qs, u"/svc"_qs + kSearch).first().query.queryItemValue(u"q"_qs), u"ab"_qs);

    // A second search starts while the first is out; the first answers last
    // and is dropped.
    answers->json(u"GET"_qs, kSearch, QJsonArray{userObject(u"u-2b"_qs, u"Second"_qs)}, 0);
    s->setQuery(u"abc"_qs);
    clock->advance(300);
    ASSERT_TRUE(w->waitFor([&] { return s->foundPeople().has_value(); }));
    EXPECT_EQ(s->foundPeople()->first().id, u"u-2b"_qs);
    ASSERT_TRUE(service.waitForRequests(2, u"GET"_qs, u"/svc"_qs + kSearch));
    w->settle(4000);
    EXPECT_EQ(s->foundPeople()->size(), 1);
    EXPECT_EQ(s->foundPeople()->first().id, u"u-2b"_qs);

    // Emptied while a search is out: its answer is dropped.
    answers->json(u"GET"_qs, kSearch, QJsonArray{userObject(u"u-3c"_qs, u"Third"_qs)}, 500);
    s->setQuery(u"abcd"_qs);
    clock->advance(300);
    ASSERT_TRUE(service.waitForRequests(3, u"GET"_qs, u"/svc"_qs + kSearch));
    s->setQuery(u"  "_qs);
    EXPECT_FALSE(s->foundPeople().has_value());
    w->settle(900);
    EXPECT_FALSE(s->foundPeople().has_value());
    // A search waiting in its pause when emptied never starts.
    s->setQuery(u"x"_qs);
    s->setQuery(QString());
    clock->advance(400);
    w->settle(100);
    EXPECT_EQ(count(u"GET"_qs, kSearch), 3);
    EXPECT_EQ(rowKeys(s).first(), u"activity"_qs);
}

TEST_F(CirclesScreenTest, DirectChatFailuresAndASuccessThatClosesTheSearch)
{
    signInDemo();
    answerSample();
    answers->json(u"GET"_qs, kSearch, QJsonArray{userObject(u"u-7"_qs, u"Filippa"_qs, u"fil"_qs)});
    auto w = window(1280);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    ASSERT_TRUE(w->click(u"circlesSearchButton"_qs));
    type(*w, u"fil"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->foundPeople().has_value(); }));
    w->settle(100);

    const QString dm = u"/api/social/dm/u-7"_qs;
    const struct {
        const char *name;
        ScriptedResponse answer;
        const char *snack;
    } cases[] = {
        {"403 with a message", ScriptedResponse::error(403, u"They only take messages from friends"_qs),
         "info|They only take messages from friends|"},
        {"401", ScriptedResponse::error(401, u"Sign in again"_qs),
         "error|Couldn't open that chat|Check your connection and try again."},
        {"network failure", ScriptedResponse::dropped().withTimes(-1),
         "error|Couldn't open that chat|Check your connection and try again."},
        {"a mistyped reply", ScriptedResponse::json(200, QJsonObject{{u"id"_qs, u"nine"_qs}}),
         "error|Couldn't open that chat|Check your connection and try again."},
        {"no id", ScriptedResponse::json(200, QJsonObject{{u"ok"_qs, true}}),
         "error|Couldn't open that chat|Check your connection and try again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answers->set(u"POST"_qs, dm, c.answer);
        ASSERT_TRUE(clickItem(*w, row(*w, u"person:u-7"_qs)));
        EXPECT_TRUE(waitSnack(*w, QString::fromUtf8(c.snack)));
        // The search stays as it was; nothing was pushed.
        EXPECT_EQ(topPage(*w), u"circlesScreen"_qs);
        EXPECT_TRUE(s->searchOpen());
        EXPECT_EQ(s->query(), u"fil"_qs);
    }

    // Success: the chat is pushed (also in a wide window), named by the
    // person's label; closing it closes the search and loads again.
    answers->json(u"POST"_qs, dm, QJsonObject{{u"circle"_qs, QJsonObject{{u"id"_qs, 77}}}});
    const int loads = count(u"GET"_qs, kCircles);
    ASSERT_TRUE(clickItem(*w, row(*w, u"person:u-7"_qs)));
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"circleChatScreen"; }));
    QQuickItem *chat = w->rootNavigator()->property("currentItem").value<QQuickItem *>();
    EXPECT_EQ(chat->property("circleId").toString(), u"77"_qs);
    EXPECT_EQ(chat->property("name").toString(), u"fil"_qs);
    EXPECT_FALSE(chat->property("embedded").toBool());
    EXPECT_FALSE(s->hasSelection());
    nav::pop(w->rootNavigator());
    ASSERT_TRUE(w->waitFor([&] { return !s->searchOpen() && count(u"GET"_qs, kCircles) == loads + 1; }));
    EXPECT_EQ(s->query(), QString());
    EXPECT_FALSE(s->foundPeople().has_value());
}

TEST_F(CirclesScreenTest, SignedOutShowsCirclesAreYoursAloneAndSignsIn)
{
    answerSample();
    auto w = window(800);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    w->settle(300);
    EXPECT_EQ(count(u"GET"_qs, kCircles), 0);
    EXPECT_EQ(rowKeys(s), (QStringList{u"activity"_qs}));
    EXPECT_EQ(textIn(row(*w, u"activity"_qs), u"inboxSubtitle"_qs), u"Nothing new"_qs);
    EXPECT_EQ(textOf(*w, "circlesEmptyTitle"), u"Circles are yours alone"_qs);
    EXPECT_EQ(textOf(*w, "circlesEmptyText"), u"Sign in to see your circles."_qs);
    EXPECT_TRUE(shows(*w, "circlesSignIn"));
    shot(*w, "circles_signed_out");

    ASSERT_TRUE(w->click(u"circlesSignIn"_qs));
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"loginScreen"; }));
    signInDemo();
    nav::pop(w->rootNavigator());
    ASSERT_TRUE(w->waitFor([&] { return s->rows()->count() == 5; }));
    EXPECT_EQ(count(u"GET"_qs, kCircles), 1);
    EXPECT_FALSE(s->showEmptyState());
}

TEST_F(CirclesScreenTest, WideWindowPicksACircleIntoTheRightPane)
{
    signInDemo();
    answerSample();
    auto w = window(1400);
    ASSERT_TRUE(DesktopShell::instance().wide());
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    w->settle(300);
    EXPECT_EQ(w->visibleItem(u"circlesListColumn"_qs)->width(), 340);
    EXPECT_TRUE(shows(*w, "noCircleSelected"));
    shot(*w, "circles_pick_a_circle");

    const int unread = count(u"GET"_qs, kUnread);
    const int loads = count(u"GET"_qs, kCircles);
    ASSERT_TRUE(clickItem(*w, row(*w, u"circle:1"_qs)));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"circleChatScreen"_qs) != nullptr; }));
    EXPECT_EQ(topPage(*w), u"circlesScreen"_qs);
    QQuickItem *chat = w->visibleItem(u"circleChatScreen"_qs);
    EXPECT_EQ(chat->property("circleId").toString(), u"1"_qs);
    EXPECT_EQ(chat->property("name").toString(), u"Film club"_qs);
    EXPECT_EQ(chat->property("memberCount").toInt(), 3);
    EXPECT_TRUE(chat->property("embedded").toBool());
    EXPECT_FALSE(shows(*w, "noCircleSelected"));
    // The total and the inbox are read again once the chat's read mark is
    // taken, not at the choice.
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, u"/svc/api/social/circles/1/read"_qs));
    ASSERT_TRUE(service.waitForRequests(unread + 1, u"GET"_qs, u"/svc"_qs + kUnread));
    ASSERT_TRUE(service.waitForRequests(loads + 1, u"GET"_qs, u"/svc"_qs + kCircles));
    shot(*w, "circles_wide_chat");

    // Another circle builds a new chat; the inbox is loaded again only after
    // its read mark.
    ASSERT_TRUE(clickItem(*w, row(*w, u"circle:2"_qs)));
    ASSERT_TRUE(w->waitFor([&] {
        QQuickItem *c = w->visibleItem(u"circleChatScreen"_qs);
        return c && c != chat && c->property("circleId").toString() == u"2";
    }));
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, u"/svc/api/social/circles/2/read"_qs));
    ASSERT_TRUE(service.waitForRequests(loads + 2, u"GET"_qs, u"/svc"_qs + kCircles));
    w->settle(300);
    EXPECT_EQ(count(u"GET"_qs, kCircles), loads + 2);
    EXPECT_EQ(w->findAll(u"circleChatScreen"_qs).size(), 1);
}

TEST_F(CirclesScreenTest, NarrowWindowPushesTheChatAndLoadsAgainWhenItCloses)
{
    signInDemo();
    answerSample();
    auto w = window(800);
    ASSERT_FALSE(DesktopShell::instance().wide());
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    w->settle(200);
    EXPECT_FALSE(shows(*w, "circlesRightPane"));
    const int unread = count(u"GET"_qs, kUnread);
    const int loads = count(u"GET"_qs, kCircles);
    ASSERT_TRUE(clickItem(*w, row(*w, u"circle:3"_qs)));
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"circleChatScreen"; }));
    QQuickItem *chat = w->rootNavigator()->property("currentItem").value<QQuickItem *>();
    EXPECT_EQ(chat->property("name").toString(), u"Night owls"_qs);
    EXPECT_FALSE(chat->property("embedded").toBool());
    w->settle(300);
    EXPECT_EQ(count(u"GET"_qs, kUnread), unread);
    nav::pop(w->rootNavigator());
    ASSERT_TRUE(service.waitForRequests(loads + 1, u"GET"_qs, u"/svc"_qs + kCircles));
    ASSERT_TRUE(service.waitForRequests(unread + 1, u"GET"_qs, u"/svc"_qs + kUnread));

    // The activity row pushes the feed.
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"circlesScreen"; }));
    ASSERT_TRUE(clickItem(*w, row(*w, u"activity"_qs)));
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"circleActivityScreen"; }));
}

TEST_F(CirclesScreenTest, PullToRefreshByDragAndKeys)
{
    signInDemo();
    answerSample();
    auto w = window(800);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    w->settle(300);
    answers->json(u"GET"_qs, kCircles, QJsonArray{circleObject(9, u"Fresh"_qs)}, 400);
    pull(*w, w->visibleItem(u"circlesList"_qs));
    EXPECT_TRUE(s->refreshing());
    ASSERT_TRUE(w->waitFor([&] { return !s->refreshing(); }));
    EXPECT_EQ(rowKeys(s), (QStringList{u"activity"_qs, u"circle:9"_qs}));
    ASSERT_TRUE(w->waitFor([&] {
        if (!w->window.isActive())
            w->window.requestActivate();
        return w->window.isActive();
    }));
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_F5, Qt::NoModifier}, std::pair{Qt::Key_R, Qt::ControlModifier}}) {
        const int before = count(u"GET"_qs, kCircles);
        w->key(key, modifiers);
        ASSERT_TRUE(service.waitForRequests(before + 1, u"GET"_qs, u"/svc"_qs + kCircles));
        ASSERT_TRUE(w->waitFor([&] { return !s->refreshing(); }));
    }
}

TEST_F(CirclesScreenTest, MarkupNamesShowAsTypedAndFetchNothing)
{
    signInDemo();
    const QString markup = u"<img src=\"%1/d/320/evil.png\">"_qs.arg(service.origin());
    const QString longName(10000, u'n');
    answers->json(u"GET"_qs, kCircles,
                  QJsonArray{circleObject(1, markup, 1, u"circle"_qs, markup, markup, agoIso(60)),
                             circleObject(2, longName, 0)});
    answers->json(u"GET"_qs, kActivity, QJsonArray());
    auto w = window(800);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    w->settle(300);
    EXPECT_EQ(textIn(row(*w, u"circle:1"_qs), u"inboxTitle"_qs), markup);
    EXPECT_EQ(textIn(row(*w, u"circle:1"_qs), u"inboxSubtitle"_qs), markup + u": "_qs + markup);
    QQuickItem *longTitle = nullptr;
    for (QQuickItem *t : w->findAll(u"inboxTitle"_qs))
        if (t->property("text").toString().startsWith(u"nnn"))
            longTitle = t;
    ASSERT_TRUE(longTitle);
    EXPECT_EQ(longTitle->property("text").toString().size(), 300);
    EXPECT_TRUE(longTitle->property("truncated").toBool());
    shot(*w, "circles_markup");
    EXPECT_EQ(service.requestCount(u"GET"_qs, u"/d/320/evil.png"_qs), 0);
}

// The inbox a window loaded is saved on the device: the next window of this
// run, and the first of the next launch (the cache read again from storage),
// show it at once while the service's answer is still held, and the answer
// then takes its place.
TEST_F(CirclesScreenTest, TheSavedInboxShowsWhileTheServiceIsAsked)
{
    signInDemo();
    QStringList saved;
    {
        auto w = window(800);
        CirclesScreenState *s = open(*w);
        ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list" && s->latestActivity().has_value(); }));
        saved = rowKeys(s);
    }
    ASSERT_TRUE(saved.contains(u"circle:"_qs + QString::number(kFilmClub)));
    ASSERT_TRUE(AppStorage::prefs() && AppStorage::prefs()->string(QString::fromLatin1(CircleCache::kKey)));

    setSocialDelay(service, kCircles, 5000);
    const struct {
        const char *when;
        bool relaunch;
    } cases[] = {{"another window of this run", false}, {"the next launch", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        if (c.relaunch)
            CircleCache::resetInstance();
        const int asked = count(u"GET"_qs, kCircles);
        auto w = window(800);
        CirclesScreenState *s = open(*w);
        ASSERT_TRUE(s);
        // The activity entry is not saved: "Nothing new" until the answer.
        EXPECT_EQ(s->phase(), u"list"_qs);
        EXPECT_FALSE(s->latestActivity().has_value());
        EXPECT_EQ(rowKeys(s), saved);
        EXPECT_EQ(textIn(row(*w, u"circle:"_qs + QString::number(kFilmClub)), u"inboxTitle"_qs), u"Film Club"_qs);
        EXPECT_EQ(textIn(row(*w, u"activity"_qs), u"inboxSubtitle"_qs), u"Nothing new"_qs);
        if (c.relaunch)
            shot(*w, "circles_saved_inbox");
        ASSERT_TRUE(w->waitFor([&] { return s->latestActivity().has_value(); }, 15000));
        EXPECT_EQ(count(u"GET"_qs, kCircles), asked + 1);
        EXPECT_EQ(rowKeys(s), saved);
        EXPECT_NE(textIn(row(*w, u"activity"_qs), u"inboxSubtitle"_qs), u"Nothing new"_qs);
    }
}

// The sample service as `scripts/run` serves it, signed in as the demo
// account: its circles and direct chat with badges, previews and ages.
TEST_F(CirclesScreenTest, TheDemoAccountsCirclesFromTheSampleService)
{
    signInDemo();
    auto w = window(1400);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    w->settle(500);
    const QStringList keys = rowKeys(s);
    ASSERT_EQ(keys.first(), u"activity"_qs);
    for (qint64 id : {kFilmClub, kRensParty, kDirectChat, kQuietCorner, kLateShift})
        EXPECT_TRUE(keys.contains(u"circle:"_qs + QString::number(id))) << id;
    const QString film = u"circle:"_qs + QString::number(kFilmClub);
    EXPECT_EQ(textIn(row(*w, film), u"inboxTitle"_qs), u"Film Club"_qs);
    EXPECT_EQ(textIn(row(*w, film), u"inboxBadgeText"_qs), u"3"_qs);
    EXPECT_NE(textIn(row(*w, film), u"inboxTime"_qs), QString());
    EXPECT_EQ(textIn(row(*w, u"circle:"_qs + QString::number(kQuietCorner)), u"inboxSubtitle"_qs), u"No messages yet"_qs);
    EXPECT_NE(textIn(row(*w, u"activity"_qs), u"inboxSubtitle"_qs), u"Nothing new"_qs);
    shot(*w, "circles_demo");

    // A found person opens a direct chat.
    s->toggleSearch();
    type(*w, u"ren"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->foundPeople().has_value() && !s->foundPeople()->isEmpty(); }));
    w->settle(200);
    ASSERT_TRUE(clickItem(*w, row(*w, u"person:"_qs + QString::fromLatin1(kSecondMember))));
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"circleChatScreen"; }));
    QQuickItem *chat = w->rootNavigator()->property("currentItem").value<QQuickItem *>();
    EXPECT_EQ(chat->property("circleId").toString(), QString::number(kDirectChat));
}

TEST_F(CirclesScreenTest, NewCircleFromTheHeaderLoadsAgainThenPushesItsChat)
{
    signInDemo();
    auto w = window(1400);
    CirclesScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"list"; }));
    w->settle(200);
    const int loads = count(u"GET"_qs, kCircles);
    ASSERT_TRUE(w->click(u"circlesNewButton"_qs));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"newCircleName"_qs) != nullptr; }));
    QQuickItem *field = w->visibleItem(u"newCircleName"_qs)->property("input").value<QQuickItem *>();
    ASSERT_TRUE(field);
    typeInto(*w, field, u"Movie night"_qs);
    w->key(Qt::Key_Return);

    // Even in a wide window the new circle's chat is pushed, after the inbox
    // was read again (so it already lists the circle).
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"circleChatScreen"; }));
    EXPECT_EQ(count(u"GET"_qs, kCircles), loads + 1);
    QQuickItem *chat = w->rootNavigator()->property("currentItem").value<QQuickItem *>();
    const qint64 id = chat->property("circleId").toString().toLongLong();
    ASSERT_GT(id, 0);
    EXPECT_FALSE(chat->property("embedded").toBool());
    bool listed = false;
    for (const CircleListItem &c : s->circles().value_or(QList<CircleListItem>()))
        listed = listed || (c.id == id && c.name == u"Movie night"_qs);
    EXPECT_TRUE(listed);

    // Closing it reads the inbox once more.
    nav::pop(w->rootNavigator());
    ASSERT_TRUE(service.waitForRequests(loads + 2, u"GET"_qs, u"/svc"_qs + kCircles));
}
