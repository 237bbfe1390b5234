#include "startup_watchdog.h"

#include "clock.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct FirstScreenReset {
    ~FirstScreenReset() { FirstScreen::resetForTest(); }
};

} // namespace

// Work put behind the first screen runs when the first screen says it is in,
// once; work put behind it afterwards runs at once.
TEST(FirstScreen, WorkWaitsForTheFirstScreenAndRunsOnce)
{
    FirstScreenReset reset;
    ScopedVirtualClock clock;
    QObject context;
    int ran = 0;
    FirstScreen::whenSettled(&context, [&] { ++ran; });
    clock->advance(FirstScreen::kLatestMs - 1);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(FirstScreen::isSettled());

    FirstScreen::noteSettled();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(FirstScreen::isSettled());
    // Its latest instant passing, or a second note, runs nothing again.
    clock->advance(FirstScreen::kLatestMs);
    FirstScreen::noteSettled();
    EXPECT_EQ(ran, 1);

    FirstScreen::whenSettled(&context, [&] { ran += 10; });
    EXPECT_EQ(ran, 11);
}

// A first screen that never says so holds the work for kLatestMs at most,
// each piece from when it was put behind; work whose owner went never runs.
TEST(FirstScreen, WorkRunsAtItsLatestWhenTheFirstScreenNeverSettles)
{
    FirstScreenReset reset;
    ScopedVirtualClock clock;
    QObject context;
    QList<int> ran;
    FirstScreen::whenSettled(&context, [&] { ran << 1; });
    clock->advance(1000);
    FirstScreen::whenSettled(&context, [&] { ran << 2; });
    {
        QObject gone;
        FirstScreen::whenSettled(&gone, [&] { ran << 3; });
    }
    clock->advance(FirstScreen::kLatestMs - 1000);
    EXPECT_EQ(ran, QList<int>{1});
    clock->advance(1000);
    EXPECT_EQ(ran, (QList<int>{1, 2}));
    FirstScreen::noteSettled();
    EXPECT_EQ(ran, (QList<int>{1, 2}));
}
