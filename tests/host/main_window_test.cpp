// The main window with App loaded into it, under Xvfb. Xvfb has no window
// manager: asking for full screen changes the window's states but not its
// size, so full screen is read from QWindow::windowStates().
#include "binary_messenger.h"
#include "host_window_channel.h"
#include "main_window.h"
#include "method_channel.h"
#include "shape_keeper.h"
#include "single_instance.h"
#include "virtual_host_timers.h"

#include "mac_window.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSet>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "test_support.h"

#include <functional>
#include <optional>

using qv::MethodCall;
using qv::MethodChannel;
using qv::MethodResponse;

namespace {

// Loading App into a window takes seconds on a busy machine: every wait here
// is for a condition, with a ceiling far above what it needs.
bool spinUntilLong(const std::function<bool()> &cond, int capMs = 60000)
{
    return qvtest::spinUntil(cond, capMs);
}

const QString kMainTestWindow = QStringLiteral("quorvane/window");

bool fullScreen(QWindow *window)
{
    return window->windowStates() & Qt::WindowFullScreen;
}

// The host's settings live in a temporary folder for the test.
// App's window service outlives a host within one process: it is reset when
// the test ends, so that the next host starts from nothing.
struct HostSettings {
    QTemporaryDir dir;
    HostSettings() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path()); }
    ~HostSettings() { qv::MacWindow::resetForTest(); }
    QVariant value(const QString &key) const
    {
        return MainWindow::settings()->value(key);
    }
    void set(const QString &key, const QVariant &value) { MainWindow::settings()->setValue(key, value); }
};

// Starts the host with App and waits until App's root view is up.
bool startHost(MainWindow &host)
{
    if (!host.start(QStringLiteral(QV_BIN_DIR "/libApp.so"))) {
        ADD_FAILURE() << host.errorString().toStdString();
        return false;
    }
    QQuickWindow *window = host.window();
    return spinUntilLong([&] {
        return window->isExposed() && window->findChild<QQuickItem *>(QStringLiteral("quorvaneApp"));
    });
}

// Takes over App's end of the window channel to see what the host sends.
struct AppEndRecorder {
    QList<MethodCall> calls;
    explicit AppEndRecorder(MainWindow &host)
    {
        // App attaches its own handler on first use; make sure it is in place
        // before replacing it.
        qv::MacWindow::instance()->fullscreen();
        MethodChannel(kMainTestWindow, host.messengers()->app())
            .setMethodCallHandler([this](const MethodCall &call, const MethodChannel::Result &reply) {
                calls << call;
                reply(MethodResponse::success());
            });
    }
    // Also takes App's end of the picture-in-picture channel.
    void recordPip(MainWindow &host)
    {
        MethodChannel(QStringLiteral("quorvane/pip"), host.messengers()->app())
            .setMethodCallHandler([this](const MethodCall &call, const MethodChannel::Result &reply) {
                calls << call;
                reply(MethodResponse::success());
            });
    }
    // The "fullscreen" and "mode" messages in order, as "fullscreen true", "mode false"...
    QStringList windowMessages() const
    {
        QStringList out;
        for (const MethodCall &c : calls) {
            if (c.method == QLatin1String("fullscreen") || c.method == QLatin1String("mode"))
                out << c.method + (c.arguments.toBool() ? QStringLiteral(" true") : QStringLiteral(" false"));
        }
        return out;
    }
    QList<QVariant> fullscreenNotices() const
    {
        QList<QVariant> out;
        for (const MethodCall &c : calls) {
            if (c.method == QLatin1String("fullscreen"))
                out << c.arguments;
        }
        return out;
    }
};

MethodResponse askOn(MainWindow &host, const QString &channel, const QString &method, const QVariant &argument)
{
    std::optional<MethodResponse> answer;
    MethodChannel(channel, host.messengers()->app()).invokeMethod(method, argument, [&](const MethodResponse &r) {
        answer = r;
    });
    EXPECT_TRUE(spinUntilLong([&] { return answer.has_value(); })) << method.toStdString();
    return answer.value_or(MethodResponse::error(QStringLiteral("no answer")));
}

void askHost(MainWindow &host, const QString &method, const QVariant &argument)
{
    EXPECT_TRUE(askOn(host, kMainTestWindow, method, argument).isSuccess()) << method.toStdString();
}

} // namespace

TEST(MainWindow, FirstLaunchGoesFullScreen)
{
    HostSettings settings;
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    const QRect available = window->screen()->availableGeometry();

    ASSERT_TRUE(spinUntilLong([&] { return fullScreen(window); }));
    // App heard it, and the next launch will be in full screen as well.
    ASSERT_TRUE(spinUntilLong([&] { return qv::MacWindow::instance()->fullscreen(); }));
    EXPECT_EQ(settings.value(MainWindow::kFullScreenKey).toString(), QStringLiteral("true"));
    // The windowed frame behind it is the default one; full screen keeps it unsaved.
    EXPECT_EQ(window->geometry(), MainWindow::defaultFrame(available));
    EXPECT_FALSE(settings.value(MainWindow::kFrameKey).isValid());
}

TEST(MainWindow, RestoresAndSavesTheWindowedFrame)
{
    HostSettings settings;
    settings.set(MainWindow::kFrameKey, QVariantList{40.0, 30.0, 1000.0, 700.0});
    settings.set(MainWindow::kFullScreenKey, false);

    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    EXPECT_EQ(window->geometry(), QRect(40, 30, 1000, 700));
    EXPECT_FALSE(fullScreen(window));

    // Every move and resize is kept.
    window->setGeometry(QRect(120, 80, 1100, 720));
    ASSERT_TRUE(spinUntilLong([&] {
        return WindowFrame::savedFrame(settings.value(MainWindow::kFrameKey), {QRect(0, 0, 1920, 1080)})
            == QRect(120, 80, 1100, 720);
    }));

    // In full screen nothing is saved; leaving it stores false.
    host.requestFullScreenToggle();
    ASSERT_TRUE(fullScreen(window));
    EXPECT_EQ(settings.value(MainWindow::kFullScreenKey).toString(), QStringLiteral("true"));
    window->setGeometry(QRect(0, 0, 1920, 1080));
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowFrame::savedFrame(settings.value(MainWindow::kFrameKey), {QRect(0, 0, 1920, 1080)}),
              QRect(120, 80, 1100, 720));

    host.toggleFullScreen();
    ASSERT_FALSE(fullScreen(window));
    EXPECT_EQ(settings.value(MainWindow::kFullScreenKey).toString(), QStringLiteral("false"));
}

// A window system may bring a window that started in full screen back at the
// size of the screen or partly off it: leaving full screen brings the window
// back to the frame it had before, on the screen, and keeps it there while
// the change settles. A move of the user's own afterwards stays.
TEST(MainWindow, LeavingTheFirstLaunchsFullScreenBringsTheWindowBackOnTheScreen)
{
    HostSettings settings;
    VirtualHostTimers timers;
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    const QRect available = window->screen()->availableGeometry();
    const QRect windowed = MainWindow::defaultFrame(available);
    ASSERT_TRUE(spinUntilLong([&] { return fullScreen(window); }));
    QRect announced;
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        QObject::connect(window, changed, window, [&] { announced = window->geometry(); });
    // Full screen as a window system makes it: the window covers the screen.
    window->setGeometry(window->screen()->geometry());
    ASSERT_TRUE(spinUntilLong([&] { return announced == window->screen()->geometry(); }));

    host.toggleFullScreen();
    ASSERT_FALSE(fullScreen(window));
    ASSERT_TRUE(spinUntilLong([&] { return announced == windowed; }));
    // The window system moves it partly off the screen once more.
    const QRect away(available.right() - 400, available.bottom() - 300, windowed.width(), windowed.height());
    window->setGeometry(away);
    ASSERT_TRUE(spinUntilLong([&] { return announced == away; }));
    timers.advance(MainWindow::kFrameSettleMs);
    ASSERT_TRUE(spinUntilLong([&] { return announced == windowed; }));
    EXPECT_TRUE(available.contains(window->geometry()));
    timers.advance(MainWindow::kFrameSettleMs);
    // That frame is the one the next launch finds.
    EXPECT_EQ(WindowFrame::savedFrame(settings.value(MainWindow::kFrameKey), {available}), windowed);

    // Later the user's own moves are theirs, off the edge or not.
    window->setGeometry(away);
    ASSERT_TRUE(spinUntilLong([&] { return announced == away; }));
    timers.advance(3 * MainWindow::kFrameSettleMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->geometry(), away);
}

TEST(MainWindow, TheFrameIsWrittenOnceAMoveSettlesAndAtClose)
{
    HostSettings settings;
    settings.set(MainWindow::kFrameKey, QVariantList{40.0, 30.0, 1000.0, 700.0});
    settings.set(MainWindow::kFullScreenKey, false);
    VirtualHostTimers timers;
    const QString file = MainWindow::settings()->fileName();
    // What the settings file on disk says about the frame.
    auto onDisk = [&file] {
        QSettings disk(file, QSettings::IniFormat);
        return WindowFrame::savedFrame(disk.value(MainWindow::kFrameKey), {QRect(0, 0, 1920, 1080)});
    };
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    // The frame as the window last announced it (what the host hears).
    QRect announced;
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        QObject::connect(window, changed, window, [&] { announced = window->geometry(); });

    // A drag: many steps, nothing written until the last one has settled.
    for (int step = 1; step <= 20; ++step) {
        const QRect frame(40 + step * 5, 30 + step * 3, 1000, 700);
        window->setGeometry(frame);
        ASSERT_TRUE(spinUntilLong([&] { return announced == frame; }));
        timers.advance(MainWindow::kFrameSettleMs / 2);
        EXPECT_EQ(onDisk(), QRect(40, 30, 1000, 700)) << "step " << step;
    }
    timers.advance(MainWindow::kFrameSettleMs);
    EXPECT_EQ(onDisk(), QRect(140, 90, 1000, 700));

    // A resize right before the window closes is not lost.
    window->setGeometry(QRect(200, 100, 1200, 800));
    ASSERT_TRUE(spinUntilLong([&] { return announced == QRect(200, 100, 1200, 800); }));
    EXPECT_EQ(onDisk(), QRect(140, 90, 1000, 700));
    window->close();
    EXPECT_EQ(onDisk(), QRect(200, 100, 1200, 800));
}

TEST(MainWindow, FullScreenNoticesAndRequestsFromApp)
{
    HostSettings settings;
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    AppEndRecorder app(host);

    // Two requests at once: one transition, announced at its start and its end.
    askHost(host, QStringLiteral("setFullscreen"), true);
    askHost(host, QStringLiteral("setFullscreen"), true);
    ASSERT_TRUE(spinUntilLong([&] { return fullScreen(window); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(app.fullscreenNotices(), (QList<QVariant>{true, true}));

    // Asking for the state it already has does nothing.
    askHost(host, QStringLiteral("setFullscreen"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.fullscreenNotices().size(), 2);

    // Once the transition ended a request is honoured at once, within 2.0 seconds.
    askHost(host, QStringLiteral("setFullscreen"), false);
    ASSERT_TRUE(spinUntilLong([&] { return !fullScreen(window); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(app.fullscreenNotices(), (QList<QVariant>{true, true, false, false}));
    EXPECT_EQ(settings.value(MainWindow::kFullScreenKey).toString(), QStringLiteral("false"));

    // "dragMove" and "activate" answer and leave the window as it is.
    askHost(host, QStringLiteral("dragMove"), QVariant());
    askHost(host, QStringLiteral("activate"), QVariant());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(fullScreen(window));
}

TEST(MainWindow, PlaybackMenuFollowsThePlayer)
{
    HostSettings settings;
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    QSignalSpy finished(&host, &MainWindow::finished);
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();

    const struct {
        const char *action;
        const char *command;
    } commands[] = {
        {"playbackPlayPause", "playPause"},     {"playbackSeekBack", "seekBack"},
        {"playbackSeekForward", "seekForward"}, {"playbackJumpBack", "jumpBack"},
        {"playbackJumpForward", "jumpForward"}, {"playbackVolumeUp", "volumeUp"},
        {"playbackVolumeDown", "volumeDown"},   {"playbackMute", "mute"},
        {"playbackCycleSubtitle", "cycleSubtitle"}, {"playbackCycleAudio", "cycleAudio"},
        {"playbackShortcuts", "shortcuts"},
    };
    auto action = [&](const char *name) {
        QObject *found = window->findChild<QObject *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    };
    auto allEnabled = [&](bool enabled) {
        for (const auto &c : commands) {
            QObject *a = action(c.action);
            if (!a || a->property("enabled").toBool() != enabled)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(allEnabled(false));

    // App's player opens: the items are enabled and their commands reach it.
    QObject player;
    QStringList received;
    qv::MacWindow::attachPlayer([&](const QString &command) { received << command; }, &player);
    ASSERT_TRUE(spinUntilLong([&] { return allEnabled(true); }));
    QStringList expected;
    for (const auto &c : commands) {
        QMetaObject::invokeMethod(action(c.action), "trigger");
        expected << QString::fromLatin1(c.command);
    }
    // The menu's Close closes the player, not the window.
    QMetaObject::invokeMethod(action("close"), "trigger");
    expected << QStringLiteral("close");
    ASSERT_TRUE(spinUntilLong([&] { return received.size() == expected.size(); }));
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(window->isVisible());

    // The player closes: the items are disabled again and Close closes the window.
    qv::MacWindow::detachPlayer(&player);
    ASSERT_TRUE(spinUntilLong([&] { return allEnabled(false); }));
    QMetaObject::invokeMethod(action("playbackMute"), "trigger");
    QMetaObject::invokeMethod(action("close"), "trigger");
    ASSERT_TRUE(spinUntilLong([&] { return finished.count() == 1; }));
    EXPECT_EQ(received, expected);
}

TEST(MainWindow, MenuTitlesCarryTheProgramName)
{
    HostSettings settings;
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QObject *help = host.window()->findChild<QObject *>(QStringLiteral("helpWebsite"));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->property("text").toString(), QGuiApplication::applicationDisplayName() + QStringLiteral(" Help"));

    // Every occurrence, literally and case-sensitively; other texts stay.
    QObject menu;
    QObject item(&menu);
    QObject other(&item);
    item.setProperty("text", QStringLiteral("About APP_NAME (APP_NAME)"));
    other.setProperty("title", QStringLiteral("app_name stays"));
    MainWindow::substituteAppName(QStringLiteral("Quorvane"), &menu);
    EXPECT_EQ(item.property("text").toString(), QStringLiteral("About Quorvane (Quorvane)"));
    EXPECT_EQ(other.property("title").toString(), QStringLiteral("app_name stays"));
}

TEST(MainWindow, PictureInPictureFromWindowedAndBack)
{
    HostSettings settings;
    settings.set(MainWindow::kFrameKey, QVariantList{100.0, 100.0, 1000.0, 700.0});
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    AppEndRecorder app(host);
    app.recordPip(host);
    const QRect pip = WindowFrame::pipFrame(window->geometry(), window->screen()->availableGeometry());

    askHost(host, QStringLiteral("enterPip"), QVariant());
    ASSERT_TRUE(spinUntilLong([&] { return host.pipActive() && window->geometry() == pip; }));
    EXPECT_EQ(window->minimumSize(), QSize(320, 180));
    EXPECT_TRUE(window->flags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    ASSERT_TRUE(spinUntilLong([&] { return app.windowMessages() == QStringList{QStringLiteral("mode true")}; }));

    // In the mode: a second "enterPip" and App's full-screen requests are
    // ignored, moves are not saved, "dragMove" answers without harm.
    askHost(host, QStringLiteral("enterPip"), QVariant());
    askHost(host, QStringLiteral("setFullscreen"), true);
    askHost(host, QStringLiteral("dragMove"), QVariant());
    window->setGeometry(QRect(pip.topLeft() - QPoint(300, 0), pip.size()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.pipActive());
    EXPECT_FALSE(fullScreen(window));
    EXPECT_EQ(WindowFrame::savedFrame(settings.value(MainWindow::kFrameKey), {QRect(0, 0, 1920, 1080)}),
              QRect(100, 100, 1000, 700));

    // Leaving restores exactly the earlier frame and window.
    askHost(host, QStringLiteral("exitPip"), QVariant());
    ASSERT_TRUE(spinUntilLong([&] { return !host.pipActive(); }));
    // The window system applies the frame in its own time.
    EXPECT_TRUE(spinUntilLong([&] { return window->geometry() == QRect(100, 100, 1000, 700); })) << window->geometry().width();
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    EXPECT_FALSE(window->flags().testAnyFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));

    // "exitPip" outside the mode sends nothing.
    const QStringList both{QStringLiteral("mode true"), QStringLiteral("mode false")};
    ASSERT_TRUE(spinUntilLong([&] { return app.windowMessages() == both; }));
    askHost(host, QStringLiteral("exitPip"), QVariant());
    QCoreApplication::processEvents();
    EXPECT_EQ(app.windowMessages(), both);
}

TEST(MainWindow, PictureInPictureFromFullScreenLeavesItFirst)
{
    HostSettings settings;
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    host.requestFullScreenToggle();
    ASSERT_TRUE(fullScreen(window));
    // Let App hear the entry before the recorder takes its end of the channel.
    ASSERT_TRUE(spinUntilLong([&] { return qv::MacWindow::instance()->fullscreen(); }));
    AppEndRecorder app(host);
    app.recordPip(host);

    // The pip channel's "enter" answers true and toggles the mode.
    EXPECT_EQ(askOn(host, QStringLiteral("quorvane/pip"), QStringLiteral("enter"), QVariant()).result, QVariant(true));
    ASSERT_TRUE(spinUntilLong([&] { return host.pipActive(); }));
    EXPECT_FALSE(fullScreen(window));
    const QStringList expected{QStringLiteral("fullscreen false"), QStringLiteral("fullscreen false"),
                               QStringLiteral("mode true")};
    ASSERT_TRUE(spinUntilLong([&] { return app.windowMessages().size() >= 3; }));
    EXPECT_EQ(app.windowMessages(), expected);
    EXPECT_EQ(settings.value(MainWindow::kFullScreenKey).toString(), QStringLiteral("false"));

    EXPECT_TRUE(askOn(host, QStringLiteral("quorvane/pip"), QStringLiteral("enter"), QVariant()).isSuccess());
    ASSERT_TRUE(spinUntilLong([&] { return !host.pipActive(); }));

    const MethodResponse playing = askOn(host, QStringLiteral("quorvane/pip"), QStringLiteral("setPlaying"),
                                         QVariantMap{{QStringLiteral("playing"), true}});
    EXPECT_TRUE(playing.isSuccess());
    EXPECT_FALSE(playing.result.isValid());
    EXPECT_TRUE(askOn(host, QStringLiteral("quorvane/pip"), QStringLiteral("other"), QVariant()).isNotImplemented());

    // With the window gone every call is answered "no_window".
    delete window;
    const MethodResponse gone = askOn(host, QStringLiteral("quorvane/pip"), QStringLiteral("enter"), QVariant());
    EXPECT_TRUE(gone.isError());
    EXPECT_EQ(gone.errorCode, QStringLiteral("no_window"));
}

TEST(MainWindow, ARequestWithoutATransitionHoldsTheToggleForTwoSeconds)
{
    VirtualHostTimers timers;
    HostSettings settings;
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();

    // In picture-in-picture the toggle is taken but does nothing, so no
    // transition follows and only time releases the guard.
    host.enterDesktopPip();
    ASSERT_TRUE(host.pipActive());
    host.requestFullScreenToggle();
    host.exitDesktopPip(true, false);
    ASSERT_FALSE(host.pipActive());
    EXPECT_FALSE(fullScreen(window));

    timers.advance(500);
    host.requestFullScreenToggle();
    EXPECT_FALSE(fullScreen(window));
    timers.advance(1499);
    host.requestFullScreenToggle();
    EXPECT_FALSE(fullScreen(window));
    timers.advance(1);
    host.requestFullScreenToggle();
    EXPECT_TRUE(fullScreen(window));
}

TEST(MainWindow, FloatingWindowFollowsThePointerWhereTheSystemWillNotMoveIt)
{
    // Xvfb runs no window manager: the system move is declined and the host
    // moves the window itself.
    HostSettings settings;
    settings.set(MainWindow::kFrameKey, QVariantList{100.0, 100.0, 1000.0, 700.0});
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    host.enterDesktopPip();
    const QRect pip = WindowFrame::pipFrame(QRect(100, 100, 1000, 700), window->screen()->availableGeometry());
    ASSERT_TRUE(spinUntilLong([&] { return window->geometry() == pip; }));

    const QPoint grab(240, 130);
    const QPoint start = window->mapToGlobal(grab);
    // Moves the pointer to `global` (screen coordinates) over the window.
    auto pointerTo = [&](const QPoint &global) { QTest::mouseMove(window, global - window->position()); };
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grab);
    askHost(host, QStringLiteral("dragMove"), QVariant());
    QCoreApplication::processEvents();

    pointerTo(start + QPoint(-200, 50));
    ASSERT_TRUE(spinUntilLong([&] { return window->position() == pip.topLeft() + QPoint(-200, 50); }));
    QCoreApplication::processEvents();
    pointerTo(start + QPoint(-420, 300));
    ASSERT_TRUE(spinUntilLong([&] { return window->position() == pip.topLeft() + QPoint(-420, 300); }));
    EXPECT_EQ(window->size(), pip.size());

    // Release ends it: the pointer moves on, the window stays.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(-420, 300) - window->position());
    const QPoint dropped = window->position();
    pointerTo(start + QPoint(-100, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->position(), dropped);

    // Without a held button "dragMove" moves nothing.
    askHost(host, QStringLiteral("dragMove"), QVariant());
    pointerTo(start + QPoint(-50, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->position(), dropped);

    // Leaving the mode ends a drag under way.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grab);
    askHost(host, QStringLiteral("dragMove"), QVariant());
    askHost(host, QStringLiteral("exitPip"), QVariant());
    ASSERT_TRUE(spinUntilLong([&] { return !host.pipActive() && window->geometry() == QRect(100, 100, 1000, 700); }));
    pointerTo(window->mapToGlobal(grab) + QPoint(60, 60));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->geometry(), QRect(100, 100, 1000, 700));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grab);
}

TEST(MainWindow, FloatingWindowSettlesAtSixteenByNine)
{
    const struct {
        QRect frame;
        QRect settled;
    } shapes[] = {
        {QRect(1000, 24, 640, 300), QRect(1000, 24, 640, 360)},
        {QRect(1000, 24, 700, 500), QRect(1000, 24, 700, 394)},
        // Never below 320 x 180; the top right corner stays.
        {QRect(1000, 24, 200, 100), QRect(880, 24, 320, 180)},
    };
    for (const auto &shape : shapes)
        EXPECT_EQ(ShapeKeeper::settledFrame(shape.frame), shape.settled) << shape.frame.width();

    VirtualHostTimers timers;
    HostSettings settings;
    settings.set(MainWindow::kFrameKey, QVariantList{100.0, 100.0, 1000.0, 700.0});
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    host.enterDesktopPip();
    ASSERT_TRUE(host.pipActive());

    // Waits until the window system has reported the new size (the root
    // item follows the reports, the window's own size does not wait for them).
    auto resizeTo = [&](const QRect &frame) {
        window->setGeometry(frame);
        return spinUntilLong([&] { return window->contentItem()->size() == QSizeF(frame.size()); });
    };
    ASSERT_TRUE(resizeTo(QRect(1000, 24, 640, 300)));
    timers.advance(100);
    // Still resizing: the wait starts again.
    ASSERT_TRUE(resizeTo(QRect(1000, 24, 700, 500)));
    timers.advance(149);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->geometry(), QRect(1000, 24, 700, 500));
    timers.advance(1);
    ASSERT_TRUE(spinUntilLong([&] { return window->geometry() == QRect(1000, 24, 700, 394); }));

    // Outside the mode the window keeps the shape it is given.
    host.exitDesktopPip(true, false);
    ASSERT_FALSE(host.pipActive());
    ASSERT_TRUE(resizeTo(QRect(100, 100, 1000, 650)));
    timers.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->geometry(), QRect(100, 100, 1000, 650));
}

TEST(MainWindow, MenuBarIsDrawnAboveApp)
{
    HostSettings settings;
    settings.set(MainWindow::kFrameKey, QVariantList{100.0, 100.0, 1000.0, 700.0});
    // A windowed launch: a first launch goes full screen, without the bar.
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    auto *menuBar = window->findChild<QQuickItem *>(QStringLiteral("menuBar"));
    auto *area = window->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(menuBar && area);
    ASSERT_TRUE(spinUntilLong([&] { return menuBar->isVisible() && menuBar->height() > 0; }));
    // App's area starts below the bar.
    EXPECT_GE(area->mapToScene(QPointF(0, 0)).y(), menuBar->height());

    const QDir dir(QStringLiteral(QV_BIN_DIR "/../screenshots"));
    QDir().mkpath(dir.path());
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir.absoluteFilePath(QStringLiteral("host-menu-bar.png"))));
    // The bar's titles are drawn: its strip is not one flat colour.
    const int barBottom = int(menuBar->height() * shot.devicePixelRatio());
    QSet<QRgb> colours;
    for (int y = 0; y < barBottom; ++y)
        for (int x = 0; x < qMin(shot.width(), 400); ++x)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 4) << "the menu titles are drawn";
}

// A view App marks to load in the background is made between the window's
// frames, not at once while the frame it would hold up waits.
TEST(MainWindow, AsynchronousViewsAreMadeBetweenFrames)
{
    HostSettings settings;
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQmlComponent component(host.qmlEngine());
    component.setData("import QtQuick\n"
                      "Loader { asynchronous: true; sourceComponent: Component { Item { objectName: \"later\" } } }\n",
                      QUrl(QStringLiteral("qrc:/host-test/Later.qml")));
    std::unique_ptr<QObject> loader(component.create());
    ASSERT_TRUE(loader) << component.errorString().toStdString();
    const auto status = [&] { return loader->property("status").toInt(); };
    constexpr int kLoading = 2, kReady = 1;
    EXPECT_EQ(status(), kLoading);
    EXPECT_TRUE(spinUntilLong([&] { return status() == kReady; }));
    EXPECT_TRUE(loader->property("item").value<QObject *>());
}

TEST(MainWindow, MenuBarHiddenInFullScreenAndFloatingWhileItsShortcutsAct)
{
    HostSettings settings;
    settings.set(MainWindow::kFrameKey, QVariantList{100.0, 100.0, 1000.0, 700.0});
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    auto *menuBar = window->findChild<QQuickItem *>(QStringLiteral("menuBar"));
    ASSERT_TRUE(menuBar);
    EXPECT_TRUE(menuBar->isVisible());

    QObject player;
    QStringList received;
    qv::MacWindow::attachPlayer([&](const QString &command) { received << command; }, &player);
    QObject *close = window->findChild<QObject *>(QStringLiteral("close"));
    ASSERT_TRUE(close);
    ASSERT_TRUE(spinUntilLong([&] { return window->property("playerOpen").toBool(); }));

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *command;
    } keys[] = {
        {Qt::Key_Space, Qt::ControlModifier, "playPause"},
        // A minute, as the player's own keys jump.
        {Qt::Key_Left, Qt::ControlModifier, "jumpBack"},
        {Qt::Key_Right, Qt::ControlModifier, "jumpForward"},
        {Qt::Key_Up, Qt::ControlModifier, "volumeUp"},
        {Qt::Key_W, Qt::ControlModifier, "close"},
    };
    // The menu's actions answer a shortcut at once, within the press.
    QSignalSpy playback(window, SIGNAL(playbackRequested(QString)));
    QSignalSpy closing(window, SIGNAL(closeRequested()));
    // Windows of tests running beside this one on the shared display can take
    // the keyboard focus at any moment, even in the middle of a press (the
    // focus change queued by the display is handled as the press is): such a
    // press finds no focus window and no shortcut. Take the focus back and
    // press again. A press that kept the focus and still acted on nothing is
    // the fault this test is for.
    auto takeFocus = [&] {
        return spinUntilLong([&] {
            if (QGuiApplication::focusWindow() != window)
                window->requestActivate();
            return QGuiApplication::focusWindow() == window;
        });
    };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (!takeFocus())
                return false;
            const qsizetype before = playback.size() + closing.size();
            QTest::keyClick(window, key, modifiers);
            if (playback.size() + closing.size() > before)
                return true;
            if (QGuiApplication::focusWindow() == window)
                return false;
        }
        return false;
    };
    auto pressAll = [&]() -> QStringList {
        received.clear();
        QStringList expected;
        for (const auto &k : keys) {
            EXPECT_TRUE(press(k.key, k.modifiers)) << k.command;
            expected << QString::fromLatin1(k.command);
        }
        EXPECT_TRUE(spinUntilLong([&] { return received.size() >= expected.size(); }));
        QCoreApplication::processEvents();
        return expected;
    };

    host.requestFullScreenToggle();
    ASSERT_TRUE(fullScreen(window));
    ASSERT_TRUE(spinUntilLong([&] { return !menuBar->isVisible(); }));
    QStringList expected = pressAll();
    EXPECT_EQ(received, expected);

    host.toggleFullScreen();
    ASSERT_FALSE(fullScreen(window));
    ASSERT_TRUE(spinUntilLong([&] { return menuBar->isVisible(); }));

    host.enterDesktopPip();
    ASSERT_TRUE(host.pipActive());
    ASSERT_TRUE(spinUntilLong([&] { return !menuBar->isVisible(); }));
    expected = pressAll();
    EXPECT_EQ(received, expected);
    // The window is App's alone: no bar above its content.
    EXPECT_EQ(window->contentItem()->height(), window->height());

    host.exitDesktopPip(true, false);
    ASSERT_TRUE(spinUntilLong([&] { return menuBar->isVisible(); }));
    qv::MacWindow::detachPlayer(&player);
}

TEST(SingleInstanceHandOver, AnswersWhileTheWindowThreadIsBusy)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    SingleInstance running(runtime.path());
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    int reopens = 0;
    QObject::connect(&running, &SingleInstance::reopenRequested, [&reopens] { ++reopens; });
    // The later start blocks this thread, the running client's window
    // thread, for as long as it waits: the answer cannot come from here.
    SingleInstance later(runtime.path());
    EXPECT_EQ(later.claim(), SingleInstance::Claim::HandedOver);
    EXPECT_EQ(reopens, 0);
    EXPECT_TRUE(spinUntil([&] { return reopens == 1; }));
}

TEST(MainWindow, ASecondStartHandsOverToTheRunningClient)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    SingleInstance instance(runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::First);
    // Only this user may reach the socket.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFileInfo(instance.socketPath()).permissions() & others);

    HostSettings settings;
    settings.set(MainWindow::kFrameKey, QVariantList{100.0, 100.0, 1000.0, 700.0});
    settings.set(MainWindow::kFullScreenKey, false);
    MainWindow host;
    QObject::connect(&instance, &SingleInstance::reopenRequested, &host, &MainWindow::reopen);
    ASSERT_TRUE(startHost(host));
    QQuickWindow *window = host.window();
    AppEndRecorder app(host);
    app.recordPip(host);

    // Starts the program again for this user; it must end by itself.
    auto startAgain = [&] {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(QV_BIN_DIR "/quorvane"), {});
        EXPECT_TRUE(second.waitForStarted());
        EXPECT_TRUE(spinUntilLong([&] { return second.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    };

    // Floating: back to the earlier frame, "mode" false, then full screen.
    host.enterDesktopPip();
    ASSERT_TRUE(host.pipActive());
    startAgain();
    ASSERT_TRUE(spinUntilLong([&] { return fullScreen(window) && app.windowMessages().size() >= 4; }));
    EXPECT_FALSE(host.pipActive());
    EXPECT_EQ(window->geometry(), QRect(100, 100, 1000, 700));
    const QStringList toFullScreen{QStringLiteral("mode true"), QStringLiteral("mode false"),
                                   QStringLiteral("fullscreen true"), QStringLiteral("fullscreen true")};
    EXPECT_EQ(app.windowMessages(), toFullScreen);

    // In full screen: nothing changes.
    startAgain();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fullScreen(window));
    EXPECT_EQ(app.windowMessages(), toFullScreen);

    // Windowed: full screen is asked for.
    host.toggleFullScreen();
    ASSERT_FALSE(fullScreen(window));
    startAgain();
    ASSERT_TRUE(spinUntilLong([&] { return fullScreen(window) && app.windowMessages().size() >= 8; }));
    EXPECT_EQ(app.windowMessages().mid(4),
              (QStringList{QStringLiteral("fullscreen false"), QStringLiteral("fullscreen false"),
                           QStringLiteral("fullscreen true"), QStringLiteral("fullscreen true")}));
}
