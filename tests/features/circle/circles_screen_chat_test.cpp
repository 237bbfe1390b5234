// The inbox with its chat against the sample service, signed in as the demo
// account: in a wide window the embedded chat's read mark clears the row's
// badge and leaving from the chat's settings drops the selection and the row
// without leaving the inbox; in a narrow window leaving pops the pushed chat
// and the inbox loads again. Refusals of the service's own rules (a refused
// reaction while a delete goes through; a member removed meanwhile) show
// their texts and lose nothing else.
#include "circle_view_support.h"

#include "circle_cache.h"
#include "circle_chat_screen_state.h"
#include "circle_unread.h"
#include "second_member.h"
#include "social_routes.h"

#include <QtCore/QJsonDocument>

using namespace qv;
using namespace qvtest;

// Its own namespace: the area's tests are compiled together.
namespace inbox_chat_test {

const QString kCirclesPath = u"/svc/api/social/circles"_qs;
const QString kUnreadPath = u"/svc/api/social/unread"_qs;

QString readPath(qint64 id) { return u"/svc/api/social/circles/%1/read"_qs.arg(id); }
QString leavePath(qint64 id) { return u"/svc/api/social/circles/%1/leave"_qs.arg(id); }
QString rowKey(qint64 id) { return u"circle:"_qs + QString::number(id); }

class CirclesChatTest : public CircleViewFixture {
protected:
    CirclesScreenState *openInbox(ShellWindow &w)
    {
        CirclesScreenState *s = inbox(push(w, "CirclesScreen.qml"));
        if (!s || !w.waitFor([&] { return s->phase() == u"list"; })) {
            ADD_FAILURE() << "the inbox did not load";
            return nullptr;
        }
        w.settle(300);
        return s;
    }
    QQuickItem *row(ShellWindow &w, qint64 id) { return w.visibleItem(u"inboxRow:"_qs + rowKey(id)); }
    static bool lists(const CirclesScreenState &s, qint64 id)
    {
        for (const ValueRowsModel::Entry &e : s.rows()->entries())
            if (e.key == rowKey(id))
                return true;
        return false;
    }
    static bool cached(qint64 id)
    {
        for (const CircleListItem &c : CircleCache::instance().inbox().value_or(QList<CircleListItem>()))
            if (c.id == id)
                return true;
        return CircleCache::instance().messagesFor(id).has_value();
    }
    // The chat on screen (embedded or pushed) once its list and detail are in.
    CircleChatScreenState *chatLoaded(ShellWindow &w, qint64 id)
    {
        CircleChatScreenState *s = nullptr;
        const bool in = w.waitFor([&] {
            QQuickItem *chat = w.visibleItem(u"circleChatScreen"_qs);
            s = chat ? chat->property("chatState").value<CircleChatScreenState *>() : nullptr;
            return s && s->circleId() == id && s->bodyView() == u"list" && s->detailLoaded();
        });
        if (!in) {
            ADD_FAILURE() << "chat " << id << " did not load";
            return nullptr;
        }
        w.settle(300);
        return s;
    }
    // Opens the chat's settings from its header and leaves from the sheet.
    bool leaveFromSettings(ShellWindow &w)
    {
        if (!w.click(u"chatSettings"_qs) || !w.waitFor([&] { return w.visibleItem(u"circleSettingsLeave"_qs) != nullptr; }))
            return false;
        w.settle(250);
        return w.click(u"circleSettingsLeave"_qs);
    }
    static void confirmDialog(ShellWindow &w)
    {
        ASSERT_TRUE(w.waitFor([&] { return AppDialogs::instance()->active(); }));
        AppDialogs::instance()->choose(AppDialogs::instance()->buttons().size() - 1);
    }
    // The shown message (a copy), or none.
    static std::optional<CircleMessage> message(const CircleChatScreenState &s, qint64 id)
    {
        for (const CircleMessage &m : s.messages().value_or(QList<CircleMessage>()))
            if (m.id == id)
                return m;
        return std::nullopt;
    }
    // The id of the shown message with that body; 0 for none.
    static qint64 withBody(const CircleChatScreenState &s, const QString &body)
    {
        for (const CircleMessage &m : s.messages().value_or(QList<CircleMessage>()))
            if (m.body == body)
                return m.id;
        return 0;
    }
    static QList<qint64> ids(const CircleChatScreenState &s)
    {
        QList<qint64> out;
        for (const CircleMessage &m : s.messages().value_or(QList<CircleMessage>()))
            out << m.id;
        return out;
    }
    int requests(const QString &method, const QString &path) const { return service.requestCount(method, path); }
};

} // namespace inbox_chat_test

using inbox_chat_test::CirclesChatTest;

TEST_F(CirclesChatTest, WideReadMarkClearsTheBadgeThenLeavingKeepsTheInboxPage)
{
    signInDemo();
    auto w = window(1400);
    ASSERT_TRUE(DesktopShell::instance().wide());
    CirclesScreenState *s = openInbox(*w);
    ASSERT_TRUE(s);
    EXPECT_EQ(textIn(row(*w, kFilmClub), u"inboxBadgeText"_qs), u"3"_qs);
    const int loads = requests(u"GET"_qs, inbox_chat_test::kCirclesPath);
    const int totals = requests(u"GET"_qs, inbox_chat_test::kUnreadPath);

    // The chat in the right pane marks itself read; only then are the total
    // and the inbox read again, and the badge goes.
    ASSERT_TRUE(clickItem(*w, row(*w, kFilmClub)));
    CircleChatScreenState *chat = chatLoaded(*w, kFilmClub);
    ASSERT_TRUE(chat && chat->embedded());
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, inbox_chat_test::readPath(kFilmClub)));
    ASSERT_TRUE(service.waitForRequests(totals + 1, u"GET"_qs, inbox_chat_test::kUnreadPath));
    ASSERT_TRUE(service.waitForRequests(loads + 1, u"GET"_qs, inbox_chat_test::kCirclesPath));
    EXPECT_EQ(requests(u"GET"_qs, inbox_chat_test::kUnreadPath), totals + 1);
    const QDateTime marked = service.requests(u"POST"_qs, inbox_chat_test::readPath(kFilmClub)).first().receivedAt;
    EXPECT_GE(service.requests(u"GET"_qs, inbox_chat_test::kUnreadPath).last().receivedAt, marked);
    EXPECT_GE(service.requests(u"GET"_qs, inbox_chat_test::kCirclesPath).last().receivedAt, marked);
    ASSERT_TRUE(w->waitFor([&] { return textIn(row(*w, kFilmClub), u"inboxBadgeText"_qs) == u"<hidden>"; }));
    // The total is the service's after the mark: the rows' counts add up to it.
    qint64 total = 0;
    for (const CircleListItem &c : s->circles().value_or(QList<CircleListItem>()))
        total += c.unread;
    EXPECT_TRUE(w->waitFor([&] { return CircleUnread::instance().count() == total; })) << CircleUnread::instance().count();
    EXPECT_EQ(s->selectedId(), kFilmClub);
    shot(*w, "circles_wide_read");

    // Leaving from the chat's settings: the sheet's call goes once, the pane
    // empties, the inbox page stays and reads the service again, without the
    // circle, and the device forgets it.
    const int before = requests(u"GET"_qs, inbox_chat_test::kCirclesPath);
    ASSERT_TRUE(leaveFromSettings(*w));
    ASSERT_TRUE(w->waitFor([&] { return !s->hasSelection(); }));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"circleChatScreen"_qs) == nullptr; }));
    EXPECT_EQ(requests(u"POST"_qs, inbox_chat_test::leavePath(kFilmClub)), 1);
    EXPECT_EQ(topPage(*w), u"circlesScreen"_qs);
    EXPECT_TRUE(shows(*w, "noCircleSelected"));
    EXPECT_FALSE(lists(*s, kFilmClub));
    ASSERT_TRUE(service.waitForRequests(before + 1, u"GET"_qs, inbox_chat_test::kCirclesPath));
    ASSERT_TRUE(w->waitFor([&] { return !s->refreshing() && s->circles() && !s->circles()->isEmpty(); }));
    w->settle(300);
    EXPECT_FALSE(lists(*s, kFilmClub));
    EXPECT_TRUE(lists(*s, kRensParty));
    EXPECT_FALSE(row(*w, kFilmClub));
    EXPECT_TRUE(w->waitFor([&] { return !cached(kFilmClub); }));
    EXPECT_TRUE(w->rootNavigator()->property("depth").toInt() >= 1);
    shot(*w, "circles_wide_left");

    // Another circle still opens into the pane.
    ASSERT_TRUE(clickItem(*w, row(*w, kRensParty)));
    EXPECT_TRUE(chatLoaded(*w, kRensParty));
}

TEST_F(CirclesChatTest, NarrowLeavingPopsTheChatAndTheInboxLoadsAgain)
{
    signInDemo();
    auto w = window(800);
    ASSERT_FALSE(DesktopShell::instance().wide());
    CirclesScreenState *s = openInbox(*w);
    ASSERT_TRUE(s);
    const int depth = w->rootNavigator()->property("depth").toInt();
    ASSERT_TRUE(clickItem(*w, row(*w, kRensParty)));
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"circleChatScreen"; }));
    CircleChatScreenState *chat = chatLoaded(*w, kRensParty);
    ASSERT_TRUE(chat && !chat->embedded());
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, inbox_chat_test::readPath(kRensParty)));
    w->settle(200);
    const int loads = requests(u"GET"_qs, inbox_chat_test::kCirclesPath);

    ASSERT_TRUE(leaveFromSettings(*w));
    ASSERT_TRUE(w->waitFor([&] { return topPage(*w) == u"circlesScreen"; }));
    EXPECT_EQ(w->rootNavigator()->property("depth").toInt(), depth);
    EXPECT_EQ(requests(u"POST"_qs, inbox_chat_test::leavePath(kRensParty)), 1);
    ASSERT_TRUE(service.waitForRequests(loads + 1, u"GET"_qs, inbox_chat_test::kCirclesPath));
    ASSERT_TRUE(w->waitFor([&] { return !lists(*s, kRensParty); }));
    EXPECT_TRUE(lists(*s, kFilmClub));
    EXPECT_TRUE(w->waitFor([&] { return !cached(kRensParty); }));
    shot(*w, "circles_narrow_left");
}

// The demo account owns Film Club: it may delete the second member's line
// but edits only its own. A reaction the service refuses while a delete goes
// through: the reaction's message comes back as it was, the deleted one stays
// gone, everything else stays.
TEST_F(CirclesChatTest, ARefusedReactionWhileTheOwnerDeletesAnothersLine)
{
    signInDemo();
    SecondMember ren(service);
    ASSERT_TRUE(ren.signIn());
    ASSERT_EQ(ren.post(kFilmClub, u"Ren's first"_qs).status, 200);
    ASSERT_EQ(ren.post(kFilmClub, u"Ren's second"_qs).status, 200);
    auto w = window(800);
    CirclesScreenState *s = openInbox(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(clickItem(*w, row(*w, kFilmClub)));
    CircleChatScreenState *chat = chatLoaded(*w, kFilmClub);
    ASSERT_TRUE(chat);
    const QList<qint64> shown = ids(*chat);
    const qint64 first = withBody(*chat, u"Ren's first"_qs);
    const qint64 second = withBody(*chat, u"Ren's second"_qs);
    ASSERT_TRUE(first > 0 && second > 0);

    // What the owner is offered on another's line: delete, no edit.
    ASSERT_TRUE(chat->offerFor(second));
    EXPECT_TRUE(chat->offerFor(second)->canDelete);
    EXPECT_FALSE(chat->offerFor(second)->canEdit);

    const QString react = u"/api/social/messages/%1/react"_qs.arg(first);
    setSocialFailure(service, u"POST"_qs, react, 403, false, u"Not now"_qs);
    setSocialDelay(service, react, 500);
    const QList<MessageReaction> kept = message(*chat, first)->reactions;
    chat->carryOut(first, u"❤️"_qs);
    ASSERT_FALSE(message(*chat, first)->reactions.isEmpty());
    chat->carryOut(second, u"delete"_qs);
    confirmDialog(*w);
    ASSERT_TRUE(w->waitFor([&] { return !message(*chat, second); }));
    EXPECT_TRUE(waitSnack(*w, u"error|That reaction didn't stick|Check your connection and try again."_qs));
    ASSERT_TRUE(message(*chat, first));
    EXPECT_EQ(message(*chat, first)->reactions, kept);
    QList<qint64> expected = shown;
    expected.removeAll(second);
    EXPECT_EQ(ids(*chat), expected);
    EXPECT_EQ(requests(u"DELETE"_qs, u"/svc/api/social/messages/%1"_qs.arg(second)), 1);
    EXPECT_EQ(service.requests(u"POST"_qs, u"/svc"_qs + react).first().json(),
              QJsonValue(QJsonObject{{u"emoji"_qs, u"❤️"_qs}, {u"on"_qs, true}}));

    // The service agrees: the line is gone and no heart was stored.
    setSocialFailure(service, u"POST"_qs, react, 0);
    setSocialDelay(service, react, 0);
    SecondMember::Reply page = ren.request("GET", u"/api/social/circles/%1/messages"_qs.arg(kFilmClub));
    ASSERT_EQ(page.status, 200);
    QList<qint64> stored;
    for (const QJsonValue &m : page.json.toObject().value(u"items").toArray()) {
        stored << m.toObject().value(u"id").toInteger();
        if (m.toObject().value(u"id").toInteger() == first)
            EXPECT_TRUE(m.toObject().value(u"reactions").toArray().isEmpty());
    }
    EXPECT_FALSE(stored.contains(second));
    EXPECT_TRUE(stored.contains(first));
    shot(*w, "circle_chat_refused_reaction");
}

// A member removed while the chat is open: the service refuses each change
// of their own lines with 403; each shows its text and the chat keeps what
// it showed (the edited line its words, the draft typed before the edit).
TEST_F(CirclesChatTest, RemovedMeanwhileEveryChangeIsRefusedAndNothingIsLost)
{
    signInDemo();
    auto w = window(800);
    CirclesScreenState *s = openInbox(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(clickItem(*w, row(*w, kRensParty)));
    CircleChatScreenState *chat = chatLoaded(*w, kRensParty);
    ASSERT_TRUE(chat);
    chat->setComposerText(u"My line"_qs);
    const int count = int(ids(*chat).size());
    chat->send();
    ASSERT_TRUE(w->waitFor([&] { return int(ids(*chat).size()) == count + 1 && !chat->sending(); }));
    const qint64 mine = withBody(*chat, u"My line"_qs);
    ASSERT_GT(mine, 0);
    // The line of another member: neither edit nor delete for a member.
    qint64 others = 0;
    for (const CircleMessage &m : *chat->messages())
        if (!m.isSystem() && m.userId != QString::fromLatin1(kDemoUser))
            others = m.id;
    ASSERT_GT(others, 0);
    ASSERT_TRUE(chat->offerFor(others));
    EXPECT_FALSE(chat->offerFor(others)->canDelete);
    EXPECT_FALSE(chat->offerFor(others)->canEdit);

    SecondMember ren(service);
    ASSERT_TRUE(ren.signIn());
    ASSERT_EQ(ren.request("DELETE", u"/api/social/circles/%1/members/%2"_qs.arg(kRensParty).arg(QString::fromLatin1(kDemoUser))).status,
              200);
    const QList<qint64> shown = ids(*chat);

    // The edit: refused, the line keeps its words, the edit mode stays with the text.
    chat->setComposerText(u"draft"_qs);
    chat->composeEdit(mine);
    chat->setComposerText(u"My line, edited"_qs);
    chat->send();
    EXPECT_TRUE(waitSnack(*w, u"error|That edit didn't save|The message keeps what it said."_qs));
    ASSERT_TRUE(message(*chat, mine)) << ids(*chat).size();
    EXPECT_EQ(message(*chat, mine)->body, u"My line"_qs) << message(*chat, mine)->kind.toStdString();
    EXPECT_EQ(chat->composerMode(), u"edit"_qs);
    EXPECT_EQ(chat->composerText(), u"My line, edited"_qs);
    EXPECT_FALSE(chat->sending());
    chat->cancelComposerMode();
    EXPECT_EQ(chat->composerText(), u"draft"_qs);

    // The delete and a reaction: refused, the line stays as it was.
    chat->carryOut(mine, u"delete"_qs);
    confirmDialog(*w);
    EXPECT_TRUE(waitSnack(*w, u"error|That didn't delete|Check your connection and try again."_qs));
    chat->carryOut(mine, u"🔥"_qs);
    EXPECT_TRUE(waitSnack(*w, u"error|That reaction didn't stick|Check your connection and try again."_qs));
    EXPECT_EQ(ids(*chat), shown);
    EXPECT_TRUE(message(*chat, mine)->reactions.isEmpty());
    EXPECT_EQ(requests(u"PATCH"_qs, u"/svc/api/social/messages/%1"_qs.arg(mine)), 1);
    EXPECT_EQ(requests(u"DELETE"_qs, u"/svc/api/social/messages/%1"_qs.arg(mine)), 1);
    EXPECT_EQ(requests(u"POST"_qs, u"/svc/api/social/messages/%1/react"_qs.arg(mine)), 1);
}
