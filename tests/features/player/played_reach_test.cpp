// How far playback really got, and the end of a title told from a jump to it.
#include "played_reach.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Plays continuously from `from` to `to` seconds in position events 0.5 s apart.
void play(PlayedReach &reach, double from, double to)
{
    for (double s = from; s < to; s += 0.5)
        reach.observe(playbackTime(s));
    reach.observe(playbackTime(to));
}

} // namespace

TEST(PlayedReach, EndToleranceIsATenthOfTheDurationWithinFiveAndNinetySeconds)
{
    struct Case {
        const char *name;
        double duration;
        double playedTo;
        bool reached;
    };
    const Case cases[] = {
        {"100-minute film at 98:30", 6000, 5910, true},
        {"100-minute film at 98:29.9", 6000, 5909.9, false},
        {"10-minute episode, 60 s tolerance", 600, 540, true},
        {"10-minute episode, 61 s short", 600, 539, false},
        {"tenth of the duration from whole seconds", 609.9, 549.8, false},
        {"30-second clip within 5 s", 30, 25, true},
        {"30-second clip 5.5 s short", 30, 24.5, false},
        {"played past the duration", 30, 31, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlayedReach reach;
        // Start close to the end point: a seek there, then continuous playing.
        const double start = std::max(0.0, c.playedTo - 20);
        reach.seekedTo(playbackTime(start));
        reach.observe(playbackTime(start));
        play(reach, start, c.playedTo);
        EXPECT_EQ(reach.furthest(), playbackTime(c.playedTo));
        EXPECT_EQ(reach.reachedEnd(playbackTime(c.duration)), c.reached);
    }
}

TEST(PlayedReach, EndReachedOnlyBySeekingDoesNotCount)
{
    PlayedReach reach;
    play(reach, 0, 10);
    reach.seekedTo(playbackTime(5995));
    reach.observe(playbackTime(5995));
    EXPECT_EQ(reach.furthest(), 10s);
    EXPECT_EQ(reach.credible(), 5995s);
    EXPECT_FALSE(reach.reachedEnd(6000s));

    // Playing on from there does count.
    reach.observe(playbackTime(5996));
    EXPECT_EQ(reach.furthest(), 5996s);
    EXPECT_TRUE(reach.reachedEnd(6000s));
}

TEST(PlayedReach, OnlySmallForwardStepsAreContinuousPlaying)
{
    struct Case {
        const char *name;
        double next;
        bool continuous;
    };
    const Case cases[] = {
        {"step of 2 s", 102, true},
        {"step of a tenth", 100.1, true},
        {"jump just over 2 s", 102.001, false},
        {"standing still", 100, false},
        {"backwards", 99.5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlayedReach reach;
        reach.observe(playbackTime(100)); // the first event has nothing to compare with
        EXPECT_EQ(reach.furthest(), 0s);
        reach.observe(playbackTime(c.next));
        EXPECT_EQ(reach.last(), playbackTime(c.next));
        EXPECT_EQ(reach.furthest(), c.continuous ? playbackTime(c.next) : 0s);
        EXPECT_EQ(reach.credible(), c.continuous ? playbackTime(c.next) : 0s);
    }

    // Playing on after a backwards seek keeps the furthest point.
    PlayedReach reach;
    play(reach, 50, 60);
    reach.seekedTo(playbackTime(20));
    reach.observe(playbackTime(20));
    play(reach, 20, 25);
    EXPECT_EQ(reach.furthest(), 60s);
    EXPECT_EQ(reach.credible(), 25s);
}

TEST(PlayedReach, SeeksAboveZeroAreCredibleAndResetForgetsAll)
{
    PlayedReach reach;
    reach.seekedTo(0s);
    EXPECT_EQ(reach.credible(), 0s);
    reach.seekedTo(playbackTime(-3));
    EXPECT_EQ(reach.credible(), 0s);
    reach.seekedTo(300s);
    EXPECT_EQ(reach.credible(), 300s);

    // Nothing played: never at the end, nor with an unknown duration.
    EXPECT_FALSE(reach.reachedEnd(300s));
    play(reach, 0, 30);
    EXPECT_FALSE(reach.reachedEnd(0s));
    EXPECT_FALSE(reach.reachedEnd(-1s));
    EXPECT_TRUE(reach.reachedEnd(30s));

    reach.reset();
    EXPECT_FALSE(reach.last().has_value());
    EXPECT_EQ(reach.furthest(), 0s);
    EXPECT_EQ(reach.credible(), 0s);
    EXPECT_FALSE(reach.reachedEnd(30s));
}
