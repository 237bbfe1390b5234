#include "soft_shadow_images.h"
#include "widget_test_support.h"

#include <QtCore/QDir>

#include <cmath>

using namespace qv;

namespace {

int softShadowAlphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// The largest difference of any channel between two pictures of one size.
int softShadowLargestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

TEST(SoftShadowImagesTest, FallsOffLikeAGlowFromTheEdgeToTheFullColour)
{
    // Glow 12, spread 0.1, corner 20: the reach is 0.81 * 12 + 40 = 49.72.
    const QColor colour(0, 0, 0, 89);
    const QImage image = SoftShadowImages::render(12, 0.1, 20, colour, QSize(200, 120));
    ASSERT_EQ(image.size(), QSize(200, 120));
    EXPECT_EQ(softShadowAlphaAt(image, 100, 60), 89) << "full colour inside";
    EXPECT_EQ(softShadowAlphaAt(image, 0, 0), 0) << "nothing at the corner";
    // Along the middle row it rises steadily from the edge to the reach.
    for (int x = 1; x < 50; ++x)
        EXPECT_GE(softShadowAlphaAt(image, x, 60), softShadowAlphaAt(image, x - 1, 60)) << x;
    // Halfway through the reach: smoothstep 0.5, cut by the spread to 0.5, squared.
    const double half = 49.72 / 2 - 0.5;
    const int at = int(std::floor(half));
    EXPECT_NEAR(softShadowAlphaAt(image, at, 60), 89 * 0.25, 2.5);
    // Left and right, top and bottom are mirror images.
    for (int x = 0; x < 200; x += 7)
        EXPECT_EQ(image.pixel(x, 10), image.pixel(199 - x, 109)) << x;
}

TEST(SoftShadowImagesTest, LargeBoxesShareOnePictureSmallOnesGetTheirOwn)
{
    const QColor colour(0, 0, 0, 102);
    const SoftShadowImages images;
    // Reach 0.81 * 16 + 2 * 27 = 66.96: pictures are 2 * 67 + 1 = 135 across at most.
    const QVariantMap wide = images.shape(16, 0.1, 27, colour, 600, 400);
    const QVariantMap wider = images.shape(16, 0.1, 27, colour, 900, 300);
    EXPECT_EQ(wide.value("source"), wider.value("source"));
    EXPECT_EQ(wide.value("borderX").toInt(), 67);
    EXPECT_EQ(wide.value("borderY").toInt(), 67);
    const QVariantMap narrow = images.shape(16, 0.1, 27, colour, 100, 400);
    EXPECT_NE(narrow.value("source"), wide.value("source"));
    EXPECT_EQ(narrow.value("borderX").toInt(), 50);
    EXPECT_TRUE(images.shape(16, 0.1, 27, colour, 0, 400).isEmpty());

    SoftShadowImageProvider provider;
    QSize size;
    const auto idOf = [](const QVariantMap &shape) {
        return shape.value("source").toUrl().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    };
    const QImage shared = provider.requestImage(idOf(wide), &size, {});
    EXPECT_EQ(size, QSize(135, 135));
    // Its middle row and column are full colour: stretching them is exact.
    EXPECT_EQ(softShadowAlphaAt(shared, 67, 67), 102);
    EXPECT_EQ(provider.requestImage(idOf(narrow), &size, {}).size(), QSize(100, 135));
    for (const char *bad : {"16/0.1/27/66000000/135", "16/2/27/66000000/135/135", "-1/0.1/27/66000000/135/135",
                            "16/0.1/27/nocolour/135/135", "16/0.1/27/66000000/100000/135"}) {
        EXPECT_TRUE(provider.requestImage(QString::fromLatin1(bad), &size, {}).isNull()) << bad;
        EXPECT_TRUE(size.isEmpty()) << bad;
    }
}

// The shadow drawn from its picture looks as the glow effect drew it: the same
// shape beside a RectangularGlow of the same settings (the effect is loaded
// here only to compare against).
TEST(SoftShadowImagesTest, DrawsTheSameShadowAsTheGlowEffect)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane
Rectangle {
    width: 640; height: 260; color: "#e8e4da"
    Item {
        objectName: "drawn"
        x: 60; y: 60; width: 200; height: 110
        SoftShadow { radius: 11; blur: 16; offsetY: 6; color: Qt.rgba(0, 0, 0, 0.4) }
    }
    Item {
        objectName: "glow"
        x: 380; y: 60; width: 200; height: 110
        RectangularGlow {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: -6
            glowRadius: 16; spread: 0.1; color: Qt.rgba(0, 0, 0, 0.4); cornerRadius: 11 + 16
        }
    }
})",
                           {640, 260}));
    QImage frame;
    ASSERT_TRUE(qvtest::spinUntil([&] {
        frame = scene.grab();
        // Both drawn: the shadow darkens the middle of either shape.
        return !frame.isNull() && qRed(frame.pixel(160, 115)) < 0xc0 && qRed(frame.pixel(480, 115)) < 0xc0;
    }, 20000));
    QDir().mkpath(QStringLiteral(QV_BIN_DIR "/../screenshots"));
    frame.save(QStringLiteral(QV_BIN_DIR "/../screenshots/soft-shadow-beside-glow.png"));
    const QImage drawn = frame.copy(0, 0, 320, 260), glow = frame.copy(320, 0, 320, 260);
    EXPECT_LE(softShadowLargestDifference(drawn, glow), 3);
    // And a shadow is there: darker under the shape than far from it.
    EXPECT_LT(qRed(frame.pixel(160, 180)), qRed(frame.pixel(160, 250)));
}
