// Where episode metadata comes from, against the test service standing in
// for the episode-guide host and TVmaze: source choice, sharing, caching,
// failures that are fetched again, and what the requests carry.
#include "../api/api_test_support.h"

#include "api_client.h"
#include "cookie_jar.h"
#include "episode_meta_resolver.h"
#include "outside_json_client.h"
#include "quorvane_episode_api.h"
#include "test_service.h"
#include "tvmaze_api.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>

namespace qv::episode_sources_test {
using namespace qvtest;

namespace {

// Matched against a request's path, which leaves out the query. Tests that care about the query
// compare the target instead.
const QString kGuide201 = QStringLiteral("/contents/201/episode-guide");
const QString kSearch = QStringLiteral("/search/shows");

// One local service plays the site, the guide host and TVmaze at once, so requests are told apart
// by their paths alone. The clients under test are shared instances that remember answers, which
// is why each test ends by dropping them.
class EpisodeSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // All three addresses are set before a test touches a client, so that its requests go to
        // the local service and not to the real hosts.
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        qputenv("QUORVANE_GUIDE", service.origin().toUtf8());
        qputenv("QUORVANE_TVMAZE", service.origin().toUtf8());
    }
    void TearDown() override
    {
        // Answers and cookies kept by these instances would otherwise carry over and upset the
        // request counts of the next test. The resolver goes before the two clients it asks.
        EpisodeMetaResolver::resetInstance();
        QuorvaneEpisodeApi::resetInstance();
        TvMazeApi::resetInstance();
        ApiClient::resetInstance();
        CookieJar::resetInstance();
        for (const char *name : {"QUORVANE_SITE", "QUORVANE_GUIDE", "QUORVANE_TVMAZE"})
            qunsetenv(name);
    }
    // Runs a task to its end, for at most 15 seconds. A timeout is recorded as a failure and gives
    // an empty map, because a task that isn't done has no value to read. A test that expects an
    // empty answer therefore still fails if the task hangs.
    static EpisodeMetaMap wait(QCoro::Task<EpisodeMetaMap> task)
    {
        Probe<EpisodeMetaMap> probe(std::move(task));
        EXPECT_TRUE(probe.waitDone(15000));
        return probe.done() ? probe.value() : EpisodeMetaMap();
    }
    static EpisodeMetaMap resolve(std::optional<qint64> contentId, std::optional<qint64> season, const QString &title)
    {
        return wait(EpisodeMetaResolver::instance().resolve(contentId, season, title));
    }
    // Counts guide requests for whatever content id, with or without a season.
    int guideCount() const
    {
        int n = 0;
        for (const auto &r : service.requests())
            n += r.path.endsWith(u"/episode-guide") ? 1 : 0;
        return n;
    }
    // Counts both steps of a TVmaze lookup, the search and the episode list, so a full lookup adds
    // 2.
    int tvCount() const
    {
        int n = 0;
        for (const auto &r : service.requests())
            n += (r.path == kSearch || r.path.startsWith(u"/shows/")) ? 1 : 0;
        return n;
    }

    // The test framework builds a new fixture for each test, so the request log and the scripted
    // answers begin empty.
    TestService service;
};

} // namespace

TEST_F(EpisodeSourcesTest, AFilledGuideIsTheAnswerAndTvMazeIsNotAsked)
{
    const EpisodeMetaMap answer = resolve(201, 1, QStringLiteral("The Quiet Orchard"));
    ASSERT_EQ(answer.size(), 3);
    const EpisodeMeta third = answer.value(episodeMetaKey(1, 3));
    EXPECT_EQ(third.title, QStringLiteral("Cider Night"));
    EXPECT_EQ(third.runtimeLabel(), QStringLiteral("1h 32m"));
    EXPECT_TRUE(third.hasStill());
    const auto asked = service.requests(QStringLiteral("GET"), kGuide201);
    // Stops the test here if the count is wrong, since the next line reads the first entry.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].target, QByteArray("/contents/201/episode-guide?season=1"));
    EXPECT_EQ(tvCount(), 0);

    // Without a season the whole guide comes, under a key of its own.
    EXPECT_EQ(resolve(201, std::nullopt, QStringLiteral("The Quiet Orchard")).size(), 5);
    // The log now holds two requests for this path; the last one is the ask without a season.
    EXPECT_EQ(service.requests(QStringLiteral("GET"), kGuide201).last().target,
              QByteArray("/contents/201/episode-guide"));
}

TEST_F(EpisodeSourcesTest, AnEmptyGuideFallsBackToTvMazeByTitle)
{
    // The title is trimmed before it is sent but keeps its case, as the search target below shows:
    // "  Signal LOST " goes out as Signal%20LOST. Case is ignored only when the hits are compared
    // with it.
    const EpisodeMetaMap answer = resolve(202, 1, QStringLiteral("  Signal LOST "));
    ASSERT_EQ(answer.size(), 4);
    EXPECT_EQ(guideCount(), 1);
    const auto searches = service.requests(QStringLiteral("GET"), kSearch);
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].target, QByteArray("/search/shows?q=Signal%20LOST"));
    // The show id from the search hit, 5202, leads to the second request. TVmaze is asked by title
    // alone, so the season narrows only the guide request.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/shows/5202/episodes")), 1);

    const EpisodeMeta first = answer.value(episodeMetaKey(1, 1));
    EXPECT_EQ(first.overview, QStringLiteral("The tower goes dark & the town listens."));
    EXPECT_EQ(first.runtimeLabel(), QStringLiteral("45m"));
    // The two image sizes are told apart by the width at the end of the address: 250 for the
    // thumb, 1280 for the still.
    EXPECT_TRUE(first.thumb->endsWith(u"?w=250"));
    EXPECT_TRUE(first.still->endsWith(u"?w=1280"));
    const EpisodeMeta second = answer.value(episodeMetaKey(1, 2));
    EXPECT_EQ(second.title, QStringLiteral("Relay"));
    EXPECT_EQ(second.runtimeLabel(), QStringLiteral("1h 30m"));
    const EpisodeMeta third = answer.value(episodeMetaKey(1, 3));
    // An episode without a usable running time or picture stays in the map and simply lacks those
    // values.
    EXPECT_EQ(third.runtimeLabel(), std::nullopt);
    EXPECT_FALSE(third.hasStill());
    EXPECT_EQ(third.overview, QStringLiteral("Markup shown as text: <b>bold</b>"));
    EXPECT_EQ(answer.value(episodeMetaKey(2, 1)).overview, QString());
}

TEST_F(EpisodeSourcesTest, NoContentIdGoesStraightToTvMazeAndABlankTitleSendsNothing)
{
    // The season is still given, but without a content id there is no guide to ask for.
    EXPECT_EQ(resolve(std::nullopt, 1, QStringLiteral("Office")).size(), 1);
    EXPECT_EQ(guideCount(), 0);
    // "Office Ladies" (a prefix) is the show, not "The Office".
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/shows/6002/episodes")), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/shows/6001/episodes")), 0);

    // Empties the request log but not the answers the clients hold, so the counts below start from
    // here.
    service.clearRequests();
    EXPECT_TRUE(resolve(std::nullopt, 1, QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(resolve(std::nullopt, std::nullopt, QString()).isEmpty());
    // Without arguments this counts every request, so a blank title and a null one both stop
    // before the network.
    EXPECT_EQ(service.requestCount(), 0);
    // With an empty guide a blank title still sends no TVmaze request.
    EXPECT_TRUE(resolve(202, 1, QStringLiteral(" ")).isEmpty());
    // The guide is still asked, because it needs only the content id; the blank title matters at
    // the fallback.
    EXPECT_EQ(guideCount(), 1);
    EXPECT_EQ(tvCount(), 0);
}

TEST_F(EpisodeSourcesTest, AnAmbiguousSearchIsAnEmptyAnswerThatIsKept)
{
    EXPECT_TRUE(wait(TvMazeApi::instance().episodeMeta(QStringLiteral("Twin Peaks"))).isEmpty());
    // Another case and a leading space reach the same stored answer, so the search count stays at
    // 1.
    EXPECT_TRUE(wait(TvMazeApi::instance().episodeMeta(QStringLiteral(" twin peaks"))).isEmpty());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kSearch), 1);
    // With two equal best hits the lookup ends after the search, and no episode list is requested
    // for either.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/shows/7001/episodes")), 0);
    // A null search answer is no show either, and kept.
    EXPECT_TRUE(wait(TvMazeApi::instance().episodeMeta(QStringLiteral("Nothing"))).isEmpty());
    EXPECT_TRUE(wait(TvMazeApi::instance().episodeMeta(QStringLiteral("Nothing"))).isEmpty());
    // One search for "Twin Peaks" and one for "Nothing" make 2; the repeats added none.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kSearch), 2);
}

TEST_F(EpisodeSourcesTest, ConcurrentAndLaterAsksShareOneRequestPerKey)
{
    // The delay of 300 ms keeps the guide request open while the second ask arrives, so the two
    // have to share a request in flight and not a finished answer. The empty list sends both on to
    // TVmaze.
    service.script(QStringLiteral("GET"), kGuide201,
                   ScriptedResponse::json(200, QJsonObject{{QStringLiteral("episodes"), QJsonArray{}}}).withDelay(300));
    Probe<EpisodeMetaMap> a(EpisodeMetaResolver::instance().resolve(201, 1, QStringLiteral("Office")));
    Probe<EpisodeMetaMap> b(EpisodeMetaResolver::instance().resolve(201, 1, QStringLiteral(" OFFICE ")));
    ASSERT_TRUE(a.waitDone() && b.waitDone());
    EXPECT_EQ(a.value().size(), 1);
    EXPECT_EQ(a.value(), b.value());
    // Asked after both have finished, and in a third spelling, this one is served from the kept
    // answer.
    EXPECT_EQ(resolve(201, 1, QStringLiteral("office")), a.value());
    EXPECT_EQ(guideCount(), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kSearch), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/shows/6002/episodes")), 1);

    // Another key reaching the same TVmaze title finds the client's answer.
    EXPECT_EQ(resolve(std::nullopt, 1, QStringLiteral("Office")).size(), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kSearch), 1);
}

TEST_F(EpisodeSourcesTest, FailuresAreEmptyAndFetchedAgain)
{
    struct Case {
        const char *what;
        std::function<EpisodeMetaMap()> ask;
        QString path;
    };
    // Each case asks twice, so these scripted answers must not be used up by the first request.
    service.script(QStringLiteral("GET"), QStringLiteral("/contents/205/episode-guide"),
                   ScriptedResponse::error(500, QStringLiteral("down")).withTimes(-1));
    // The byte C3 opens a two-byte character, but 28 cannot continue one, so the body isn't valid
    // UTF-8 although its JSON structure is sound.
    service.script(QStringLiteral("GET"), QStringLiteral("/contents/206/episode-guide"),
                   ScriptedResponse::json(200, QByteArray("{\"episodes\": [{\"title\": \"caf\xc3\x28\"}]}")).withTimes(-1));
    const Case cases[] = {
        {"episodes not a list", [] { return wait(QuorvaneEpisodeApi::instance().episodeMeta(203, 1)); },
         QStringLiteral("/contents/203/episode-guide")},
        {"still not text", [] { return wait(QuorvaneEpisodeApi::instance().episodeMeta(204, 1)); },
         QStringLiteral("/contents/204/episode-guide")},
        {"status 500", [] { return wait(QuorvaneEpisodeApi::instance().episodeMeta(205, 1)); },
         QStringLiteral("/contents/205/episode-guide")},
        {"malformed UTF-8 guide", [] { return wait(QuorvaneEpisodeApi::instance().episodeMeta(206, 1)); },
         QStringLiteral("/contents/206/episode-guide")},
        {"malformed UTF-8 search", [] { return wait(TvMazeApi::instance().episodeMeta(QStringLiteral("Bad Bytes"))); },
         kSearch},
        {"body over 8 MiB", [] { return wait(TvMazeApi::instance().episodeMeta(QStringLiteral("Big List"))); },
         QStringLiteral("/shows/7100/episodes")},
    };
    for (const Case &c : cases) {
        // Starts the count afresh for each row, so that only its own two asks are counted.
        service.clearRequests();
        EXPECT_TRUE(c.ask().isEmpty()) << c.what;
        EXPECT_TRUE(c.ask().isEmpty()) << c.what;
        // Both asks come back empty whether or not the failure was kept. Only the count tells the
        // difference: 2 means it was fetched again, 1 would mean the empty answer had been stored.
        EXPECT_EQ(service.requestCount(QStringLiteral("GET"), c.path), 2) << c.what;
    }
}

TEST_F(EpisodeSourcesTest, AHeadHeldPastEightSecondsFailsOnTheClockAndIsFetchedAgain)
{
    // The client's limits follow this clock, so the test moves through eight seconds without
    // waiting for them.
    ScopedVirtualClock clock;
    service.script(QStringLiteral("GET"), kGuide201,
                   ScriptedResponse::json(200, QJsonObject{{QStringLiteral("episodes"), QJsonArray{}}}).withDelay(60000));
    Probe<EpisodeMetaMap> held(QuorvaneEpisodeApi::instance().episodeMeta(201, 1));
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), kGuide201));
    // A condition that never holds turns this into a plain wait of 100 ms in which the event loop
    // keeps running.
    spinUntil([] { return false; }, 100);
    clock->advance(7900);
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(held.done());
    // 7900 + 200 = 8100 ms, just past the limit of 8000; the check before it was still inside.
    clock->advance(200);
    ASSERT_TRUE(held.waitDone(5000));
    EXPECT_TRUE(held.value().isEmpty());

    // Takes the held answer away, so the next ask gets the service's own guide with its 3
    // episodes. A total of 2 requests shows that the failure was not kept.
    service.clearScripts();
    EXPECT_EQ(wait(QuorvaneEpisodeApi::instance().episodeMeta(201, 1)).size(), 3);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kGuide201), 2);
}

TEST_F(EpisodeSourcesTest, TheWholeTransferIsLimitedToTwentySeconds)
{
    ScopedVirtualClock clock;
    // The head comes at once, the body trickles for far longer.
    ScriptedResponse slow = ScriptedResponse::json(200, QByteArray(64 * 1024, ' ') + "{}");
    // The body is 65536 + 2 bytes, so at 1024 bytes a second it needs about 64 seconds, far beyond
    // the limit. Leading spaces are allowed in JSON, so its content would give no reason to fail.
    slow.bytesPerSecond = 1024;
    service.script(QStringLiteral("GET"), kGuide201, slow);
    Probe<EpisodeMetaMap> trickling(QuorvaneEpisodeApi::instance().episodeMeta(201, 1));
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), kGuide201));
    // Real time for the head to arrive before the clock jumps. Without it the 19 seconds would run
    // into the eight-second limit on the head.
    spinUntil([] { return false; }, 300);
    clock->advance(19000);
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(trickling.done());
    // 19000 + 1100 = 20100 ms, just past the limit on the whole transfer.
    clock->advance(1100);
    ASSERT_TRUE(trickling.waitDone(5000));
    EXPECT_TRUE(trickling.value().isEmpty());
}

TEST_F(EpisodeSourcesTest, OutsideRequestsCarryNoCookieNorServiceHeaders)
{
    auto memory = std::make_shared<MemorySecureStore>();
    CookieJar::instance().setSecureStore(memory);
    // Signing in gives the jar a cookie. With an empty jar the checks further down would pass
    // without proving anything.
    Probe<QJsonValue> signIn(ApiClient::instance().postJson(
        QStringLiteral("/api/auth/sign-in/email"),
        QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@quorvane.test")},
                    {QStringLiteral("password"), QStringLiteral("demo-password")}}));
    ASSERT_TRUE(signIn.waitDone());
    ASSERT_FALSE(signIn.error());
    ASSERT_TRUE(CookieJar::instance().header().has_value());
    Probe<QJsonValue> session(ApiClient::instance().getJson(QStringLiteral("/api/auth/get-session")));
    ASSERT_TRUE(session.waitDone());
    // The counter-check: a request to the site's own API does carry the cookie. All the hosts
    // share one origin here, so comparing hosts could not keep it from the outside requests.
    ASSERT_TRUE(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"))[0].hasHeader("cookie"));

    EXPECT_EQ(resolve(202, 1, QStringLiteral("Signal Lost")).size(), 4);
    EXPECT_EQ(resolve(201, 1, QStringLiteral("The Quiet Orchard")).size(), 3);
    int outside = 0;
    for (const RecordedRequest &r : service.requests()) {
        // Requests to the site's own API are the ones under /svc/; the rest went to the guide or
        // to TVmaze.
        if (r.path.startsWith(u"/svc/"))
            continue;
        ++outside;
        const bool guide = r.path.endsWith(u"/episode-guide");
        EXPECT_FALSE(r.hasHeader("cookie")) << r.path.toStdString();
        for (const char *name : {"x-quorvane-app", "origin", "referer", "authorization"})
            EXPECT_FALSE(r.hasHeader(name)) << name << " on " << r.path.toStdString();
        EXPECT_EQ(r.header("accept"), QByteArray("application/json"));
        // The two outside services see different names: the guide host a mobile browser's, TVmaze
        // the app's own.
        EXPECT_EQ(r.header("user-agent"),
                  guide ? QByteArray("Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) "
                                     "Chrome/131.0 Mobile Safari/537.36")
                        : QByteArray("quorvane-app/1.0"))
            << r.path.toStdString();
    }
    // Content 202 takes a guide request, a search and an episode list, and 201 only its guide: 3 +
    // 1 = 4. This also makes sure that the loop had requests to look at.
    EXPECT_EQ(outside, 4);
}

TEST_F(EpisodeSourcesTest, TheResolverKeepsItsEmptyAnswerAfterAFailure)
{
    // The script covers a single request; after that the service gives its normal guide for 201.
    service.script(QStringLiteral("GET"), kGuide201, ScriptedResponse::error(503).withTimes(1));
    EXPECT_TRUE(resolve(201, 1, QStringLiteral("Unknown Show")).isEmpty());
    EXPECT_TRUE(resolve(201, 1, QStringLiteral("Unknown Show")).isEmpty());
    // The second ask has the same id, season and title, so the resolver answers from what it kept
    // and the guide isn't asked again.
    EXPECT_EQ(guideCount(), 1);
    // The client itself kept nothing: another key fetches the guide again.
    EXPECT_EQ(resolve(201, 1, QStringLiteral("The Quiet Orchard")).size(), 3);
    // The title is part of the resolver's key, so a new title with the same id and season counts
    // as a new ask.
    EXPECT_EQ(guideCount(), 2);
}

} // namespace qv::episode_sources_test
