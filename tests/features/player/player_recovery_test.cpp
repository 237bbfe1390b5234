// Keeping playback going, with real libmpv (null outputs) on generated
// media, the test service's link faults over loopback and the virtual clock
// for the watchdog, the error debounce and the renewal. libmpv cannot be
// frozen or made to drift on demand: a filter over the real player's
// readings holds its position, hides its picture or answers "avsync".
#include "session_test_support.h"

#include "app_snack_bar.h"
#include "player_render_prefs.h"
#include "player_route.h"
#include "player_tracks.h"

#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>

// A namespace of this file's own, so that its using-directives stay here
// when files are compiled together.
namespace PlayerRecoveryTest {

using namespace qv;
using namespace qvtest;

namespace {

const QString kClaimPath = QStringLiteral("/svc/api/premium/stream/claim");
const QString kRenewPath = QStringLiteral("/svc/api/premium/stream/renew");

class PlayerRecoveryTest : public SessionFixture {
protected:
    int claims() const { return service.requestCount(QStringLiteral("POST"), kClaimPath); }
    int renewals() const { return service.requestCount(QStringLiteral("POST"), kRenewPath); }
    // The real condition of a stall: the position has not moved for a while.
    static bool stalled(PlayerScreenState *s)
    {
        return playertest::spinUntil(
            [s] {
                static double last = -1;
                static QElapsedTimer still;
                const double p = s->player()->position();
                if (p != last) {
                    last = p;
                    still.restart();
                    return false;
                }
                return p > 1 && still.elapsed() > 1500;
            },
            40000);
    }
    // Watchdog ticks until the condition holds (at most `ticks`), each
    // after a little real time so that libmpv moves on between them.
    static bool tickUntil(VirtualClock &clock, const std::function<bool()> &done, int ticks, int realMs = 50)
    {
        for (int i = 0; i < ticks && !done(); ++i) {
            clock.advance(StallMonitor::tickSeconds * 1000);
            settle(realMs);
        }
        return playertest::spinUntil(done, 3000);
    }
    ScriptedResponse expiringClaim(const QString &token, qint64 inSeconds, const QString &clip = QStringLiteral("clip-720.mp4"))
    {
        return claimAnswer(token, clip, Clock::instance().now().addSecs(inSeconds));
    }
    ScriptedResponse renewAnswer(qint64 inSeconds, const QString &clip = QStringLiteral("clip-720.mp4"))
    {
        return ScriptedResponse::json(
            200, QJsonObject{{QStringLiteral("url"), service.origin() + QStringLiteral("/media/") + clip},
                             {QStringLiteral("expiresAt"), Clock::instance().now().addSecs(inSeconds).toString(Qt::ISODate)}});
    }
};

} // namespace

TEST_F(PlayerRecoveryTest, ADeadBufferReconnectsInPlaceThenSaysTheConnectionStopped)
{
    ScopedVirtualClock clock;
    startErrorBox();
    setMediaFault(service, {MediaFaultKind::stall, 2'500'000}, QStringLiteral("clip-720.mp4"));
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    ASSERT_TRUE(stalled(s));
    const double at = s->player()->position();
    ASSERT_TRUE(tickUntil(clock.clock, [&] { return closeReasons().size() == 1; }, 12));
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("dead-link")});
    // Reopened where it stopped, the link dies again a little further on.
    setMediaFault(service, {MediaFaultKind::stall, 3'500'000}, QStringLiteral("clip-720.mp4"));
    ASSERT_TRUE(playertest::spinUntil([&] { return claims() == 2 && s->session() && s->session()->sessionToken == u"session-2"; }));
    ASSERT_TRUE(playertest::spinUntil([&] { return s->player()->position() > at + 0.5; }));
    ASSERT_TRUE(stalled(s));
    ASSERT_TRUE(tickUntil(clock.clock, [&] { return !s->error().isEmpty(); }, 12));
    EXPECT_EQ(s->error(), QStringLiteral("The connection stopped. Check your internet, then try again."));
    EXPECT_TRUE(s->errorRetryable());
    const QStringList faults = faultMessages(clock.clock);
    EXPECT_TRUE(faults.contains(QStringLiteral("qoe/player: stream_stall (dead_link)"))) << faults.join(u'\n').toStdString();
    // Retry opens a fresh route where it stopped.
    const double second = s->player()->position();
    s->retryStart();
    ASSERT_TRUE(s->relaunch().has_value());
    EXPECT_NEAR(s->relaunch()->startAtSeconds.value_or(0), second, 0.5);
}

TEST_F(PlayerRecoveryTest, ThrottledOrOnceCutLinksPlayOn)
{
    ScopedVirtualClock clock;
    const struct {
        const char *name;
        MediaFault fault;
    } rows[] = {
        {"throttled", {MediaFaultKind::throttle, 0, false, 150'000}},
        {"cut once", {MediaFaultKind::cut, 1'500'000, true}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        service.clearRequests();
        setMediaFault(service, row.fault);
        PlayerScreenState *s = openFilm();
        ASSERT_TRUE(playing(s));
        tickUntil(clock.clock, [] { return false; }, 10, 600);
        EXPECT_EQ(claims(), 1);
        EXPECT_TRUE(closeReasons().isEmpty());
        EXPECT_TRUE(s->error().isEmpty());
        s->dispose();
        ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons() == QStringList{QStringLiteral("closed")}; }));
        clearStreamFaults(service);
    }
}

TEST_F(PlayerRecoveryTest, ALinkCutOnEveryRequestReopensFromTheCrediblePlaceThenGivesUp)
{
    setMediaFault(service, {MediaFaultKind::cut, 2'500'000});
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons().size() == 1; }, 60000));
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("dead-end")});
    ASSERT_TRUE(playertest::spinUntil([s] { return !s->error().isEmpty(); }, 60000));
    EXPECT_EQ(s->error(), QStringLiteral("The connection stopped. Check your internet, then try again."));
    EXPECT_EQ(claims(), 2);
}

TEST_F(PlayerRecoveryTest, LinksRenewAheadOfTimeInPlace)
{
    ScopedVirtualClock clock;
    PlayerScreenState::setWatchFilterForTest([](PlayerWatchReadings &r) { r.playing = false; });
    // Ten minutes ahead: renewed after nine, at the same place, audio track
    // and rate.
    service.script(QStringLiteral("POST"), kClaimPath, expiringClaim(QStringLiteral("ten-1"), 600));
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    QCoro::waitFor(s->player()->selectAudioTrack(QStringLiteral("2")));
    s->setRate(1.25);
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->position() > 4; }));
    service.script(QStringLiteral("POST"), kRenewPath, renewAnswer(1200, QStringLiteral("clip-720.mp4?session=ten-1&renewed=1")));
    clock->advance(9 * 60'000 - 1000);
    settle(200);
    EXPECT_EQ(renewals(), 0);
    const double at = s->player()->position();
    clock->advance(1000);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), kRenewPath));
    EXPECT_EQ(service.requests(QStringLiteral("POST"), kRenewPath).first().json().toObject().value(QStringLiteral("sessionToken")).toString(),
              QStringLiteral("ten-1"));
    ASSERT_TRUE(playertest::spinUntil([s] { return s->session() && s->session()->url.contains(u"renewed=1"); }));
    EXPECT_EQ(s->session()->sessionToken, QStringLiteral("ten-1"));
    EXPECT_TRUE(playertest::spinUntil([&] { return std::abs(s->player()->position() - at) < 2.0; }))
        << s->player()->position() << " " << at;
    ASSERT_TRUE(s->player()->currentTrack(QStringLiteral("audio")).has_value());
    EXPECT_EQ(s->player()->currentTrack(QStringLiteral("audio"))->id, 2);
    EXPECT_DOUBLE_EQ(s->player()->playerProperty(QStringLiteral("speed")).toDouble(), 1.25);
    EXPECT_TRUE(closeReasons().isEmpty());
    s->dispose();

    // Thirty seconds ahead: renewed after twenty.
    service.clearRequests();
    service.script(QStringLiteral("POST"), kClaimPath, expiringClaim(QStringLiteral("short-1"), 30));
    PlayerScreenState *t = openFilm();
    ASSERT_TRUE(playertest::spinUntil([t] { return t->session().has_value(); }));
    clock->advance(19'900);
    settle(200);
    EXPECT_EQ(renewals(), 0);
    clock->advance(100);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), kRenewPath));
}

TEST_F(PlayerRecoveryTest, BackInTheForegroundALapsingLinkRenewsAtOnce)
{
    ScopedVirtualClock clock;
    PlayerScreenState::setWatchFilterForTest([](PlayerWatchReadings &r) { r.playing = false; });
    const struct {
        qint64 left;
        int renewals;
    } rows[] = {{300, 0}, {100, 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.left);
        service.clearRequests();
        service.script(QStringLiteral("POST"), kClaimPath, expiringClaim(QStringLiteral("fg"), row.left));
        service.script(QStringLiteral("POST"), kRenewPath, renewAnswer(600));
        PlayerScreenState *s = openFilm();
        ASSERT_TRUE(playertest::spinUntil([s] { return s->session().has_value(); }));
        s->didChangeAppLifecycleState(PlayerScreenState::Lifecycle::resumed);
        clock->advance(1);
        settle(500);
        EXPECT_EQ(renewals(), row.renewals);
        s->dispose();
    }
}

TEST_F(PlayerRecoveryTest, AFrozenPictureReopensWithSoftwareDecodingThenGivesUp)
{
    ScopedVirtualClock clock;
    startErrorBox();
    auto held = std::make_shared<double>(-1);
    PlayerScreenState::setWatchFilterForTest([held](PlayerWatchReadings &r) {
        if (*held >= 0)
            r.position = *held;
    });
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    *held = 3;
    ASSERT_TRUE(tickUntil(clock.clock, [&] { return closeReasons().size() == 1; }, 5));
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("stall-retry")});
    EXPECT_TRUE(s->softwareDecode());
    ASSERT_TRUE(playertest::spinUntil([&] { return claims() == 2 && s->session(); }));
    ASSERT_TRUE(playing(s));
    ASSERT_TRUE(tickUntil(clock.clock, [&] { return !s->error().isEmpty(); }, 10, 300));
    EXPECT_EQ(s->error(), QStringLiteral("This copy would not play. Try another quality or file."));
    EXPECT_FALSE(s->errorRetryable());
    const QStringList faults = faultMessages(clock.clock);
    EXPECT_TRUE(faults.contains(QStringLiteral("qoe/player: stream_stall (decoder)")));
    // A stream has no file on disk to blame.
    EXPECT_FALSE(faults.join(u'\n').contains(QStringLiteral("download_permanent_fail"))) << faults.join(u'\n').toStdString();
}

TEST_F(PlayerRecoveryTest, DriftIsNudgedOrReseekedAtMostThrice)
{
    ScopedVirtualClock clock;
    auto avsync = std::make_shared<QString>(QStringLiteral("0.05"));
    PlayerScreenState::setWatchFilterForTest([avsync](PlayerWatchReadings &r) {
        r.avsync = *avsync;
        r.duration = 0; // no stall judgement here
    });
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    // The viewer's own delay adds to the correction.
    {
        bool set = false;
        [](PlayerTracks *t, bool *done) -> QCoro::Task<> {
            auto setting = t->setAudioDelay(-0.1);
            co_await setting;
            *done = true;
        }(s->tracks(), &set);
        ASSERT_TRUE(playertest::spinUntil([&] { return set; }));
    }
    tickUntil(clock.clock, [] { return false; }, 1);
    EXPECT_EQ(s->driftCorrection(), 0.0);
    *avsync = QStringLiteral("0.3");
    tickUntil(clock.clock, [] { return false; }, 1);
    EXPECT_NEAR(s->driftCorrection(), 0.25, 1e-9);
    ASSERT_TRUE(playertest::spinUntil([s] { return std::abs(s->player()->playerProperty(QStringLiteral("audio-delay")).toDouble() - 0.15) < 1e-6; }));
    EXPECT_DOUBLE_EQ(s->tracks()->userAudioDelay(), -0.1);
    *avsync = QStringLiteral("-2.0");
    // A tick judges the drift only while playback runs: after each reseek the
    // next tick waits for it to restart, which on a loaded machine takes more
    // than one tick.
    ASSERT_TRUE(tickUntil(clock.clock, [&] { return s->driftReseeks() == 3; }, 40, 200));
    // A fourth is never tried, however long the drift lasts.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(playertest::spinUntil([&] { return s->player()->isPlaying() && !s->player()->isBuffering(); }));
        clock.clock.advance(StallMonitor::tickSeconds * 1000);
        settle(50);
    }
    EXPECT_EQ(s->driftReseeks(), 3);
    EXPECT_EQ(s->driftCorrection(), 0.0);
}

TEST_F(PlayerRecoveryTest, ASeekThrownToTheEndRecoversOnceInTheSameSession)
{
    service.script(QStringLiteral("POST"), kClaimPath, claimAnswer(QStringLiteral("long-1"), QStringLiteral("long.mkv")));
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->duration() > 300; }));
    // The user seeks to 100 s; the player lands at the end instead.
    s->noteReaderSeek(100);
    QCoro::waitFor(s->player()->seek(328));
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->position() >= 95 && s->player()->position() < 110; }, 30000));
    EXPECT_EQ(claims(), 1);
    EXPECT_TRUE(closeReasons().isEmpty());
    EXPECT_EQ(s->session()->sessionToken, QStringLiteral("long-1"));
    // A second such jump is left alone.
    s->noteReaderSeek(120);
    QCoro::waitFor(s->player()->seek(328));
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->position() >= 327 || s->player()->isCompleted(); }, 30000));
    settle(1500);
    EXPECT_GE(s->player()->position(), 320);
}

TEST_F(PlayerRecoveryTest, ALinkRefusedOrLapsingAtOpenIsClaimedAnewOnce)
{
    ScopedVirtualClock clock;
    linkStreamClock();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const struct {
        const char *name;
        const char *clip; // of the first claim
        qint64 expiresIn;  // seconds, of the first claim
        bool forbidFirst, forbidAll, unreachable;
        int claims;
        const char *error; // "" plays
        bool retryable;
    } rows[] = {
        {"403 on the first link", "clip-720.mp4", 300, true, false, false, 2, "", false},
        {"missing file on a link lapsing in 60 s", "gone.mp4", 60, false, false, false, 2, "", false},
        {"missing file on a link good for 5 min", "gone.mp4", 300, false, false, false, 1, "Could not start the stream.", false},
        {"403 on every link", "clip-720.mp4", 300, false, true, false, 2, "Could not start the stream.", false},
        {"server unreachable", "clip-720.mp4", 300, false, false, true, 1,
         "Could not reach the server. Check the connection and try again.", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        service.clearRequests();
        ScriptedResponse first = expiringClaim(QStringLiteral("first"), row.expiresIn, QString::fromLatin1(row.clip));
        if (row.unreachable)
            first = ScriptedResponse::json(
                200, QJsonObject{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/media/clip-720.mp4").arg(closedPort)},
                                 {QStringLiteral("sessionToken"), QStringLiteral("first")},
                                 {QStringLiteral("expiresAt"), Clock::instance().now().addSecs(row.expiresIn).toString(Qt::ISODate)}});
        service.script(QStringLiteral("POST"), kClaimPath, first);
        if (row.forbidFirst)
            setMediaFault(service, {MediaFaultKind::forbidden}, QStringLiteral("first"));
        if (row.forbidAll)
            setMediaFault(service, {MediaFaultKind::forbidden});
        PlayerScreenState *s = openFilm();
        // libmpv said what went wrong; the 8-second wait decides.
        ASSERT_TRUE(playertest::spinUntil([s] { return s->errorDebounceRunning(); }, 20000));
        advance(clock.clock, 7900);
        settle(100);
        EXPECT_EQ(claims(), 1);
        EXPECT_TRUE(s->error().isEmpty());
        advance(clock.clock, 100);
        if (row.claims == 2) {
            ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("POST"), kClaimPath));
            ASSERT_TRUE(playertest::spinUntil([&] { return !closeReasons().isEmpty(); }));
            EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("link-lapsed")});
        }
        if (*row.error) {
            // A second fatal text before playback moved: no further claim.
            // (Each wait libmpv's texts start is run out.)
            ASSERT_TRUE(playertest::spinUntil(
                [&] {
                    if (!s->error().isEmpty())
                        return true;
                    if (s->errorDebounceRunning())
                        advance(clock.clock, 8000);
                    return false;
                },
                20000));
            EXPECT_EQ(s->error(), QString::fromUtf8(row.error));
            EXPECT_EQ(s->errorRetryable(), row.retryable);
        } else {
            EXPECT_TRUE(playing(s));
            EXPECT_TRUE(s->error().isEmpty());
        }
        EXPECT_EQ(claims(), row.claims);
        s->dispose();
        ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons().contains(QStringLiteral("closed")); }));
        clearStreamFaults(service);
        service.clearScripts();
    }
}

TEST_F(PlayerRecoveryTest, AFailedReclaimLetsTheClosedSessionGo)
{
    ScopedVirtualClock clock;
    linkStreamClock();
    service.script(QStringLiteral("POST"), kClaimPath, expiringClaim(QStringLiteral("first"), 300));
    service.script(QStringLiteral("POST"), kClaimPath,
                   ScriptedResponse::error(503, QStringLiteral("Playback is unavailable right now.")).withTimes(-1));
    setMediaFault(service, {MediaFaultKind::forbidden}, QStringLiteral("first"));
    PlayerScreenState *s = openFilm();
    // Each wait libmpv's texts start is run out until the new claim is refused.
    ASSERT_TRUE(playertest::spinUntil(
        [&] {
            if (!s->error().isEmpty())
                return true;
            if (s->errorDebounceRunning())
                advance(clock.clock, 8000);
            return false;
        },
        30000));
    EXPECT_EQ(claims(), 2);
    // The lapsed session's close goes out beside the new claim, not before it.
    ASSERT_TRUE(playertest::spinUntil([&] { return !closeReasons().isEmpty(); }));
    QStringList distinct = closeReasons();
    distinct.removeDuplicates();
    EXPECT_EQ(distinct, QStringList{QStringLiteral("link-lapsed")});
    EXPECT_FALSE(s->session().has_value());
    // Ten minutes on: the closed session is never renewed...
    for (int i = 0; i < 20; ++i) {
        advance(clock.clock, 30'000);
        settle(20);
    }
    EXPECT_EQ(renewals(), 0);
    // ...nor closed a second time.
    s->dispose();
    settle(300);
    EXPECT_FALSE(closeReasons().contains(QStringLiteral("closed")));
}

TEST_F(PlayerRecoveryTest, WhatLibmpvSaidOfTheLastFileIsForgottenAtTheNextStart)
{
    ScopedVirtualClock clock;
    linkStreamClock();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // The first copy's server cannot be reached; the second copy's file is
    // gone from a server that answers.
    service.script(QStringLiteral("POST"), kClaimPath,
                   ScriptedResponse::json(
                       200, QJsonObject{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/media/clip-720.mp4").arg(closedPort)},
                                        {QStringLiteral("sessionToken"), QStringLiteral("first")},
                                        {QStringLiteral("expiresAt"), Clock::instance().now().addSecs(300).toString(Qt::ISODate)}}));
    service.script(QStringLiteral("POST"), kClaimPath, expiringClaim(QStringLiteral("second"), 300, QStringLiteral("gone.mp4")));
    PlayerOpenArgs args;
    args.options = {sessionOptionOf(1011), sessionOptionOf(1012, QStringLiteral("Clip.360p.mp4"))};
    PlayerScreenState *s = open(args);
    ASSERT_TRUE(playertest::spinUntil([s] { return s->errorDebounceRunning(); }, 20000));
    s->switchQuality(1);
    ASSERT_TRUE(playertest::spinUntil([&] { return s->session() && s->session()->sessionToken == u"second"; }, 20000));
    ASSERT_TRUE(playertest::spinUntil(
        [&] {
            if (!s->error().isEmpty())
                return true;
            if (s->errorDebounceRunning())
                advance(clock.clock, 8000);
            return false;
        },
        20000));
    EXPECT_EQ(s->error(), QStringLiteral("Could not start the stream."));
    EXPECT_FALSE(s->errorRetryable());
    EXPECT_EQ(claims(), 2);
}

TEST_F(PlayerRecoveryTest, PlaybackWithinTheWaitAfterAFatalTextShowsNothing)
{
    ScopedVirtualClock clock;
    linkStreamClock();
    // The first link is refused: libmpv says "Failed to open" after a 403,
    // which, left alone, claims the link anew 8 s later.
    service.script(QStringLiteral("POST"), kClaimPath, expiringClaim(QStringLiteral("first"), 300));
    setMediaFault(service, {MediaFaultKind::forbidden}, QStringLiteral("first"));
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playertest::spinUntil([s] { return s->errorDebounceRunning(); }, 20000));
    // The link comes good and libmpv plays inside the wait. libmpv does not
    // open a refused link again by itself, so the same real player is told
    // to open it here.
    clearStreamFaults(service);
    auto reopened = playertest::start(s->player()->open(s->session()->url, 0, true));
    ASSERT_TRUE(playing(s));
    ASSERT_TRUE(reopened->done && !reopened->error) << reopened->error.value_or(QString()).toStdString();
    ASSERT_TRUE(s->errorDebounceRunning());
    advance(clock.clock, 8000);
    settle(500);
    EXPECT_FALSE(s->errorDebounceRunning());
    EXPECT_TRUE(s->error().isEmpty());
    EXPECT_EQ(claims(), 1);
    EXPECT_TRUE(closeReasons().isEmpty());
    EXPECT_EQ(s->session()->sessionToken, QStringLiteral("first"));
    EXPECT_TRUE(playertest::spinUntil([s] { return s->player()->isPlaying() && s->player()->position() > 1.5; }));
}

TEST_F(PlayerRecoveryTest, ALinkLapsingMidFilmIsClaimedAnewWherePlaybackWas)
{
    ScopedVirtualClock clock;
    startErrorBox();
    // The film's connection goes quiet about five seconds into the film and
    // drops eight seconds later; by then its link has lapsed, so libmpv's
    // reconnect is refused.
    service.script(QStringLiteral("POST"), kClaimPath, claimAnswer(QStringLiteral("mid-1")));
    MediaFault quiet{MediaFaultKind::stall, 1'600'000};
    quiet.holdMs = 8000;
    setMediaFault(service, quiet, QStringLiteral("mid-1"));
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    lapseStreamSession(service, QStringLiteral("mid-1"));
    double last = 0;
    ASSERT_TRUE(playertest::spinUntil(
        [&] {
            if (claims() < 2)
                last = std::max(last, s->player()->position());
            return claims() == 2;
        },
        40000));
    // The refused reconnect is in the log: a ranged request of the lapsed link.
    int lapsedReads = 0;
    for (const RecordedRequest &r : service.requests(QStringLiteral("GET"), QStringLiteral("/media/clip-720.mp4")))
        if (r.query.queryItemValue(QStringLiteral("session")) == u"mid-1" && !r.header("range").startsWith("bytes=0-"))
            ++lapsedReads;
    EXPECT_GE(lapsedReads, 1);
    ASSERT_TRUE(playertest::spinUntil([&] { return s->session() && s->session()->sessionToken != u"mid-1"; }));
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("dead-end")});
    // The fresh link plays on from where the old one stopped.
    const double resumedFrom = last;
    EXPECT_GT(resumedFrom, 2.0);
    double lowest = 1e9;
    ASSERT_TRUE(playertest::spinUntil(
        [&] {
            if (!s->player()->isPlaying())
                return false;
            lowest = std::min(lowest, s->player()->position());
            return s->player()->position() > resumedFrom + 1.5;
        },
        20000));
    EXPECT_GE(lowest, resumedFrom - 1.5);
    EXPECT_TRUE(s->error().isEmpty());
    EXPECT_TRUE(faultMessages(clock.clock).contains(QStringLiteral("qoe/player: stream_stall (dead_end)")));
}

TEST_F(PlayerRecoveryTest, FailedRenewalsWaitLongerEachTimeUntilOneSucceeds)
{
    ScopedVirtualClock clock;
    PlayerScreenState::setWatchFilterForTest([](PlayerWatchReadings &r) { r.playing = false; });
    service.script(QStringLiteral("POST"), kClaimPath, expiringClaim(QStringLiteral("backoff"), 30));
    service.script(QStringLiteral("POST"), kRenewPath, ScriptedResponse::error(410, QStringLiteral("Session expired")).withTimes(6));
    service.script(QStringLiteral("POST"), kRenewPath, renewAnswer(600, QStringLiteral("clip-720.mp4?renewed=1")));
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    clock->advance(20'000);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), kRenewPath));
    int failures = 1;
    for (const qint64 waitS : {20, 40, 80, 160, 300, 300}) {
        SCOPED_TRACE(waitS);
        ASSERT_TRUE(playertest::spinUntil([&] { return s->renewFailures() == failures; }));
        clock->advance(waitS * 1000 - 100);
        settle(100);
        EXPECT_EQ(renewals(), failures);
        clock->advance(100);
        ASSERT_TRUE(service.waitForRequests(failures + 1, QStringLiteral("POST"), kRenewPath));
        ++failures;
    }
    // The seventh try answers: the count starts again, the link is swapped in
    // place and nothing was shown.
    ASSERT_TRUE(playertest::spinUntil([s] { return s->session() && s->session()->url.contains(u"renewed=1"); }));
    EXPECT_EQ(s->renewFailures(), 0);
    EXPECT_TRUE(s->error().isEmpty());
    EXPECT_FALSE(AppSnackMessenger::instance()->active());
    EXPECT_EQ(claims(), 1);
}

TEST_F(PlayerRecoveryTest, NoPictureTakesTheNextStepSoonerAfterADecoderError)
{
    ScopedVirtualClock clock;
    // Each tick sees two more seconds played, whatever libmpv does meanwhile.
    auto played = std::make_shared<double>(0);
    PlayerScreenState::setWatchFilterForTest([played](PlayerWatchReadings &r) {
        *played += 2;
        r.position = *played;
        r.playing = true;
        r.hasPicture = false;
        r.duration = 0; // no stall judgement here
    });
    const struct {
        const char *clip;
        int ticks;      // until the step: 3 s after a decoder error, else 8 s
        bool relaunch;  // a decoded width: software rendering; none: software decoding
    } rows[] = {
        {"no-decoder.mkv", 3, false}, // "Failed to initialize a decoder", no width
        {"no-picture.mkv", 5, true},  // decodes a width, shows nothing
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.clip);
        service.clearRequests();
        service.script(QStringLiteral("POST"), kClaimPath, claimAnswer(QStringLiteral("pic"), QString::fromLatin1(row.clip)));
        PlayerScreenState *s = openFilm();
        s->setPictureShown(false);
        // libmpv may not play such a file at all: the readings stand in.
        ASSERT_TRUE(playertest::spinUntil([s] { return s->ready(); }, 20000));
        // The decoder's complaint comes through libmpv's log, after the start.
        if (row.ticks == 3)
            ASSERT_TRUE(playertest::spinUntil([s] { return s->decoderErrorSeen(); }, 20000));
        // Which step comes depends on whether a width was decoded: wait for it.
        if (row.relaunch)
            ASSERT_TRUE(playertest::spinUntil([s] { return s->videoWidthKnown(); }, 20000));
        settle(300);
        *played = 0;
        // The step is taken within the tick (the software flag or the relaunch);
        // what it sends to the service follows later.
        int ticks = 0;
        while (!s->softwareDecode() && !s->relaunching() && ticks < 10) {
            const double before = *played;
            clock->advance(StallMonitor::tickSeconds * 1000);
            ++ticks;
            ASSERT_TRUE(playertest::spinUntil([&] { return *played > before; }));
            settle(50);
        }
        EXPECT_EQ(ticks, row.ticks);
        EXPECT_EQ(s->relaunching(), row.relaunch);
        if (!row.relaunch) {
            ASSERT_TRUE(playertest::spinUntil([&] { return !closeReasons().isEmpty(); }));
            EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("no-picture-retry")});
            EXPECT_TRUE(s->softwareDecode());
            EXPECT_EQ(s->player()->playerProperty(QStringLiteral("hwdec")).toString(), QStringLiteral("no"));
            ASSERT_TRUE(playertest::spinUntil([&] { return claims() == 2; }));
        }
        s->dispose();
        // The session held (or the one whose claim was still on its way) is closed.
        ASSERT_TRUE(playertest::spinUntil([&] {
            return closeReasons().contains(QStringLiteral("closed")) || closeReasons().contains(QStringLiteral("abandoned"));
        }));
    }
}

TEST_F(PlayerRecoveryTest, AHiddenPictureRelaunchesInSoftwareRenderingThenGivesUp)
{
    ScopedVirtualClock clock;
    startErrorBox();
    PlayerScreenState::setWatchFilterForTest(playertest::playingWithoutPicture(4));
    PlayerOpenArgs args;
    args.options = {sessionOptionOf(1011)};
    PlayerScreenState *s = open(args);
    s->setPictureShown(false);
    ASSERT_TRUE(playing(s));
    // Decoded, never shown: the screen closes to open afresh, drawing in
    // software, and says so.
    ASSERT_TRUE(tickUntil(clock.clock, [s] { return s->relaunching(); }, 6));
    ASSERT_TRUE(s->relaunch().has_value());
    EXPECT_TRUE(PlayerRenderPrefs::instance().softwareRender());
    EXPECT_EQ(AppSnackMessenger::instance()->message(), QStringLiteral("Switched to software rendering for this device."));
    EXPECT_EQ(AppSnackMessenger::instance()->detail(), QStringLiteral("The picture should appear in a moment."));
    EXPECT_GT(s->relaunch()->startAtSeconds.value_or(0), 0.5);

    // The fresh screen renders in software; still no picture: software
    // decoding, then the give-up text.
    PlayerScreenState *fresh = open(relaunchedArgs(args, *s->relaunch()));
    s->dispose();
    EXPECT_TRUE(fresh->softwareRender());
    fresh->setPictureShown(false);
    ASSERT_TRUE(playing(fresh));
    ASSERT_TRUE(tickUntil(clock.clock, [&] { return closeReasons().contains(QStringLiteral("no-picture-retry")); }, 6));
    ASSERT_TRUE(playertest::spinUntil([&] { return claims() == 3 && fresh->session(); }));
    ASSERT_TRUE(playing(fresh));
    ASSERT_TRUE(tickUntil(clock.clock, [fresh] { return !fresh->error().isEmpty(); }, 6));
    EXPECT_EQ(fresh->error(), QStringLiteral("No picture from this copy on this device. Try another quality or file."));
    EXPECT_FALSE(fresh->errorRetryable());
    const QStringList faults = faultMessages(clock.clock);
    for (const char *detail : {"decoded_not_displayed", "no_video_decoded", "no_picture_giveup"})
        EXPECT_TRUE(faults.contains(QStringLiteral("qoe/player: no_picture (%1)").arg(QLatin1String(detail))))
            << detail << "\n" << faults.join(u'\n').toStdString();
}

} // namespace PlayerRecoveryTest

namespace PlayerRecoveryTest {

// A start resumed at a saved position against links that go silent after
// their first mebibyte (the service's "stall" fault): libmpv's seek to the
// position never gets data, so the cache never runs dry while playing.
TEST_F(PlayerRecoveryTest, AResumedStartOnASilentLinkShowsBufferingThenTheConnectionStopped)
{
    ScopedVirtualClock clock;
    ASSERT_TRUE(applyStreamFaultOption(service, QStringLiteral("stall")));
    PlayerOpenArgs args;
    args.options = {sessionOptionOf(1011)};
    args.startAtSeconds = 12;
    PlayerScreenState *s = open(args);
    ASSERT_TRUE(playertest::spinUntil([&] { return s->ready() && s->player()->duration() > 0; }));
    // The picture never moves, and the screen says it is waiting from the
    // start to the end of the wait.
    ASSERT_TRUE(playertest::spinUntil([&] { return s->player()->isBuffering(); }));
    int ticks = 0;
    int waitingTicks = 0;
    // Two dead-buffer waits of the watchdog (a reconnect in between) and a
    // tick or two to notice each.
    const int limit = 2 * (30 / StallMonitor::tickSeconds + 2);
    for (; ticks < limit && s->error().isEmpty(); ++ticks) {
        const bool waiting = s->player()->isBuffering() || s->layers().value(QStringLiteral("spinner")).toBool();
        waitingTicks += waiting ? 1 : 0;
        clock.clock.advance(StallMonitor::tickSeconds * 1000);
        settle(100);
        if (!closeReasons().isEmpty())
            playertest::spinUntil([&] { return claims() == 2 && s->player()->isBuffering(); });
    }
    EXPECT_EQ(waitingTicks, ticks);
    EXPECT_EQ(s->player()->position(), 12);
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("dead-link")});
    EXPECT_EQ(s->error(), QStringLiteral("The connection stopped. Check your internet, then try again."));
    EXPECT_TRUE(s->errorRetryable());
    EXPECT_TRUE(s->layers().value(QStringLiteral("errorPanel")).toBool());
}

} // namespace PlayerRecoveryTest
