// The player's session engine with real libmpv (null audio and video
// outputs; the screen tests draw the picture), the test service and the
// virtual clock for the progress timer.
#include "session_test_support.h"

#include "app_context.h"
#include "app_storage.h"
#include "binary_messenger.h"
#include "mac_window.h"
#include "method_channel.h"
#include "player_route.h"
#include "player_screen_state.h"
#include "player_tracks.h"
#include "virtual_clock.h"

#include "local_integrity.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

// A namespace of this file's own, so that its using-directives stay here
// when files are compiled together.
namespace PlayerSessionTest {

using namespace qv;
using namespace qvtest;

namespace {

StreamOption optionOf(qint64 messageId)
{
    return sessionOptionOf(messageId);
}

class PlayerSessionTest : public SessionFixture {
protected:
    // The first position above zero the player reports.
    static double firstPosition(PlayerScreenState *s)
    {
        // Zero stands for "nothing reported yet": reports of 0 are passed over, and once a
        // positive one is stored, later reports no longer change it.
        double first = 0;
        auto c = QObject::connect(s->player(), &PlayerBackend::positionChanged, [&](double p) {
            if (first == 0 && p > 0)
                first = p;
        });
        playertest::spinUntil([&] { return first > 0; });
        // The lambda writes to the local `first`, so the connection has to end before this method
        // returns. A later position change would otherwise write to a variable that is gone.
        QObject::disconnect(c);
        return first;
    }
    // Counts the progress writes the service has received so far. It is a running total, so a test
    // reads it before a step and compares afterwards.
    int posts() const { return service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/watch-progress")); }
    // Signs in before starting the sync, then lets the event loop run for a while, so that work
    // set off by either can come through before a test counts requests.
    void signInAndSync()
    {
        signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
        PlaybackProgressSync::instance().start();
        settle(200);
    }
};

} // namespace

TEST_F(PlayerSessionTest, OpensAtTheSavedPositionAndStartOverSkipsItOnce)
{
    // Content 101 was left at 15 seconds of 6720. The key joins channel 9001 and message 1011, the
    // same message the film is opened with further down.
    saveProgress(101, 15, 6720, QStringLiteral("9001:1011"));
    PlayerScreenState *resumed = openFilm();
    // The first report may fall a little short of the saved 15 seconds, so 14 is enough. A start
    // from the beginning would report a value near 0.
    EXPECT_GE(firstPosition(resumed), 14.0);
    ASSERT_TRUE(resumed->session().has_value());
    resumed->dispose();

    // The progress saved above still exists, so only the start-over argument can make this second
    // open begin near 0 instead of at 15.
    PlayerScreenState *fresh = openFilm(1011, true);
    EXPECT_LT(firstPosition(fresh), 5.0);
    // The one close reason belongs to the session of the disposed first player. It reaches the
    // service some time after dispose() returns, so it is waited for.
    ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons().size() == 1; }));
    // Retry once the stream was opened reopens the route where playback
    // got to, with start-over off.
    QSignalSpy closing(fresh, &PlayerScreenState::closeRequested);
    // Read before the retry, as the reference for the relaunch position. Playback runs on between
    // the two readings, hence the tolerance of 1.5 seconds below.
    const double reached = fresh->player()->position();
    fresh->retryStart();
    // The second call checks that a relaunch already asked for is not asked for again: the route
    // hears closeRequested once.
    fresh->retryStart();
    EXPECT_EQ(closing.count(), 1);
    ASSERT_TRUE(fresh->relaunch().has_value());
    EXPECT_NEAR(fresh->relaunch()->startAtSeconds.value_or(-1), reached, 1.5);
    PlayerOpenArgs opened;
    opened.options = {optionOf(1011)};
    // The route was opened with start-over on, so the check below proves that relaunchedArgs()
    // turns it off. Left on, it would throw away the position the relaunch carries.
    opened.startOver = true;
    const PlayerOpenArgs again = relaunchedArgs(opened, *fresh->relaunch());
    EXPECT_FALSE(again.startOver);
    EXPECT_EQ(again.startAtSeconds, fresh->relaunch()->startAtSeconds);
    // A retry after the stream was opened does not start again inside the same screen state, so
    // the count stays at 1. A retry during a start does raise it, as the test of overtaken starts
    // shows.
    EXPECT_EQ(fresh->startCount(), 1);
}

TEST_F(PlayerSessionTest, ProgressIsWrittenOnTheTickOnPauseInTheBackgroundAtCloseAndAtDispose)
{
    // The virtual clock is in place before the sync and the player are started, so the progress
    // timer runs on it and ten seconds pass in one advance() call.
    ScopedVirtualClock clock;
    signInAndSync();
    MessengerLink link;
    AppContext::setMessenger(link.app());
    MethodChannel host{MacWindow::kChannel, link.host()};
    // This test plays the host's end of the window channel. Answering every call with success
    // keeps the app's side from waiting for a reply.
    host.setMethodCallHandler([](const MethodCall &, const MethodChannel::Result &reply) { reply(MethodResponse::success()); });

    // Before the video view is ready nothing is open: without a duration a
    // tick writes nothing.
    saveProgress(101, 15, 6720, QStringLiteral("9001:1011"));
    PlayerOpenArgs args;
    args.options = {optionOf(1011)};
    // The second argument holds back the video view's ready signal, which the test gives itself
    // with videoReady() once it has seen that nothing is written before.
    PlayerScreenState *s = open(args, false);
    ASSERT_TRUE(playertest::spinUntil([s] { return s->session().has_value(); }));
    // A full timer period passes while a session exists but no media is open, so a write here
    // could only come from a tick that ignores the missing duration.
    clock->advance(10000);
    settle(100);
    EXPECT_EQ(posts(), 0);
    s->videoReady();
    // Waiting for the saved 15 seconds makes sure the file is open and the resume has landed
    // before the first step. The tick then has a position to write.
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->position() >= 15; }));

    // Each step writes the position (moved on by a second each time, as the
    // store keeps an unchanged position once).
    const struct {
        const char *name;
        // Where to seek before the step; 0 leaves the player where it is, as the tick row does.
        double at;
        // The steps capture the clock, the player state and the host channel by reference and run
        // in table order. Dispose comes last because the other steps need a live player.
        std::function<void()> step;
    } rows[] = {
        {"10-second tick", 0, [&] { clock->advance(10000); }},
        {"pause", 16.3, [&] { s->togglePlayPause(); }},
        {"background", 17.3, [&] { s->didChangeAppLifecycleState(PlayerScreenState::Lifecycle::paused); }},
        {"window closing", 18.3, [&] { QCoro::waitFor(host.invoke(QStringLiteral("willClose"), QVariant())); }},
        {"dispose", 19.3, [&] { s->dispose(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.at > 0) {
            QCoro::waitFor(s->player()->seek(row.at));
            // The allowance of 0.6 is smaller than the one-second gap between rows: a player still
            // at 16.3 is 1.0 away from 17.3, so an unfinished seek does not pass.
            ASSERT_TRUE(playertest::spinUntil([&] { return std::abs(s->player()->position() - row.at) < 0.6; }));
        }
        // Taken after the seek and right before the step, so that the difference is the step's own
        // doing.
        const int before = posts();
        row.step();
        ASSERT_TRUE(service.waitForRequests(before + 1, QStringLiteral("POST"), QStringLiteral("/svc/api/watch-progress")));
        // The wait above ends at the first new request. This pause gives a second one time to
        // arrive, so the exact count below also catches a step that writes twice.
        settle(100);
        EXPECT_EQ(posts(), before + 1);
    }
    const QJsonObject last = service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/watch-progress")).last().json().toObject();
    EXPECT_EQ(last.value(QStringLiteral("contentId")).toInteger(), 101) << QJsonDocument(last).toJson().toStdString();
    // The messenger link and the host channel are locals of this test, while the window and the
    // app context are process-wide. Both are reset so that later tests do not meet a messenger
    // that is gone.
    MacWindow::resetForTest();
    AppContext::reset();
}

TEST_F(PlayerSessionTest, ResumeFallbackRules)
{
    // The limit itself is excluded: 10 seconds is not worth a fallback, 10.5 is.
    EXPECT_FALSE(PlayerScreenState::resumeFallbackWorthArming(10));
    EXPECT_TRUE(PlayerScreenState::resumeFallbackWorthArming(10.5));
    // The first row is the plain case that needs the fallback. The false rows each spoil it in one
    // way: the position is past 5 seconds, the resume has settled, the target is 0, the duration
    // is unknown, or target and start are both only 10.
    const struct {
        double duration, position;
        bool settled;
        double target, from;
        bool needed;
    } rows[] = {
        {6000, 0, false, 1800, 1800, true},
        {6000, 5, false, 1800, 1800, true},
        {6000, 5.5, false, 1800, 1800, false},
        {6000, 0, true, 1800, 1800, false},
        {6000, 0, false, 0, 1800, false},
        {0, 0, false, 1800, 1800, false},
        {6000, 0, false, 10, 10, false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(PlayerScreenState::resumeFallbackNeeded(r.duration, r.position, r.settled, r.target, r.from), r.needed)
            << r.duration << " " << r.position << " " << r.settled << " " << r.target << " " << r.from;
}

TEST_F(PlayerSessionTest, WatchedRules)
{
    // The arguments are position, duration and seconds seen. Here the position is at 95% of 6000
    // seconds but only 40% was seen, so skipping ahead does not count as watching.
    EXPECT_FALSE(PlayerScreenState::shouldAutoWatch(5700, 6000, 2400)); // 95 min after 40 seen
    EXPECT_TRUE(PlayerScreenState::shouldAutoWatch(5400, 6000, 3300));  // minute 90 after 55 seen
    // 5300 of 6000 is about 88%, short of the 90% that passed above with the same 3300 seconds
    // seen.
    EXPECT_FALSE(PlayerScreenState::shouldAutoWatch(5300, 6000, 3300));
    // Without a duration there is no share to work out, so nothing counts as watched.
    EXPECT_FALSE(PlayerScreenState::shouldAutoWatch(10, 0, 10));

    SeriesCatalogue c;
    c.seasons = {SeasonVariant{QStringLiteral("s1"), QStringLiteral("Season 1"), 1, {}},
                 SeasonVariant{QStringLiteral("s2"), QStringLiteral("Season 2"), 2, {}},
                 SeasonVariant{QStringLiteral("s2b"), QStringLiteral("Season 2 1080p"), 2, {}}};
    c.lastSeasonKey = QStringLiteral("s2");
    StreamEpisode last;
    last.isLastEpisode = true;
    StreamEpisode notLast;
    EXPECT_TRUE(PlayerScreenState::atSeriesEnd(c, last, QStringLiteral("s2")));
    // "s2b" is not the last season's key but has the same season number, 2, as "s2". Another
    // variant of the last season therefore ends the series too.
    EXPECT_TRUE(PlayerScreenState::atSeriesEnd(c, last, QStringLiteral("s2b")));
    EXPECT_FALSE(PlayerScreenState::atSeriesEnd(c, last, QStringLiteral("s1")));
    // A default-made episode is not marked as last, so being in the last season alone is not
    // enough.
    EXPECT_FALSE(PlayerScreenState::atSeriesEnd(c, notLast, QStringLiteral("s2")));
    // With no last season known, even the last episode of a season does not end the series.
    c.lastSeasonKey.reset();
    EXPECT_FALSE(PlayerScreenState::atSeriesEnd(c, last, QStringLiteral("s2")));
}

TEST_F(PlayerSessionTest, AClipSeenThroughIsMarkedWatchedOnlyWhenItShouldBe)
{
    const QString watchedPath = QStringLiteral("/svc/api/interactions/watched");
    SeriesCatalogue catalogue;
    catalogue.seasons = {SeasonVariant{QStringLiteral("s1"), QStringLiteral("Season 1"), 1, {}},
                         SeasonVariant{QStringLiteral("s2"), QStringLiteral("Season 2"), 2, {}}};
    catalogue.lastSeasonKey = QStringLiteral("s2");
    // Builds an episode whose name and label stay the same, so the rows differ in the last-episode
    // flag and not in what the name says.
    auto episodeOf = [](qint64 messageId, bool lastOne) {
        StreamEpisode e;
        e.channelId = 9001;
        e.messageId = messageId;
        e.name = QStringLiteral("Show.S02E01.720p.mp4");
        e.label = QStringLiteral("S2 E1");
        e.isLastEpisode = lastOne;
        return e;
    };
    const struct {
        const char *name;
        bool signedIn;
        std::optional<SeriesPlayback> series;
        qint64 contentId;
        bool watched;
    } rows[] = {
        {"guest film", false, std::nullopt, 101, false},
        {"episode, not the series' end", true,
         SeriesPlayback{catalogue, QStringLiteral("s2"), {episodeOf(20121, false)}, 0}, 201, false},
        {"last episode of the last season", true,
         SeriesPlayback{catalogue, QStringLiteral("s2"), {episodeOf(20121, true)}, 0}, 201, true},
        {"signed-in film", true, std::nullopt, 101, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Nothing in the loop signs out again, so the guest row has to stay first in the table;
        // from the second row on the user is signed in.
        if (row.signedIn && !AuthService::instance().signedIn())
            signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
        // Drops the requests of the sign-in and of the row before, so the count at the end belongs
        // to this row alone.
        service.clearRequests();
        PlayerOpenArgs args;
        args.contentId = row.contentId;
        args.series = row.series;
        // A series brings its own files in its episode list, so the options are filled in for
        // films only.
        if (!row.series)
            args.options = {optionOf(1011)};
        PlayerScreenState *s = open(args);
        ASSERT_TRUE(playing(s));
        // Four times the normal speed shortens the wait for the real clip to play to its end.
        QCoro::waitFor(s->player()->setRate(4.0));
        ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->isCompleted(); }, 30000));
        settle(300);
        // The flag is set in every row, for the guest too. It says that the clip was seen through;
        // whether the service is told is decided separately and checked next.
        EXPECT_TRUE(s->autoWatched());
        // The mark may go to the path with the content id or to the bare path. Adding both counts
        // accepts either and still fails if two marks are sent.
        EXPECT_EQ(service.requestCount(QStringLiteral("POST"), watchedPath + QStringLiteral("/") + QString::number(row.contentId)) +
                      service.requestCount(QStringLiteral("POST"), watchedPath),
                  row.watched ? 1 : 0);
        s->dispose();
    }
}

TEST_F(PlayerSessionTest, FailedStartsSayWhy)
{
    const QString claim = QStringLiteral("/svc/api/premium/stream/claim");
    const struct {
        const char *name;
        // Empty for the last row: the claim then gets the service's usual answer, and the failure
        // comes from the media behind message 1042.
        std::optional<ScriptedResponse> answer;
        qint64 messageId;
        // The 403 row shows the service's own message, while the 429 row shows a fixed text in
        // place of "Slow down".
        QString text;
        bool retryable;
    } rows[] = {
        {"too many claims", ScriptedResponse::error(429, QStringLiteral("Slow down")), 1011,
         QStringLiteral("Could not start playback. Try again."), false},
        {"refused with a message", ScriptedResponse::error(403, QStringLiteral("Premium only")), 1011,
         QStringLiteral("Premium only"), false},
        {"no answer", ScriptedResponse::dropped().withTimes(-1), 1011,
         QStringLiteral("Could not reach the server. Check the connection and try again."), true},
        {"media libmpv cannot load", std::nullopt, 1042, QStringLiteral("Could not start the stream."), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the scripted answer of one row could still apply to the next; the last row
        // in particular needs a claim that succeeds.
        service.clearScripts();
        if (row.answer)
            service.script(QStringLiteral("POST"), claim, *row.answer);
        PlayerScreenState *s = openFilm(row.messageId);
        ASSERT_TRUE(playertest::spinUntil([s] { return !s->error().isEmpty(); }, 30000));
        EXPECT_EQ(s->error(), row.text);
        EXPECT_EQ(s->errorRetryable(), row.retryable);
        // Ready is reached on failure as well, so it means that the start has ended and not that
        // something plays.
        EXPECT_TRUE(s->ready());
        s->dispose();
    }

    // No option, series or local file is given, so there is nothing a retry could help with.
    PlayerOpenArgs none;
    PlayerScreenState *empty = open(none);
    ASSERT_TRUE(playertest::spinUntil([empty] { return !empty->error().isEmpty(); }));
    EXPECT_EQ(empty->error(), QStringLiteral("Nothing to play here."));
    EXPECT_FALSE(empty->errorRetryable());
}

TEST_F(PlayerSessionTest, ASessionClaimedForAGoneOrOvertakenStartIsClosedAsAbandoned)
{
    const QString claim = QStringLiteral("/svc/api/premium/stream/claim");
    // Closed while the claim is in flight: silent, and its session is closed.
    service.script(QStringLiteral("POST"), claim, claimAnswer(QStringLiteral("held-1")).withDelay(500));
    {
        PlayerScreenState *s = openFilm();
        // Dispose must fall between the request's arrival and its answer, which is held back for
        // 500 ms. Disposing earlier might mean that no session was ever claimed.
        ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), claim));
        s->dispose();
        EXPECT_TRUE(s->error().isEmpty());
        // Lets go of the state while the claim is still unanswered, so that closing the late
        // session is tested without the screen.
        states.clear();
    }
    ASSERT_TRUE(playertest::spinUntil([&] { return !closeReasons().isEmpty(); }));
    // Leaves time for a second close to show up; the list below has to hold exactly one reason.
    settle(200);
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("abandoned")});

    // A Retry during a start: the overtaken start closes its own session.
    service.clearRequests();
    service.script(QStringLiteral("POST"), claim, claimAnswer(QStringLiteral("held-2")).withDelay(500));
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), claim));
    // The first start is still waiting for its claim, so this starts again in place, without
    // asking for the route to be reopened.
    s->retryStart();
    ASSERT_TRUE(playing(s));
    ASSERT_TRUE(playertest::spinUntil([&] { return !closeReasons().isEmpty(); }));
    settle(200);
    // Both starts claim a session, yet only one close is recorded, so the session that is playing
    // stays open.
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), claim), 2);
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("abandoned")});
    EXPECT_EQ(s->startCount(), 2);
}

TEST_F(PlayerSessionTest, LocalFilesPlayOrShowTheirVerdict)
{
    PlayerOpenArgs ok;
    ok.contentId = 101;
    ok.localPath = playertest::media("clip-360.mp4");
    // The expected size is the file's real size, so the check for a partial file lets it through.
    ok.localExpectedBytes = QFileInfo(*ok.localPath).size();
    PlayerScreenState *s = open(ok);
    ASSERT_TRUE(playing(s));
    // Ready follows the open's answer, which can come after the picture moves.
    EXPECT_TRUE(playertest::spinUntil([&] { return s->ready(); }));
    EXPECT_TRUE(s->error().isEmpty());
    EXPECT_FALSE(s->session().has_value());
    // A local file plays without a claim, which is also why no session exists above.
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim")), 0);
    s->dispose();

    QTemporaryDir dir;
    const struct {
        const char *name;
        QString path;
        // The missing file is expected to have 1000 bytes. The partial row asks for twice the
        // clip's real size, so a whole clip passes for a half-finished download.
        std::optional<qint64> expected;
    } rows[] = {
        {"missing", dir.filePath(QStringLiteral("gone.mp4")), 1000},
        {"partial", playertest::media("clip-360.mp4"), QFileInfo(playertest::media("clip-360.mp4")).size() * 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerOpenArgs args;
        args.contentId = 101;
        args.localPath = row.path;
        args.localExpectedBytes = row.expected;
        // The expected text is taken from the same judgement, given the same three facts about the
        // file. The test thus follows the wording and checks that the screen shows it unchanged.
        const std::optional<LocalBytesVerdict> verdict =
            judgeLocalBytes(QFileInfo::exists(row.path), row.expected, QFileInfo(row.path).size());
        ASSERT_TRUE(verdict.has_value());
        PlayerScreenState *f = open(args);
        ASSERT_TRUE(playertest::spinUntil([f] { return !f->error().isEmpty(); }));
        EXPECT_EQ(f->error(), verdict->message);
        EXPECT_FALSE(f->errorRetryable());
        // The verdict comes before the player is given the file, so a partial clip that libmpv
        // could play is still not opened.
        EXPECT_FALSE(f->mediaOpened());
    }
}

TEST_F(PlayerSessionTest, DisposeLeavesNoThreadOrOpenFile)
{
    // One round first, so that lazily made process-wide helpers exist.
    PlayerScreenState *first = openFilm();
    ASSERT_TRUE(playing(first));
    first->dispose();
    states.clear();
    ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons().size() == 1; }));
    settle(500);
    // The baseline is taken after one whole round has ended and settled. Taken earlier, it would
    // count things that are still closing down and hide a leak.
    const int threads = playertest::threadCount();
    const int files = playertest::openFileCount();
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    s->dispose();
    states.clear();
    // The requests were not cleared, so the close of the first round still counts and the second
    // makes two.
    ASSERT_TRUE(playertest::spinUntil([&] { return closeReasons().size() == 2; }));
    // Threads and files may take a moment to go, so the counts are read again for up to 10
    // seconds. Fewer than the baseline is fine, as something older may have ended meanwhile.
    EXPECT_TRUE(playertest::spinUntil([&] {
        settle(20);
        return playertest::threadCount() <= threads && playertest::openFileCount() <= files;
    }, 10000)) << playertest::threadCount() << " threads (" << threads << "), " << playertest::openFileCount()
               << " files (" << files << ")";
}

TEST_F(PlayerSessionTest, TheHostsMenuCommandsReachThePlayer)
{
    MessengerLink link;
    AppContext::setMessenger(link.app());
    MethodChannel host{MacWindow::kChannel, link.host()};
    host.setMethodCallHandler([](const MethodCall &, const MethodChannel::Result &reply) { reply(MethodResponse::success()); });
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    QSignalSpy closing(s, &PlayerScreenState::closeRequested);

    QCoro::waitFor(host.invoke(QStringLiteral("player"), QStringLiteral("playPause")));
    ASSERT_TRUE(playertest::spinUntil([s] { return !s->player()->isPlaying(); }));
    // Play/pause acted on the player above. These commands are queued for the screen in the order
    // they came, and the last one is not a known command, so it must be missing from the queue.
    for (const char *c : {"seekBack", "jumpForward", "volumeUp", "mute", "cycleAudio", "shortcuts", "unknown"})
        QCoro::waitFor(host.invoke(QStringLiteral("player"), QString::fromLatin1(c)));
    EXPECT_EQ(s->pendingWindowCommands(),
              (QStringList{QStringLiteral("seekBack"), QStringLiteral("jumpForward"), QStringLiteral("volumeUp"),
                           QStringLiteral("mute"), QStringLiteral("cycleAudio"), QStringLiteral("shortcuts")}));
    QCoro::waitFor(host.invoke(QStringLiteral("player"), QStringLiteral("close")));
    EXPECT_EQ(closing.count(), 1);

    // A disposed player is detached: its commands go nowhere.
    s->dispose();
    QCoro::waitFor(host.invoke(QStringLiteral("player"), QStringLiteral("close")));
    EXPECT_EQ(closing.count(), 1);
    MacWindow::resetForTest();
    AppContext::reset();
}

TEST_F(PlayerSessionTest, TrackPreferencesSetTheirPlayerProperties)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    ASSERT_TRUE(prefs);
    prefs->setValue(QStringLiteral("player.subtitle.dialogueOnly"), true);
    prefs->setValue(QStringLiteral("player.subtitle.delay.101"), 25.0); // clamped to 10
    // French has two three-letter codes, "fra" and "fre". The preference uses one and the file the
    // other, so they match only if the two are treated as the same language.
    prefs->setValue(QStringLiteral("player.audio.language"), QStringLiteral("fra"));
    prefs->sync();

    // French is offered by the second file.
    PlayerOpenArgs args;
    // The English file comes first, so French is found only if the languages of all the files are
    // looked at.
    StreamOption english = optionOf(1011);
    english.audioLanguages = {QStringLiteral("eng")};
    StreamOption french = optionOf(1012);
    french.audioLanguages = {QStringLiteral("fre")};
    args.options = {english, french};
    PlayerScreenState *s = open(args);
    ASSERT_TRUE(playing(s));
    EXPECT_TRUE(s->tracks()->dialogueOnly());
    EXPECT_EQ(s->tracks()->subDelay(), 10.0);
    EXPECT_EQ(s->tracks()->audioLanguage(), QStringLiteral("fre"));
    EXPECT_TRUE(s->player()->playerProperty(QStringLiteral("sub-filter-sdh")).toBool());
    EXPECT_NEAR(s->player()->playerProperty(QStringLiteral("sub-delay")).toDouble(), 10.0, 0.001);
    // libmpv gives `alang` as a list; joining it shows that French is its only entry, in the
    // file's spelling and not the preference's.
    EXPECT_EQ(s->player()->playerProperty(QStringLiteral("alang")).toStringList().join(u','), QStringLiteral("fre"));
    EXPECT_EQ(s->player()->playerProperty(QStringLiteral("cache-secs")).toDouble(), 60.0);
    EXPECT_EQ(s->player()->playerProperty(QStringLiteral("sub-filter-regex")).toStringList().size(), 12);
    s->dispose();

    // A language none of the files offers falls back to English.
    prefs->setValue(QStringLiteral("player.audio.language"), QStringLiteral("jpn"));
    prefs->sync();
    PlayerScreenState *other = open(args);
    // The choice is read straight after opening, without waiting for playback. The stored "jpn" is
    // offered by neither file, and the English one is taken.
    EXPECT_EQ(other->tracks()->audioLanguage(), QStringLiteral("eng"));
}

} // namespace PlayerSessionTest
