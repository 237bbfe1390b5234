/*
 * Checks the size and colour of the placeholder shapes, then the light band that moves across
 * them. Each test loads a small QML scene into a real window, finds items by object name and
 * compares their properties with fixed numbers. The shimmer test also needs pixels: it steps a
 * virtual clock to a known point of the sweep, grabs the window and reads chosen points. It then
 * turns on the shared reduced-motion setting, so the checks of the moving band have to come before
 * that switch.
 */
#include "app_colors.h"
#include "app_motion.h"
#include "virtual_clock.h"
#include "widget_test_support.h"

using namespace qv;

TEST(Skeleton, LinesTakeTheAvailableWidthOrTheirShare)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Column {
            width: 300
            SkeletonLine { objectName: "full"; lineHeight: 14 }
            SkeletonLine { objectName: "half"; widthFactor: 0.5 }
            SkeletonLine { objectName: "fixed"; lineWidth: 90 }
            SkeletonLine { objectName: "both"; lineWidth: 90; widthFactor: 0.25 }
            Item { width: 300; height: 50; Skeleton { objectName: "box"; radius: 999 } }
        })"));
    struct Case {
        const char *name;
        double width;
        double height;
    };
    // Widths follow from the 300 px column: a factor of 0.5 gives 150 and 0.25 gives 75. In the
    // "both" case the factor wins over the fixed width of 90. Lines that set no lineHeight are 12
    // high.
    const Case cases[] = {{"full", 300, 14}, {"half", 150, 12}, {"fixed", 90, 12}, {"both", 75, 12}};
    for (const Case &c : cases) {
        QQuickItem *line = scene.item(c.name);
        ASSERT_TRUE(line) << c.name;
        // The expected numbers belong to the line's first child, which carries the radius and the
        // colour, not to the outer item.
        QQuickItem *shape = line->childItems().value(0);
        ASSERT_TRUE(shape);
        EXPECT_DOUBLE_EQ(shape->width(), c.width) << c.name;
        EXPECT_DOUBLE_EQ(shape->height(), c.height) << c.name;
        EXPECT_DOUBLE_EQ(shape->x(), 0) << c.name;
        EXPECT_DOUBLE_EQ(shape->property("radius").toDouble(), c.height / 2) << c.name;
        EXPECT_EQ(shape->property("color").value<QColor>(), AppColors::instance()->placeholder());
    }
    // A box without a size of its own fills its parent.
    EXPECT_DOUBLE_EQ(scene.item("box")->width(), 300);
    EXPECT_DOUBLE_EQ(scene.item("box")->height(), 50);
}

TEST(Skeleton, PosterCardHasThePosterLinesAndChips)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Row {
            SkeletonPosterCard { objectName: "two"; width: 120 }
            SkeletonPosterCard { objectName: "three"; width: 120; extraLine: true }
        })"));
    for (const char *name : {"two", "three"}) {
        QQuickItem *card = scene.item(name);
        ASSERT_TRUE(card);
        QQuickItem *poster = card->findChild<QQuickItem *>(QStringLiteral("posterShape"));
        EXPECT_DOUBLE_EQ(poster->width(), 120);
        EXPECT_DOUBLE_EQ(poster->height(), 176);
        EXPECT_DOUBLE_EQ(poster->property("radius").toDouble(), 14);
        const QQuickItem *title = card->findChild<QQuickItem *>(QStringLiteral("titleLine"));
        // 0.92 of the 120 px card is 110.4, again read from the shape inside the line.
        EXPECT_DOUBLE_EQ(title->childItems().value(0)->width(), 120 * 0.92);
        EXPECT_DOUBLE_EQ(title->y(), 176 + 8);
        const bool extra = QLatin1String(name) == QLatin1String("three");
        // The extra line exists in both cards and is merely hidden in the first, so the lookup
        // works for either, while the height below must leave out its 7 + 11 px.
        EXPECT_EQ(card->findChild<QQuickItem *>(QStringLiteral("extraLine"))->isVisible(), extra);
        // poster 176 + 8 + 12 + 7 + 12 (+ 7 + 11) + 10 + 20
        EXPECT_DOUBLE_EQ(card->height(), extra ? 263 : 245) << name;
    }
}

namespace {

const char *kShimmerScene = R"(
    import QtQuick
    import Quorvane
    Item {
        width: 220; height: 60
        SkeletonShimmer {
            objectName: "shimmer"
            width: 220; height: 60
            Skeleton { x: 0; width: 100; height: 60 }
            Skeleton { x: 120; width: 100; height: 60 }
        }
    })";

} // namespace

TEST(SkeletonShimmer, BandShowsOnTheShapesOnlyAndStopsWithReducedMotion)
{
    // The setting lives in a shared instance, so it is set here rather than taken as some earlier
    // test left it.
    AppMotion::instance()->setReducedMotion(false);
    ScopedVirtualClock clock;
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kShimmerScene, QSize(220, 60)));
    QQuickItem *shimmer = scene.item("shimmer");
    ASSERT_TRUE(shimmer);
    if (!shimmer->property("effectsAvailable").toBool())
        GTEST_SKIP() << "software renderer: the band is left out by design";
    // The band starts once the plain layout has been drawn.
    ASSERT_TRUE(qvtest::spinUntil([&] { return shimmer->property("sweeping").toBool(); }));

    const QColor placeholder = AppColors::instance()->placeholder();
    // t = 0.5: the band's brightest line is at the middle of the layout.
    clock->advance(700);
    ASSERT_NEAR(shimmer->property("sweep").toDouble(), 0.5, 0.02);
    const QImage mid = scene.grab();
    // The boxes cover x 0 to 99 and 120 to 219, so 98 and 122 lie just inside them, each 12 px
    // from the centre at 110, and 110 itself falls in the gap.
    const QColor onLeftBox = mid.pixelColor(98, 30);   // 12 px left of the centre
    const QColor gap = mid.pixelColor(110, 30);        // centre, between the boxes
    const QColor onRightBox = mid.pixelColor(122, 30);
    EXPECT_GT(onLeftBox.red(), placeholder.red() + 5);
    EXPECT_GT(onRightBox.red(), placeholder.red() + 5);
    EXPECT_EQ(gap, QColor(Qt::black)); // the window behind: no band in the gap
    // Far from the band the boxes show their own colour.
    EXPECT_EQ(mid.pixelColor(5, 30), placeholder);
    // The shapes paint the band themselves: no off-screen layer, mask or shader
    // (each would keep a texture the size of the layout).
    std::vector<QQuickItem *> pending{shimmer};
    // Walks the whole visual tree with an explicit stack, so an effect nested deep inside a shape
    // is found too.
    while (!pending.empty()) {
        QQuickItem *item = pending.back();
        pending.pop_back();
        const char *type = item->metaObject()->className();
        EXPECT_FALSE(item->inherits("QQuickShaderEffect") || item->inherits("QQuickShaderEffectSource")) << type;
        // The property may yield no object, hence the null check before its enabled flag is read.
        const auto *layer = item->property("layer").value<QObject *>();
        EXPECT_FALSE(layer && layer->property("enabled").toBool()) << type;
        const QList<QQuickItem *> children = item->childItems();
        pending.insert(pending.end(), children.begin(), children.end());
    }

    // With reduced motion: the plain layout, and no frames asked for.
    AppMotion::instance()->setReducedMotion(true);
    EXPECT_FALSE(shimmer->property("sweeping").toBool());
    EXPECT_EQ(clock->pendingTimers(), 0);
    // The new look needs another frame, so this grabs until the point that was brighter than the
    // placeholder has exactly its colour again.
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.grab().pixelColor(98, 30) == placeholder; }));
}
