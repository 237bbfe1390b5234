// The buffer readout on the virtual clock with scripted snapshots and speeds:
// what it shows and when, which speed answers count; its card drawn under
// Xvfb; and once against real libmpv reading throttled media from the test
// service.
#include "player_test_support.h"
#include "../shell/shell_test_support.h"

#include "buffer_hud_state.h"
#include "shared_result.h"
#include "test_service.h"
#include "virtual_clock.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <iostream>

namespace qv::buffer_hud_test {
using namespace qvtest;

namespace {

// A readout fed by the test: the snapshot it reads, and speed answers the
// test settles one by one.
struct ScriptedHud {
    BufferHudState hud;
    // The source below returns this by value at each sample, so set() takes effect from the next
    // sample on.
    BufferSnapshot snapshot;
    // Each entry shares its result with the coroutine waiting on it, so resolving the entry here
    // lets that ask finish.
    QList<SharedResult<std::optional<double>>> speedAsks;
    // Virtual time of each ask, in the same order as speedAsks.
    QList<qint64> askedAt;

    ScriptedHud()
    {
        // Both sources capture this, so a ScriptedHud must stay where it was built and not be
        // copied or moved.
        hud.setSnapshotSource([this] { return snapshot; });
        hud.setSpeedSource([this]() -> QCoro::Task<std::optional<double>> {
            SharedResult<std::optional<double>> answer;
            speedAsks << answer;
            askedAt << Clock::instance().monotonicMs();
            // The ask hangs here until the test resolves it, which makes late and missing answers
            // possible.
            const std::optional<double> speed = co_await answer;
            co_return speed;
        });
    }
    // All times are in seconds, and buffer is the position where the buffered part ends, not its
    // length: position 10 with buffer 14.2 means 4.2 s ahead.
    void set(double position, double buffer, double duration, bool playing)
    {
        snapshot = BufferSnapshot::fromSeconds(position, buffer, duration, playing);
    }
};

void settleEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(BufferHud, AStallUnderAQuarterSecondShowsNothing)
{
    ScopedVirtualClock clock;
    ScriptedHud s;
    s.set(5, 6, 60, false);
    s.hud.setBuffering(true);
    // Sampling starts with the stall itself; only the showing waits for the first sample at 250
    // ms.
    EXPECT_TRUE(s.hud.sampling());
    clock->advance(249);
    EXPECT_FALSE(s.hud.shown());
    s.hud.setBuffering(false);
    // Runs well past the moment the card would have appeared, to show that the ended stall left
    // nothing pending.
    clock->advance(1000);
    EXPECT_FALSE(s.hud.shown());
    EXPECT_FALSE(s.hud.sampling());
    // Speed is first asked for when the card appears, so a short stall costs no request.
    EXPECT_TRUE(s.speedAsks.isEmpty());
}

TEST(BufferHud, ConnectingNeitherMeasuresNorHidesOnProgress)
{
    ScopedVirtualClock clock;
    ScriptedHud s;
    s.set(0, 4.2, 60, true);
    s.hud.setConnecting(true);
    clock->advance(250);
    ASSERT_TRUE(s.hud.shown());
    EXPECT_EQ(s.hud.heading(), QStringLiteral("Connecting\u2026"));
    // Media is buffered ahead here, yet while connecting no figures are derived from it.
    EXPECT_FALSE(s.hud.measured());
    EXPECT_EQ(s.hud.detail(), QStringLiteral("Waiting for playable media"));
    EXPECT_EQ(s.hud.rates(), QString());
    // The position moves while connecting: still shown, never measured.
    for (int i = 1; i <= 8; ++i) {
        // Each round moves the position by 0.25 s, which would hide the card if it were buffering.
        s.set(i * 0.25, 4.2 + i * 0.25, 60, true);
        clock->advance(250);
        EXPECT_TRUE(s.hud.shown()) << i;
    }
    EXPECT_TRUE(s.speedAsks.isEmpty());
    // Compact mode drops the detail line.
    s.hud.setCompact(true);
    EXPECT_EQ(s.hud.detail(), QString());
}

TEST(BufferHud, MeasuredTextsSpeedTicksAndLateAnswers)
{
    ScopedVirtualClock clock;
    ScriptedHud s;
    s.hud.setTotalBytes(600 * 1024 * 1024);
    s.set(10, 14.2, 100, false);
    s.hud.setBuffering(true);
    clock->advance(250); // tick 0: shown, speed asked
    ASSERT_TRUE(s.hud.shown());
    EXPECT_EQ(s.hud.heading(), QStringLiteral("Buffering\u2026"));
    // A smooth start counts as 10 s ahead: 14.2 - 10 = 4.2 s gives 0.42.
    EXPECT_DOUBLE_EQ(s.hud.readiness(), 0.42);
    EXPECT_EQ(s.hud.detail(), QStringLiteral("42% of a smooth start buffered \u00B7 4.2s ahead"));
    // No speed yet: the amount alone (4.2 s of 100 s of 600 MiB).
    EXPECT_EQ(s.hud.rates(), QStringLiteral("\u2248 25.2 MB buffered"));
    ASSERT_EQ(s.speedAsks.size(), 1);
    // 1572864 is 1.5 x 1024 x 1024, shown as 1.5 MB/s.
    s.speedAsks[0].resolve(1572864.0);
    settleEvents();
    EXPECT_EQ(s.hud.rates(), QStringLiteral("1.5 MB/s \u00B7 \u2248 25.2 MB buffered"));

    s.set(10, 22, 100, false);
    clock->advance(250 * 4); // ticks 1..4: one more ask, at tick 4
    EXPECT_EQ(s.hud.detail(), QStringLiteral("100% of a smooth start buffered \u00B7 12.0s ahead"));
    // 22 - 10 = 12 s is more than the 10 s needed, so readiness stops at 1.
    EXPECT_DOUBLE_EQ(s.hud.readiness(), 1.0);
    ASSERT_EQ(s.speedAsks.size(), 2);
    clock->advance(500);
    // Without a total size the buffered amount can't be worked out, and only the speed remains.
    s.hud.setTotalBytes(0);
    // Answered 500 ms after the ask, within the second it has, so it counts; 512000 / 1024 gives
    // 500 KB/s.
    s.speedAsks[1].resolve(512000.0);
    EXPECT_EQ(s.hud.rates(), QStringLiteral("500 KB/s"));
    clock->advance(500); // tick 8
    ASSERT_EQ(s.speedAsks.size(), 3);
    // One ask per four ticks of 250 ms, counted from the tick that showed the card.
    EXPECT_EQ(s.askedAt, (QList<qint64>{250, 1250, 2250}));
    // Unanswered for a second: the speed is unknown again.
    clock->advance(999);
    // One millisecond before the limit the previous speed still stands.
    EXPECT_EQ(s.hud.speed(), 512000.0);
    clock->advance(1);
    EXPECT_EQ(s.hud.speed(), std::nullopt);
    EXPECT_EQ(s.hud.rates(), QString());
    // This ask has run out, so its answer no longer changes the speed.
    s.speedAsks[2].resolve(2e6);
    EXPECT_EQ(s.hud.speed(), std::nullopt);

    // Waiting ends while an ask is under way: its answer is dropped.
    clock->advance(1000);
    // Only a lower bound: further asks fall due while the clock advances, and the last one is the
    // one still open.
    ASSERT_GE(s.speedAsks.size(), 4);
    s.hud.setBuffering(false);
    EXPECT_FALSE(s.hud.shown());
    s.speedAsks.last().resolve(9999999.0);
    settleEvents();
    EXPECT_EQ(s.hud.speed(), std::nullopt);
    EXPECT_FALSE(s.hud.shown());
}

TEST(BufferHud, HidesAtTheNextSampleOncePlaybackMovesAndANewFileStartsAfresh)
{
    ScopedVirtualClock clock;
    ScriptedHud s;
    s.set(30, 31, 100, true);
    s.hud.setFileKey(QStringLiteral("9001:1"));
    s.hud.setBuffering(true);
    clock->advance(250);
    ASSERT_TRUE(s.hud.shown());
    // The engine still says buffering, but the position moved.
    s.set(30.2, 31.5, 100, true);
    // The move from 30 to 30.2 is noticed by the sample, not at the moment the snapshot changes.
    clock->advance(250);
    EXPECT_FALSE(s.hud.shown());
    // Sampling stops as well, even though buffering is still set.
    EXPECT_FALSE(s.hud.sampling());

    // Another stall, then a switch to another file: hidden, and the wait
    // (the engine still buffering) starts over on the next file.
    s.hud.setBuffering(false);
    // Buffering goes off and on again, which begins a new wait with its own delay.
    s.hud.setBuffering(true);
    clock->advance(500);
    ASSERT_TRUE(s.hud.shown());
    s.hud.setFileKey(QStringLiteral("9001:2"));
    EXPECT_FALSE(s.hud.shown());
    EXPECT_TRUE(s.hud.sampling());
    // The time already spent waiting on the old file doesn't count: the new one gets the full 250
    // ms before the card shows.
    clock->advance(249);
    EXPECT_FALSE(s.hud.shown());
    clock->advance(1);
    EXPECT_TRUE(s.hud.shown());
}

TEST(BufferHud, TheCardConnectingMeasuredAndCompact)
{
    ScopedVirtualClock clock;
    // Declared before the window and the view, so it is destroyed after both of them.
    QQmlEngine engine;
    // Has to come before the component is created, so that the QML can find the module's types.
    qv::registerQmlModule(engine);
    QQuickWindow window;
    window.resize(460, 200);
    window.setColor(QColor(40, 60, 80));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/player/BufferReadout.qml")));
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    // This sets only the visual parent; the unique_ptr still owns the view and deletes it before
    // the window goes.
    view->setParentItem(window.contentItem());
    view->setPosition(QPointF(16, 30));
    view->setWidth(428);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The card's own state object is used, so what is set on it shows up in the drawn card.
    auto *hud = view->property("hudState").value<BufferHudState *>();
    ASSERT_TRUE(hud);
    BufferSnapshot snapshot = BufferSnapshot::fromSeconds(10, 14.2, 100, false);
    hud->setSnapshotSource([&] { return snapshot; });
    // Answers at once, so one round of events is enough for the speed to appear.
    hud->setSpeedSource([]() -> QCoro::Task<std::optional<double>> { co_return 1572864.0; });
    const auto shot = [&](const QString &name) {
        // Drawing runs on real time, not on the virtual clock, so the event loop gets several
        // short turns before the picture is taken.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(window.grabWindow().save(path));
        std::cout << "screenshot: " << QDir::cleanPath(path).toStdString() << std::endl;
    };
    auto *card = view->findChild<QQuickItem *>(QStringLiteral("bufferCard"));
    ASSERT_TRUE(card);

    view->setProperty("connecting", true);
    clock->advance(250);
    EXPECT_TRUE(card->isVisible());
    shot(QStringLiteral("buffer-readout-connecting"));

    view->setProperty("connecting", false);
    view->setProperty("totalBytes", 600LL * 1024 * 1024);
    // Set on the state directly, while connecting and totalBytes go through the view's properties.
    hud->setBuffering(true);
    clock->advance(250);
    settleEvents();
    EXPECT_EQ(hud->rates(), QStringLiteral("1.5 MB/s \u00B7 \u2248 25.2 MB buffered"));
    auto *fill = view->findChild<QQuickItem *>(QStringLiteral("bufferBarFill"));
    ASSERT_TRUE(fill);
    shot(QStringLiteral("buffer-readout-measured"));
    // The bar is 28 narrower than the card: a card 428 wide has a bar of 400, filled to 168 at
    // 0.42. It is checked after the screenshot, whose event rounds let the fill reach its width.
    EXPECT_NEAR(fill->width(), (card->width() - 28) * 0.42, 0.5);

    view->setProperty("compact", true);
    shot(QStringLiteral("buffer-readout-compact"));
    // The detail item still exists in compact mode; it is only hidden.
    EXPECT_FALSE(view->findChild<QQuickItem *>(QStringLiteral("bufferDetail"))->isVisible());
}

TEST(BufferHud, RealPlayerOverThrottledMediaShowsThenLeavesAsPlaybackMoves)
{
    if (!playertest::haveMedia())
        GTEST_SKIP() << "test media missing";
    ASSERT_TRUE(playertest::loadEngine());
    TestService service;
    ASSERT_TRUE(service.start());
    // Set before the player opens the file, so the slow delivery applies from the first read.
    service.setThrottle(QStringLiteral("/media/"), 160 * 1024);
    MpvPlayer player(nullptr, playertest::testOptions());
    ASSERT_TRUE(player.isValid());
    BufferHudState hud;
    hud.setPlayer(&player);
    hud.setConnecting(true);
    bool seenConnecting = false;
    // Recorded from the signal, because a card shown only briefly could come and go between two
    // polls.
    QObject::connect(&hud, &BufferHudState::viewChanged, &hud, [&] {
        if (hud.shown() && hud.connecting())
            seenConnecting = true;
    });
    // The card shows "Connecting…" from its first sample on, however quickly
    // the open then goes.
    ASSERT_TRUE(playertest::spinUntil([&] { return seenConnecting; }, 5000));
    // Checked before the file is opened: setConnecting alone brings up this heading.
    EXPECT_EQ(hud.heading(), QStringLiteral("Connecting\u2026"));
    auto opened = playertest::start(player.open(service.origin() + QStringLiteral("/media/clip-720.mp4")));
    ASSERT_TRUE(playertest::spinUntil([&] { return opened->done; }, 30000));
    ASSERT_FALSE(opened->error) << opened->error->toStdString();
    hud.setConnecting(false);
    // Throttled, playback soon waits for data; once it moves the card leaves.
    ASSERT_TRUE(playertest::spinUntil([&] { return player.position() > 2.0; }, 60000));
    // A separate wait, because the card leaves at a later sample and not in the moment the
    // position passes 2 s.
    ASSERT_TRUE(playertest::spinUntil([&] { return !hud.shown(); }, 5000));
    // Disposed while the readout that refers to it and the service it reads from are both still
    // alive.
    player.dispose();
}

} // namespace qv::buffer_hud_test
