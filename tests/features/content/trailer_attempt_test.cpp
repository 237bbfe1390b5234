// The trailer's stage machine under virtual time.
#include "trailer_attempt.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

class TrailerAttemptTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setInstance(&clock); }
    void TearDown() override
    {
        // The attempt goes first, while the clock its timers run on is still the installed one.
        attempt.reset();
        Clock::setInstance(nullptr);
    }
    TrailerAttempt &make()
    {
        // The callback reads the stage through the member, so it works once make_unique's result
        // has been stored. A second make() destroys the former attempt, and references to it with
        // it, while `stages` goes on growing.
        attempt = std::make_unique<TrailerAttempt>([this] { stages << trailerStageText(attempt->stage()); });
        return *attempt;
    }
    VirtualClock clock;
    std::unique_ptr<TrailerAttempt> attempt;
    QStringList stages;
};

} // namespace

TEST_F(TrailerAttemptTest, HeadStartThenPlaying)
{
    auto &a = make();
    a.arm(300);
    a.arm(0); // already armed
    // Had the second arm counted, the stage would have changed at once and not at 299 + 1 = 300
    // ms.
    clock.advance(299);
    EXPECT_EQ(a.stage(), TrailerStage::backdrop);
    clock.advance(1);
    EXPECT_EQ(a.stage(), TrailerStage::starting);
    a.confirmPlaying();
    EXPECT_FALSE(a.hasStallTimer() || a.hasOverallTimer());
    // A buffering report while playing must start no timer: a minute later the stage is unchanged.
    a.noteBuffering();
    clock.advance(60000);
    EXPECT_EQ(stages, (QStringList{QStringLiteral("TrailerStage.starting"), QStringLiteral("TrailerStage.playing")}));
}

TEST_F(TrailerAttemptTest, SilenceFailsAt15sAndBufferingAt30s)
{
    auto &a = make();
    a.start();
    clock.advance(14999);
    EXPECT_EQ(a.stage(), TrailerStage::starting);
    clock.advance(1);
    EXPECT_EQ(a.stage(), TrailerStage::failed);

    auto &b = make();
    b.start();
    // Each pause of 10 s is below the 15 s stall limit, so only the overall limit can end this, on
    // the third advance.
    for (int i = 0; i < 3; ++i) {
        clock.advance(10000);
        b.noteBuffering();
    }
    // 30 s in all even though each report restarted the stall timer.
    EXPECT_EQ(b.stage(), TrailerStage::failed);
}

TEST_F(TrailerAttemptTest, ByHandFromFailedAndNoRepeats)
{
    auto &a = make();
    a.fail();
    a.fail();
    a.start(); // not from failed
    EXPECT_EQ(a.stage(), TrailerStage::failed);
    // Starting by hand passes through backdrop, which accounts for the middle entry in the list.
    a.startByHand();
    EXPECT_EQ(a.stage(), TrailerStage::starting);
    EXPECT_EQ(stages, (QStringList{QStringLiteral("TrailerStage.failed"), QStringLiteral("TrailerStage.backdrop"),
                                   QStringLiteral("TrailerStage.starting")}));
    a.arm(0); // not in backdrop
    a.confirmPlaying();
    a.fail();
    EXPECT_EQ(a.stage(), TrailerStage::failed);
}
