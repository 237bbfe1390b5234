// Corner cuts, read from the window's pixels: they paint the four corners
// outside the rounded outline in their colour and leave the rest, for several
// radii (0 paints nothing).
#include "widget_test_support.h"

#include <cmath>

namespace qv::corner_cuts_test {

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

} // namespace qv::corner_cuts_test
