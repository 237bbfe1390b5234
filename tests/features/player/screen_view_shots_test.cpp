// The player screen's layers in the real root view under Xvfb, with their
// screenshots: the spinner, the failure with and without Retry, the picture
// in best and cinema fit, a side panel at 440 and cut to 46 % (a tap
// outside answers nothing), and the floating window's controls at 480 x 270
// and 399 x 300 with the keys' focus back one frame after the mode change.
#include "screen_test_support.h"

#include "app_context.h"
#include "app_snack_bar.h"
#include "error_box.h"
#include "qoe_fault.h"
#include "binary_messenger.h"
#include "mac_window.h"
#include "method_channel.h"
#include "player_panel_host.h"
#include "player_route.h"
#include "player_tracks.h"
#include "stream_launcher.h"
#include "video_view.h"
#include "virtual_clock.h"
#include "stall_monitor.h"

namespace ScreenViewShotsTest {

using namespace qv;
using namespace qvtest;

namespace {

class ScreenViewShotsTest : public PlayerViewFixture {
protected:
    // The pause lets movement and fades finish before the picture is taken. report() then fails
    // the test if no file was written.
    static void shot(ShellWindow &w, const char *name)
    {
        w.settle(400);
        report(w.screenshot(QString::fromLatin1(name)));
    }
    // Starts the film and returns its state once it really plays, or null when a wait runs out, so
    // callers assert on the result. The run goes to the caller, who needs it after close() to wait
    // for the launch to end. It is declared after the window there, and so is destroyed before it.
    PlayerScreenState *playFilm(ShellWindow &w, std::unique_ptr<TaskRun> &run)
    {
        run = std::make_unique<TaskRun>(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
        if (!w.waitFor([&] { return stateOf(w) != nullptr; }))
            return nullptr;
        PlayerScreenState *s = stateOf(w);
        auto *video = qobject_cast<VideoView *>(w.find(QStringLiteral("playerVideo")));
        // A position alone would not do, since time can pass with nothing drawn; the view must
        // have a picture as well.
        if (!video || !w.waitFor([&] { return video->hasPicture() && s->player()->position() > 1.0; }, 20000))
            return nullptr;
        return s;
    }
    // An open side panel: its content fills the panel's width.
    static bool panelOpen(ShellWindow &w)
    {
        // Looks for visible panels, not existing ones. A new side panel has to be added to this
        // list, or the checks that nothing is open will miss it.
        for (const char *name : {"speedPanel", "shortcutsPanel", "qualityPanel", "tracksPanel", "sleepTimerPanel"})
            if (w.visibleItem(QString::fromLatin1(name)))
                return true;
        return false;
    }
};

} // namespace

TEST_F(ScreenViewShotsTest, SpinnerThenFailureWithAndWithoutRetry)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    // The claim is dropped each time, and only after 1.5 seconds, which leaves the spinner on
    // screen long enough to be found and photographed.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"),
                   ScriptedResponse::dropped().withDelay(1500).withTimes(-1));
    TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("playerSpinner")) != nullptr; }));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerFailure")));
    shot(w, "player-spinner");

    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("playerFailure")) != nullptr; }, 20000));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerSpinner")));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerControls")));
    const bool retry = w.visibleItem(QStringLiteral("playerRetry")) != nullptr;
    EXPECT_TRUE(retry);
    // The emphasis goes to Close just when there is no Retry to take it, so the two checks in this
    // test see it once off and once on.
    EXPECT_EQ(w.find(QStringLiteral("playerClose"))->property("emphasized").toBool(), !retry);
    shot(w, "player-error-retry");

    // Clearing the scripts also removes the link probe's answer that SetUp gave, so it is scripted
    // again before the new claim answer.
    service.clearScripts();
    service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"), ScriptedResponse::error(404).withTimes(-1));
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"),
                   ScriptedResponse::error(503, QStringLiteral("Playback is unavailable right now.")).withTimes(-1));
    ASSERT_TRUE(w.click(QStringLiteral("playerRetry")));
    // Both conditions are needed. The first failure is still showing when Retry is clicked, so
    // waiting for the failure alone could be over before the second attempt has been made.
    ASSERT_TRUE(w.waitFor([&] {
        return w.visibleItem(QStringLiteral("playerFailure")) && !w.visibleItem(QStringLiteral("playerRetry"));
    }, 20000));
    EXPECT_TRUE(w.find(QStringLiteral("playerClose"))->property("emphasized").toBool());
    shot(w, "player-error-close");
    ASSERT_TRUE(w.click(QStringLiteral("playerClose")));
    ASSERT_TRUE(run.wait(10000));
}

TEST_F(ScreenViewShotsTest, PictureFitsAndSidePanels)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    std::unique_ptr<TaskRun> run;
    PlayerScreenState *s = playFilm(w, run);
    ASSERT_TRUE(s);
    QQuickItem *video = w.find(QStringLiteral("playerVideo"));
    EXPECT_EQ(s->fitLabel(), QStringLiteral("Best"));
    EXPECT_EQ(video->width(), 1280);
    shot(w, "player-fit-best");
    // Best is the first of seven fits, so six steps reach the last, 2.39:1, and the one further
    // down wraps round to Best.
    for (int i = 0; i < 6; ++i)
        s->cycleFit();
    EXPECT_EQ(s->fitLabel(), QStringLiteral("2.39:1"));
    w.settle();
    // The video item itself takes the fitted size: 1280 / 2.39 is about 535.6 high, with one pixel
    // allowed for rounding.
    EXPECT_NEAR(video->height(), 1280 / 2.39, 1);
    shot(w, "player-fit-cinema");
    s->cycleFit();
    EXPECT_EQ(s->fitLabel(), QStringLiteral("Best"));

    // Speed at 210; a pick answers it.
    s->showSpeed();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("speedPanel")) != nullptr; }));
    EXPECT_NEAR(w.visibleItem(QStringLiteral("speedPanel"))->width(), 210, 0.01);
        const QList<QQuickItem *> rows = w.findAll(QStringLiteral("speedRow"));
    ASSERT_EQ(rows.size(), 7);
    // The click goes to where the row is at this moment, so the panel is first given time to come
    // to rest.
    w.settle(300);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, rows.at(4)->mapToScene(QPointF(20, 10)).toPoint());
    ASSERT_TRUE(w.waitFor([&] { return s->rate() == 1.5; }));
    ASSERT_TRUE(w.waitFor([&] { return !panelOpen(w); }));

    // Shortcuts at 440 in a wide window; a tap outside closes it with
    // nothing changed.
    s->showShortcuts();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("shortcutsPanel")) != nullptr; }));
        shot(w, "player-panel-440");
    // Well outside the panel: at 440 wide with a 12 pixel margin on the right, it starts at about
    // 828.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(100, 360));
    ASSERT_TRUE(w.waitFor([&] { return !panelOpen(w); }));
    EXPECT_EQ(s->rate(), 1.5);
    // Keyboard commands go through this item, so a panel that closes without giving the focus back
    // would leave the player deaf to keys.
    ASSERT_TRUE(w.waitFor([&] { return w.find(QStringLiteral("playerKeys"))->hasActiveFocus(); }));

    // 900 wide: 46 % is 414. The quality panel dismissed by a tap outside
    // switches nothing.
    w.resize(900, 600);
    s->showQuality();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("qualityPanel")) != nullptr; }));
    // The share of the width is the smaller here, 900 x 0.46 = 414 against 440, so it decides.
    EXPECT_NEAR(w.visibleItem(QStringLiteral("qualityPanel"))->width(), 414, 0.01);
        shot(w, "player-panel-cut");
    // Counted with the panel already open, so any claim that comes later can be laid to the tap.
    const int claims = service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"));
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(60, 300));
    ASSERT_TRUE(w.waitFor([&] { return !panelOpen(w); }));
    // Gives a claim set off by the tap time to arrive before the counts are compared.
    w.settle(300);
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim")), claims);
    EXPECT_EQ(s->optionIndex(), 0);

    // The tracks panel opens from the player at 264.
    s->showTracks();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("tracksPanel")) != nullptr; }));
    // Narrower than the 414 that this window allows, so the panel keeps its own width.
    EXPECT_NEAR(w.visibleItem(QStringLiteral("tracksPanel"))->width(), 264, 0.01);
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(60, 300));
    ASSERT_TRUE(w.waitFor([&] { return !panelOpen(w); }));

    // Hidden (or minimised) pauses the picture; showing it again does not
    // play on. A busy machine may have played the short clip to its end by
    // now: it plays again from its start first.
    if (s->player()->isCompleted()) {
        EXPECT_FALSE(playertest::run(s->player()->seek(1)).error.has_value());
        EXPECT_FALSE(playertest::run(s->player()->play()).error.has_value());
    }
    ASSERT_TRUE(w.waitFor([&] { return s->player()->isPlaying(); }));
    w.window.hide();
    // The pause has to come from the window being hidden, as the test gives no pause command of
    // its own.
    ASSERT_TRUE(w.waitFor([&] { return !s->player()->isPlaying(); }));
    w.window.show();
    // A player that started again on showing would do so shortly after, so the check comes after a
    // pause and not at once.
    w.settle(300);
    EXPECT_FALSE(s->player()->isPlaying());

    s->close();
    ASSERT_TRUE(run->wait(10000));
}

TEST_F(ScreenViewShotsTest, TheSubtitleThePanelMarksIsTheOneShownInItsOwnColourOverTheControls)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    std::unique_ptr<TaskRun> run;
    PlayerScreenState *s = playFilm(w, run);
    ASSERT_TRUE(s);
    // Nothing shows yet: the panel says Off.
    s->showTracks();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("tracksPanel")) != nullptr; }));
    QQuickItem *off = nullptr;
    QQuickItem *english = nullptr;
    // The rows may come after the panel does, so the search is repeated until both are found. The
    // English row is matched by its beginning because its label may say more than the language.
    ASSERT_TRUE(w.waitFor([&] {
        for (QQuickItem *row : w.findAll(QStringLiteral("subtitleRow"))) {
            if (row->property("label").toString() == u"Off")
                off = row;
            if (row->property("label").toString().startsWith(u"English"))
                english = row;
        }
        return off && english;
    }));
    EXPECT_TRUE(off->property("marked").toBool());
    EXPECT_FALSE(english->property("marked").toBool());
    EXPECT_FALSE(w.visibleItem(QStringLiteral("subtitleBox")));
    w.settle(300);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, english->mapToScene(QPointF(30, english->height() / 2)).toPoint());
    ASSERT_TRUE(w.waitFor([&] { return !panelOpen(w); }));
    // The cue shows, in white, with the controls up.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("subtitleText")) != nullptr; }, 10000))
        << "shown " << s->tracks()->subtitlesShown() << " text '" << s->tracks()->subText().toStdString() << "' sid "
        << s->player()->stringProperty(QStringLiteral("sid")).value_or(QString()).toStdString();
    // Paused so that the cue cannot run out while the controls are brought up and the window is
    // grabbed.
    ASSERT_TRUE(playertest::run(s->player()->pause(), 10000).done);
    EXPECT_TRUE(s->tracks()->subText().endsWith(QStringLiteral("line of the test subtitle")));
    QTest::mouseMove(&w.window, QPoint(640, 300));
    ASSERT_TRUE(w.waitFor([&] { return s->chromeVisible() && w.visibleItem(QStringLiteral("playerControls")); }));
    w.settle(500);
    QQuickItem *text = w.visibleItem(QStringLiteral("subtitleText"));
    ASSERT_TRUE(text);
    const QImage image = w.window.grabWindow();
    const QRectF area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    // Takes the weakest of red, green and blue in each pixel, then the highest of those, so just a
    // nearly white pixel scores high: pure yellow (255, 255, 0) gives 0. White text darkened by
    // half by a layer above it would give about 128 and miss the limit of 240.
    int brightest = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y)
        for (int x = int(area.left()); x < int(area.right()); ++x) {
            // The item's area is in logical pixels and the grabbed image in device pixels. At a
            // ratio of 2, the point (100, 50) is read at (200, 100).
            const QColor c = image.pixelColor(QPoint(x, y) * image.devicePixelRatio());
            brightest = std::max(brightest, std::min({c.red(), c.green(), c.blue()}));
        }
    EXPECT_GE(brightest, 240);
    shot(w, "player-subtitle-over-controls");
    s->close();
    ASSERT_TRUE(run->wait(10000));
}

TEST_F(ScreenViewShotsTest, TrackCommandsWakeTheControls)
{
    // The host's menu commands come over the window channel.
    MessengerLink link;
    AppContext::setMessenger(link.app());
    MethodChannel window{MacWindow::kChannel, link.host()};
    window.setMethodCallHandler([](const MethodCall &, const MethodChannel::Result &reply) {
        reply(MethodResponse::success());
    });
    {
        // The inner block ends the window and the launch before the resets below, so no screen is
        // left that could still use the messenger.
        ShellWindow w(1280, 720);
        ASSERT_TRUE(w.root);
        std::unique_ptr<TaskRun> run;
        PlayerScreenState *s = playFilm(w, run);
        ASSERT_TRUE(s);
        // The short clip plays on for as long as this takes.
        ASSERT_TRUE(playertest::run(s->player()->setPlayerProperty(QStringLiteral("loop-file"), QStringLiteral("inf"))).done);
        // V, B and the menu's track commands, each given while the controls
        // are hidden (they hide on their own after a while of no pointer).
        const struct {
            // Used in the trace and so in the failure message, which otherwise would not tell
            // which of the commands failed.
            const char *what;
            std::function<void()> give;
        } commands[] = {
            {"V", [&] { w.key(Qt::Key_V); }},
            {"B", [&] { w.key(Qt::Key_B); }},
            {"the menu's subtitle command",
             [&] { QCoro::waitFor(window.invoke(QStringLiteral("player"), QStringLiteral("cycleSubtitle"))); }},
            {"the menu's audio command",
             [&] { QCoro::waitFor(window.invoke(QStringLiteral("player"), QStringLiteral("cycleAudio"))); }},
        };
        for (const auto &c : commands) {
            SCOPED_TRACE(c.what);
            // Waits for the controls to hide by themselves. If they were still up from the command
            // before, the check after the next one would pass without proving anything.
            ASSERT_TRUE(w.waitFor([&] { return !s->chromeVisible(); }, 15000));
            // V and B arrive as key presses and need the focus on this item. Activation is asked
            // for again on each try, because the window may not be active yet when the first
            // request is made.
            ASSERT_TRUE(w.waitFor([&] {
                w.window.requestActivate();
                return w.find(QStringLiteral("playerKeys"))->hasActiveFocus();
            })) << "focus on " << (w.window.activeFocusItem() ? w.window.activeFocusItem()->objectName().toStdString() + " " + w.window.activeFocusItem()->metaObject()->className() : std::string("nothing"))
                << " active " << w.window.isActive();
            c.give();
            // An expectation and not an assertion, so one command that fails does not keep the
            // others from being tried.
            EXPECT_TRUE(w.waitFor([&] { return s->chromeVisible(); }, 3000)) << "the command left the controls hidden";
        }
        s->close();
        ASSERT_TRUE(run->wait(10000));
    }
    MacWindow::resetForTest();
    AppContext::reset();
}

TEST_F(ScreenViewShotsTest, EverySidePanelInOneFrameThatScrollsInsideAt1280x700)
{
    ShellWindow w(1280, 700);
    ASSERT_TRUE(w.root);
    std::unique_ptr<TaskRun> run;
    PlayerScreenState *s = playFilm(w, run);
    ASSERT_TRUE(s);
    // The panels are opened one after another in the same player, and each is closed by its own
    // button before the next, so one that did not go away would stop the test there.
    const struct {
        const char *name;
        std::function<void()> show;
        const char *shotName;
    } panels[] = {
        {"qualityPanel", [s] { s->showQuality(); }, "player-side-quality"},
        {"tracksPanel", [s] { s->showTracks(); }, "player-side-tracks"},
        {"speedPanel", [s] { s->showSpeed(); }, "player-side-speed"},
        {"sleepTimerPanel", [s] { s->showSleepTimer(); }, "player-side-sleep"},
        {"shortcutsPanel", [s] { s->showShortcuts(); }, "player-side-shortcuts"},
    };
    for (const auto &p : panels) {
        SCOPED_TRACE(p.name);
        p.show();
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QString::fromLatin1(p.name)) != nullptr; }));
        w.settle(400);
        QQuickItem *panel = w.visibleItem(QString::fromLatin1(p.name));
        // The one frame: a card with the title, the close button and the
        // divider, inside the window with 12 pixels to spare.
        EXPECT_EQ(panel->objectName(), QString::fromLatin1(p.name));
        // Compared by class name because QQuickRectangle belongs to Qt's private headers and
        // cannot be used as a type here.
        EXPECT_TRUE(panel->inherits("QQuickRectangle"));
        QQuickItem *close = nullptr;
        // More than one item may carry this name, for example in a panel just closed, so the
        // button must be both visible and inside the panel under test.
        for (QQuickItem *c : w.findAll(QStringLiteral("panelClose")))
            if (c->isVisible() && panel->isAncestorOf(c))
                close = c;
        ASSERT_TRUE(close) << "no close button";
        // The click below goes to (17, 17), half of this width, so a change of size has to be
        // followed there.
        EXPECT_EQ(close->width(), 34);
        const QRectF frame = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        // Half a pixel is allowed on the 12 pixel margin for rounding: the frame must start at
        // 11.5 or lower down and end at 688.5 or higher up.
        EXPECT_GE(frame.top(), 11.5);
        EXPECT_LE(frame.bottom(), 700 - 11.5);
        EXPECT_NEAR(frame.right(), 1280 - 12, 1);
        shot(w, p.shotName);
        if (QString::fromLatin1(p.name) == u"shortcutsPanel") {
            // Taller than the window: its last row is reached by scrolling inside.
            QQuickItem *list = nullptr;
            for (QQuickItem *l : w.findAll(QStringLiteral("panelList")))
                if (panel->isAncestorOf(l))
                    list = l;
            ASSERT_TRUE(list);
            // Makes sure there is something to scroll. If the content fitted, the check of the
            // last row would say nothing about scrolling.
            EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
            // The furthest scroll position is the content's height less the visible height:
            // content of 900 in a list of 600 would stop at 300.
            list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
            w.settle(200);
            const QList<QQuickItem *> actions = w.findAll(QStringLiteral("shortcutAction"));
            ASSERT_FALSE(actions.isEmpty());
            QQuickItem *last = actions.last();
            const QRectF lastRow = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
            // Measured against the panel's frame in window coordinates, so a row that was drawn
            // but ran over the card's edge would fail.
            EXPECT_LE(lastRow.bottom(), frame.bottom());
            EXPECT_GE(lastRow.top(), frame.top());
            shot(w, "player-side-shortcuts-end");
        }
        // Its close button answers nothing and gives the keys back.
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, close->mapToScene(QPointF(17, 17)).toPoint());
        ASSERT_TRUE(w.waitFor([&] { return !panelOpen(w); }));
    }
    // Five panels were opened and closed by now, and neither the speed nor the chosen quality may
    // have moved.
    EXPECT_EQ(s->rate(), 1.0);
    EXPECT_EQ(s->optionIndex(), 0);

    // A panel open when the player closes goes with it.
    s->showSpeed();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("speedPanel")) != nullptr; }));
    s->close();
    // At once: the panel does not fade out over whatever shows next.
    EXPECT_FALSE(panelOpen(w)) << "the panel outlived the player";
    // Looked at once more after the launch has ended, in case the panel came back or was left
    // behind while the route was taken down.
    ASSERT_TRUE(run->wait(10000));
    EXPECT_FALSE(panelOpen(w));
}

TEST_F(ScreenViewShotsTest, ASidePanelGoesWithAPlayerThatRelaunches)
{
    // Stands before the window so that the player is made with this clock; the loop below then
    // moves the watchdog on tick by tick.
    ScopedVirtualClock clock;
    // Decoded but never drawn: the watchdog relaunches the player to draw in
    // software (libmpv cannot be made to hide its picture; a filter over its
    // readings does).
    PlayerScreenState::setWatchFilterForTest(playertest::playingWithoutPicture(StallMonitor::tickSeconds));
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    std::unique_ptr<TaskRun> run;
    PlayerScreenState *s = playFilm(w, run);
    ASSERT_TRUE(s);
    s->showSpeed();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("speedPanel")) != nullptr; }));
    // Becomes null when the old state is deleted, which the plain pointer would not show. The loop
    // and the wait after it compare through this one.
    QPointer<PlayerScreenState> first(s);
    // At most eight ticks, and it stops as soon as the window shows another state or the first is
    // gone. The clock takes milliseconds, hence the 1000, and the pause after each tick lets the
    // work it set off run.
    for (int i = 0; i < 8 && first && stateOf(w) == first; ++i) {
        clock.clock.advance(StallMonitor::tickSeconds * 1000);
        w.settle(200);
    }
    // If the first state is already deleted, data() is null, and then whichever state the window
    // shows counts as the new one.
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) && stateOf(w) != first.data(); }, 20000)) << "no relaunch";
    // Taken away at once, or the new player's readings would be filtered as well and it too would
    // seem to play without a picture.
    PlayerScreenState::setWatchFilterForTest({});
    EXPECT_TRUE(stateOf(w)->softwareRender());
    // Nothing of the old screen stays over the new one.
    EXPECT_FALSE(panelOpen(w));
    // Checked again after a pause, since a panel might also turn up late, once the new screen has
    // settled.
    w.settle(500);
    EXPECT_FALSE(panelOpen(w));
    stateOf(w)->close();
    ASSERT_TRUE(run->wait(10000));
}

TEST_F(ScreenViewShotsTest, AProblemReportIsSentEvenAfterTheScreenClosed)
{
    // Set up before the player opens and undone at the end of the test, since the reports go
    // through it to the ingest route counted below.
    ErrorBox::init();
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    std::unique_ptr<TaskRun> run;
    PlayerScreenState *s = playFilm(w, run);
    ASSERT_TRUE(s);

    // With the screen open: the report and the note.
    s->showQuality();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("reportUnplayable")) != nullptr; }));
    w.settle(300);
    ASSERT_TRUE(w.click(QStringLiteral("reportUnplayable")));
    ASSERT_TRUE(w.waitFor([&] { return AppSnackMessenger::instance()->message() == QStringLiteral("Reported"); }));
    EXPECT_EQ(AppSnackMessenger::instance()->detail(),
              QStringLiteral("Thank you \u2014 the file it happened on went with it."));
    // The first panel must be gone before the second is opened, or the wait for the report row
    // could be met by the old one.
    ASSERT_TRUE(w.waitFor([&] { return !panelOpen(w); }));

    // The screen closes while the panel is up: the panel goes with it (it
    // would act on a closed player). A report made before still goes.
    QoeFault::resetForTest();
    const QString ingest = QStringLiteral("/svc/api/errors/ingest");
    // The report made above may already be in this count, so the later wait asks for one more than
    // what is there now.
    const int sent = service.requestCount(QStringLiteral("POST"), ingest);
    s->showQuality();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("reportUnplayable")) != nullptr; }));
    w.settle(300);
    ASSERT_TRUE(w.click(QStringLiteral("reportUnplayable")));
    // Follows the click with no wait between them, so the screen goes away while the report is
    // still being made. The report therefore must not depend on the screen being alive.
    s->close();
    ASSERT_TRUE(run->wait(10000));
    EXPECT_FALSE(panelOpen(w));
    ASSERT_TRUE(service.waitForRequests(sent + 1, QStringLiteral("POST"), ingest, 15000));
    QStringList messages;
    for (const RecordedRequest &r : service.requests(QStringLiteral("POST"), ingest))
        messages << QString::fromUtf8(r.body);
    // 101 is the content that playFilm starts, so the text shows that the report names the film
    // that was playing. The bodies are joined so that a failure prints them together.
    EXPECT_TRUE(messages.join(u'\n').contains(QStringLiteral("content=101"))) << messages.join(u'\n').toStdString();
    ErrorBox::resetForTest();
}

TEST_F(ScreenViewShotsTest, FloatingControlsAndKeysFocus)
{
    MessengerLink link;
    AppContext::setMessenger(link.app());
    MethodChannel window{MacWindow::kChannel, link.host()};
    MethodChannel pip{QStringLiteral("quorvane/pip"), link.host()};
    // Kept outside the inner block because the handler writes to it by reference, and calls may
    // still come while the window is being closed.
    QStringList asked;
    auto answer = [&](const MethodCall &call, const MethodChannel::Result &reply) {
        asked << call.method;
        reply(call.method == u"isFullscreen" ? MethodResponse::success(true) : MethodResponse::success());
    };
    window.setMethodCallHandler(answer);
    pip.setMethodCallHandler(answer);
    {
        ShellWindow w(1280, 720);
        ASSERT_TRUE(w.root);
        std::unique_ptr<TaskRun> run;
        PlayerScreenState *s = playFilm(w, run);
        ASSERT_TRUE(s);
        // Menu commands reach the keys and the panels.
        auto *keys = w.find(QStringLiteral("playerKeys"));
        QCoro::waitFor(window.invoke(QStringLiteral("player"), QStringLiteral("seekForward")));
        // Looked at directly after the command, with no waiting: the key handler notes the seek
        // first and leaves it pending.
        EXPECT_TRUE(keys->property("seekPending").toBool());
        QCoro::waitFor(window.invoke(QStringLiteral("player"), QStringLiteral("shortcuts")));
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("shortcutsPanel")) != nullptr; }));
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(60, 300));
        ASSERT_TRUE(w.waitFor([&] { return !panelOpen(w); }));

        // enterPip() just asks. The test then plays the host's part by making the window small and
        // sending the "mode" message, and the floating controls wait for that message.
        s->enterPip();
        w.resize(480, 270);
        QCoro::waitFor(pip.invoke(QStringLiteral("mode"), true));
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("pipControls")) != nullptr; }));
        EXPECT_FALSE(w.visibleItem(QStringLiteral("playerControls")));
        QQuickItem *layer = w.find(QStringLiteral("pipControlsLayer"));
        // Inert until hovered.
        EXPECT_EQ(layer->opacity(), 0);
        // In Qt Quick an item with opacity 0 still takes clicks, so being unseen is not enough.
        // Without this, a click on the bare picture could press a hidden button.
        EXPECT_FALSE(layer->isEnabled());
        QTest::mouseMove(&w.window, QPoint(120, 190));
        ASSERT_TRUE(w.waitFor([&] { return layer->opacity() == 1; }));
        EXPECT_TRUE(w.visibleItem(QStringLiteral("pipRestore")));
        shot(w, "player-floating-480x270");
        // One pixel short of the 400 that counts as roomy, so this shows the smaller arrangement
        // although the height would be enough.
        w.resize(399, 300);
        QTest::mouseMove(&w.window, QPoint(100, 205));
        shot(w, "player-floating-399x300");

        // A drag on the bare picture asks the host to move the window.
        asked.clear();
        // The press starts on a spot with no button under it and moves 30 pixels across and 15
        // down, enough to count as a drag and not as a click.
        QTest::mousePress(&w.window, Qt::LeftButton, {}, QPoint(200, 105));
        QTest::mouseMove(&w.window, QPoint(230, 120));
        QTest::mouseRelease(&w.window, Qt::LeftButton, {}, QPoint(230, 120));
        ASSERT_TRUE(w.waitFor([&] { return asked.contains(QStringLiteral("dragMove")); }));

        // The play button is the screen's toggle: the pause is the viewer's.
        ASSERT_TRUE(w.click(QStringLiteral("pipPlay")));
        ASSERT_TRUE(w.waitFor([&] { return !s->player()->isPlaying(); }));

        // "Back to full size": the controls return, the keys have the focus.
        w.find(QStringLiteral("playerKeys"))->setFocus(false);
        ASSERT_TRUE(w.click(QStringLiteral("pipRestore")));
        // The button too just asks. The window grows and the mode changes when the test, in place
        // of the host, sends "mode" with false.
        ASSERT_TRUE(w.waitFor([&] { return asked.contains(QStringLiteral("exitPip")); }));
        w.resize(1280, 720);
        QCoro::waitFor(pip.invoke(QStringLiteral("mode"), false));
        // The focus was taken away on purpose before the click, so having it here means the screen
        // gave it back. It comes back a little after the mode change, so this has to be a wait.
        ASSERT_TRUE(w.waitFor([&] {
            w.window.requestActivate();
            return w.find(QStringLiteral("playerKeys"))->hasActiveFocus();
        }));
        EXPECT_FALSE(w.visibleItem(QStringLiteral("pipControls")));
        s->close();
        ASSERT_TRUE(run->wait(10000));
    }
    MacWindow::resetForTest();
    AppContext::reset();
}

TEST_F(ScreenViewShotsTest, FullScreenIsEnteredAndLeftOnceAcrossRelaunches)
{
    // Started in a normal window, the player goes full screen once and comes back once. Started in
    // full screen, it asks for nothing, so closing leaves the window as it was found.
    for (const bool startFull : {false, true}) {
        SCOPED_TRACE(startFull);
        MessengerLink link;
        AppContext::setMessenger(link.app());
        MethodChannel window{MacWindow::kChannel, link.host()};
        QStringList asked;
        window.setMethodCallHandler([&](const MethodCall &call, const MethodChannel::Result &reply) {
            // Tells the player how the window stood before it opened, and is kept out of the list,
            // which is to hold just the changes.
            if (call.method == u"isFullscreen") {
                reply(MethodResponse::success(startFull));
                return;
            }
            if (call.method == u"setFullscreen")
                asked << (call.arguments.toBool() ? QStringLiteral("enter") : QStringLiteral("leave"));
            reply(MethodResponse::success());
        });
        {
            ShellWindow w(1280, 720);
            ASSERT_TRUE(w.root);
            PlayerOpenArgs args;
            args.contentId = 101;
            args.title = QStringLiteral("The Lighthouse Keeper");
            StreamOption option;
            option.channelId = 9001;
            option.messageId = 1011;
            option.name = QStringLiteral("Clip.720p.mp4");
            args.options = {option};
            args.startOver = true;
            TaskRun run(openPlayer(w.root.get(), args));
            // Compared but never read through, as the state it points to may be deleted by then.
            PlayerScreenState *previous = nullptr;
            // The first route and two relaunches (Retry once the stream has
            // opened builds a fresh route).
            for (int pass = 0; pass < 3; ++pass) {
                ASSERT_TRUE(w.waitFor([&] { return stateOf(w) && stateOf(w) != previous; }, 20000)) << pass;
                PlayerScreenState *s = stateOf(w);
                // Retry builds a new route just when the stream has opened, so each pass waits for
                // that and for some playing time before it goes on.
                ASSERT_TRUE(w.waitFor([&] { return s->mediaOpened() && s->player()->position() > 0.5; }, 20000));
                previous = s;
                // Passes 0 and 1 relaunch and pass 2 closes, so three screens show in turn within
                // one run, which ends with the last of them.
                if (pass < 2)
                    s->retryStart();
                else
                    s->close();
            }
            ASSERT_TRUE(run.wait(10000));
            EXPECT_FALSE(run.error());
        }
        // Three screens came and went, so a relaunch that left and entered again would show here
        // as additional entries in the list.
        EXPECT_EQ(asked, startFull ? QStringList{} : (QStringList{QStringLiteral("enter"), QStringLiteral("leave")}));
        // Reset inside the loop, after the window is gone, so the second turn asks for the
        // window's state anew and does not keep the first turn's answer.
        MacWindow::resetForTest();
        AppContext::reset();
    }
}

} // namespace ScreenViewShotsTest
