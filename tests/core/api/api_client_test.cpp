/*
 * Runs the API client against a loopback service and checks both what reaches the wire and what
 * callers get back. The fixture points the client at the service through QUORVANE_SITE and resets
 * the process-wide instances, so remembered answers and cookies do not pass between its tests. A
 * Probe holds one running call: waitDone lets it finish, and done() straight after the call shows
 * that no network wait was needed. Sockets and scripted answer delays run in real time, while
 * back-offs, time-outs and the age of kept answers follow a virtual clock, so a test waits for
 * traffic before it advances that clock.
 */
#include "api_client.h"
#include "api_test_support.h"
#include "catalogue_cache.h"
#include "catalogue_updates.h"
#include "content_api.h"
#include "cookie_jar.h"
#include "site.h"
#include "virtual_clock.h"

#include "endless_peer.h"
#include "test_service.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using qvtest::Probe;
using qvtest::ScriptedResponse;

namespace {

// Holds the service, the virtual clock and an in-memory cookie store for one test. GoogleTest
// builds a new object for each test, and members are destroyed in reverse order of declaration:
// the service goes before the clock, and the private home goes last.
class ApiClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The origin is known only once the service listens, so starting comes first; a failure
        // here is fatal and GoogleTest then skips the test body.
        ASSERT_TRUE(service.start());
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        // These instances outlive a test, so an answer, a catalogue entry or a cookie left by the
        // one before would change the request counts here.
        ApiClient::resetInstance();
        CatalogueCache::resetInstance();
        CatalogueUpdates::resetInstance();
        CookieJar::resetInstance();
        // Kept in the fixture as well as handed to the jar, so a test can read what the jar wrote.
        memory = std::make_shared<qvtest::MemorySecureStore>();
        CookieJar::instance().setSecureStore(memory);
    }
    void TearDown() override
    {
        ApiClient::resetInstance();
        CatalogueCache::resetInstance();
        CookieJar::resetInstance();
        qunsetenv("QUORVANE_SITE");
    }

    // Serves {"path": ..., "query": ..., "n": <request number>} under a prefix.
    void echo(const QString &prefix)
    {
        // The handler lives on after this function returns, so it shares ownership of the counter.
        // Numbers start at 1 for each call of echo; seeing the same "n" twice means that the
        // second answer was reused instead of asked for.
        auto counter = std::make_shared<std::atomic<int>>(0);
        service.routePrefix(QStringLiteral("GET"), prefix, [counter](const qvtest::RecordedRequest &r) {
            return ScriptedResponse::json(
                200, QJsonObject{{QStringLiteral("path"), r.path},
                                 {QStringLiteral("query"), r.query.toString(QUrl::FullyDecoded)},
                                 {QStringLiteral("n"), ++*counter}});
        });
    }
    // Callers name the path as the client does; the service sees it below "/svc". Queries make no
    // difference, so reads with a=1 and a=2 add up.
    int count(const QString &method, const QString &apiPath)
    {
        return service.requestCount(method, QStringLiteral("/svc") + apiPath);
    }
    // Lets real I/O that is already under way come in (no virtual time passes).
    void settle(int ms = 150) { qvtest::spinUntil([] { return false; }, ms); }

    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
    qvtest::TestService service;
    std::shared_ptr<qvtest::MemorySecureStore> memory;
};

} // namespace

TEST_F(ApiClientTest, EveryRequestCarriesTheFixedHeaders)
{
    echo(QStringLiteral("/svc/api/me"));
    const QString origin = service.origin();

    // Has to finish before the cookies are stored: it is the request that shows an empty jar sends
    // no cookie header at all.
    Probe<QJsonValue> bare(api().getJson(QStringLiteral("/api/me/a")));
    ASSERT_TRUE(bare.waitDone());
    CookieJar::instance().store({*Cookie::fromSetCookie("sid=s1"), *Cookie::fromSetCookie("csrf=c2")});
    Probe<QJsonValue> post(api().postJson(QStringLiteral("/api/me/b"), QJsonObject{{QStringLiteral("x"), 1}}));
    Probe<QJsonValue> put(api().putJson(QStringLiteral("/api/me/c"), QJsonArray{1, 2}));
    Probe<QJsonValue> del(api().deleteJson(QStringLiteral("/api/me/d")));
    // The caller's own "accept" must lose against the fixed one and not be sent beside it, while a
    // header the client does not set itself, such as X-QV-Install, passes through.
    Probe<QJsonValue> quiet(api().postJsonQuiet(QStringLiteral("/api/me/e"), QJsonObject{},
                                                {{"X-QV-Install", "abc"}, {"accept", "text/html"}}));
    for (auto *p : {&post, &put, &del, &quiet})
        ASSERT_TRUE(p->waitDone());

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 5);
    for (const auto &r : requests) {
        SCOPED_TRACE(r.method.toStdString() + " " + r.path.toStdString());
        EXPECT_EQ(r.header("accept"), "application/json");
        EXPECT_EQ(r.header("x-quorvane-app"), "linux/1.9.9+2555");
        EXPECT_EQ(r.header("origin"), origin.toUtf8());
        EXPECT_EQ(r.header("referer"), (origin + QLatin1Char('/')).toUtf8());
        EXPECT_EQ(r.header("user-agent"), QByteArray(site::kUserAgent));
        EXPECT_EQ(r.headerValues("accept").size(), 1);
        if (r.path == QLatin1String("/svc/api/me/a")) {
            EXPECT_FALSE(r.hasHeader("cookie"));
            EXPECT_FALSE(r.hasHeader("content-type"));
        } else {
            EXPECT_EQ(r.header("cookie"), "sid=s1; csrf=c2");
        }
        if (r.method == QLatin1String("POST") || r.method == QLatin1String("PUT"))
            EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/me/b")).value(0).json(),
              QJsonValue(QJsonObject{{QStringLiteral("x"), 1}}));
    EXPECT_EQ(service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/me/e")).value(0).header("x-qv-install"),
              "abc");
    EXPECT_FALSE(service.requests(QStringLiteral("DELETE"), QStringLiteral("/svc/api/me/d")).value(0).hasHeader("content-type"));
}

TEST_F(ApiClientTest, QueryValuesArriveExactly)
{
    echo(QStringLiteral("/svc/api/search"));
    // Many signs here have a meaning inside a query or address. The literal "%20" is the hard
    // case: it must arrive as those three characters, not as a space, so its percent sign has to
    // be encoded too.
    const QString tricky = QStringLiteral("a b&c=d+e/f?g#h%20\u00fc");
    Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/search"), {{QStringLiteral("q"), tricky},
                                                                      {QStringLiteral("limit"), QStringLiteral("20")}}));
    ASSERT_TRUE(p.waitDone());
    const auto r = service.requests().value(0);
    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), tricky);
    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
    EXPECT_TRUE(r.target.startsWith("/svc/api/search?q="));

    // An empty query leaves one written in the path alone; a given query replaces it, so "limit=5"
    // is gone in the third row. A space becomes %20 and a plus %2B, since a bare plus is often
    // read as a space.
    const struct {
        QString path;
        ApiQuery query;
        QString expected;
    } urls[] = {
        {QStringLiteral("/api/home"), {}, QStringLiteral("/svc/api/home")},
        {QStringLiteral("/api/home?limit=5"), {}, QStringLiteral("/svc/api/home?limit=5")},
        {QStringLiteral("/api/home?limit=5"), {{QStringLiteral("a"), QStringLiteral("1")}}, QStringLiteral("/svc/api/home?a=1")},
        {QStringLiteral("/api/x"), {{QStringLiteral("k y"), QStringLiteral("v+w")}}, QStringLiteral("/svc/api/x?k%20y=v%2Bw")},
    };
    for (const auto &u : urls)
        EXPECT_EQ(ApiClient::uri(u.path, u.query).toString(QUrl::FullyEncoded), service.origin() + u.expected);
}

TEST_F(ApiClientTest, IdenticalGetsShareOneRequestAndAnswersAreReusedFor120Seconds)
{
    echo(QStringLiteral("/svc/api/me"));
    // The 300 ms delay keeps the first request open while the second call is made. The script is
    // used up by one request, so later ones get the echo route's answer.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/slow"),
                   ScriptedResponse::json(200, QJsonObject{{QStringLiteral("v"), 1}}).withDelay(300));
    const ApiQuery query{{QStringLiteral("a"), QStringLiteral("1")}};

    Probe<QJsonValue> first(api().getJson(QStringLiteral("/api/me/slow"), query));
    Probe<QJsonValue> second(api().getJson(QStringLiteral("/api/me/slow"), query));
    ASSERT_TRUE(first.waitDone());
    ASSERT_TRUE(second.waitDone());
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/me/slow")), 1);
    EXPECT_EQ(first.value(), QJsonValue(QJsonObject{{QStringLiteral("v"), 1}}));
    EXPECT_EQ(second.value(), first.value());

    // One millisecond short of the limit, the answer still counts as new.
    clock->advance(119999);
    Probe<QJsonValue> third(api().getJson(QStringLiteral("/api/me/slow"), query));
    EXPECT_TRUE(third.done()); // answered at once, from memory
    EXPECT_EQ(third.value(), first.value());

    // Another query is another request; an older answer goes to the network.
    Probe<QJsonValue> otherQuery(api().getJson(QStringLiteral("/api/me/slow"), {{QStringLiteral("a"), QStringLiteral("2")}}));
    ASSERT_TRUE(otherQuery.waitDone());
    // Now the age is exactly 120000 ms, which is already too old; the limit itself is outside the
    // window.
    clock->advance(1);
    Probe<QJsonValue> stale(api().getJson(QStringLiteral("/api/me/slow"), query));
    ASSERT_TRUE(stale.waitDone());
    // The three are the shared first request, the one with a=2 and the one after expiry.
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/me/slow")), 3);
}

TEST_F(ApiClientTest, The65thAnswerPushesOutTheFirst)
{
    echo(QStringLiteral("/svc/api/items"));
    auto get = [](int i) {
        Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/items/%1").arg(i)));
        EXPECT_TRUE(p.waitDone());
        return p.value()[QStringLiteral("n")].toInt();
    };
    // Item i gets the number i + 1. The map holds 64 answers, so storing item 64, the 65th, drops
    // item 0.
    for (int i = 0; i < 65; ++i)
        get(i);
    EXPECT_EQ(api().reuseCount(), 64);
    EXPECT_EQ(service.requestCount(), 65);
    EXPECT_EQ(get(64), 65); // the newest is reused
    EXPECT_EQ(get(1), 2);   // so is the second
    EXPECT_EQ(service.requestCount(), 65);
    // Asked for last, because keeping its new answer pushes out yet another entry.
    EXPECT_EQ(get(0), 66);  // the first went
    EXPECT_EQ(service.requestCount(), 66);
}

TEST_F(ApiClientTest, AuthPathsAreNeverReusedSharedOrCached)
{
    // The second path has no slash after "auth", which shows that the rule goes by the beginning
    // of the text and not by whole segments.
    for (const QString path : {QStringLiteral("/api/auth/get-session"), QStringLiteral("/api/auth-helper/x")}) {
        SCOPED_TRACE(path.toStdString());
        service.routePrefix(QStringLiteral("GET"), QStringLiteral("/svc") + path, [](const qvtest::RecordedRequest &) {
            return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("user"), QJsonValue::Null}}).withDelay(100);
        });
        // The 100 ms delay makes these two overlap, so sharing would show as one request; the
        // third call, made after both ended, would show reuse.
        Probe<QJsonValue> a(api().getJson(path));
        Probe<QJsonValue> b(api().getJson(path));
        ASSERT_TRUE(a.waitDone());
        ASSERT_TRUE(b.waitDone());
        Probe<QJsonValue> c(api().getJson(path));
        ASSERT_TRUE(c.waitDone());
        EXPECT_EQ(count(QStringLiteral("GET"), path), 3);
    }
    EXPECT_EQ(api().reuseCount(), 0);
}

TEST_F(ApiClientTest, EveryWriteEmptiesTheReuseMap)
{
    echo(QStringLiteral("/svc/api/me"));
    // The writes are stored as functions because a QCoro task starts running when its coroutine is
    // called; tasks in the table would all be sent before the first read.
    const std::pair<const char *, std::function<QCoro::Task<QJsonValue>()>> writes[] = {
        {"post", [] { return api().postJson(QStringLiteral("/api/me/w"), QJsonObject{}); }},
        {"put", [] { return api().putJson(QStringLiteral("/api/me/w"), QJsonObject{}); }},
        {"patch", [] { return api().patchJson(QStringLiteral("/api/me/w"), QJsonObject{}); }},
        {"delete", [] { return api().deleteJson(QStringLiteral("/api/me/w")); }},
        {"multipart", [] { return api().postMultipart(QStringLiteral("/api/me/w"), {{QStringLiteral("a"), QStringLiteral("b")}}, {}); }},
    };
    int expected = 0;
    for (const auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        Probe<QJsonValue> read(api().getJson(QStringLiteral("/api/me/r")));
        ASSERT_TRUE(read.waitDone());
        // The read must reach the service again in each round; a count that stood still would mean
        // the previous write left the answer in place.
        EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/me/r")), ++expected);
        Probe<QJsonValue> w(write());
        ASSERT_TRUE(w.waitDone());
        EXPECT_FALSE(w.error());
        // The write went to another path than the read, so the whole map is emptied and not just
        // one entry.
        EXPECT_EQ(api().reuseCount(), 0);
    }
    // A quiet post leaves it.
    Probe<QJsonValue> read(api().getJson(QStringLiteral("/api/me/r")));
    ASSERT_TRUE(read.waitDone());
    Probe<QJsonValue> quiet(api().postJsonQuiet(QStringLiteral("/api/me/q"), QJsonObject{}));
    ASSERT_TRUE(quiet.waitDone());
    EXPECT_EQ(api().reuseCount(), 1);
}

TEST_F(ApiClientTest, AnswersBelow500FailAtOnceWithTheServicesMessage)
{
    // The message comes from "message", then "error", then "code". A null is passed over, but a
    // value that is not text ends the search: {"message":5,"error":"x"} gives "HTTP 400", not "x".
    // Retry-After counts as a plain number, with spaces around it allowed, so " 7 " gives 7 while
    // -1 and a date give nothing. The redirect is not followed; it comes back as an error with its
    // own status.
    const struct {
        const char *name;
        ScriptedResponse response;
        QString message;
        int status;
        std::optional<qint64> retryAfter;
    } cases[] = {
        {"message", ScriptedResponse::error(404, QStringLiteral("List not found")), QStringLiteral("List not found"), 404, {}},
        {"empty", ScriptedResponse::error(404), QStringLiteral("HTTP 404"), 404, {}},
        {"error key", ScriptedResponse::json(400, QByteArray(R"({"error":"Bad input","code":"x"})")), QStringLiteral("Bad input"), 400, {}},
        {"code key", ScriptedResponse::json(409, QByteArray(R"({"message":null,"code":"conflict"})")), QStringLiteral("conflict"), 409, {}},
        {"not text", ScriptedResponse::json(400, QByteArray(R"({"message":5,"error":"x"})")), QStringLiteral("HTTP 400"), 400, {}},
        {"not json", ScriptedResponse::text(403, "<html>no</html>"), QStringLiteral("HTTP 403"), 403, {}},
        {"retry 7", ScriptedResponse::error(429, QStringLiteral("Slow down")).withHeader("Retry-After", " 7 "), QStringLiteral("Slow down"), 429, 7},
        {"retry -1", ScriptedResponse::error(429).withHeader("Retry-After", "-1"), QStringLiteral("HTTP 429"), 429, {}},
        {"retry date", ScriptedResponse::error(429).withHeader("Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"), QStringLiteral("HTTP 429"), 429, {}},
        {"redirect", ScriptedResponse::json(302, QByteArray()).withHeader("Location", "https://elsewhere.example/"), QStringLiteral("HTTP 302"), 302, {}},
        {"proxy auth", ScriptedResponse::error(407, QStringLiteral("Proxy says no")), QStringLiteral("Proxy says no"), 407, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing makes the count of 1 below stand for this case alone, so a retry would show.
        // All cases read the same path, so a failure kept for reuse would show as a wrong message
        // in the next one.
        service.clearRequests();
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/lists/mine"), c.response);
        Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/lists/mine")));
        ASSERT_TRUE(p.waitDone());
        const auto e = p.errorAs<ApiException>();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(e->status, c.status);
        EXPECT_EQ(e->retryAfter, c.retryAfter);
        EXPECT_EQ(e->failure, ApiFailure::none);
        EXPECT_EQ(service.requestCount(), 1);
    }
}

TEST_F(ApiClientTest, PathSegmentsThatAreEmptyDotsOrSlashesAreRefusedBeforeSending)
{
    // This route would answer success, so a read that got through shows as a missing error and not
    // as a 404 that could pass for a refusal.
    service.routePrefix(QString(), QStringLiteral("/svc/api"), [](const qvtest::RecordedRequest &) {
        return ScriptedResponse::json(200, QByteArray(R"({"slug":"x","title":"Reached"})"));
    });
    // A backslash counts as a separator like a slash, and an empty slug would leave the path with
    // nothing behind its last slash.
    for (const QString &slug : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../home"),
                                QStringLiteral("a/"), QStringLiteral("..\\home"), QStringLiteral("a\\.."),
                                QStringLiteral("/")}) {
        SCOPED_TRACE(slug.toStdString());
        Probe<ApiFranchiseDetail> p(fetchFranchiseDetail(slug));
        ASSERT_TRUE(p.waitDone());
        const auto e = p.errorAs<ApiException>();
        ASSERT_TRUE(e.has_value());
        EXPECT_TRUE(e->message.contains(QStringLiteral("Refused"))) << e->message.toStdString();
    }
    // Encoded forms are judged by what they decode to: "%2e%2E" is "..", "..%2Fhome" is "../home"
    // and "a%5C%2E" is "a\.". A query does not hide a segment: in "/api/lists/%2E?x=1" the last
    // one is still ".".
    for (const char *path : {"/api/franchise/..", "/api/franchise/%2e%2E", "/api/./me", "/api/lists/%2E?x=1",
                             "/api/franchise/..%2Fhome", "/api/franchise/a%2f..", "/api/franchise/a%5C%2E"}) {
        SCOPED_TRACE(path);
        Probe<QJsonValue> read(api().getJson(QString::fromLatin1(path)));
        Probe<QJsonValue> write(api().postJson(QString::fromLatin1(path)));
        ASSERT_TRUE(read.waitDone());
        ASSERT_TRUE(write.waitDone());
        for (const auto *probe : {&read, &write}) {
            const auto e = probe->errorAs<ApiException>();
            ASSERT_TRUE(e.has_value());
            EXPECT_TRUE(e->message.contains(QStringLiteral("Refused"))) << e->message.toStdString();
        }
    }
    // That nothing was sent can only be told after a while; a request sent by mistake gets time to
    // show up before the count.
    settle();
    EXPECT_EQ(service.requestCount(), 0);
    // A dot inside a segment is an ordinary character.
    Probe<ApiFranchiseDetail> dotted(fetchFranchiseDetail(QStringLiteral("a..b")));
    ASSERT_TRUE(dotted.waitDone());
    EXPECT_FALSE(dotted.error());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/franchise/a..b")), 1);
}

TEST_F(ApiClientTest, AnAnswerAboveTheCapIsRefusedFromItsLengthNotRetriedAndNotStored)
{
    // The head announces more than the cap; the service would then hang.
    const QByteArray huge(ApiClient::kMaxBodyBytes + 1, ' ');
    // The script repeats without end, so a retry would be answered, and counted, too.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   ScriptedResponse::stalled(60000, huge).withTimes(-1));
    // With the cache loaded first, the empty index further down means that the answer was not
    // stored, not that the index was not read yet.
    QCoro::waitFor(CatalogueCache::instance().load());
    Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/home")));
    // 20 s of real time is well below the 60 s stall, so passing means that the announced length
    // alone settled it.
    ASSERT_TRUE(p.waitDone(20000)) << "refused before the body's end";
    const auto e = p.errorAs<ApiException>();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->message.startsWith(QStringLiteral("Answer too large"))) << e->message.toStdString();
    EXPECT_EQ(e->failure, ApiFailure::malformed);
    // Unlike a body that is not JSON, which is asked for three times, this malformed answer ends
    // the call after one request.
    EXPECT_EQ(service.requestCount(), 1);
    EXPECT_TRUE(CatalogueCache::instance().indexedUrls().isEmpty());
    EXPECT_EQ(api().reuseCount(), 0);
}

TEST_F(ApiClientTest, AnAnswerWithoutALengthIsCutOffOnceItPassesTheCap)
{
    // The peer is ready to send four times the cap, far more than a client that stops at the cap
    // takes in, so the amount sent tells whether reading stopped.
    qvtest::EndlessPeer peer("application/json", 4 * ApiClient::kMaxBodyBytes);
    ASSERT_TRUE(peer.listening());
    // The client follows the changed variable from the next call on; no reset is needed to send it
    // elsewhere.
    qputenv("QUORVANE_SITE", peer.origin().toUtf8());
    Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/me/big")));
    ASSERT_TRUE(p.waitDone(60000));
    const auto e = p.errorAs<ApiException>();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->message.startsWith(QStringLiteral("Answer too large"))) << e->message.toStdString();
    EXPECT_TRUE(qvtest::spinUntil([&] { return peer.hungUp(); }));
    EXPECT_LT(peer.sent(), peer.limit()) << "the client stopped reading";
}

TEST_F(ApiClientTest, ServerErrorsAreRetriedAfter400And800Milliseconds)
{
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/busy"), ScriptedResponse::error(503).withTimes(3));
    const qint64 start = Clock::instance().monotonicMs();
    Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/me/busy")));
    // Steps to advance, with the requests expected after each: 399 is too early, 399 + 1 = 400
    // sends the second, then 799 is too early and 799 + 1 = 800 sends the third. Together they
    // make the 1200 ms checked below.
    const std::pair<qint64, int> steps[] = {{399, 1}, {1, 2}, {799, 2}, {1, 3}};
    ASSERT_TRUE(service.waitForRequests(1));
    for (const auto &[ms, expected] : steps) {
        // The failure must be back and its back-off running before the clock moves; time passed
        // earlier would not count towards the wait, and the request would come late.
        settle();
        clock->advance(ms);
        ASSERT_TRUE(service.waitForRequests(expected));
        // waitForRequests is content once the number is reached, so this pause is what lets a
        // request sent too early show up.
        settle();
        EXPECT_EQ(service.requestCount(), expected);
    }
    ASSERT_TRUE(p.waitDone());
    EXPECT_EQ(Clock::instance().monotonicMs() - start, 1200);
    const auto e = p.errorAs<ApiException>();
    // Once retries are used up, the caller gets a network error: the status field is empty, and
    // the 503 is left in the text and in the failure class.
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->message.startsWith(QStringLiteral("Network error: ")));
    EXPECT_TRUE(e->message.contains(QStringLiteral("HTTP 503")));
    EXPECT_EQ(e->failure, ApiFailure::server);
    EXPECT_FALSE(e->status.has_value());
    EXPECT_EQ(e->faultClass(), QStringLiteral("reason=server"));

    // With retries off one 503 is the answer.
    service.clearRequests();
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/busy"), ScriptedResponse::error(503));
    // The third argument turns retries off. The error then keeps its status and the bare message,
    // without the network wording.
    Probe<QJsonValue> once(api().getJson(QStringLiteral("/api/me/busy"), {}, false));
    ASSERT_TRUE(once.waitDone());
    const auto e2 = once.errorAs<ApiException>();
    ASSERT_TRUE(e2.has_value());
    EXPECT_EQ(e2->message, QStringLiteral("HTTP 503"));
    EXPECT_EQ(e2->status, 503);
    EXPECT_EQ(e2->toString(), QStringLiteral("ApiException(HTTP 503, 503)"));
    EXPECT_EQ(service.requestCount(), 1);
}

TEST_F(ApiClientTest, RetriedFailuresEndClassified)
{
    const struct {
        const char *name;
        ScriptedResponse response;
        ApiFailure failure;
        QString text;
    } cases[] = {
        {"not json", ScriptedResponse::text(200, "<html>maintenance</html>"), ApiFailure::malformed, QStringLiteral("FormatException")},
        // Qt itself sends a request once more when a connection closes unanswered,
        // so every request is dropped here.
        {"dropped", ScriptedResponse::dropped(), ApiFailure::offline, QStringLiteral("SocketException")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        service.clearScripts();
        ScriptedResponse r = c.response;
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/x"), r.withTimes(-1));
        Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/me/x")));
        // A dropped attempt may reach the service twice (Qt's own resend): wait
        // for the client's back-off itself, 400 ms then 800 ms, before moving on.
        for (int n = 1; n <= 2; ++n) {
            ASSERT_TRUE(service.waitForRequests(n));
            // The 20 s response time-out runs on the same clock, so a pending timer alone proves
            // little; one due within n * 400 ms can only be the back-off. A negative value means
            // that no timer is set.
            ASSERT_TRUE(qvtest::spinUntil([&] {
                const qint64 next = clock->msToNextTimer();
                return next >= 0 && next <= n * 400;
            }));
            EXPECT_FALSE(p.done());
            clock->advance(n * 400);
        }
        ASSERT_TRUE(p.waitDone());
        const auto e = p.errorAs<ApiException>();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->failure, c.failure);
        EXPECT_TRUE(e->message.startsWith(QStringLiteral("Network error: ") + c.text)) << e->message.toStdString();
        EXPECT_FALSE(e->status.has_value());
        // A complete answer is not asked for again by Qt, so the count is exact: one request and
        // two retries. For dropped connections the extra sends make 3 a lower bound.
        if (c.failure == ApiFailure::malformed)
            EXPECT_EQ(service.requestCount(), 3);
        else
            EXPECT_GE(service.requestCount(), 3);
    }
}

TEST_F(ApiClientTest, EmptySuccessBodyIsNothingAndTextIsText)
{
    // An empty body with status 200 is a success without a value, read as Undefined and not as
    // null or an error.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/empty"), ScriptedResponse::json(200, QByteArray()));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/scalar"), ScriptedResponse::json(200, QByteArray(" 42 ")));
    // The bytes C3 A9 are one valid UTF-8 letter; FF is never valid there and turns into U+FFFD
    // instead of failing the call.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/text"), ScriptedResponse::text(200, "caf\xc3\xa9 \xff"));
    Probe<QJsonValue> empty(api().getJson(QStringLiteral("/api/me/empty")));
    Probe<QJsonValue> scalar(api().getJson(QStringLiteral("/api/me/scalar")));
    Probe<QString> text(api().getText(QStringLiteral("/api/me/text")));
    ASSERT_TRUE(empty.waitDone());
    ASSERT_TRUE(scalar.waitDone());
    ASSERT_TRUE(text.waitDone());
    EXPECT_FALSE(empty.error());
    EXPECT_TRUE(empty.value().isUndefined());
    EXPECT_EQ(scalar.value(), QJsonValue(42));
    EXPECT_EQ(text.value(), QStringLiteral("caf\u00e9 \ufffd"));
}

TEST_F(ApiClientTest, EachPhaseHasItsOwnTimeOut)
{
    // A body that stops halfway ends in the body time-out, 20 s after the head.
    QByteArray big(4096, 'x');
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/stall"),
                   ScriptedResponse::stalled(60000, "{\"a\":\"" + big + "\"}"));
    // The spy has to exist before the call, because the body time-out is measured from the head
    // that this signal reports.
    QSignalSpy heads(&api(), &ApiClient::responseHead);
    Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/me/stall"), {}, false));
    // wait sees only signals that come after it starts; the size check covers a head that was
    // already in.
    ASSERT_TRUE(heads.wait(10000) || heads.size() == 1);
    // 19999 ms leaves the body time-out one short; the single millisecond after it makes 20000 and
    // ends the read.
    clock->advance(19999);
    settle();
    EXPECT_FALSE(p.done());
    clock->advance(1);
    ASSERT_TRUE(p.waitDone());
    auto e = p.errorAs<ApiException>();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->failure, ApiFailure::timeout);
    EXPECT_TRUE(e->message.startsWith(QStringLiteral("Network error: TimeoutException: no body within 20 s")))
        << e->message.toStdString();

    // A head that never comes ends in the response time-out.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/slowhead"),
                   ScriptedResponse::json(200, QByteArray("{}")).withDelay(60000));
    Probe<QJsonValue> q(api().getJson(QStringLiteral("/api/me/slowhead"), {}, false));
    // The request must have arrived, with the client waiting for the head, before 20 s pass on the
    // clock. The service's own delay of 60 s is real time, so the answer cannot come first.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), QStringLiteral("/svc/api/me/slowhead")));
    settle();
    clock->advance(20000);
    ASSERT_TRUE(q.waitDone());
    e = q.errorAs<ApiException>();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->failure, ApiFailure::timeout);
    EXPECT_TRUE(e->message.contains(QStringLiteral("no response within 20 s"))) << e->message.toStdString();
    service.stop();
}

TEST_F(ApiClientTest, CookiesOfAnswersGoWithLaterRequests)
{
    echo(QStringLiteral("/svc/api/me"));
    qvtest::Cookie gone("sid", "", 0);
    // Two cookies in one answer: sid with a lifetime and csrf without one. The end of the test
    // shows that csrf is written to the store all the same.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/auth/sign-in/email"),
                   ScriptedResponse::json(200, QByteArray("{}"))
                       .withCookie(qvtest::Cookie("sid", "abc", 3600))
                       .withCookie(qvtest::Cookie("csrf", "t1")));
    // A lifetime of 0 removes the cookie whatever its value, here "x".
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/auth/sign-out"),
                   ScriptedResponse::json(200, QByteArray("{}")).withCookie(qvtest::Cookie("sid", "x", 0)));

    // Each call is finished before the next is made, because a request takes the cookies held at
    // the moment it is sent.
    Probe<QJsonValue> in(api().postJson(QStringLiteral("/api/auth/sign-in/email"), QJsonObject{}));
    ASSERT_TRUE(in.waitDone());
    Probe<QJsonValue> a(api().getJson(QStringLiteral("/api/me/a")));
    ASSERT_TRUE(a.waitDone());
    Probe<QJsonValue> out(api().postJson(QStringLiteral("/api/auth/sign-out")));
    ASSERT_TRUE(out.waitDone());
    Probe<QJsonValue> b(api().getJson(QStringLiteral("/api/me/b")));
    ASSERT_TRUE(b.waitDone());

    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/me/a")).value(0).header("cookie"), "sid=abc; csrf=t1");
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/me/b")).value(0).header("cookie"), "csrf=t1");
    // Writing to the store may go on after the answers; settled waits for it, so that the two
    // checks look at the final text.
    QCoro::waitFor(CookieJar::instance().settled());
    EXPECT_TRUE(memory->items.value(QStringLiteral("session_cookies_v2")).contains(QStringLiteral("csrf")));
    EXPECT_FALSE(memory->items.value(QStringLiteral("session_cookies_v2")).contains(QStringLiteral("sid")));
}

TEST_F(ApiClientTest, MultipartEscapesNamesAndReportsStatus)
{
    // The test service parses form data and keeps no raw body, so the exact
    // bytes are read here by a bare loopback listener that answers {"job":7}.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = raw.nextPendingConnection();
        // readyRead may come several times for one request, so the bytes are gathered and looked
        // at again from the start each time; nothing is answered until head and body are whole.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] {
            received += socket->readAll();
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Lower case is used only to find the name; the length stays the same, so the offset
            // fits the original bytes. 15 is the length of "content-length:".
            const qsizetype at = received.toLower().indexOf("content-length:");
            const qsizetype length = received.mid(at + 15, received.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            // The 4 is the "\r\n\r\n" between head and body. Answering earlier could close the
            // connection on a body still being sent.
            if (received.size() < end + 4 + length)
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9\r\n"
                          "Connection: close\r\n\r\n{\"job\":7}");
            socket->disconnectFromHost();
        });
    });
    qputenv("QUORVANE_SITE", QByteArrayLiteral("http://127.0.0.1:") + QByteArray::number(raw.serverPort()));

    // An unescaped quote would end the file name early, and the line break would start a header
    // line of its own, X-Injected.
    UploadFile file{QStringLiteral("file"), QStringLiteral("evil\".csv\r\nX-Injected: 1"), QByteArray("a,b\r\n1,2"), QStringLiteral("text/csv")};
    Probe<QJsonValue> p(api().postMultipart(QStringLiteral("/api/me/import"),
                                            {{QStringLiteral("source"), QStringLiteral("letterboxd")},
                                             {QStringLiteral("we\"ird"), QStringLiteral("v")}},
                                            {file}));
    ASSERT_TRUE(p.waitDone());
    ASSERT_FALSE(p.error());
    EXPECT_EQ(p.value()[QStringLiteral("job")].toInt(), 7);

    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    const QByteArray head = received.left(headEnd);
    const QByteArray body = received.mid(headEnd + 4);
    EXPECT_TRUE(head.startsWith("POST /svc/api/me/import HTTP/1.1\r\n"));
    const qsizetype typeAt = head.toLower().indexOf("content-type: multipart/form-data; boundary=----quorvane");
    ASSERT_GE(typeAt, 0);
    // 9 skips "boundary="; the value runs to the end of that header line. It is read from the
    // request because the client chooses it.
    const qsizetype boundaryAt = head.indexOf("boundary=", typeAt) + 9;
    const QByteArray boundary = head.mid(boundaryAt, head.indexOf("\r\n", boundaryAt) - boundaryAt);
    // In names and file names a quote becomes %22, and a carriage return and line feed become
    // %0D%0A; the file's own bytes, its line break included, go out untouched. Each part ends in a
    // line break before the next boundary, and the last boundary has two more dashes.
    const QByteArray expected = "--" + boundary + "\r\n"
        "Content-Disposition: form-data; name=\"source\"\r\n\r\nletterboxd\r\n"
        "--" + boundary + "\r\n"
        "Content-Disposition: form-data; name=\"we%22ird\"\r\n\r\nv\r\n"
        "--" + boundary + "\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"evil%22.csv%0D%0AX-Injected: 1\"\r\n"
        "Content-Type: text/csv\r\n\r\na,b\r\n1,2\r\n"
        "--" + boundary + "--\r\n";
    EXPECT_EQ(body, expected);
    EXPECT_EQ(head.toLower().count("content-length: " + QByteArray::number(expected.size())), 1);
    EXPECT_TRUE(head.toLower().contains("x-quorvane-app: linux/1.9.9+2555"));

    // Against the test service: a refusal carries the service's message and status.
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/me/import"), ScriptedResponse::error(413, QStringLiteral("Too large")));
    Probe<QJsonValue> refused(api().postMultipart(QStringLiteral("/api/me/import"), {}, {file}));
    ASSERT_TRUE(refused.waitDone());
    const auto e = refused.errorAs<ApiException>();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message, QStringLiteral("Too large"));
    EXPECT_EQ(e->status, 413);
    // The import read by the bare listener never passed this service, so the one request is the
    // refused one, and a 413 is not retried.
    EXPECT_EQ(service.requestCount(), 1);
    EXPECT_TRUE(service.requests().value(0).header("content-type").startsWith("multipart/form-data; boundary=----quorvane"));
}

TEST_F(ApiClientTest, CatalogueReadsAreAnsweredFromTheCacheAndRevalidated)
{
    const QString key = ApiClient::uri(QStringLiteral("/api/home")).toString(QUrl::FullyEncoded);
    const QJsonObject storedValue{{QStringLiteral("rows"), QJsonArray{QStringLiteral("old")}}};
    const QJsonObject fresh{{QStringLiteral("rows"), QJsonArray{QStringLiteral("new")}}};
    QCoro::waitFor(CatalogueCache::instance().load());
    ASSERT_FALSE(QCoro::waitFor(CatalogueCache::instance().put(key, storedValue)));
    // Delayed so that the read can be seen to finish from the cache before the network answers,
    // and repeated because later reads ask the service again.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::json(200, fresh).withDelay(200).withTimes(-1));
    QSignalSpy stored(&CatalogueCache::instance(), &CatalogueCache::stored);
    QSignalSpy announced(&CatalogueUpdates::instance(), &CatalogueUpdates::announced);

    Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/home")));
    EXPECT_TRUE(p.done()); // no network wait
    EXPECT_EQ(p.value(), QJsonValue(storedValue));
    // The read is over already; this signal marks the end of the request it left running behind
    // it.
    ASSERT_TRUE(stored.wait(10000));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(CatalogueUpdates::instance().lastPath(), QStringLiteral("/api/home"));
    EXPECT_EQ(CatalogueUpdates::instance().sequence(), 1);
    EXPECT_EQ(service.requestCount(), 1);

    // The revalidated answer is reused; once older, the cache serves it and
    // the same text again announces nothing.
    Probe<QJsonValue> reused(api().getJson(QStringLiteral("/api/home")));
    EXPECT_EQ(reused.value(), QJsonValue(fresh));
    // 120000 ms makes the reused answer too old, so the next read has to take the catalogue cache,
    // which by now holds the new rows.
    clock->advance(120000);
    Probe<QJsonValue> again(api().getJson(QStringLiteral("/api/home")));
    EXPECT_TRUE(again.done());
    EXPECT_EQ(again.value(), QJsonValue(fresh));
    ASSERT_TRUE(stored.wait(10000));
    // Still the one announcement from before: the service was asked and the entry stored again,
    // but its text was the same.
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(service.requestCount(), 2);

    // After clearCache the held entry is not served.
    api().clearCache();
    Probe<QJsonValue> afterClear(api().getJson(QStringLiteral("/api/home")));
    // clearCache has to put both the reuse map and the catalogue entry out of use; either one
    // alone would have answered at once.
    EXPECT_FALSE(afterClear.done());
    ASSERT_TRUE(afterClear.waitDone());
    EXPECT_EQ(service.requestCount(), 3);
}

TEST_F(ApiClientTest, CatalogueReadBeforeTheCacheLoadedGoesToTheNetworkAndStores)
{
    echo(QStringLiteral("/svc/api/content"));
    const QString key = ApiClient::uri(QStringLiteral("/api/content/42")).toString(QUrl::FullyEncoded);
    // No load call comes first here, unlike in the test above; the read itself has to bring the
    // cache up before its answer is stored.
    EXPECT_FALSE(CatalogueCache::instance().isLoaded());
    Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/content/42")));
    ASSERT_TRUE(p.waitDone());
    EXPECT_TRUE(CatalogueCache::instance().isLoaded());
    ASSERT_TRUE(CatalogueCache::instance().peek(key).has_value());
    EXPECT_EQ(QJsonDocument::fromJson(CatalogueCache::instance().peek(key)->text.toUtf8()).object(), p.value().toObject());
    // A path outside the catalogue is not stored.
    Probe<QJsonValue> q(api().getJson(QStringLiteral("/api/content/42/files")));
    ASSERT_TRUE(q.waitDone());
    // The second path lies below a stored one and is still left out, so a match on the beginning
    // of the path is not enough.
    EXPECT_EQ(CatalogueCache::instance().indexedUrls(), QStringList{key});
}

TEST(ApiException, TextFormsAndClassification)
{
    EXPECT_EQ(ApiException(QStringLiteral("Nope")).toString(), QStringLiteral("ApiException(Nope)"));
    EXPECT_EQ(ApiException(QStringLiteral("Nope"), 404).toString(), QStringLiteral("ApiException(Nope, 404)"));
    EXPECT_EQ(ApiException(QStringLiteral("Nope"), 404).faultClass(), QStringLiteral("status=404"));
    EXPECT_EQ(ApiException(QStringLiteral("x"), std::nullopt, std::nullopt, ApiFailure::tls).faultClass(),
              QStringLiteral("reason=tls"));
    EXPECT_EQ(apiFailureText(ApiFailure::malformed), QStringLiteral("ApiFailure.malformed"));

    // failureOf takes whatever was thrown. An ApiException gives the class it carries or, with
    // none, one from its status: 500 is server, 404 is unknown. Socket and protocol faults both
    // count as offline; a null pointer and foreign exceptions give unknown.
    const struct {
        const char *name;
        std::exception_ptr error;
        ApiFailure expected;
    } cases[] = {
        {"null", nullptr, ApiFailure::unknown},
        {"timeout", std::make_exception_ptr(ApiTimeoutError(QStringLiteral("body"), 20000)), ApiFailure::timeout},
        {"tls", std::make_exception_ptr(ApiIoError(ApiIoError::Tls, QStringLiteral("x"))), ApiFailure::tls},
        {"socket", std::make_exception_ptr(ApiIoError(ApiIoError::Socket, QStringLiteral("x"))), ApiFailure::offline},
        {"protocol", std::make_exception_ptr(ApiIoError(ApiIoError::Protocol, QStringLiteral("x"))), ApiFailure::offline},
        {"format", std::make_exception_ptr(ApiFormatError(QStringLiteral("x"))), ApiFailure::malformed},
        {"other", std::make_exception_ptr(std::runtime_error("x")), ApiFailure::unknown},
        {"5xx", std::make_exception_ptr(ApiException(QStringLiteral("HTTP 500"), 500)), ApiFailure::server},
        {"carried", std::make_exception_ptr(ApiException(QStringLiteral("x"), std::nullopt, std::nullopt, ApiFailure::offline)), ApiFailure::offline},
        {"4xx", std::make_exception_ptr(ApiException(QStringLiteral("x"), 404)), ApiFailure::unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApiException::failureOf(c.error), c.expected);
    }
}

TEST(ApiDecode, LargeBodiesAndTextsAreDecodedOnAWorker)
{
    QJsonArray rows;
    for (int i = 0; i < 4000; ++i)
        rows.append(QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("title"), QStringLiteral("Title %1").arg(i)}});
    const QByteArray big = QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Compact);
    // Guards the test itself: a body below this size would not show how large ones are decoded,
    // and the checks would pass without covering it.
    ASSERT_GE(big.size(), ApiClient::kWorkerDecodeBytes);

    const QJsonValue fromBytes = QCoro::waitFor(ApiClient::decode(big));
    EXPECT_EQ(fromBytes[QStringLiteral("rows")].toArray().size(), 4000);
    const QJsonValue fromText = QCoro::waitFor(ApiClient::decodeStored(QString::fromUtf8(big)));
    EXPECT_EQ(fromText, fromBytes);

    QByteArray broken = big;
    // Cutting off the last brace makes the text invalid only at its very end. The format error has
    // to reach the awaiting caller with its type intact.
    broken.chop(1);
    Probe<QJsonValue> failed(ApiClient::decode(broken));
    ASSERT_TRUE(failed.waitDone());
    EXPECT_TRUE(failed.errorAs<ApiFormatError>().has_value());
    EXPECT_TRUE(QCoro::waitFor(ApiClient::decode(QByteArray())).isUndefined());
}

TEST_F(ApiClientTest, AWriteWithoutRetriesReachesTheServiceOnceWhenItsAnswerIsLost)
{
    const QString path = QStringLiteral("/svc/api/me/once");
    const QJsonObject body{{QStringLiteral("otp"), QStringLiteral("123456")}};
    // One way of writing: the call to make and the body the service should see; Undefined in sent
    // stands for no body.
    struct Case {
        const char *name;
        std::function<QCoro::Task<QJsonValue>()> call;
        QJsonValue sent;
    } cases[] = {
        {"json body", [&] { return api().postJson(QStringLiteral("/api/me/once"), body, false); }, body},
        {"no body", [] { return api().postJson(QStringLiteral("/api/me/once"), QJsonValue(QJsonValue::Undefined), false); },
         QJsonValue(QJsonValue::Undefined)},
        {"json text", [] { return api().postJsonText(QStringLiteral("/api/me/once"), R"({"b":1,"a":2})", false); },
         QJsonObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Answered: the body arrives whole.
        service.clearScripts();
        service.clearRequests();
        service.script(QStringLiteral("POST"), path, ScriptedResponse::json(200, QJsonObject{{QStringLiteral("ok"), true}}));
        Probe<QJsonValue> answered(c.call());
        ASSERT_TRUE(answered.waitDone());
        ASSERT_FALSE(answered.error());
        EXPECT_EQ(answered.value().toObject().value(QStringLiteral("ok")), QJsonValue(true));
        ASSERT_EQ(service.requestCount(QStringLiteral("POST"), path), 1);
        const qvtest::RecordedRequest sent = service.requests(QStringLiteral("POST"), path).last();
        if (c.sent.isUndefined())
            EXPECT_TRUE(sent.body.isEmpty());
        else
            EXPECT_EQ(sent.json(), c.sent);
        // Holds for the empty body as well: the header is then "0" and not left out.
        EXPECT_EQ(sent.header("content-length"), QByteArray::number(sent.body.size()));

        // The connection closes unanswered: the call fails, nothing is sent again.
        service.clearScripts();
        service.clearRequests();
        service.script(QStringLiteral("POST"), path, ScriptedResponse::dropped());
        // This second script would answer a resend by the client or by Qt with success, and the
        // call would then not fail as expected below.
        service.script(QStringLiteral("POST"), path, ScriptedResponse::json(200, QJsonObject{}));
        Probe<QJsonValue> lost(c.call());
        ASSERT_TRUE(lost.waitDone());
        const auto e = lost.errorAs<ApiException>();
        ASSERT_TRUE(e.has_value());
        EXPECT_FALSE(e->status.has_value());
        EXPECT_EQ(e->failure, ApiFailure::offline);
        settle();
        EXPECT_EQ(service.requestCount(QStringLiteral("POST"), path), 1);
    }
    // With retries the same loss is sent again and answered.
    service.clearScripts();
    service.clearRequests();
    service.script(QStringLiteral("POST"), path, ScriptedResponse::dropped());
    service.script(QStringLiteral("POST"), path, ScriptedResponse::json(200, QJsonObject{}));
    // The clock is not moved here, so this resend does not wait for the 400 ms back-off that a 503
    // gets.
    Probe<QJsonValue> retried(api().postJson(QStringLiteral("/api/me/once"), body));
    ASSERT_TRUE(retried.waitDone());
    EXPECT_FALSE(retried.error());
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), path), 2);
}

TEST_F(ApiClientTest, AFreshReadGoesToTheServiceAndLeavesItsAnswerForLaterReaders)
{
    echo(QStringLiteral("/svc/api/me"));
    const QString path = QStringLiteral("/api/me/stats");
    auto read = [&](ApiRead how) {
        Probe<QJsonValue> p(api().getJson(path, {}, how));
        EXPECT_TRUE(p.waitDone());
        return p.value()[QStringLiteral("n")].toInt();
    };
    EXPECT_EQ(read({}), 1);
    EXPECT_EQ(read({}), 1); // reused
    EXPECT_EQ(read({.fresh = true}), 2);
    EXPECT_EQ(read({}), 2); // the fresh answer is the one reused
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/me/stats")), 2);
    // The fresh answer took the place of the older one under the same address instead of adding an
    // entry.
    EXPECT_EQ(api().reuseCount(), 1);
}

TEST_F(ApiClientTest, AReadThatKeepsNothingIsNeitherRememberedNorJoined)
{
    const QString path = QStringLiteral("/svc/api/me/stats");
    // Scripts for one path are used in order: the 503 and v=1 go to the first unkept read, v=2 to
    // the plain read and v=3 to the second unkept one.
    service.script(QStringLiteral("GET"), path, ScriptedResponse::error(503));
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{{QStringLiteral("v"), 1}}).withDelay(300));
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{{QStringLiteral("v"), 2}}));
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{{QStringLiteral("v"), 3}}));
    const ApiRead unkept{.fresh = true, .keep = false};
    Probe<QJsonValue> first(api().getJson(QStringLiteral("/api/me/stats"), {}, unkept));
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), path));
    // It keeps its retries: the 503 is asked again once the clock moved on.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        // One millisecond per turn moves the clock past the 400 ms back-off without having to know
        // when the failure came back.
        clock->advance(1);
        return service.requestCount(QStringLiteral("GET"), path) >= 2;
    }));
    // A plain read made while it runs does not join it.
    Probe<QJsonValue> plain(api().getJson(QStringLiteral("/api/me/stats")));
    ASSERT_TRUE(first.waitDone());
    ASSERT_TRUE(plain.waitDone());
    EXPECT_EQ(first.value()[QStringLiteral("v")].toInt(), 1);
    // 2 shows that the plain read sent its own request while the first was held up by its 300 ms
    // delay; joined, it would read 1.
    EXPECT_EQ(plain.value()[QStringLiteral("v")].toInt(), 2);
    EXPECT_EQ(api().reuseCount(), 1); // the plain read's answer only
    Probe<QJsonValue> second(api().getJson(QStringLiteral("/api/me/stats"), {}, unkept));
    ASSERT_TRUE(second.waitDone());
    EXPECT_EQ(second.value()[QStringLiteral("v")].toInt(), 3);
    EXPECT_EQ(api().reuseCount(), 1);
    Probe<QJsonValue> reused(api().getJson(QStringLiteral("/api/me/stats")));
    // The plain answer is still in the map: the second unkept read neither replaced it nor emptied
    // the map.
    ASSERT_TRUE(reused.done());
    EXPECT_EQ(reused.value()[QStringLiteral("v")].toInt(), 2);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 4);
}

TEST_F(ApiClientTest, AFreshReadDoesNotJoinAReadInFlightAndLaterReadsJoinIt)
{
    const QString path = QStringLiteral("/svc/api/me/stats");
    // The older read answers last: its answer reaches its caller but is not kept.
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{{QStringLiteral("v"), 1}}).withDelay(600));
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{{QStringLiteral("v"), 2}}).withDelay(100));
    Probe<QJsonValue> older(api().getJson(QStringLiteral("/api/me/stats")));
    // The older request has to arrive first, or the two would swap their scripted answers.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), path));
    Probe<QJsonValue> fresh(api().getJson(QStringLiteral("/api/me/stats"), {}, ApiRead{.fresh = true}));
    Probe<QJsonValue> joined(api().getJson(QStringLiteral("/api/me/stats")));
    ASSERT_TRUE(fresh.waitDone());
    ASSERT_TRUE(joined.waitDone());
    ASSERT_TRUE(older.waitDone());
    EXPECT_EQ(older.value()[QStringLiteral("v")].toInt(), 1);
    EXPECT_EQ(fresh.value()[QStringLiteral("v")].toInt(), 2);
    EXPECT_EQ(joined.value()[QStringLiteral("v")].toInt(), 2);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 2);
    Probe<QJsonValue> later(api().getJson(QStringLiteral("/api/me/stats")));
    // The older answer came in last and must not overwrite the newer one; done() at once with 2
    // shows that it was left out of the map.
    ASSERT_TRUE(later.done());
    EXPECT_EQ(later.value()[QStringLiteral("v")].toInt(), 2);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 2);
}

TEST_F(ApiClientTest, AFreshCatalogueReadSkipsTheCacheAndStoresItsAnswer)
{
    const QString key = ApiClient::uri(QStringLiteral("/api/home")).toString(QUrl::FullyEncoded);
    const QJsonObject storedValue{{QStringLiteral("rows"), QJsonArray{QStringLiteral("old")}}};
    const QJsonObject newer{{QStringLiteral("rows"), QJsonArray{QStringLiteral("new")}}};
    QCoro::waitFor(CatalogueCache::instance().load());
    ASSERT_FALSE(QCoro::waitFor(CatalogueCache::instance().put(key, storedValue)));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), ScriptedResponse::json(200, newer));
    QSignalSpy stored(&CatalogueCache::instance(), &CatalogueCache::stored);

    Probe<OrderedJson> p(api().getOrderedJson(QStringLiteral("/api/home"), {}, ApiRead{.fresh = true}));
    EXPECT_FALSE(p.done()); // not served from the cache
    ASSERT_TRUE(p.waitDone());
    EXPECT_EQ(p.value().value, QJsonValue(newer));
    // The signal may have come before this line, and wait would then sit out its time and fail;
    // hence the look at the list first.
    ASSERT_TRUE(!stored.isEmpty() || stored.wait(10000));
    EXPECT_EQ(QJsonDocument::fromJson(CatalogueCache::instance().peek(key)->text.toUtf8()).object(), newer);
    EXPECT_EQ(service.requestCount(), 1);
}

TEST_F(ApiClientTest, AFreshReadKeepsItsRetries)
{
    const QString path = QStringLiteral("/svc/api/me/stats");
    service.script(QStringLiteral("GET"), path, ScriptedResponse::error(503));
    service.script(QStringLiteral("GET"), path, ScriptedResponse::json(200, QJsonObject{{QStringLiteral("v"), 3}}));
    Probe<QJsonValue> p(api().getJson(QStringLiteral("/api/me/stats"), {}, ApiRead{.fresh = true}));
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), path));
    // The retry waits 400 ms on the clock: move it only once the failure came back.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        // Stops the loop when the read ends without a second request, so a missing retry fails at
        // the checks below instead of spinning until the limit.
        if (p.done())
            return true;
        clock->advance(1);
        return service.requestCount(QStringLiteral("GET"), path) >= 2;
    }));
    ASSERT_TRUE(p.waitDone());
    ASSERT_FALSE(p.error());
    EXPECT_EQ(p.value()[QStringLiteral("v")].toInt(), 3);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 2);
}
