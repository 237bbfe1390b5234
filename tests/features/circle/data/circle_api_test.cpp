// The circles' service client against the test service: the requests it
// sends (request log) and how it reads the replies.
#include "../../auth/auth_test_support.h"

#include "circle_api.h"
#include "json_read.h"
#include "second_member.h"
#include "social_routes.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace qv;
using namespace qvtest;

namespace {

// The path as the service's request log holds it, with the /svc prefix. The `count` calls further
// down take paths without that prefix.
const QString kSocial = QStringLiteral("/svc/api/social");

class CircleApiTest : public ServiceFixture {
protected:
    // ASSERT_EQ in a helper leaves only the helper, so a failed sign-in is recorded but the
    // calling test runs on. Tests after this call rely on being user "u-1".
    void signInDemo()
    {
        finish(AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password")));
        ASSERT_EQ(AuthService::instance().userId(), QStringLiteral("u-1"));
    }
    // Runs a call to its end and hands back its result, so that tests can use replies inline. A
    // failed call is recorded as a test failure and gives a default-made T, which is why T needs a
    // default constructor. Calls that are expected to fail use a `Probe` directly instead.
    template <typename T>
    T value(QCoro::Task<T> task)
    {
        // The task is moved in, since a coroutine task has one owner.
        Probe<T> probe(std::move(task));
        // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
        // function that returns T.
        EXPECT_TRUE(probe.waitDone());
        if (probe.error()) {
            ADD_FAILURE() << "the call failed";
            return T{};
        }
        return probe.value();
    }
    // The last request's body as it was sent.
    QByteArray lastBody(const QString &method, const QString &path) const
    {
        const QList<RecordedRequest> sent = service.requests(method, path);
        return sent.isEmpty() ? QByteArray("<none>") : sent.last().body;
    }
    // Requests are looked up by their path alone, but the target that comes back includes the
    // query, so "?before=812" or "?q=ren" can be checked.
    QByteArray lastTarget(const QString &method, const QString &path) const
    {
        const QList<RecordedRequest> sent = service.requests(method, path);
        return sent.isEmpty() ? QByteArray("<none>") : sent.last().target;
    }
};

} // namespace

TEST(CircleApiReaders, ListRepliesAreABareListOrItems)
{
    const QJsonObject row{{QStringLiteral("id"), 3}, {QStringLiteral("name"), QStringLiteral("A")}};
    // Entries that are not objects are skipped rather than failing the list: {row, 5, row} gives 2
    // rows. Missing, null and undefined replies all count as no rows.
    const struct {
        const char *name;
        QJsonValue reply;
        int rows;
    } cases[] = {
        {"bare list", QJsonArray{row, 5, row}, 2},
        {"object with items", QJsonObject{{QStringLiteral("items"), QJsonArray{row}}}, 1},
        {"empty body", QJsonValue(QJsonValue::Undefined), 0},
        {"object without items", QJsonObject{}, 0},
        {"items null", QJsonObject{{QStringLiteral("items"), QJsonValue::Null}}, 0},
        {"null reply", QJsonValue(QJsonValue::Null), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CircleApi::circlesFrom(c.reply).size(), c.rows) << c.name;
    // An "items" that is present but of the wrong type is an error, unlike a missing or null one.
    // The same holds for all three list readers, and for a bare reply that is a number.
    EXPECT_THROW(CircleApi::circlesFrom(QJsonObject{{QStringLiteral("items"), QStringLiteral("x")}}), JsonTypeError);
    EXPECT_THROW(CircleApi::usersFrom(QJsonValue(7)), JsonTypeError);
    EXPECT_THROW(CircleApi::activityFrom(QJsonObject{{QStringLiteral("items"), QJsonObject{}}}), JsonTypeError);
}

TEST(CircleApiReaders, SingleValues)
{
    // Text that does not parse would give an empty object here, so a typing slip in a sample shows
    // up as a missing value and not as a parse error.
    const auto obj = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
    // The three places an id can stand in are tried in the order "id", "circleId", "circle.id".
    // This sample has only the last one, so 9 is found; the next two samples fix the order.
    EXPECT_EQ(CircleApi::openDmFrom(obj(R"({"circle": {"id": 9}})")), 9);
    EXPECT_EQ(CircleApi::openDmFrom(obj(R"({"id": 4, "circleId": 6})")), 4);
    EXPECT_EQ(CircleApi::openDmFrom(obj(R"({"circleId": 6, "circle": {"id": 9}})")), 6);
    // A reply without an id is not an error: the caller gets nullopt and has to cope with not
    // knowing the circle.
    EXPECT_EQ(CircleApi::openDmFrom(obj(R"({"ok": true})")), std::nullopt);
    EXPECT_EQ(CircleApi::openDmFrom(QJsonArray{1}), std::nullopt);
    // An id of the wrong type throws. It is neither converted to 4 nor treated as missing.
    EXPECT_THROW(CircleApi::openDmFrom(obj(R"({"id": "4"})")), JsonTypeError);
    EXPECT_EQ(CircleApi::createdFrom(obj(R"({"circle": {"id": 12}})")), 12);
    EXPECT_EQ(CircleApi::createdFrom(obj(R"({"id": 11, "circle": {"id": 12}})")), 11);
    // Unlike openDmFrom, createdFrom does not look at "circleId", so the same reply that gives 6
    // there gives nullopt here.
    EXPECT_EQ(CircleApi::createdFrom(obj(R"({"circleId": 6})")), std::nullopt);
    EXPECT_EQ(CircleApi::editedAtFrom(obj(R"({"editedAt": "2026-01-02T03:04:05Z"})")), QStringLiteral("2026-01-02T03:04:05Z"));
    EXPECT_EQ(CircleApi::editedAtFrom(QJsonArray{}), std::nullopt);
    // JSON numbers are doubles, so a whole value written as 3.0 still has to read as 3.
    EXPECT_EQ(CircleApi::unreadFrom(obj(R"({"unread": 3.0})")), 3);
    // A reply that is not an object counts as nothing unread instead of failing, the opposite of
    // how pageFrom treats one.
    EXPECT_EQ(CircleApi::unreadFrom(QJsonArray{3}), 0);
}

TEST(CircleApiReaders, APageMustBeAnObject)
{
    // An answer that cannot be a page fails: read as empty, the chat would
    // wipe its list and its cache.
    for (const QJsonValue &reply : {QJsonValue(QJsonArray{}), QJsonValue(QJsonValue::Undefined), QJsonValue(QStringLiteral("x"))}) {
        // Caught by hand because EXPECT_THROW checks only the type, and the failure kind matters
        // here as well.
        try {
            CircleApi::pageFrom(reply);
            ADD_FAILURE() << "a non-object page was read";
        } catch (const ApiException &e) {
            // The kind must be `malformed`, so that callers can tell an unreadable answer from a
            // refusal by the service.
            EXPECT_EQ(e.failure, ApiFailure::malformed);
        }
    }
    // An object with no items is an empty chat.
    const CircleMessagePage empty = CircleApi::pageFrom(QJsonObject{{QStringLiteral("items"), QJsonArray{}}});
    EXPECT_TRUE(empty.items.isEmpty());
    EXPECT_FALSE(empty.hasMore);
    // Entries that are not objects are dropped from both lists: the 1 goes from "items" and the
    // "x" from "seenBy", which leaves one of each.
    const CircleMessagePage page = CircleApi::pageFrom(QJsonDocument::fromJson(
        R"({"hasMore": true, "items": [1, {"id": 5, "body": "hi"}], "seenBy": [{"id": "u-2"}, "x"]})").object());
    EXPECT_TRUE(page.hasMore);
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].id, 5);
    ASSERT_EQ(page.seenBy.size(), 1);
    EXPECT_THROW(CircleApi::pageFrom(QJsonObject{{QStringLiteral("items"), 4}}), JsonTypeError);
    // Skipping covers only entries that are not objects. A message object with a mistyped field
    // fails the whole page, so a broken message is not dropped silently.
    EXPECT_THROW(CircleApi::pageFrom(QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("body"), 4}}}}}),
                 JsonTypeError);
}

TEST_F(CircleApiTest, MessagesQueryAndBodiesAreSentAsWritten)
{
    const QString messages5 = kSocial + QStringLiteral("/circles/5/messages");
    // Several reads follow, so the reply must not be used up by the first one.
    service.script(QStringLiteral("GET"), messages5, ScriptedResponse::json(200, QJsonObject{}).withTimes(-1));
    // Every write answers "ok": only what is sent matters here.
    service.scriptPrefix(QString(), kSocial + u'/', ScriptedResponse::json(200, QJsonObject{}).withTimes(-1));
    // Without a `before` id the query is left out entirely; no empty "?before=" is sent.
    value(CircleApi::messages(5));
    EXPECT_EQ(lastTarget(QStringLiteral("GET"), messages5), QByteArray("/svc/api/social/circles/5/messages"));
    value(CircleApi::messages(5, 812));
    EXPECT_EQ(lastTarget(QStringLiteral("GET"), messages5), QByteArray("/svc/api/social/circles/5/messages?before=812"));

    // Bodies are compared byte for byte, so key order and the lack of spaces count. The rows also
    // fix the clean-up done before sending: "  hi  " goes out as "hi", and the poll options "a",
    // "" and " b " become "a" and "b". Withdrawing a vote sends an explicit null for "optionIdx"
    // and does not leave the key out. Calls without arguments for the body send no bytes at all.
    const struct {
        const char *name;
        // Held as a function so that the request is made inside the loop, after the log was
        // cleared, and not while the table is built.
        std::function<QCoro::Task<>()> call;
        const char *method;
        QString path;
        QByteArray body;
    } cases[] = {
        {"send", [] { return CircleApi::send(5, QStringLiteral("  hi  ")); }, "POST", messages5, R"({"body":"hi"})"},
        {"send reply", [] { return CircleApi::send(5, QStringLiteral("hi"), 9); }, "POST", messages5,
         R"({"body":"hi","replyToId":9})"},
        {"share", [] { return CircleApi::sendShare(5, 101); }, "POST", messages5, R"({"refType":"content","refId":101})"},
        {"watch", [] { return CircleApi::sendWatch(5, 101); }, "POST", messages5,
         R"({"watch":true,"refType":"content","refId":101})"},
        {"poll", [] { return CircleApi::sendPoll(5, QStringLiteral(" Q? "), {QStringLiteral("a"), QString(), QStringLiteral(" b ")}); },
         "POST", messages5, R"({"poll":{"question":"Q?","options":["a","b"]}})"},
        {"react", [] { return CircleApi::react(7, QStringLiteral("❤️"), false); }, "POST",
         kSocial + QStringLiteral("/messages/7/react"), QStringLiteral(R"({"emoji":"❤️","on":false})").toUtf8()},
        {"vote", [] { return CircleApi::votePoll(7, 2); }, "POST", kSocial + QStringLiteral("/messages/7/poll-vote"),
         R"({"optionIdx":2})"},
        {"withdraw vote", [] { return CircleApi::votePoll(7, std::nullopt); }, "POST",
         kSocial + QStringLiteral("/messages/7/poll-vote"), R"({"optionIdx":null})"},
        {"mark read", [] { return CircleApi::markRead(5); }, "POST", kSocial + QStringLiteral("/circles/5/read"), ""},
        {"leave", [] { return CircleApi::leave(5); }, "POST", kSocial + QStringLiteral("/circles/5/leave"), ""},
        {"add", [] { return CircleApi::addMember(5, QStringLiteral("u-2")); }, "POST",
         kSocial + QStringLiteral("/circles/5/members"), R"({"userId":"u-2"})"},
        {"rename", [] { return CircleApi::rename(5, QStringLiteral(" Club ")); }, "PATCH", kSocial + QStringLiteral("/circles/5"),
         R"({"name":"Club"})"},
        {"delete", [] { return CircleApi::deleteMessage(7); }, "DELETE", kSocial + QStringLiteral("/messages/7"), ""},
    };
    for (const auto &c : cases) {
        // Five rows post to the same messages path, so without clearing, the count of 1 would fail
        // from the second of them on.
        service.clearRequests();
        finish(c.call());
        EXPECT_EQ(service.requestCount(QString::fromLatin1(c.method), c.path), 1) << c.name;
        EXPECT_EQ(lastBody(QString::fromLatin1(c.method), c.path), c.body) << c.name;
    }
}

TEST_F(CircleApiTest, DetailOfAListFailsWithItsOwnMessage)
{
    // A list with status 200: the transfer succeeds and only the shape is wrong.
    service.script(QStringLiteral("GET"), kSocial + QStringLiteral("/circles/5"), ScriptedResponse::json(200, QJsonArray{}));
    Probe<CircleDetail> probe(CircleApi::detail(5));
    ASSERT_TRUE(probe.waitDone());
    const std::optional<ApiException> e = probe.errorAs<ApiException>();
    // Stops here when the call did not fail with an ApiException, since the next lines read
    // through the optional.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, QStringLiteral("That circle could not be opened."));
    // The failure kind is `none` and not `malformed` as in pageFrom, so code that looks only at
    // the kind does not see this case; the message carries it.
    EXPECT_EQ(e->failure, ApiFailure::none);
}

TEST_F(CircleApiTest, CircleReadsAreFreshButPeopleSearchesAreReused)
{
    signInDemo();
    // Each read is made twice with the same arguments. A count of 2 below means that the second
    // one reached the service again, a count of 1 that an earlier answer was reused.
    for (int i = 0; i < 2; ++i) {
        value(CircleApi::circles());
        value(CircleApi::activity());
        value(CircleApi::messages(kFilmClub));
        value(CircleApi::detail(kFilmClub));
        value(CircleApi::unread());
        value(CircleApi::searchUsers(QStringLiteral(" ren ")));
    }
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/social/circles")), 2);
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/social/activity")), 2);
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/social/circles/1/messages")), 2);
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/social/circles/1")), 2);
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/social/unread")), 2);
    // The second search is answered without a request. The circle reads must not do that, or a
    // chat would keep showing its old state after a new message.
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/social/search-users")), 1);
    // The search text " ren " is trimmed before it goes into the query.
    EXPECT_EQ(lastTarget(QStringLiteral("GET"), kSocial + QStringLiteral("/search-users")),
              QByteArray("/svc/api/social/search-users?q=ren"));
}

TEST_F(CircleApiTest, UserIdsGoIntoPathsAsOneSegment)
{
    signInDemo();
    // Holds the three characters that would change the meaning of an address: "/" starts a new
    // segment, "?" the query and "#" the fragment. They must arrive as %2F, %3F and %23.
    const QString odd = QStringLiteral("a/b?x#y");
    Probe<std::optional<qint64>> dm(CircleApi::openDm(odd));
    ASSERT_TRUE(dm.waitDone());
    // Taken from the whole log and not by path, so that the check does not depend on how the log
    // splits an encoded target.
    const QList<RecordedRequest> sent = service.requests();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().target, QByteArray("/svc/api/social/dm/a%2Fb%3Fx%23y"));
    EXPECT_EQ(sent.last().method, QStringLiteral("POST"));
    // The service took it as one (unknown) user.
    EXPECT_EQ(dm.errorAs<ApiException>().value_or(ApiException(QString())).status, 404);

    // An ordinary id goes into the path unchanged; the dash is not encoded.
    finish(CircleApi::removeMember(kFilmClub, QStringLiteral("u-12")));
    EXPECT_EQ(lastTarget(QStringLiteral("DELETE"), kSocial + QStringLiteral("/circles/1/members/u-12")),
              QByteArray("/svc/api/social/circles/1/members/u-12"));

    // A dot segment inside an id could still walk up the path behind a proxy
    // that decodes "%2F": refused before anything is sent.
    service.clearRequests();
    // A dot segment in the middle, a dot segment alone, and an empty id, which would leave the
    // path without its last segment.
    for (const QString &id : {QStringLiteral("a/../b?x"), QStringLiteral(".."), QString()}) {
        Probe<std::optional<qint64>> refused(CircleApi::openDm(id));
        ASSERT_TRUE(refused.waitDone());
        EXPECT_TRUE(refused.errorAs<ApiException>()) << id.toStdString();
        // removeMember yields no value, so it is wrapped in a coroutine that returns a bool for
        // `Probe`. The id is a parameter and not a capture: a coroutine copies its parameters into
        // its own frame, while captures die with the temporary lambda at the end of this
        // statement, when the coroutine may still be suspended.
        Probe<bool> removal([](QString user) -> QCoro::Task<bool> {
            co_await CircleApi::removeMember(kFilmClub, user);
            co_return true;
        }(id));
        ASSERT_TRUE(removal.waitDone());
        EXPECT_TRUE(removal.errorAs<ApiException>()) << id.toStdString();
    }
    // Two calls for each of the three ids, and none of them may show up in the log: the refusal
    // has to come from the client.
    EXPECT_EQ(service.requests().size(), 0);
}

TEST_F(CircleApiTest, APostStoredThenAnswered503IsSentOnce)
{
    signInDemo();
    const QString path = QStringLiteral("/api/social/circles/1/messages");
    // The last argument makes the service carry out the post and then answer 503 all the same. To
    // the client this looks like a post that never arrived, and a retry would store the message
    // twice.
    setSocialFailure(service, QStringLiteral("POST"), path, 503, true);
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> call;
    } posts[] = {
        {"send", [] { return CircleApi::send(kFilmClub, QStringLiteral("only once")); }},
        {"share", [] { return CircleApi::sendShare(kFilmClub, 101); }},
        {"watch", [] { return CircleApi::sendWatch(kFilmClub, 102); }},
        {"poll", [] { return CircleApi::sendPoll(kFilmClub, QStringLiteral("Q"), {QStringLiteral("a"), QStringLiteral("b")}); }},
    };
    for (const auto &p : posts) {
        // The posts share one path, so the log is emptied to count the requests of each post by
        // itself.
        service.clearRequests();
        TaskRun run(p.call());
        // The long limit leaves room for retries with pauses between them, so that a resend would
        // show up in the count and not as a timeout.
        ASSERT_TRUE(run.wait(30000)) << p.name;
        // Turns the stored exception into an optional. An exception of another type gives nullopt
        // and fails the ASSERT below, with the name of the post.
        const std::optional<ApiException> e = [&]() -> std::optional<ApiException> {
            try {
                std::rethrow_exception(run.error());
            } catch (const ApiException &e) {
                return e;
            } catch (...) {
            }
            return std::nullopt;
        }();
        ASSERT_TRUE(e) << p.name;
        EXPECT_EQ(e->status, 503) << p.name;
        // The failure must reach the caller after a single request, for each of the four kinds of
        // post.
        EXPECT_EQ(count(QStringLiteral("POST"), path), 1) << p.name;
    }
    setSocialFailure(service, QStringLiteral("POST"), path, 0);
    const CircleMessagePage page = value(CircleApi::messages(kFilmClub));
    // Counts the stored messages and not the requests: 0 would mean that the 503 came without
    // storing, 2 that the post was sent again. Only the first of the four posts carries this text.
    int copies = 0;
    for (const CircleMessage &m : page.items)
        copies += m.body == QStringLiteral("only once");
    EXPECT_EQ(copies, 1);

    // Creating a circle is not retried either.
    setSocialFailure(service, QStringLiteral("POST"), QStringLiteral("/api/social/circles"), 503, true);
    service.clearRequests();
    // A repeated create would leave two circles of the same name, so the 503 must come back after
    // one request here too.
    Probe<std::optional<qint64>> created(CircleApi::create(QStringLiteral("Twice?")));
    ASSERT_TRUE(created.waitDone(30000));
    EXPECT_TRUE(created.errorAs<ApiException>());
    EXPECT_EQ(count(QStringLiteral("POST"), QStringLiteral("/api/social/circles")), 1);
}

TEST_F(CircleApiTest, ASecondMembersPostShowsOnTheNextInboxLoad)
{
    signInDemo();
    const QList<CircleListItem> before = value(CircleApi::circles());
    ASSERT_FALSE(before.isEmpty());
    // Finds the row by id because a new post may move it. If the row is missing, a default row is
    // returned, so the comparisons of its text and count fail without reading past the list.
    const auto club = [](const QList<CircleListItem> &rows) {
        for (const CircleListItem &row : rows)
            if (row.id == kFilmClub)
                return row;
        return CircleListItem{};
    };
    // Kept to compare against, so the test does not depend on how many unread messages the sample
    // data starts with.
    const qint64 unreadBefore = club(before).unread;

    // Ren has a session of their own and posts without going through CircleApi, so the client
    // under test gets no hint that anything changed.
    SecondMember ren(service);
    ASSERT_TRUE(ren.signIn());
    ASSERT_EQ(ren.post(kFilmClub, QStringLiteral("Fresh from Ren")).status, 200);

    // At once, well within the two minutes a GET answer could be reused.
    const QList<CircleListItem> after = value(CircleApi::circles());
    // The new message moves its circle to the top of the inbox, as the service orders the rows.
    EXPECT_EQ(after.first().id, kFilmClub);
    EXPECT_EQ(club(after).lastPreview, QStringLiteral("Fresh from Ren"));
    // Someone else's message raises the count by exactly one.
    EXPECT_EQ(club(after).unread, unreadBefore + 1);
    EXPECT_EQ(value(CircleApi::messages(kFilmClub)).items.last().body, QStringLiteral("Fresh from Ren"));
}

TEST_F(CircleApiTest, EveryCallAgainstTheService)
{
    signInDemo();
    // The seeded inbox: every circle of demo's, one direct chat.
    const QList<CircleListItem> rows = value(CircleApi::circles());
    ASSERT_EQ(rows.size(), 5);
    int dms = 0;
    // isDm() is a bool, so each direct chat adds 1.
    for (const CircleListItem &row : rows)
        dms += row.isDm();
    EXPECT_EQ(dms, 1);

    const CircleMessagePage latest = value(CircleApi::messages(kFilmClub));
    // Pages hold their messages from oldest to newest: items.first() is the oldest of this page,
    // and its id is what the next older page is asked for with.
    EXPECT_EQ(latest.items.size(), kSocialPageSize);
    EXPECT_TRUE(latest.hasMore);
    const CircleMessagePage older = value(CircleApi::messages(kFilmClub, latest.items.first().id));
    EXPECT_EQ(older.items.size(), kSocialPageSize);
    // `before` excludes the message it names: the newest message of the older page has a smaller
    // id than the oldest of the latest page, so no message appears on both.
    EXPECT_LT(older.items.last().id, latest.items.first().id);
    const CircleMessagePage oldest = value(CircleApi::messages(kFilmClub, older.items.first().id));
    // Two full pages and 20 more make up the seeded chat. The short last page must also say that
    // nothing is left.
    EXPECT_EQ(oldest.items.size(), 20);
    EXPECT_FALSE(oldest.hasMore);

    const int unread = value(CircleApi::unread());
    EXPECT_GT(unread, 0);
    finish(CircleApi::markRead(kFilmClub));
    // Less than before, but not necessarily 0: the number covers all circles and only one of them
    // was read.
    EXPECT_LT(value(CircleApi::unread()), unread);

    const CircleDetail detail = value(CircleApi::detail(kFilmClub));
    EXPECT_TRUE(detail.isOwner);
    EXPECT_EQ(detail.members.size(), 5);

    // The new id is needed for every step that follows, so a missing one ends the test here.
    const std::optional<qint64> created = value(CircleApi::create(QStringLiteral("  Night Owls ")));
    ASSERT_TRUE(created);
    finish(CircleApi::rename(*created, QStringLiteral("Early Birds")));
    EXPECT_EQ(value(CircleApi::detail(*created)).name, QStringLiteral("Early Birds"));
    finish(CircleApi::addMember(*created, QStringLiteral("u-11")));
    finish(CircleApi::send(*created, QStringLiteral("Welcome")));
    finish(CircleApi::sendPoll(*created, QStringLiteral("When?"), {QStringLiteral("Now"), QStringLiteral("Later")}));
    const CircleMessagePage page = value(CircleApi::messages(*created));
    // Only two messages were sent above, so at least one more has to come from the service itself.
    // With three or more, the access to the second to last message below is in range.
    ASSERT_GE(page.items.size(), 3);
    const CircleMessage poll = page.items.last();
    ASSERT_TRUE(poll.poll);
    // Options count from 0, so 1 is "Later".
    finish(CircleApi::votePoll(poll.id, 1));
    finish(CircleApi::react(poll.id, QStringLiteral("🔥"), true));
    // Read again because voting and reacting return nothing; the new state shows only in a fresh
    // page.
    const CircleMessage voted = value(CircleApi::messages(*created)).items.last();
    EXPECT_EQ(voted.poll->myVote, 1);
    ASSERT_EQ(voted.reactions.size(), 1);
    EXPECT_TRUE(voted.reactions[0].mine);
    // Sent just before the poll, and therefore second to last.
    const CircleMessage welcome = page.items[page.items.size() - 2];
    // Checks that the optional edit time came back. The new text itself is checked after the poll
    // is deleted.
    EXPECT_TRUE(value(CircleApi::editMessage(welcome.id, QStringLiteral("Welcome all"))));
    finish(CircleApi::deleteMessage(poll.id));
    // A deleted message leaves the page altogether, which makes the edited one the last.
    EXPECT_EQ(value(CircleApi::messages(*created)).items.last().body, QStringLiteral("Welcome all"));
    finish(CircleApi::removeMember(*created, QStringLiteral("u-11")));
    // Only the creator is left after the removal.
    EXPECT_EQ(value(CircleApi::detail(*created)).members.size(), 1);
    finish(CircleApi::leave(*created));

    // Opening a chat with someone demo already has a direct chat with gives that chat's id and not
    // a new one.
    EXPECT_EQ(value(CircleApi::openDm(QStringLiteral("u-11"))), kDirectChat);
    const QList<SocialUser> found = value(CircleApi::searchUsers(QStringLiteral("<b>")));
    // The markup is searched for as plain text and comes back unescaped, so showing the name as
    // plain text is up to whoever displays it.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, QStringLiteral("<b>x</b>"));
    const QList<ActivityItem> feed = value(CircleApi::activity());
    EXPECT_FALSE(feed.isEmpty());
}

TEST_F(CircleApiTest, GuestsAndOutsidersAreRefused)
{
    // Made before any sign-in, which is why it stands before signInDemo(): the service answers
    // 401.
    Probe<QList<CircleListItem>> guest(CircleApi::circles());
    ASSERT_TRUE(guest.waitDone());
    EXPECT_EQ(guest.errorAs<ApiException>().value_or(ApiException(QString())).status, 401);

    signInDemo();
    // A circle of Ren's that demo is not in.
    SecondMember ren(service);
    ASSERT_TRUE(ren.signIn());
    // Made through Ren's own session and never through CircleApi, so demo is not a member of the
    // new circle.
    const SecondMember::Reply made = ren.request("POST", QStringLiteral("/api/social/circles"),
                                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("Ren alone")}}, true);
    ASSERT_EQ(made.status, 200);
    const qint64 id = made.json.toObject().value(u"id").toInteger();
    Probe<CircleMessagePage> outsider(CircleApi::messages(id));
    ASSERT_TRUE(outsider.waitDone());
    const std::optional<ApiException> e = outsider.errorAs<ApiException>();
    ASSERT_TRUE(e);
    // 403 and not 401: demo is signed in but has no right to this circle. Callers can tell the two
    // apart by the status.
    EXPECT_EQ(e->status, 403);
    EXPECT_EQ(e->message, QStringLiteral("You are not in this circle"));
}

TEST_F(CircleApiTest, TheSampleMembersCarryHostileNamesAndPictures)
{
    signInDemo();
    const CircleDetail club = value(CircleApi::detail(kFilmClub));
    // Looked up by id so that the checks do not depend on the order of the members.
    QHash<QString, SocialUser> byId;
    for (const CircleMember &m : club.members)
        byId.insert(m.user.id, m.user);
    // Five entries also prove that the five ids differ, since an equal id would replace an earlier
    // entry.
    ASSERT_EQ(byId.size(), 5);
    EXPECT_EQ(byId.value(QStringLiteral("u-11")).image, service.origin() + QStringLiteral("/person/ren.jpg"));
    EXPECT_TRUE(byId.value(QStringLiteral("u-11")).name.startsWith(QStringLiteral("🦊")));
    EXPECT_EQ(byId.value(QStringLiteral("u-12")).label(), QStringLiteral("Someone"));
    // Reading does not filter pictures. This relative path, the "javascript:" text and the "file:"
    // address below all come through as plain strings, so code that loads a picture has to decide
    // itself what it accepts.
    EXPECT_EQ(byId.value(QStringLiteral("u-12")).image, QStringLiteral("/x.png"));
    EXPECT_EQ(byId.value(QStringLiteral("u-13")).name, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(byId.value(QStringLiteral("u-13")).image, QStringLiteral("javascript:alert(1)"));
    // Long names are not cut on reading; size() counts UTF-16 units.
    EXPECT_EQ(byId.value(QStringLiteral("u-14")).name.size(), 10000);
    EXPECT_EQ(byId.value(QStringLiteral("u-14")).image, QStringLiteral("file:///etc/passwd"));

    // Follows: demo and Ren both ways, demo to u-12 only, u-13 to demo only.
    SecondMember bold(service, QStringLiteral("bold@quorvane.test"), QStringLiteral("bold-password"));
    ASSERT_TRUE(bold.signIn());
    const SecondMember::Reply made = bold.request("POST", QStringLiteral("/api/social/circles"),
                                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("Bold")}}, true);
    const QString members = QStringLiteral("/api/social/circles/%1/members").arg(made.json.toObject().value(u"id").toInteger());
    // What counts is whether the person added follows the one who adds. Neither u-11 nor u-1
    // follows this member, so both are refused, although this member follows u-1.
    EXPECT_EQ(bold.request("POST", members, QJsonObject{{QStringLiteral("userId"), QStringLiteral("u-11")}}, true).status, 403);
    EXPECT_EQ(bold.request("POST", members, QJsonObject{{QStringLiteral("userId"), QStringLiteral("u-1")}}, true).status, 403);
    const std::optional<qint64> mine = value(CircleApi::create(QStringLiteral("Mine")));
    ASSERT_TRUE(mine);
    // u-13 follows demo: demo can add u-13; u-12 does not follow demo back.
    finish(CircleApi::addMember(*mine, QStringLiteral("u-13")));
    // addMember yields no value, so a small coroutine returns a bool for `Probe`. The circle id is
    // passed as a parameter because captures would be gone once the temporary lambda is destroyed.
    Probe<bool> refused([](qint64 id) -> QCoro::Task<bool> {
        co_await CircleApi::addMember(id, QStringLiteral("u-12"));
        co_return true;
    }(*mine));
    ASSERT_TRUE(refused.waitDone());
    const std::optional<ApiException> e = refused.errorAs<ApiException>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 403);
    // demo follows u-12, which does not help: the missing direction is from u-12 to demo.
    EXPECT_EQ(e->message, QStringLiteral("You can only add people who follow you back."));
}

TEST_F(CircleApiTest, RightsOverMessagesAndChosenRefusals)
{
    signInDemo();
    SecondMember ren(service);
    ASSERT_TRUE(ren.signIn());
    // The order of the two posts matters: the test then takes Ren's line as the second to last
    // message and demo's as the last.
    ASSERT_EQ(ren.post(kFilmClub, QStringLiteral("Ren's line")).status, 200);
    finish(CircleApi::send(kFilmClub, QStringLiteral("Demo's line")));
    const QList<CircleMessage> items = value(CircleApi::messages(kFilmClub)).items;
    const CircleMessage rens = items[items.size() - 2];
    const CircleMessage demos = items.last();
    // Makes sure the positions are right before the refusals are tested; with the wrong message, a
    // 403 would prove nothing.
    ASSERT_EQ(rens.body, QStringLiteral("Ren's line"));

    // Nobody edits another's message; a member deletes only their own, the
    // owner anyone's.
    Probe<std::optional<QString>> edit(CircleApi::editMessage(rens.id, QStringLiteral("mine now")));
    ASSERT_TRUE(edit.waitDone());
    EXPECT_EQ(edit.errorAs<ApiException>().value_or(ApiException(QString())).status, 403);
    EXPECT_EQ(ren.edit(demos.id, QStringLiteral("x")).status, 403);
    EXPECT_EQ(ren.deleteMessage(demos.id).status, 403);
    // Any member may react to another's message. This reaction is also the one checked on demo's
    // message at the end.
    EXPECT_EQ(ren.react(demos.id, QStringLiteral("😂"), true).status, 200);
    EXPECT_EQ(ren.edit(rens.id, QStringLiteral("Ren's line, edited")).status, 200);

    // A refused reaction while a delete of the same message goes through.
    setSocialFailure(service, QStringLiteral("POST"), QStringLiteral("/api/social/messages/%1/react").arg(rens.id), 500);
    // The delay keeps the reaction's answer back, so that the delete can run while the reaction is
    // still pending.
    setSocialDelay(service, QStringLiteral("/api/social/messages/%1/react").arg(rens.id), 300);
    // Started but not waited for. Waiting here would finish the reaction before the delete begins,
    // and the two would no longer overlap.
    TaskRun react(CircleApi::react(rens.id, QStringLiteral("❤️"), true));
    finish(CircleApi::deleteMessage(rens.id));
    ASSERT_TRUE(react.wait(30000));
    // The reaction fails by itself; its failure must not reach the delete, which `finish` has
    // already seen through.
    EXPECT_TRUE(react.error());
    const QList<CircleMessage> after = value(CircleApi::messages(kFilmClub)).items;
    EXPECT_EQ(after.last().id, demos.id);
    ASSERT_EQ(after.last().reactions.size(), 1);
    // Ren reacted, and the page is read as demo, so the reaction is there but not marked as demo's
    // own.
    EXPECT_FALSE(after.last().reactions[0].mine);
    // Ren's message stood in this place before the delete.
    EXPECT_NE(after[after.size() - 2].id, rens.id);

    // Bodies are in the request log as sent.
    EXPECT_EQ(service.requests(QStringLiteral("POST"), kSocial + QStringLiteral("/circles/1/messages")).last().json(),
              QJsonValue(QJsonObject{{QStringLiteral("body"), QStringLiteral("Demo's line")}}));
}

TEST_F(CircleApiTest, ASeededCircleOfFiveThousandPagesBack)
{
    signInDemo();
    // The service fills the circle directly, so the test does not have to send 5000 posts.
    const qint64 id = seedSocialBenchmarkCircle(service, 5000);
    int pages = 0;
    // Empty for the first round, which asks for the newest page.
    std::optional<qint64> before;
    int total = 0;
    for (;;) {
        const CircleMessagePage page = value(CircleApi::messages(id, before));
        total += int(page.items.size());
        ++pages;
        // The empty check also protects the line below: first() needs an element, and an empty
        // page that claimed to have more would otherwise never move the loop forward.
        if (!page.hasMore || page.items.isEmpty())
            break;
        // The oldest message of this page becomes the bound for the next, so each round goes
        // further back.
        before = page.items.first().id;
    }
    // A message on two pages would push the sum above 5000, a skipped one below it.
    EXPECT_EQ(total, 5000);
    // Division rounded up, so that a part-filled last page counts as one. With pages of 30, for
    // example, it is 5029 / 30 = 167, while 5000 / 30 would give 166.
    EXPECT_EQ(pages, (5000 + kSocialPageSize - 1) / kSocialPageSize);
}
