// The chat's loading against the test service and the device's real memory
// of chats: what was saved shows at once, then the service's page; failures
// over a shown list and with nothing shown; a mistyped page; catching up on return to the app
// (not while a page covers the chat; numbered reads so a slow answer never
// puts back an older page); and paging back without moving what is in view.
#include "circle_chat_test_support.h"

#include "api_client.h"
#include "circle_cache.h"

using namespace qv;
using namespace qvtest;

namespace {

QJsonArray dayOfMessages(int from, int count, int daysAgo = 0)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        const int id = from + i;
        out.append(messageJson(id, i % 3 == 0 ? u"u-1"_qs : u"u-2"_qs, QStringLiteral("line %1").arg(id),
                               localAt(9 + i / 6, (i * 7) % 60, daysAgo)));
    }
    return out;
}

QList<CircleMessage> recordsOf(const QJsonArray &items)
{
    QList<CircleMessage> out;
    for (const QJsonValue &v : items)
        out.append(CircleMessage::fromJson(v.toObject()));
    return out;
}

class CircleChatLoadingTest : public CircleChatFixture {
protected:
    // Saves the chat's messages in the device's memory as an earlier visit did.
    static void saveOnDevice(const QJsonArray &items)
    {
        ASSERT_TRUE(TaskRun(CircleCache::instance().load()).wait());
        ASSERT_TRUE(TaskRun(CircleCache::instance().saveMessages(7, recordsOf(items))).wait());
    }
    // What the device keeps of the chat, read back as a new process would.
    static QList<qint64> savedIds()
    {
        CircleCache::resetInstance();
        TaskRun(CircleCache::instance().load()).wait();
        QList<qint64> out;
        for (const CircleMessage &m : CircleCache::instance().messagesFor(7).value_or(QList<CircleMessage>()))
            out << m.id;
        return out;
    }
};

} // namespace

TEST_F(CircleChatLoadingTest, TheServicesPageThenAFailedRefreshKeepsTheListAndTheSnackRetries)
{
    scriptDetail();
    const auto answer = scriptHeldPage(pageJson(dayOfMessages(110, 25), true));
    auto w = window();
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bodyView(), u"skeleton"_qs);
    answer->store(true);
    ASSERT_TRUE(loaded(*w, s));
    EXPECT_EQ(s->messageCount(), 25);
    EXPECT_TRUE(s->hasMore());
    w->settle(300);
    EXPECT_TRUE(s->atEnd());
    // One read mark for the load.
    EXPECT_TRUE(w->waitFor([&] { return service.requestCount(u"POST"_qs, u"/svc/api/social/circles/7/read"_qs) == 1; }));
    EXPECT_EQ(s->title(), u"Film Club"_qs);
    EXPECT_EQ(s->memberLine(), u"4 members"_qs);

    // A load that fails over the shown list keeps it and offers a retry.
    scriptDetail();
    scriptPage(QJsonObject{}, 0, 403);
    s->retry();
    ASSERT_TRUE(w->waitFor([&] { return snack() == u"error|Couldn't refresh this circle|Showing what this device saved. Tap to try again."_qs; }));
    EXPECT_EQ(s->messageCount(), 25);
    EXPECT_EQ(s->bodyView(), u"list"_qs);
    scriptDetail();
    scriptPage(pageJson(dayOfMessages(120, 20)));
    AppSnackMessenger::instance()->tap();
    ASSERT_TRUE(w->waitFor([&] { return s->messageCount() == 30; }));
    EXPECT_EQ(ids(*s).first(), 110);
    // Refreshes and reloads never post the read mark; loads do.
    EXPECT_TRUE(w->waitFor([&] { return service.requestCount(u"POST"_qs, u"/svc/api/social/circles/7/read"_qs) == 2; }));
    awayAndBack();
    ASSERT_TRUE(w->waitFor([&] { return pageReads() == 4; }));
    w->settle(300);
    EXPECT_EQ(service.requestCount(u"POST"_qs, u"/svc/api/social/circles/7/read"_qs), 2);
}

TEST_F(CircleChatLoadingTest, OpensAtOnceWithWhatTheDeviceSavedThenTheServicesPage)
{
    saveOnDevice(dayOfMessages(100, 30, 1));
    scriptDetail();
    const auto answer = scriptHeldPage(pageJson(dayOfMessages(120, 25)));
    auto w = window(1100, 700);
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(s);
    // Before the service answers: the saved messages, at the newest one.
    ASSERT_TRUE(w->waitFor([&] { return s->bodyView() == u"list"; }));
    EXPECT_EQ(pageReads(), 1);
    EXPECT_EQ(ids(*s).first(), 100);
    EXPECT_EQ(ids(*s).last(), 129);
    w->settle(300);
    EXPECT_TRUE(s->atEnd());
    QQuickItem *l = list(*w);
    EXPECT_GT(l->property("contentY").toDouble(), l->property("originY").toDouble() + 100);
    shot(*w, "circle_chat_from_device");

    EXPECT_EQ(ids(*s).last(), 129) << "nothing but what the device saved until the service answers";

    // The service's page replaces the range it covers; older saved ones stay.
    answer->store(true);
    ASSERT_TRUE(w->waitFor([&] { return ids(*s).last() == 144; }));
    EXPECT_EQ(ids(*s).first(), 100);
    EXPECT_EQ(s->messageCount(), 45);
    // The merged list is saved (the newest 40).
    ASSERT_TRUE(w->waitFor([&] { return CircleCache::instance().messagesFor(7).value_or(QList<CircleMessage>()).size() == 40; }));
    const QList<qint64> kept = savedIds();
    ASSERT_EQ(kept.size(), 40);
    EXPECT_EQ(kept.first(), 105);
    EXPECT_EQ(kept.last(), 144);
}

TEST_F(CircleChatLoadingTest, WhatTheDeviceSavedStaysWhenTheServiceFails)
{
    saveOnDevice(dayOfMessages(100, 8));
    scriptDetail();
    scriptPage(QJsonObject{}, 300, 403);
    auto w = window();
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitSnack(*w, u"error|Couldn't refresh this circle|Showing what this device saved. Tap to try again."_qs));
    EXPECT_EQ(s->bodyView(), u"list"_qs);
    EXPECT_EQ(ids(*s).size(), 8);
    // No read mark without a page.
    EXPECT_EQ(service.requestCount(u"POST"_qs, u"/svc/api/social/circles/7/read"_qs), 0);
    EXPECT_EQ(savedIds().size(), 8);
}

TEST_F(CircleChatLoadingTest, AnotherUsersSavedChatIsNeverShown)
{
    saveOnDevice(dayOfMessages(100, 8));
    signInAs(u"u-9"_qs, u"Someone Else"_qs);
    scriptDetail();
    const auto answer = scriptHeldPage(pageJson({}));
    auto w = window();
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(s);
    w->settle(500);
    EXPECT_EQ(s->bodyView(), u"skeleton"_qs);
    answer->store(true);
    ASSERT_TRUE(w->waitFor([&] { return s->bodyView() == u"empty"; }));
}

TEST_F(CircleChatLoadingTest, MistypedPageFailsAndNothingShownIsLost)
{
    scriptDetail();
    scriptPage(pageJson(dayOfMessages(100, 6)));
    auto w = window();
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(s && loaded(*w, s));
    // A list where the page object belongs, then a page whose items are a text.
    for (const QJsonValue &bad : {QJsonValue(QJsonArray{1, 2}), QJsonValue(QJsonObject{{u"items"_qs, u"nope"_qs}})}) {
        scriptDetail();
        scriptPage(bad);
        s->retry();
        ASSERT_TRUE(w->waitFor([&] { return snack().startsWith(u"error|Couldn't refresh this circle"_qs); }));
        EXPECT_EQ(s->messageCount(), 6);
        AppSnackMessenger::instance()->hideCurrent();
        ASSERT_TRUE(w->waitFor([&] { return snack().isEmpty(); }));
    }
}

TEST_F(CircleChatLoadingTest, NothingShownFailsThenRetryShowsTheSkeletonAndTheList)
{
    scriptDetail(detailJson(), 0);
    scriptPage(QJsonObject{}, 0, 403);
    auto w = window(900, 700);
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(w->waitFor([&] { return s->bodyView() == u"failed"; }));
    w->settle(300);
    EXPECT_EQ(textOf(*w, "noticeHeading"), u"Couldn't open this circle"_qs);
    shot(*w, "circle_chat_failed");

    const auto answer = scriptHeldPage(pageJson({}));
    ASSERT_TRUE(w->click(u"chatRetry"_qs));
    EXPECT_EQ(s->bodyView(), u"skeleton"_qs);
    shot(*w, "circle_chat_skeleton");
    answer->store(true);
    ASSERT_TRUE(w->waitFor([&] { return s->bodyView() == u"empty"; }));
    w->settle(300);
    EXPECT_EQ(textOf(*w, "noticeHeading"), u"The room is yours"_qs);
    shot(*w, "circle_chat_empty");
}

TEST_F(CircleChatLoadingTest, ReturningToTheAppCatchesUpOnlyWhenTheChatIsInFront)
{
    scriptDetail();
    QJsonArray items = dayOfMessages(100, 20);
    scriptPage(pageJson(items));
    auto w = window();
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(loaded(*w, s));
    EXPECT_EQ(pageReads(), 1);

    // The second member writes; the chat learns of it when the user comes back
    // (within 120 seconds of the last read: the read is fresh).
    items.append(messageJson(200, u"u-2"_qs, u"you there?"_qs, localAt(20, 0)));
    scriptPage(pageJson(items));
    w->settle(200);
    EXPECT_EQ(s->messageCount(), 20);
    awayAndBack();
    ASSERT_TRUE(w->waitFor([&] { return s->messageCount() == 21; }));
    EXPECT_EQ(bodies(*s).last(), u"you there?"_qs);

    // A page pushed over the chat: no read on return.
    QQuickItem *over = nav::pushUrl(w->rootNavigator(),
                                    QUrl(u"qrc:/qt/qml/Quorvane/features/circle/CirclesScreen.qml"_qs));
    ASSERT_TRUE(over);
    w->idle();
    const int before = pageReads();
    awayAndBack();
    w->settle(500);
    EXPECT_EQ(pageReads(), before);
    EXPECT_FALSE(s->isCurrentRoute());
    nav::pop(w->rootNavigator());
    w->idle();
    EXPECT_TRUE(s->isCurrentRoute());
}

TEST_F(CircleChatLoadingTest, ReturningScrollsToTheNewestOnlyWithin120Pixels)
{
    scriptDetail();
    QJsonArray items = dayOfMessages(100, 40);
    scriptPage(pageJson(items));
    auto w = window(1100, 700);
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(loaded(*w, s));
    w->settle(300);

    for (const auto &[fromEnd, follows] : {std::pair{119.0, true}, std::pair{120.0, false}, std::pair{400.0, false}}) {
        scrollFromEnd(*w, fromEnd);
        EXPECT_EQ(s->atEnd(), follows) << fromEnd;
        items.append(messageJson(300 + int(fromEnd), u"u-2"_qs, u"new"_qs, localAt(21, 0)));
        scriptPage(pageJson(items));
        const int count = s->messageCount();
        awayAndBack();
        ASSERT_TRUE(w->waitFor([&] { return s->messageCount() == count + 1; }));
        w->settle(300);
        EXPECT_EQ(s->atEnd(), follows) << fromEnd;
    }
}

TEST_F(CircleChatLoadingTest, AnOlderPageArrivingLastIsDropped)
{
    scriptDetail();
    QJsonArray items = dayOfMessages(100, 10);
    scriptPage(pageJson(items));
    auto w = window();
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(loaded(*w, s));

    // A slow refresh on return answers with the page as it was before the
    // user's own message; the reload after the send answers first with it.
    scriptPage(pageJson(items), 1500);
    awayAndBack();
    ASSERT_TRUE(service.waitForRequests(2, u"GET"_qs, kChatPath));
    QJsonArray withMine = items;
    withMine.append(messageJson(500, u"u-1"_qs, u"mine"_qs, localAt(22, 0)));
    service.script(u"POST"_qs, kChatPath, ScriptedResponse::json(201, QJsonObject{{u"id"_qs, 500}}));
    scriptPage(pageJson(withMine));
    s->setComposerText(u"mine"_qs);
    s->send();
    ASSERT_TRUE(w->waitFor([&] { return s->messageCount() == 11 && !s->sending(); }));
    // The slow answer lands afterwards and is dropped.
    ASSERT_TRUE(w->waitFor([&] { return pageReads() == 3; }));
    w->settle(2000);
    EXPECT_EQ(bodies(*s).last(), u"mine"_qs);
    EXPECT_EQ(s->messageCount(), 11);
}

TEST_F(CircleChatLoadingTest, EarlierPagesBackOnceKeepingTheViewStill)
{
    scriptDetail();
    const QJsonArray latest = dayOfMessages(200, 30);
    scriptPage(pageJson(latest, true));
    auto w = window(1100, 700);
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(loaded(*w, s));
    w->settle(300);
    QQuickItem *l = list(*w);
    l->setProperty("contentY", l->property("originY").toDouble());
    w->settle(200);
    ASSERT_TRUE(w->visibleItem(u"earlierButton"_qs));

    // The earlier page overlaps two shown messages and comes from an older day.
    QJsonArray older = dayOfMessages(170, 30, 3);
    older.append(latest[0]);
    older.append(latest[1]);
    service.script(u"GET"_qs, kChatPath, ScriptedResponse::json(200, pageJson(older, false)).withDelay(600));
    // The first shown message's place on screen.
    const auto firstBubbleY = [&] {
        for (QQuickItem *b : w->findAll(u"circleChatBubble"_qs))
            if (b->isVisible() && b->property("messageId").toLongLong() == 200)
                return b->mapToScene(QPointF()).y();
        return -1.0;
    };
    const double before = firstBubbleY();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(w->click(u"earlierButton"_qs));
    s->earlier();
    EXPECT_TRUE(s->loadingEarlier());
    EXPECT_EQ(textOf(*w, "earlierLabel"), u"Loading…"_qs);
    ASSERT_TRUE(w->waitFor([&] { return !s->loadingEarlier(); }));
    // The list puts the view back after its next frame, which a loaded
    // machine can be slow to draw.
    w->waitFor([&] {
        w->settle(50);
        return std::abs(firstBubbleY() - before) <= 1.0;
    });
    EXPECT_EQ(service.requests(u"GET"_qs, kChatPath).size(), 2);
    EXPECT_EQ(service.requests(u"GET"_qs, kChatPath).last().target, QByteArray("/svc/api/social/circles/7/messages?before=200"));
    EXPECT_EQ(s->messageCount(), 60);
    EXPECT_EQ(ids(*s).first(), 170);
    EXPECT_FALSE(s->hasMore());
    EXPECT_TRUE(s->pagedBack());
    EXPECT_NEAR(firstBubbleY(), before, 1.0);
    // Every read of the chat is fresh: none of its pages is kept for reuse.
    EXPECT_EQ(api().reuseCount(), 0);

    // A refresh keeps the paged-back messages and their has-more.
    scriptPage(pageJson(latest, true));
    awayAndBack();
    ASSERT_TRUE(w->waitFor([&] { return pageReads() == 3; }));
    w->settle(300);
    EXPECT_EQ(s->messageCount(), 60);
    EXPECT_FALSE(s->hasMore());

}

TEST_F(CircleChatLoadingTest, EarlierFailureSaysSo)
{
    scriptDetail();
    scriptPage(pageJson(dayOfMessages(200, 5), true));
    auto w = window();
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(loaded(*w, s));
    scriptPage(QJsonObject{}, 0, 403);
    s->earlier();
    EXPECT_TRUE(waitSnack(*w, u"error|Couldn't load earlier messages|Check your connection and try again."_qs));
    EXPECT_FALSE(s->loadingEarlier());
    EXPECT_EQ(s->messageCount(), 5);
}

TEST_F(CircleChatLoadingTest, ALoadAfterTheScreenClosedChangesNothing)
{
    // Held long enough that the push and pop transitions end first on a
    // loaded machine.
    scriptDetail(detailJson(), 4000);
    scriptPage(pageJson(dayOfMessages(200, 5)), 4000);
    auto w = window();
    QPointer<QQuickItem> page = openChat(*w);
    ASSERT_TRUE(page);
    nav::pop(w->rootNavigator());
    w->idle();
    ASSERT_TRUE(w->waitFor([&] { return page.isNull(); }));
    ASSERT_TRUE(service.waitForRequests(1, u"GET"_qs, kChatPath));
    w->settle(4500);
    // Nothing was merged or marked read after the screen went.
    EXPECT_EQ(service.requestCount(u"POST"_qs, u"/svc/api/social/circles/7/read"_qs), 0);
}
