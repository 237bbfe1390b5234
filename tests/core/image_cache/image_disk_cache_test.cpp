/*
 * Tests a picture cache on disk against a local service: a request is answered from the stored
 * file if there is a usable one, and otherwise fetched, checked and stored. One call gives the
 * decoded picture, the other the file and whether it had to be fetched. Both are asynchronous:
 * run() waits for one to end, while start() leaves it going so that several can overlap. The
 * requests counted by the service tell whether the disk or the network answered. A virtual clock
 * lets weeks pass at once, and a second cache on the same folder stands for a restarted program.
 */
#include "image_disk_cache.h"
#include "endless_peer.h"
#include "image_test_support.h"
#include "test_service.h"
#include "test_support.h"
#include "virtual_clock.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qv;
using qvtest::run;

namespace {

// The LL makes the whole product 64 bits wide. Thirty days are 2,592,000,000 ms, more than a
// 32-bit int can hold.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Gives each test a folder, a service and a clock of its own, but no cache: the tests make theirs,
// so they can close one and open another on the same folder.
class ImageDiskCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(service.start());
    }

    // The default arguments repeat the cache's own defaults, which two of the tests compare with a
    // plain Config.
    ImageDiskCache::Config config(int maxObjects = 1200, int maxFetches = 10) const
    {
        ImageDiskCache::Config c;
        c.folder = dir.path();
        c.maxObjects = maxObjects;
        c.maxConcurrentFetches = maxFetches;
        return c;
    }

    // Serves a generated image at path and answers its address.
    QUrl serveImage(const QString &path, QColor color = Qt::red, QSize size = {40, 60}, const char *format = "PNG")
    {
        // The content type follows the encoding, not the name in the path, so a .webp address
        // often carries a PNG here. Whatever is not WEBP is announced as PNG, so JPEG tests have
        // to serve their bytes themselves.
        service.serveBytes(path, qvtest::encodedImage(size, color, format),
                           qstrcmp(format, "WEBP") == 0 ? "image/webp" : "image/png");
        return service.url(path);
    }

    // Counts what reached the service, so an unchanged number after a request means that the disk
    // answered.
    int fetches(const QString &path) const { return service.requestCount(QStringLiteral("GET"), path); }

    QTemporaryDir dir;
    qvtest::TestService service;
    ScopedVirtualClock clock;
};

} // namespace

TEST_F(ImageDiskCacheTest, SecondRequestIsServedFromDiskWithoutTheNetwork)
{
    const QUrl poster = serveImage(QStringLiteral("/d/320/poster/a.webp"), Qt::blue, {32, 48}, "WEBP");
    {
        // The inner scope closes this cache before another is opened on the same folder.
        ImageDiskCache cache(config());
        const auto first = run(cache.image(poster));
        ASSERT_TRUE(first.value) << first.error.toStdString();
        EXPECT_EQ(first.value->size(), QSize(32, 48));
        const QColor pixel(first.value->pixel(5, 5)); // lossy WebP: close to pure blue
        EXPECT_GT(pixel.blue(), 230);
        EXPECT_LT(pixel.red() + pixel.green(), 30);
        ASSERT_EQ(fetches(poster.path()), 1);
        const auto request = service.requests(QStringLiteral("GET"), poster.path()).first();
        EXPECT_EQ(request.header("accept"), QByteArray("image/webp,image/jpeg;q=0.9,*/*;q=0.5"));

        // Again, and decoded to a smaller width: from disk.
        const auto second = run(cache.image(poster, {}, QSize(16, 0)));
        ASSERT_TRUE(second.value) << second.error.toStdString();
        // A height of 0 leaves that side open: 48 * 16 / 32 = 24. The size asked for is not part
        // of the key, so the one stored file serves both requests.
        EXPECT_EQ(second.value->size(), QSize(16, 24));
        EXPECT_EQ(fetches(poster.path()), 1);
    }

    // The files and the index outlive the process's cache object.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("qvImages.db"))));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("qvImages"))).entryList(QDir::Files).size(), 1);
    ImageDiskCache reopened(config());
    const auto again = run(reopened.file(poster));
    ASSERT_TRUE(again.value) << again.error.toStdString();
    EXPECT_FALSE(again.value->fetched);
    EXPECT_EQ(fetches(poster.path()), 1);
}

// The client opens its cache while the window is being made: the folder and
// the index come in on a worker thread, and the cache behaves as one opened at
// its first use.
TEST_F(ImageDiskCacheTest, OpenedInTheBackgroundItServesAndSweepsAsBefore)
{
    const QUrl poster = serveImage(QStringLiteral("/d/160/poster/bg.webp"));
    const QUrl old = serveImage(QStringLiteral("/d/160/poster/old-bg.webp"));
    {
        ImageDiskCache cache(config());
        cache.openInBackground();
        // Nothing else is asked of the cache until its folder and index are there.
        ASSERT_TRUE(qvtest::spinUntil(
            [&] { return QFile::exists(cache.indexPath()) && QDir(cache.filesFolder()).exists(); }));
        ASSERT_TRUE(run(cache.image(old)).value);
        // Sets the two pictures 20 days apart. After 15 more days the old one has been unused for
        // 35 days and the poster for 15, on either side of the 30-day limit.
        clock->advance(20 * kDayMs);
        ASSERT_TRUE(run(cache.image(poster)).value);
        EXPECT_EQ(cache.count(), 2);
    }
    clock->advance(15 * kDayMs);
    {
        // The first use after a background opening still drops what went stale.
        ImageDiskCache cache(config());
        cache.openInBackground();
        // Asked at once, without waiting for the folder and index as above, so this request may
        // arrive while the worker is still opening them.
        const auto kept = run(cache.file(poster));
        ASSERT_TRUE(kept.value) << kept.error.toStdString();
        EXPECT_FALSE(kept.value->fetched);
        EXPECT_EQ(cache.count(), 1);
        // With no key given, the encoded address is the key.
        EXPECT_FALSE(cache.contains(old.toString(QUrl::FullyEncoded)));
        EXPECT_EQ(fetches(poster.path()), 1);
    }
    // A cache let go while its index is still opening waits for the worker.
    for (int i = 0; i < 20; ++i) {
        // Whether the destructor meets a worker still busy is a matter of timing, so it is tried
        // many times.
        ImageDiskCache cache(config());
        cache.openInBackground();
    }
}

TEST_F(ImageDiskCacheTest, TheCacheKeyNamesTheImageWhateverItsAddress)
{
    const QUrl baked = serveImage(QStringLiteral("/d/320/poster/k.webp"));
    const QUrl resized = serveImage(QStringLiteral("/cdn-cgi/image/width=320/poster/k.jpg"));
    ImageDiskCache cache(config());
    ASSERT_TRUE(run(cache.image(baked, QStringLiteral("poster/k@320"))).value);
    // Same key, other address: the file stored for the first one answers. A key must therefore
    // name one picture at one width, or a caller would be shown the wrong one.
    const auto other = run(cache.image(resized, QStringLiteral("poster/k@320")));
    ASSERT_TRUE(other.value) << other.error.toStdString();
    EXPECT_EQ(fetches(resized.path()), 0);
    EXPECT_TRUE(cache.contains(QStringLiteral("poster/k@320")));
}

TEST_F(ImageDiskCacheTest, EntriesUnusedForThirtyDaysAreFetchedAgain)
{
    const QUrl poster = serveImage(QStringLiteral("/d/160/poster/old.webp"));
    ImageDiskCache cache(config());
    ASSERT_EQ(config().stalePeriodMs, 30 * kDayMs);
    ASSERT_TRUE(run(cache.file(poster)).value);

    // Each use restarts the period.
    clock->advance(29 * kDayMs);
    ASSERT_TRUE(run(cache.file(poster)).value);
    clock->advance(29 * kDayMs);
    // 58 days after the fetch, but only 29 after the last use.
    const auto used = run(cache.file(poster));
    ASSERT_TRUE(used.value);
    EXPECT_FALSE(used.value->fetched);
    EXPECT_EQ(fetches(poster.path()), 1);

    // Exactly 30 days already counts as stale.
    clock->advance(30 * kDayMs);
    const auto stale = run(cache.file(poster));
    ASSERT_TRUE(stale.value) << stale.error.toStdString();
    EXPECT_TRUE(stale.value->fetched);
    EXPECT_EQ(fetches(poster.path()), 2);

    // Opening the cache drops whatever went stale meanwhile, files included.
    clock->advance(31 * kDayMs);
    ImageDiskCache reopened(config());
    EXPECT_EQ(reopened.count(), 0);
    // The files are checked as well as the index: one left behind would take up room that count()
    // does not show.
    EXPECT_TRUE(QDir(reopened.filesFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ImageDiskCacheTest, CountLimitEvictsTheLeastRecentlyUsed)
{
    EXPECT_EQ(ImageDiskCache::Config().maxObjects, 1200);
    ImageDiskCache cache(config(3));
    QList<QUrl> urls;
    for (const char *name : {"a", "b", "c", "d"})
        urls.append(serveImage(QStringLiteral("/d/320/poster/%1.webp").arg(QLatin1String(name))));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run(cache.file(urls[i])).value);
    ASSERT_TRUE(run(cache.file(urls[0])).value); // a is used again: b is now the oldest
    ASSERT_TRUE(run(cache.file(urls[3])).value);

    EXPECT_EQ(cache.count(), 3);
    const QString keys[] = {urls[0].toString(), urls[1].toString(), urls[2].toString(), urls[3].toString()};
    EXPECT_TRUE(cache.contains(keys[0]));
    EXPECT_FALSE(cache.contains(keys[1]));
    EXPECT_TRUE(cache.contains(keys[2]));
    EXPECT_TRUE(cache.contains(keys[3]));
    // Eviction removes the file along with its entry.
    EXPECT_EQ(QDir(cache.filesFolder()).entryList(QDir::Files).size(), 3);

    // The order of use is now c, a, d, so bringing b back pushes c out. This also shows that
    // contains() is no use of an entry: if it were, the checks above would have left a as the
    // oldest.
    ASSERT_TRUE(run(cache.file(urls[1])).value);
    EXPECT_EQ(fetches(urls[1].path()), 2);
    EXPECT_FALSE(cache.contains(keys[2])) << "c was then the least recently used";
}

TEST_F(ImageDiskCacheTest, ACorruptFileIsDroppedAndFetchedAgain)
{
    const QUrl poster = serveImage(QStringLiteral("/d/320/poster/c.webp"), Qt::green);
    ImageDiskCache cache(config());
    const auto first = run(cache.file(poster));
    ASSERT_TRUE(first.value);

    // The second kind of damage keeps the PNG signature and header, so the file still looks like a
    // picture and gives itself away only when it is decoded.
    for (const QByteArray &damage : {QByteArray("this is no image at all"),
                                     qvtest::encodedImage({40, 60}, Qt::green).left(60)}) {
        QFile file(first.value->path);
        // Overwrites the stored file without the cache's knowledge; its index entry still says
        // that the picture is there.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage);
        file.close();

        // Taken anew in each round, since the service's count keeps growing.
        const int before = fetches(poster.path());
        const auto image = run(cache.image(poster));
        ASSERT_TRUE(image.value) << image.error.toStdString();
        EXPECT_EQ(image.value->size(), QSize(40, 60));
        EXPECT_EQ(QColor(image.value->pixel(1, 1)), QColor(Qt::green));
        EXPECT_EQ(fetches(poster.path()), before + 1);
        // Reads the same path as before, so the fetched copy has taken the place of the damaged
        // one.
        EXPECT_FALSE(ImageDiskCache::decodeFile(first.value->path, {}).isNull()) << "the good copy is stored";
    }
}

TEST_F(ImageDiskCacheTest, AnswersThatAreNoImageAreErrorsAndNeverStored)
{
    service.serveBytes(QStringLiteral("/d/320/poster/html.webp"), "<html>oops</html>", "text/html");
    // Status and content type are right here, so only the bytes can show that the picture is
    // incomplete.
    service.serveBytes(QStringLiteral("/d/320/poster/cut.webp"), qvtest::encodedImage({40, 60}, Qt::red).left(60),
                       "image/png");
    service.script(QStringLiteral("GET"), QStringLiteral("/d/320/poster/gone.webp"),
                   qvtest::ScriptedResponse::error(404, QStringLiteral("Not found")));
    ImageDiskCache cache(config());
    for (const char *path : {"/d/320/poster/html.webp", "/d/320/poster/cut.webp", "/d/320/poster/gone.webp"}) {
        const QUrl url = service.url(QString::fromLatin1(path));
        const auto outcome = run(cache.image(url));
        // A failure has to end the request too; a waiter must not be left hanging.
        EXPECT_TRUE(outcome.done) << path;
        EXPECT_FALSE(outcome.value) << path;
        EXPECT_FALSE(outcome.error.isEmpty()) << path;
        EXPECT_FALSE(cache.contains(url.toString())) << path;
    }
    EXPECT_EQ(cache.count(), 0);

    // Only http(s) addresses are fetched.
    for (const char *address : {"file:///etc/hostname", "ftp://127.0.0.1/x.png", "data:image/png;base64,AAAA"}) {
        const auto outcome = run(cache.file(QUrl(QString::fromLatin1(address))));
        EXPECT_FALSE(outcome.value) << address;
        // The text has to mention http, which ties the error to the scheme and not to a load that
        // was tried and failed.
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("http"))) << outcome.error.toStdString();
    }
}

TEST_F(ImageDiskCacheTest, OneFetchServesEveryoneAskingForTheSameImageAtOnce)
{
    const QByteArray bytes = qvtest::encodedImage({40, 60}, Qt::red);
    service.route(QStringLiteral("GET"), QStringLiteral("/d/640/backdrop/same.webp"), [bytes](const auto &) {
        auto response = qvtest::ScriptedResponse::text(200, bytes, "image/png");
        // Keeps the first fetch under way while the second request is made.
        response.delayMs = 150;
        return response;
    });
    const QUrl url = service.url(QStringLiteral("/d/640/backdrop/same.webp"));
    ImageDiskCache cache(config());
    auto first = qvtest::start(cache.image(url));
    // Started, not run: run() would wait for the first to end and leave nothing to share. The
    // other size shows that only the fetch is shared, while each request gets its own decoding.
    auto second = qvtest::start(cache.image(url, {}, QSize(20, 0)));
    ASSERT_TRUE(qvtest::spinUntil([&] { return first->done && second->done; }));
    ASSERT_TRUE(first->value) << first->error.toStdString();
    ASSERT_TRUE(second->value) << second->error.toStdString();
    EXPECT_EQ(second->value->width(), 20);
    EXPECT_EQ(fetches(url.path()), 1);
}

TEST_F(ImageDiskCacheTest, AtMostTheConfiguredNumberOfFetchesRunAtOnce)
{
    EXPECT_EQ(ImageDiskCache::Config().maxConcurrentFetches, 10);

    const QByteArray bytes = qvtest::encodedImage({8, 8}, Qt::red);
    // The handler holds its own copies of these pointers, so the counters live as long as the
    // route does. They are atomic because several handlers run at the same time.
    auto current = std::make_shared<std::atomic<int>>(0);
    auto peak = std::make_shared<std::atomic<int>>(0);
    auto open = std::make_shared<std::atomic<bool>>(false);
    service.routePrefix(QStringLiteral("GET"), QStringLiteral("/slow/"), [=](const auto &) {
        const int now = ++*current;
        int seen = peak->load();
        // Raises the peak to now unless another handler has already set it as high. A failed
        // exchange reloads seen with the current value, so the comparison is made afresh.
        while (now > seen && !peak->compare_exchange_weak(seen, now)) {
        }
        // Holds the answer until the test opens the gate (bounded in case it never does).
        for (int i = 0; i < 1000 && !open->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Counted down before the answer leaves: a fetch that the cache starts on receiving it
        // could otherwise be counted together with this one and push the peak to 4.
        --*current;
        return qvtest::ScriptedResponse::text(200, bytes, "image/png");
    });

    // Three slots for eight requests, so three are fetched and five wait.
    ImageDiskCache cache(config(1200, 3));
    QList<std::shared_ptr<qvtest::Outcome<ImageDiskCache::File>>> outcomes;
    for (int i = 0; i < 8; ++i)
        outcomes.append(qvtest::start(cache.file(service.url(QStringLiteral("/slow/%1.png").arg(i)))));

    // With the gate shut no handler moves on, so the numbers checked next hold still.
    ASSERT_TRUE(qvtest::spinUntil([&] { return current->load() == 3; }));
    EXPECT_EQ(cache.fileService().activeFetches(), 3);
    EXPECT_EQ(cache.fileService().waitingFetches(), 5);
    EXPECT_EQ(current->load(), 3);

    open->store(true);
    ASSERT_TRUE(qvtest::spinUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o->done; });
    }));
    for (const auto &outcome : outcomes)
        EXPECT_TRUE(outcome->value) << outcome->error.toStdString();
    // Covers the whole run, including the moments when a waiting fetch took over a freed slot.
    EXPECT_EQ(peak->load(), 3);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET")), 8);
    EXPECT_EQ(cache.fileService().activeFetches(), 0);
}

TEST_F(ImageDiskCacheTest, ACacheClosedWhileFetchingEndsItsWaitersWithAnError)
{
    service.route(QStringLiteral("GET"), QStringLiteral("/d/320/poster/late.webp"), [](const auto &) {
        auto response = qvtest::ScriptedResponse::text(200, qvtest::encodedImage({8, 8}, Qt::red), "image/png");
        response.delayMs = 300;
        return response;
    });
    // Held by pointer so that the test can destroy it in the middle of the fetch.
    auto cache = std::make_unique<ImageDiskCache>(config());
    auto outcome = qvtest::start(cache->image(service.url(QStringLiteral("/d/320/poster/late.webp"))));
    // Makes sure that the fetch has reached the service; without it the cache could be gone before
    // anything was under way.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET")));
    cache.reset();
    // The outcome is held apart from the cache and has to be completed although the cache no
    // longer exists.
    ASSERT_TRUE(qvtest::spinUntil([&] { return outcome->done; }, 5000));
    EXPECT_FALSE(outcome->value);
    EXPECT_FALSE(outcome->error.isEmpty());
}

TEST_F(ImageDiskCacheTest, CutOversizedAndShortAnswersAreErrorsAndNeverStored)
{
    // A picture with detail, so that its JPEG scan is most of the file.
    QImage noisy(400, 600, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(noisy.save(&buffer, "JPEG", 90));
    }
    // At this size half the file is over 2000 bytes, so the cut at 700 is clearly a second and
    // earlier one.
    ASSERT_GT(jpeg.size(), 4000);
    const QUrl whole = service.url(QStringLiteral("/d/320/poster/whole.jpg"));
    service.serveBytes(whole.path(), jpeg, "image/jpeg");
    // libjpeg fills in missing scan data and merely warns, so half a JPEG can pass for a picture
    // of full size. The cache has to notice the cut all the same.
    service.serveBytes(QStringLiteral("/d/320/poster/half.jpg"), jpeg.left(jpeg.size() / 2), "image/jpeg");
    service.serveBytes(QStringLiteral("/d/320/poster/head.jpg"), jpeg.left(700), "image/jpeg");
    // The connection closes after half the announced body.
    qvtest::ScriptedResponse cut = qvtest::ScriptedResponse::text(200, jpeg, "image/jpeg");
    // Unlike the two above, whose announced length matches their cut body, this one delivers less
    // than it promised.
    cut.stallAfterBytes = jpeg.size() / 2;
    service.script(QStringLiteral("GET"), QStringLiteral("/d/320/poster/short.jpg"), cut);
    // Announces more than any poster, then would hang.
    service.script(QStringLiteral("GET"), QStringLiteral("/d/320/poster/huge.jpg"),
                   qvtest::ScriptedResponse::stalled(60000, QByteArray(CdnFileService::kMaxImageBytes + 1, 'x')));

    ImageDiskCache cache(config());
    for (const char *path : {"/d/320/poster/half.jpg", "/d/320/poster/head.jpg", "/d/320/poster/short.jpg",
                             "/d/320/poster/huge.jpg"}) {
        SCOPED_TRACE(path);
        const QUrl url = service.url(QString::fromLatin1(path));
        const auto outcome = run(cache.image(url));
        ASSERT_TRUE(outcome.done);
        EXPECT_FALSE(outcome.value);
        EXPECT_FALSE(outcome.error.isEmpty());
        EXPECT_FALSE(cache.contains(url.toString()));
    }
    EXPECT_EQ(cache.count(), 0);
    // No partly written download may remain either, even one that the index does not know.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("qvImages"))).entryList(QDir::Files).isEmpty());

    // The whole picture is kept and shown.
    const auto shown = run(cache.image(whole));
    // The same bytes uncut are accepted, so the refusals above come from the cuts and not from the
    // picture itself.
    ASSERT_TRUE(shown.value) << shown.error.toStdString();
    EXPECT_EQ(shown.value->size(), QSize(400, 600));
    EXPECT_TRUE(cache.contains(whole.toString()));
}

TEST_F(ImageDiskCacheTest, AnImageThatKeepsComingIsCutOffAtTheCap)
{
    // The peer is ready to send four times the cap, so stopping at the cap can be told from
    // reading to the end.
    qvtest::EndlessPeer peer("image/jpeg", 4 * CdnFileService::kMaxImageBytes);
    ASSERT_TRUE(peer.listening());
    ImageDiskCache cache(config());
    const QUrl url(peer.origin() + QStringLiteral("/d/320/poster/endless.jpg"));
    const auto outcome = run(cache.image(url));
    ASSERT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.value);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("too large"))) << outcome.error.toStdString();
    // Reporting the error is not enough: the connection has to be closed as well, or the peer
    // would go on sending.
    EXPECT_TRUE(qvtest::spinUntil([&] { return peer.hungUp(); }, 10000));
    EXPECT_LT(peer.sent(), peer.limit());
    EXPECT_EQ(cache.count(), 0);
}

TEST_F(ImageDiskCacheTest, BothSidesAskedForCoverTheBoxCutAroundTheCentre)
{
    // A tall picture: red top sixth, green bottom sixth, blue between. Cut
    // to a square around its centre only blue is left; fitted inside the
    // square (the other reading of both sides) red would show at the top.
    struct Case {
        QSize original;
        QSize asked;
        QSize expected;
    };
    const Case cases[] = {
        {{40, 60}, {36, 36}, {36, 36}},   // scaled down to 36 x 54, cut to 36 x 36
        {{30, 60}, {36, 36}, {30, 36}},   // narrower than asked: never scaled up, only cut
    };
    ImageDiskCache cache(config());
    int n = 0;
    for (const Case &c : cases) {
        QImage picture(c.original, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The bands are 10 rows each. In the first case scaling by 0.9 makes them 9, and the cut
        // from 54 to 36 takes exactly 9 from each end. In the second nothing is scaled, and the
        // cut from 60 to 36 takes 12 from each end.
        const int sixth = c.original.height() / 6;
        for (int y = 0; y < sixth; ++y) {
            for (int x = 0; x < c.original.width(); ++x) {
                picture.setPixel(x, y, qRgb(255, 0, 0));
                picture.setPixel(x, c.original.height() - 1 - y, qRgb(0, 255, 0));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
        // Each case has its own path, and so its own key; otherwise the second would be answered
        // with the first one's picture.
        const QString path = QStringLiteral("/d/400/avatar/cut%1.png").arg(n++);
        service.serveBytes(path, bytes, "image/png");
        const auto decoded = run(cache.image(service.url(path), {}, c.asked));
        ASSERT_TRUE(decoded.value) << decoded.error.toStdString();
        EXPECT_EQ(decoded.value->size(), c.expected) << c.original.width() << "x" << c.original.height();
        // Looks two rows in from the top and bottom edges, where a band would show if the cut were
        // off centre. The limits below leave room for a little blending from the scaling.
        for (const QPoint at : {QPoint(c.expected.width() / 2, 2), QPoint(c.expected.width() / 2, c.expected.height() - 3)}) {
            const QColor pixel(decoded.value->pixel(at));
            EXPECT_GT(pixel.blue(), 200) << c.original.width() << "x" << c.original.height() << " at y " << at.y();
            EXPECT_LT(pixel.red() + pixel.green(), 60);
        }
    }
}

// A picture of 400 megapixels (a small file: one bit a pixel, all black) is
// refused from its header, before any decoding, and is not fetched again.
TEST_F(ImageDiskCacheTest, APictureFarAboveAnyPosterIsRefusedBeforeDecoding)
{
    // At 32 bits a pixel, decoding this would take 1.6 GB.
    QImage huge(20000, 20000, QImage::Format_Mono);
    huge.fill(0);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(huge.save(&buffer, "PNG", 100));
    }
    // Frees the 50 MB picture, 2500 bytes in each of 20000 rows, as only its encoded form is
    // needed from here on.
    huge = QImage();
    // The size asked for is small, yet the answer is null: the limit applies to the picture's own
    // size.
    EXPECT_TRUE(ImageDiskCache::decodeBytes(png, QSize(300, 450)).isNull());
    const QString path = QStringLiteral("/d/320/poster/huge.png");
    service.serveBytes(path, png, "image/png");
    ImageDiskCache cache(config());
    const auto outcome = run(cache.image(service.url(path), {}, QSize(300, 0)));
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.value);
    EXPECT_TRUE(outcome.error.contains(u"too large")) << outcome.error.toStdString();
    // Differs from a corrupt stored file, which is fetched again: a new copy would be just as
    // large.
    EXPECT_EQ(fetches(path), 1) << "refused by its size, it is not fetched again";
    EXPECT_FALSE(cache.contains(service.url(path).toString()));
    // A picture of ordinary size is read as before.
    EXPECT_FALSE(ImageDiskCache::decodeBytes(qvtest::encodedImage({40, 60}, Qt::red), QSize(20, 0)).isNull());
}
