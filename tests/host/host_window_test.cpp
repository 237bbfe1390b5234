/*
 * Runs the host's window channel, its main window and its help links against real windows and
 * fixed tables of cases. In the channel tests a MessengerLink joins an app end to a host end: a
 * HostWindowChannel sits on the host end, and the test plays App on the other. Answers come back
 * through the event loop, so a call is followed by a wait that keeps the loop turning. The
 * MainWindow tests start the host itself, one with the real App library and one with a path that
 * does not exist. Settings paths and the log sink are shared by the whole process, so the test
 * that changes them points them at its own data first.
 */
#include "binary_messenger.h"
#include "help_links.h"
#include "host_window_channel.h"
#include "main_window.h"
#include "method_channel.h"

#include "app_context.h"
#include "mac_window.h"
#include "core/utils/log.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQuickControls2/QQuickStyle>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include "test_support.h"

#include <optional>

using qv::MethodCall;
using qv::MethodChannel;
using qv::MethodResponse;

using qvtest::spinUntil;

namespace {

// Both ends must use the same channel name, or a call never reaches the handler.
const QString kHostTestWindow = QStringLiteral("quorvane/window");

// Turns an asynchronous call into a plain return value by spinning until the callback has filled
// the local. If no answer comes, the failure is recorded and an error response is returned, so
// callers never read an empty optional.
MethodResponse ask(qv::BinaryMessenger *appEnd, const QString &method)
{
    std::optional<MethodResponse> answer;
    MethodChannel(kHostTestWindow, appEnd).invokeMethod(method, {}, [&](const MethodResponse &r) { answer = r; });
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
    return answer.value_or(MethodResponse::error(QStringLiteral("no answer")));
}

} // namespace

TEST(HostWindowChannel, AnswersIsFullscreenFromTheRealWindow)
{
    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));

    // Declared before the channel so that the link outlives it; the channel uses the link's host
    // end.
    qv::MessengerLink link;
    HostWindowChannel channel(&window, link.host());

    MethodResponse r = ask(link.app(), QStringLiteral("isFullscreen"));
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.result, QVariant(false));

    window.showFullScreen();
    // The window system changes the state some time after the request, so the channel is asked
    // only once the window reports it. The states are flags, hence the bit test.
    ASSERT_TRUE(spinUntil([&] { return bool(window.windowStates() & Qt::WindowFullScreen); }));
    r = ask(link.app(), QStringLiteral("isFullscreen"));
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.result, QVariant(true));

    window.showNormal();
    ASSERT_TRUE(spinUntil([&] { return !(window.windowStates() & Qt::WindowFullScreen); }));
    EXPECT_EQ(ask(link.app(), QStringLiteral("isFullscreen")).result, QVariant(false));

    // Names outside the channel's table, in any other spelling too.
    for (const char *method : {"somethingElse", "isfullscreen", "enter", ""})
        EXPECT_TRUE(ask(link.app(), QString::fromLatin1(method)).isNotImplemented()) << method;
}

// Covers two kinds of call: setPlayerOpen, whose flag must be in place by the time the answer
// arrives, and the window effects, which must answer before they act.
TEST(HostWindowChannel, KeepsThePlayerFlagAndDefersWindowEffects)
{
    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));

    qv::MessengerLink link;
    HostWindowChannel channel(&window, link.host());
    EXPECT_FALSE(channel.playerOpen());

    // The rows run against one channel, so their order counts. The third sets the flag to true
    // again, so that the text "true" after it has to turn it off rather than find it off already.
    const struct {
        QVariant argument;
        bool open;
    } playerCases[] = {
        {QVariant(true), true},
        {QVariant(false), false},
        {QVariant(true), true},
        {QVariant(QStringLiteral("true")), false}, // not a boolean reads as false
        {QVariant(1), false},
    };
    MethodChannel app(kHostTestWindow, link.app());
    for (const auto &c : playerCases) {
        std::optional<MethodResponse> answer;
        app.invokeMethod(QStringLiteral("setPlayerOpen"), c.argument, [&](const MethodResponse &r) { answer = r; });
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(answer->isSuccess());
        // Success with an invalid QVariant is how a null answer looks here.
        EXPECT_FALSE(answer->result.isValid());
        // The flag is set before the answer arrives.
        EXPECT_EQ(channel.playerOpen(), c.open) << c.argument.toString().toStdString();
    }

    // The window effects answer first and act afterwards.
    QList<QString> order;
    // Stays empty unless the full screen handler runs, which tells "not called" from "called with
    // false".
    std::optional<bool> wanted;
    // The handlers only record what reached them, in the same list as the answers, so the order of
    // the two can be compared.
    channel.setFullscreenHandler([&](bool on) {
        order << QStringLiteral("fullscreen effect");
        wanted = on;
    });
    channel.setDragMoveHandler([&] { order << QStringLiteral("drag effect"); });
    channel.setEnterPipHandler([&] { order << QStringLiteral("enter effect"); });
    channel.setExitPipHandler([&] { order << QStringLiteral("exit effect"); });
    // A setFullscreen argument that is not a boolean still runs the effect, with false. The
    // nullopt rows check that the other methods leave the full screen handler alone.
    const struct {
        const char *method;
        QVariant argument;
        const char *effect;
        std::optional<bool> wanted;
    } deferred[] = {
        {"setFullscreen", QVariant(true), "fullscreen effect", true},
        {"setFullscreen", QVariant(QStringLiteral("yes")), "fullscreen effect", false},
        {"dragMove", QVariant(), "drag effect", std::nullopt},
        {"enterPip", QVariant(), "enter effect", std::nullopt},
        {"exitPip", QVariant(), "exit effect", std::nullopt},
    };
    for (const auto &c : deferred) {
        // The records are shared by all rows, so each row starts with them empty.
        order.clear();
        wanted.reset();
        app.invokeMethod(QString::fromLatin1(c.method), c.argument, [&](const MethodResponse &r) {
            order << (r.isSuccess() && !r.result.isValid() ? QStringLiteral("null answer") : QStringLiteral("other"));
        });
        // Waiting for two entries gives the deferred effect time to run after the answer. An
        // effect that ran first would leave the same two entries the other way round, and the
        // comparison below would fail.
        ASSERT_TRUE(spinUntil([&] { return order.size() == 2; })) << c.method;
        EXPECT_EQ(order, (QList<QString>{QStringLiteral("null answer"), QString::fromLatin1(c.effect)})) << c.method;
        EXPECT_EQ(wanted, c.wanted) << c.method;
    }

    // "activate" brings the window forward and answers null.
    const MethodResponse activated = ask(link.app(), QStringLiteral("activate"));
    EXPECT_TRUE(activated.isSuccess());
    EXPECT_FALSE(activated.result.isValid());
    EXPECT_TRUE(window.isVisible());
}

// Here the call goes the other way: the host asks and the app end answers. willCloseAnswered shows
// that the reply made it back.
TEST(HostWindowChannel, SendsWillCloseWhenTheWindowCloses)
{
    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));

    qv::MessengerLink link;
    HostWindowChannel channel(&window, link.host());
    QList<MethodCall> appSaw;
    // The MethodChannel is a temporary, gone after this statement, so the handler has to stay
    // registered without it.
    MethodChannel(kHostTestWindow, link.app()).setMethodCallHandler([&](const MethodCall &c, const MethodChannel::Result &reply) {
        appSaw << c;
        reply(MethodResponse::success());
    });
    QSignalSpy answered(&channel, &HostWindowChannel::willCloseAnswered);

    window.close();
    // wait() counts only signals emitted while it runs, so the answer has to arrive after close()
    // has returned.
    ASSERT_TRUE(answered.wait(10000));
    ASSERT_EQ(appSaw.size(), 1);
    EXPECT_EQ(appSaw[0].method, QStringLiteral("willClose"));
    EXPECT_FALSE(appSaw[0].arguments.isValid());
}

TEST(MainWindow, DefaultFrameFitsTheScreen)
{
    // The frame is at most 1440 by 900, cut to the available area and centred in it. For the
    // second row x is (2560 - 1440) / 2 = 560 and y is 25 + (1414 - 900) / 2 = 282. In the fourth
    // only the width is cut: x is 0 and y is (1000 - 900) / 2 = 50. An empty area gives the full
    // size at the origin.
    const struct {
        QRect available;
        QRect expected;
    } cases[] = {
        {QRect(0, 23, 1280, 777), QRect(0, 23, 1280, 777)},
        {QRect(0, 25, 2560, 1414), QRect(560, 282, 1440, 900)},
        {QRect(1920, 0, 1920, 1080), QRect(2160, 90, 1440, 900)},
        {QRect(0, 0, 800, 1000), QRect(0, 50, 800, 900)},
        {QRect(), QRect(0, 0, 1440, 900)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainWindow::defaultFrame(c.available), c.expected) << c.available.width();
}

TEST(MainWindow, LoadsAppIntoTheWindow)
{
    QStringList lines;
    qv::setLogSink([&](const QString &line) { lines << line; });

    // A later launch that ended windowed: the window opens at the default frame.
    QTemporaryDir settingsDir;
    // QSettings objects that already exist keep their path, so this comes before settings() is
    // used below.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // Without a stored value the launch would go full screen, and the size check further down
    // would not hold.
    MainWindow::settings()->setValue(MainWindow::kFullScreenKey, false);

    MainWindow host;
    QSignalSpy finished(&host, &MainWindow::finished);
    ASSERT_TRUE(host.start(QStringLiteral(QV_BIN_DIR "/libApp.so"))) << host.errorString().toStdString();
    QQuickWindow *window = host.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(spinUntil([&] { return window->isExposed(); }));

    // The root view arrives once the launch work has settled.
    QQuickItem *root = nullptr;
    // The assignment inside the condition is intended: it keeps the item found by the last pass
    // for the checks that follow.
    ASSERT_TRUE(spinUntil([&] { return (root = window->findChild<QQuickItem *>(QStringLiteral("quorvaneApp"))); }));
    EXPECT_EQ(window->title(), QStringLiteral("Quorvane"));
    // App chose the controls' style before the host's window imported them.
    EXPECT_EQ(QQuickStyle::name(), QStringLiteral("QuorvaneStyle"));
    EXPECT_EQ(window->color(), QColor(0x0e, 0x0e, 0x0d));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    const QRect available = window->screen()->availableGeometry();
    // The same limits as the default frame: 1440 by 900, or less where the screen offers less.
    EXPECT_EQ(window->size(), QSize(qMin(1440, available.width()), qMin(900, available.height())));

    // App's root view fills the area under the menu bar.
    ASSERT_TRUE(spinUntil([&] { return root->width() == window->width(); }));
    EXPECT_GT(root->height(), 0);
    EXPECT_LT(root->height(), window->height()); // the menu bar takes the top
    // With the root shorter than the window, a lower edge at the window's height means that the
    // free strip is at the top: a root 870 high in a window of 900 starts at 30.
    EXPECT_EQ(root->mapToScene(QPointF(0, root->height())).y(), window->height());

    // The context handed to App is the host's.
    EXPECT_EQ(qv::AppContext::window(), window);
    EXPECT_EQ(qv::AppContext::qmlEngine(), host.qmlEngine());
    EXPECT_EQ(qv::AppContext::messenger(), host.messengers()->app());

    // App's window channel asks the host, which answers from the real window.
    window->showFullScreen();
    ASSERT_TRUE(spinUntil([&] { return window->windowStates() & Qt::WindowFullScreen; }));
    std::optional<bool> answer;
    // A coroutine lambda reaches its captures through the lambda object, so it is kept in a named
    // variable that outlives the wait. A temporary would be gone when the coroutine resumes.
    auto ask = [&]() -> QCoro::Task<> { answer = co_await qv::MacWindow::isFullscreen(); };
    auto asking = ask();
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(qv::MacWindow::instance()->fullscreen());

    // Closing the window tells App and then lets the program end.
    window->close();
    ASSERT_TRUE(finished.wait(10000));
    // The sink refers to the local list, so it is removed before the list goes; the host,
    // destroyed after this line, may still log.
    qv::setLogSink(nullptr);
}

// A library that cannot be found must make start() return false and leave a readable reason, not
// end the program.
TEST(MainWindow, ReportsAMissingApp)
{
    MainWindow host;
    EXPECT_FALSE(host.start(QStringLiteral("/nonexistent/libApp.so")));
    EXPECT_TRUE(host.errorString().contains(QStringLiteral("not found"))) << host.errorString().toStdString();
}

TEST(HelpLinks, PagesOfTheSite)
{
    // Only the scheme, host and port of the origin are kept: the port 8787 stays, while
    // "/ignored/path?x=1" is dropped. "help" is the site's root and the other known pages are
    // paths below it. An unknown page, or an origin that is not a web address, gives an empty URL,
    // which reads as an empty string in the comparison.
    const struct {
        const char *page;
        const char *origin;
        const char *expected;
    } cases[] = {
        {"help", "https://example.org", "https://example.org/"},
        {"privacy", "https://example.org", "https://example.org/privacy"},
        {"terms", "http://127.0.0.1:8787", "http://127.0.0.1:8787/terms"},
        {"terms", "https://example.org/ignored/path?x=1", "https://example.org/terms"},
        {"other", "https://example.org", ""},
        {"help", "file:///etc/passwd", ""},
        {"help", "javascript:alert(1)", ""},
        {"help", "not a url", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HelpLinks::urlFor(QString::fromLatin1(c.page), QString::fromLatin1(c.origin)).toString(),
                  QString::fromLatin1(c.expected))
            << c.page << " " << c.origin;
    }
}
