/*
 * Plays real clips through a VideoView in a real window and judges the result by the pixels
 * grabbed from it. VideoScene owns the engine, window and view, and each test supplies the player
 * and connects it before showing the window. The parameterised tests run once with OpenGL and once
 * with software drawing. Others destroy player, view and window in different orders and compare
 * thread and file counts with a baseline. The last pair starts this program again as a child
 * process, because a core left running at exit can be seen only from outside.
 */
#include "mpv_player.h"
#include "player_test_support.h"
#include "qml_module.h"
#include "video_view.h"

#include <QtCore/QProcess>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace playertest;

namespace {

// The picture of the test clips: a red band over the top quarter, a blue
// band over the bottom quarter, a moving pattern between them.
bool isRed(QColor c)
{
    // The wide margins leave room for colour shifts from video compression and conversion, while
    // white or grey still fails because all its channels are alike.
    return c.red() > 150 && c.green() < 100 && c.blue() < 100;
}

bool isBlue(QColor c)
{
    return c.blue() > 150 && c.red() < 100 && c.green() < 100;
}

// The parts are kept apart so that a failure can name the wrong one. A blank middle row gives a
// single colour, far from the more than 8 required.
struct FrameCheck {
    bool topRed = false;
    bool bottomBlue = false;
    int middleColours = 0;   // distinct colours across the middle row
    bool upright() const { return topRed && bottomBlue && middleColours > 8; }
};

FrameCheck checkFrame(const QImage &frame)
{
    FrameCheck check;
    // A grab may yield a null image, which has no pixels to read; the untouched result then counts
    // as not upright.
    if (frame.isNull())
        return check;
    const int w = frame.width();
    const int h = frame.height();
    // The points are fractions of the frame, so they hold at any scale. At 640 by 360 they are
    // (320, 36) and (128, 45), inside the top band that ends at 90; the bottom pair, at 324 and
    // 315, lies below 270. A flipped picture fails both checks.
    check.topRed = isRed(frame.pixelColor(w / 2, h / 10)) && isRed(frame.pixelColor(w / 5, h / 8));
    check.bottomBlue = isBlue(frame.pixelColor(w / 2, h * 9 / 10)) && isBlue(frame.pixelColor(w * 4 / 5, h * 7 / 8));
    QSet<QRgb> colours;
    // Every fourth pixel is enough: at a width of 640 that is 160 samples.
    for (int x = 0; x < w; x += 4)
        colours.insert(frame.pixel(x, h / 2));
    check.middleColours = int(colours.size());
    return check;
}

// One window with a VideoView loaded from QML, as the player screen has it.
struct VideoScene {
    // On failure the view stays null and the error is recorded, since a constructor can return no
    // result. Callers must therefore check the view before using it.
    explicit VideoScene(bool software)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(640, 360);
        qv::registerQmlModule(engine);
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Quorvane\nVideoView { softwareRender: %1 }")
                              .arg(software ? QStringLiteral("true") : QStringLiteral("false"))
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/video_view_test.qml")));
        view = qobject_cast<VideoView *>(component.create());
        if (!view) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        // This sets the visual parent and passes no ownership, so the window does not delete the
        // view and the destructor has to.
        view->setParentItem(window->contentItem());
        view->setSize(QSizeF(640, 360));
    }

    ~VideoScene()
    {
        // The view goes before its window, and both before the engine, which is a member and
        // outlives this body. A view or window that a test has already removed is null here, and
        // both lines then do nothing.
        delete view;
        window.reset();
    }

    bool show()
    {
        window->show();
        // An unexposed window renders nothing, and no render context would come up.
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Plays the clip from the start until the picture is on screen.
    bool playUntilPicture(MpvPlayer &player, const char *clip = "clip-360.mp4")
    {
        // Needs a player set and the window shown, since the context is made while the scene
        // renders. Waiting for it before opening the clip keeps a missing context apart from a
        // clip that fails to open. Failures are reported here and returned as false, because the
        // fatal assertions work in void functions only.
        if (!spinUntil([&] { return view->isRenderReady(); })) {
            ADD_FAILURE() << "no render context: " << view->errorString().toStdString();
            return false;
        }
        const Outcome opened = run(player.open(media(clip)));
        if (opened.error) {
            ADD_FAILURE() << opened.error->toStdString();
            return false;
        }
        // The position can advance without anything being drawn, so both conditions are needed.
        if (!spinUntil([&] { return player.position() > 1.0 && view->hasPicture(); })) {
            ADD_FAILURE() << "position " << player.position() << ", picture " << view->hasPicture();
            return false;
        }
        return true;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    VideoView *view = nullptr;
};

class VideoViewTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (!haveMedia())
            GTEST_SKIP() << "test media missing in " QV_TEST_MEDIA_DIR;
        // The GL path needs the OpenGL scene graph, chosen before any window.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    bool software() const { return GetParam(); }
};

} // namespace

TEST_P(VideoViewTest, ShowsTheClipTheRightWayUp)
{
    VideoScene scene(software());
    ASSERT_TRUE(scene.view);
    // Declared after the scene and so destroyed before it: the view loses its player while it is
    // still alive.
    MpvPlayer player(nullptr, viewTestOptions());
    // The spy listens before the player is set, so the first signal cannot be missed.
    QSignalSpy ready(scene.view, &VideoView::ready);
    scene.view->setPlayer(&player);
    ASSERT_TRUE(scene.show());
    ASSERT_TRUE(scene.playUntilPicture(player));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(scene.view->errorString().isEmpty());

    // A few frames may pass before the grabbed frame holds the picture.
    FrameCheck check;
    QImage frame;
    spinUntil([&] {
        frame = scene.window->grabWindow();
        check = checkFrame(frame);
        return check.upright();
    }, 10000);
    EXPECT_TRUE(check.topRed) << "top of the picture is not the red band";
    EXPECT_TRUE(check.bottomBlue) << "bottom of the picture is not the blue band";
    EXPECT_GT(check.middleColours, 8) << "the picture is blank";
    // The picture is written to the working directory only on failure, with the mode in its name
    // so that the two runs do not overwrite each other.
    if (!check.upright())
        frame.save(QStringLiteral("video_view_frame_%1.png").arg(software() ? u"sw" : u"gl"));

    // Playback goes on while the view draws.
    const double at = player.position();
    EXPECT_TRUE(spinUntil([&] { return player.position() > at + 0.5; }));
}

TEST_P(VideoViewTest, ANewPlayerGetsItsOwnRenderContext)
{
    VideoScene scene(software());
    ASSERT_TRUE(scene.view);
    QSignalSpy ready(scene.view, &VideoView::ready);
    ASSERT_TRUE(scene.show());

    auto first = std::make_unique<MpvPlayer>(nullptr, viewTestOptions());
    scene.view->setPlayer(first.get());
    ASSERT_TRUE(scene.playUntilPicture(*first));
    // The player dies without being detached first. The view has to notice by itself and drop its
    // pointer, context and picture.
    first.reset();
    EXPECT_EQ(scene.view->player(), nullptr);
    EXPECT_FALSE(scene.view->isRenderReady());
    EXPECT_FALSE(scene.view->hasPicture());

    MpvPlayer second(nullptr, viewTestOptions());
    scene.view->setPlayer(&second);
    ASSERT_TRUE(scene.playUntilPicture(second, "clip-720.mp4"));
    // One signal per render context: the second player did not reuse the first one's.
    EXPECT_EQ(ready.count(), 2);
}

TEST_P(VideoViewTest, TearingDownMidPlaybackInAnyOrderLeavesNothingBehind)
{
    enum class First { Player, View, Window };
    // A fatal assertion in here leaves just the lambda, not the test, which is why the callers
    // look at HasFatalFailure after each cycle.
    auto cycle = [&](First first) {
        auto scene = std::make_unique<VideoScene>(software());
        ASSERT_TRUE(scene->view);
        auto player = std::make_unique<MpvPlayer>(nullptr, viewTestOptions());
        scene->view->setPlayer(player.get());
        ASSERT_TRUE(scene->show());
        ASSERT_TRUE(scene->playUntilPicture(*player));
        switch (first) {
        case First::Player:
            player.reset();
            EXPECT_FALSE(scene->view->isRenderReady());
            // The view keeps drawing (black) without its player.
            EXPECT_FALSE(scene->window->grabWindow().isNull());
            break;
        case First::View:
            // The pointer is nulled together with the deletion, or the scene's destructor would
            // delete the view a second time. The player must carry on without a view.
            delete std::exchange(scene->view, nullptr);
            EXPECT_FALSE(scene->window->grabWindow().isNull());
            EXPECT_TRUE(player->isPlaying());
            break;
        case First::Window:
            // The view and a playing player are still alive when their window goes; the player
            // follows below, and the scene's destructor removes the view last.
            scene->window.reset();
            break;
        }
        player.reset();
        scene.reset();
    };

    // One full cycle first, so that lasting threads of the GL driver are in the baseline.
    cycle(First::Player);
    ASSERT_FALSE(HasFatalFailure());
    const int threads = threadCount();
    const int files = openFileCount();
    // One thread or file left behind per cycle would put the count four above the baseline.
    for (First first : {First::Player, First::View, First::Window, First::Player}) {
        SCOPED_TRACE(int(first));
        cycle(first);
        ASSERT_FALSE(HasFatalFailure());
    }
    // Threads may need a moment to end after teardown, so the count is awaited. Fewer than before
    // is fine, as the driver may have let some go.
    EXPECT_TRUE(spinUntil([&] { return threadCount() <= threads; }, 10000))
        << threadCount() << " threads, " << threads << " before";
    EXPECT_TRUE(spinUntil([&] { return openFileCount() <= files; }, 10000))
        << openFileCount() << " open files, " << files << " before";
}

TEST(VideoView, DrawsInSoftwareWhenTheSceneGraphIsNotOpenGL)
{
    if (!haveMedia())
        GTEST_SKIP() << "test media missing in " QV_TEST_MEDIA_DIR;
    // OpenGL drawing is requested below, but the scene graph offers none, so the view has to fall
    // back by itself and still show the picture upright.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    VideoScene scene(false);
    ASSERT_TRUE(scene.view);
    MpvPlayer player(nullptr, viewTestOptions());
    scene.view->setPlayer(&player);
    ASSERT_TRUE(scene.show());
    ASSERT_TRUE(scene.playUntilPicture(player));
    FrameCheck check;
    EXPECT_TRUE(spinUntil([&] {
        check = checkFrame(scene.window->grabWindow());
        return check.upright();
    }, 10000)) << "top red " << check.topRed << ", bottom blue " << check.bottomBlue;
}

// The child of the exit check: plays, lets the player go, tears the scene
// down (its render thread drops the last hold of the core) and ends at once,
// without handling another event. When the process exits every core must
// have been ended: a core's threads left running into the exit hang or crash
// it. Does nothing unless the parent set QV_VIDEO_EXIT_CHILD.
TEST(VideoViewExit, Child)
{
    if (qEnvironmentVariable("QV_VIDEO_EXIT_CHILD").isEmpty())
        GTEST_SKIP() << "only as a child of the exit check";
    if (!haveMedia())
        GTEST_SKIP() << "test media missing in " QV_TEST_MEDIA_DIR;
    // The test results are already settled when this runs, so a leftover core can be reported only
    // through the exit code. _Exit ends the process without further clean-up, which could hang on
    // those threads. Handlers run in reverse order of registration, so any registered later,
    // during playback, have had their turn before the cores are counted.
    std::atexit([] {
        const int alive = MpvPlayer::coresAlive();
        if (alive != 0) {
            std::fprintf(stderr, "%d media cores still running at exit\n", alive);
            std::fflush(stderr);
            std::_Exit(9);
        }
    });
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // "software" selects software drawing; any other non-empty value means OpenGL.
    const bool software = qEnvironmentVariable("QV_VIDEO_EXIT_CHILD") == u"software";
    auto scene = std::make_unique<VideoScene>(software);
    ASSERT_TRUE(scene->view);
    MpvPlayer player(nullptr, viewTestOptions());
    scene->view->setPlayer(&player);
    ASSERT_TRUE(scene->show());
    ASSERT_TRUE(scene->playUntilPicture(player));
    scene->view->setPlayer(nullptr);
    player.dispose();
    scene.reset();
}

TEST(VideoViewExit, ACoreLastHeldByTheRenderThreadEndsBeforeTheProcess)
{
    if (!haveMedia())
        GTEST_SKIP() << "test media missing in " QV_TEST_MEDIA_DIR;
    for (const char *mode : {"software", "opengl"}) {
        SCOPED_TRACE(mode);
        QProcess child;
        // The child's environment is replaced as a whole, so it starts from a copy of the current
        // one to keep display and library settings.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_VIDEO_EXIT_CHILD"), QString::fromLatin1(mode));
        child.setProcessEnvironment(env);
        // The exit handler writes to stderr; merging the channels brings its message into the
        // output shown on failure.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=VideoViewExit.Child")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // ctest's time-out bounds a child that hangs on its way out.
        child.waitForFinished(-1);
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        // A skipped child also exits with 0, so the output has to confirm that one test really
        // passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(RenderModes, VideoViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // The names replace the bare indexes 0 and 1 in the test names, so a
                             // failing mode can be read off directly.
                             return info.param ? std::string("Software") : std::string("OpenGL");
                         });
