// The player screen's own rules: which layers are drawn, the picture fit,
// the floating controls' steps, and against the test service and libmpv
// (null outputs) the heading, hold for speed, the early-seek progress
// write, the window and picture-in-picture traffic with a recording host
// end, and the display kept awake on a private session bus.
#include "session_test_support.h"

#include "app_context.h"
#include "binary_messenger.h"
#include "mac_window.h"
#include "method_channel.h"
#include "pip_controls_state.h"
#include "player_screen_layers.h"
#include "player_screen_state.h"
#include "video_fit.h"
#include "virtual_clock.h"

#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

namespace ScreenViewRulesTest {

using namespace qv;
using namespace qvtest;

namespace {

// The host's ends of "quorvane/window" and "quorvane/pip", recording what
// the screen asks ("setFullscreen true", "enterPip", "setPlaying false").
struct ScreenViewHostEnd {
    // The link is declared first because both channels are built from link.host(). Members are
    // made in this order and destroyed in reverse, so the channels are gone before the link they
    // use.
    MessengerLink link;
    MethodChannel window{MacWindow::kChannel, link.host()};
    MethodChannel pip{QStringLiteral("quorvane/pip"), link.host()};
    QStringList calls;

    ScreenViewHostEnd()
    {
        AppContext::setMessenger(link.app());
        // Turns a call into one line of text. A Bool argument is appended as it is, and a map
        // gives the value of its "playing" key, so setPlaying with {playing: false} becomes
        // "setPlaying false". A call with another kind of argument, or none, keeps its bare method
        // name.
        auto record = [this](const MethodCall &call, const MethodChannel::Result &reply) {
            QString line = call.method;
            if (call.arguments.typeId() == QMetaType::Bool)
                line += call.arguments.toBool() ? QStringLiteral(" true") : QStringLiteral(" false");
            else if (call.arguments.typeId() == QMetaType::QVariantMap)
                line += call.arguments.toMap().value(QStringLiteral("playing")).toBool() ? QStringLiteral(" true")
                                                                                          : QStringLiteral(" false");
            // Answered with true, so a screen opened against this end starts in full screen. The
            // early return keeps the question out of the recorded calls.
            if (call.method == u"isFullscreen") {
                reply(MethodResponse::success(true));
                return;
            }
            // Answered like the rest but not recorded, because the tests compare whole lists and
            // this call is not what they are about.
            if (call.method != u"setPlayerOpen")
                calls << line;
            reply(MethodResponse::success());
        };
        // Both channels share one handler and one list, so the recorded order holds across them.
        // The traffic test relies on this when it expects enterPip and exitPip before
        // setFullscreen.
        window.setMethodCallHandler(record);
        pip.setMethodCallHandler(record);
    }
    ~ScreenViewHostEnd()
    {
        // The resets belong in the destructor body: the link is destroyed right after it, and
        // AppContext was given that link's app end.
        MacWindow::resetForTest();
        AppContext::reset();
    }
    QStringList take()
    {
        // The condition is never true, so the wait runs its full time and lets calls still under
        // way reach the handler. Without it a missing call and a late one would look the same.
        qvtest::spinUntil([] { return false; }, 80);
        const QStringList out = calls;
        // Emptied after the copy, so the next take() returns what was asked since this one.
        calls.clear();
        return out;
    }
};

// org.freedesktop.ScreenSaver on the private bus: the desktop's screen saver
// does not run here, so the test holds its place and counts the holds.
class ScreenViewSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList reasons;
    QList<uint> released;
    // Raised before it is handed out, so the first hold gets 41 and the second 42. The test names
    // those numbers to tell which hold was let go.
    uint next = 40;
public Q_SLOTS:
    // Exported on the bus as a slot, so its name and parameter types are the D-Bus signature: two
    // strings in, one unsigned 32-bit number out. Changing them would stop callers from reaching
    // it.
    uint Inhibit(const QString &app, const QString &reason)
    {
        Q_UNUSED(app);
        reasons << reason;
        return ++next;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};

class ScreenViewRulesTest : public SessionFixture {
protected:
    // Counts from the service's whole record, not from the last look, so a test takes the number
    // first and compares against that number plus one.
    int progressPosts() const
    {
        return service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/watch-progress"));
    }
};

} // namespace

// The rows also fix which input wins. An error leaves neither picture nor controls even once
// started, a local file drops the buffer readout, and floating swaps the controls for the floating
// ones. A prompt is added to what is there. Layers not named in a row keep their default.
TEST(ScreenViewLayers, TheStateDecidesTheLayers)
{
    // started, error, retryable, floating, prompt, local
    const struct {
        bool started, error, retryable, floating, prompt, local;
        PlayerScreenLayers drawn;
    } rows[] = {
        {false, false, false, false, false, false, {.spinner = true, .picture = true, .bufferReadout = true}},
        {false, true, true, false, false, false, {.errorPanel = true, .retry = true}},
        {true, true, false, false, false, false, {.errorPanel = true}},
        {true, false, false, false, false, false, {.picture = true, .bufferReadout = true, .controls = true}},
        {true, false, false, false, false, true, {.picture = true, .controls = true}},
        {true, false, false, true, false, false, {.picture = true, .pipControls = true}},
        {true, false, false, false, true, false,
         {.picture = true, .bufferReadout = true, .controls = true, .prompt = true}},
        {true, false, false, true, true, false, {.picture = true, .prompt = true, .pipControls = true}},
    };
    int i = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(playerScreenLayers(row.started, row.error, row.retryable, row.floating, row.prompt, row.local),
                  row.drawn);
    }
}

TEST(ScreenViewLayers, FitCyclesBackToBestAndPlacesThePicture)
{
    // Seven labels and seven steps: the loop notes each label before it moves on, so the last step
    // is the one from 2.39:1 back to Best.
    VideoFit fit = VideoFit::best;
    QStringList labels;
    for (int i = 0; i < 7; ++i) {
        labels << videoFitLabel(fit);
        fit = nextVideoFit(fit);
    }
    EXPECT_EQ(fit, VideoFit::best);
    EXPECT_EQ(labels.join(u' '), QStringLiteral("Best Fit Fill Stretch 16:9 4:3 2.39:1"));

    // Sizes are the view's, and the rectangle is centred in it. Cinema in 1600 x 900 is 1600 /
    // 2.39 = 669.456 high, leaving (900 - 669.456) / 2 = 115.272 above. Fill with a 4:3 picture is
    // 1200 high, so 150 is cut off at the top and at the bottom. Classic takes 4:3 whatever the
    // picture's own shape, and an unknown shape gets the whole view.
    const struct {
        VideoFit fit;
        double w, h;
        std::optional<double> aspect;
        QRectF rect;
    } rows[] = {
        {VideoFit::best, 1600, 900, 16.0 / 9.0, {0, 0, 1600, 900}},
        // 1.7 against 1.78 is within 5 %: best covers.
        {VideoFit::best, 1700, 1000, 16.0 / 9.0, {-38.8889, 0, 1777.78, 1000}},
        {VideoFit::best, 1600, 900, 4.0 / 3.0, {200, 0, 1200, 900}},
        {VideoFit::best, 1600, 900, std::nullopt, {0, 0, 1600, 900}},
        {VideoFit::fill, 1600, 900, 4.0 / 3.0, {0, -150, 1600, 1200}},
        {VideoFit::stretch, 1600, 900, 4.0 / 3.0, {0, 0, 1600, 900}},
        {VideoFit::cinema, 1600, 900, 16.0 / 9.0, {0, 115.272, 1600, 669.456}},
        {VideoFit::classic, 1600, 900, 16.0 / 9.0, {200, 0, 1200, 900}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(videoFitLabel(row.fit).toStdString());
        const QRectF r = videoFitRect(row.fit, row.w, row.h, row.aspect);
        EXPECT_NEAR(r.x(), row.rect.x(), 0.01);
        EXPECT_NEAR(r.y(), row.rect.y(), 0.01);
        EXPECT_NEAR(r.width(), row.rect.width(), 0.01);
        EXPECT_NEAR(r.height(), row.rect.height(), 0.01);
    }
}

TEST(ScreenViewLayers, FloatingControlsRules)
{
    // Both limits count as roomy themselves, and missing either one is enough to fail: 399 x 300
    // is too narrow, 640 x 239 too low.
    EXPECT_TRUE(PipControlsState::roomy(400, 240));
    EXPECT_TRUE(PipControlsState::roomy(480, 270));
    EXPECT_FALSE(PipControlsState::roomy(399, 300));
    EXPECT_FALSE(PipControlsState::roomy(640, 239));

    // position, step, duration -> target
    const struct {
        // Targets are held inside the film: 4 - 10 gives 0 and 595 + 10 gives 600. With a duration
        // of 0 there is no end to hold to, so there is no target at all.
        double position, seconds, duration;
        std::optional<double> target;
    } steps[] = {
        {4, -10, 600, 0}, {595, 10, 600, 600}, {100, 10, 600, 110}, {100, 10, 0, std::nullopt},
    };
    for (const auto &s : steps)
        EXPECT_EQ(PipControlsState::stepTarget(s.position, s.seconds, s.duration), s.target) << s.position;

    // Near silence shows no wave. The rows place the step from one wave to two somewhere above
    // 44.9 and no higher than 50.
    EXPECT_EQ(PipControlsState::wavesFor(0.5), 0);
    EXPECT_EQ(PipControlsState::wavesFor(30), 1);
    EXPECT_EQ(PipControlsState::wavesFor(44.9), 1);
    EXPECT_EQ(PipControlsState::wavesFor(50), 2);
}

TEST_F(ScreenViewRulesTest, HeadingAndFloatingLabel)
{
    const QString title = QStringLiteral("The Lighthouse Keeper");
    PlayerScreenState *film = openFilm();
    EXPECT_EQ(film->heading(), title);
    EXPECT_EQ(film->pipLabel(), QString());

    // Both entries of the run point at the same clip, so the labels alone tell them apart. The
    // index counts from 0, so 1 picks S01E03.
    PlayerOpenArgs local;
    local.localPath = playertest::media("clip-720.mp4");
    local.localRun = LocalEpisodeRun{{{QStringLiteral("S01E02"), *local.localPath, QStringLiteral("a.mp4")},
                                      {QStringLiteral("S01E03"), *local.localPath, QStringLiteral("b.mp4")}},
                                     1};
    local.contentId = 101;
    PlayerScreenState *run = open(local);
    EXPECT_EQ(run->heading(), title + QStringLiteral("  \u00B7  S01E03"));
    EXPECT_EQ(run->pipLabel(), QStringLiteral("S01E03"));

    // A series: S02E03 with a season number, E03 without; an episode with
    // no label heads with the title alone.
    for (const bool numbered : {true, false}) {
        PlayerOpenArgs series;
        SeriesPlayback sp;
        sp.catalogue.seasons = {SeasonVariant{QStringLiteral("s2"), QStringLiteral("Season 2"),
                                              numbered ? std::optional<qint64>(2) : std::nullopt, 8}};
        sp.seasonKey = QStringLiteral("s2");
        // Three episodes with index 2 chosen, so the position alone gives E03. The chosen one has
        // its own label just in the numbered case, which shows that the heading needs the label
        // while the floating label can do without it.
        for (int i = 0; i < 3; ++i) {
            StreamEpisode ep;
            ep.channelId = 9001;
            ep.messageId = 2000 + i;
            ep.label = i == 2 && numbered ? QStringLiteral("S02E03") : QString();
            sp.episodes << ep;
        }
        sp.episodeIndex = 2;
        series.series = sp;
        PlayerScreenState *s = open(series);
        EXPECT_EQ(s->pipLabel(), numbered ? QStringLiteral("S02E03") : QStringLiteral("E03"));
        EXPECT_EQ(s->heading(), numbered ? title + QStringLiteral("  \u00B7  S02E03") : title);
    }
}

TEST_F(ScreenViewRulesTest, HoldForSpeedAndEarlySeeksWriteProgress)
{
    // The test never advances this clock, so whatever is timed by it stands still and a progress
    // write has to come from the seek itself.
    ScopedVirtualClock clock;
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    PlaybackProgressSync::instance().start();
    settle(200);
    PlayerScreenState *s = openFilm(1011, true);
    ASSERT_TRUE(playing(s));

    // Letting go when nothing is held must change nothing, as there is no earlier rate to go back
    // to.
    s->holdSpeed(false);
    EXPECT_EQ(s->rate(), 1.0);
    s->setRate(1.5);
    s->holdSpeed(true);
    EXPECT_EQ(s->rate(), 2.0);
    // A held key can report itself again. The second hold must not store 2.0 as the rate to return
    // to, or letting go would leave the film at 2.0 instead of 1.5.
    s->holdSpeed(true);
    s->holdSpeed(false);
    EXPECT_EQ(s->rate(), 1.5);
    s->holdSpeed(false);
    EXPECT_EQ(s->rate(), 1.5);

    // 1:59 is written at once, 2:00 waits for the tick.
    const int before = progressPosts();
    s->seekedFromControls(119);
    ASSERT_TRUE(service.waitForRequests(before + 1, QStringLiteral("POST"), QStringLiteral("/svc/api/watch-progress")));
    EXPECT_EQ(service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/watch-progress"))
                  .last().json().toObject().value(QStringLiteral("position")).toInteger(),
              119);
    s->seekedFromControls(120);
    // That nothing was written can be shown just by waiting: a write made at 120 would have time
    // to arrive and would raise the count.
    settle(300);
    EXPECT_EQ(progressPosts(), before + 1);
}

TEST_F(ScreenViewRulesTest, WindowAndFloatingTraffic)
{
    // Made before the film opens, so that the screen finds this messenger and its first question
    // about full screen is answered.
    ScreenViewHostEnd host;
    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    // Drops what was asked while the film opened, so the lists below hold nothing but the steps of
    // this test.
    host.take();
    ASSERT_TRUE(s->windowFullscreen());

    // F twice: out and back in, each asked once; asking for the state in
    // force asks nothing.
    s->toggleFullscreen();
    // No event loop runs between these calls, so the screen has to change its own state at once.
    // If it waited for the host's reply, the second toggle would ask for "false" again.
    s->toggleFullscreen();
    s->setFullscreen(true);
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("setFullscreen false"), QStringLiteral("setFullscreen true")}));
    EXPECT_TRUE(s->enteredFullscreen());

    // The window manager takes the window out of full screen.
    QCoro::waitFor(host.window.invoke(QStringLiteral("fullscreen"), false));
    EXPECT_FALSE(s->windowFullscreen());
    EXPECT_FALSE(s->enteredFullscreen());
    // Puts full screen back for the next part and has the host confirm it; the take() then
    // discards the request this made.
    s->setFullscreen(true);
    QCoro::waitFor(host.window.invoke(QStringLiteral("fullscreen"), true));
    host.take();

    // Full screen -> floating -> "Back to full size": a normal window.
    s->enterPip();
    // Full screen is given up as soon as floating is asked for, while pipMode waits for the host's
    // "mode" message. No "setFullscreen false" goes out for it, as the list further down shows.
    EXPECT_FALSE(s->windowFullscreen());
    QCoro::waitFor(host.pip.invoke(QStringLiteral("mode"), true));
    EXPECT_TRUE(s->pipMode());
    EXPECT_FALSE(s->layers().value(QStringLiteral("controls")).toBool());
    s->exitPip();
    // A value that is not a Bool has to count as not floating. QVariant's own conversion would
    // read the text "yes" as true, so the type matters here.
    QCoro::waitFor(host.pip.invoke(QStringLiteral("mode"), QStringLiteral("yes")));
    EXPECT_FALSE(s->pipMode());
    EXPECT_TRUE(s->chromeVisible());
    EXPECT_FALSE(s->windowFullscreen());
    s->toggleFullscreen();
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("enterPip"), QStringLiteral("exitPip"),
                                        QStringLiteral("setFullscreen true")}));

    // "setPlaying" follows every change of playing; "toggle" plays/pauses.
    QCoro::waitFor(host.pip.invoke(QStringLiteral("toggle")));
    ASSERT_TRUE(playertest::spinUntil([s] { return !s->player()->isPlaying(); }));
    s->togglePlayPause();
    ASSERT_TRUE(playertest::spinUntil([s] { return s->player()->isPlaying(); }));
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("setPlaying false"), QStringLiteral("setPlaying true")}));

    // Closing from the floating window leaves it first, then closes.
    QSignalSpy closing(s, &PlayerScreenState::closeRequested);
    s->closeFromPip();
    ASSERT_TRUE(closing.wait(3000));
    // The screen is no longer floating at this point and exitPip is asked all the same. value(0)
    // gives an empty string for an empty list, so a missing call fails the check instead of
    // reading past the end.
    EXPECT_EQ(host.take().value(0), QStringLiteral("exitPip"));
}

TEST_F(ScreenViewRulesTest, DisplayKeptAwakeWhilePlaying)
{
    // With --nofork the daemon stays this process's child, so terminate() below reaches it.
    // --print-address writes the address as one line to its output, where it is read back.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(3000) || !daemon.waitForReadyRead(3000))
        GTEST_SKIP() << "no dbus-daemon";
    const QByteArray address = daemon.readLine().trimmed();
    // Has to be set before the first use of sessionBus() in the process: Qt connects at that
    // moment and keeps the connection.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ScreenViewSaver saver;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                   QDBusConnection::ExportAllSlots));
    // The object is registered before the name, so a caller that sees the name finds something
    // there to answer it.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    PlayerScreenState *s = openFilm();
    ASSERT_TRUE(playing(s));
    ASSERT_TRUE(playertest::spinUntil([&] { return saver.reasons.size() == 1; }, 5000));
    EXPECT_TRUE(s->keepingAwake());
    s->togglePlayPause();
    // Pausing gives back cookie 41, and playing on takes a new hold, 42, instead of using the old
    // one again. The waits are needed because the calls travel over the bus.
    ASSERT_TRUE(playertest::spinUntil([&] { return saver.released == QList<uint>{41}; }, 5000));
    s->togglePlayPause();
    ASSERT_TRUE(playertest::spinUntil([&] { return saver.reasons.size() == 2; }, 5000));
    // Disposed while still playing, so the hold has to be let go by the closing itself and not by
    // a pause.
    s->dispose();
    ASSERT_TRUE(playertest::spinUntil([&] { return saver.released == (QList<uint>{41, 42}); }, 5000));
    EXPECT_FALSE(s->keepingAwake());
    bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    daemon.terminate();
    daemon.waitForFinished(3000);
}

} // namespace ScreenViewRulesTest

#include "screen_view_rules_test.moc"
