// The activity feed in the client's window against the test service:
// loading, failure and retry, the empty feed, two days of groups with their
// headings and lines, a group unfolded and folded, Follow back (busy, one
// request for two taps, Friends on every row of that person, a failure put
// back with its snack bar), where each row opens, a stack of six, and texts
// that look like markup shown as typed.
#include "circle_view_support.h"

#include "profile_api.h"

using namespace qv;
using namespace qvtest;

namespace {

class CircleActivityScreenTest : public CircleViewFixture {
protected:
    CircleActivityScreenState *open(ShellWindow &w)
    {
        page = push(w, "CircleActivityScreen.qml");
        return feed(page);
    }
    QQuickItem *row(ShellWindow &w, const QString &key) { return w.visibleItem(u"activityRow:"_qs + key); }
    static QStringList labels(ShellWindow &w)
    {
        QStringList out;
        for (QQuickItem *i : w.findAll(QStringLiteral("activityDayLabel")))
            if (i->isVisible())
                out << i->property("text").toString();
        return out;
    }
    QQuickItem *child(QQuickItem *scope, const char *name)
    {
        if (!scope)
            return nullptr;
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == QLatin1String(name) && item->isVisible())
                return item;
            for (QQuickItem *c : item->childItems())
                if (QQuickItem *f = walk(c))
                    return f;
            return nullptr;
        };
        return walk(scope);
    }
    // A row's sentence as read out, and as laid out (the name's run styled,
    // every piece of the service's text escaped).
    QString sentence(QQuickItem *row) { return prop(child(row, "activitySentenceText"), "plainText"); }
    QString sentenceMarkup(QQuickItem *row) { return prop(child(row, "activitySentenceText"), "text"); }
    static QString prop(QQuickItem *item, const char *name)
    {
        return item ? item->property(name).toString() : QStringLiteral("<none>");
    }
    int follows(const QString &id) { return service.requestCount(u"POST"_qs, u"/svc/api/social/follow/"_qs + id); }

    // A feed of two days: today a new follower (mia), two titles watched by
    // sam and one rated by sam; yesterday a join of one circle (lee), two
    // upvotes without an actor and six titles watched by kai.
    QJsonArray twoDays()
    {
        const QJsonObject mia = userObject(u"u-mia"_qs, u"Mia Hart"_qs, u"mia"_qs);
        const QJsonObject sam = userObject(u"u-sam"_qs, u"Sam Reel"_qs, u"sam"_qs, picture(u"sam"_qs));
        const QJsonObject lee = userObject(u"u-lee"_qs, u"Lee"_qs, u"lee"_qs);
        const QJsonObject kai = userObject(u"u-kai"_qs, u"Kai"_qs, u"kai"_qs);
        QJsonArray items{
            activityObject(u"1"_qs, u"followed_you"_qs, 120, mia),
            activityObject(u"2"_qs, u"watched"_qs, 600, sam, {{u"content"_qs, contentObject(101, u"Dune"_qs, picture(u"p1"_qs))}}),
            activityObject(u"3"_qs, u"watched"_qs, 900, sam, {{u"content"_qs, contentObject(102, u"Arrival"_qs, picture(u"p2"_qs))}}),
            activityObject(u"4"_qs, u"rated"_qs, 1200, sam, {{u"content"_qs, contentObject(103, u"Heat"_qs, picture(u"p3"_qs))}}),
            activityObject(u"5"_qs, u"circle_joined"_qs, 24 * 3600, lee,
                           {{u"circle"_qs, QJsonObject{{u"id"_qs, 41}, {u"name"_qs, u"Film club"_qs}}}}),
            activityObject(u"6"_qs, u"upvotes"_qs, 24 * 3600 + 60, std::nullopt,
                           {{u"count"_qs, 2}, {u"content"_qs, contentObject(104, u"Alien"_qs, picture(u"p4"_qs))}}),
        };
        for (int i = 0; i < 6; ++i)
            items.append(activityObject(u"k"_qs + QString::number(i), u"watched"_qs, 24 * 3600 + 120 + i, kai,
                                        {{u"content"_qs, contentObject(200 + i, u"Kai title "_qs + QString::number(i),
                                                                       picture(u"k"_qs + QString::number(i)))}}));
        return items;
    }

    QQuickItem *page = nullptr;
};

} // namespace

TEST_F(CircleActivityScreenTest, LoadingThenAFailureThatRetriesIntoTheFeed)
{
    signInDemo();
    answers->set(u"GET"_qs, kActivity, ScriptedResponse::error(404, u"Not here"_qs).withDelay(12000));
    auto w = window(1280);
    CircleActivityScreenState *s = open(*w);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->phase(), u"loading"_qs);
    EXPECT_TRUE(w->visibleItem(u"activityLoading"_qs));
    shot(*w, "activity_loading");
    // Still loading once the picture is taken: it shows the placeholder rows.
    EXPECT_EQ(s->phase(), u"loading"_qs);

    // The answer is held long enough for a loaded machine to take the picture first.
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"error"; }, 30000));
    // Shown once the cross-fade from the placeholder rows has brought it in.
    EXPECT_TRUE(w->waitFor([&] { return textOf(*w, "activityMessageTitle") == u"Couldn't load activity"_qs; }));
    EXPECT_EQ(textOf(*w, "activityMessageText"), u"Check your connection and try again."_qs);
    EXPECT_TRUE(shows(*w, "activityRetry"));
    shot(*w, "activity_error");

    answers->json(u"GET"_qs, kActivity, twoDays(), 300);
    ASSERT_TRUE(w->click(u"activityRetry"_qs));
    EXPECT_EQ(s->phase(), u"loading"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"feed"; }));

    // A refresh that fails afterwards leaves the feed as it was.
    answers->set(u"GET"_qs, kActivity, ScriptedResponse::error(404, u"Gone"_qs));
    const int before = count(u"GET"_qs, kActivity);
    ASSERT_TRUE(w->waitFor([&] {
        if (!w->window.isActive())
            w->window.requestActivate();
        return w->window.isActive();
    }));
    w->key(Qt::Key_F5);
    ASSERT_TRUE(w->waitFor([&] { return count(u"GET"_qs, kActivity) == before + 1 && !s->refreshing(); }));
    EXPECT_EQ(s->phase(), u"feed"_qs);
    EXPECT_EQ(s->groups().size(), 6);
}

TEST_F(CircleActivityScreenTest, AnEmptyFeedSaysSoWithoutARetryAndPullsToRefresh)
{
    signInDemo();
    answers->json(u"GET"_qs, kActivity, QJsonObject{{u"items"_qs, QJsonArray()}});
    auto w = window(1280);
    CircleActivityScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"empty"; }));
    w->settle(300);
    EXPECT_EQ(textOf(*w, "activityMessageTitle"), u"Activity"_qs);
    EXPECT_EQ(textOf(*w, "activityMessageText"), u"Follow people and what they're watching collects here."_qs);
    EXPECT_FALSE(shows(*w, "activityRetry"));
    shot(*w, "activity_empty");

    // Pulled down even though it is short: loads again and shows what came.
    answers->json(u"GET"_qs, kActivity, twoDays());
    pull(*w, w->visibleItem(u"activityMessage"_qs));
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"feed"; }));
    EXPECT_EQ(count(u"GET"_qs, kActivity), 2);
}

TEST_F(CircleActivityScreenTest, TwoDaysUnfoldAGroupAndFollowBackOnce)
{
    signInDemo();
    answers->json(u"GET"_qs, kActivity, twoDays());
    answers->set(u"POST"_qs, u"/api/social/follow/u-mia"_qs, ScriptedResponse::json(200, QJsonObject{{u"ok"_qs, true}}).withDelay(1200));
    auto w = window(1280);
    CircleActivityScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"feed"; }));
    w->settle(300);

    EXPECT_EQ(labels(*w), (QStringList{u"Today"_qs, u"Yesterday"_qs}));
    // More room above the second heading than above the first.
    const QList<QQuickItem *> headings = w->findAll(u"activityDayLabel"_qs);
    ASSERT_EQ(headings.size(), 2);
    EXPECT_LT(headings[0]->y(), headings[1]->y());
    EXPECT_EQ(headings[0]->y(), 8);
    EXPECT_EQ(headings[1]->y(), 22);
    // Lines between the groups of a day, none after a day's last.
    const QStringList keys{u"u-mia-followed_you"_qs, u"u-sam-watched"_qs, u"u-sam-rated"_qs};
    for (const QString &k : keys)
        ASSERT_TRUE(row(*w, k)) << k.toStdString();
    EXPECT_TRUE(child(row(*w, keys[0]), "activityDivider"));
    EXPECT_TRUE(child(row(*w, keys[1]), "activityDivider"));
    EXPECT_FALSE(child(row(*w, keys[2]), "activityDivider"));
    EXPECT_EQ(sentence(row(*w, keys[1])), u"sam watched 2 titles"_qs);
    EXPECT_TRUE(sentenceMarkup(row(*w, keys[1])).startsWith(u"<b><font color="_qs));
    EXPECT_TRUE(sentenceMarkup(row(*w, keys[1])).endsWith(u">sam</font></b> watched 2 titles"_qs));
    EXPECT_EQ(sentence(row(*w, u"upvotes-104"_qs)), u"Your review got 2 upvotes"_qs);
    EXPECT_TRUE(sentenceMarkup(row(*w, u"upvotes-104"_qs)).endsWith(u">Your review</font></b> got 2 upvotes"_qs));
    EXPECT_TRUE(child(row(*w, u"upvotes-104"_qs), "activityNoActor"));
    EXPECT_EQ(textIn(row(*w, u"u-lee-circle_joined"_qs), u"activityPillLabel"_qs), u"Open circle"_qs);
    shot(*w, "activity_two_days");

    // The sentence unfolds sam's two titles, the chevron turns up; again folds.
    QQuickItem *sam = row(*w, keys[1]);
    EXPECT_FALSE(child(sam, "activityLines"));
    ASSERT_TRUE(clickItem(*w, child(sam, "activitySentence")));
    EXPECT_TRUE(s->isExpanded(keys[1]));
    sam = row(*w, keys[1]);
    QList<QQuickItem *> lines;
    for (QQuickItem *l : w->findAll(u"activityLine"_qs))
        if (l->isVisible())
            lines << l;
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(textIn(lines[0], u"activityLineLabel"_qs), u"Dune"_qs);
    EXPECT_EQ(textIn(lines[1], u"activityLineLabel"_qs), u"Arrival"_qs);
    EXPECT_EQ(child(sam, "activityStackChevron")->rotation(), 180);
    EXPECT_TRUE(child(sam, "activityDivider"));
    shot(*w, "activity_unfolded");
    // The poster stack folds it, unfolds it again, and the sentence folds it.
    for (const auto &[target, expanded] : {std::pair{"activityPosterStack", false}, std::pair{"activityPosterStack", true},
                                           std::pair{"activitySentence", false}}) {
        SCOPED_TRACE(std::string(target) + (expanded ? " unfolds" : " folds"));
        w->settle(300);
        ASSERT_TRUE(clickItem(*w, child(row(*w, keys[1]), target)));
        EXPECT_EQ(s->isExpanded(keys[1]), expanded);
        EXPECT_EQ(child(row(*w, keys[1]), "activityStackChevron")->rotation(), expanded ? 180 : 0);
        EXPECT_EQ(bool(child(row(*w, keys[1]), "activityLines")), expanded);
    }

    // Follow back: two quick taps, one request, a spinner meanwhile.
    QQuickItem *pill = child(row(*w, keys[0]), "activityPill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(textIn(pill, u"activityPillLabel"_qs), u"Follow back"_qs);
    const QPoint at = pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2)).toPoint();
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, at);
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, at);
    w->settle(150);
    EXPECT_EQ(s->following(), u"u-mia"_qs);
    EXPECT_TRUE(child(row(*w, keys[0]), "activityPillSpinner"));
    shot(*w, "activity_follow_busy");
    ASSERT_TRUE(w->waitFor([&] { return s->following().isEmpty(); }));
    w->settle(200);
    EXPECT_EQ(follows(u"u-mia"_qs), 1);
    EXPECT_EQ(textIn(row(*w, keys[0]), u"activityPillLabel"_qs), u"Friends"_qs);
    EXPECT_FALSE(child(row(*w, keys[0]), "activityPillSpinner"));
    // Friends takes no taps.
    ASSERT_TRUE(clickItem(*w, child(row(*w, keys[0]), "activityPill")));
    EXPECT_EQ(follows(u"u-mia"_qs), 1);
    EXPECT_TRUE(s->followedBack().contains(u"u-mia"_qs));
    shot(*w, "activity_friends");

    // A stack of six shows four, 92 pixels wide, announced as six titles.
    QQuickItem *kai = row(*w, u"u-kai-watched"_qs);
    ASSERT_TRUE(kai);
    QQuickItem *stack = child(kai, "activityPosterStack");
    ASSERT_TRUE(stack);
    EXPECT_EQ(child(kai, "activityStackPosters")->width(), 92);
    EXPECT_EQ(stack->property("shown").toInt(), 4);
    EXPECT_EQ(stack->property("accessibleLabel").toString(), u"6 titles"_qs);
    ASSERT_TRUE(clickItem(*w, stack));
    w->settle(200);
    shot(*w, "activity_stack_of_six");
}

TEST_F(CircleActivityScreenTest, WhereEachRowOpens)
{
    signInDemo();
    const QJsonObject ann = userObject(u"u-ann"_qs, u"Ann"_qs, u"ann"_qs);
    const QJsonObject noHandle = userObject(u"u-nh"_qs, u"No Handle"_qs);
    answers->json(u"GET"_qs, kActivity,
                  QJsonArray{
                      // A title wins even over a circle join.
                      activityObject(u"1"_qs, u"circle_joined"_qs, 60, ann,
                                     {{u"content"_qs, contentObject(101, u"Dune"_qs, {})},
                                      {u"circle"_qs, QJsonObject{{u"id"_qs, 41}, {u"name"_qs, u"Film club"_qs}}}}),
                      activityObject(u"2"_qs, u"circle_joined"_qs, 120, noHandle,
                                     {{u"circle"_qs, QJsonObject{{u"id"_qs, 42}, {u"name"_qs, u"Night owls"_qs}}}}),
                      // A join without a circle id opens the actor's profile.
                      activityObject(u"3"_qs, u"circle_joined"_qs, 180, userObject(u"u-bo"_qs, u"Bo"_qs, u"bo"_qs), {}),
                      // A follower without a handle: nothing opens.
                      activityObject(u"4"_qs, u"followed_you"_qs, 240, noHandle),
                  });
    auto w = window(1280);
    CircleActivityScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"feed"; }));
    w->settle(300);
    const struct {
        const char *key;
        const char *part;
        const char *page;
        const char *detail;
    } cases[] = {
        {"u-ann-circle_joined", "activitySentence", "contentDetailScreen", ""},
        {"u-nh-circle_joined", "activityPill", "circleChatScreen", "Night owls"},
        {"u-bo-circle_joined", "activitySentence", "userProfileScreen", "bo"},
        {"u-bo-circle_joined", "activityFace", "userProfileScreen", "bo"},
        {"u-nh-followed_you", "activitySentence", "circleActivityScreen", ""},
        {"u-nh-followed_you", "activityFace", "circleActivityScreen", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.part);
        QQuickItem *target = child(row(*w, QString::fromLatin1(c.key)), c.part);
        ASSERT_TRUE(target);
        ASSERT_TRUE(clickItem(*w, target));
        w->idle();
        w->settle(200);
        EXPECT_EQ(topPage(*w), QLatin1String(c.page));
        QQuickItem *top = w->rootNavigator()->property("currentItem").value<QQuickItem *>();
        if (QLatin1String(c.page) == u"circleChatScreen") {
            EXPECT_EQ(top->property("name").toString(), QLatin1String(c.detail));
            EXPECT_EQ(top->property("circleId").toString(), u"42"_qs);
            EXPECT_FALSE(top->property("embedded").toBool());
        }
        if (QLatin1String(c.page) == u"userProfileScreen")
            EXPECT_EQ(top->property("profileState").value<QObject *>()->property("handle").toString(), QLatin1String(c.detail));
        if (QLatin1String(c.page) != u"circleActivityScreen") {
            nav::pop(w->rootNavigator());
            w->idle();
            w->settle(100);
        }
    }
}

TEST_F(CircleActivityScreenTest, AFailedFollowPutsTheButtonBackWithASnackBar)
{
    signInDemo();
    const QJsonObject mia = userObject(u"u-mia"_qs, u"Mia"_qs, u"mia"_qs);
    answers->json(u"GET"_qs, kActivity,
                  QJsonArray{activityObject(u"1"_qs, u"followed_you"_qs, 60, mia),
                             activityObject(u"2"_qs, u"followed_you"_qs, 90, userObject(u"u-zed"_qs, u"Zed"_qs, u"zed"_qs))});
    answers->set(u"POST"_qs, u"/api/social/follow/u-mia"_qs, ScriptedResponse::error(403, u"Not allowed"_qs).withDelay(600));
    auto w = window(1280);
    CircleActivityScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"feed"; }));
    w->settle(300);
    ASSERT_TRUE(clickItem(*w, child(row(*w, u"u-mia-followed_you"_qs), "activityPill")));
    EXPECT_EQ(s->following(), u"u-mia"_qs);
    // Another row's Follow back does nothing meanwhile.
    ASSERT_TRUE(clickItem(*w, child(row(*w, u"u-zed-followed_you"_qs), "activityPill")));
    EXPECT_EQ(s->following(), u"u-mia"_qs);
    ASSERT_TRUE(waitSnack(*w, u"error|Couldn't follow back|Check your connection and try again."_qs));
    EXPECT_TRUE(s->following().isEmpty());
    EXPECT_EQ(textIn(row(*w, u"u-mia-followed_you"_qs), u"activityPillLabel"_qs), u"Follow back"_qs);
    EXPECT_EQ(follows(u"u-zed"_qs), 0);
    EXPECT_EQ(follows(u"u-mia"_qs), 1);
}

TEST_F(CircleActivityScreenTest, MarkupInNamesAndTitlesShowsAsTypedAndFetchesNothing)
{
    signInDemo();
    const QString markup = u"<img src=\"%1/d/320/evil.png\">"_qs.arg(service.origin());
    const QString longName(10000, u'w');
    answers->json(u"GET"_qs, kActivity,
                  QJsonArray{activityObject(u"1"_qs, u"watched"_qs, 60, userObject(u"u-x"_qs, markup),
                                            {{u"content"_qs, contentObject(7, markup, {})}}),
                             activityObject(u"2"_qs, u"watched"_qs, 90, userObject(u"u-x"_qs, markup),
                                            {{u"content"_qs, contentObject(8, u"b"_qs, {})}}),
                             activityObject(u"3"_qs, u"rated"_qs, 120, userObject(u"u-long"_qs, longName, {}))});
    auto w = window(1280);
    CircleActivityScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"feed"; }));
    w->settle(300);
    QQuickItem *x = row(*w, u"u-x-watched"_qs);
    EXPECT_EQ(sentence(x), markup + u" watched 2 titles"_qs);
    EXPECT_TRUE(sentenceMarkup(x).endsWith(u">"_qs + markup.toHtmlEscaped() + u"</font></b> watched 2 titles"_qs));
    ASSERT_TRUE(clickItem(*w, child(x, "activitySentence")));
    w->settle(300);
    EXPECT_EQ(textIn(w->visibleItem(u"activityLine"_qs), u"activityLineLabel"_qs), markup);
    // The long name is laid out from 300 units and cut with an ellipsis.
    QQuickItem *longText = child(row(*w, u"u-long-rated"_qs), "activitySentenceText");
    ASSERT_TRUE(longText);
    EXPECT_EQ(longText->property("plainText").toString(), longName.left(300) + u" rated a title"_qs);
    EXPECT_TRUE(longText->property("truncated").toBool());
    shot(*w, "activity_markup");
    EXPECT_EQ(service.requestCount(u"GET"_qs, u"/d/320/evil.png"_qs), 0);
}

// The sample service's feed for the demo account: today and yesterday, and
// Follow back that turns to Friends and stays so on the next load.
TEST_F(CircleActivityScreenTest, TheDemoAccountsFeedFromTheSampleService)
{
    signInDemo();
    auto w = window(1280);
    CircleActivityScreenState *s = open(*w);
    ASSERT_TRUE(s && w->waitFor([&] { return s->phase() == u"feed"; }));
    w->settle(400);
    const QStringList days = labels(*w);
    ASSERT_GE(days.size(), 2);
    EXPECT_EQ(days[0], u"Today"_qs);
    EXPECT_EQ(days[1], u"Yesterday"_qs);
    QQuickItem *follower = row(*w, u"u-13-followed_you"_qs);
    ASSERT_TRUE(follower);
    // The member named "<b>x</b>" goes by the handle "boldx".
    EXPECT_EQ(sentence(follower), u"boldx started following you"_qs);
    EXPECT_EQ(textIn(follower, u"activityPillLabel"_qs), u"Follow back"_qs);
    shot(*w, "activity_demo");
    ASSERT_TRUE(clickItem(*w, child(follower, "activityPill")));
    ASSERT_TRUE(w->waitFor([&] { return s->following().isEmpty(); }));
    w->settle(200);
    EXPECT_EQ(textIn(row(*w, u"u-13-followed_you"_qs), u"activityPillLabel"_qs), u"Friends"_qs);
    EXPECT_EQ(follows(u"u-13"_qs), 1);

    // Opened again, the service says so itself.
    nav::pop(w->rootNavigator());
    w->idle();
    CircleActivityScreenState *again = open(*w);
    ASSERT_TRUE(again && w->waitFor([&] { return again->phase() == u"feed"; }));
    w->settle(300);
    EXPECT_EQ(textIn(row(*w, u"u-13-followed_you"_qs), u"activityPillLabel"_qs), u"Friends"_qs);
}
