// Playback without a picture: thresholds, the order of repairs, and each
// repair answered once.
#include "picture_monitor.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The defaults describe the troubled case: a 1920-wide video that plays, shows no picture, reports
// no decoder error and has neither software fallback in use. A test changes just the fields it is
// about, and a default state acts once 8000 ms have been counted.
struct State {
    bool decoderError = false;
    bool hasPicture = false;
    bool playing = true;
    bool softwareDecode = false;
    bool softwareRender = false;
    bool userPaused = false;
    std::optional<int> width = 1920;
};

PictureAction feedPictures(PictureMonitor &m, qint64 positionMs, const State &s = {})
{
    // tick() takes six bools by position, so two swapped ones would still compile. Keep this call
    // in step with its parameter order, because the tests here reach the monitor through it.
    return m.tick(s.decoderError, s.hasPicture, s.playing, positionMs, s.softwareDecode,
                  s.softwareRender, s.userPaused, s.width);
}

// Ticks from `fromMs` in steps of `stepMs` until an action or `untilMs`;
// answers the action and the position it came at (or -1).
std::pair<PictureAction, qint64> runUntilAction(PictureMonitor &m, qint64 fromMs, qint64 stepMs,
                                                qint64 untilMs, const State &s = {})
{
    // The end is inclusive: a run from 0 to 8000 in steps of 4000 ticks at 0, 4000 and 8000, and
    // that last tick is the one that reaches the eight-second threshold. Steps above 30,000 ms
    // would never add up to an action.
    for (qint64 ms = fromMs; ms <= untilMs; ms += stepMs) {
        const PictureAction a = feedPictures(m, ms, s);
        if (a != PictureAction::none)
            return {a, ms};
    }
    return {PictureAction::none, -1};
}

} // namespace

TEST(PictureMonitor, ActsAfterThreeSecondsWithADecoderErrorElseEight)
{
    struct Case {
        bool decoderError;
        qint64 stepMs;
        // An action can come only on a tick, so a coarse step overshoots the threshold. With an
        // error and 4000 ms steps, 3000 is passed at 4000; without one and with 3000 ms steps,
        // 6000 is too early and 9000 is the first tick past 8000.
        qint64 actsAtMs; // position of the acting tick, counting from 0
    };
    const Case cases[] = {
        {true, 1000, 3000}, {false, 1000, 8000}, {true, 4000, 4000}, {false, 4000, 8000},
        {false, 3000, 9000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "error " << c.decoderError << " step " << c.stepMs);
        PictureMonitor m;
        State s;
        s.decoderError = c.decoderError;
        const auto [action, atMs] = runUntilAction(m, 0, c.stepMs, 60000, s);
        EXPECT_EQ(action, PictureAction::retrySoftwareRender);
        EXPECT_EQ(atMs, c.actsAtMs);
        // The first tick, at 0, counts nothing, so the time counted equals the position of the
        // acting tick.
        EXPECT_EQ(m.noPictureMs(), c.actsAtMs);
    }
}

TEST(PictureMonitor, RepairChoiceFollowsWidthAndWhatWasTried)
{
    struct Case {
        std::optional<int> width;
        bool softwareRender;
        bool softwareDecode;
        PictureAction expected;
    };
    // A width that is unknown or 0 rules out the software render repair, so the choice starts at
    // software decoding. From width 1 upwards rendering comes first, then decoding. When no
    // eligible repair is left untried, the answer is giveUp.
    const Case cases[] = {
        {std::nullopt, false, false, PictureAction::retrySoftwareDecode},
        {std::nullopt, false, true, PictureAction::giveUp},
        {0, false, false, PictureAction::retrySoftwareDecode},
        {0, true, true, PictureAction::giveUp},
        {1, false, false, PictureAction::retrySoftwareRender},
        {1920, false, true, PictureAction::retrySoftwareRender},
        {1920, true, false, PictureAction::retrySoftwareDecode},
        {1920, true, true, PictureAction::giveUp},
    };
    for (const Case &c : cases) {
        // An unknown width is printed as -1, which keeps it apart from the real 0 in the failure
        // trace.
        SCOPED_TRACE(testing::Message() << "width " << c.width.value_or(-1) << " render "
                                        << c.softwareRender << " decode " << c.softwareDecode);
        PictureMonitor m;
        State s;
        s.width = c.width;
        s.softwareRender = c.softwareRender;
        s.softwareDecode = c.softwareDecode;
        EXPECT_EQ(runUntilAction(m, 0, 4000, 8000, s).first, c.expected);
        EXPECT_TRUE(m.taken(c.expected));
        EXPECT_EQ(m.gaveUp(), c.expected == PictureAction::giveUp);
    }
}

TEST(PictureMonitor, EachRepairIsAnsweredOnceThenGivesUp)
{
    PictureMonitor m;
    State s;
    EXPECT_EQ(runUntilAction(m, 0, 4000, 8000, s).first, PictureAction::retrySoftwareRender);
    // Same state again: already answered.
    EXPECT_EQ(feedPictures(m, 12000, s), PictureAction::none);
    EXPECT_EQ(feedPictures(m, 16000, s), PictureAction::none);
    // The count is kept, so the next repair comes on the next tick.
    s.softwareRender = true;
    // By now 20,000 ms have been counted, far beyond the threshold, so the changed state alone is
    // enough to bring the next repair.
    EXPECT_EQ(feedPictures(m, 20000, s), PictureAction::retrySoftwareDecode);
    EXPECT_EQ(feedPictures(m, 24000, s), PictureAction::none);
    s.softwareDecode = true;
    EXPECT_EQ(feedPictures(m, 28000, s), PictureAction::giveUp);
    EXPECT_TRUE(m.gaveUp());
    // Clearing both flags makes each repair look untried again. The answer is still none, because
    // the monitor goes by its own record of what it has answered until reset() clears it.
    s.softwareDecode = false;
    s.softwareRender = false;
    EXPECT_EQ(feedPictures(m, 32000, s), PictureAction::none);

    m.reset();
    EXPECT_FALSE(m.gaveUp());
    EXPECT_FALSE(m.taken(PictureAction::retrySoftwareRender));
    EXPECT_EQ(m.noPictureMs(), 0);
    EXPECT_EQ(runUntilAction(m, 0, 4000, 8000, s).first, PictureAction::retrySoftwareRender);
}

TEST(PictureMonitor, OnlyTimePlayedInSmallStepsCounts)
{
    struct Case {
        const char *name;
        qint64 fromMs;
        qint64 toMs;
        qint64 counted;
    };
    const Case cases[] = {
        {"step of 30,000 ms", 0, 30000, 30000},
        {"jump of more than 30,000 ms", 0, 30001, 0},
        {"backwards", 20000, 10000, 0},
        {"standing still", 5000, 5000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureMonitor m;
        State s;
        s.softwareRender = true;
        s.softwareDecode = true; // any action would be giveUp
        EXPECT_EQ(feedPictures(m, c.fromMs, s), PictureAction::none);
        EXPECT_EQ(m.noPictureMs(), 0); // the first tick only notes the position
        // The result is ignored on purpose: the 30,000 ms step passes the threshold and answers
        // giveUp, while the other rows count nothing.
        feedPictures(m, c.toMs, s);
        EXPECT_EQ(m.noPictureMs(), c.counted);
        // The position is stored even when the step is not counted, so the following step is
        // measured from the new place and not from before the jump.
        EXPECT_EQ(m.lastMs(), c.toMs);
    }
}

TEST(PictureMonitor, PausesAndPicturesKeepItQuiet)
{
    PictureMonitor m;
    State paused;
    paused.userPaused = true;
    State stopped;
    stopped.playing = false;
    // Positions that move while paused or stopped are only noted.
    for (qint64 ms = 0; ms <= 40000; ms += 4000)
        EXPECT_EQ(feedPictures(m, ms, (ms / 4000) % 2 ? paused : stopped), PictureAction::none);
    EXPECT_EQ(m.noPictureMs(), 0);
    // Keeping the position current matters here: the next tick, at 44,000, is then a 4000 ms step
    // and not a jump from 0.
    EXPECT_EQ(m.lastMs(), 40000);

    // Once a picture appeared, later ticks without one say nothing.
    State picture;
    picture.hasPicture = true;
    EXPECT_EQ(feedPictures(m, 44000, picture), PictureAction::none);
    EXPECT_TRUE(m.pictureSeen());
    State dark;
    // A decoder error gives the shortest threshold, 3000 ms, so silence up to 120,000 ms shows
    // that the picture seen earlier switches the counting off altogether.
    dark.decoderError = true;
    EXPECT_EQ(runUntilAction(m, 48000, 4000, 120000, dark).first, PictureAction::none);
    EXPECT_EQ(m.noPictureMs(), 0);

    m.reset();
    EXPECT_FALSE(m.pictureSeen());
    EXPECT_EQ(m.lastMs(), -1);
    EXPECT_EQ(runUntilAction(m, 0, 1000, 10000, dark).second, 3000);
}
