// Review writes, the reviews block, review cards with their threads, the
// list sheet and the share sheet's actions against the test service, which
// keeps reviews, votes, replies and lists in memory per account.
#include "../auth/auth_test_support.h"

#include "app_snack_bar.h"
#include "snack_drain.h"
#include "list_membership_sheet_state.h"
#include "profile_page.h"
#include "review_card_state.h"
#include "reviews_block_state.h"
#include "share_sheet_state.h"
#include "url_opener.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

using namespace qv;
using namespace qvtest;

namespace {

// Fixture for tests that drive the real client and state classes against the in-memory service. It
// records each snack shown, offers short ways to look at sent requests, and can read a review back
// from the service, so a test can compare what the screen shows with what was sent and what was
// stored.
class ReviewWritesTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // Messages are joined as "message / detail", the form the expectations below use. The
        // active() check skips changes that leave no message showing, which would otherwise add
        // entries of their own.
        QObject::connect(AppSnackMessenger::instance(), &AppSnackMessenger::currentChanged, [this] {
            if (AppSnackMessenger::instance()->active())
                snacks.append(AppSnackMessenger::instance()->message() + QStringLiteral(" / ")
                              + AppSnackMessenger::instance()->detail());
        });
    }
    void signIn()
    {
        // Anything shown during sign-in is run out and then forgotten, so later comparisons
        // against the whole list see only the snacks of the test's own actions.
        finish(AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password")));
        drainSnacks();
        snacks.clear();
    }
    void flushSnacks() { drainSnacks(); }
    QList<RecordedRequest> sent(const QString &method, const QString &apiPath) const
    {
        // The service records paths with the "/svc" prefix, which is added here. Calls to
        // service.script() do not pass through this helper and must spell the prefix out.
        return service.requests(method, QStringLiteral("/svc") + apiPath);
    }
    QByteArray lastBody(const QString &method, const QString &apiPath) const
    {
        const auto r = sent(method, apiPath);
        return r.isEmpty() ? QByteArray("<none>") : r.last().body;
    }
    MyReviewState mine(qint64 contentId)
    {
        // Without this the read could be answered from the client's cache and show the state
        // before the write under test.
        ApiClient::instance().clearCache();
        std::optional<MyReviewState> out;
        // The id and the target are parameters, not captures: a coroutine copies its parameters
        // into its frame, while captures live in the closure, a temporary that is gone after this
        // statement. The target pointer stays valid because wait() runs before `out` leaves scope.
        TaskRun run([](qint64 id, std::optional<MyReviewState> *to) -> QCoro::Task<> {
            auto call = fetchMyReview(id);
            *to = co_await call;
        }(contentId, &out));
        EXPECT_TRUE(run.wait());
        // A read that brought no value yields a default state, so callers see "no review"; the
        // EXPECT above is what reports the failure.
        return out.value_or(MyReviewState{});
    }
    QStringList snacks;
};

} // namespace

TEST_F(ReviewWritesTest, EveryCallSendsItsRequest)
{
    signIn();
    // An empty RatingEdit is sent as an explicit null, and the body loses its outer spaces before
    // it leaves the client.
    finish(ReviewApi::putReview(7, RatingEdit{}, QStringLiteral("  A fine film.  "), false));
    EXPECT_EQ(lastBody(QStringLiteral("PUT"), QStringLiteral("/api/reviews/content/7")),
              QByteArray(R"({"rating":null,"body":"A fine film.","hasSpoilers":false})"));
    finish(ReviewApi::deleteReview(7));
    EXPECT_EQ(count(QStringLiteral("DELETE"), QStringLiteral("/api/reviews/content/7")), 1);

    std::optional<VoteResult> vote;
    TaskRun up([](std::optional<VoteResult> *to) -> QCoro::Task<> {
        auto call = ReviewApi::vote(712, -1);
        *to = co_await call;
    }(&vote));
    ASSERT_TRUE(up.wait());
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/api/reviews/712/vote")), QByteArray(R"({"value":-1})"));
    // Review 712 starts at the sample score 20 - 12 = 8, and the down vote takes it to 7. The
    // answer carries the total after the vote, not the change.
    EXPECT_EQ(*vote, (VoteResult{-1, 20 - 12 - 1}));
    // A vote of 0 goes out as DELETE. The scripted answer has no body, which must read as a
    // default result and replace the {-1, 7} still held in `vote`.
    service.script(QStringLiteral("DELETE"), QStringLiteral("/svc/api/reviews/712/vote"), ScriptedResponse::text(200, {}));
    TaskRun withdraw([](std::optional<VoteResult> *to) -> QCoro::Task<> {
        auto call = ReviewApi::vote(712, 0);
        *to = co_await call;
    }(&vote));
    ASSERT_TRUE(withdraw.wait());
    EXPECT_EQ(*vote, VoteResult{});

    // The newline and the tab are trimmed like spaces. The read that follows finds the stored
    // reply as the page's last item, which shows that the write reached the service.
    finish(ReviewApi::reply(712, QStringLiteral("\n Agreed \t")));
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/api/reviews/712/replies")), QByteArray(R"({"body":"Agreed"})"));
    std::optional<ReplyPage> page;
    TaskRun replies([](std::optional<ReplyPage> *to) -> QCoro::Task<> {
        auto call = ReviewApi::replies(712);
        *to = co_await call;
    }(&page));
    ASSERT_TRUE(replies.wait());
    EXPECT_EQ(sent(QStringLiteral("GET"), QStringLiteral("/api/reviews/712/replies")).last().query.toString(),
              QStringLiteral("limit=20&offset=0"));
    EXPECT_EQ(page->total, 1);
    EXPECT_EQ(page->items.last().body, QStringLiteral("Agreed"));

    // A guest's write is refused by the service and reaches the caller.
    finish(AuthService::instance().signOut());
    // TaskRun is used directly so that the error can be looked at after the wait.
    TaskRun refused(ReviewApi::putReview(7, RatingEdit{6}));
    ASSERT_TRUE(refused.wait());
    EXPECT_TRUE(refused.error());
}

TEST_F(ReviewWritesTest, RatingWritesShowAtOnceAndRestoreOnFailure)
{
    signIn();
    ReviewsBlockState block;
    block.setContentId(101);
    block.setMyReview(MyReviewState{});
    // Counts successful writes: `changed` tells the owner to reload and is not raised for a failed
    // one. The later checks for exactly 1 and 2 depend on this.
    int changes = 0;
    QObject::connect(&block, &ReviewsBlockState::changed, [&] { ++changes; });
    EXPECT_EQ(block.rateHeading(), QStringLiteral("Rate this title"));

    // Ratings are held in half-star steps, so 7 shows as 3.5. These checks run before the event
    // loop turns, so they see the value set locally and not the service's answer.
    block.rate(7);
    EXPECT_EQ(block.ratingText(), QStringLiteral("3.5"));
    EXPECT_EQ(block.rateHeading(), QStringLiteral("Your rating"));
    EXPECT_TRUE(block.busy());
    EXPECT_FALSE(block.canRemoveRating());
    block.rate(3); // ignored while busy
    ASSERT_TRUE(spinUntil([&] { return changes == 1; }));
    // With the first write finished, a single PUT proves that the tap made while busy was dropped
    // and not queued.
    EXPECT_EQ(sent(QStringLiteral("PUT"), QStringLiteral("/api/reviews/content/101")).size(), 1);
    EXPECT_EQ(lastBody(QStringLiteral("PUT"), QStringLiteral("/api/reviews/content/101")), QByteArray(R"({"rating":7})"));
    EXPECT_EQ(mine(101).rating, 7);

    // The next PUT is refused. The block has to fall back to 7, the last saved value, and not to
    // an empty rating.
    service.script(QStringLiteral("PUT"), QStringLiteral("/svc/api/reviews/content/101"), ScriptedResponse::error(422));
    block.rate(2);
    ASSERT_TRUE(spinUntil([&] { return !block.busy(); }));
    EXPECT_EQ(block.rating(), 7);
    flushSnacks();
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Couldn't save your rating / Check your connection and try again.")});

    // Without a saved text, "Remove rating" deletes the review.
    block.setMyReview(mine(101));
    block.removeRating();
    EXPECT_FALSE(block.rating());
    // The count reaches 2, from the first rating and this removal; the refused rating in between
    // added nothing.
    ASSERT_TRUE(spinUntil([&] { return changes == 2; }));
    EXPECT_EQ(count(QStringLiteral("DELETE"), QStringLiteral("/api/reviews/content/101")), 1);
    block.removeRating(); // nothing shown: nothing sent
    EXPECT_EQ(changes, 2);
}

TEST_F(ReviewWritesTest, ComposerCountsCapsAndPosts)
{
    // Two measures are in play. The counter takes the raw length, while the minimum of 10 looks at
    // trimmed text: 12 spaces and 5 letters show 17/4000 but still need 5 more. The accent starts
    // above 3900, so 3901 has it.
    struct Case {
        QString text;
        const char *more;
        const char *count;
        bool canPost;
    } cases[] = {
        {QStringLiteral("abcdefghi"), "1 more to post", "9/4000", false},
        {QStringLiteral("abcdefghij"), "", "10/4000", true},
        {QString(12, u' ') + QStringLiteral("abcde"), "5 more to post", "17/4000", false},
        {QString(3901, u'x'), "", "3901/4000", true},
    };
    for (const Case &c : cases) {
        ReviewsBlockState block;
        block.editText(c.text);
        EXPECT_EQ(block.moreToPost(), QString::fromLatin1(c.more)) << c.count;
        EXPECT_EQ(block.countText(), QString::fromLatin1(c.count));
        EXPECT_EQ(block.canPost(), c.canPost) << c.count;
        EXPECT_EQ(block.countAccent(), c.text.size() > 3900);
    }
    // A key past the limit adds nothing; a paste is cut at a grapheme boundary.
    const QString full(4000, u'a');
    // The first argument is the text before the edit and the second the text after it. At 4000
    // units the extra key leaves the old text unchanged.
    EXPECT_EQ(ReviewsBlockState::capText(full, full + u'b'), full);
    const QString base(3998, u'a');
    const QString flag = QStringLiteral("\U0001F1F3\U0001F1F4"); // one grapheme of four units
    // The base of 3998 plus "b" makes 3999, leaving room for one unit. The flag needs four, so it
    // is dropped whole and the result stays at 3999 instead of ending in half a character.
    EXPECT_EQ(ReviewsBlockState::capText(base, base + QStringLiteral("b") + flag), base + QStringLiteral("b"));
    // The new text is 1 + 3998 + 3 = 4002 units, with changes at both ends, and must still come
    // out at the limit.
    EXPECT_EQ(ReviewsBlockState::capText(base, QStringLiteral("é") + base + QStringLiteral("xyz")).size(), 4000);

    signIn();
    ReviewsBlockState block;
    block.setContentId(102);
    block.setMyReview(MyReviewState{});
    // Plays the part of the owning page: each successful write reads the review back and hands it
    // to the block.
    QObject::connect(&block, &ReviewsBlockState::changed, [&] { block.setMyReview(mine(102)); });
    block.editText(QStringLiteral("  <img src=\"http://127.0.0.1:1/x.png\"> quietly great  "));
    block.toggleSpoiler();
    block.post();
    EXPECT_TRUE(block.posting());
    // Both conditions are needed: the field may be empty between the end of the post and the
    // reload, and only the reload fills it again.
    ASSERT_TRUE(spinUntil([&] { return !block.posting() && !block.text().isEmpty(); }));
    // Markup passes through as plain text with only the outer spaces gone. No rating was chosen,
    // so the key is absent and a stored rating is left alone.
    EXPECT_EQ(lastBody(QStringLiteral("PUT"), QStringLiteral("/api/reviews/content/102")),
              QByteArray(R"({"body":"<img src=\"http://127.0.0.1:1/x.png\"> quietly great","hasSpoilers":true})"));
    // The reload put the posted text back into the field for editing.
    EXPECT_EQ(block.text(), QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\"> quietly great"));
    EXPECT_TRUE(block.spoiler());

    // After a refused post the field must keep what was typed, because the user has no other copy
    // of it.
    service.script(QStringLiteral("PUT"), QStringLiteral("/svc/api/reviews/content/102"), ScriptedResponse::error(422));
    block.editText(QStringLiteral("A second thought, longer."));
    block.post();
    ASSERT_TRUE(spinUntil([&] { return !block.posting(); }));
    EXPECT_EQ(block.text(), QStringLiteral("A second thought, longer."));
    flushSnacks();
    EXPECT_EQ(snacks.last(), QStringLiteral("That review didn't post / Your text is still here — try again."));
}

TEST_F(ReviewWritesTest, RemovingTheRatingRightAfterAPostKeepsTheText)
{
    signIn();
    ReviewsBlockState block;
    block.setContentId(103);
    block.setMyReview(MyReviewState{});
    // Saves a rating with no text first. Nothing listens to `changed` in this test, so whatever
    // the block knows later comes from its own writes.
    block.rate(8);
    ASSERT_TRUE(spinUntil([&] { return !block.busy(); }));
    // No reload arrives: the block still holds a state without text.
    block.editText(QStringLiteral("Holds up on a second watch."));
    block.post();
    block.removeRating(); // inert while the post runs
    EXPECT_EQ(block.rating(), 8);
    ASSERT_TRUE(spinUntil([&] { return !block.posting(); }));
    // The block must remember that its post succeeded. Judging by the last state it was given,
    // which has no text, it would choose DELETE and the posted review would be lost with the
    // rating.
    block.removeRating();
    ASSERT_TRUE(spinUntil([&] { return !block.busy(); }));
    EXPECT_EQ(count(QStringLiteral("DELETE"), QStringLiteral("/api/reviews/content/103")), 0);
    // Only the rating is cleared. The body and the spoiler flag travel with the null, so the
    // stored text stays as it was posted.
    EXPECT_EQ(lastBody(QStringLiteral("PUT"), QStringLiteral("/api/reviews/content/103")),
              QByteArray(R"({"rating":null,"body":"Holds up on a second watch.","hasSpoilers":false})"));
    const MyReviewState after = mine(103);
    EXPECT_EQ(after.body, QStringLiteral("Holds up on a second watch."));
    EXPECT_FALSE(after.rating);
}

TEST_F(ReviewWritesTest, GuestWritesAreRefusedWithTheirTexts)
{
    // There is no signIn() here, so the refusals come from the service itself and not from
    // scripted errors.
    ReviewsBlockState block;
    block.setContentId(104);
    MyReviewState saved;
    // Gives the block a rating to fall back to. Both the failed change to 9 and the failed removal
    // must end at 6.
    saved.rating = 6;
    block.setMyReview(saved);
    block.rate(9);
    ASSERT_TRUE(spinUntil([&] { return !block.busy(); }));
    EXPECT_EQ(block.rating(), 6);
    block.editText(QStringLiteral("Ten letters at least."));
    block.post();
    ASSERT_TRUE(spinUntil([&] { return !block.posting(); }));
    EXPECT_EQ(block.text(), QStringLiteral("Ten letters at least."));
    block.removeRating();
    ASSERT_TRUE(spinUntil([&] { return !block.busy(); }));
    EXPECT_EQ(block.rating(), 6);
    // Lets the waiting messages appear one after another, so that all three are recorded before
    // the list is compared in order.
    flushSnacks();
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("Couldn't save your rating / Check your connection and try again."),
                                   QStringLiteral("That review didn't post / Your text is still here — try again."),
                                   QStringLiteral("Couldn't remove — try again / Check your connection and try again.")}));
}

TEST_F(ReviewWritesTest, SummaryFigures)
{
    EXPECT_EQ(ReviewsBlockState::histogramBars({0, 0, 1, 2, 4, 9, 20, 31, 12, 5}).size(), 10);
    const QList<double> bars = ReviewsBlockState::histogramBars({0, 0, 1, 2, 4, 9, 20, 31, 12, 5});
    // Heights scale to the largest bucket, 31, which gets 52: a bucket of 20 gives 20 × 52 / 31 =
    // 33.55. A bucket of 1 would give 1.68 and is raised to 3.12 so it stays visible, while empty
    // buckets get a flat 1.
    const double expected[] = {1, 1, 3.12, 3.35, 6.71, 15.10, 33.55, 52, 20.13, 8.39};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(bars[i], expected[i], 0.01) << i;
    // The histogram needs enough ratings and all ten buckets: 8 ratings hide it, 10 show it, and
    // 1200 with nine buckets hide it again. The unit depends only on the count being above 0. The
    // average 3.75 is shown as 3.8.
    struct Case {
        qint64 ratings;
        int buckets;
        bool unit;
        bool histogram;
        const char *row;
    } cases[] = {{8, 10, true, false, "3.8 · 8 ratings"},
                 {10, 10, true, true, "3.8 · 10 ratings"},
                 {1, 10, true, false, "3.8 · 1 rating"},
                 {0, 10, false, false, "3.8 · 0 ratings"},
                 {1200, 9, true, false, "3.8 · 1,200 ratings"}};
    for (const Case &c : cases) {
        ReviewsBlockState block;
        RatingSummary s;
        s.buckets = QList<qint64>(c.buckets, 1);
        s.average = 3.75;
        s.ratingCount = c.ratings;
        block.setSummary(s);
        EXPECT_EQ(block.showRatingsUnit(), c.unit) << c.ratings;
        EXPECT_EQ(block.showHistogram(), c.histogram) << c.ratings;
        EXPECT_EQ(block.averageRowText(), QString::fromUtf8(c.row));
    }
}

TEST_F(ReviewWritesTest, CardVotesAndSpoilerGate)
{
    signIn();
    ReviewCardState card;
    ReviewItem item;
    item.id = 10105; // sample score 20 - 5 = 15
    item.authorName = QStringLiteral("Reviewer 6");
    item.score = 15;
    item.hasSpoilers = true;
    card.setItem(item);
    card.setTitle(QStringLiteral("The Lighthouse Keeper"));
    EXPECT_EQ(card.shareTitle(), QStringLiteral("Reviewer 6 on The Lighthouse Keeper"));
    EXPECT_EQ(card.shareLink(), service.origin() + QStringLiteral("/"));

    // The shown score moves by the new vote minus the old one before the service answers: 15 + 1 =
    // 16.
    card.castVote(1);
    EXPECT_EQ(card.score(), 16);
    EXPECT_EQ(card.vote(), 1);
    card.castVote(-1); // one write at a time
    // Waiting for the first write and finding 16 still there shows that the opposite tap was
    // ignored, not delayed.
    ASSERT_TRUE(spinUntil([&] { return !card.voting(); }));
    EXPECT_EQ(card.score(), 16);
    // Going from +1 to -1 changes the score by -2, so 16 becomes 14.
    card.castVote(-1); // from +1 to -1: two steps down at once
    EXPECT_EQ(card.score(), 14);
    ASSERT_TRUE(spinUntil([&] { return !card.voting(); }));
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/api/reviews/10105/vote")), QByteArray(R"({"value":-1})"));
    // Tapping the arrow that is already set means a vote of 0, which returns the score from 14 to
    // 15.
    card.castVote(-1); // withdraws: the DELETE form
    ASSERT_TRUE(spinUntil([&] { return !card.voting(); }));
    EXPECT_EQ(count(QStringLiteral("DELETE"), QStringLiteral("/api/reviews/10105/vote")), 1);
    EXPECT_EQ(card.vote(), 0);
    EXPECT_EQ(card.score(), 15);

    // The tap shows 16 at once; when the write is refused, both the score and the vote return to
    // what they were before it, 15 and 0.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/reviews/10105/vote"), ScriptedResponse::error(422));
    card.castVote(1);
    EXPECT_EQ(card.score(), 16);
    ASSERT_TRUE(spinUntil([&] { return !card.voting(); }));
    EXPECT_EQ(card.score(), 15);
    EXPECT_EQ(card.vote(), 0);
    flushSnacks();
    EXPECT_EQ(snacks, QStringList{QStringLiteral("That vote didn't register / Check your connection and try again.")});

    // The gate opens and closes; another review closes it again.
    card.toggleSpoiler();
    EXPECT_TRUE(card.revealed());
    item.myVote = 1;
    item.score = 40;
    // The review id decides whether this is an update or a new card. With the id unchanged the
    // fresh numbers replace the local ones, but text the reader has opened is not hidden again.
    card.setItem(item); // same review: new numbers, gate stays
    EXPECT_TRUE(card.revealed());
    EXPECT_EQ(card.score(), 40);
    item.id = 10106;
    card.setItem(item);
    // A reused card must not carry the opened gate over to a different review, or its spoiler text
    // would show unasked.
    EXPECT_FALSE(card.revealed());

    struct Label {
        qint64 count;
        // Zero and negative counts fall back to the plain action word, and 1 takes the singular.
        const char *text;
    } labels[] = {{0, "Reply"}, {-1, "Reply"}, {1, "1 reply"}, {2, "2 replies"}};
    for (const Label &l : labels)
        EXPECT_EQ(replyCountLabel(l.count), QString::fromLatin1(l.text));
    EXPECT_EQ(avatarInitial(QString()), QStringLiteral("?"));
    EXPECT_EQ(avatarInitial(QStringLiteral("ada")), QStringLiteral("A"));
    // The address is trimmed, and the file and javascript schemes give an empty source, so such a
    // value never reaches the image loader.
    EXPECT_EQ(avatarSource(QStringLiteral(" https://x.test/a.png ")), QStringLiteral("https://x.test/a.png"));
    EXPECT_EQ(avatarSource(QStringLiteral("file:///etc/passwd")), QString());
    EXPECT_EQ(avatarSource(QStringLiteral("javascript:alert(1)")), QString());

    // The author's handle: trimmed, its first "@" dropped; an empty one opens nothing.
    struct Handle {
        // Trimming comes before the "@" is dropped, so " @ada " gives "ada". Only one sign goes:
        // "@@x" keeps its second.
        const char *given;
        const char *used;
    } handles[] = {{" @ada ", "ada"}, {"@@x", "@x"}, {"  ", ""}, {"bo", "bo"}};
    for (const Handle &h : handles)
        EXPECT_EQ(profileHandle(QString::fromLatin1(h.given)), QString::fromLatin1(h.used)) << h.given;
    // " @ " is trimmed to "@" and then to nothing, so no page is created and the result is null.
    EXPECT_EQ(openUserProfile(nullptr, QStringLiteral("Ada"), QStringLiteral(" @ ")), nullptr);
}

TEST_F(ReviewWritesTest, ThreadsLoadPostAndVote)
{
    signIn();
    ReviewCardState card;
    ReviewItem item;
    item.id = 10102; // two sample replies, the second removed
    item.replyCount = 2;
    card.setItem(item);
    EXPECT_EQ(card.replyLabel(), QStringLiteral("2 replies"));
    // Stands in for the two sample replies with an empty page. The delay keeps the answer away
    // long enough for the loading phase to be seen.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/10102/replies"),
                   ScriptedResponse::json(200, QByteArray(R"({"items":[]})")).withDelay(300));
    card.toggleReplies();
    ReplyThreadState *thread = card.replyThread();
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->phase(), QStringLiteral("loading"));
    ASSERT_TRUE(spinUntil([&] { return thread->phase() != u"loading"; }));
    EXPECT_EQ(thread->phase(), QStringLiteral("empty"));
    // The label began with the card's replyCount of 2, but the total reported by the thread, here
    // 0, takes over once it is loaded.
    EXPECT_EQ(card.replyLabel(), QStringLiteral("Reply"));

    // Reopening loads anew. (The client reuses a read's answer for two
    // minutes; a fresh start of the client reads the service's replies.)
    card.toggleReplies();
    EXPECT_FALSE(card.replyThread());
    ApiClient::instance().forgetAnswers();
    card.toggleReplies();
    // The thread object exists only while the thread is open, so the pointer from before the close
    // must not be used again and is fetched anew.
    thread = card.replyThread();
    EXPECT_EQ(thread->phase(), QStringLiteral("loading"));
    ASSERT_TRUE(spinUntil([&] { return thread->phase() == u"shown"; }));
    ASSERT_EQ(thread->rows().size(), 2);
    auto *removed = qobject_cast<ReplyState *>(thread->rows()[1]);
    EXPECT_EQ(removed->displayName(), QStringLiteral("[deleted]"));
    // A removed reply takes no votes, so the tap starts no write.
    removed->cast(1);
    EXPECT_FALSE(removed->voting());

    // A reply vote withdrawn on screen still sends the arrow's value; the
    // toggling service agrees.
    auto *first = qobject_cast<ReplyState *>(thread->rows()[0]);
    const qint64 base = first->score();
    first->cast(1);
    ASSERT_TRUE(spinUntil([&] { return !first->voting(); }));
    EXPECT_EQ(first->vote(), 1);
    // The second tap on the same arrow clears the vote on screen at once, from base + 1 back to
    // base. Unlike a card, which would send DELETE, the reply sends 1 again.
    first->cast(1);
    EXPECT_EQ(first->vote(), 0);
    EXPECT_EQ(first->score(), base);
    ASSERT_TRUE(spinUntil([&] { return !first->voting(); }));
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/api/reviews/replies/101020/vote")), QByteArray(R"({"value":1})"));
    // The same values are checked again after the answer, since they now come from the service and
    // not from the local guess.
    EXPECT_EQ(first->vote(), 0);
    EXPECT_EQ(first->score(), base);

    // A post reloads the thread; the label follows the reported total.
    thread->setText(QStringLiteral("  Same, the fog scene!  "));
    thread->post();
    EXPECT_TRUE(thread->posting());
    // Posting lasts until the reload is done, which is why the rows can be counted straight after
    // this wait: two samples and the new one make 3.
    ASSERT_TRUE(spinUntil([&] { return !thread->posting(); }));
    EXPECT_TRUE(thread->text().isEmpty());
    EXPECT_EQ(thread->rows().size(), 3);
    EXPECT_EQ(card.replyLabel(), QStringLiteral("3 replies"));
    // Rows keep their state across the reload.
    EXPECT_EQ(thread->rows()[0], first);

    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/reviews/10102/replies"), ScriptedResponse::error(422));
    thread->setText(QStringLiteral("Lost?"));
    thread->post();
    ASSERT_TRUE(spinUntil([&] { return !thread->posting(); }));
    EXPECT_EQ(thread->text(), QStringLiteral("Lost?"));
    flushSnacks();
    EXPECT_EQ(snacks.last(), QStringLiteral("That reply didn't post / Your text is still here — try again."));

    // A failed first load, then a post fills the list.
    ReviewCardState other;
    item.id = 10104;
    other.setItem(item);
    // The error is used up by the first load. The reload after the post reaches the service again,
    // so posting also brings a failed thread back to "shown".
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/10104/replies"), ScriptedResponse::error(422));
    other.toggleReplies();
    ASSERT_TRUE(spinUntil([&] { return other.replyThread()->phase() == u"failed"; }));
    other.replyThread()->setText(QStringLiteral("First!"));
    other.replyThread()->post();
    ASSERT_TRUE(spinUntil([&] { return other.replyThread()->phase() == u"shown"; }));
}

TEST_F(ReviewWritesTest, ListSheetLoadsTogglesAndCreates)
{
    signIn();
    ListMembershipSheetState sheet;
    sheet.setContentId(107); // only in list 140, beyond the first 100
    sheet.load();
    EXPECT_EQ(sheet.phase(), QStringLiteral("loading"));
    ASSERT_TRUE(spinUntil([&] { return sheet.phase() != u"loading"; }));
    ASSERT_EQ(sheet.rows().size(), 100);
    EXPECT_EQ(sent(QStringLiteral("GET"), QStringLiteral("/api/lists")).last().query.toString(), QStringLiteral("limit=100&offset=0"));
    for (const QVariant &row : sheet.rows())
        EXPECT_FALSE(row.toMap().value(QStringLiteral("member")).toBool());
    // No visible row is checked, yet the answer is true because list 140 holds the title. It
    // therefore cannot be worked out from the loaded rows alone.
    EXPECT_TRUE(sheet.closeAnswer());
    EXPECT_EQ(sheet.rows()[1].toMap().value(QStringLiteral("countText")), QStringLiteral("1 item"));
    EXPECT_EQ(sheet.rows()[4].toMap().value(QStringLiteral("countText")), QStringLiteral("0 items"));

    // Two quick taps send one request; the check follows the service.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/lists/3/items"), ScriptedResponse::json(200, QByteArray("{}")).withDelay(200));
    sheet.toggle(3);
    sheet.toggle(3);
    EXPECT_TRUE(sheet.pending().contains(3));
    // Unlike ratings and votes, membership is not shown ahead of the answer; until then the list
    // is only marked as pending.
    EXPECT_FALSE(sheet.memberOf().contains(3));
    ASSERT_TRUE(spinUntil([&] { return sheet.pending().isEmpty(); }));
    EXPECT_EQ(count(QStringLiteral("POST"), QStringLiteral("/api/lists/3/items")), 1);
    EXPECT_TRUE(sheet.memberOf().contains(3));
    // List 3 sits at index 2. Its item count changes together with the check once the add has
    // succeeded.
    EXPECT_EQ(sheet.rows()[2].toMap().value(QStringLiteral("countText")), QStringLiteral("4 items"));

    // Failed add and remove keep the row.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/lists/5/items"), ScriptedResponse::error(422));
    service.script(QStringLiteral("DELETE"), QStringLiteral("/svc/api/lists/3/items/107"), ScriptedResponse::error(422));
    // List 5 is not checked, so its tap adds; list 3 is, so its tap removes. Pending is kept per
    // list, which lets both writes run side by side.
    sheet.toggle(5);
    sheet.toggle(3);
    ASSERT_TRUE(spinUntil([&] { return sheet.pending().isEmpty(); }));
    EXPECT_FALSE(sheet.memberOf().contains(5));
    EXPECT_TRUE(sheet.memberOf().contains(3));
    flushSnacks();
    // Two writes are in flight and may finish in either order, so these look for each message
    // without fixing its place.
    EXPECT_TRUE(snacks.contains(QStringLiteral("Couldn't add that / List 5")));
    EXPECT_TRUE(snacks.contains(QStringLiteral("Couldn't remove that / List 3")));

    // Blanks do nothing; a new list holds the title at once.
    sheet.setName(QStringLiteral("   "));
    sheet.create();
    // A name of spaces is empty after trimming, so no creation starts.
    EXPECT_FALSE(sheet.creating());
    sheet.setName(QStringLiteral("  Fog films "));
    sheet.create();
    EXPECT_TRUE(sheet.creating());
    // Creating covers two writes, first the list and then the item in it. The new row goes to the
    // end, making 100 + 1 = 101, and already counts the title.
    ASSERT_TRUE(spinUntil([&] { return !sheet.creating(); }));
    EXPECT_EQ(sheet.rows().size(), 101);
    const QVariantMap made = sheet.rows().last().toMap();
    EXPECT_EQ(made.value(QStringLiteral("name")), QStringLiteral("Fog films"));
    EXPECT_TRUE(made.value(QStringLiteral("member")).toBool());
    EXPECT_EQ(made.value(QStringLiteral("countText")), QStringLiteral("1 item"));
    EXPECT_TRUE(sheet.name().isEmpty());

    // Created, but the add failed: the list shows unchecked and the field empties.
    const qint64 next = made.value(QStringLiteral("id")).toLongLong() + 1;
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/lists/%1/items").arg(next), ScriptedResponse::error(422));
    sheet.setName(QStringLiteral("Second"));
    sheet.create();
    ASSERT_TRUE(spinUntil([&] { return !sheet.creating(); }));
    const QVariantMap second = sheet.rows().last().toMap();
    EXPECT_EQ(second.value(QStringLiteral("id")).toLongLong(), next);
    // The first write succeeded and the second did not, so the row must stay, unchecked and with 0
    // items. The name is cleared too, since trying it again would make a second list.
    EXPECT_FALSE(second.value(QStringLiteral("member")).toBool());
    EXPECT_EQ(second.value(QStringLiteral("countText")), QStringLiteral("0 items"));
    EXPECT_TRUE(sheet.name().isEmpty());
    flushSnacks();
    EXPECT_EQ(snacks.last(), QStringLiteral("Couldn't add that / Second"));

    // Removing the title from every list it is in answers false.
    sheet.toggle(3);
    sheet.toggle(made.value(QStringLiteral("id")).toLongLong());
    ASSERT_TRUE(spinUntil([&] { return sheet.pending().isEmpty(); }));
    EXPECT_TRUE(sheet.closeAnswer()); // list 140 still holds it
    ListMembershipSheetState failing;
    failing.setContentId(9);
    // The error serves one request only, so the second load() shows that a sheet can recover from
    // the error phase without being rebuilt.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/lists"), ScriptedResponse::error(422));
    failing.load();
    ASSERT_TRUE(spinUntil([&] { return failing.phase() == u"error"; }));
    failing.load();
    ASSERT_TRUE(spinUntil([&] { return failing.phase() == u"shown"; }));
    EXPECT_TRUE(failing.closeAnswer()); // 9 is in list 12
    failing.toggle(12);
    ASSERT_TRUE(spinUntil([&] { return failing.pending().isEmpty(); }));
    // List 12 was the only one holding title 9, so with it gone the answer turns false.
    EXPECT_FALSE(failing.closeAnswer());
}

TEST_F(ReviewWritesTest, ShareActions)
{
    // The title is percent-encoded as UTF-8 in both fields, so "&", "?", "#" and a line break stay
    // part of the text: "A & B" becomes A%20%26%20B. The body is the title, an encoded line break
    // (%0A) and the link.
    struct Case {
        const char *title;
        const char *url;
    } cases[] = {
        {"Fog", "mailto:?subject=Fog&body=Fog%0Ahttp%3A%2F%2Fq.test%2Fc%2F1"},
        {"A & B?#x", "mailto:?subject=A%20%26%20B%3F%23x&body=A%20%26%20B%3F%23x%0Ahttp%3A%2F%2Fq.test%2Fc%2F1"},
        {"Two\nbcc:x@y", "mailto:?subject=Two%0Abcc%3Ax%40y&body=Two%0Abcc%3Ax%40y%0Ahttp%3A%2F%2Fq.test%2Fc%2F1"},
        {"Amélie", "mailto:?subject=Am%C3%A9lie&body=Am%C3%A9lie%0Ahttp%3A%2F%2Fq.test%2Fc%2F1"},
    };
    QList<QUrl> opened;
    // Takes the place of the system's URL handler, so the test records the mail link and no mail
    // program starts.
    setUrlOpener([&](const QUrl &url) {
        opened << url;
        return false;
    });
    for (const Case &c : cases) {
        ShareSheetState share;
        share.setTitle(QString::fromUtf8(c.title));
        share.setLink(QStringLiteral("http://q.test/c/1"));
        share.email();
        // Stops the test before last() is called on an empty list.
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last().toEncoded(), QByteArray(c.url)) << c.title;
        const QUrlQuery query(opened.last());
        // Exactly two items, subject and body, show that nothing in a title was read as a further
        // mail field, as with the line break followed by "bcc:".
        EXPECT_EQ(query.queryItems().size(), 2) << c.title;
    }
    // The opener holds a reference to the local list `opened`, so it must be taken out before this
    // test returns.
    setUrlOpener(nullptr);

    ShareSheetState share;
    share.setLink(QStringLiteral("http://q.test/c/2"));
    EXPECT_FALSE(share.copied());
    share.copyLink();
    // The copied flag is the sheet's own feedback, so the clipboard is read separately to show
    // that the link really got there.
    EXPECT_TRUE(share.copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://q.test/c/2"));
}
