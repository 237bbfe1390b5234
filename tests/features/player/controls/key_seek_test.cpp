// Seeks by keys are coalesced: each key moves one pending target and
// restarts a 480 ms timer; only the last target is sought. Also the link
// between the keys and the controls, and the lock filter.
#include "controls_test_support.h"

#include "desktop_controls_link.h"
#include "player_keys.h"
#include "virtual_clock.h"

#include <QtGui/QKeyEvent>
#include <gtest/gtest.h>

#include "test_support.h"

using namespace qv;

namespace {

class KeySeekTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        player.setState(100, 600);
        keys.setPlayer(&player);
        keys.setLink(&link);
        link.attach([this] { return locked; }, &owner, [this] { ++mutes; }, [this](double d) { volume += d; },
                    [this] { ++wakes; });
    }
    // Sends a key through the scope's own handling; answers whether it took it.
    bool press(int key, Qt::KeyboardModifiers mods = {}, const QString &text = {}, bool repeat = false)
    {
        QKeyEvent override(QEvent::ShortcutOverride, key, mods, text, repeat);
        QCoreApplication::sendEvent(&keys, &override);
        QKeyEvent event(QEvent::KeyPress, key, mods, text, repeat);
        event.ignore();
        QCoreApplication::sendEvent(&keys, &event);
        return event.isAccepted();
    }
    void advance(qint64 ms)
    {
        clock->advance(ms);
        QCoreApplication::processEvents();
    }

    ScopedVirtualClock clock;
    ScriptedPlayer player;
    DesktopControlsLink link;
    PlayerKeys keys;
    QObject owner;
    bool locked = false;
    int mutes = 0;
    int wakes = 0;
    double volume = 0;
};

} // namespace

TEST_F(KeySeekTest, ThreeRightPressesMakeOneSeekThirtySecondsAhead)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(press(Qt::Key_Right, {}, {}, i > 0));
        advance(400);
        EXPECT_TRUE(player.seeks.isEmpty());
    }
    advance(80);
    EXPECT_EQ(player.seeks, QList<double>{130});
    EXPECT_FALSE(keys.seekPending());
    EXPECT_EQ(wakes, 3);
}

TEST_F(KeySeekTest, HeldLeftStopsAtZeroAndSeeksOnce)
{
    player.setPosition(25);
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Left, {}, {}, i > 0);
        advance(30);
    }
    EXPECT_EQ(keys.pendingKeySeek(), std::optional<double>(0));
    advance(480);
    EXPECT_EQ(player.seeks, QList<double>{0});
}

TEST_F(KeySeekTest, TargetsClampReplaceAndWaitForADuration)
{
    // Right near the end gives the duration.
    player.setPosition(595);
    press(Qt::Key_Right);
    advance(480);
    // End and 5 seek to the duration and to half of it.
    press(Qt::Key_End);
    advance(480);
    press(Qt::Key_5);
    advance(480);
    // A digit after arrows replaces their target.
    player.setPosition(100);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_3);
    advance(480);
    EXPECT_EQ(player.seeks, (QList<double>{600, 600, 300, 180}));

    // Duration 0: nothing is sought and the controls are not woken.
    wakes = 0;
    player.seeks.clear();
    player.setDuration(0);
    press(Qt::Key_Right);
    press(Qt::Key_5);
    advance(1000);
    EXPECT_TRUE(player.seeks.isEmpty());
    EXPECT_EQ(wakes, 0);
}

TEST_F(KeySeekTest, ANewerTargetSetDuringASeekSurvivesIt)
{
    QList<double> noted;
    QObject::connect(&keys, &PlayerKeys::readerSeek, [&](double t) { noted << t; });
    player.holdSeeks = true;
    press(Qt::Key_Right);
    advance(480);
    ASSERT_EQ(player.seeks, QList<double>{110});
    press(Qt::Key_Right);  // built on the committed target
    player.releaseSeeks();
    QCoreApplication::processEvents();
    EXPECT_EQ(keys.pendingKeySeek(), std::optional<double>(120));
    player.holdSeeks = false;
    advance(480);
    EXPECT_EQ(player.seeks, (QList<double>{110, 120}));
    EXPECT_FALSE(keys.seekPending());
    EXPECT_EQ(noted, (QList<double>{110, 120}));
}

TEST_F(KeySeekTest, LockedOnlyEscapePassesAndEscapeActsOnlyInFullScreen)
{
    int toggles = 0, exits = 0, helps = 0;
    QObject::connect(&keys, &PlayerKeys::playPauseRequested, [&] { ++toggles; });
    QObject::connect(&keys, &PlayerKeys::exitFullscreenRequested, [&] { ++exits; });
    QObject::connect(&keys, &PlayerKeys::shortcutsRequested, [&] { ++helps; });

    EXPECT_TRUE(press(Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?")));
    EXPECT_EQ(helps, 1);
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_TRUE(press(Qt::Key_M));
    EXPECT_DOUBLE_EQ(volume, 0.05);
    EXPECT_EQ(mutes, 1);

    locked = true;
    EXPECT_TRUE(press(Qt::Key_Space));   // swallowed
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_TRUE(press(Qt::Key_M));
    advance(600);
    EXPECT_EQ(toggles, 0);
    EXPECT_TRUE(player.seeks.isEmpty());
    EXPECT_EQ(mutes, 1);

    // Escape in full screen leaves it; outside it travels on (the
    // application's Escape closes the player).
    keys.setFullscreen(true);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(exits, 1);
    keys.setFullscreen(false);
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(exits, 1);

    locked = false;
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(press(Qt::Key_Right, Qt::AltModifier));
    EXPECT_FALSE(press(Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5")));
}

TEST(DesktopControlsLink, AttachReplacesAndOnlyTheOwnerDetaches)
{
    DesktopControlsLink link;
    EXPECT_FALSE(link.locked());
    link.wake();
    link.volumeBy(0.1);
    link.toggleMute();  // no controls: nothing happens, nothing fails

    QObject first, second;
    int firstWakes = 0, secondWakes = 0;
    double secondVolume = 0;
    link.attach([] { return true; }, &first, [] {}, [](double) {}, [&] { ++firstWakes; });
    EXPECT_TRUE(link.locked());
    link.attach([] { return false; }, &second, [] {}, [&](double d) { secondVolume += d; }, [&] { ++secondWakes; });
    link.wake();
    link.volumeBy(0.05);
    EXPECT_EQ(firstWakes, 0);
    EXPECT_EQ(secondWakes, 1);
    EXPECT_DOUBLE_EQ(secondVolume, 0.05);
    EXPECT_FALSE(link.locked());

    link.detach(&first);  // a stranger's detach changes nothing
    link.wake();
    EXPECT_EQ(secondWakes, 2);
    link.detach(&second);
    link.wake();
    EXPECT_EQ(secondWakes, 2);
    EXPECT_FALSE(link.locked());
    EXPECT_FALSE(link.attached());
}
