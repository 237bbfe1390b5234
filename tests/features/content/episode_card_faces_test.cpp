// The play disc of the episode cards, read from the window's pixels: it
// darkens its inside, rims it in white, leaves the outside alone and draws the
// play icon only while asked to.
#include "../../core/widgets/widget_test_support.h"

#include "episode_card_faces.h"

#include <cmath>

namespace qv::episode_card_faces_test {

namespace {

bool discBackgroundRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

} // namespace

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
    EXPECT_TRUE(discBackgroundRed(at(withIcon, 21, 21)));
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
