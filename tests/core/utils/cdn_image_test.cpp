/*
 * Checks how an image address on the CDN host and a size bucket turn into the address to load, a
 * cache key and a decode width. A pixel count first picks a bucket, then cdnRef() rewrites the
 * address for it, and cdnImage() does both steps and returns the address alone. Requests are
 * remembered in a memo shared by the whole process, and the CDN host is process-wide state too, so
 * the tests set or clear both before relying on them. Addresses on other hosts must come back
 * untouched and without a key.
 */
#include "cdn_image.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Gives each test a known CDN host and clears the override afterwards. The bucket tests need no
// host and use a separate suite name, since GoogleTest does not let TEST and TEST_F share one.
class CdnImage : public ::testing::Test {
protected:
    void SetUp() override { setCdnOrigin(QStringLiteral("https://img.test")); }
    void TearDown() override { setCdnOrigin({}); }
};

} // namespace

// The switch between two neighbouring widths lies at the square root of their product. For 160 and
// 200 that is about 178.9, so 178 pixels still take w160 and 179 take w200; for 640 and 1280 it is
// about 905.1, hence 905 and 906.
TEST(CdnBucketTest, ForPixelsSwitchesAtGeometricMeans)
{
    // Each pair of rows stands on either side of one switch point; 0 and 5000 show that sizes
    // beyond the ends fall to the smallest and largest bucket.
    const struct {
        int pixels;
        CdnBucket::Value bucket;
    } cases[] = {
        {0, CdnBucket::w160},   {1, CdnBucket::w160},    {178, CdnBucket::w160},  {179, CdnBucket::w200},
        {252, CdnBucket::w200}, {253, CdnBucket::w320},  {452, CdnBucket::w320},  {453, CdnBucket::w640},
        {905, CdnBucket::w640}, {906, CdnBucket::w1280}, {5000, CdnBucket::w1280},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CdnBucket::forPixels(c.pixels), c.bucket) << c.pixels;

    const int widths[] = {160, 200, 320, 640, 1280};
    // Pairs the buckets with the widths by index, so all() has to list them from narrow to wide.
    for (size_t i = 0; i < CdnBucket::all().size(); ++i)
        EXPECT_EQ(CdnBucket(CdnBucket::all()[i]).width(), widths[i]);
}

// The painted width is rounded to the nearest whole pixel and then held between 1 and the bucket's
// width: 96.5 gives 97, 0.2 rounds to 0 and is raised to 1, and 500 in w320 is cut to 320.
TEST(CdnBucketTest, DecodeWidthRoundsAndClamps)
{
    const struct {
        CdnBucket::Value bucket;
        // With no painted width the bucket's full width is decoded.
        std::optional<double> painted;
        int expected;
    } cases[] = {
        {CdnBucket::w320, std::nullopt, 320}, {CdnBucket::w320, 96.4, 96}, {CdnBucket::w320, 96.5, 97},
        {CdnBucket::w320, 0.2, 1},            {CdnBucket::w320, -12.0, 1}, {CdnBucket::w320, 500.0, 320},
        {CdnBucket::w1280, 1279.6, 1280},     {CdnBucket::w160, std::nullopt, 160},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cdnDecodeWidth(c.bucket, c.painted), c.expected) << c.painted.value_or(-1);
}

TEST_F(CdnImage, RewritesAddressesAndNamesTheServedWidth)
{
    // A poster asked for at w200 has no rung of 200 and loads the one of 320; at w1280 it gets its
    // largest, 640. For on-the-fly addresses an existing width option is replaced, while an option
    // list without a width stays as it is.
    const struct {
        const char *url;
        CdnBucket::Value bucket;
        const char *expectedUrl;
        // The key is the image path without its extension, with any query kept, then "@" and a
        // width. For a baked rung that is the width of the rung loaded, not the one asked for, so
        // w160 and w200 of a poster differ but two buckets landing on one rung share a key.
        const char *expectedKey; // nullptr: no key
    } cases[] = {
        // Baked rungs: the first rung at least the bucket's width, else the largest.
        {"https://img.test/poster/ab.jpg", CdnBucket::w160, "https://img.test/d/160/poster/ab.webp", "poster/ab@160"},
        {"https://img.test/poster/ab.jpg", CdnBucket::w200, "https://img.test/d/320/poster/ab.webp", "poster/ab@320"},
        {"https://img.test/poster/ab.jpg", CdnBucket::w1280, "https://img.test/d/640/poster/ab.webp", "poster/ab@640"},
        {"https://img.test/backdrop/b.png", CdnBucket::w320, "https://img.test/d/640/backdrop/b.webp", "backdrop/b@640"},
        {"https://img.test/backdrop/b.png", CdnBucket::w1280, "https://img.test/d/1280/backdrop/b.webp", "backdrop/b@1280"},
        {"https://img.test/person/p.jpg", CdnBucket::w1280, "https://img.test/d/200/person/p.webp", "person/p@200"},
        {"https://img.test/still/s1.jpg", CdnBucket::w640, "https://img.test/d/320/still/s1.webp", "still/s1@320"},
        {"https://img.test/studio/x", CdnBucket::w320, "https://img.test/d/160/studio/x.webp", "studio/x@160"},
        // A baked address drops the query; the key keeps it.
        {"https://img.test/poster/a.b/c.jpg?v=3", CdnBucket::w320, "https://img.test/d/320/poster/a.b/c.webp",
         "poster/a.b/c?v=3@320"},
        // Already baked: kept, served at the bucket's width.
        {"https://img.test/d/320/poster/ab.webp", CdnBucket::w640, "https://img.test/d/320/poster/ab.webp", "poster/ab@640"},
        // On-the-fly resizing.
        {"https://img.test/misc/x.png?v=2", CdnBucket::w640,
         "https://img.test/cdn-cgi/image/width=640,quality=78,format=auto/misc/x.png?v=2", "misc/x?v=2@640"},
        {"https://img.test/logo.svg", CdnBucket::w200,
         "https://img.test/cdn-cgi/image/width=200,quality=78,format=auto/logo.svg", "logo@200"},
        {"https://img.test/cdn-cgi/image/width=320,quality=78/misc/ab.jpg", CdnBucket::w200,
         "https://img.test/cdn-cgi/image/width=200,quality=78/misc/ab.jpg", "misc/ab@200"},
        {"https://img.test/cdn-cgi/image/quality=78/misc/ab.jpg", CdnBucket::w200,
         "https://img.test/cdn-cgi/image/quality=78/misc/ab.jpg", "misc/ab@200"},
        {"https://img.test/cdn-cgi/image/width=320", CdnBucket::w160, "https://img.test/cdn-cgi/image/width=160", nullptr},
        {"https://img.test/", CdnBucket::w160,
         "https://img.test/cdn-cgi/image/width=160,quality=78,format=auto/", nullptr},
        // Not on the CDN: unchanged, no key.
        {"https://other.test/poster/ab.jpg", CdnBucket::w320, "https://other.test/poster/ab.jpg", nullptr},
        {"/poster/ab.jpg", CdnBucket::w320, "/poster/ab.jpg", nullptr},
        {"img.test/poster/ab.jpg", CdnBucket::w320, "img.test/poster/ab.jpg", nullptr},
        {"https://[img.test/poster", CdnBucket::w320, "https://[img.test/poster", nullptr},
        {"not a url at all", CdnBucket::w320, "not a url at all", nullptr},
    };
    for (const auto &c : cases) {
        const QString url = QString::fromUtf8(c.url);
        const CdnImageRef ref = cdnRef(url, c.bucket);
        EXPECT_EQ(ref.url.toStdString(), c.expectedUrl) << c.url;
        // The message in the else branch reads the key, which is sound because GoogleTest builds
        // it only after the expectation has failed, that is, when a key exists.
        if (c.expectedKey)
            EXPECT_EQ(ref.key.value_or(QStringLiteral("<none>")).toStdString(), c.expectedKey) << c.url;
        else
            EXPECT_FALSE(ref.key) << c.url << " -> " << ref.key->toStdString();
        // The decode width follows the bucket even if a smaller image is served: a poster at w1280
        // loads the 640 rung but reports 1280. Foreign addresses report the bucket's width as
        // well.
        EXPECT_EQ(ref.decodeWidth, CdnBucket(c.bucket).width()) << c.url;
    }
}

TEST_F(CdnImage, CanonicalKeyIgnoresTheFormOfTheAddress)
{
    // The original, the baked and the resized address of one image must share a key, or the same
    // picture would be cached under several names. The width in the key comes from the argument.
    for (const char *url : {"https://img.test/poster/ab.jpg", "https://img.test/d/320/poster/ab.webp",
                            "https://img.test/cdn-cgi/image/width=320,quality=78/poster/ab.jpg"}) {
        EXPECT_EQ(cdnCanonicalKey(QString::fromUtf8(url), 320), QStringLiteral("poster/ab@320")) << url;
    }
    // Nothing follows the size part in these two addresses, so there is no image path to build a
    // key from.
    EXPECT_FALSE(cdnCanonicalKey(QStringLiteral("https://img.test/d/320"), 320));
    EXPECT_FALSE(cdnCanonicalKey(QStringLiteral("https://img.test/cdn-cgi/image/width=1"), 320));

    // Every bucket of a baked image gives the same key as the baked address it loads.
    for (CdnBucket::Value bucket : CdnBucket::all()) {
        const CdnImageRef ref = cdnRef(QStringLiteral("https://img.test/poster/ab.jpg"), bucket);
        // Splitting the address at "/" gives "https:", an empty part, the host, "d" and then the
        // rung, so section 4 is the width served.
        const int served = ref.url.section(u'/', 4, 4).toInt();
        EXPECT_EQ(ref.key, cdnCanonicalKey(ref.url, served));
    }
}

TEST_F(CdnImage, PaintedPixelsSetTheDecodeWidthAndImageUsesTheBucketAddress)
{
    const QString url = QStringLiteral("https://img.test/poster/ab.jpg");
    // The painted width changes only the decode width; the address still comes from the bucket, so
    // small and large paintings can share one download.
    const CdnImageRef ref = cdnRef(url, CdnBucket::w320, 96.4);
    EXPECT_EQ(ref.decodeWidth, 96);
    EXPECT_EQ(ref.url, QStringLiteral("https://img.test/d/320/poster/ab.webp"));

    // 300 lies between the switch points 253 and 452 and so means w320; 1000 means w1280, for
    // which a poster's largest rung is 640.
    EXPECT_EQ(cdnImage(url, 300), cdnRef(url, CdnBucket::w320).url);
    EXPECT_EQ(cdnImage(url, 1000), QStringLiteral("https://img.test/d/640/poster/ab.webp"));
    EXPECT_EQ(cdnImage(QString(), 300), QString());
}

TEST_F(CdnImage, HostWithPortAndTheEnvironmentOverride)
{
    setCdnOrigin(QStringLiteral("http://127.0.0.1:8787"));
    EXPECT_EQ(cdnImage(QStringLiteral("http://127.0.0.1:8787/poster/a.jpg"), 300),
              QStringLiteral("http://127.0.0.1:8787/d/320/poster/a.webp"));
    // The port counts as part of the host, so the same machine on another port is not the CDN.
    EXPECT_EQ(cdnImage(QStringLiteral("http://127.0.0.1:9999/poster/a.jpg"), 300),
              QStringLiteral("http://127.0.0.1:9999/poster/a.jpg"));

    // Without an override in code, QUORVANE_CDN names the host.
    setCdnOrigin({});
    qputenv("QUORVANE_CDN", "https://cdn.example.org");
    EXPECT_EQ(cdnImage(QStringLiteral("https://cdn.example.org/poster/a.jpg"), 300),
              QStringLiteral("https://cdn.example.org/d/320/poster/a.webp"));
    EXPECT_EQ(cdnImage(QStringLiteral("https://img.test/poster/a.jpg"), 300),
              QStringLiteral("https://img.test/poster/a.jpg"));
    // TearDown clears only the override set in code. Left in place, the variable would name the
    // host for later tests in this process.
    qunsetenv("QUORVANE_CDN");
}

TEST_F(CdnImage, MemoKeepsTheLast512InInsertionOrder)
{
    // Earlier tests have filled the memo, and the counts below hold only from an empty start.
    cdn_memo::clear();
    auto urlOf = [](int i) { return QStringLiteral("https://img.test/poster/p%1.jpg").arg(i); };

    EXPECT_EQ(cdnRef(QString(), CdnBucket::w320).url, QString());
    EXPECT_EQ(cdn_memo::size(), 0) << "an empty address is not remembered";

    for (int i = 0; i < 512; ++i)
        cdnRef(urlOf(i), CdnBucket::w320);
    EXPECT_EQ(cdn_memo::size(), 512);
    // A hit answers from the memo and does not refresh the entry's place.
    cdnRef(urlOf(0), CdnBucket::w320);
    EXPECT_TRUE(cdn_memo::contains(urlOf(0), CdnBucket::w320));

    // The memo is full, so one entry has to go. It is p0, although it was asked for a moment ago,
    // because age counts from insertion and not from last use.
    cdnRef(urlOf(512), CdnBucket::w320); // the 513th different request
    EXPECT_EQ(cdn_memo::size(), 512);
    EXPECT_FALSE(cdn_memo::contains(urlOf(0), CdnBucket::w320));
    EXPECT_TRUE(cdn_memo::contains(urlOf(1), CdnBucket::w320));

    // Asked again, the first is built anew and the then oldest goes.
    EXPECT_EQ(cdnRef(urlOf(0), CdnBucket::w320).url, QStringLiteral("https://img.test/d/320/poster/p0.webp"));
    EXPECT_TRUE(cdn_memo::contains(urlOf(0), CdnBucket::w320));
    // p0 went back in as the newest entry, which left p1 as the oldest and pushed it out.
    EXPECT_FALSE(cdn_memo::contains(urlOf(1), CdnBucket::w320));
    EXPECT_EQ(cdn_memo::size(), 512);

    // The decode width is part of the memo key.
    EXPECT_FALSE(cdn_memo::contains(urlOf(5), CdnBucket::w320, 100.0));
    // The same address and bucket without a painted width is already held, yet this request gets
    // an entry of its own; a shared one would hand back the wrong decode width.
    EXPECT_EQ(cdnRef(urlOf(5), CdnBucket::w320, 100.0).decodeWidth, 100);
    EXPECT_TRUE(cdn_memo::contains(urlOf(5), CdnBucket::w320, 100.0));
}
