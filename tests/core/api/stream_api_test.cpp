// Stream catalogue, episodes and stream sessions against the test service:
// claims (with the pre-warm hand-over), renewals and closes.
#include "endpoint_api_test_support.h"
#include "json_read.h"
#include "premium_stream_api.h"
#include "stream_api.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtCore/QTemporaryDir>

using namespace qv;
using qvtest::EndpointTest;
using qvtest::Probe;
using qvtest::ScriptedResponse;

namespace {

// The helpers answer, answerRaw, only and received take these bare paths, while calls made on
// service itself get them through svc(). Requests are recorded with a /svc prefix in their target.
const QString kClaim = u"/api/premium/stream/claim"_qs;
const QString kRenew = u"/api/premium/stream/renew"_qs;
const QString kClose = u"/api/premium/stream/close"_qs;

// Builds the smallest answer a claim accepts. It leaves out expiresAt, so a test that uses it as
// it stands gets the default lifetime, checked below as 300 seconds.
QJsonObject session(const QString &token, const QString &url = u"https://cdn.test/v.mp4"_qs)
{
    return {{u"url"_qs, url}, {u"sessionToken"_qs, token}};
}

// The pre-warm is held by StreamApi and not by the fixture, so one left pending would carry over
// into the next test. It is therefore reset on both sides of each test.
class StreamApiTest : public EndpointTest {
protected:
    void SetUp() override
    {
        EndpointTest::SetUp();
        StreamApi::resetPrewarm();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the pre-warm is discarded before the base fixture is torn down.
        StreamApi::resetPrewarm();
        EndpointTest::TearDown();
    }
    // Reads the recorded close requests, keeps those with the given reason and returns their
    // tokens in recorded order. The list covers what arrived since the last clearRequests, so a
    // test that does not clear sees earlier closes too.
    QStringList closedTokens(const QString &reason = u"abandoned"_qs) const
    {
        QStringList tokens;
        for (const auto &r : received(u"POST"_qs, kClose))
            if (r.json()[u"reason"_qs].toString() == reason)
                tokens.append(r.json()[u"sessionToken"_qs].toString());
        return tokens;
    }
};

} // namespace

TEST_F(StreamApiTest, SampleCataloguesOfAFilmAndASeries)
{
    const StreamCatalogue film = run(PremiumStreamApi::catalogue(101));
    EXPECT_EQ(only(u"GET"_qs, u"/api/premium/stream/101"_qs).target, "/svc/api/premium/stream/101");
    // An ASSERT leaves the test at once when it fails, which keeps the dereferences below from
    // running on an absent movie part.
    ASSERT_TRUE(film.movie());
    ASSERT_FALSE(film.movie()->candidates.isEmpty());
    EXPECT_FALSE(film.movie()->warmth.isEmpty());

    const StreamCatalogue series = run(PremiumStreamApi::catalogue(201));
    ASSERT_TRUE(series.series());
    ASSERT_GE(series.series()->seasons.size(), 2);
    for (const SeasonVariant &season : series.series()->seasons) {
        const QList<StreamEpisode> episodes = run(PremiumStreamApi::episodes(201, season.key));
        // A season without a count becomes -1, which no list size can equal, so a missing count
        // fails here just as a wrong one does.
        EXPECT_EQ(episodes.size(), season.episodeCount.value_or(-1)) << season.key.toStdString();
        EXPECT_TRUE(episodes.last().isLastEpisode);
    }

    // Every sample candidate and episode can be claimed, and its link played.
    const auto &candidate = film.movie()->candidates.first();
    const StreamSession claimed = run(StreamApi::claim(candidate.channelId, 101, candidate.messageId,
                                                       candidate.sizeBytes, u"The Lighthouse Keeper"_qs));
    // The sample link must point at the test service's own /media/ path, not at an outside host.
    EXPECT_TRUE(claimed.url.startsWith(service.origin() + u"/media/"_qs));
    EXPECT_FALSE(claimed.sessionToken.isEmpty());
}

TEST_F(StreamApiTest, CatalogueAnswerShapes)
{
    // An array in place of the catalogue object is tolerated and reads as a film with nothing in
    // it.
    answer(u"GET"_qs, u"/api/premium/stream/7"_qs, QJsonArray{1});
    const StreamCatalogue list = run(PremiumStreamApi::catalogue(7));
    ASSERT_TRUE(list.movie());
    EXPECT_TRUE(list.movie()->isEmpty());

    // The kind alone decides that this is a series. Missing seasons give an empty list, and the
    // default key is kept although no season matches it.
    answer(u"GET"_qs, u"/api/premium/stream/8"_qs, QJsonObject{{u"kind"_qs, u"episodic"_qs}, {u"defaultSeasonKey"_qs, u"s1"_qs}});
    const StreamCatalogue bare = run(PremiumStreamApi::catalogue(8));
    ASSERT_TRUE(bare.series());
    EXPECT_TRUE(bare.series()->seasons.isEmpty());
    EXPECT_EQ(bare.series()->defaultSeasonKey, u"s1"_qs);

    // Tolerance ends inside a candidate: here channelId is the string "1" where a number belongs,
    // and the whole catalogue call throws instead of dropping the entry.
    answer(u"GET"_qs, u"/api/premium/stream/9"_qs,
           QJsonObject{{u"candidates"_qs, QJsonArray{QJsonObject{{u"channelId"_qs, u"1"_qs}}}}});
    EXPECT_THROW(run(PremiumStreamApi::catalogue(9)), JsonTypeError);
}

TEST_F(StreamApiTest, SeasonKeyIsOneEncodedSegment)
{
    // Each special character would change the address if sent raw: the slash would split the
    // segment, the question mark would start a query and the hash a fragment. They must arrive as
    // %2F, %3F and %23, and the spaces as %20.
    const QString key = u"Arc / Part 1?x#y"_qs;
    // The answer is registered under the decoded key, while target below holds the encoded form.
    // The stray 4 in the array is not an object and is skipped, so one episode remains, with the
    // file key "1:2" made from channelId and messageId.
    answer(u"GET"_qs, u"/api/premium/stream/201/season/"_qs + key,
           QJsonObject{{u"episodes"_qs, QJsonArray{QJsonObject{{u"channelId"_qs, 1}, {u"messageId"_qs, 2}, {u"label"_qs, u"E1"_qs}}, 4}}});
    const QList<StreamEpisode> episodes = run(PremiumStreamApi::episodes(201, key));
    EXPECT_EQ(only(u"GET"_qs, u"/api/premium/stream/201/season/"_qs + key).target,
              "/svc/api/premium/stream/201/season/Arc%20%2F%20Part%201%3Fx%23y");
    ASSERT_EQ(episodes.size(), 1);
    EXPECT_EQ(episodes[0].fileKey(), u"1:2"_qs);

    answer(u"GET"_qs, u"/api/premium/stream/201/season/bad"_qs,
           QJsonObject{{u"episodes"_qs, QJsonArray{QJsonObject{{u"isLastEpisode"_qs, u"yes"_qs}}}}});
    EXPECT_THROW(run(PremiumStreamApi::episodes(201, u"bad"_qs)), JsonTypeError);
}

TEST_F(StreamApiTest, ClaimSendsOneAttemptAndReadsTheSession)
{
    answer(u"POST"_qs, kClaim, session(u"t1"_qs));
    // Read before the claim and compared exactly afterwards, so these checks rely on the clock
    // standing still during the test.
    const QDateTime now = Clock::instance().now();
    const StreamSession s = run(StreamApi::claim(9001, 55, 1011, 734003200, u"Film"_qs));
    const QJsonObject body = only(u"POST"_qs, kClaim).json().toObject();
    // The whole body is compared, so an extra field fails the test as surely as a missing one.
    EXPECT_EQ(body, (QJsonObject{{u"channelId"_qs, 9001}, {u"messageId"_qs, 1011}, {u"contentId"_qs, 55},
                                 {u"title"_qs, u"Film"_qs}, {u"sizeBytes"_qs, 734003200}}));
    EXPECT_EQ(s.sessionToken, u"t1"_qs);
    EXPECT_EQ(s.expiresAt, now.addSecs(300));
    // Renewal is due ahead of expiry: 300 seconds of life give 240, a lead of 60 seconds.
    EXPECT_EQ(s.renewIn(now), std::chrono::seconds(240));

    service.clearRequests();
    QJsonObject soon = session(u"t2"_qs);
    // An expiry sent by the service replaces the default. With 30 seconds left a 60-second lead
    // would already be past, and the renewal comes after 20 seconds instead.
    soon.insert(u"expiresAt"_qs, now.addSecs(30).toString(Qt::ISODate));
    answer(u"POST"_qs, kClaim, soon);
    const StreamSession lapsing = run(StreamApi::claim(9001, std::nullopt, 1012, 1, u"Film"_qs));
    // Without a content id the key is left out of the body altogether, not sent as null.
    EXPECT_FALSE(only(u"POST"_qs, kClaim).json().toObject().contains(u"contentId"_qs));
    EXPECT_EQ(lapsing.renewIn(now), std::chrono::seconds(20));

    // A refused claim carries its status and retry-after, and is not retried.
    service.clearRequests();
    service.script(u"POST"_qs, svc(kClaim), ScriptedResponse::error(429, u"Slow down"_qs).withHeader("retry-after", "7"));
    try {
        run(StreamApi::claim(9001, 55, 1011, 1, u"Film"_qs));
        // Reached only when the claim returns normally. Without it a claim that succeeds would
        // skip the catch block and pass unnoticed.
        ADD_FAILURE() << "the claim did not fail";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status, 429);
        EXPECT_EQ(e.retryAfter, 7);
    }
    EXPECT_EQ(received(u"POST"_qs, kClaim).size(), 1);
    // A server error is not retried either: the count goes from 1 to 2, one request for this
    // claim.
    service.script(u"POST"_qs, svc(kClaim), ScriptedResponse::error(503));
    EXPECT_THROW(run(StreamApi::claim(9001, 55, 1011, 1, u"Film"_qs)), ApiException);
    EXPECT_EQ(received(u"POST"_qs, kClaim).size(), 2);

    answerRaw(u"POST"_qs, kClaim, "[]");
    EXPECT_THROW(run(StreamApi::claim(9001, 55, 1011, 1, u"Film"_qs)), JsonTypeError);
}

TEST_F(StreamApiTest, OnlyWebLinksReachThePlayer)
{
    // The service here is reached over http, so http links are accepted too.
    struct Case {
        QString url;
        bool accepted;
    } cases[] = {
        {u"https://cdn.test/v.mp4?sig=1"_qs, true},
        {u"http://127.0.0.1:9/media/clip.mp4"_qs, true},
        {u"file:///etc/passwd"_qs, false},
        {u"javascript:alert(1)"_qs, false},
        {u"smb://host/share/v.mp4"_qs, false},
        {u"/media/clip.mp4"_qs, false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StreamApi::acceptableLink(c.url), c.accepted) << c.url.toStdString();
        answer(u"POST"_qs, kClaim, session(u"t"_qs, c.url));
        // The probe keeps the outcome instead of throwing, so the same lines can check accepted
        // and refused links.
        Probe<StreamSession> claim(StreamApi::claim(1, 2, 3, 4, u"x"_qs));
        ASSERT_TRUE(claim.waitDone());
        EXPECT_EQ(!claim.error(), c.accepted) << c.url.toStdString();
        if (!c.accepted)
            EXPECT_TRUE(claim.errorAs<ApiException>());
        // The two calls report a refused link differently: a claim fails with ApiException, a
        // renewal answers with no session.
        answer(u"POST"_qs, kRenew, QJsonObject{{u"url"_qs, c.url}});
        EXPECT_EQ(run(StreamApi::renew(u"t"_qs)).has_value(), c.accepted) << c.url.toStdString();
    }
    // Over https, an http link is refused.
    qputenv("QUORVANE_SITE", "https://quorvane.test");
    EXPECT_FALSE(StreamApi::acceptableLink(u"http://cdn.test/v.mp4"_qs));
    EXPECT_TRUE(StreamApi::acceptableLink(u"https://cdn.test/v.mp4"_qs));
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
}

TEST_F(StreamApiTest, RenewKeepsTheTokenAndAnswersNoneOnFailure)
{
    const QDateTime now = Clock::instance().now();
    // The answer names a different token on purpose. The renewed session must keep the one passed
    // in, "tok", and take only the link and expiry from the answer.
    answer(u"POST"_qs, kRenew, QJsonObject{{u"url"_qs, u"https://cdn.test/new.mp4"_qs}, {u"sessionToken"_qs, u"other"_qs},
                                           {u"expiresAt"_qs, u"2026-01-01T12:10:00.000Z"_qs}});
    const std::optional<StreamSession> renewed = run(StreamApi::renew(u"tok"_qs));
    EXPECT_EQ(only(u"POST"_qs, kRenew).json().toObject(), (QJsonObject{{u"sessionToken"_qs, u"tok"_qs}}));
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->sessionToken, u"tok"_qs);
    EXPECT_EQ(renewed->url, u"https://cdn.test/new.mp4"_qs);
    EXPECT_EQ(renewed->expiresAt, QDateTime(QDate(2026, 1, 1), QTime(12, 10), Qt::UTC));
    // With the same 60-second lead as a claim, nine minutes before 12:10 corresponds to a clock
    // standing at 12:00.
    EXPECT_EQ(renewed->renewIn(now), std::chrono::minutes(9));

    struct Case {
        const char *what;
        ScriptedResponse response;
    } failing[] = {
        {"session gone", ScriptedResponse::error(404, u"Session not found"_qs)},
        {"not an object", ScriptedResponse::json(200, QByteArray("[1]"))},
        {"mistyped url", ScriptedResponse::json(200, QJsonObject{{u"url"_qs, 5}})},
    };
    for (const auto &c : failing) {
        service.script(u"POST"_qs, svc(kRenew), c.response);
        EXPECT_FALSE(run(StreamApi::renew(u"tok"_qs))) << c.what;
    }
}

TEST_F(StreamApiTest, CloseSendsEveryReasonAndNeverFails)
{
    // The texts sent to the service are spelled out here, apart from the enum, so a changed
    // spelling shows up as a failure. A new reason needs its own row.
    const std::pair<StreamCloseReason, QString> reasons[] = {
        {StreamCloseReason::closed, u"closed"_qs},
        {StreamCloseReason::retry, u"retry"_qs},
        {StreamCloseReason::qualitySwitch, u"quality-switch"_qs},
        {StreamCloseReason::abandoned, u"abandoned"_qs},
        {StreamCloseReason::linkLapsed, u"link-lapsed"_qs},
        {StreamCloseReason::deadLink, u"dead-link"_qs},
        {StreamCloseReason::deadEnd, u"dead-end"_qs},
        {StreamCloseReason::stallRetry, u"stall-retry"_qs},
        {StreamCloseReason::noPictureRetry, u"no-picture-retry"_qs},
        {StreamCloseReason::episodeSwitch, u"episode-switch"_qs},
    };
    for (const auto &[reason, text] : reasons) {
        service.clearRequests();
        // The reason is part of the token ("tok-retry" for retry), which ties each recorded
        // request to its row.
        runVoid(StreamApi::close(u"tok-"_qs + text, reason));
        EXPECT_EQ(only(u"POST"_qs, kClose).json().toObject(),
                  (QJsonObject{{u"sessionToken"_qs, u"tok-"_qs + text}, {u"reason"_qs, text}}));
    }
    service.script(u"POST"_qs, svc(kClose), ScriptedResponse::error(409, u"Already closed"_qs));
    EXPECT_NO_THROW(runVoid(StreamApi::close(u"tok"_qs, StreamCloseReason::closed)));
}

TEST_F(StreamApiTest, PlayerTakesOverThePrewarmOfTheSameFile)
{
    answer(u"POST"_qs, kClaim, session(u"warm"_qs));
    StreamApi::prewarm(9001, 55, 1011, 10, u"Film"_qs);
    // prewarm returns without a result to wait on, so the test waits until its claim has reached
    // the service. The pre-warm stays pending until it is taken or dropped.
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, svc(kClaim)));
    EXPECT_TRUE(StreamApi::hasPendingPrewarm());

    // The claim names the same file as the pre-warm, so it receives that session and the request
    // count stays at 1.
    const StreamSession taken = run(StreamApi::claim(9001, 55, 1011, 10, u"Film"_qs));
    EXPECT_EQ(taken.sessionToken, u"warm"_qs);
    EXPECT_EQ(received(u"POST"_qs, kClaim).size(), 1);
    EXPECT_FALSE(StreamApi::hasPendingPrewarm());

    // A second claim of the same file is a fresh one.
    answer(u"POST"_qs, kClaim, session(u"fresh"_qs));
    EXPECT_EQ(run(StreamApi::claim(9001, 55, 1011, 10, u"Film"_qs)).sessionToken, u"fresh"_qs);
    EXPECT_EQ(received(u"POST"_qs, kClaim).size(), 2);

    // The taken pre-warm had completed: dropping it closes nothing.
    runVoid(StreamApi::dropPrewarm());
    EXPECT_EQ(service.requestCount(u"POST"_qs, svc(kClose)), 0);

    // A failed pre-warm hands its failure over.
    service.script(u"POST"_qs, svc(kClaim), ScriptedResponse::error(429).withHeader("retry-after", "3"));
    StreamApi::prewarm(9001, 55, 1012, 10, u"Film"_qs);
    try {
        run(StreamApi::claim(9001, 55, 1012, 10, u"Film"_qs));
        ADD_FAILURE() << "the pre-warm's failure was not handed over";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.retryAfter, 3);
    }
}

TEST_F(StreamApiTest, UntakenPrewarmsAreClosedAsAbandoned)
{
    // Claims in flight together may arrive in either order: each answer is
    // made from the claimed file ("m<messageId>"); 1031 answers late, 1041 fails.
    service.route(u"POST"_qs, svc(kClaim), [](const qvtest::RecordedRequest &r) {
        const qint64 message = r.json()[u"messageId"_qs].toInteger();
        if (message == 1041)
            return ScriptedResponse::error(404, u"gone"_qs);
        ScriptedResponse response = ScriptedResponse::json(200, session(u"m"_qs + QString::number(message)));
        return message == 1031 ? response.withDelay(300) : response;
    });

    // A claim of another file releases the pending pre-warm.
    StreamApi::prewarm(9001, 55, 1011, 10, u"Film"_qs);
    EXPECT_EQ(run(StreamApi::claim(9001, 55, 1012, 10, u"Film"_qs)).sessionToken, u"m1012"_qs);
    // The claim does not wait for the other file's session to be closed, so the close has to be
    // awaited separately.
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, svc(kClose)));
    EXPECT_EQ(closedTokens(), QStringList{u"m1011"_qs});

    // A later pre-warm drops the earlier one.
    service.clearRequests();
    StreamApi::prewarm(9001, 55, 1021, 10, u"Film"_qs);
    StreamApi::prewarm(9001, 55, 1022, 10, u"Film"_qs);
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, svc(kClose)));
    EXPECT_EQ(closedTokens(), QStringList{u"m1021"_qs});
    // The returned task ends only after the close has been sent, so the tokens can be checked
    // without a wait. m1021 is still listed because the requests were not cleared in between.
    runVoid(StreamApi::dropPrewarm());
    EXPECT_EQ(closedTokens(), (QStringList{u"m1021"_qs, u"m1022"_qs}));

    // Taken while its claim is still in flight (the player left before the
    // answer came): closed once the answer arrives.
    service.clearRequests();
    StreamApi::prewarm(9001, 55, 1031, 10, u"Film"_qs);
    // The player's claim joins the request already under way. Unlike a pre-warm that completed
    // before it was taken, this one can still be dropped, and the drop must wait for the answer to
    // learn which token to close.
    Probe<StreamSession> player(StreamApi::claim(9001, 55, 1031, 10, u"Film"_qs));
    Probe<bool> drop(done(StreamApi::dropPrewarm()));
    EXPECT_FALSE(drop.done());
    ASSERT_TRUE(drop.waitDone());
    EXPECT_EQ(closedTokens(), QStringList{u"m1031"_qs});
    // Dropping does not cancel the player's claim: it still completes with the same token, and the
    // service has seen one claim in all.
    ASSERT_TRUE(player.waitDone());
    EXPECT_EQ(player.value().sessionToken, u"m1031"_qs);
    EXPECT_EQ(received(u"POST"_qs, kClaim).size(), 1);

    // A failed pre-warm is released quietly.
    service.clearRequests();
    StreamApi::prewarm(9001, 55, 1041, 10, u"Film"_qs);
    // A 404 brings no token, so there is nothing to close. The single recorded claim shows that
    // the pre-warm really was sent.
    runVoid(StreamApi::dropPrewarm());
    EXPECT_EQ(received(u"POST"_qs, kClaim).size(), 1);
    EXPECT_EQ(service.requestCount(u"POST"_qs, svc(kClose)), 0);
}

TEST_F(StreamApiTest, ALapsedSampleSessionIsNotRenewed)
{
    // A catalogue whose links lapse at once.
    QTemporaryDir data;
    QFile map(data.filePath(u"stream-media.json"_qs));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    // Keys are channelId:messageId. 9001:1 gets the general 300 seconds, 9001:2 gets 0 and has
    // lapsed as soon as it is claimed. Both map to the same clip, so a different outcome comes
    // from the session and not from the file.
    map.write(R"({"sessionSeconds": 300, "sessionSecondsByFile": {"9001:2": 0}, "files": {"9001:1": "clip-720.mp4", "9001:2": "clip-720.mp4"}})");
    map.close();
    service.setDataDir(data.path());

    const StreamSession live = run(StreamApi::claim(9001, 1, 1, 1, u"x"_qs));
    const StreamSession lapsed = run(StreamApi::claim(9001, 1, 2, 1, u"x"_qs));
    EXPECT_TRUE(run(StreamApi::renew(live.sessionToken)));
    EXPECT_FALSE(run(StreamApi::renew(lapsed.sessionToken)));
    // Both renewals reached the service, so the lapsed one was refused there and not held back by
    // the client.
    EXPECT_EQ(received(u"POST"_qs, kRenew).size(), 2);

    // Its link is refused; a live one is served.
    QTemporaryDir media;
    QFile clip(media.filePath(u"clip-720.mp4"_qs));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    // Filler bytes are enough, since only the HTTP status is checked and nothing is played.
    clip.write(QByteArray(64, 'v'));
    clip.close();
    service.setMediaDir(media.path());
    QNetworkAccessManager nam;
    // Fetches a link and runs the event loop until the reply has finished; a plain blocking wait
    // would keep the reply from making progress. Without an HTTP status the result is 0, which
    // matches neither expected value.
    const auto statusOf = [&nam](const QString &url) {
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(url))));
        qvtest::spinUntil([&] { return reply->isFinished(); });
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(statusOf(live.url), 200);
    EXPECT_EQ(statusOf(lapsed.url), 403);
}
