/*
 * Tests the way a picture address travels from QML to the screen: it is packed with its cache key
 * into an image source, unpacked again by the provider, loaded through a disk cache and kept
 * decoded in memory. The first tests call the id packing, the response object, the decoded cache
 * and the application-wide cache directly, without showing a picture. Those built on the engine
 * fixture load pictures from a local test service and share the disk cache and the decoded cache
 * with the provider, so they can look into both after a load. Loading is asynchronous, so they
 * wait for a load to end before they check its result.
 */
#include "app_image_cache.h"
#include "cdn_engine_fixture.h"
#include "cdn_image_provider.h"
#include "decoded_image_cache.h"
#include "image_disk_cache.h"
#include "image_test_support.h"
#include "settled_image_response.h"
#include "test_service.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <atomic>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <gtest/gtest.h>

using namespace qv;

TEST(CdnImageProviderIds, SourceAndIdRoundTrip)
{
    // The second address holds commas, slashes, a query and an escaped space of its own, and its
    // key has a question mark and an @ too, so a careless split of the id would show here. The
    // third has raw non-ASCII letters and a space, and no key: it must come back with an empty
    // one.
    const struct {
        const char *url;
        const char *key;
    } cases[] = {
        {"https://img.test/d/320/poster/a.webp", "poster/a@320"},
        {"https://img.test/cdn-cgi/image/width=640,quality=78,format=auto/misc/x.png?v=2&w=%20b", "misc/x?v=2@640"},
        {"http://127.0.0.1:8080/still/é ü.png", ""},
    };
    for (const auto &c : cases) {
        const QString url = QString::fromUtf8(c.url);
        const QString key = QString::fromUtf8(c.key);
        const QUrl source = CdnImageProvider::sourceFor(url, key);
        EXPECT_EQ(source.scheme(), QStringLiteral("image"));
        EXPECT_EQ(source.host(), QStringLiteral("cdn"));
        // The id as the engine hands it to the provider.
        const QString id = source.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        // What is left of the source without scheme and authority starts with a slash, which
        // mid(1) has dropped; the query, if any, is still part of the id.
        const auto [parsedUrl, parsedKey] = CdnImageProvider::parseId(id);
        // Both sides are compared as QUrl, so the raw space and letters of the third case need not
        // come back in the same spelling.
        EXPECT_EQ(parsedUrl, QUrl(url)) << c.url;
        EXPECT_EQ(parsedKey, key) << c.url;
    }
}

// The engine's loader deletes a response as soon as it hears finished(), on
// its own thread. The response is settled on the UI thread, so the signal must
// come from the loader's thread: sent from the UI thread, the loader could
// delete the response while the send is still going on. Settled by the loader
// itself before it listens (an image already decoded), it must still be heard.
TEST(SettledImageResponseTest, FinishedComesFromTheLoadersThreadAndIsNeverMissed)
{
    QThread loader;
    loader.start();
    // Lives on the loader's thread only so that a call can be made to run there.
    QObject onLoader;
    onLoader.moveToThread(&loader);
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    for (const bool settledByLoader : {false, true}) {
        SettledImageResponse *response = nullptr;
        // Written on the loader's thread and read on this one, hence atomic.
        std::atomic<QThread *> heardOn{nullptr};
        std::atomic<bool> gone{false};
        // The blocking call lets the lambda use this frame's variables by reference, and ensures
        // that the response exists and both connections are made before the test goes on.
        QMetaObject::invokeMethod(
            &onLoader,
            [&] {
                // Made on the loader's thread, the response belongs to it, so deleteLater()
                // deletes it from that thread's event loop.
                response = new SettledImageResponse;
                if (settledByLoader)
                    response->settle(picture, {});
                QObject::connect(response, &QObject::destroyed, response, [&] { gone = true; }, Qt::DirectConnection);
                // A direct connection runs on whichever thread emits, so heardOn records the real
                // sender. A queued one would name the loader in both cases and prove nothing.
                QObject::connect(
                    response, &QQuickImageResponse::finished, response,
                    [&, response] {
                        heardOn = QThread::currentThread();
                        response->deleteLater(); // as the loader does
                    },
                    Qt::DirectConnection);
            },
            Qt::BlockingQueuedConnection);
        // After this call the response must not be touched here: the loader may already have
        // deleted it.
        if (!settledByLoader)
            response->settle(picture, {});
        // The deletion follows finished(), so once gone is set heardOn has its final value. A
        // signal that was missed shows as a timeout.
        EXPECT_TRUE(qvtest::spinUntil([&] { return gone.load(); }, 5000)) << settledByLoader;
        EXPECT_EQ(heardOn.load(), &loader) << settledByLoader;
    }
    // A QThread must have ended before it is destroyed, so its loop is told to quit and is then
    // waited for.
    loader.quit();
    loader.wait();
}

TEST(DecodedImageCacheTest, KeepsTheMostRecentlyUsedWithinItsBudget)
{
    QImage image(10, 10, QImage::Format_ARGB32); // 400 bytes
    image.fill(Qt::red);
    // Room for two of these pictures, not three: the third brings 1200 bytes against 1000, so one
    // is dropped and 800 remain. The find() before it counts as a use, which decides which one
    // goes.
    DecodedImageCache cache(1000);
    cache.insert(QStringLiteral("a"), image);
    cache.insert(QStringLiteral("b"), image);
    ASSERT_TRUE(cache.find(QStringLiteral("a"))); // b is now the oldest
    cache.insert(QStringLiteral("c"), image);
    EXPECT_TRUE(cache.find(QStringLiteral("a")));
    EXPECT_FALSE(cache.find(QStringLiteral("b")));
    EXPECT_TRUE(cache.find(QStringLiteral("c")));
    EXPECT_EQ(cache.usedBytes(), 800);

    QImage huge(40, 40, QImage::Format_ARGB32); // 6400 bytes: over the whole budget
    huge.fill(Qt::blue);
    cache.insert(QStringLiteral("huge"), huge);
    EXPECT_FALSE(cache.find(QStringLiteral("huge")));
    // Only the bound is checked here; whether a and c outlive the refused picture is left open.
    EXPECT_LE(cache.usedBytes(), cache.budget());
}

TEST(AppImageCacheTest, InstallRegistersTheProviderAndTheDecodedBudget)
{
    QQmlEngine engine;
    // An odd budget is set first, so the next check proves that installing sets it, whatever was
    // there before.
    AppImageCache::decodedImages()->setBudget(1);
    AppImageCache::installAsDefault(engine);
    EXPECT_EQ(AppImageCache::decodedImages()->budget(), 64LL * 1024 * 1024);
    QQmlImageProviderBase *provider = engine.imageProvider(QStringLiteral("cdn"));
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->imageType(), QQmlImageProviderBase::ImageResponse);
    // A second install on the same engine keeps the provider, which views may be using, but still
    // applies the new budget.
    AppImageCache::installAsDefault(engine, 1024);
    EXPECT_EQ(engine.imageProvider(QStringLiteral("cdn")), provider) << "installed once per engine";
    EXPECT_EQ(AppImageCache::decodedImages()->budget(), 1024);

    const ImageDiskCache &manager = AppImageCache::manager();
    EXPECT_EQ(manager.filesFolder(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("qvImages")));
    EXPECT_EQ(&AppImageCache::manager(), &manager);
}

TEST(AppImageCacheTest, SweepDeletesTheLegacyFolderQuietly)
{
    const QString legacy = AppImageCache::legacyCacheFolder();
    // Two levels of folders with a file at the bottom: the sweep has to delete recursively, as a
    // folder that is not empty cannot simply be removed.
    ASSERT_TRUE(QDir().mkpath(legacy + QStringLiteral("/nested/deeper")));
    QFile file(legacy + QStringLiteral("/nested/deeper/img.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    EXPECT_TRUE(qvtest::run(AppImageCache::sweepLegacyCache()).done);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    // Nothing there: completes all the same.
    EXPECT_TRUE(qvtest::run(AppImageCache::sweepLegacyCache()).done);

    // A link in its place is removed; what it points at is left alone.
    QTemporaryDir elsewhere;
    QFile kept(elsewhere.filePath(QStringLiteral("keep.png")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // The earlier sweeps have freed this name; a link cannot be made where something still exists.
    ASSERT_TRUE(QFile::link(elsewhere.path(), legacy));
    EXPECT_TRUE(qvtest::run(AppImageCache::sweepLegacyCache()).done);
    // Asks about the link itself, because QFileInfo::exists() would follow it to its target.
    EXPECT_FALSE(QFileInfo(legacy).isSymLink());
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("keep.png"))));
}

namespace {

// Adds real windows to the engine fixture. The caller owns each window and must let it go before
// the fixture's engine, which holds for locals of a test body.
class CdnImageProviderTest : public qvtest::CdnEngineFixture {
protected:
    // A window showing one Image with the given source at 100x100.
    std::unique_ptr<QQuickWindow> showImage(const QUrl &source, int sourceWidth = 0)
    {
        QQmlComponent component(&engine);
        // The arg() with two arguments fills both places in one pass, so percent escapes in the
        // source are not taken for place markers. Without a source width no sourceSize is written
        // at all.
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Window\n"
                                         "Window { width: 120; height: 120; visible: true; color: \"black\"\n"
                                         "  Image { objectName: \"image\"; width: 100; height: 100; %1\n"
                                         "          source: \"%2\" } }")
                              .arg(sourceWidth > 0 ? QStringLiteral("sourceSize.width: %1").arg(sourceWidth)
                                                   : QString(),
                                   source.toString())
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/image_probe.qml")));
        // A component that could not be created gives null, which is reported with the QML error
        // and returned, so callers still have to check the pointer.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        return window;
    }

    static QQuickItem *imageOf(QQuickWindow &window)
    {
        // The item may hang below the window itself or below its content item, so both are
        // searched; null means neither has it.
        QQuickItem *image = window.findChild<QQuickItem *>(QStringLiteral("image"));
        if (!image)
            image = window.contentItem()->findChild<QQuickItem *>(QStringLiteral("image"));
        return image;
    }

    // The number is the Image's QML status: 0 Null, 1 Ready, 2 Loading, 3 Error.
    static int settledStatus(QQuickItem *image) { return qvtest::settledImageStatus(image); }
};

} // namespace

TEST_F(CdnImageProviderTest, AnImageSourceLoadsThroughTheCacheAndIsShown)
{
    const QString path = QStringLiteral("/cdn-cgi/image/width=320,quality=78,format=auto/misc/x.png");
    service.serveBytes(path, qvtest::encodedImage({200, 300}, QColor(0, 200, 0)), "image/png");
    const QString address = service.url(path).toString() + QStringLiteral("?v=2");

    auto window = showImage(CdnImageProvider::sourceFor(address, QStringLiteral("misc/x?v=2@320")), 50);
    ASSERT_TRUE(window);
    QQuickItem *image = imageOf(*window);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(settledStatus(image), 1);
    // Decoded to the requested width, aspect kept.
    EXPECT_EQ(image->property("implicitWidth").toInt(), 50);
    // 200 x 300 at a width of 50 gives 300 * 50 / 200 = 75.
    EXPECT_EQ(image->property("implicitHeight").toInt(), 75);
    ASSERT_EQ(service.requestCount(QStringLiteral("GET"), path), 1);
    EXPECT_EQ(service.requests(QStringLiteral("GET"), path).first().query.queryItemValue(QStringLiteral("v")),
              QStringLiteral("2"));
    EXPECT_TRUE(disk->contains(QStringLiteral("misc/x?v=2@320")));

    // What the window shows is the served picture.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        // Ready means loaded, not yet drawn, so frames are grabbed until the colour appears. The
        // point lies in the middle of the 100 x 100 image.
        const QImage frame = window->grabWindow();
        return !frame.isNull() && QColor(frame.pixel(50, 50)) == QColor(0, 200, 0);
    }, 5000));
    // Inside the 120 x 120 window but outside the image, so the background shows.
    EXPECT_EQ(QColor(window->grabWindow().pixel(110, 110)), QColor(Qt::black));

    // Shown again elsewhere: no second fetch.
    auto again = showImage(CdnImageProvider::sourceFor(address, QStringLiteral("misc/x?v=2@320")), 50);
    ASSERT_TRUE(again && imageOf(*again));
    ASSERT_EQ(settledStatus(imageOf(*again)), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), path), 1);
    EXPECT_GE(decoded->count(), 1);
}

TEST_F(CdnImageProviderTest, AFailedImageIsAnErrorNotABrokenPicture)
{
    service.serveBytes(QStringLiteral("/d/320/poster/bad.webp"), "<html>not an image</html>", "text/html");
    // An address nothing was set up for, an answer that is a page and not a picture, and a scheme
    // other than http: each has to end as an error of zero size and leave the disk cache empty.
    for (const QUrl &address : {service.url(QStringLiteral("/nowhere/missing.webp")),
                                service.url(QStringLiteral("/d/320/poster/bad.webp")),
                                QUrl(QStringLiteral("file:///etc/hostname"))}) {
        auto window = showImage(CdnImageProvider::sourceFor(address.toString()));
        ASSERT_TRUE(window);
        QQuickItem *image = imageOf(*window);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(settledStatus(image), 3) << address.toString().toStdString();
        EXPECT_EQ(image->property("implicitWidth").toInt(), 0);
    }
    EXPECT_EQ(disk->count(), 0);
}

TEST_F(CdnImageProviderTest, AnImageLetGoWhileItLoadsKeepsNoDecodedCopy)
{
    const QString path = QStringLiteral("/d/264/still/late.png");
    service.script(QStringLiteral("GET"), path,
                   qvtest::ScriptedResponse::text(200, qvtest::encodedImage({264, 148}, QColor(0, 0, 200)), "image/png")
                       .withDelay(800).withTimes(-1));
    // Called directly, without the engine's loader in between, but on the same two caches as the
    // fixture's provider.
    CdnImageProvider provider(disk.get(), decoded);
    const QString id = CdnImageProvider::sourceFor(service.url(path).toString())
                           .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    const QSize size(264, 0);
    // The memory key is made from the id and the size, so the removal has to use the same pair as
    // the request. It is made while the delayed answer is still to come.
    const auto loadOnce = [&](bool letGo) {
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
        bool finished = false;
        QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
        // The card showing it goes before the picture comes; the engine's own
        // cancel may come later still, so only the view's word is given here.
        if (letGo)
            decoded->remove(CdnImageProvider::memoryKeyFor(id, size));
        EXPECT_TRUE(qvtest::spinUntil([&] { return finished; }, 20000));
        // The caller owns the factory. Let go or not, the response still carries its picture; only
        // the shared decoded copy differs.
        std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        EXPECT_TRUE(texture && !texture->image().isNull()) << letGo;
    };
    // This load goes first, while the decoded cache is empty; after the other one a copy would
    // already be there and the count of 0 would mean nothing.
    loadOnce(true);
    EXPECT_EQ(decoded->count(), 0);
    // A view that keeps it: one copy for the next one to show.
    loadOnce(false);
    EXPECT_EQ(decoded->count(), 1);
}
