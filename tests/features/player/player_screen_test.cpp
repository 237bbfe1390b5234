// The player route in the real root view under Xvfb: a launch opens it full
// screen over the shell, the clip plays, Close leaves; a failed start shows
// its message with Close and, where it helps, Retry; the start-over question
// is a dialog of the root view; next and previous cross the seasons of a series;
// the give-up messages of the watchdogs.
#include "launch_test_support.h"
#include "player_test_support.h"
#include "../shell/shell_test_support.h"

#include "episode_browser_state.h"
#include "player_route.h"
#include "player_screen_state.h"
#include "stream_fault_routes.h"
#include "stream_launcher.h"
#include "virtual_clock.h"
#include "video_view.h"

#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>

#include <iostream>

// A namespace of this file's own, so that its using-directives stay here
// when files are compiled together.
namespace PlayerScreenTest {

using namespace qv;
using namespace qvtest;

namespace {

class PlayerScreenTest : public LaunchFixture {
protected:
    void SetUp() override
    {
        if (!playertest::haveMedia())
            GTEST_SKIP() << "test media missing";
        LaunchFixture::SetUp();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        PlayerScreenState::setPlayerOptionsForTest(playertest::viewTestOptions());
        service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"), ScriptedResponse::error(404).withTimes(-1));
    }
    void TearDown() override
    {
        PlayerScreenState::setWatchFilterForTest({});
        clearStreamFaults(service);
        PlayerScreenState::setPlayerOptionsForTest({});
        LaunchFixture::TearDown();
    }
    static PlayerScreenState *stateOf(ShellWindow &w)
    {
        QQuickItem *page = w.find(QStringLiteral("playerScreen"));
        return page ? page->property("screenState").value<PlayerScreenState *>() : nullptr;
    }
    // The file key of the service's last claim, "<channelId>:<messageId>".
    QString lastClaimedKey() const
    {
        const QList<RecordedRequest> claims =
            service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"));
        if (claims.isEmpty())
            return {};
        const QJsonObject o = claims.last().json().toObject();
        return QStringLiteral("%1:%2").arg(o.value(QStringLiteral("channelId")).toInteger())
            .arg(o.value(QStringLiteral("messageId")).toInteger());
    }
    static void report(const QString &path)
    {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }
};

} // namespace

TEST_F(PlayerScreenTest, PlayPlaysTheClipFullScreenAndCloseLeaves)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    int settled = 0;
    TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper"), std::nullopt, std::nullopt,
                            [&] { ++settled; }));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; })) << lines.join(u'\n').toStdString();
    PlayerScreenState *state = stateOf(w);
    auto *video = qobject_cast<VideoView *>(w.find(QStringLiteral("playerVideo")));
    ASSERT_TRUE(video);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("playerSpinner")) || state->ready());
    ASSERT_TRUE(w.waitFor([&] { return video->hasPicture() && state->player()->position() > 1.0; }, 20000));
    EXPECT_EQ(settled, 1);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerSpinner")));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerFailure")));
    EXPECT_EQ(nav::depth(w.rootNavigator()), 2);
    report(w.screenshot(QStringLiteral("player-playing")));

    state->close();
    ASSERT_TRUE(run.wait(10000));
    EXPECT_FALSE(run.error());
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
    EXPECT_FALSE(w.find(QStringLiteral("playerScreen")));
    ASSERT_TRUE(spinUntil([&] { return !closeReasons().isEmpty(); }));
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("closed")});
}

TEST_F(PlayerScreenTest, AFailedStartShowsItsMessageWithRetryAndClose)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"),
                   ScriptedResponse::dropped().withTimes(-1));
    TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("playerFailure")) != nullptr; }, 20000));
    auto *text = w.find(QStringLiteral("playerFailureText"));
    EXPECT_EQ(text->property("text").toString(),
              QStringLiteral("Could not reach the server. Check the connection and try again."));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("playerRetry")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("playerClose")));
    report(w.screenshot(QStringLiteral("player-failed")));

    // Retry starts again in place; the service answers this time.
    service.clearScripts();
    service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"), ScriptedResponse::error(404).withTimes(-1));
    ASSERT_TRUE(w.click(QStringLiteral("playerRetry")));
    PlayerScreenState *state = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return state->ready() && state->error().isEmpty() && state->player()->position() > 0.5; }, 20000));
    EXPECT_EQ(state->startCount(), 2);

    // A start that is refused outright offers Close only.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"),
                   ScriptedResponse::error(429, QStringLiteral("Slow down")));
    // Once the stream was opened, Retry opens a fresh route.
    state->retryStart();
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) && stateOf(w) != state; }, 20000));
    ASSERT_TRUE(w.waitFor([&] {
        auto *t = w.find(QStringLiteral("playerFailureText"));
        return t && t->property("text").toString() == QStringLiteral("Could not start playback. Try again.");
    }, 20000));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerRetry")));
    ASSERT_TRUE(w.click(QStringLiteral("playerClose")));
    ASSERT_TRUE(run.wait(10000));
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
}

TEST_F(PlayerScreenTest, StartOverQuestionIsADialogOfTheRootView)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    saveProgress(101, 5760, 6000, QStringLiteral("9001:1011"));
    std::optional<PlayerOpenArgs> opened;
    setPlayerOpenerForTest([&](QQuickItem *, PlayerOpenArgs args) -> QCoro::Task<> {
        opened = args;
        co_return;
    });
    TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("appDialog")) != nullptr; }));
    EXPECT_EQ(w.find(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("You're near the end"));
    EXPECT_EQ(w.find(QStringLiteral("dialogText"))->property("text").toString(),
              QStringLiteral("About 4 minutes of The Lighthouse Keeper is left. Carry on from there, or start it again "
                             "from the beginning?"));
    report(w.screenshot(QStringLiteral("start-over-dialog")));
    ASSERT_TRUE(w.click(QStringLiteral("dialogButton0")));
    ASSERT_TRUE(run.wait());
    setPlayerOpenerForTest({});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->startOver);
    EXPECT_FALSE(AppDialogs::instance()->active());
}

TEST_F(PlayerScreenTest, NextAndPreviousCrossSeasonsAndTheNextQualityTakesTheOtherCopy)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    TaskRun run(startStream(w.root.get(), 201, {}, QStringLiteral("The Quiet Orchard"), QStringLiteral("s1"), 2));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000));
    PlayerScreenState *state = stateOf(w);
    // Real decoding and drawing in software: on a loaded machine the first
    // second of playback can take far longer than it does here alone.
    ASSERT_TRUE(w.waitFor([&] { return state->player()->position() > 1.0 && state->optionCount() == 2; }, 60000));
    EXPECT_TRUE(state->hasPrevEpisode());
    EXPECT_TRUE(state->hasNextEpisode());

    state->armSleep(int(SleepTimerChoice::minutes15));
    EXPECT_EQ(state->sleepChoice(), int(SleepTimerChoice::minutes15));
    EXPECT_FALSE(state->sleepRemainingText().isEmpty());

    // Next crosses into season 2, the next quality takes its 1080p copy.
    state->nextEpisode();
    ASSERT_TRUE(w.waitFor([&] { return state->seasonKey() == std::optional<QString>(QStringLiteral("s2")) && state->episodeIndex() == 0; }));
    ASSERT_TRUE(w.waitFor([&] { return state->ready() && state->player()->position() > 0.5 && state->optionCount() == 2; }, 20000));
    state->switchQuality((state->optionIndex() + 1) % state->optionCount());
    ASSERT_TRUE(w.waitFor([&] { return state->seasonKey() == std::optional<QString>(QStringLiteral("s2-1080")) && !state->switching() && state->session(); }, 20000))
        << state->seasonKey().value_or(QString()).toStdString() << " option " << state->optionIndex() << "/" << state->optionCount()
        << " switching " << state->switching() << " error " << state->error().toStdString() << " claims " << lastClaimedKey().toStdString();
    EXPECT_EQ(state->episodeIndex(), 0);
    ASSERT_TRUE(w.waitFor([&] { return state->ready() && state->player()->position() > 0.5; }, 20000));
    report(w.screenshot(QStringLiteral("player-season-two-1080")));
    state->prevEpisode();
    ASSERT_TRUE(w.waitFor([&] { return state->seasonKey() == std::optional<QString>(QStringLiteral("s1-1080")) && state->episodeIndex() == 2; }));
    state->armSleep(-1);
    EXPECT_EQ(state->sleepChoice(), -1);
    state->close();
    ASSERT_TRUE(run.wait(10000));
}

TEST_F(PlayerScreenTest, EpisodesOpensTheBrowserOverThePlayerAndItsPickPlays)
{
    // The service stands in for the episode guide.
    qputenv("QUORVANE_GUIDE", service.origin().toUtf8());
    qputenv("QUORVANE_TVMAZE", service.origin().toUtf8());
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    TaskRun run(startStream(w.root.get(), 201, {}, QStringLiteral("The Quiet Orchard"), QStringLiteral("s1"), 0));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000));
    PlayerScreenState *state = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return state->player()->position() > 0.5; }, 20000));
    EXPECT_TRUE(state->hasEpisodes());
    // The start looked the playing season's titles and stills up ahead.
    const QString guide = QStringLiteral("/contents/201/episode-guide");
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), guide));
    EXPECT_EQ(service.requests(QStringLiteral("GET"), guide).first().query.queryItemValue(QStringLiteral("season")),
              QStringLiteral("1"));
    // The readout is keyed by the playing file and knows its size.
    QQuickItem *readout = w.find(QStringLiteral("bufferReadout"));
    ASSERT_TRUE(readout);
    EXPECT_EQ(readout->property("fileKey").toString(), QStringLiteral("9001:20111"));
    // The size the service lists for the file: the bytes of the clip it serves.
    EXPECT_EQ(readout->property("totalBytes").toLongLong(), QFileInfo(service.mediaDir() + QStringLiteral("/clip-720.mp4")).size());

    state->showEpisodes();
    ASSERT_TRUE(w.waitFor([&] { return w.find(QStringLiteral("episodeBrowser")) != nullptr; }));
    auto *browser = w.find(QStringLiteral("episodeBrowser"))->property("browserState").value<EpisodeBrowserState *>();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(w.waitFor([&] { return browser->paneState() == u"cards"; }));
    EXPECT_EQ(browser->cards().size(), 3);
    browser->pickEpisode(2);
    ASSERT_TRUE(w.waitFor([&] { return !w.find(QStringLiteral("episodeBrowser")); }));
    ASSERT_TRUE(w.waitFor([&] { return state->episodeIndex() == 2 && state->session(); }, 20000));
    EXPECT_EQ(state->seasonKey(), std::optional<QString>(QStringLiteral("s1")));
    ASSERT_TRUE(w.waitFor([&] { return lastClaimedKey() == u"9001:20113"; }));
    EXPECT_EQ(readout->property("fileKey").toString(), QStringLiteral("9001:20113"));
    // The browser found the season's metadata the start had asked for.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), guide), 1);
    state->close();
    ASSERT_TRUE(run.wait(10000));
    qunsetenv("QUORVANE_GUIDE");
    qunsetenv("QUORVANE_TVMAZE");
}

// Each way a watchdog gives up is a case of its own: one stream start after
// another in one process outlasts a test's time on a busy machine.
class PlayerScreenWatchdogTest : public PlayerScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerScreenWatchdogTest, TheWatchdogsGiveUpMessages)
{
    ScopedVirtualClock clock;
    const QString claim = QStringLiteral("/svc/api/premium/stream/claim");
    auto played = std::make_shared<double>(0);
    const struct {
        const char *shot;
        std::function<void()> arrange;
        std::function<void(PlayerScreenState *)> drive;
        const char *text;
        bool retryable;
    } rows[] = {
        {"player-failed-frozen",
         [] { PlayerScreenState::setWatchFilterForTest([](PlayerWatchReadings &r) { r.position = 3; r.playing = true; }); },
         [&](PlayerScreenState *) { clock->advance(StallMonitor::tickSeconds * 1000); },
         "This copy would not play. Try another quality or file.", false},
        {"player-failed-no-picture",
         [&] {
             service.script(QStringLiteral("POST"), claim,
                            ScriptedResponse::json(200, QJsonObject{{QStringLiteral("url"), service.origin() + QStringLiteral("/media/no-decoder.mkv")},
                                                                    {QStringLiteral("sessionToken"), QStringLiteral("pic")},
                                                                    {QStringLiteral("expiresAt"), QDateTime::currentDateTimeUtc().addSecs(900).toString(Qt::ISODate)}})
                                .withTimes(2));
             PlayerScreenState::setWatchFilterForTest([played](PlayerWatchReadings &r) {
                 *played += 4;
                 r.position = *played;
                 r.playing = true;
                 r.hasPicture = false;
                 r.duration = 0;
             });
         },
         [&](PlayerScreenState *) { clock->advance(StallMonitor::tickSeconds * 1000); },
         "No picture from this copy on this device. Try another quality or file.", false},
        {"player-failed-refused",
         [&] { setMediaFault(service, {MediaFaultKind::forbidden}); },
         [&](PlayerScreenState *s) {
             if (s->errorDebounceRunning())
                 clock->advance(8000);
         },
         "Could not start the stream.", false},
        {"player-failed-lost-connection",
         [&] { setMediaFault(service, {MediaFaultKind::cut, 2'500'000}); },
         [](PlayerScreenState *) {},
         "The connection stopped. Check your internet, then try again.", true},
    };
    {
        const auto &row = rows[GetParam()];
        SCOPED_TRACE(row.shot);
        ShellWindow w(1280, 720);
        ASSERT_TRUE(w.root);
        row.arrange();
        TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
        ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000));
        PlayerScreenState *state = stateOf(w);
        ASSERT_TRUE(w.waitFor([&] {
            if (w.visibleItem(QStringLiteral("playerFailure")))
                return true;
            row.drive(state);
            return false;
        }, 60000));
        EXPECT_EQ(w.find(QStringLiteral("playerFailureText"))->property("text").toString(), QString::fromUtf8(row.text));
        EXPECT_EQ(w.visibleItem(QStringLiteral("playerRetry")) != nullptr, row.retryable);
        report(w.screenshot(QString::fromLatin1(row.shot)));
        ASSERT_TRUE(w.click(QStringLiteral("playerClose")));
        ASSERT_TRUE(run.wait(10000));
        PlayerScreenState::setWatchFilterForTest({});
        clearStreamFaults(service);
        service.clearScripts();
        service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"), ScriptedResponse::error(404).withTimes(-1));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlayerScreenWatchdogTest, ::testing::Range(0, 4));

} // namespace PlayerScreenTest
