/*
 * Checks the rules for placing and restoring the host window, and the guard that spaces out full
 * screen requests. The frame tests pass plain rectangles and stored values to WindowFrame, so they
 * need no real screen or window. One test writes a frame and a full screen flag through an INI
 * file, since values come back from it in another form. The guard test runs on virtual time, so
 * its two seconds pass at once.
 */
#include "full_screen_guard.h"
#include "virtual_host_timers.h"
#include "window_frame.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Elements keep their own types, so a case can put a text or a NaN among the numbers.
QVariant frame(std::initializer_list<QVariant> items)
{
    return QVariantList(items);
}

} // namespace

// A frame is kept on a screen with the window system's decorations around it.
TEST(WindowFrame, AFrameIsKeptOnTheScreenWithItsDecorations)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1440, 900)};
    // Decorations lie outside the frame, and the screen must hold both. A full-size frame shrinks
    // to 1920-1-1 = 1918 by 1040-30-1 = 1009. One past the bottom right stops at x = 1920-1-1000 =
    // 919 and y = 1040-1-700 = 339.
    const QMargins titleBar(1, 30, 1, 1);
    const struct {
        const char *what;
        QRect frame;
        QMargins decorations;
        std::optional<QRect> expected;
    } cases[] = {
        {"on the screen as it is", QRect(100, 100, 1000, 700), titleBar, QRect(100, 100, 1000, 700)},
        {"the title bar above the top comes down", QRect(100, 0, 1000, 700), titleBar, QRect(100, 30, 1000, 700)},
        {"as large as the screen: shrinks by its decorations", QRect(0, 0, 1920, 1040), titleBar,
         QRect(1, 30, 1918, 1009)},
        {"past the bottom right moves in", QRect(1500, 800, 1000, 700), titleBar, QRect(919, 339, 1000, 700)},
        {"on the second screen, fitted to it", QRect(1920, 0, 1440, 900), titleBar, QRect(1921, 30, 1438, 869)},
        {"no decorations", QRect(-50, -50, 1000, 700), QMargins(), QRect(0, 0, 1000, 700)},
        {"off every screen", QRect(5000, 5000, 1000, 700), titleBar, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowFrame::onScreen(c.frame, screens, c.decorations), c.expected);
    }
}

TEST(WindowFrame, SavedFrameIsCheckedAndFittedToTheScreens)
{
    const QList<QRect> one{QRect(0, 0, 1920, 1040)};
    // Narrower than the 900 minimum: a width of 1000 shrinks to 900, not 800, and the right edges
    // meet, so x = 800-900 = -100.
    const QList<QRect> narrow{QRect(0, 0, 800, 1000)};
    // Side by side, so a frame 1000 wide at x 1420 covers 500 of each and list order decides; at x
    // 1620 it covers 300 and 700, and the right one wins.
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        QVariant stored;
        QList<QRect> screens;
        std::optional<QRect> expected;
    } cases[] = {
        {"absent", QVariant(), one, std::nullopt},
        {"not a list", QVariant(QStringLiteral("100,100,1000,700")), one, std::nullopt},
        {"fits as it is", frame({100.0, 100.0, 1000.0, 700.0}), one, QRect(100, 100, 1000, 700)},
        {"numbers as the settings file keeps them", QVariant(QStringList{"100", "100", "1000", "700"}), one,
         QRect(100, 100, 1000, 700)},
        {"three numbers", frame({100.0, 100.0, 1000.0}), one, std::nullopt},
        {"five numbers", frame({100.0, 100.0, 1000.0, 700.0, 1.0}), one, std::nullopt},
        {"a text element", frame({100.0, QStringLiteral("abc"), 1000.0, 700.0}), one, std::nullopt},
        {"not a number", frame({100.0, 100.0, nan, 700.0}), one, std::nullopt},
        {"899 wide", frame({100.0, 100.0, 899.0, 700.0}), one, std::nullopt},
        {"599 high", frame({100.0, 100.0, 1000.0, 599.0}), one, std::nullopt},
        {"negative width is standardised", frame({1100.0, 100.0, -1000.0, 700.0}), one,
         QRect(100, 100, 1000, 700)},
        {"200 past the right edge moves left", frame({1120.0, 100.0, 1000.0, 700.0}), one,
         QRect(920, 100, 1000, 700)},
        {"above and left of the screen moves in", frame({-300.0, -50.0, 1000.0, 700.0}), one,
         QRect(0, 0, 1000, 700)},
        {"larger than the screen shrinks to it", frame({0.0, 0.0, 3000.0, 2000.0}), one, QRect(0, 0, 1920, 1040)},
        {"never below the minimum on a narrow screen", frame({0.0, 0.0, 1000.0, 700.0}), narrow,
         QRect(-100, 0, 900, 700)},
        {"off every screen", frame({5000.0, 5000.0, 1000.0, 700.0}), one, std::nullopt},
        {"no screens", frame({100.0, 100.0, 1000.0, 700.0}), {}, std::nullopt},
        {"equal overlap: the first screen", frame({1420.0, 100.0, 1000.0, 700.0}), {left, right},
         QRect(920, 100, 1000, 700)},
        {"equal overlap, other order", frame({1420.0, 100.0, 1000.0, 700.0}), {right, left},
         QRect(1920, 100, 1000, 700)},
        {"larger overlap wins", frame({1620.0, 100.0, 1000.0, 700.0}), {left, right},
         QRect(1920, 100, 1000, 700)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowFrame::savedFrame(c.stored, c.screens), c.expected) << c.what;
}

TEST(WindowFrame, PictureInPictureFrameSitsAtTheTopRight)
{
    // The result is 480 by 270, set 24 in from the top and right of the given area: 1440-24-480 =
    // 936. With an area that starts at (1920, 30), its origin is added: x = 3840-24-480 = 3336, y
    // = 30+24 = 54. With no area the current top left corner stays.
    const QRect current(100, 100, 1000, 700);
    EXPECT_EQ(WindowFrame::pipFrame(current, QRect(0, 0, 1440, 875)), QRect(936, 24, 480, 270));
    EXPECT_EQ(WindowFrame::pipFrame(current, QRect(1920, 30, 1920, 1050)), QRect(3336, 54, 480, 270));
    EXPECT_EQ(WindowFrame::pipFrame(current, std::nullopt), QRect(100, 100, 480, 270));
}

TEST(WindowFrame, FullScreenAtLaunchUnlessLastLeft)
{
    // Only false, as a bool or as text, opens a window; an absent value and others such as 0 or
    // "no" give full screen.
    const struct {
        QVariant stored;
        bool expected;
    } cases[] = {
        {QVariant(), true},
        {QVariant(true), true},
        {QVariant(false), false},
        {QVariant(QStringLiteral("false")), false},
        {QVariant(QStringLiteral("true")), true},
        {QVariant(0), true},
        {QVariant(QStringLiteral("no")), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowFrame::wantsFullScreenAtLaunch(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST(WindowFrame, SurvivesTheSettingsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("host.conf"));
    const QRect saved(12, 34, 1000, 700);
    {
        // The scope ends before the file is read again, because destroying QSettings writes out
        // its pending changes.
        QSettings out(path, QSettings::IniFormat);
        out.setValue(QStringLiteral("QVWindowFrame"), WindowFrame::toSetting(saved));
        out.setValue(QStringLiteral("QVWindowFullScreen"), false);
    }
    QSettings in(path, QSettings::IniFormat);
    EXPECT_EQ(WindowFrame::savedFrame(in.value(QStringLiteral("QVWindowFrame")), {QRect(0, 0, 1920, 1080)}), saved);
    EXPECT_FALSE(WindowFrame::wantsFullScreenAtLaunch(in.value(QStringLiteral("QVWindowFullScreen"))));
}

TEST(FullScreenGuard, HoldsRequestsForTwoSecondsOrUntilATransitionEnds)
{
    // Declared before the guard, so virtual time is installed when the guard is built and outlives
    // it.
    VirtualHostTimers timers;
    FullScreenGuard guard;

    // No transition follows: held for 2.0 seconds.
    EXPECT_TRUE(guard.request());
    timers.advance(500);
    EXPECT_FALSE(guard.request());
    timers.advance(1499);
    EXPECT_FALSE(guard.request());
    // Now exactly 2000 ms after the granted request. The refusals at 500 and 1999 did not restart
    // the hold, or the request below would fail too.
    timers.advance(1);
    EXPECT_FALSE(guard.toggleAsked());
    EXPECT_TRUE(guard.request());

    // A transition begins: dropped while it runs, honoured once it ended.
    guard.transitionBegan();
    EXPECT_TRUE(guard.transitionInFlight());
    EXPECT_FALSE(guard.toggleAsked());
    EXPECT_FALSE(guard.request());
    // The clock has not moved since the last granted request, so it is the end of the transition
    // that lifts the hold. The request granted next starts a new one, which refuses the last.
    guard.transitionEnded();
    EXPECT_FALSE(guard.transitionInFlight());
    EXPECT_TRUE(guard.request());
    EXPECT_FALSE(guard.request());
}
