/*
 * Checks how time is turned into a scale or a progress value, first in the motion classes and then
 * in the QML views that show them. The timed tests run on a ScopedVirtualClock: they advance it
 * and read the value, either after calling sample() or once the frame tick has moved it. Reduced
 * motion is a switch on the shared AppMotion instance, so tests whose result depends on it set it
 * before they start a motion. The view tests load a QML scene, send mouse events to its window and
 * read the outcome from properties of the root and of items found by name.
 */
#include "app_motion.h"
#include "motion.h"
#include "virtual_clock.h"
#include "widget_test_support.h"

#include <QtCore/QEasingCurve>
#include <QtTest/QTest>

using namespace qv;

namespace {

// Builds the same curve with Qt's own easing class, to have a second source for the expected
// value. The segment starts at (0, 0) without saying so and is closed at (1, 1), which is why only
// the two control points come from c.
double reference(const CubicCurve &c, double t)
{
    QEasingCurve q(QEasingCurve::BezierSpline);
    q.addCubicBezierSegment(QPointF(c.x1, c.y1), QPointF(c.x2, c.y2), QPointF(1, 1));
    return q.valueForProgress(t);
}

// Steps the virtual clock 1 ms at a time, sampling after each step.
template <typename Motion, typename F>
void stepMs(ScopedVirtualClock &clock, Motion &m, int ms, F &&each)
{
    // The clock moves before the sample, so the callback first sees the motion at 1 ms, not at 0,
    // and its last call falls exactly on ms. A run of 220 ms sampled this way therefore includes
    // its end.
    for (int i = 0; i < ms; ++i) {
        clock->advance(1);
        m.sample();
        each(m);
    }
}

} // namespace

// The ends must be exact, because a finished motion is compared with its resting value without a
// tolerance. Between them the curve may differ from Qt's by 2e-3.
TEST(Motion, CurvesMatchTheirBezierDefinition)
{
    for (const CubicCurve &c : {kPressCurve, kEaseOutCubic}) {
        EXPECT_EQ(c.transform(0), 0);
        EXPECT_EQ(c.transform(1), 1);
        double last = 0;
        for (double t = 0.05; t < 1; t += 0.05) {
            const double v = c.transform(t);
            EXPECT_NEAR(v, reference(c, t), 2e-3) << t;
            // Strictly rising: last starts at 0, so even the first step at 0.05 has to have left
            // the start.
            EXPECT_GT(v, last);
            last = v;
        }
    }
}

// One PressMotion goes through three runs on the same clock: pressed and sampled by hand, released
// in 1 ms steps, then pressed again with nobody sampling. Each run relies on the one before having
// come to rest.
TEST(PressMotion, ShrinksWithinItsDurationAndComesBack)
{
    ScopedVirtualClock clock;
    AppMotion::instance()->setReducedMotion(false);
    PressMotion m;
    m.setPressedScale(0.955);
    m.setPressed(true);
    EXPECT_TRUE(m.running());
    // Half of the 130 ms run, so the curve is asked for 0.5. The scale is then 1 - 0.045 *
    // kPressCurve.transform(0.5), since 0.955 - 1 is -0.045.
    clock->advance(65);
    m.sample();
    EXPECT_NEAR(m.scale(), 1 + (0.955 - 1) * kPressCurve.transform(0.5), 1e-9);
    clock->advance(65);
    m.sample();
    // At 130 ms the motion must sit on the pressed scale itself and report that it stopped, not
    // just be close to it.
    EXPECT_DOUBLE_EQ(m.scale(), 0.955);
    EXPECT_FALSE(m.running());

    // Let go: back to exactly 1 over the same 130 ms, never below the pressed scale.
    m.setPressed(false);
    // Starts at 0.955 and follows the scale up, so the check in the loop fails on a dip of any
    // size as well as on a scale below the pressed one.
    double last = m.scale();
    stepMs(clock, m, 130, [&](PressMotion &pm) {
        EXPECT_GE(pm.scale(), last);
        last = pm.scale();
    });
    EXPECT_DOUBLE_EQ(m.scale(), 1.0);
    EXPECT_FALSE(m.running());

    // The frame tick drives it without anyone sampling by hand.
    m.setPressed(true);
    // 200 ms is past the end of the 130 ms run: the scale has to stop at 0.955 and not overshoot.
    clock->advance(200);
    EXPECT_DOUBLE_EQ(m.scale(), 0.955);
}

// With reduced motion a press starts no run at all, so the scale is still 1 after 300 ms, well
// past the 130 ms a shrink takes.
TEST(PressMotion, ReducedMotionNeverShrinks)
{
    ScopedVirtualClock clock;
    AppMotion::instance()->setReducedMotion(true);
    PressMotion m;
    m.setPressed(true);
    EXPECT_FALSE(m.running());
    clock->advance(300);
    EXPECT_DOUBLE_EQ(m.scale(), 1.0);
}

// A flip swells the scale when switching on and dips it when switching off, while t goes in a
// straight line to the new value. Both directions last 220 ms and end with the scale at exactly 1.
TEST(PopMotion, SwellsOnDipsOffAndSettlesAtOne)
{
    struct Case {
        bool from;
        double amount;
        double extreme; // peak when switching on, trough when switching off
    };
    // Switching on peaks at 1 + amount, switching off bottoms out at 1 - amount / 2. So 0.18 gives
    // 1.18 one way and 0.91 the other, and 0.07 switching off gives 0.965.
    const Case cases[] = {{false, 0.18, 1.18}, {true, 0.18, 0.91}, {false, 0.09, 1.09}, {true, 0.07, 0.965}};
    AppMotion::instance()->setReducedMotion(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " amount " << c.amount);
        ScopedVirtualClock clock;
        PopMotion m;
        // Between classBegin() and componentComplete() the values count as the initial state, the
        // way QML sets up an object. A value of true given here puts t at 1 straight away and
        // starts no pop; the flip further down does.
        m.classBegin();
        m.setAmount(c.amount);
        m.setValue(c.from);
        m.componentComplete();
        EXPECT_DOUBLE_EQ(m.scale(), 1.0);
        EXPECT_DOUBLE_EQ(m.t(), c.from ? 1.0 : 0.0);

        m.setValue(!c.from);
        double extreme = 1.0, lastT = m.t();
        int steps = 0;
        stepMs(clock, m, 220, [&](PopMotion &pm) {
            extreme = c.from ? std::min(extreme, pm.scale()) : std::max(extreme, pm.scale());
            // t moves linearly: 1/220 per millisecond.
            EXPECT_NEAR(std::abs(pm.t() - lastT), 1.0 / 220, 1e-9);
            lastT = pm.t();
            ++steps;
        });
        // The scale is only seen once per millisecond, so the true extreme may lie between two
        // samples. 2e-4 leaves room for that.
        EXPECT_NEAR(extreme, c.extreme, 2e-4);
        EXPECT_DOUBLE_EQ(m.scale(), 1.0);
        EXPECT_DOUBLE_EQ(m.t(), c.from ? 0.0 : 1.0);
        EXPECT_FALSE(m.running());
    }
}

TEST(PopMotion, FlipInMidPopContinuesFromTheShownScale)
{
    AppMotion::instance()->setReducedMotion(false);
    // Find when the swell peaks.
    int peakAt = 0;
    {
        // This first run lives in its own block, so its clock and motion are gone before the
        // second clock is made.
        ScopedVirtualClock clock;
        PopMotion m;
        // Without classBegin() the motion is not in its set-up phase, so setValue(true) pops at
        // once.
        m.setAmount(0.18);
        m.setValue(true);
        double peak = 1;
        int now = 0;
        stepMs(clock, m, 220, [&](PopMotion &pm) {
            ++now;
            // Only a strictly larger scale counts, so peakAt is the first millisecond at which the
            // highest sample appears.
            if (pm.scale() > peak) {
                peak = pm.scale();
                peakAt = now;
            }
        });
    }
    ScopedVirtualClock clock2;
    PopMotion p;
    p.setAmount(0.18);
    p.setValue(true);
    // Replays the same run up to the peak. The flip comes where the scale is furthest from 1,
    // which is where a restart from 1 would show as the biggest jump.
    for (int i = 0; i < peakAt; ++i) {
        clock2->advance(1);
        p.sample();
    }
    const double before = p.scale();
    const double tBefore = p.t();
    EXPECT_NEAR(before, 1.18, 2e-3);
    p.setValue(false);
    clock2->advance(1);
    p.sample();
    // No jump: one millisecond later the scale is still next to where it was cut.
    EXPECT_NEAR(p.scale(), before, 0.005);
    // The new run covers the distance back to 0 in the full 220 ms.
    EXPECT_NEAR(p.t(), tBefore - tBefore / 220, 1e-9);
    // The new run lasts the full 220 ms from there and ends at rest.
    for (int i = 1; i < 219; ++i) {
        clock2->advance(1);
        p.sample();
    }
    EXPECT_TRUE(p.running());
    EXPECT_GT(p.t(), 0.0);
    clock2->advance(1);
    p.sample();
    EXPECT_DOUBLE_EQ(p.t(), 0.0);
    EXPECT_DOUBLE_EQ(p.scale(), 1.0);
}

// t jumps to the new value inside setValue(), before the clock has moved, and the scale stays at
// 1.
TEST(PopMotion, ReducedMotionFlipsWithoutAPop)
{
    AppMotion::instance()->setReducedMotion(true);
    ScopedVirtualClock clock;
    PopMotion m;
    m.setAmount(0.18);
    m.setValue(true);
    EXPECT_DOUBLE_EQ(m.t(), 1.0);
    EXPECT_DOUBLE_EQ(m.scale(), 1.0);
    EXPECT_FALSE(m.running());
    m.setValue(false);
    // 100 ms is less than the 220 ms of a pop, so a run started by mistake would still be under
    // way when the values are read.
    clock->advance(100);
    EXPECT_DOUBLE_EQ(m.t(), 0.0);
    EXPECT_DOUBLE_EQ(m.scale(), 1.0);
}

TEST(ShimmerMotion, SweepsEveryPeriodUnlessMotionIsReduced)
{
    AppMotion::instance()->setReducedMotion(false);
    ScopedVirtualClock clock;
    ShimmerMotion m;
    EXPECT_TRUE(m.running());
    // The period is 1400 ms, so 700 gives 0.5. At 1399 t is about 0.9993, one more millisecond
    // wraps it to 0, and 350 after that gives 0.25.
    clock->advance(700);
    m.sample();
    EXPECT_DOUBLE_EQ(m.t(), 0.5);
    clock->advance(699);
    m.sample();
    EXPECT_NEAR(m.t(), 1.0, 0.001);
    clock->advance(1);
    m.sample();
    EXPECT_DOUBLE_EQ(m.t(), 0.0); // starts again from 0
    clock->advance(350);
    m.sample();
    EXPECT_DOUBLE_EQ(m.t(), 0.25);
    // Between samples the frame tick moves it by itself.
    const double before = m.t();
    clock->advance(100);
    // Only the direction is checked, because how far t gets without a sample depends on when the
    // last frame tick came.
    EXPECT_GT(m.t(), before);

    // The switch acts on a shimmer that is already running: it stops, goes back to 0 and leaves no
    // timer on the clock. Switching back restarts the same object.
    AppMotion::instance()->setReducedMotion(true);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(clock->pendingTimers(), 0); // no frames are asked for
    EXPECT_DOUBLE_EQ(m.t(), 0.0);
    AppMotion::instance()->setReducedMotion(false);
    EXPECT_TRUE(m.running());
}

// --- the QML views --------------------------------------------------------

namespace {

// The first Tactile covers x 50 to 150 and y 50 to 110, and the second x 200 to 260 at the same
// height; the click points in the tests are their centres. Clearing withLongPress turns longPress
// into null through its binding.
const char *kTactileScene = R"(
    import QtQuick
    import Quorvane
    Item {
        width: 300; height: 200
        property int taps: 0
        property int longPresses: 0
        property bool withLongPress: true
        Tactile {
            objectName: "tactile"
            x: 50; y: 50; width: 100; height: 60
            tap: function() { parent.taps++ }
            longPress: parent.withLongPress ? function() { parent.longPresses++ } : null
            Rectangle { anchors.fill: parent; color: "#161513" }
        }
        Tactile {
            objectName: "plain"
            x: 200; y: 50; width: 60; height: 60
            Rectangle { anchors.fill: parent; color: "#161513" }
        }
    })";

// The view is only known as a QQuickItem here, so the value is read by property name. A missing
// property would read as 0 and fail the comparisons.
double contentScale(QQuickItem *tactile)
{
    return tactile->property("contentScale").toDouble();
}

} // namespace

TEST(Tactile, ShrinksWhileHeldAndTapsOnRelease)
{
    AppMotion::instance()->setReducedMotion(false);
    // The clock comes before the scene, so it is there when the scene's motions are made and
    // outlives them when the test ends.
    ScopedVirtualClock clock;
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kTactileScene));
    QQuickItem *tactile = scene.item("tactile");
    ASSERT_TRUE(tactile);
    const QPoint centre(100, 80);

    QTest::mousePress(scene.window.get(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(tactile->property("pressed").toBool());
    clock->advance(130);
    EXPECT_DOUBLE_EQ(contentScale(tactile), 0.955);
    EXPECT_DOUBLE_EQ(scene.item("tactileContent")->scale(), 0.955);
    QTest::mouseRelease(scene.window.get(), Qt::LeftButton, {}, centre);
    // The tap counts on release, before the clock moves again, so it does not wait for the content
    // to grow back.
    EXPECT_EQ(scene.root->property("taps").toInt(), 1);
    clock->advance(130);
    EXPECT_DOUBLE_EQ(contentScale(tactile), 1.0);

    // Dragging away cancels the tap and lets go of the shrink.
    QTest::mousePress(scene.window.get(), Qt::LeftButton, {}, centre);
    clock->advance(130);
    EXPECT_DOUBLE_EQ(contentScale(tactile), 0.955);
    // The first move to x 140 is still inside the item, the second to x 220 is past its right edge
    // at 150. The press must be dropped on leaving, with the button still down.
    QTest::mouseMove(scene.window.get(), centre + QPoint(40, 0));
    QTest::mouseMove(scene.window.get(), centre + QPoint(120, 0));
    EXPECT_FALSE(tactile->property("pressed").toBool());
    clock->advance(130);
    EXPECT_DOUBLE_EQ(contentScale(tactile), 1.0);
    QTest::mouseRelease(scene.window.get(), Qt::LeftButton, {}, centre + QPoint(120, 0));
    EXPECT_EQ(scene.root->property("taps").toInt(), 1);

    // The shrink shows without any action too.
    QQuickItem *plain = scene.item("plain");
    QTest::mousePress(scene.window.get(), Qt::LeftButton, {}, QPoint(230, 80));
    clock->advance(130);
    EXPECT_DOUBLE_EQ(contentScale(plain), 0.955);
    QTest::mouseRelease(scene.window.get(), Qt::LeftButton, {}, QPoint(230, 80));
}

TEST(Tactile, RightClickIsALongPressWhenOneIsGiven)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kTactileScene));
    QTest::mouseClick(scene.window.get(), Qt::RightButton, {}, QPoint(100, 80));
    EXPECT_EQ(scene.root->property("longPresses").toInt(), 1);
    EXPECT_EQ(scene.root->property("taps").toInt(), 0);

    // With longPress now null the right click does nothing: it does not turn into a tap either.
    scene.root->setProperty("withLongPress", false);
    QTest::mouseClick(scene.window.get(), Qt::RightButton, {}, QPoint(100, 80));
    EXPECT_EQ(scene.root->property("longPresses").toInt(), 1);
    EXPECT_EQ(scene.root->property("taps").toInt(), 0);
}

TEST(Tactile, ReducedMotionKeepsTheContentStill)
{
    AppMotion::instance()->setReducedMotion(true);
    ScopedVirtualClock clock;
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kTactileScene));
    QTest::mousePress(scene.window.get(), Qt::LeftButton, {}, QPoint(100, 80));
    // Long enough for a full shrink, were there one. The release still has to count as a tap.
    clock->advance(130);
    EXPECT_DOUBLE_EQ(contentScale(scene.item("tactile")), 1.0);
    QTest::mouseRelease(scene.window.get(), Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_EQ(scene.root->property("taps").toInt(), 1);
}

// A flattened Tactile draws its content through a texture of its own: what
// it shows follows a change inside it, text stays where it was drawn, and
// taps still reach it.
TEST(Tactile, FlattenedShowsItsContentAndFollowsItsChanges)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            id: page
            width: 300; height: 200
            property int taps: 0
            property color fill: "#c03030"
            Tactile {
                objectName: "flat"
                x: 20; y: 20; width: 200; height: 120
                flattened: true
                tap: function () { page.taps += 1 }
                Rectangle { anchors.fill: parent; color: page.fill }
                Rectangle { objectName: "mark"; x: 10; y: 10; width: 20; height: 20; color: "white" }
            }
        }
    )"));
    QQuickItem *flat = scene.item("flat");
    ASSERT_TRUE(flat);
    // Grabs a new frame on each call, so a change made just before is drawn first. The point is in
    // scene units and is multiplied by the device pixel ratio to find the pixel in the image.
    const auto pixelAt = [&](QPoint at) {
        const QImage shot = scene.grab();
        return QColor(shot.pixel((QPointF(at) * shot.devicePixelRatio()).toPoint()));
    };
    EXPECT_EQ(pixelAt({120, 100}), QColor("#c03030"));
    EXPECT_EQ(pixelAt({40, 40}), QColor(Qt::white));
    EXPECT_EQ(pixelAt({260, 170}), QColor(Qt::black)) << "drawn outside its rectangle";

    scene.root->setProperty("fill", QColor("#3050c0"));
    // The mark goes from x 30-50 to x 120-140 in the scene. So (130, 40) must turn white, and (40,
    // 40), which it used to cover, must show the new fill.
    scene.item("mark")->setX(100);
    EXPECT_EQ(pixelAt({130, 40}), QColor(Qt::white)) << "the moved mark is not shown";
    EXPECT_EQ(pixelAt({40, 40}), QColor("#3050c0")) << "the new colour is not shown";

    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(scene.root->property("taps").toInt(), 1);
}

// A Tactile inside another (a button on a card): a tap is the innermost one's
// only; outside the inner one it is the outer one's.
TEST(Tactile, NestedTapReachesOnlyTheInnermost)
{
    // The inner Tactile covers 30 to 70 in both directions. Its handlers climb three parents to
    // reach the root, because a content item sits between the outer Tactile and its children.
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            width: 300; height: 200
            property int outerTaps: 0
            property int innerTaps: 0
            property int outerLong: 0
            property int innerLong: 0
            Tactile {
                x: 20; y: 20; width: 200; height: 150
                tap: function() { parent.outerTaps++ }
                longPress: function() { parent.outerLong++ }
                Rectangle { width: 200; height: 150; color: "#161513" }
                Tactile {
                    x: 10; y: 10; width: 40; height: 40
                    tap: function() { parent.parent.parent.innerTaps++ }
                    longPress: function() { parent.parent.parent.innerLong++ }
                }
            }
        })"));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(scene.root->property("innerTaps").toInt(), 1);
    EXPECT_EQ(scene.root->property("outerTaps").toInt(), 0);
    QTest::mouseClick(scene.window.get(), Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(scene.root->property("innerLong").toInt(), 1);
    EXPECT_EQ(scene.root->property("outerLong").toInt(), 0);
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_EQ(scene.root->property("innerTaps").toInt(), 1);
    EXPECT_EQ(scene.root->property("outerTaps").toInt(), 1);
}

TEST(TogglePop, PopsOnlyOnLaterFlipsAndFeedsT)
{
    AppMotion::instance()->setReducedMotion(false);
    ScopedVirtualClock clock;
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            width: 200; height: 200
            property bool on: true
            TogglePop {
                id: pop
                objectName: "pop"
                width: 40; height: 40
                value: parent.on
                amount: 0.18
                Rectangle { objectName: "fill"; anchors.fill: parent
                            color: Qt.rgba(pop.t, 0, 0, 1) }
            }
        })"));
    QQuickItem *pop = scene.item("pop");
    ASSERT_TRUE(pop);
    // It starts on, at rest.
    EXPECT_DOUBLE_EQ(pop->property("t").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(scene.item("popContent")->scale(), 1.0);
    clock->advance(300);
    EXPECT_DOUBLE_EQ(scene.item("popContent")->scale(), 1.0);

    scene.root->setProperty("on", false);
    double low = 1;
    // 44 steps of 5 ms are the 220 ms of one pop. The frame tick drives the scale here and it is
    // read more coarsely, hence the wider tolerance of 0.01 around 0.91.
    for (int i = 0; i < 44; ++i) {
        clock->advance(5);
        low = std::min(low, scene.item("popContent")->scale());
    }
    EXPECT_NEAR(low, 0.91, 0.01);
    EXPECT_DOUBLE_EQ(scene.item("popContent")->scale(), 1.0);
    EXPECT_DOUBLE_EQ(pop->property("t").toDouble(), 0.0);
    EXPECT_EQ(scene.item("fill")->property("color").value<QColor>().red(), 0);
}

// Being busy swaps the icon for the spinner but does not block the button: it still shrinks, here
// to 0.9, and still taps. The click point (42, 42) is its centre, 20 + 44 / 2.
TEST(OverlayCircleButton, BusyShowsTheSpinnerAndStillShrinks)
{
    AppMotion::instance()->setReducedMotion(false);
    ScopedVirtualClock clock;
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            width: 200; height: 200
            property int taps: 0
            property bool busy: false
            OverlayCircleButton {
                objectName: "button"
                x: 20; y: 20
                size: 44; iconSize: 20
                icon: "play"
                busy: parent.busy
                tap: function() { parent.taps++ }
            }
        })"));
    QQuickItem *button = scene.item("button");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->width(), 44);
    EXPECT_TRUE(scene.item("overlayIcon")->isVisible());
    EXPECT_FALSE(scene.item("overlaySpinner")->isVisible());
    const QColor iconColor = scene.item("overlayIcon")->property("color").value<QColor>();
    EXPECT_NEAR(iconColor.alphaF(), 0.85, 0.01);

    scene.root->setProperty("busy", true);
    EXPECT_FALSE(scene.item("overlayIcon")->isVisible());
    EXPECT_TRUE(scene.item("overlaySpinner")->isVisible());
    QTest::mousePress(scene.window.get(), Qt::LeftButton, {}, QPoint(42, 42));
    clock->advance(130);
    EXPECT_DOUBLE_EQ(button->property("contentScale").toDouble(), 0.9);
    QTest::mouseRelease(scene.window.get(), Qt::LeftButton, {}, QPoint(42, 42));
    EXPECT_EQ(scene.root->property("taps").toInt(), 1);
}
