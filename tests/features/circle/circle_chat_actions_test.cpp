// The chat's actions against the test service: what the actions sheet
// offers per message and viewer, sending (blanks, twice, failures, typing
// that comes while a send runs), editing with the draft kept aside,
// reactions and votes (a refusal restores only that message), deleting,
// composer modes and emoji.
#include "circle_chat_test_support.h"

using namespace qv;
using namespace qvtest;

namespace {

const QString kPoll = u"poll"_qs;

// A negative myVote means the viewer has not voted. totalVotes is summed from the votes, so the
// two can't disagree: the default {1, 2, 0} gives 3.
QJsonObject pollJson(int myVote = -1, QList<int> votes = {1, 2, 0})
{
    QJsonArray options;
    int total = 0;
    for (int i = 0; i < votes.size(); ++i) {
        options.append(QJsonObject{{u"label"_qs, QStringLiteral("Option %1").arg(i)}, {u"votes"_qs, votes[i]}});
        total += votes[i];
    }
    QJsonObject p{{u"question"_qs, u"Friday?"_qs}, {u"options"_qs, options}, {u"totalVotes"_qs, total}};
    // No vote goes out as an explicit null, so the key is present in each poll.
    p.insert(u"myVote"_qs, myVote < 0 ? QJsonValue() : QJsonValue(myVote));
    return p;
}

QJsonObject refJson() { return {{u"type"_qs, u"content"_qs}, {u"id"_qs, 12}, {u"title"_qs, u"Dune"_qs}}; }

// 1 other's text, 2 own text, 3 own poll without text, 4 own poll with
// text, 5 own share with text, 6 own share alone, 7 system, 8 other's poll.
QJsonArray mixedMessages()
{
    QJsonArray a;
    // Two reactions, of which only 🔥 is the viewer's own. The offers for this message must
    // therefore list 🔥 and leave out 😂.
    a.append(messageJson(1, u"u-2"_qs, u"hello"_qs, localAt(9, 0),
                         {{u"reactions"_qs, QJsonArray{QJsonObject{{u"emoji"_qs, u"🔥"_qs}, {u"count"_qs, 2}, {u"mine"_qs, true}},
                                                        QJsonObject{{u"emoji"_qs, u"😂"_qs}, {u"count"_qs, 1}, {u"mine"_qs, false}}}}}));
    a.append(messageJson(2, u"u-1"_qs, u"mine"_qs, localAt(9, 1)));
    a.append(messageJson(3, u"u-1"_qs, QString(), localAt(9, 2), {{kPoll, pollJson()}}));
    a.append(messageJson(4, u"u-1"_qs, u"vote!"_qs, localAt(9, 3), {{kPoll, pollJson()}}));
    a.append(messageJson(5, u"u-1"_qs, u"watch this"_qs, localAt(9, 4), {{u"ref"_qs, refJson()}}));
    a.append(messageJson(6, u"u-1"_qs, QString(), localAt(9, 5), {{u"ref"_qs, refJson()}}));
    a.append(messageJson(7, u"u-3"_qs, QString(), localAt(9, 6),
                         {{u"kind"_qs, u"system"_qs}, {u"system"_qs, QJsonObject{{u"event"_qs, u"joined"_qs}, {u"actor"_qs, u"Nora"_qs}}}}));
    // The one poll here with a vote already cast: option 1, counted in the total of 3. The voting
    // test starts from this state.
    a.append(messageJson(8, u"u-2"_qs, QString(), localAt(9, 7), {{kPoll, pollJson(1)}}));
    return a;
}

class CircleChatActionsTest : public CircleChatFixture {
protected:
    // Scripts the details and the page before the chat opens, so its first load finds both.
    // Messages and details are waited for separately, because what a message offers depends on the
    // owner flag in the details. On a timeout it records a failure and returns null, so callers
    // assert the result before using it.
    CircleChatScreenState *openLoaded(ShellWindow &w, bool owner = false, const QJsonArray &items = mixedMessages())
    {
        scriptDetail(detailJson(owner));
        scriptPage(pageJson(items));
        CircleChatScreenState *s = stateOf(openChat(w));
        if (!s || !loaded(w, s) || !w.waitFor([&] { return s->detailLoaded(); })) {
            ADD_FAILURE() << "chat did not load";
            return nullptr;
        }
        return s;
    }
    // Flattens an offer into one string so that a table row can state it whole. Reply is there
    // whenever there is an offer at all, the other actions follow in a fixed order, and the
    // viewer's own reactions come last in brackets, as in "Reply Copy [🔥]".
    static QString offer(const CircleChatScreenState &s, qint64 id)
    {
        const auto o = s.offerFor(id);
        if (!o)
            return u"none"_qs;
        return u"Reply"_qs + (o->canEdit ? u" Edit"_qs : QString()) + (o->canCopy ? u" Copy"_qs : QString())
               + (o->canDelete ? u" Delete"_qs : QString()) + (o->reacted.isEmpty() ? QString() : u" ["_qs + o->reacted.join(u',') + u']');
    }
    // Points into the state's own list, so the tests look a message up anew for each check instead
    // of keeping the pointer across a change. Null means the id is no longer listed, which is how
    // a finished deletion is recognised.
    static const CircleMessage *message(const CircleChatScreenState &s, qint64 id)
    {
        for (const CircleMessage &m : *s.messages())
            if (m.id == id)
                return &m;
        return nullptr;
    }
};

} // namespace

// The owner column differs only for 1 and 8, other people's messages, which gain Delete. Edit
// needs an own message with text and no poll: 2 and 5 have it, while 4 has text beside a poll and
// gets only Copy.
TEST_F(CircleChatActionsTest, WhatEachMessageOffersByViewer)
{
    struct Case {
        qint64 id;
        const char *member;
        const char *owner;
    };
    const QList<Case> cases{
        {1, "Reply Copy [🔥]", "Reply Copy Delete [🔥]"},
        {2, "Reply Edit Copy Delete", "Reply Edit Copy Delete"},
        {3, "Reply Delete", "Reply Delete"},
        {4, "Reply Copy Delete", "Reply Copy Delete"},
        {5, "Reply Edit Copy Delete", "Reply Edit Copy Delete"},
        {6, "Reply Delete", "Reply Delete"},
        {7, "none", "none"},
        {8, "Reply", "Reply Delete"},
    };
    // Each viewer gets a fresh window, since the owner flag is read from the details scripted
    // before the chat opens.
    for (bool owner : {false, true}) {
        auto w = window();
        CircleChatScreenState *s = openLoaded(*w, owner);
        ASSERT_TRUE(s);
        for (const Case &c : cases)
            EXPECT_EQ(offer(*s, c.id), QString::fromUtf8(owner ? c.owner : c.member)) << c.id << " owner " << owner;
    }
}

TEST_F(CircleChatActionsTest, NobodySignedInOwnsNoMessage)
{
    auto w = window();
    CircleChatScreenState *s = openLoaded(*w);
    ASSERT_TRUE(s);
    // Signed out only after the chat has loaded, so the same messages are judged again without a
    // user. Message 2 loses Edit and Delete but can still be copied; message 3 has no text and
    // keeps only Reply.
    TaskRun(AuthService::instance().signOut()).wait();
    EXPECT_EQ(offer(*s, 2), u"Reply Copy"_qs);
    EXPECT_EQ(offer(*s, 3), u"Reply"_qs);
}

TEST_F(CircleChatActionsTest, SendingBlanksTwiceFailuresAndTypingMeanwhile)
{
    auto w = window();
    CircleChatScreenState *s = openLoaded(*w);
    ASSERT_TRUE(s);
    // The baseline for the counts below, which are compared relative to it.
    const int posts = [&] { return service.requestCount(u"POST"_qs, kChatPath); }();

    // Blanks: nothing.
    s->setComposerText(u"  \n "_qs);
    s->send();
    // Leaves time for a request sent by mistake to arrive before the count is read.
    w->settle(200);
    EXPECT_EQ(service.requestCount(u"POST"_qs, kChatPath), posts);
    EXPECT_FALSE(s->sending());

    // A failed send keeps the text and the reply target.
    s->composeReply(1);
    s->setComposerText(u"see you"_qs);
    service.script(u"POST"_qs, kChatPath, ScriptedResponse::error(403));
    s->send();
    // The flag is set within send() itself, before any answer, which is what lets a second call be
    // turned away.
    EXPECT_TRUE(s->sending());
    EXPECT_TRUE(waitSnack(*w, u"error|That didn't send|Your message is still in the box — try again."_qs));
    EXPECT_FALSE(s->sending());
    EXPECT_EQ(s->composerText(), u"see you"_qs);
    EXPECT_EQ(s->composerMode(), u"reply"_qs);

    // A send that takes its time: a second send does nothing, typing goes on,
    // and only the text that was sent leaves the field.
    // The answer is held until the typing is done.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Held by a flag instead of a fixed delay, so the second send and the typing are sure to fall
    // within the first send, however slow the machine.
    service.script(u"POST"_qs, kChatPath, ScriptedResponse::json(201, QJsonObject{}).withHold(answered));
    QJsonArray after = mixedMessages();
    after.append(messageJson(9, u"u-1"_qs, u"see you"_qs, localAt(10, 0),
                             {{u"replyTo"_qs, QJsonObject{{u"id"_qs, 1}, {u"author"_qs, u"Tomas Reel"_qs}, {u"excerpt"_qs, u"hello"_qs}}}}));
    // The send is answered with an empty object, so the ninth message and its quote are served by
    // this page. It is scripted before the send so that a reload after the answer finds it.
    scriptPage(pageJson(after));
    s->send();
    s->send();
    shot(*w, "circle_chat_composer_sending");
    s->setComposerText(u"see you at 8"_qs);
    EXPECT_TRUE(s->sending());
    *answered = true;
    ASSERT_TRUE(w->waitFor([&] { return !s->sending() && s->messageCount() == 9; }));
    // Two more than at the start: the refused send and the held one. The blanks and the second
    // send() added nothing.
    EXPECT_EQ(service.requestCount(u"POST"_qs, kChatPath), posts + 2);
    const auto sent = service.requests(u"POST"_qs, kChatPath).last();
    // replyToId shows that the reply target outlived the failed attempt.
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(),
              (QJsonObject{{u"body"_qs, u"see you"_qs}, {u"replyToId"_qs, 1}}));
    // "see you" is cut from the front of "see you at 8", and the rest stays untrimmed, leading
    // space included.
    EXPECT_EQ(s->composerText(), u" at 8"_qs);
    EXPECT_EQ(s->composerMode(), QString());
    // The reply's quote shows once the list has laid the new row out.
    EXPECT_TRUE(w->waitFor([&] { return w->visibleItem(u"circleChatQuote"_qs) != nullptr; }));
}

TEST_F(CircleChatActionsTest, EditKeepsTheDraftAsideAndSavesInPlace)
{
    auto w = window();
    CircleChatScreenState *s = openLoaded(*w);
    ASSERT_TRUE(s);
    s->setComposerText(u"half a thought"_qs);
    // Puts the message's text in the field and sets the draft aside; both ways out of edit mode,
    // cancelling and saving, must bring that draft back.
    s->composeEdit(2);
    EXPECT_EQ(s->composerText(), u"mine"_qs);
    EXPECT_EQ(s->composerMode(), u"edit"_qs);
    EXPECT_EQ(s->composerHint(), u"Edit message"_qs);
    EXPECT_EQ(s->sendLabel(), u"Save edit"_qs);
    shot(*w, "circle_chat_composer_editing");
    // Cancelling brings the draft back.
    s->cancelComposerMode();
    EXPECT_EQ(s->composerText(), u"half a thought"_qs);
    EXPECT_EQ(s->composerMode(), QString());

    // A refused edit keeps edit mode and its text.
    s->composeEdit(2);
    s->setComposerText(u"mine, edited"_qs);
    service.script(u"PATCH"_qs, u"/svc/api/social/messages/2"_qs, ScriptedResponse::error(403));
    s->send();
    EXPECT_TRUE(waitSnack(*w, u"error|That edit didn't save|The message keeps what it said."_qs));
    EXPECT_EQ(s->composerMode(), u"edit"_qs);
    EXPECT_EQ(s->composerText(), u"mine, edited"_qs);
    // The list is not changed ahead of the answer, so a refused edit leaves the old body showing.
    EXPECT_EQ(message(*s, 2)->body, u"mine"_qs);

    // Saved: the message changes where it is, the draft comes back.
    service.script(u"PATCH"_qs, u"/svc/api/social/messages/2"_qs,
                   ScriptedResponse::json(200, QJsonObject{{u"editedAt"_qs, u"2026-03-06T10:00:00Z"_qs}}));
    // Sends the text kept from the refused attempt. The answer carries only editedAt, so the new
    // body has to come from the composer.
    s->send();
    ASSERT_TRUE(w->waitFor([&] { return !s->sending() && s->composerMode().isEmpty(); }));
    EXPECT_EQ(message(*s, 2)->body, u"mine, edited"_qs);
    EXPECT_EQ(message(*s, 2)->editedAt, u"2026-03-06T10:00:00Z"_qs);
    EXPECT_EQ(s->composerText(), u"half a thought"_qs);
    EXPECT_EQ(QJsonDocument::fromJson(service.requests(u"PATCH"_qs, u"/svc/api/social/messages/2"_qs).last().body).object(),
              (QJsonObject{{u"body"_qs, u"mine, edited"_qs}}));
}

TEST_F(CircleChatActionsTest, ReactionsAppliedAsATable)
{
    using R = QList<MessageReaction>;
    struct Case {
        const char *name;
        R before;
        QString emoji;
        bool on;
        R after;
    };
    // Each reaction reads emoji, count, own. Taking back one of three leaves {🔥, 2, false} in its
    // place, while taking back the only one removes the entry instead of leaving a count of 0.
    // Order never changes, and a new emoji goes last.
    const QList<Case> cases{
        {"new emoji appended", {{u"🔥"_qs, 2, false}}, u"😂"_qs, true, {{u"🔥"_qs, 2, false}, {u"😂"_qs, 1, true}}},
        {"only reaction taken back", {{u"🔥"_qs, 1, true}}, u"🔥"_qs, false, {}},
        {"one of three taken back", {{u"🔥"_qs, 3, true}, {u"👍"_qs, 1, false}}, u"🔥"_qs, false,
         {{u"🔥"_qs, 2, false}, {u"👍"_qs, 1, false}}},
        {"joins others in place", {{u"🔥"_qs, 1, false}, {u"👍"_qs, 1, false}}, u"🔥"_qs, true,
         {{u"🔥"_qs, 2, true}, {u"👍"_qs, 1, false}}},
        {"taking back what is not there", {{u"👍"_qs, 1, false}}, u"🔥"_qs, false, {{u"👍"_qs, 1, false}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CircleChatScreenState::applied(c.before, c.emoji, c.on), c.after) << c.name;
}

TEST_F(CircleChatActionsTest, ARefusedReactionRestoresOnlyItsMessage)
{
    auto w = window();
    CircleChatScreenState *s = openLoaded(*w);
    ASSERT_TRUE(s);
    // The reaction is refused late; meanwhile another message is deleted.
    service.script(u"POST"_qs, u"/svc/api/social/messages/1/react"_qs, ScriptedResponse::error(403).withDelay(600));
    service.script(u"DELETE"_qs, u"/svc/api/social/messages/2"_qs, ScriptedResponse::json(200, QJsonObject{}));
    // Picking 🔥 again takes the user's 🔥 back; the choice of the sheet.
    s->carryOut(1, u"🔥"_qs);
    // Applied before the service answers: 2 with the viewer's own becomes 1 without it.
    EXPECT_EQ(message(*s, 1)->reactions.first(), (MessageReaction{u"🔥"_qs, 1, false}));
    s->deleteMessage(2);
    ASSERT_TRUE(w->waitFor([&] { return AppDialogs::instance()->active(); }));
    // The last button confirms the deletion; the first one cancels.
    AppDialogs::instance()->choose(AppDialogs::instance()->buttons().size() - 1);
    // The deletion has to land while the refusal is still on its way, or the test would not cover
    // the overlap.
    ASSERT_TRUE(w->waitFor([&] { return message(*s, 2) == nullptr; }));
    EXPECT_TRUE(waitSnack(*w, u"error|That reaction didn't stick|Check your connection and try again."_qs));
    EXPECT_EQ(message(*s, 1)->reactions.first(), (MessageReaction{u"🔥"_qs, 2, true}));
    // Putting back the whole list as it was before the reaction would bring message 2 back here.
    EXPECT_EQ(message(*s, 2), nullptr);
    const auto sent = service.requests(u"POST"_qs, u"/svc/api/social/messages/1/react"_qs).first();
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(), (QJsonObject{{u"emoji"_qs, u"🔥"_qs}, {u"on"_qs, false}}));
}

TEST_F(CircleChatActionsTest, VotesMoveWithdrawAndARefusalRestoresThePoll)
{
    auto w = window();
    CircleChatScreenState *s = openLoaded(*w);
    ASSERT_TRUE(s);
    const QString path = u"/svc/api/social/messages/8/poll-vote"_qs;
    // Covers the first two votes; the third gets the refusal scripted further down.
    service.script(u"POST"_qs, path, ScriptedResponse::json(200, QJsonObject{}).withTimes(2));
    // The option already chosen: the poll stays, the vote still goes.
    const MessagePoll before = *message(*s, 8)->poll;
    s->vote(8, 1);
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, path));
    EXPECT_EQ(*message(*s, 8)->poll, before);
    // Withdrawn: one vote less.
    s->vote(8, -1);
    ASSERT_TRUE(service.waitForRequests(2, u"POST"_qs, path));
    EXPECT_EQ(message(*s, 8)->poll->totalVotes, before.totalVotes - 1);
    EXPECT_FALSE(message(*s, 8)->poll->myVote.has_value());
    EXPECT_EQ(QJsonDocument::fromJson(service.requests(u"POST"_qs, path).last().body).object(),
              (QJsonObject{{u"optionIdx"_qs, QJsonValue()}}));
    // Refused: the poll as it was.
    service.script(u"POST"_qs, path, ScriptedResponse::error(403));
    const MessagePoll withdrawn = *message(*s, 8)->poll;
    s->vote(8, 2);
    // The new choice shows at once, before the refusal takes it back.
    EXPECT_EQ(message(*s, 8)->poll->myVote, 2);
    EXPECT_TRUE(waitSnack(*w, u"error|That vote didn't stick|Check your connection and try again."_qs));
    EXPECT_EQ(*message(*s, 8)->poll, withdrawn);
}

TEST_F(CircleChatActionsTest, DeletingTheRepliedOrEditedMessageEndsTheMode)
{
    auto w = window();
    CircleChatScreenState *s = openLoaded(*w);
    ASSERT_TRUE(s);
    // One answer for the deletions of messages 1 and 2; message 5 gets its refusal later, on its
    // exact path.
    service.scriptPrefix(u"DELETE"_qs, u"/svc/api/social/messages/"_qs, ScriptedResponse::json(200, QJsonObject{}).withTimes(-1));
    // Every deletion asks first, so the dialog must be up before its last button is chosen.
    const auto confirm = [&] {
        EXPECT_TRUE(w->waitFor([&] { return AppDialogs::instance()->active(); }));
        AppDialogs::instance()->choose(AppDialogs::instance()->buttons().size() - 1);
    };
    s->composeReply(1);
    s->setComposerText(u"typed"_qs);
    s->deleteMessage(1);
    confirm();
    ASSERT_TRUE(w->waitFor([&] { return message(*s, 1) == nullptr; }));
    EXPECT_EQ(s->composerMode(), QString());
    // Text typed for a reply is the user's own and stays, though its target is gone.
    EXPECT_EQ(s->composerText(), u"typed"_qs);

    s->composeEdit(2);
    s->deleteMessage(2);
    confirm();
    ASSERT_TRUE(w->waitFor([&] { return message(*s, 2) == nullptr; }));
    EXPECT_EQ(s->composerMode(), QString());
    // Edit mode had replaced "typed" with "mine"; losing the edited message restores the draft as
    // cancelling would.
    EXPECT_EQ(s->composerText(), u"typed"_qs);

    // Refused: nothing changes.
    service.script(u"DELETE"_qs, u"/svc/api/social/messages/5"_qs, ScriptedResponse::error(403));
    s->deleteMessage(5);
    confirm();
    EXPECT_TRUE(waitSnack(*w, u"error|That didn't delete|Check your connection and try again."_qs));
    EXPECT_TRUE(message(*s, 5));
    // Cancelled: no request.
    const int deletes = service.requestCount(u"DELETE"_qs);
    s->deleteMessage(4);
    ASSERT_TRUE(w->waitFor([&] { return AppDialogs::instance()->active(); }));
    AppDialogs::instance()->choose(0);
    w->settle(200);
    EXPECT_EQ(service.requestCount(u"DELETE"_qs), deletes);
    EXPECT_TRUE(message(*s, 4));
}

TEST_F(CircleChatActionsTest, ModesAndEmoji)
{
    auto w = window();
    CircleChatScreenState *s = openLoaded(*w);
    ASSERT_TRUE(s);
    // Reply mode keeps typed text on cancel.
    s->composeReply(1);
    EXPECT_EQ(s->modeAuthor(), u"Tomas Reel"_qs);
    EXPECT_EQ(s->modeExcerpt(), u"hello"_qs);
    s->setComposerText(u"sure"_qs);
    shot(*w, "circle_chat_composer_replying");
    s->cancelComposerMode();
    // Unlike cancelling an edit, nothing was set aside, so the field is left alone.
    EXPECT_EQ(s->composerText(), u"sure"_qs);
    EXPECT_TRUE(s->composerMode().isEmpty());

    struct Case {
        const char *name;
        QString text;
        int start;
        int end;
        QString after;
        int caret;
    };
    // Carets count UTF-16 units, of which 🔥 takes two: replacing 6 to 9 in "hello you" puts the
    // caret at 6 + 2 = 8. A start and end of -1 append to the text.
    const QList<Case> cases{
        {"untouched field: the end", u"hi"_qs, -1, -1, u"hi🔥"_qs, 4},
        {"selection replaced", u"hello you"_qs, 6, 9, u"hello 🔥"_qs, 8},
        {"caret in the middle", u"ab"_qs, 1, 1, u"a🔥b"_qs, 3},
    };
    QSignalSpy replaced(s, &CircleChatScreenState::composerReplaced);
    for (const Case &c : cases) {
        s->setComposerText(c.text);
        // Cleared after the text is set, so that the spy counts only what insertEmoji emits.
        replaced.clear();
        s->insertEmoji(u"🔥"_qs, c.start, c.end);
        EXPECT_EQ(s->composerText(), c.after) << c.name;
        ASSERT_EQ(replaced.size(), 1);
        EXPECT_EQ(replaced.first().at(1).toInt(), c.caret) << c.name;
    }
    // The field shows it with the caret after the emoji.
    QQuickItem *field = w->visibleItem(u"composerField"_qs);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), u"a🔥b"_qs);
    EXPECT_EQ(field->property("cursorPosition").toInt(), 3);
}
