// Frozen playback and dead stream buffers over sequences of watchdog ticks.
#include "stall_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qv;

namespace {

struct Tick {
    double position;
    double buffer;
    double duration = 6000;
    bool playing = true;
    bool isStream = true;
};

StallAction feedStall(StallMonitor &m, const Tick &t)
{
    return m.tick(playbackTime(t.buffer), playbackTime(t.duration), t.playing,
                  playbackTime(t.position), t.isStream);
}

// Ticks the same state `count` times; returns the answers in order.
std::vector<StallAction> repeat(StallMonitor &m, const Tick &t, int count)
{
    std::vector<StallAction> answers;
    for (int i = 0; i < count; ++i)
        answers.push_back(feedStall(m, t));
    return answers;
}

std::vector<StallAction> noneThen(int nones, StallAction last)
{
    std::vector<StallAction> v(nones, StallAction::none);
    v.push_back(last);
    return v;
}

} // namespace

TEST(StallMonitor, FrozenPositionRetriesSoftwareThenGivesUpForGood)
{
    StallMonitor m;
    // A local file with plenty buffered: the first tick stores the position,
    // the third unchanged tick after it acts.
    const Tick frozen{600, 700, 6000, true, false};
    EXPECT_EQ(repeat(m, frozen, 4), noneThen(3, StallAction::retrySoftware));
    EXPECT_EQ(m.frozenSeconds(), 0);

    m.markSoftwareTried();
    EXPECT_EQ(m.lastPosition(), playbackTime(-1));
    EXPECT_EQ(repeat(m, frozen, 4), noneThen(3, StallAction::giveUp));
    EXPECT_TRUE(m.gaveUp());

    // From then on nothing is answered, whatever happens.
    EXPECT_EQ(repeat(m, frozen, 5), std::vector<StallAction>(5, StallAction::none));
    EXPECT_EQ(feedStall(m, {601, 610}), StallAction::none);
    EXPECT_EQ(feedStall(m, {602, 602.5}), StallAction::none);
    EXPECT_EQ(m.deadEnd(playbackTime(602)), StallAction::none);

    m.reset();
    EXPECT_FALSE(m.gaveUp());
    EXPECT_FALSE(m.softwareTried());
    EXPECT_EQ(repeat(m, frozen, 4), noneThen(3, StallAction::retrySoftware));
}

TEST(StallMonitor, PausesAndMovementRestartTheFrozenCount)
{
    struct Case {
        const char *name;
        Tick interruption;
    };
    const Case cases[] = {
        {"paused", {600, 700, 6000, false, false}},
        {"position moved", {604, 700, 6000, true, false}},
        {"duration unknown", {600, 700, 0, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StallMonitor m;
        const Tick frozen{600, 700, 6000, true, false};
        EXPECT_EQ(repeat(m, frozen, 3), std::vector<StallAction>(3, StallAction::none));
        EXPECT_EQ(feedStall(m, c.interruption), StallAction::none);
        EXPECT_EQ(m.frozenSeconds(), 0);
        const Tick after{c.interruption.position, 700, 6000, true, false};
        // Three more unchanged ticks are needed again.
        EXPECT_EQ(repeat(m, after, 3), noneThen(2, StallAction::retrySoftware));
    }

    // A paused player never counts as frozen, however long.
    StallMonitor m;
    EXPECT_EQ(repeat(m, {600, 700, 6000, false, true}, 50),
              std::vector<StallAction>(50, StallAction::none));
}

TEST(StallMonitor, DeadStreamBufferReconnectsThenReportsTheConnectionLost)
{
    StallMonitor m;
    // Stuck 1.5 s before an unchanged buffer end: the first unchanged tick
    // notes the buffer end, the eighth tick with it unchanged reconnects.
    EXPECT_EQ(feedStall(m, {100, 101.5}), StallAction::none);
    EXPECT_EQ(feedStall(m, {100, 101.5}), StallAction::none);
    EXPECT_EQ(m.lastBufferEnd(), playbackTime(101.5));
    EXPECT_EQ(repeat(m, {100, 101.5}, 8), noneThen(7, StallAction::reconnect));
    EXPECT_TRUE(m.reconnected());
    EXPECT_EQ(m.reconnectedAt(), playbackTime(100));
    EXPECT_EQ(m.frozenSeconds(), 0);

    // Playback resumes, moves less than 60 s past the reconnect and dies again.
    EXPECT_EQ(feedStall(m, {130, 131}), StallAction::none);
    EXPECT_EQ(feedStall(m, {159.9, 161}), StallAction::none);
    EXPECT_TRUE(m.reconnected());
    EXPECT_EQ(repeat(m, {159.9, 161}, 9), noneThen(8, StallAction::lostConnection));
}

TEST(StallMonitor, ReconnectIsForgottenSixtySecondsPastIt)
{
    StallMonitor m;
    EXPECT_EQ(m.deadEnd(playbackTime(100)), StallAction::reconnect);
    EXPECT_EQ(feedStall(m, {159, 170}), StallAction::none);
    EXPECT_TRUE(m.reconnected());
    EXPECT_EQ(feedStall(m, {160, 170}), StallAction::none);
    EXPECT_FALSE(m.reconnected());
    EXPECT_EQ(m.deadEnd(playbackTime(161)), StallAction::reconnect);
    EXPECT_EQ(m.reconnectedAt(), playbackTime(161));
    EXPECT_EQ(m.deadEnd(playbackTime(162)), StallAction::lostConnection);
}

TEST(StallMonitor, WhatCountsAsADeadBuffer)
{
    struct Case {
        const char *name;
        Tick frozen;
        bool deadBuffer; // else it is judged as a frozen decoder
    };
    const Case cases[] = {
        {"stream 1.5 s ahead", {100, 101.5}, true},
        {"just under 2 s ahead", {100, 101.9999}, true},
        {"buffer end behind the position", {100, 99}, true},
        {"2 s ahead", {100, 102}, false},
        {"plenty buffered", {100, 400}, false},
        {"local file", {100, 101.5, 6000, true, false}, false},
        {"buffer end within 1 s of the duration", {5998, 5999.5, 6000}, false},
        {"buffer end exactly 1 s before the duration", {5998, 5999, 6000}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StallMonitor m;
        const std::vector<StallAction> answers = repeat(m, c.frozen, 12);
        const auto acted = std::find_if(answers.begin(), answers.end(),
                                        [](StallAction a) { return a != StallAction::none; });
        ASSERT_NE(acted, answers.end());
        if (c.deadBuffer) {
            EXPECT_EQ(*acted, StallAction::reconnect);
            EXPECT_EQ(acted - answers.begin(), 9);
        } else {
            EXPECT_EQ(*acted, StallAction::retrySoftware);
            EXPECT_EQ(acted - answers.begin(), 3);
        }
    }
}

TEST(StallMonitor, MovingBufferEndIsNotDead)
{
    StallMonitor m;
    feedStall(m, {100, 100.5});
    // Data still arrives, slowly: the buffer end creeps on, the position waits.
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(feedStall(m, {100, 100.5 + i * 0.05}), StallAction::none);
    EXPECT_EQ(m.deadBufferSeconds(), 0);
    EXPECT_EQ(m.frozenSeconds(), 0);
}

TEST(StallMonitor, DeadEndClearsTheCounters)
{
    StallMonitor m;
    const Tick frozen{600, 700, 6000, true, false};
    repeat(m, frozen, 3);
    EXPECT_EQ(m.frozenSeconds(), 8);
    EXPECT_EQ(m.deadEnd(playbackTime(600)), StallAction::reconnect);
    EXPECT_EQ(m.frozenSeconds(), 0);
    EXPECT_EQ(m.deadBufferSeconds(), 0);
    EXPECT_EQ(m.deadEnd(playbackTime(600)), StallAction::lostConnection);
    // A lost connection is not giving up: the frozen-decoder path still works.
    EXPECT_EQ(repeat(m, frozen, 3), noneThen(2, StallAction::retrySoftware));
}
