// The still parts of the episode cards, read from the window's pixels: the
// corner cuts paint the four corners outside the rounded outline in their
// colour and leave the rest, for several radii (0 paints nothing); the play
// disc darkens its inside, rims it in white, leaves the outside alone and
// draws the play icon only while asked to.
#include "../../core/widgets/widget_test_support.h"

#include "episode_card_faces.h"

#include <cmath>

namespace qv::episode_card_faces_test {

namespace {

bool cornerCutsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool cornerCutsBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

} // namespace

TEST(CornerCutsTest, PaintsOnlyTheCornersOutsideTheRoundedOutline)
{
    for (const int radius : {0, 6, 12, 30}) {
        SCOPED_TRACE(radius);
        qvtest::Scene scene;
        ASSERT_TRUE(scene.load(QStringLiteral(R"(
import QtQuick
import Quorvane
Rectangle {
    width: 200; height: 120; color: "red"
    CornerCuts { objectName: "cuts"; anchors.fill: parent; radius: %1; color: "blue" }
})").arg(radius).toUtf8(), {200, 120}));
        const QImage shot = scene.grab().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = shot.devicePixelRatio();
        const auto at = [&](double x, double y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
        // Just inside and just outside the arc on each corner's diagonal.
        const double r = radius;
        const double inside = r - r * std::sqrt(0.5) + 1.5;
        const double outside = r - r * std::sqrt(0.5) - 1.5;
        const QPointF mirrors[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (const QPointF &m : mirrors) {
            const auto px = [&](double d, double e) {
                return at(m.x() > 0 ? d : 199 - d, m.y() > 0 ? e : 119 - e);
            };
            EXPECT_EQ(cornerCutsBlue(px(0, 0)), radius > 0);
            if (radius > 0) {
                EXPECT_TRUE(cornerCutsBlue(px(outside, outside)));
                EXPECT_TRUE(cornerCutsRed(px(inside, inside)));
                // The straight edges are the box's own.
                EXPECT_TRUE(cornerCutsRed(px(r + 2, 0)));
                EXPECT_TRUE(cornerCutsRed(px(0, r + 2)));
            }
        }
        EXPECT_TRUE(cornerCutsRed(at(100, 60)));
    }
}

TEST(EpisodePlayDiscTest, DarkensItsInsideRimsItAndShowsTheIconOnlyWhenAsked)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(QByteArrayLiteral(R"(
import QtQuick
import Quorvane
Rectangle {
    width: 100; height: 100; color: "red"
    EpisodePlayDisc { objectName: "disc"; x: 20; y: 20; width: 36; height: 36 }
})"), {100, 100}));
    QQuickItem *disc = scene.item("disc");
    ASSERT_TRUE(disc);
    const auto iconBox = [](const QImage &shot) {
        const qreal dpr = shot.devicePixelRatio();
        return shot.copy(QRect(QPoint(int(30 * dpr), int(30 * dpr)), QSize(int(16 * dpr), int(16 * dpr))));
    };
    const QImage withIcon = scene.grab().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = withIcon.devicePixelRatio();
    const auto at = [&](const QImage &shot, double x, double y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
    // Outside the disc (its box's corner), on the rim, and inside it.
    EXPECT_TRUE(cornerCutsRed(at(withIcon, 21, 21)));
    const QRgb rim = at(withIcon, 21, 38);
    EXPECT_GT(qGreen(rim), 200);
    EXPECT_GT(qBlue(rim), 200);
    const QRgb inside = at(withIcon, 26, 38);
    EXPECT_NEAR(qRed(inside), 255 * 0.7, 12);
    EXPECT_LT(qGreen(inside), 20);

    disc->setProperty("showsIcon", false);
    ASSERT_TRUE(qvtest::spinUntil([&] {
        return iconBox(scene.grab().convertToFormat(QImage::Format_RGB32)) != iconBox(withIcon);
    }));
    const QImage plain = iconBox(scene.grab().convertToFormat(QImage::Format_RGB32));
    // Without the icon the middle is the plain darkened fill.
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x)
            ASSERT_LT(qGreen(plain.pixel(x, y)), 20) << x << "," << y;
    }
}

} // namespace qv::episode_card_faces_test
