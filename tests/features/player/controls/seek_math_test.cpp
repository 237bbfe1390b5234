// The controls' arithmetic: clocks, signed deltas, the chained seek target,
// speed labels and the wheel's volume steps.
#include "controls_texts.h"
#include "scroll_volume_steps.h"
#include "seek_math.h"

#include <gtest/gtest.h>

using namespace qv;

// The fraction is cut off, not rounded: 3599.9 stays at 59:59, and the hour form starts only at
// 3600. A negative position reads as zero, not with a minus sign.
TEST(SeekMath, ClockReadsMinutesBelowAnHourAndHoursFromOne)
{
    const struct { double seconds; const char *text; } cases[] = {
        {0, "0:00"}, {0.999, "0:00"}, {65, "1:05"}, {3599, "59:59"}, {3599.9, "59:59"}, {3600, "1:00:00"},
        {3725, "1:02:05"}, {-3, "0:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatClock(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// The fraction goes before the form is chosen, so 59.9 still reads +59s. Above that the sign
// stands in front of the clock of the absolute value: -150 is two minutes thirty, "-2:30". Zero
// takes a plus.
TEST(SeekMath, SignedDeltaUsesSecondsUpTo59AndTheClockAbove)
{
    const struct { double seconds; const char *text; } cases[] = {
        {0, "+0s"}, {12, "+12s"}, {59, "+59s"}, {59.9, "+59s"}, {60, "+1:00"}, {-59, "-59s"}, {-150, "-2:30"},
        {120, "+2:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(signedDelta(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(SeekMath, ChainedTargetStartsFromThePendingOneAndStaysWithinTheTitle)
{
    EXPECT_DOUBLE_EQ(chainedSeekTarget(std::nullopt, 100, 10, 600), 110);
    // A pending target of 130 wins over the position of 100, so quick repeated seeks add up even
    // before the player has caught up.
    EXPECT_DOUBLE_EQ(chainedSeekTarget(130.0, 100, 10, 600), 140);
    // 5 - 10 would be -5, which is held at the start; the next case holds 605 at the length of
    // 600.
    EXPECT_DOUBLE_EQ(chainedSeekTarget(5.0, 100, -10, 600), 0);
    EXPECT_DOUBLE_EQ(chainedSeekTarget(std::nullopt, 595, 10, 600), 600);
    EXPECT_DOUBLE_EQ(roundToMicros(600 * 0.3), 180);
}

TEST(SeekMath, RateLabelsDropTrailingZeros)
{
    const struct { double rate; const char *text; } cases[] = {
        {2.0, "2x"}, {1.5, "1.5x"}, {1.25, "1.25x"}, {0.75, "0.75x"}, {1.01, "1.01x"}, {1.0, "1x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rateLabel(c.rate), QString::fromLatin1(c.text)) << c.rate;
    // The tolerance ends somewhere between these two values, so a rate labelled 1.01x never passes
    // for normal.
    EXPECT_TRUE(isNormalRate(1.005));
    EXPECT_FALSE(isNormalRate(1.01));
}

TEST(SeekMath, ScrollStepsFollowTheTable)
{
    // Positive deltas scroll down and lower the volume. Small ones add up, so four tens give
    // nothing and the fifth, at 50, gives a step. One delta of 30 steps at once, and 120 is still
    // a single step with nothing left. A change of direction drops what was gathered: 20 then -20
    // leaves -20, not 0.
    const struct { std::vector<double> deltas; std::vector<int> steps; double left; } cases[] = {
        {{10, 10, 10, 10, 10}, {0, 0, 0, 0, -1}, 0},
        {{20, -20}, {0, 0}, -20},
        {{-30}, {1}, 0},
        {{120}, {-1}, 0},
        {{25, 25, 25, 25, 25}, {0, -1, 0, -1, 0}, 25},
        {{0}, {0}, 0},
    };
    for (const auto &c : cases) {
        ScrollVolumeSteps steps;
        for (size_t i = 0; i < c.deltas.size(); ++i)
            EXPECT_EQ(steps.add(c.deltas[i]), c.steps[i]) << "delta " << i;
        EXPECT_DOUBLE_EQ(steps.pending(), c.left);
    }
    // A notch down (Qt: angle -120) is 30 px down; pixel deltas win.
    EXPECT_DOUBLE_EQ(wheelDeltaY(0, -120), 30);
    EXPECT_DOUBLE_EQ(wheelDeltaY(-7, -120), 7);
}

TEST(SeekMath, PanelTexts)
{
    ControlsTexts *texts = ControlsTexts::create(nullptr, nullptr);
    // These labels differ from rateLabel: 1.0 is a word here and 2.0 keeps its zero.
    const struct { double speed; const char *label; } rows[] = {
        {0.5, "0.5x"}, {0.75, "0.75x"}, {1.0, "Normal"}, {1.25, "1.25x"}, {1.5, "1.5x"}, {1.75, "1.75x"}, {2.0, "2.0x"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(texts->speedRowLabel(r.speed), QString::fromLatin1(r.label));
    delete texts;
}
