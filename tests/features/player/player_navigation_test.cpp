// Moving around the playing file: episodes across seasons and release
// variants of series 201, downloaded runs, quality switching, Retry, the
// sleep timer and the rate. Real libmpv (null outputs), the test service,
// the virtual clock where a timer decides.
#include "session_test_support.h"

#include "app_snack_bar.h"
#include "continue_watching.h"
#include "player_route.h"
#include "premium_stream_api.h"
#include "app_storage.h"
#include "player_tracks.h"

#include <QtTest/QSignalSpy>

// A namespace of this file's own, so that its using-directives stay here
// when files are compiled together.
namespace PlayerNavigationTest {

using namespace qv;
using namespace qvtest;

namespace {

// The helpers read series 201 from the test service through the same API calls the app has, and
// turn the state of a screen into values that can be compared. A place in the series is a season
// key plus a zero-based episode index, and the key also names the release, as in s1 and s1-1080.
class PlayerNavigationTest : public SessionFixture {
protected:
    SeriesCatalogue catalogue()
    {
        auto reading = PremiumStreamApi::catalogue(201);
        const StreamCatalogue c = QCoro::waitFor(std::move(reading));
        // The series part is dereferenced without a check, which holds for 201 because its
        // catalogue is a series. It is returned by value, since the catalogue it belongs to is a
        // local.
        return *c.series();
    }
    QList<StreamEpisode> episodesOf(const QString &key)
    {
        auto reading = PremiumStreamApi::episodes(201, key);
        return QCoro::waitFor(std::move(reading));
    }
    PlayerScreenState *openSeries(const QString &key, int index, bool viewReady = true)
    {
        PlayerOpenArgs args;
        args.contentId = 201;
        args.title = QStringLiteral("The Quiet Orchard");
        // The episode list must come from the same season key as the one passed beside it, because
        // the index counts within that list.
        args.series = SeriesPlayback{catalogue(), key, episodesOf(key), index};
        return open(args, viewReady);
    }
    static QStringList optionKeys(PlayerScreenState *s)
    {
        // The keys keep the order in which the screen offers the copies, so a comparison also
        // checks the sorting that the switchQuality() indexes depend on.
        QStringList keys;
        for (const StreamOption &o : s->options())
            keys << o.fileKey();
        return keys;
    }
    static QString snack()
    {
        AppSnackMessenger *m = AppSnackMessenger::instance();
        // Message and detail are joined so that one comparison checks both. With no bar active the
        // result is empty, which the tests use to wait for a bar or for its end.
        return m->active() ? m->message() + QStringLiteral(" | ") + m->detail() : QString();
    }
    static bool at(PlayerScreenState *s, const QString &key, int index)
    {
        return s->seasonKey() == std::optional<QString>(key) && s->episodeIndex() == index;
    }
};

} // namespace

TEST_F(PlayerNavigationTest, SeasonNeighboursAndTheControlsTheyEnable)
{
    const struct {
        const char *key;
        int index;
        bool hasPrev, hasNext;
        const char *prevSeason, *nextSeason;
    } rows[] = {
        {"s1", 0, false, true, "", "s2"},
        {"s1", 2, true, true, "", "s2"},
        {"s2", 0, true, true, "s1", ""},
        {"s2", 1, true, false, "s1", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.index));
        // The view is not made ready: the neighbours follow from the catalogue and the index, so
        // no row waits for playback.
        PlayerScreenState *s = openSeries(QString::fromLatin1(row.key), row.index, false);
        EXPECT_EQ(s->hasPrevEpisode(), row.hasPrev);
        EXPECT_EQ(s->hasNextEpisode(), row.hasNext);
        // A neighbour is a property of the season, not of the episode: s1 gives s2 at index 0 and
        // at index 2 alike. The episode flags combine both, so index 2, the last of s1, still has
        // a next episode.
        const std::optional<SeasonVariant> prev = s->seasonNeighbour(-1);
        const std::optional<SeasonVariant> next = s->seasonNeighbour(+1);
        EXPECT_EQ(prev ? prev->key : QString(), QString::fromLatin1(row.prevSeason));
        EXPECT_EQ(next ? next->key : QString(), QString::fromLatin1(row.nextSeason));
        s->dispose();
    }
}

TEST_F(PlayerNavigationTest, EpisodesCrossSeasonsInTheContinuingReleaseAndOfferTheirOtherCopies)
{
    // Season 1 ends: the last episode lists its 1080p copy first (matched
    // by label), and next plays episode 1 of season 2 in 720p.
    PlayerScreenState *s = openSeries(QStringLiteral("s1"), 2);
    ASSERT_TRUE(playing(s));
    // The other copies are looked up after playback has started, so the list has to be waited for
    // before its order means anything.
    ASSERT_TRUE(playertest::spinUntil([s] { return s->optionCount() == 2; }));
    EXPECT_EQ(optionKeys(s), (QStringList{QStringLiteral("9001:20213"), QStringLiteral("9001:20113")}));
    // The 720p copy that is playing sits second, because the 1080p copy is listed ahead of it.
    EXPECT_EQ(s->optionIndex(), 1);
    // Far enough in to be worth a record, short of the end.
    s->seekSafely(15.5);
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->position() > 16; }));
    // The position is read before nextEpisode(), since afterwards the player belongs to another
    // episode and would report its place.
    const double reached = s->player()->position();
    s->nextEpisode();
    ASSERT_TRUE(playertest::spinUntil([&] { return at(s, QStringLiteral("s2"), 0) && s->startCount() == 2; }));
    // The episode left keeps its own place.
    ASSERT_TRUE(playertest::spinUntil([] { return ContinueWatching::instance().markFor(201, QStringLiteral("s1"), 2).has_value(); }));
    // The saved mark may trail the live position a little, so up to a second below the whole
    // second is accepted: 16.4 reached asks for at least 15.
    EXPECT_GE(double(ContinueWatching::instance().markFor(201, QStringLiteral("s1"), 2)->position), std::floor(reached) - 1);
    ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons() == QStringList{QStringLiteral("episode-switch")}; }));
    // The place moves before the claim is answered, so the test waits for both the claimed key and
    // the session before it looks at playback.
    ASSERT_TRUE(playertest::spinUntil([&] { return claimedKeys().last() == u"9001:20121" && s->session(); }));
    ASSERT_TRUE(playing(s));
    // Season 2's 1080p copies carry no labels: matched by position.
    ASSERT_TRUE(playertest::spinUntil([s] { return s->optionCount() == 2; }));
    EXPECT_EQ(optionKeys(s), (QStringList{QStringLiteral("9001:20221"), QStringLiteral("9001:20121")}));

    // Back across the season to its last episode.
    s->prevEpisode();
    ASSERT_TRUE(playertest::spinUntil([&] { return at(s, QStringLiteral("s1"), 2) && s->startCount() == 3; }));
    ASSERT_TRUE(playing(s));
    // The playing episode picked again does nothing.
    s->playEpisode(QStringLiteral("s1"), 2);
    // That nothing happens cannot be waited for as a condition. The short pause gives an unwanted
    // start time to show up in startCount().
    settle(100);
    EXPECT_EQ(s->startCount(), 3);

    // The 1080p copy moves the place to its release; next then stays there.
    ASSERT_TRUE(playertest::spinUntil([s] { return s->optionCount() == 2; }));
    // Index 0 is the 1080p copy. The switch changes the season key to s1-1080, and the following
    // nextEpisode() calls look for their neighbour from that key, which is how the viewer stays in
    // the 1080p release.
    s->switchQuality(0);
    ASSERT_TRUE(playertest::spinUntil([&] { return at(s, QStringLiteral("s1-1080"), 2) && !s->switching() && s->session(); }));
    ASSERT_TRUE(playing(s));
    s->nextEpisode();
    ASSERT_TRUE(playertest::spinUntil([&] { return at(s, QStringLiteral("s2-1080"), 0) && s->session(); }));
    ASSERT_TRUE(playertest::spinUntil([&] { return claimedKeys().last() == u"9001:20221"; }));
    // The last numbered season ends the run; the extras take no part.
    s->nextEpisode();
    ASSERT_TRUE(playertest::spinUntil([&] { return at(s, QStringLiteral("s2-1080"), 1) && s->session(); }));
    EXPECT_FALSE(s->hasNextEpisode());
    EXPECT_FALSE(s->seasonNeighbour(+1).has_value());
}

TEST_F(PlayerNavigationTest, DownloadedRunStepsAndItsReportsCarryNoFileKey)
{
    // The three episodes share one clip, because the run is told apart by its index and not by its
    // files.
    LocalEpisodeRun run;
    for (int i = 1; i <= 3; ++i)
        run.episodes.append(LocalEpisode{QStringLiteral("S01E0%1").arg(i), playertest::media("clip-360.mp4"),
                                         QStringLiteral("clip-360.mp4")});
    PlayerOpenArgs args;
    args.contentId = 201;
    args.localPath = run.episodes.first().path;
    args.localIsSeries = true;
    args.localRun = run;
    PlayerScreenState *s = open(args);
    ASSERT_TRUE(playing(s));
    EXPECT_FALSE(s->hasPrevEpisode());
    EXPECT_TRUE(s->hasNextEpisode());
    s->prevEpisode();
    settle(100);
    EXPECT_EQ(s->localRun()->index, 0);
    for (int expected : {1, 2}) {
        s->nextEpisode();
        // Opening counts as the first start, so index 1 goes with two starts and index 2 with
        // three. Waiting for both keeps the loop from stepping on before the episode has been
        // started.
        ASSERT_TRUE(playertest::spinUntil([&] { return s->localRun()->index == expected && s->startCount() == expected + 1; }));
    }
    EXPECT_TRUE(s->hasPrevEpisode());
    EXPECT_FALSE(s->hasNextEpisode());
    s->nextEpisode();
    settle(100);
    EXPECT_EQ(s->startCount(), 3);
    ASSERT_TRUE(playing(s));
    // Local files need no session, so the whole run must leave the claim endpoint untouched.
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim")), 0);

    // A relaunch of the run opens the episode that was playing.
    const PlayerOpenArgs again = relaunchedArgs(args, s->relaunchFrom(7));
    ASSERT_TRUE(again.localRun.has_value());
    // The original arguments still describe the first episode. relaunchedArgs() has to carry over
    // the index from the screen, 2, together with the start position of 7 seconds.
    EXPECT_EQ(again.localRun->index, 2);
    EXPECT_EQ(again.startAtSeconds, 7.0);
}

TEST_F(PlayerNavigationTest, QualitySwitchesCollapseToTheLatestKeepThePlaceAndTheRate)
{
    PlayerOpenArgs args;
    args.options = {sessionOptionOf(1011, QStringLiteral("Film.2160p.mkv")), sessionOptionOf(1012, QStringLiteral("Film.1080p.mkv")),
                    sessionOptionOf(1021, QStringLiteral("Film.720p.mkv")), sessionOptionOf(1022, QStringLiteral("Film.480p.mkv"))};
    PlayerScreenState *s = open(args);
    ASSERT_TRUE(playing(s));
    s->setRate(1.5);
    // Being more than 4 seconds in makes the later check meaningful: the place kept must be above
    // 4 - 1.5 = 2.5 seconds, which a file started from the beginning would not show.
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->position() > 4; }));

    // 1080p, 720p and 480p picked while the first claim is in flight: 720p
    // is never claimed; the new session is claimed before the old closes.
    const QString claim = QStringLiteral("/svc/api/premium/stream/claim");
    // The 800 ms delay holds the 1080p claim open while the two further picks arrive. Without it
    // the first switch could finish early and the picks would not collapse.
    service.script(QStringLiteral("POST"), claim, claimAnswer(QStringLiteral("slow-1080")).withDelay(800));
    const double before = s->player()->position();
    s->switchQuality(1);
    s->switchQuality(2);
    s->switchQuality(3);
    EXPECT_TRUE(s->switching());
    ASSERT_TRUE(playertest::spinUntil([s] { return s->optionIndex() == 3 && !s->switching() && s->session(); }));
    ASSERT_TRUE(playing(s));
    EXPECT_EQ(claimedKeys(), (QStringList{QStringLiteral("9001:1011"), QStringLiteral("9001:1012"), QStringLiteral("9001:1022")}));
    // Three sessions were claimed and the last one is playing, so two are closed: the one from the
    // start and the 1080p one that was overtaken while its claim was under way.
    ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons().size() == 2; }));
    EXPECT_EQ(closeReasons(), (QStringList{QStringLiteral("quality-switch"), QStringLiteral("quality-switch")}));
    // The order of the service's own log shows which came first. The 1012 claim has to stand
    // before the earliest close, so the old session lives until its replacement has been claimed.
    const QList<RecordedRequest> log = service.requests();
    qsizetype secondClaim = -1, firstClose = -1;
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (log[i].path == claim && log[i].json().toObject().value(QStringLiteral("messageId")).toInteger() == 1012)
            secondClaim = i;
        if (log[i].path.endsWith(QStringLiteral("/stream/close")) && firstClose < 0)
            firstClose = i;
    }
    EXPECT_LT(secondClaim, firstClose);
    // The new file may report a position near 0 until its seek has taken effect, so the comparison
    // with the old place waits for a real position.
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->position() > 0.5; }));
    EXPECT_GE(s->player()->position(), before - 1.5);
    EXPECT_DOUBLE_EQ(s->player()->playerProperty(QStringLiteral("speed")).toDouble(), 1.5);
    EXPECT_EQ(s->rate(), 1.5);

    // Picking the playing file does nothing.
    s->switchQuality(3);
    // The same file is picked by index and by option, and neither way may lead to a fourth claim.
    s->switchQualityTo(args.options[3]);
    settle(200);
    EXPECT_EQ(claimedKeys().size(), 3);

    // A claim that arrives after the screen closed is closed as abandoned.
    service.script(QStringLiteral("POST"), claim, claimAnswer(QStringLiteral("late")).withDelay(500));
    s->switchQuality(0);
    // Three claims were made before, so the fourth request is the delayed one. Waiting for it
    // ensures that dispose() falls between the request and its answer.
    ASSERT_TRUE(service.waitForRequests(4, QStringLiteral("POST"), claim));
    s->dispose();
    // The screen is already disposed, yet the session granted to it must still be given back, or
    // the service would keep counting it as open.
    ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons().contains(QStringLiteral("abandoned")); }));
}

TEST_F(PlayerNavigationTest, RefusedSwitchClaimsWaitOnceOrSayWhy)
{
    const QString claim = QStringLiteral("/svc/api/premium/stream/claim");
    const struct {
        const char *name;
        const char *retryAfter; // nullptr: none
        qint64 minMs, maxMs;    // gap between the two claims; -1: no second claim
    } rows[] = {
        {"retry-after 2 s", "2", 1900, 3500},
        {"no retry-after", nullptr, 550, 1800},
        {"retry-after 5 s", "5", -1, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerOpenArgs args;
        args.options = {sessionOptionOf(1011, QStringLiteral("Film.720p.mkv")), sessionOptionOf(1012, QStringLiteral("Film.480p.mkv"))};
        PlayerScreenState *s = open(args);
        // The opening claim must be finished before the log is cleared and the refusal is
        // scripted. Otherwise it could take the refusal meant for the switch, or be counted as one
        // of its claims.
        ASSERT_TRUE(playertest::spinUntil([s] { return s->session().has_value(); }));
        service.clearRequests();
        ScriptedResponse refused = ScriptedResponse::error(429, QStringLiteral("Slow down"));
        if (row.retryAfter)
            refused.withHeader("Retry-After", row.retryAfter);
        service.script(QStringLiteral("POST"), claim, refused);
        s->switchQuality(1);
        // A wait of 5 s is too long to sit through, so the switch ends with a message and the
        // playing copy stays selected.
        if (row.minMs < 0) {
            ASSERT_TRUE(playertest::spinUntil([] { return !snack().isEmpty(); }));
            EXPECT_EQ(snack(), QStringLiteral("Couldn't switch quality | Still playing the 720p copy."));
            EXPECT_EQ(s->optionIndex(), 0);
            settle(300);
            EXPECT_EQ(service.requestCount(QStringLiteral("POST"), claim), 1);
        } else {
            ASSERT_TRUE(playertest::spinUntil([s] { return s->optionIndex() == 1 && s->session(); }, 10000));
            const QList<RecordedRequest> claims = service.requests(QStringLiteral("POST"), claim);
            ASSERT_EQ(claims.size(), 2);
            // The gap is taken from the service's arrival times, so it includes travel and
            // scheduling. The lower bounds sit just under the delays, 550 for at least 600 ms and
            // 1900 for 2000 ms, and the upper ones leave room for a slow machine.
            const qint64 gap = claims[0].receivedAt.msecsTo(claims[1].receivedAt);
            EXPECT_GE(gap, row.minMs);
            EXPECT_LE(gap, row.maxMs);
        }
        // The messenger is shared by all screens, so a bar left over from this row would satisfy
        // the next row's wait at once.
        AppSnackMessenger::instance()->hideCurrent();
        s->dispose();
    }
}

TEST_F(PlayerNavigationTest, RetryStartsInPlaceBeforeAnOpenAndReopensTheRouteAfter)
{
    // Refused before anything opened: Retry starts again in the same screen.
    const QString claim = QStringLiteral("/svc/api/premium/stream/claim");
    // Times -1 keeps dropping every claim until clearScripts(), so the screen's own attempts run
    // out and it ends in an error that offers Retry.
    service.script(QStringLiteral("POST"), claim, ScriptedResponse::dropped().withTimes(-1));
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playertest::spinUntil([s] { return s->errorRetryable(); }, 30000));
    service.clearScripts();
    // The spy has to be attached before retryStart(), so that a close request sent during the call
    // would be counted too.
    QSignalSpy closing(s, &PlayerScreenState::closeRequested);
    s->retryStart();
    ASSERT_TRUE(playing(s));
    EXPECT_EQ(s->startCount(), 2);
    EXPECT_EQ(closing.count(), 0);

    // After a switch, Retry's fresh route plays the switched file.
    PlayerOpenArgs args;
    args.options = {sessionOptionOf(1011), sessionOptionOf(1012)};
    PlayerScreenState *t = open(args);
    ASSERT_TRUE(playing(t));
    t->switchQuality(1);
    // Playing beyond 2 seconds gives the relaunch a place worth keeping, which the later check for
    // more than 1.5 seconds can tell from a start at the beginning.
    ASSERT_TRUE(playertest::spinUntil([t] { return t->optionIndex() == 1 && t->player()->position() > 2; }));
    t->armSleep(SleepTimerChoice::minutes30);
    t->retryStart();
    ASSERT_TRUE(t->relaunch().has_value());
    // The original arguments list 1011 first. The relaunch data puts the switched file, 1012, in
    // front, so the new route opens what the viewer was watching.
    const PlayerOpenArgs again = relaunchedArgs(args, *t->relaunch());
    EXPECT_EQ(again.options.first().fileKey(), QStringLiteral("9001:1012"));
    EXPECT_GT(again.startAtSeconds.value_or(0), 1.5);
    // The fresh screen has no sleep timer.
    PlayerScreenState *fresh = open(again, false);
    EXPECT_EQ(fresh->sleepChoice(), -1);
}

TEST_F(PlayerNavigationTest, SleepTimerPausesOrStopsAtTheEnd)
{
    ScopedVirtualClock clock;
    // A paused-looking player: the watchdog leaves the long virtual waits alone.
    PlayerScreenState::setWatchFilterForTest([](PlayerWatchReadings &r) { r.playing = false; });
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    s->armSleep(SleepTimerChoice::minutes15);
    EXPECT_EQ(s->sleepChoice(), int(SleepTimerChoice::minutes15));
    EXPECT_EQ(s->sleepRemainingText(), QStringLiteral("15m"));
    clock->advance(60'000);
    EXPECT_EQ(s->sleepRemainingText(), QStringLiteral("14m"));
    // 15 minutes are 900 s. After the first 60 s and these 798 s, 42 s remain, so the text has
    // changed from minutes to seconds. The timer must not have fired yet.
    clock->advance(13 * 60'000 + 18'000);
    EXPECT_EQ(s->sleepRemainingText(), QStringLiteral("42s"));
    EXPECT_TRUE(s->player()->isPlaying());
    clock->advance(42'000);
    // The virtual clock fires the timer at once, but the pause reaches libmpv in real time, so the
    // player's state has to be waited for.
    ASSERT_TRUE(playertest::spinUntil([s] { return !s->player()->isPlaying(); }));
    EXPECT_EQ(snack(), QStringLiteral("Sleep timer | Paused. Press play to carry on."));
    EXPECT_EQ(s->sleepChoice(), -1);
    EXPECT_EQ(s->sleepRemainingText(), QString());
    // The bar leaves on the clock's time.
    AppSnackMessenger::instance()->hideCurrent();
    // hideCurrent() only starts the exit, which runs on the virtual clock. Without this advance
    // the old bar would still be active when the second half reads the snack.
    clock->advance(AppSnackMessenger::kExitMs);
    ASSERT_TRUE(snack().isEmpty()) << snack().toStdString();
    s->dispose();

    // End of the item: the film plays out, then the timer speaks.
    PlayerScreenState *t = openFilm(1012);
    ASSERT_TRUE(playing(t));
    t->armSleep(SleepTimerChoice::endOfItem);
    // The end of the item has no deadline to count down to, so there is no remaining time to show
    // although the timer is armed.
    EXPECT_EQ(t->sleepRemainingText(), QString());
    t->seekSafely(16);
    ASSERT_TRUE(playertest::spinUntil([t] { return t->player()->isCompleted(); }, 30000));
    EXPECT_TRUE(playertest::spinUntil([] { return snack() == QStringLiteral("Sleep timer | The film finished."); }))
        << snack().toStdString();
    EXPECT_EQ(t->sleepChoice(), -1);
    // With the sleep timer ending the session, the screen must not offer something to play next as
    // well.
    EXPECT_FALSE(t->nextPromptShown());
}

TEST_F(PlayerNavigationTest, TheEpisodeLabelFollowsAQualitySwitchAndTheNextEpisodeAfterIt)
{
    PlayerScreenState *s = openSeries(QStringLiteral("s2"), 0);
    ASSERT_TRUE(playing(s));
    EXPECT_EQ(s->heading(), QStringLiteral("The Quiet Orchard  \u00B7  S2 E1"));
    // Season 2's 1080p copies carry no labels of their own.
    ASSERT_TRUE(playertest::spinUntil([s] { return s->optionCount() == 2; }));
    // The next step picks by index, so a different order would switch to the wrong copy. Stopping
    // here gives a clearer failure than a later timeout.
    ASSERT_EQ(optionKeys(s).first(), QStringLiteral("9001:20221"));
    s->switchQuality(0);
    ASSERT_TRUE(playertest::spinUntil([&] { return at(s, QStringLiteral("s2-1080"), 0) && !s->switching() && s->session(); }));
    // The 1080p copy has no label to read, so the heading must keep the season and episode number
    // known from the place in the series.
    EXPECT_EQ(s->heading(), QStringLiteral("The Quiet Orchard  \u00B7  S2 E1"));
    s->nextEpisode();
    ASSERT_TRUE(playertest::spinUntil([&] { return at(s, QStringLiteral("s2-1080"), 1) && s->session(); }));
    EXPECT_EQ(s->heading(), QStringLiteral("The Quiet Orchard  \u00B7  S2 E2"));
}

TEST_F(PlayerNavigationTest, LibrarySubtitlesOfAnEpisodeAreAskedForThatEpisodeAndALateAnswerIsDropped)
{
    const QString listing = QStringLiteral("/svc/api/premium/stream/201/catalogue-subs");
    // The first listing (episode 1) is slow and offers a French track the
    // viewer would take.
    {
        // The preference is written and synced before the screen opens, so that the French track
        // counts as wanted. Without it, no download would prove nothing about the late answer.
        std::optional<Prefs> prefs = AppStorage::prefs();
        prefs->setValue(QStringLiteral("player.subtitle.languages"), QStringLiteral("fre"));
        prefs->sync();
    }
    service.script(QStringLiteral("GET"), listing,
                   ScriptedResponse::json(200, QByteArray(R"({"tracks":[{"key":"subs/fre+2.vtt","language":"fre","label":"French","lastCueMs":19000}]})"))
                       .withDelay(1500));
    PlayerScreenState *s = openSeries(QStringLiteral("s2"), 0);
    // The first listing must have reached the service before the viewer moves on; its answer is
    // then still 1500 ms away and belongs to an episode that is no longer playing.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), listing, 20000));
    const RecordedRequest first = service.requests(QStringLiteral("GET"), listing).first();
    EXPECT_EQ(first.query.queryItemValue(QStringLiteral("season")), QStringLiteral("2"));
    // The service counts episodes from 1 while the screen counts from 0, so index 0 is asked for
    // as episode 1 and index 1 as episode 2.
    EXPECT_EQ(first.query.queryItemValue(QStringLiteral("episode")), QStringLiteral("1"));
    // The viewer moves on while it is on its way.
    s->nextEpisode();
    ASSERT_TRUE(playertest::spinUntil([&] { return at(s, QStringLiteral("s2"), 1) && s->session(); }));
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), listing, 20000));
    const RecordedRequest second = service.requests(QStringLiteral("GET"), listing).last();
    EXPECT_EQ(second.query.queryItemValue(QStringLiteral("episode")), QStringLiteral("2"));
    // The pause is longer than the 1500 ms delay, so the late answer has arrived by now and had
    // time to cause a download if it were accepted.
    settle(2500);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), listing + QStringLiteral("/file")), 0)
        << "the previous episode's subtitle was fetched";
    EXPECT_FALSE(s->tracks()->addedSubtitle().has_value());
}

} // namespace PlayerNavigationTest
