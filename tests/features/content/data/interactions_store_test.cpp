/*
 * Drives the store of a user's liked, watched and watchlist titles against a scripted service, and
 * compares the sets it holds, the requests it sends and the changes it announces. A toggle changes
 * its set and announces that at once, counts as pending while its write is out, and ends in a
 * settled change or a rollback. The fixture listens to the event singleton and keeps each
 * announcement as text in heard. Most tests begin with signedInWith, which loads the starting sets
 * and then clears the records, so that expectations hold only what the test itself causes.
 */
#include "../../auth/auth_test_support.h"

#include "interactions_store.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace qv;
using namespace qvtest;

namespace {

const QString kSetsPath = QStringLiteral("/svc/api/interactions");

ScriptedResponse sets(const char *json)
{
    return ScriptedResponse::json(200, QByteArray(json));
}

class InteractionsTest : public ServiceFixture {
protected:
    // Listening starts last, so anything announced during the base set-up stays out of heard.
    void SetUp() override
    {
        ServiceFixture::SetUp();
        listen();
    }
    // Connects to the events instance in place at the time of the call. After
    // InteractionEvents::resetInstance it has to be called again, or heard stays empty.
    void listen()
    {
        QObject::connect(&InteractionEvents::instance(), &InteractionEvents::changed, [this] {
            // The signal is heard without arguments and the change is read from last(). No change
            // there means the sets changed as a whole, recorded as "wholesale".
            const auto &last = InteractionEvents::instance().last();
            heard.append(last ? last->toString() : QStringLiteral("wholesale"));
        });
    }
    // The store goes first, as it announces through the events, and the base fixture is reset
    // after both.
    void resetAll() override
    {
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        ServiceFixture::resetAll();
    }
    static InteractionsStore &store() { return InteractionsStore::instance(); }
    // The answer is scripted before the sign-in, so a load finds it however early it starts. The
    // records are cleared only once the store is loaded; otherwise the GET and whatever the load
    // announces would mix with what the test expects.
    void signedInWith(const char *json)
    {
        service.clearScripts();
        service.script(QStringLiteral("GET"), kSetsPath, sets(json));
        signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
        finish(store().load());
        ASSERT_TRUE(spinUntil([] { return store().isLoaded(); }));
        heard.clear();
        service.clearRequests();
    }
    // One line of text for each request that is not a GET, in the order sent.
    QStringList writes() const
    {
        QStringList out;
        for (const auto &r : service.requests()) {
            // mid(4) cuts the leading /svc from the path. A body follows after a space, and a
            // request without one, such as the DELETEs here, stays bare.
            if (r.method != QLatin1String("GET"))
                out.append(r.method + QLatin1Char(' ') + r.path.mid(4) +
                           (r.body.isEmpty() ? QString() : QLatin1Char(' ') + QString::fromUtf8(r.body)));
        }
        return out;
    }

    QStringList heard;
};

} // namespace

// The words settled and rollback appear only when their flag is set. toString writes the bare
// kind, while interactionText gives the dotted form.
TEST(InteractionChangeTest, TextForms)
{
    EXPECT_EQ(InteractionChange({Interaction::watched, 12, true, true, false}).toString(),
              QStringLiteral("InteractionChange(watched, 12, active: true, settled)"));
    EXPECT_EQ(InteractionChange({Interaction::liked, 3, false, false, true}).toString(),
              QStringLiteral("InteractionChange(liked, 3, active: false, rollback)"));
    EXPECT_EQ(interactionText(Interaction::watchlist), QStringLiteral("Interaction.watchlist"));
}

TEST_F(InteractionsTest, ToggleIsOptimisticAnnouncedAndWritten)
{
    // Ids are accepted as plain numbers or as objects with a content_id. The text "7" is passed
    // over without failing the load, which leaves 5 and 6.
    signedInWith(R"({"liked":[5,{"content_id":6},"7"]})");
    EXPECT_EQ(store().set(Interaction::liked), (QSet<qint64>{5, 6}));
    // Taken after the load, so the difference at the end counts the announcements of the two
    // toggles alone: two each, four in all.
    const qint64 sequence = InteractionEvents::instance().sequence();
    Probe<bool> on(store().toggle(Interaction::liked, 9));
    EXPECT_TRUE(store().has(Interaction::liked, 9)); // before the write answers
    EXPECT_EQ(store().pendingWrites().at(Interaction::liked), 1);
    ASSERT_TRUE(on.waitDone());
    EXPECT_TRUE(on.value());
    Probe<bool> off(store().toggle(Interaction::liked, 5));
    ASSERT_TRUE(off.waitDone());
    EXPECT_FALSE(off.value());
    // A kind whose last write has ended is removed from the map rather than left at 0, so empty()
    // means that no write is out.
    EXPECT_TRUE(store().pendingWrites().empty());
    // An addition is a POST with the id in its body, a removal a DELETE with the id in its path.
    EXPECT_EQ(writes(), (QStringList{QStringLiteral(R"(POST /api/interactions/liked {"contentId":9})"),
                                     QStringLiteral("DELETE /api/interactions/liked/5")}));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("InteractionChange(liked, 9, active: true)"),
                                  QStringLiteral("InteractionChange(liked, 9, active: true, settled)"),
                                  QStringLiteral("InteractionChange(liked, 5, active: false)"),
                                  QStringLiteral("InteractionChange(liked, 5, active: false, settled)")}));
    EXPECT_EQ(InteractionEvents::instance().sequence(), sequence + 4);
}

// Marking a title watched flips two sets at once but sends its writes in turn: the watchlist
// removal goes out only after the watched add has succeeded. If the add fails, both sets are
// rolled back and no DELETE is sent. If only the removal fails, the title stays watched, returns
// to the watchlist, and the toggle still ends without an error. A rollback announces the restored
// state, so the watchlist one says active: true.
TEST_F(InteractionsTest, MarkingWatchedTakesTheTitleOffTheWatchlist)
{
    struct Case {
        const char *what;
        int watchedStatus, watchlistStatus;
        bool fails, watched, onWatchlist;
        QStringList heard;
        QStringList writes;
    };
    const QString post = QStringLiteral(R"(POST /api/interactions/watched {"contentId":7})");
    const QString del = QStringLiteral("DELETE /api/interactions/watchlist/7");
    const Case cases[] = {
        {"both writes succeed", 200, 200, false, true, false,
         {"InteractionChange(watched, 7, active: true)", "InteractionChange(watchlist, 7, active: false)",
          "InteractionChange(watched, 7, active: true, settled)",
          "InteractionChange(watchlist, 7, active: false, settled)"},
         {post, del}},
        {"the watched add fails", 409, 200, true, false, true,
         {"InteractionChange(watched, 7, active: true)", "InteractionChange(watchlist, 7, active: false)",
          "InteractionChange(watched, 7, active: false, rollback)",
          "InteractionChange(watchlist, 7, active: true, rollback)"},
         {post}},
        {"the watchlist removal fails", 200, 409, false, true, true,
         {"InteractionChange(watched, 7, active: true)", "InteractionChange(watchlist, 7, active: false)",
          "InteractionChange(watched, 7, active: true, settled)",
          "InteractionChange(watchlist, 7, active: true, rollback)"},
         {post, del}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up once for the whole test, so every row needs a new store and new
        // events. Replacing the events drops the listener, hence the second listen().
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        listen();
        signedInWith(R"({"watchlist":[7]})");
        service.script(QStringLiteral("POST"), kSetsPath + QStringLiteral("/watched"),
                       ScriptedResponse::json(c.watchedStatus, QByteArray("{}")));
        service.script(QStringLiteral("DELETE"), kSetsPath + QStringLiteral("/watchlist/7"),
                       ScriptedResponse::json(c.watchlistStatus, QByteArray("{}")));
        Probe<bool> flip(store().toggle(Interaction::watched, 7));
        // Checked before waiting: the title leaves the watchlist with the toggle, not with the
        // answer.
        EXPECT_FALSE(store().has(Interaction::watchlist, 7));
        ASSERT_TRUE(flip.waitDone());
        EXPECT_EQ(bool(flip.error()), c.fails);
        // A value is there to read only when the toggle ended without an error.
        if (!c.fails) {
            EXPECT_TRUE(flip.value());
        }
        EXPECT_EQ(store().has(Interaction::watched, 7), c.watched);
        EXPECT_EQ(store().has(Interaction::watchlist, 7), c.onWatchlist);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(writes(), c.writes);
        EXPECT_TRUE(store().pendingWrites().empty());
    }
}

// The link between the two sets runs one way: unmarking does not put the title back on the
// watchlist or touch it there, so a single DELETE is all that is sent.
TEST_F(InteractionsTest, UnmarkingWatchedLeavesTheWatchlistAlone)
{
    signedInWith(R"({"watched":[4],"watchlist":[4]})");
    Probe<bool> flip(store().toggle(Interaction::watched, 4));
    ASSERT_TRUE(flip.waitDone());
    EXPECT_FALSE(store().has(Interaction::watched, 4));
    EXPECT_TRUE(store().has(Interaction::watchlist, 4));
    EXPECT_EQ(writes(), QStringList{QStringLiteral("DELETE /api/interactions/watched/4")});
}

// The longer delay of the removal keeps the second write out after the first has answered, which
// lets the count be seen at 2, then 1, then gone. The title ends unliked, as the second flip
// asked.
TEST_F(InteractionsTest, QuickFlipsCountTheirWrites)
{
    signedInWith("{}");
    service.script(QStringLiteral("POST"), kSetsPath + QStringLiteral("/liked"),
                   ScriptedResponse::json(200, QByteArray("{}")).withDelay(150));
    service.script(QStringLiteral("DELETE"), kSetsPath + QStringLiteral("/liked/3"),
                   ScriptedResponse::json(200, QByteArray("{}")).withDelay(400));
    Probe<bool> first(store().toggle(Interaction::liked, 3));
    Probe<bool> second(store().toggle(Interaction::liked, 3));
    EXPECT_EQ(store().pendingWrites().at(Interaction::liked), 2);
    ASSERT_TRUE(first.waitDone());
    EXPECT_EQ(store().pendingWrites().at(Interaction::liked), 1);
    ASSERT_TRUE(second.waitDone());
    // Uses count() because the entry has been removed by now and at() would throw.
    EXPECT_FALSE(store().pendingWrites().count(Interaction::liked));
    EXPECT_FALSE(store().has(Interaction::liked, 3));
}

TEST_F(InteractionsTest, LoadFollowsTheSignedInUser)
{
    // Signed out: emptied and announced, nothing asked.
    finish(store().load());
    EXPECT_EQ(heard, QStringList{QStringLiteral("wholesale")});
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kSetsPath), 0);

    signedInWith(R"({"watched":[1]})");
    // signedInWith cleared the recorded requests, so the count of 0 below shows that this second
    // load asked nothing.
    finish(store().load());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kSetsPath), 0); // already loaded
    EXPECT_TRUE(store().has(Interaction::watched, 1));
}

// All three of A's sets hold a title, so a late answer applied to B would show in whichever set it
// reached.
TEST_F(InteractionsTest, SignOutDuringALoadLeavesTheNextUserClean)
{
    signInAs(QStringLiteral("a"), QStringLiteral("Ann"));
    service.script(QStringLiteral("GET"), kSetsPath,
                   sets(R"({"watched":[1],"watchlist":[2],"liked":[3]})").withDelay(600));
    TaskRun loadA(store().load());
    // A's request must have reached the service before the sign-out; otherwise no answer would be
    // on its way and the test would prove nothing.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), kSetsPath));
    finish(AuthService::instance().signOut());
    // B signs in while A's answer is still on its way; B's own sets are empty.
    service.script(QStringLiteral("GET"), kSetsPath, sets("{}"));
    signInAs(QStringLiteral("b"), QStringLiteral("Bo"));
    // A's load has to end before the sets are checked, or its answer could still arrive after the
    // checks had passed.
    ASSERT_TRUE(loadA.wait());
    ASSERT_TRUE(spinUntil([] { return store().isLoaded(); }));
    for (Interaction kind : kInteractions)
        EXPECT_TRUE(store().set(kind).isEmpty()) << interactionText(kind).toStdString();
    // One read for each user: B's load asks again instead of settling for the one A began.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kSetsPath), 2);
}
