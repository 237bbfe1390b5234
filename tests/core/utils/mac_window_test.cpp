// MacWindow over the real engine channel, with a host double on the host's
// end of the messenger.
#include "app_context.h"
#include "binary_messenger.h"
#include "mac_window.h"
#include "method_channel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtTest/QSignalSpy>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Runs the event loop until cond holds, or returns false after capMs. The condition is tested
// before the deadline, so one that already holds succeeds even with a cap of 0.
bool macSpinUntil(const std::function<bool()> &cond, int capMs = 5000)
{
    QDeadlineTimer deadline(capMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets every message already sent arrive (delivery is asynchronous).
void flushChannel()
{
    // Handling one message can post another, such as its reply, so a single pass may not settle an
    // exchange. A fixed number of passes also ends when nothing arrives, which lets a test show
    // that nothing was sent.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Joins the two ends of one link: AppContext gets the app's end for MacWindow to use, and `host`
// sits on the other end, recording each call before answering it.
class MacWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppContext::setMessenger(link.app());
        host.setMethodCallHandler([this](const MethodCall &call, const MethodChannel::Result &reply) {
            received << call;
            // hostFullscreen is read when the call arrives, so a test can set it any time before
            // MacWindow asks. Other methods get an empty success.
            if (call.method == QLatin1String("isFullscreen"))
                reply(MethodResponse::success(hostFullscreen));
            else
                reply(MethodResponse::success());
        });
    }
    void TearDown() override
    {
        // MacWindow's state outlives a single test, and its listeners and player callbacks capture
        // test locals, so they must not reach the next test. It is reset while the context still
        // has its messenger.
        MacWindow::resetForTest();
        AppContext::reset();
    }

    // With an empty `only` every recorded method is listed, in order of arrival.
    QStringList methods(const QString &only = {}) const
    {
        QStringList out;
        for (const MethodCall &c : received)
            if (only.isEmpty() || c.method == only)
                out << c.method;
        return out;
    }
    // A call from the host to App, answered.
    MethodResponse hostCalls(const QString &method, const QVariant &argument = {})
    {
        // Runs the event loop until the answer is in, so App's handler has replied by the time
        // this returns.
        return QCoro::waitFor(host.invoke(method, argument));
    }

    MessengerLink link;
    // Declared after `link` because it is built from the link's host end, and so it is also
    // destroyed before it.
    MethodChannel host{MacWindow::kChannel, link.host()};
    QList<MethodCall> received;
    bool hostFullscreen = false;
};

} // namespace

TEST_F(MacWindowTest, FirstReadOfFullscreenAsksTheHostOnce)
{
    hostFullscreen = true;
    QSignalSpy changed(MacWindow::instance(), &MacWindow::fullscreenChanged);
    // The read gives the stored value without waiting; the host's answer comes later through the
    // event loop.
    EXPECT_FALSE(MacWindow::instance()->fullscreen()); // not answered yet
    ASSERT_TRUE(macSpinUntil([] { return MacWindow::instance()->fullscreen(); }));
    // A second read must not ask again; the flush gives a stray question time to show up in
    // `received`.
    MacWindow::instance()->fullscreen();
    flushChannel();
    EXPECT_EQ(methods(), QStringList{QStringLiteral("isFullscreen")});
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MacWindowTest, FullscreenFromTheHostNotifiesOnlyOnChange)
{
    // Gets the first question and its answer out of the way before the spy is attached, so the spy
    // counts only what the host sends below.
    MacWindow::instance()->fullscreen();
    flushChannel();
    QSignalSpy changed(MacWindow::instance(), &MacWindow::fullscreenChanged);
    // `notices` is a running total. QVariant would convert the text "yes" to true, so the expected
    // false shows that only a real bool counts.
    const struct {
        QVariant argument;
        bool state;
        int notices;
    } steps[] = {
        {true, true, 1},
        {true, true, 1},       // same value again: no notice
        {QVariant(), false, 2}, // absent counts as false
        {QStringLiteral("yes"), false, 2},
        {false, false, 2},
    };
    for (const auto &step : steps) {
        const MethodResponse answer = hostCalls(QStringLiteral("fullscreen"), step.argument);
        EXPECT_TRUE(answer.isSuccess());
        EXPECT_FALSE(answer.result.isValid());
        EXPECT_EQ(MacWindow::instance()->fullscreen(), step.state);
        EXPECT_EQ(changed.count(), step.notices);
    }
}

TEST_F(MacWindowTest, PlayerCommandsReachOnlyTheAttachedPlayer)
{
    QObject playerA, playerB;
    QStringList toA, toB;
    hostCalls(QStringLiteral("player"), QStringLiteral("playPause")); // nobody attached: nothing

    MacWindow::attachPlayer([&toB](const QString &c) { toB << c; }, &playerB);
    MacWindow::attachPlayer([&toA](const QString &c) { toA << c; }, &playerA); // replaces B
    // A player that closes after its successor has attached must not cut the successor off; the
    // owner object tells the two apart.
    MacWindow::detachPlayer(&playerB); // not the attached one: nothing
    hostCalls(QStringLiteral("player"), QStringLiteral("seekBack"));
    hostCalls(QStringLiteral("player"), QVariant()); // no command: nothing
    MacWindow::detachPlayer(&playerA);
    hostCalls(QStringLiteral("player"), QStringLiteral("mute"));
    flushChannel();

    EXPECT_EQ(toA, QStringList{QStringLiteral("seekBack")});
    EXPECT_TRUE(toB.isEmpty());
    QList<QVariant> playerOpen;
    for (const MethodCall &c : received)
        if (c.method == QLatin1String("setPlayerOpen"))
            playerOpen << c.arguments;
    // One true for each attach, the replacing one included, and one false for detaching A. The
    // detach of B, already replaced, sends nothing.
    EXPECT_EQ(playerOpen, (QList<QVariant>{true, true, false}));
}

TEST_F(MacWindowTest, WillCloseRunsEveryListenerInOrder)
{
    QStringList ran;
    MacWindow::addWillCloseListener([&] { ran << QStringLiteral("spool"); });
    // Captured by reference because the id exists only once addWillCloseListener has returned; the
    // listener reads it later, when it runs.
    MacWindow::ListenerId self = 0;
    self = MacWindow::addWillCloseListener([&] {
        ran << QStringLiteral("once");
        MacWindow::removeWillCloseListener(self);
        // Added during the notice: runs from the next one on.
        MacWindow::addWillCloseListener([&] { ran << QStringLiteral("late"); });
    });
    // An exception from one listener must neither keep the later ones from running nor turn the
    // answer to the host into a failure.
    MacWindow::addWillCloseListener([&] { throw std::runtime_error("broken listener"); });
    MacWindow::addWillCloseListener([&] { ran << QStringLiteral("player"); });

    EXPECT_TRUE(hostCalls(QStringLiteral("willClose")).isSuccess());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("spool"), QStringLiteral("once"), QStringLiteral("player")}));
    ran.clear();
    hostCalls(QStringLiteral("willClose"));
    // "once" has removed itself, so "late" is not added a second time and runs last, in the order
    // of registration.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("spool"), QStringLiteral("player"), QStringLiteral("late")}));
}

TEST_F(MacWindowTest, CallsToTheHostCarryTheirArguments)
{
    QCoro::waitFor(MacWindow::setFullscreen(true));
    QCoro::waitFor(MacWindow::enterPip());
    QCoro::waitFor(MacWindow::exitPip());
    QCoro::waitFor(MacWindow::dragMove());
    QCoro::waitFor(MacWindow::activate());
    QCoro::waitFor(MacWindow::setFullscreen(false));
    // isFullscreen heads the list although the test never calls it: MacWindow sends that question
    // itself on first use. The arguments of setFullscreen(true) are therefore at index 1.
    EXPECT_EQ(methods(), (QStringList{QStringLiteral("isFullscreen"), QStringLiteral("setFullscreen"), QStringLiteral("enterPip"),
                                      QStringLiteral("exitPip"), QStringLiteral("dragMove"), QStringLiteral("activate"),
                                      QStringLiteral("setFullscreen")}));
    EXPECT_EQ(received.at(1).arguments, QVariant(true));
    EXPECT_FALSE(received.at(2).arguments.isValid());
    EXPECT_EQ(received.last().arguments, QVariant(false));
}

TEST_F(MacWindowTest, AHostThatFailsLeavesTheClientWorking)
{
    // Replaces the recording handler from SetUp, so `received` stays empty in this test.
    host.setMethodCallHandler([](const MethodCall &call, const MethodChannel::Result &reply) {
        reply(call.method == QLatin1String("isFullscreen") ? MethodResponse::error(QStringLiteral("gone"))
                                                           : MethodResponse::notImplemented());
    });
    hostCalls(QStringLiteral("fullscreen"), true); // App's handler is not installed yet: not implemented
    // Besides the failed answer, this first use puts App's handler in place, which is why the same
    // host call gets through on the next line.
    EXPECT_TRUE(QCoro::waitFor(MacWindow::isFullscreen()) == false);
    hostCalls(QStringLiteral("fullscreen"), true);
    EXPECT_TRUE(MacWindow::instance()->fullscreen());
    EXPECT_FALSE(QCoro::waitFor(MacWindow::isFullscreen())); // an error answer: false, state kept
    EXPECT_TRUE(MacWindow::instance()->fullscreen());
    QCoro::waitFor(MacWindow::enterPip());

    // The calls below must still complete, since waitFor would otherwise never return.
    host.setMethodCallHandler(nullptr); // no host side at all
    EXPECT_FALSE(QCoro::waitFor(MacWindow::isFullscreen()));
    QCoro::waitFor(MacWindow::dragMove());
}
