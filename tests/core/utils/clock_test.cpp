/*
 * Runs timers and coroutine sleeps on a virtual clock that the test moves by hand, so exact
 * milliseconds can be checked without waiting. Each clock test installs its own clock for its
 * scope. The last test covers the log sink instead.
 */
#include "clock.h"
#include "virtual_clock.h"
#include "log.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace qv;

TEST(VirtualClock, FiresTimersInDeadlineOrderAtTheirOwnInstant)
{
    ScopedVirtualClock clock;
    QObject context;
    QList<std::pair<int, qint64>> fired;
    // The latest deadline is registered first, so firing in order of registration would fail; the
    // two timers at 100 keep their order of registration.
    singleShot(300, &context, [&] { fired.append({3, Clock::instance().monotonicMs()}); });
    singleShot(100, &context, [&] { fired.append({1, Clock::instance().monotonicMs()}); });
    singleShot(100, &context, [&] { fired.append({2, Clock::instance().monotonicMs()}); });

    clock->advance(99);
    EXPECT_TRUE(fired.isEmpty());
    // One step from 99 to 349 passes both deadlines, yet each callback must read its own instant,
    // not 349.
    clock->advance(250);
    ASSERT_EQ(fired.size(), 3);
    EXPECT_EQ(fired[0], std::make_pair(1, qint64(100)));
    EXPECT_EQ(fired[1], std::make_pair(2, qint64(100)));
    EXPECT_EQ(fired[2], std::make_pair(3, qint64(300)));
    EXPECT_EQ(Clock::instance().monotonicMs(), 349);
}

TEST(VirtualClock, PeriodicTimerRepeatsAndStops)
{
    ScopedVirtualClock clock;
    ClockTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &ClockTimer::timeout, [&] {
        // Stopping from inside the timeout must hold at once: 60000 ms would otherwise allow 15
        // ticks.
        if (++ticks == 3)
            timer.stop();
    });
    timer.start(4000);
    clock->advance(60000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isActive());
}

TEST(VirtualClock, WallClockMovesWithTime)
{
    ScopedVirtualClock clock;
    const QDateTime start = Clock::instance().now();
    clock->advance(120000);
    EXPECT_EQ(start.secsTo(Clock::instance().now()), 120);
}

TEST(VirtualClock, SingleShotDoesNotRunAfterItsContextDies)
{
    ScopedVirtualClock clock;
    bool ran = false;
    {
        QObject context;
        singleShot(10, &context, [&] { ran = true; });
    }
    clock->advance(100);
    EXPECT_FALSE(ran);
}

TEST(VirtualClock, SleepResumesCoroutineWhenTimeIsAdvanced)
{
    ScopedVirtualClock clock;
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
        // The second sleep counts from the first one's end, so the coroutine finishes at 1200 and
        // not at 1199.
        co_await sleepFor(400);
        co_await sleepFor(800);
        done = true;
    };
    auto running = task();
    clock->advance(400);
    EXPECT_FALSE(done);
    clock->advance(799);
    EXPECT_FALSE(done);
    clock->advance(1);
    EXPECT_TRUE(done);
}

TEST(Log, PrefixesTheArea)
{
    QStringList lines;
    auto previous = setLogSink([&](const QString &line) { lines << line; });
    log(u"api", QStringLiteral("GET /svc/api/home failed"));
    // The sink writes to a local list and must be replaced before that list is gone.
    setLogSink(previous);
    EXPECT_EQ(lines, QStringList{QStringLiteral("[api] GET /svc/api/home failed")});
}
