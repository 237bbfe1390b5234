// The player route in the real root view under Xvfb: a launch opens it full
// screen over the shell, the clip plays, Close leaves; a failed start shows
// its message with Close and, where it helps, Retry; the start-over question
// is a dialog of the root view.
#include "launch_test_support.h"
#include "player_test_support.h"
#include "../shell/shell_test_support.h"

#include "player_route.h"
#include "player_screen_state.h"
#include "stream_launcher.h"
#include "video_view.h"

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
        PlayerScreenState::setPlayerOptionsForTest({});
        LaunchFixture::TearDown();
    }
    static PlayerScreenState *stateOf(ShellWindow &w)
    {
        QQuickItem *page = w.find(QStringLiteral("playerScreen"));
        return page ? page->property("screenState").value<PlayerScreenState *>() : nullptr;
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

} // namespace PlayerScreenTest
