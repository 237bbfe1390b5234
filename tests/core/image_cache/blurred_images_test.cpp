/*
 * Checks the blurred copies of network pictures: the pixel work, the addresses that name them, and
 * the image provider through which QML loads them. The first two parts run without an engine. The
 * provider tests load small windows from QML text, with a local service behind the disk cache and
 * a store of decoded images. Request counts and the size of that store then show whether a picture
 * was fetched or made again. The provider has to be installed in the engine before a window asks
 * for a "blurred" address.
 */
#include "blurred_images.h"
#include "cdn_engine_fixture.h"
#include "qml_module.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

namespace {

// Opaque black on the left half, white on the right.
QImage blurredTestHalves(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // The right part is the width less the left half, so an odd width leaves no column unpainted.
    // The temporary painter ends with this statement, before the image is returned.
    QPainter(&image).fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::white);
    return image;
}

// A picture with detail at every scale: stripes, a disc and a corner patch.
QImage blurredTestPoster(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 60, 150));
    QPainter p(&image);
    // The stripes are 10 pixels wide, one every 24. Hard edges like these make a wrong blur
    // strength show, where a flat picture would look the same under any radius.
    for (int x = 0; x < size.width(); x += 24)
        p.fillRect(QRect(x, 0, 10, size.height() / 2), QColor(230, 200, 40));
    p.setBrush(QColor(200, 30, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(size.width() / 2, size.height() * 2 / 3), size.width() / 4, size.width() / 4);
    p.fillRect(QRect(0, size.height() - 40, 60, 40), Qt::white);
    return image;
}

// PNG loses nothing, so the service hands out exactly the pixels that were drawn.
QByteArray blurredTestPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Looks among the window's own objects first and then below its content item. Gives null when
// neither holds the name, so callers check before use.
QQuickItem *blurredItemOf(QQuickWindow &window, const char *name)
{
    if (auto *item = window.findChild<QQuickItem *>(QLatin1String(name)))
        return item;
    return window.contentItem()->findChild<QQuickItem *>(QLatin1String(name));
}

// The mean absolute difference per colour channel, from 0 to 255; alpha is left out. If red
// differs by 3 everywhere and the rest agrees, the result is 3 / 3 = 1. Both images must have the
// same size, because b is read at a's coordinates.
double blurredMeanDifference(const QImage &a, const QImage &b)
{
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * a.width() * a.height());
}

} // namespace

TEST(BlurredImagesTest, SoftensEdgesKeepsFlatAreasAndShrinksForALargeBlur)
{
    const QImage halves = blurredTestHalves({200, 100});
    // Radius 16: made at a quarter of the size.
    const QImage blurred = BlurredImages::blurred(halves, 16);
    // 200 / 4 = 50 and 100 / 4 = 25. The edge at column 100 now falls at 25, between the columns
    // 24 and 25.
    ASSERT_EQ(blurred.size(), QSize(50, 25));
    for (int y : {0, 12, 24}) {
        // Far from the edge it keeps its colour, at the picture's borders too.
        EXPECT_LE(qRed(blurred.pixel(1, y)), 3) << y;
        EXPECT_GE(qRed(blurred.pixel(48, y)), 252) << y;
        // Across the edge it goes through the greys, rising all the way.
        EXPECT_GT(qRed(blurred.pixel(24, y)), 20) << y;
        // The two columns beside the edge lie on either side of middle grey, which shows that the
        // edge was not shifted by the shrinking.
        EXPECT_LT(qRed(blurred.pixel(24, y)), 128) << y;
        EXPECT_GT(qRed(blurred.pixel(25, y)), 128) << y;
        EXPECT_LT(qRed(blurred.pixel(25, y)), 235) << y;
        for (int x = 1; x < 50; ++x)
            EXPECT_GE(qRed(blurred.pixel(x, y)), qRed(blurred.pixel(x - 1, y)));
        // An opaque picture stays opaque.
        EXPECT_EQ(qAlpha(blurred.pixel(24, y)), 255);
    }
    // A translucent spot spreads its alpha; colour never exceeds alpha.
    QImage spot(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the spot is drawn.
    spot.fill(Qt::transparent);
    QPainter(&spot).fillRect(QRect(16, 16, 8, 8), QColor(255, 255, 255, 200));
    const QImage spread = BlurredImages::blurred(spot, 6);
    // A radius of 6 is small enough for the picture to keep its full size.
    ASSERT_EQ(spread.size(), QSize(40, 40));
    // The spot covers columns 16 to 23. Column 15 is just outside and gains alpha, while column 20
    // inside drops below the 200 it began with.
    EXPECT_GT(qAlpha(spread.pixel(15, 20)), 10);
    EXPECT_LT(qAlpha(spread.pixel(20, 20)), 200);
    // The stored values are premultiplied: white at alpha 200 is held as 200 in each channel, so
    // red may equal alpha but not pass it.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_LE(qRed(spread.pixel(x, y)), qAlpha(spread.pixel(x, y)));
    // No blur: the picture as it was.
    EXPECT_EQ(BlurredImages::blurred(halves, 0), halves);
    // A null picture gives a null picture back.
    EXPECT_TRUE(BlurredImages::blurred(QImage(), 8).isNull());
}

TEST(BlurredImagesTest, SourcesExistOnlyForNetworkImages)
{
    // The space in the file name tests that the address comes through encoding and parsing
    // unchanged.
    const QUrl cdn = CdnImageProvider::sourceFor(QStringLiteral("https://img.test/d/320/poster/a b.webp"),
                                                 QStringLiteral("poster/a@320"));
    const BlurredImages images;
    const QUrl blurred = images.source(cdn, 8, 132);
    EXPECT_EQ(blurred.scheme(), QStringLiteral("image"));
    EXPECT_EQ(blurred.host(), QStringLiteral("blurred"));
    // The id as the engine hands it over: radius, width, then the network image's own id.
    const QString id = blurred.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    ASSERT_TRUE(id.startsWith(QStringLiteral("8/132/")));
    // The prefix "8/132/" is six characters long; what follows is an id that CdnImageProvider can
    // read by itself.
    const auto [url, key] = CdnImageProvider::parseId(id.mid(6));
    EXPECT_EQ(url, QUrl(QStringLiteral("https://img.test/d/320/poster/a b.webp")));
    EXPECT_EQ(key, QStringLiteral("poster/a@320"));

    // An empty address, a local file, a plain https address that doesn't go through the image
    // provider, a radius of 0 and a width of 0 each give no source.
    EXPECT_TRUE(images.source(QUrl(), 8, 132).isEmpty());
    EXPECT_TRUE(images.source(QUrl(QStringLiteral("file:///tmp/poster.png")), 8, 132).isEmpty());
    EXPECT_TRUE(images.source(QUrl(QStringLiteral("https://img.test/a.webp")), 8, 132).isEmpty());
    EXPECT_TRUE(images.source(cdn, 0, 132).isEmpty());
    EXPECT_TRUE(images.source(cdn, 8, 0).isEmpty());
}

namespace {

class BlurredImageProviderTest : public qvtest::CdnEngineFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because install() below is handed what the fixture holds:
        // the engine, the disk cache and the decoded store. The cache is passed as a bare pointer
        // and stays owned by the fixture.
        qvtest::CdnEngineFixture::SetUp();
        registerQmlModule(engine);
        BlurredImages::install(engine, disk.get(), decoded);
    }

    // The caller owns the window. If the text doesn't load, the error is recorded and null comes
    // back, so each test checks the result before going on.
    std::unique_ptr<QQuickWindow> show(const QString &qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/blurred_probe.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        return window;
    }

    // The number is QML's Image status once loading has ended: 1 is ready and 3 is an error.
    static int settledStatus(QQuickItem *image) { return qvtest::settledImageStatus(image); }
};

} // namespace

// A blurred picture is fetched through the disk cache once, made small, kept
// with the decoded images, and looks like the blur effect the views used
// before (drawn beside it here only to compare).
TEST_F(BlurredImageProviderTest, MakesTheBlurOnceThroughTheCacheAndLooksLikeTheBlurEffect)
{
    const QString path = QStringLiteral("/d/320/poster/blur.png");
    service.serveBytes(path, blurredTestPng(blurredTestPoster({200, 300})), "image/png");
    const QUrl cdn = CdnImageProvider::sourceFor(service.url(path).toString(), QStringLiteral("poster/blur@320"));
    // The address fills both places marked %1. The hidden plain image only feeds the FastBlur
    // beside it. Both results have the same box size, height on the page and opacity, so they can
    // be compared pixel by pixel.
    const QString qml = QStringLiteral(R"(
import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane
Window {
    width: 300; height: 200; visible: true; color: "#181816"
    Image {
        objectName: "blurred"
        x: 10; y: 20; width: 132; height: 160
        opacity: 0.4
        source: BlurredImages.source("%1", 8, 132)
        sourceSize: Qt.size(132, 160)
    }
    Image {
        id: plain
        objectName: "plain"
        x: 158; y: 20; width: 132; height: 160
        visible: false
        fillMode: Image.PreserveAspectCrop
        source: "%1"
        sourceSize.width: 66
    }
    FastBlur {
        x: 158; y: 20; width: 132; height: 160
        visible: plain.status === Image.Ready
        source: plain
        radius: 8
        cached: true
        opacity: 0.4
    }
})")
                            .arg(cdn.toString());
    auto window = show(qml);
    ASSERT_TRUE(window);
    auto *blurred = blurredItemOf(*window, "blurred");
    ASSERT_NE(blurred, nullptr);
    ASSERT_EQ(settledStatus(blurred), 1);
    // Made at half the box: a blur of 8 has no detail to lose there.
    EXPECT_EQ(blurred->property("implicitWidth").toInt(), 66);
    EXPECT_EQ(blurred->property("implicitHeight").toInt(), 80);
    // The blurred and the plain image both need this picture, yet it is fetched only once.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 1);
    EXPECT_TRUE(disk->contains(QStringLiteral("poster/blur@320")));

    QImage frame;
    // Grabs frames until both are drawn. The points are the centres of the two boxes, 10 + 66 = 76
    // and 158 + 66 = 224 across and 20 + 80 = 100 down; (5, 5) is bare background.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        frame = window->grabWindow();
        // Both drawn: neither side is the bare background any more.
        return !frame.isNull() && frame.pixel(76, 100) != frame.pixel(5, 5) && frame.pixel(224, 100) != frame.pixel(5, 5);
    }, 20000));
    // Saving doesn't create folders, so the path is made first. The file is for looking at; no
    // check depends on it.
    QDir().mkpath(QStringLiteral(QV_BIN_DIR "/../screenshots"));
    frame.save(QStringLiteral(QV_BIN_DIR "/../screenshots/blurred-picture-beside-blur-effect.png"));
    const QImage mine = frame.copy(10, 20, 132, 160), effect = frame.copy(158, 20, 132, 160);
    // Both are drawn at opacity 0.4 over the same background, which scales differences down: 2.5
    // here stands for about 6 between the full pictures, out of 255.
    EXPECT_LT(blurredMeanDifference(mine, effect), 2.5);

    // Shown again at that size: from memory, no fetch and no new picture.
    const int kept = decoded->count();
    auto again = show(qml);
    ASSERT_TRUE(again);
    auto *second = blurredItemOf(*again, "blurred");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(settledStatus(second), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 1);
    // An unchanged count means that the second window added no decoded picture under another key.
    EXPECT_EQ(decoded->count(), kept);
}

TEST_F(BlurredImageProviderTest, AnImageThatDoesNotLoadIsAnError)
{
    service.serveBytes(QStringLiteral("/d/320/poster/bad.webp"), "<html>not an image</html>", "text/html");
    // Takes the network image's own id out of its address, so the sources below can be put
    // together by hand with parts that BlurredImages::source() would not produce.
    const QString missing = CdnImageProvider::sourceFor(service.url(QStringLiteral("/nowhere.webp")).toString())
                                .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    const QString bad = CdnImageProvider::sourceFor(service.url(QStringLiteral("/d/320/poster/bad.webp")).toString())
                            .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    // In order: a picture that isn't there, a body that isn't an image, a radius that isn't a
    // number, and an id without its width.
    for (const QString &source : {QStringLiteral("image://blurred/8/100/") + missing,
                                  QStringLiteral("image://blurred/8/100/") + bad,
                                  QStringLiteral("image://blurred/x/100/") + bad,
                                  QStringLiteral("image://blurred/8/") + bad}) {
        auto window = show(QStringLiteral("import QtQuick\nWindow { width: 120; height: 120; visible: true\n"
                                          "  Image { objectName: \"image\"; width: 100; height: 100;"
                                          " sourceSize: Qt.size(100, 100); source: \"%1\" } }")
                               .arg(source));
        ASSERT_TRUE(window);
        auto *image = blurredItemOf(*window, "image");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(settledStatus(image), 3) << source.toStdString();
    }
    // None of the four failures leaves an entry among the decoded images.
    EXPECT_EQ(decoded->count(), 0);
}
