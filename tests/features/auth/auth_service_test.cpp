/*
 * Tests how AuthUser is read from JSON and how AuthService moves between signed in and signed out.
 * The service tests script HTTP answers on the fixture's test service, run a task of the client on
 * the event loop, then look at the process-wide instances and the recorded requests. Several tests
 * also follow a change of user into the cookie jar, the catalogue cache, the watch progress and
 * the client's reuse map. Answers scripted for the same path are used up in order, so the order of
 * the script calls matters.
 */
#include "auth_test_support.h"
#include "json_read.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>

using namespace qv;
using namespace qvtest;

namespace {

// Text that does not parse gives an empty object, so a typo in a literal would behave like {}
// instead of failing here.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Adds nothing to the fixture; TEST_F takes the suite name from the class name.
class AuthServiceTest : public ServiceFixture {};

} // namespace

TEST(AuthUserTest, ReadsMembersWithFallbacksAndDerivedValues)
{
    struct Case {
        const char *json;
        const char *name;
        const char *handle;
        const char *initial;
        bool admin;
        const char *memberSince; // "" for none
    };
    // Without a name, displayUsername or username fills in, and without either of those the handle
    // is the bare name. The role is a comma-separated list compared per entry, ignoring case and
    // spaces: " ADMIN ,user" counts, "superadmin" does not. An unreadable date gives no label. The
    // last date lies half a second before the new year in UTC, so a conversion to a local time
    // east of UTC would show January 2024.
    const Case cases[] = {
        {R"({"id":7,"name":"ada","username":"lovelace","createdAt":"2024-03-05T10:00:00Z"})", "ada", "@lovelace",
         "A", false, "March 2024"},
        {R"({"id":"u1","name":"Bea"})", "Bea", "Bea", "B", false, ""},
        {R"({"id":"u2","displayUsername":"cleo","role":" ADMIN ,user"})", "cleo", "@cleo", "C", true, ""},
        {R"({"id":"u3","name":null,"username":"dan","role":"superadmin","createdAt":"yesterday"})", "dan", "@dan",
         "D", false, ""},
        {R"({"id":"u4","role":5})", "", "", "?", false, ""},
        {R"({"id":"u5","name":"Eve","createdAt":"2023-12-31T23:59:59.500Z"})", "Eve", "Eve", "E", false,
         "December 2023"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const AuthUser u = AuthUser::fromJson(obj(c.json));
        EXPECT_EQ(u.name, QString::fromUtf8(c.name));
        EXPECT_EQ(u.handle(), QString::fromUtf8(c.handle));
        EXPECT_EQ(u.initial(), QString::fromUtf8(c.initial));
        EXPECT_EQ(u.isAdmin(), c.admin);
        EXPECT_EQ(u.memberSinceLabel().value_or(QString()), QString::fromUtf8(c.memberSince));
    }
    // An object with only a numeric id shows the defaults, and the id is kept as text.
    const AuthUser plain = AuthUser::fromJson(obj(R"({"id":42})"));
    EXPECT_EQ(plain.id, QStringLiteral("42"));
    EXPECT_TRUE(plain.emailVerified);
    EXPECT_TRUE(plain.trailerAutoplay);
    EXPECT_EQ(plain.privacyWatched, QStringLiteral("everyone"));
    EXPECT_EQ(plain.privacyLikes, QStringLiteral("friends"));
    // nullopt leaves its field as it was; the other two arguments replace theirs.
    const AuthUser edited = plain.copyWith(false, std::nullopt, QStringLiteral("nobody"));
    EXPECT_FALSE(edited.trailerAutoplay);
    EXPECT_EQ(edited.privacyReviews, QStringLiteral("nobody"));
    EXPECT_EQ(edited.privacyWatched, QStringLiteral("everyone"));
    EXPECT_EQ(edited.id, plain.id);

    // Null counts as absent, as "name":null above shows, but a value of the wrong type in these
    // members throws. The role is more lenient: the number 5 above just means no admin.
    for (const char *bad : {R"({"id":"x","name":3})", R"({"id":"x","emailVerified":"yes"})",
                            R"({"id":"x","privacyLikes":false})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AuthUser::fromJson(obj(bad)), JsonTypeError);
    }
}

TEST(AuthUserTest, UserFromSessionAnswers)
{
    // A "user" member wins over the members around it. Without one, the object itself is read as
    // the user, as in the next check; an empty object, a null user, an array and an undefined
    // value give no user.
    EXPECT_EQ(AuthService::userFrom(obj(R"({"user":{"id":"a"},"session":{"x":1},"email":"n"})"))->id,
              QStringLiteral("a"));
    EXPECT_EQ(AuthService::userFrom(obj(R"({"id":"b","email":"b@x"})"))->id, QStringLiteral("b"));
    EXPECT_FALSE(AuthService::userFrom(obj("{}")));
    EXPECT_FALSE(AuthService::userFrom(obj(R"({"user":null,"session":null})")));
    EXPECT_FALSE(AuthService::userFrom(QJsonArray{1}));
    EXPECT_FALSE(AuthService::userFrom(QJsonValue(QJsonValue::Undefined)));
}

TEST_F(AuthServiceTest, RestoreWithoutCookiesIsSignedOutAtOnce)
{
    // Attached before restore() so that the single notification is not missed.
    QSignalSpy spy(&AuthService::instance(), &AuthService::changed);
    finish(AuthService::instance().restore());
    EXPECT_FALSE(AuthService::instance().loading());
    EXPECT_FALSE(AuthService::instance().signedIn());
    EXPECT_EQ(spy.count(), 1);
    // Without stored cookies there is no session to ask about, so no request may go out.
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session")), 0);
}

TEST_F(AuthServiceTest, RestoreWithCookiesRefreshesTheSession)
{
    // Written straight into the store behind the cookie jar, as if an earlier run had left it
    // there. It has to be in place before restore() reads it.
    memory->items.insert(QString::fromLatin1(CookieJar::kItemKey),
                         QStringLiteral(R"({"sid":{"value":"s1","expires":null}})"));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"), sessionOf("u1", "Ada"));
    finish(AuthService::instance().restore());
    // finish() only shows that the restore() task ended; this wait covers a session request that
    // may still be under way.
    ASSERT_TRUE(spinUntil([] { return !AuthService::instance().loading(); }));
    EXPECT_EQ(AuthService::instance().userId(), QStringLiteral("u1"));
    EXPECT_EQ(AuthService::instance().displayName(), QStringLiteral("Ada"));
    const auto reqs = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"));
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].header("cookie"), QByteArray("sid=s1"));
}

TEST_F(AuthServiceTest, RefreshOutcomes)
{
    auto &auth = AuthService::instance();
    // A session answer without a user signs out locally and logs the member names.
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   ScriptedResponse::json(200, obj(R"({"session":null,"user":null})")));
    // The argument true must appear in the request as disableCookieCache=true. signInAs() has
    // already made one request to this path, which is why the check below takes the last one.
    finish(auth.refresh(true));
    EXPECT_FALSE(auth.signedIn());
    EXPECT_TRUE(logged(QStringLiteral("[auth] get-session had no user; keys: [session, user]")));
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"))
                  .last()
                  .query.queryItemValue(QStringLiteral("disableCookieCache")),
              QStringLiteral("true"));

    // A failing or unreadable answer keeps the user as it was.
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   ScriptedResponse::error(403, QStringLiteral("nope")));
    // Created after signInAs(), so it counts just the two refreshes below.
    QSignalSpy spy(&auth, &AuthService::changed);
    finish(auth.refresh());
    EXPECT_EQ(auth.userId(), QStringLiteral("u1"));
    EXPECT_TRUE(logged(QStringLiteral("[auth] get-session failed: ")));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   ScriptedResponse::json(200, obj(R"({"user":{"id":"u1","name":5}})")));
    // A number as the name makes AuthUser::fromJson throw. finish() fails if an exception leaves
    // the task, so refresh() has to absorb this one and keep u1.
    finish(auth.refresh());
    EXPECT_EQ(auth.userId(), QStringLiteral("u1"));
    EXPECT_EQ(spy.count(), 2); // every refresh notifies
}

TEST_F(AuthServiceTest, SignInWithWrongPasswordFailsWithTheServiceMessage)
{
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/auth/sign-in/email"),
                   ScriptedResponse::error(401, QStringLiteral("Invalid email or password")));
    // finish() would treat the exception as a failure, so the task runs in a TaskRun that keeps it
    // for inspection.
    TaskRun run(AuthService::instance().signIn(QStringLiteral("a@b.c"), QStringLiteral("wrong")));
    ASSERT_TRUE(run.wait());
    // Must hold before the rethrow, because rethrowing a null exception_ptr is undefined
    // behaviour.
    ASSERT_TRUE(run.error());
    try {
        std::rethrow_exception(run.error());
    } catch (const ApiException &e) {
        EXPECT_EQ(e.message, QStringLiteral("Invalid email or password"));
        EXPECT_EQ(e.status, 401);
    }
    EXPECT_FALSE(AuthService::instance().signedIn());
    const auto body = service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/auth/sign-in/email"))[0].json();
    EXPECT_EQ(body.toObject().value(u"email").toString(), QStringLiteral("a@b.c"));
}

TEST_F(AuthServiceTest, SignInWithoutUserInTheAnswerAsksForTheSession)
{
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/auth/sign-in/email"),
                   ScriptedResponse::json(200, obj(R"({"token":"t"})")).withCookie(qvtest::Cookie("sid", "new")));
    // The sign-in answer holds only a token, so the user has to come from this second request.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"), sessionOf("u9", "Nia"));
    finish(AuthService::instance().signIn(QStringLiteral("n@x"), QStringLiteral("pw")));
    EXPECT_EQ(AuthService::instance().userId(), QStringLiteral("u9"));
    EXPECT_FALSE(AuthService::instance().loading());
    // The cookie set by the sign-in answer must already be in the jar when the session is
    // requested, or the service could not tell whose session is meant.
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"))[0].header("cookie"),
              QByteArray("sid=new"));

    // No user from either answer: a clear failure, still signed in as before.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/auth/sign-in/email"),
                   ScriptedResponse::json(200, obj("{}")));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   ScriptedResponse::json(200, obj("{}")));
    // Both scripted answers are {} with status 200, so the failure comes from the client and not
    // from an HTTP error. That is why the exception carries no status.
    TaskRun run(AuthService::instance().signIn(QStringLiteral("n@x"), QStringLiteral("pw")));
    ASSERT_TRUE(run.wait());
    ASSERT_TRUE(run.error());
    try {
        std::rethrow_exception(run.error());
    } catch (const ApiException &e) {
        EXPECT_EQ(e.message, QStringLiteral("Signed in, but no session came back"));
        EXPECT_FALSE(e.status.has_value());
    }
}

TEST_F(AuthServiceTest, SignOutWhileOfflineClearsEverythingLocal)
{
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    // settled() is awaited next so that the cookie is written before the sign-out has to remove
    // it.
    CookieJar::instance().store({*qv::Cookie::fromSetCookie("sid=s1")});
    finish(CookieJar::instance().settled());
    finish(ContinueWatching::instance().load());
    finish(ContinueWatching::instance().record(5, QStringLiteral("Film"), std::nullopt, 300, 3600));
    // This and the cache check below prove that there is something to clear; otherwise the empty
    // stores at the end would say nothing.
    ASSERT_EQ(ContinueWatching::instance().entries().size(), 1);
    finish(CatalogueCache::instance().load());
    Probe<bool> put(CatalogueCache::instance().put(QStringLiteral("http://x/svc/api/home"), QJsonObject{{"a", 1}}));
    ASSERT_TRUE(put.waitDone());
    ASSERT_FALSE(CatalogueCache::instance().indexedUrls().isEmpty());

    service.stop(); // offline
    QSignalSpy spy(&AuthService::instance(), &AuthService::changed);
    // With the service gone the request cannot succeed, yet finish() also demands that signOut()
    // ends without an exception.
    finish(AuthService::instance().signOut());
    EXPECT_FALSE(AuthService::instance().signedIn());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(CookieJar::instance().hasSession());
    // Checks the store behind the jar as well as the jar, since a cookie left there would come
    // back at the next restore().
    EXPECT_TRUE(memory->items.isEmpty());
    EXPECT_TRUE(ContinueWatching::instance().entries().isEmpty());
    EXPECT_TRUE(CatalogueCache::instance().indexedUrls().isEmpty());
}

TEST_F(AuthServiceTest, StaleSessionAnswerAfterSignOutChangesNothing)
{
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    // A refresh asked before the sign-out answers (with the old user) after it.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   sessionOf("u1", "Ada").withDelay(600));
    TaskRun late(AuthService::instance().refresh());
    // signInAs() made the first request, so the second is the late one. Waiting until it has
    // arrived makes sure it was asked before the sign-out, while its answer is held back for 600
    // ms.
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session")));
    finish(AuthService::instance().signOut());
    ASSERT_FALSE(AuthService::instance().signedIn());
    ASSERT_TRUE(late.wait());
    EXPECT_FALSE(AuthService::instance().signedIn());

    // And an old "no user" answer cannot sign out a user applied since.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   ScriptedResponse::json(200, obj("{}")).withDelay(600));
    TaskRun late2(AuthService::instance().refresh());
    // Counts on from the two requests above; this third one must be under way before u2 is
    // applied.
    ASSERT_TRUE(service.waitForRequests(3, QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session")));
    AuthService::instance().applyLocal(AuthUser::fromJson(userJson(QStringLiteral("u2"), QStringLiteral("Bo"))));
    // Only after the old answer has come in does the user id show whether it was ignored.
    ASSERT_TRUE(late2.wait());
    EXPECT_EQ(AuthService::instance().userId(), QStringLiteral("u2"));
}

TEST_F(AuthServiceTest, ALaunchThatRestoresTheSameAccountKeepsServingItsCatalogueAnswers)
{
    memory->items.insert(QString::fromLatin1(CookieJar::kItemKey),
                         QStringLiteral(R"({"sid":{"value":"s1","expires":null}})"));
    // One launch of the client as far as the catalogue read after sign-in.
    auto launch = [this](const char *account, const QJsonObject &home, int delayMs) {
        // Drops the process-wide instances as a restart would, while the secure store and what was
        // written to disk stay. The new cookie jar therefore has to be given the same store again
        // before restore().
        resetAll();
        CookieJar::instance().setSecureStore(memory);
        service.clearScripts();
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                       sessionOf(QString::fromLatin1(account), QStringLiteral("Ada")).withTimes(-1));
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                       ScriptedResponse::json(200, home).withDelay(delayMs).withTimes(-1));
        finish(AuthService::instance().restore());
        EXPECT_TRUE(spinUntil([] { return !AuthService::instance().loading(); }));
        EXPECT_EQ(AuthService::instance().userId(), QString::fromLatin1(account));
        // Returned on the heap so that the caller can ask done() before the event loop turns
        // again.
        return std::make_unique<Probe<QJsonValue>>(api().getJson(QStringLiteral("/api/home")));
    };
    const QJsonObject first{{QStringLiteral("rows"), QJsonArray{QStringLiteral("first")}}};
    const QJsonObject later{{QStringLiteral("rows"), QJsonArray{QStringLiteral("later")}}};
    auto stored = launch("u1", first, 0);
    ASSERT_TRUE(stored->waitDone());
    // The answer is stored apart from the read itself. Resetting the instances before it is
    // indexed could leave the next launch with nothing to serve.
    ASSERT_TRUE(spinUntil([] { return !CatalogueCache::instance().indexedUrls().isEmpty(); }));

    // The same account again: its answer is there at once.
    auto same = launch("u1", later, 500);
    // The service holds its answer back for 500 ms, so a read that is already done can only have
    // used the stored one. Its value is accordingly "first", although the service now answers
    // "later".
    EXPECT_TRUE(same->done());
    ASSERT_TRUE(same->waitDone());
    EXPECT_EQ(same->value(), QJsonValue(first));
    // The read asked again in the background has come back.
    ASSERT_TRUE(spinUntil([] { return api().reuseCount() == 1; }));

    // Another account: nothing of the first one is served or kept.
    auto other = launch("u2", later, 0);
    // Even with no delay a network answer needs the event loop, so a finished read here would mean
    // that the answer of u1 was served.
    EXPECT_FALSE(other->done());
    ASSERT_TRUE(other->waitDone());
    EXPECT_EQ(other->value(), QJsonValue(later));
    // Waits until an answer is stored for u2, which gives the next launch an entry of another
    // account to turn down.
    ASSERT_TRUE(spinUntil([] { return CatalogueCache::instance().indexedUrls().size() == 1; }));
    auto back = launch("u1", first, 500);
    EXPECT_FALSE(back->done()) << "the answer stored for u2 is not served to u1";
    ASSERT_TRUE(back->waitDone(10000));
    EXPECT_EQ(back->value(), QJsonValue(first));
}

TEST_F(AuthServiceTest, ReuseMapIsEmptiedWhenTheUserChanges)
{
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/me/feed"),
                  [](const RecordedRequest &) { return ScriptedResponse::json(200, QJsonObject{{"n", 1}}); });
    auto fetch = [] {
        Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/me/feed")));
        EXPECT_TRUE(p.waitDone());
    };
    fetch();
    ASSERT_EQ(api().reuseCount(), 1);
    // Going from no user to u1 counts as a change, so the answer read while signed out is dropped.
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    EXPECT_EQ(api().reuseCount(), 0);
    fetch();
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada")); // same user: answers stay
    EXPECT_EQ(api().reuseCount(), 1);
    // A user applied locally, without a request, must empty the map just as a refresh does.
    AuthService::instance().applyLocal(AuthUser::fromJson(userJson(QStringLiteral("u2"), QStringLiteral("Bo"))));
    EXPECT_EQ(api().reuseCount(), 0);

    // A read of the former account still on its way neither refills the map
    // nor is joined by the new account's identical read.
    service.clearScripts();
    // The first request gets the slow answer for u2 and the second the quick one for u3, so the
    // older read ends last.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/mine"),
                   ScriptedResponse::json(200, QJsonObject{{"who", "u2"}}).withDelay(400));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/mine"),
                   ScriptedResponse::json(200, QJsonObject{{"who", "u3"}}));
    Probe<QJsonValue> old(api().getJson(QStringLiteral("/api/me/mine")));
    // Makes sure that the old read takes the first scripted answer and was sent while u2 was still
    // the user.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), QStringLiteral("/svc/api/me/mine")));
    AuthService::instance().applyLocal(AuthUser::fromJson(userJson(QStringLiteral("u3"), QStringLiteral("Cy"))));
    Probe<QJsonValue> fresh(api().getJson(QStringLiteral("/api/me/mine")));
    ASSERT_TRUE(fresh.waitDone());
    // The old answer has to arrive before the third read; only then could it have overwritten the
    // one of u3.
    ASSERT_TRUE(old.waitDone());
    EXPECT_EQ(fresh.value().toObject().value(u"who").toString(), QStringLiteral("u3"));
    EXPECT_EQ(old.value().toObject().value(u"who").toString(), QStringLiteral("u2"));
    // Returns u3 only if the late answer of u2 was kept out of the reuse map, although its own
    // caller still received it.
    Probe<QJsonValue> again(api().getJson(QStringLiteral("/api/me/mine")));
    ASSERT_TRUE(again.waitDone());
    EXPECT_EQ(again.value().toObject().value(u"who").toString(), QStringLiteral("u3"));
}
