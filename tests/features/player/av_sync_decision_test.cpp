// Audio drift answered by a bounded nudge of the audio delay or a new seek.
#include "av_sync_decision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

// Checks decideAvSync, which answers a measured drift with no action, a nudge of the audio delay
// or a new seek. The table covers each boundary, and the second test feeds the result back in as
// the next correction to show that it settles at one second. The function gets everything through
// its arguments, so the caller has to carry the correction from call to call.
TEST(DecideAvSync, Table)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        bool buffering;
        bool playing;
        double current;
        double avsync;
        AvSyncAction action;
        // The new total delay, not the step: a correction of 0.25 with a drift of -0.9 gives 0.25
        // - 0.25 = 0.0.
        double audioDelay;
    };
    const Case cases[] = {
        {"paused", false, false, 0.0, 0.5, AvSyncAction::none, 0.0},
        {"buffering", true, true, 0.0, 2.0, AvSyncAction::none, 0.0},
        {"small drift", false, true, 0.0, 0.05, AvSyncAction::none, 0.0},
        {"small drift behind", false, true, 0.3, -0.079, AvSyncAction::none, 0.0},
        {"smallest drift acted on", false, true, 0.0, 0.08, AvSyncAction::nudge, 0.08},
        {"nudge is at most 0.25 s", false, true, 0.0, 0.3, AvSyncAction::nudge, 0.25},
        {"nudge adds to the correction", false, true, 0.25, -0.9, AvSyncAction::nudge, 0.0},
        {"large drift", false, true, 0.0, -2.0, AvSyncAction::reseek, 0.0},
        {"drift of exactly 1 s", false, true, 0.5, 1.0, AvSyncAction::reseek, 0.0},
        {"capped at +1 s", false, true, 0.9, 0.5, AvSyncAction::nudge, 1.0},
        {"capped at -1 s", false, true, -0.95, -0.5, AvSyncAction::nudge, -1.0},
        {"already at the cap", false, true, 1.0, 0.5, AvSyncAction::none, 0.0},
        {"step below 0.01 s", false, true, 0.995, 0.5, AvSyncAction::none, 0.0},
        {"drift not a number", false, true, 0.0, nan, AvSyncAction::none, 0.0},
        {"correction not a number", false, true, nan, 0.5, AvSyncAction::none, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AvSyncDecision d = decideAvSync(c.buffering, c.playing, c.current, c.avsync);
        EXPECT_EQ(d.action, c.action);
        EXPECT_NEAR(d.audioDelay, c.audioDelay, 1e-9);
    }
}

TEST(DecideAvSync, RepeatedNudgesNeverPassOneSecond)
{
    // These drifts stay below 1 s, so they lead to nudges and never to a seek.
    for (const double drift : {0.9, -0.9, 0.12, -0.5}) {
        SCOPED_TRACE(drift);
        double correction = 0.0;
        int nudges = 0;
        // Twenty rounds are ample: 0.9 is cut to 0.25 and needs four nudges, while 0.12 needs
        // nine, the last one only from 0.96 to 1.0.
        for (int i = 0; i < 20; ++i) {
            const AvSyncDecision d = decideAvSync(false, true, correction, drift);
            // At the cap there is no step left to take, which ends the run.
            if (d.action == AvSyncAction::none)
                break;
            ASSERT_EQ(d.action, AvSyncAction::nudge);
            EXPECT_LE(std::abs(d.audioDelay - correction), 0.25 + 1e-12);
            correction = d.audioDelay;
            ++nudges;
        }
        EXPECT_GT(nudges, 0);
        EXPECT_LE(std::abs(correction), 1.0);
        // The correction has to reach the cap, not merely stay under it.
        EXPECT_NEAR(std::abs(correction), 1.0, 1e-9);
    }
}
