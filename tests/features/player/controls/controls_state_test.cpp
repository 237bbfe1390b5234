// The overlay controls' logic on the virtual clock: the hide rules, lock
// mode, the seek runs of the buttons and of touch double taps, slides, the
// seek row's edge cases, the volume and its fallback, and hold for speed.
#include "controls_test_support.h"

#include "app_motion.h"
#include "desktop_controls_link.h"
#include "player_controls_state.h"
#include "audio_boost.h"
#include "system_volume.h"
#include "virtual_clock.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// A system volume that answers as the test says.
class ScriptedVolume : public SystemVolume {
public:
    explicit ScriptedVolume(std::shared_ptr<QList<double>> sets, std::shared_ptr<bool> works,
                            std::optional<double> level)
        : m_sets(std::move(sets)), m_works(std::move(works)), m_level(level) {}
    QCoro::Task<std::optional<double>> read() override { co_return m_level; }
    QCoro::Task<bool> set(double level) override
    {
        m_sets->append(level);
        co_return *m_works;
    }

private:
    std::shared_ptr<QList<double>> m_sets;
    std::shared_ptr<bool> m_works;
    std::optional<double> m_level;
};

class ControlsStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemVolume::setFactoryForTest([this](PlayerBackend *) {
            return std::make_unique<ScriptedVolume>(systemSets, systemWorks, systemLevel);
        });
        player.setState(100, 600, true);
    }
    void TearDown() override
    {
        state.reset();
        SystemVolume::setFactoryForTest(nullptr);
        AppMotion::instance()->setReducedMotion(false);
    }
    PlayerControlsState &make()
    {
        state = std::make_unique<PlayerControlsState>();
        state->setViewWidth(1000);
        state->setViewHeight(600);
        state->setPlayer(&player);
        state->setLink(&link);
        QCoreApplication::processEvents();
        return *state;
    }
    void advance(qint64 ms)
    {
        clock->advance(ms);
        QCoreApplication::processEvents();
    }
    QList<double> fallbackVolumes() const
    {
        QList<double> out;
        for (const QVariantList &c : player.commands)
            if (c.value(1) == QStringLiteral("volume"))
                out << c.value(2).toString().toDouble();
        return out;
    }

    ScopedVirtualClock clock;
    ScriptedPlayer player;
    DesktopControlsLink link;
    std::unique_ptr<PlayerControlsState> state;
    std::shared_ptr<QList<double>> systemSets = std::make_shared<QList<double>>();
    std::shared_ptr<bool> systemWorks = std::make_shared<bool>(false);
    std::optional<double> systemLevel;
};

constexpr int touch = PlayerControlsState::Touch;
constexpr int mouse = PlayerControlsState::Mouse;

} // namespace

TEST_F(ControlsStateTest, ChromeHidesAfterTheCountdownOnlyWhilePlaying)
{
    player.setPlayingNow(false);
    auto &s = make();
    QSignalSpy reports(&s, &PlayerControlsState::chromeChanged);
    advance(10000);
    EXPECT_TRUE(s.chromeVisible());  // paused: stays

    player.setPlayingNow(true);      // a play notice restarts 3.2 s
    advance(3100);
    EXPECT_TRUE(s.chromeVisible());
    advance(100);
    EXPECT_FALSE(s.chromeVisible());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_FALSE(reports.at(0).at(0).toBool());

    s.hover(10, 10);
    EXPECT_TRUE(s.chromeVisible());
    advance(3200);
    EXPECT_FALSE(s.chromeVisible());
    s.hover(10, 10);                 // the same place again does not wake
    EXPECT_FALSE(s.chromeVisible());

    // Locked: only the unlock button, reported hidden, and it hides even paused.
    s.wake();
    player.setPlayingNow(false);
    s.lock();
    EXPECT_TRUE(link.locked());
    EXPECT_FALSE(s.chromeShown());
    advance(3200);
    EXPECT_FALSE(s.chromeVisible());
    s.wheel(0, 120);
    EXPECT_TRUE(systemSets->isEmpty());  // locked wheel: nothing
    s.unlock();
    EXPECT_TRUE(s.chromeShown());
    EXPECT_FALSE(link.locked());
}

TEST_F(ControlsStateTest, TouchTapsToggleTheChromeAndMouseClicksDoNot)
{
    auto &s = make();
    s.tapped(500, mouse, 1, false);
    EXPECT_TRUE(s.chromeVisible());
    s.tapped(500, touch, 1, true);
    advance(300);
    EXPECT_FALSE(s.chromeVisible());
    s.tapped(500, touch, 1, false);
    advance(300);
    EXPECT_TRUE(s.chromeVisible());
}

TEST_F(ControlsStateTest, ButtonTapsAddUpIntoOneSeek)
{
    auto &s = make();
    for (int i = 0; i < 3; ++i) {
        s.seekFromButton(10);
        advance(400);
    }
    EXPECT_TRUE(player.seeks.isEmpty());
    EXPECT_EQ(s.flashText(), QStringLiteral("+30s"));
    advance(80);
    EXPECT_EQ(player.seeks, QList<double>{130});
    advance(200);
    EXPECT_EQ(s.flashTotal(), 30);   // until 700 ms after the last tap
    advance(20);
    EXPECT_EQ(s.flashTotal(), 0);

    // Back taps near the start stop at 0.
    player.setPosition(5);
    s.seekFromButton(-10);
    advance(480);
    EXPECT_EQ(player.seeks.last(), 0);
}

TEST_F(ControlsStateTest, TapsBeforeTheDurationWaitForItUpToEightSeconds)
{
    player.setState(0, 0, false);
    auto &s = make();
    QSignalSpy seeked(&s, &PlayerControlsState::seeked);
    s.seekFromButton(10);
    advance(200);
    s.seekFromButton(10);
    advance(3000);
    EXPECT_EQ(s.flashTotal(), 20);
    player.setPosition(40);  // still no duration: keeps waiting
    player.setDuration(600);
    advance(10);
    EXPECT_EQ(player.seeks, QList<double>{60});
    EXPECT_EQ(seeked.count(), 1);

    // Without a duration within 8 s nothing is sought and the flash clears.
    player.seeks.clear();
    player.setState(0, 0, false);
    advance(1000);
    s.seekFromButton(10);
    s.seekFromButton(10);
    advance(8000);
    EXPECT_EQ(s.flashTotal(), 0);
    player.setState(40, 600, true);
    advance(1000);
    EXPECT_TRUE(player.seeks.isEmpty());
}

TEST_F(ControlsStateTest, TouchDoubleTapsSeekAtOnceWhileHiddenAndDebouncedWhileShown)
{
    auto &s = make();
    advance(3200);
    ASSERT_FALSE(s.chromeVisible());
    s.tapped(800, touch, 1, false);
    s.tapped(800, touch, 2, false);   // right half: +10 at once
    EXPECT_EQ(player.seeks, QList<double>{110});
    advance(300);
    s.tapped(800, touch, 2, false);   // within 700 ms: from the last target
    EXPECT_EQ(player.seeks.last(), 120);
    EXPECT_EQ(s.flashText(), QStringLiteral("+20s"));
    advance(300);
    s.tapped(100, touch, 2, false);   // left half: back from the last target
    EXPECT_EQ(player.seeks.last(), 110);
    EXPECT_EQ(s.flashText(), QStringLiteral("-10s"));
    EXPECT_FALSE(s.chromeVisible());  // the taps of a double tap hide nothing
    advance(700);
    EXPECT_EQ(s.flashTotal(), 0);

    // Shown: like the seek buttons.
    s.wake();
    player.seeks.clear();
    s.tapped(800, touch, 2, false);
    s.tapped(800, touch, 2, false);
    EXPECT_TRUE(player.seeks.isEmpty());
    advance(480);
    EXPECT_EQ(player.seeks, QList<double>{130});

    // A mouse double click toggles full screen and never seeks.
    QSignalSpy fullscreen(&s, &PlayerControlsState::toggleFullscreenRequested);
    player.seeks.clear();
    s.tapped(800, mouse, 2, false);
    advance(1000);
    EXPECT_EQ(fullscreen.count(), 1);
    EXPECT_TRUE(player.seeks.isEmpty());
}

TEST_F(ControlsStateTest, SlidesPreviewTwoMinutesPerWidthAndSeekOnRelease)
{
    auto &s = make();
    // Under one second: nothing.
    s.dragBegin(500, 300, touch);
    s.dragMove(505, 300);
    s.dragEnd();
    EXPECT_FALSE(s.sliding());
    EXPECT_TRUE(player.seeks.isEmpty());

    s.dragBegin(0, 300, touch);
    s.dragMove(1000, 300);
    EXPECT_TRUE(s.sliding());
    EXPECT_FALSE(s.chromeShown());
    EXPECT_TRUE(s.pillShown());
    EXPECT_EQ(s.pillClock(), QStringLiteral("3:40"));
    EXPECT_EQ(s.pillDelta(), QStringLiteral("+2:00"));
    s.dragEnd();
    advance(0);
    EXPECT_EQ(player.seeks, QList<double>{220});
    EXPECT_FALSE(s.sliding());

    // After a vertical drag that began in the top 48 px no slide starts.
    s.dragBegin(900, 20, touch);
    s.dragMove(900, 60);
    s.dragEnd();
    s.dragBegin(0, 300, touch);
    s.dragMove(1000, 300);
    EXPECT_FALSE(s.sliding());
    s.dragEnd();
    // A mouse drag never slides.
    s.dragBegin(900, 300, touch);
    s.dragMove(900, 310);
    s.dragEnd();
    s.dragBegin(0, 300, mouse);
    s.dragMove(1000, 300);
    EXPECT_FALSE(s.sliding());
}

TEST_F(ControlsStateTest, AnUnknownDurationShowsAnEmptyBarAndReleaseSeeksToTheStart)
{
    player.setState(12, 0, false);
    player.setBufferEnd(30);
    auto &s = make();
    EXPECT_DOUBLE_EQ(s.barValue(), 0);
    EXPECT_LT(s.bufferFraction(), 0);
    EXPECT_EQ(s.remainingText(), QStringLiteral("0:00"));
    s.barPressed(true);
    s.scrubTo(0.5);
    EXPECT_FALSE(s.pillShown());
    s.barPressed(false);
    s.scrubEnd(0.5);
    advance(0);
    EXPECT_EQ(player.seeks, QList<double>{0});

    // With a duration: the bar, the buffer mark and the clocks.
    player.setState(90, 600, false);
    player.setBufferEnd(300);
    EXPECT_DOUBLE_EQ(s.barValue(), 0.15);
    EXPECT_DOUBLE_EQ(s.bufferFraction(), 0.5);
    EXPECT_EQ(s.positionText(), QStringLiteral("1:30"));
    EXPECT_EQ(s.remainingText(), QStringLiteral("8:30"));
}

TEST_F(ControlsStateTest, VolumeMutesStepsAndShowsMeterOrColumn)
{
    systemLevel = 0.6;
    auto &s = make();
    EXPECT_DOUBLE_EQ(s.volume(), 0.6);
    s.toggleMute();
    EXPECT_DOUBLE_EQ(s.volume(), 0);
    s.toggleMute();
    EXPECT_DOUBLE_EQ(s.volume(), 0.6);

    // Shown chrome: the column for 1.4 s, no meter.
    EXPECT_TRUE(s.levelsAwake());
    EXPECT_FALSE(s.meterShown());
    advance(1400);
    EXPECT_FALSE(s.levelsAwake());

    // Hidden chrome: the meter for 0.7 s.
    advance(3200);
    ASSERT_FALSE(s.chromeVisible());
    s.setVolume(0.8);
    for (int i = 0; i < 10; ++i)
        link.volumeBy(0.05);
    EXPECT_DOUBLE_EQ(s.volume(), 1.0);
    EXPECT_TRUE(s.meterShown());
    EXPECT_DOUBLE_EQ(s.meterLevel(), 1.0);
    advance(700);
    EXPECT_FALSE(s.meterShown());

    // Wheel: a notch down is one step.
    s.wheel(0, -120);
    EXPECT_NEAR(s.volume(), 0.95, 1e-9);
}

TEST_F(ControlsStateTest, FailedSystemChangesFallBackAndASuccessReturnsThePlayerToFull)
{
    // No system level: the level starts from the player's own (1.0), so the
    // first step down gives 95, not 45.
    auto &s = make();
    EXPECT_DOUBLE_EQ(s.volume(), 1.0);
    link.volumeBy(-0.05);
    advance(0);
    EXPECT_EQ(fallbackVolumes(), QList<double>{95.0});
    EXPECT_EQ(player.commands.last().value(2).toString(), QStringLiteral("95.00"));

    *systemWorks = true;
    link.volumeBy(-0.05);
    link.volumeBy(-0.05);
    advance(0);
    // One return to full after the fallback, then the system alone.
    EXPECT_EQ(fallbackVolumes(), (QList<double>{95.0, 100.0}));
    EXPECT_EQ(systemSets->size(), 3);
    EXPECT_DOUBLE_EQ(audioBoostFor(&player)->level(), 1.0);

    // Controls without a player keep their level and reach no player.
    PlayerControlsState bare;
    bare.setVolume(0.3);
    advance(0);
    EXPECT_DOUBLE_EQ(bare.volume(), 0.3);
}

TEST_F(ControlsStateTest, HoldForSpeedEngagesAfter500msUntilReleaseMoveOrDisposal)
{
    auto &s = make();
    QList<bool> holds;
    QObject::connect(&s, &PlayerControlsState::holdSpeed, [&](bool on) { holds << on; });
    s.holdPress(500, 300, Qt::LeftButton);
    advance(499);
    EXPECT_TRUE(holds.isEmpty());
    advance(101);
    EXPECT_EQ(holds, QList<bool>{true});
    EXPECT_TRUE(s.holding());
    s.holdRelease();
    s.tapped(500, mouse, 1, false);  // the press ended a hold: no tap
    EXPECT_EQ(holds, (QList<bool>{true, false}));
    EXPECT_TRUE(s.chromeVisible());

    holds.clear();
    s.holdPress(500, 300, Qt::RightButton);
    advance(600);
    EXPECT_TRUE(holds.isEmpty());
    s.holdRelease();

    s.holdPress(500, 300, Qt::LeftButton);
    advance(600);
    s.holdMove(520, 300);            // 20 px: ends at once
    EXPECT_EQ(holds, (QList<bool>{true, false}));

    holds.clear();
    s.holdPress(500, 300, Qt::LeftButton);
    advance(600);
    s.dispose();
    EXPECT_EQ(holds, (QList<bool>{true, false}));
}

TEST_F(ControlsStateTest, FitFlashRestartsWithTheNewestLabelAndVanishesWithReducedMotion)
{
    auto &s = make();
    s.setFitLabel(QStringLiteral("Whole frame"));
    EXPECT_TRUE(s.fitFlash().isEmpty());  // not on the first build
    s.setFitLabel(QStringLiteral("Filling the screen"));
    advance(600);
    s.setFitLabel(QStringLiteral("Stretched"));
    advance(600);
    EXPECT_EQ(s.fitFlash(), QStringLiteral("Stretched"));
    EXPECT_FALSE(s.fitFading());
    advance(300);
    EXPECT_TRUE(s.fitFading());
    advance(200);
    EXPECT_TRUE(s.fitFlash().isEmpty());

    AppMotion::instance()->setReducedMotion(true);
    s.setFitLabel(QStringLiteral("Whole frame"));
    advance(900);
    EXPECT_TRUE(s.fitFlash().isEmpty());
    EXPECT_FALSE(s.fitFading());
}

TEST_F(ControlsStateTest, RateLabelsAndSizeGate)
{
    auto &s = make();
    const struct { double rate; const char *action; } rates[] = {
        {1.0, "Speed"}, {1.005, "Speed"}, {1.01, "Speed (1.01x)"}, {1.25, "Speed (1.25x)"}, {2.0, "Speed (2x)"},
    };
    for (const auto &r : rates) {
        s.setRate(r.rate);
        EXPECT_EQ(s.speedActionLabel(), QString::fromLatin1(r.action)) << r.rate;
    }
    const struct { double w, h; bool sized; } sizes[] = {{450, 300, false}, {470, 300, true}, {450, 330, true}};
    for (const auto &z : sizes) {
        s.setViewWidth(z.w);
        s.setViewHeight(z.h);
        EXPECT_EQ(s.sized(), z.sized) << z.w << "x" << z.h;
    }
}
