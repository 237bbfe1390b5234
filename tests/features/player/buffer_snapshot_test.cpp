// The buffer readout: seconds ahead, readiness, and the amount and speed texts.
#include "buffer_snapshot.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {
// Starts each expected amount below; fromUtf8 reads the sign correctly only if the compiler stores
// narrow literals as UTF-8.
const QString approx = QString::fromUtf8("\u2248 ");
}

TEST(BufferSnapshot, AheadReadinessAndMeasured)
{
    struct Case {
        const char *name;
        double position, buffer, duration;
        double ahead, readiness;
        bool measured;
    };
    // Readiness is the time ahead over ten seconds, held to 0..1: 2.5 s gives 0.25, 30 s gives
    // 1.0. A buffer end of 11.0009 is cut to 11.000, so exactly 1 s is ahead. An end behind the
    // position still counts as measured, with 0 ahead; a zero duration does not.
    const Case cases[] = {
        {"2.5 s ahead", 10, 12.5, 100, 2.5, 0.25, true},
        {"whole milliseconds", 10, 11.0009, 100, 1.0, 0.1, true},
        {"ten seconds or more is ready", 10, 40, 100, 30, 1.0, true},
        {"buffer end behind the position", 10, 9, 100, 0, 0, true},
        {"nothing buffered yet", 0, 0, 100, 0, 0, false},
        {"duration unknown", 0, 5, 0, 5, 0.5, false},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since a failed EXPECT lets the loop run on.
        SCOPED_TRACE(c.name);
        const BufferSnapshot s = BufferSnapshot::fromSeconds(c.position, c.buffer, c.duration, true);
        EXPECT_DOUBLE_EQ(s.ahead(), c.ahead);
        EXPECT_DOUBLE_EQ(s.readiness(), c.readiness);
        EXPECT_EQ(s.measured(), c.measured);
    }

    // Values the player could not read count as zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const BufferSnapshot unread = BufferSnapshot::fromSeconds(nan, nan, 100, false);
    EXPECT_EQ(unread.position, PlaybackTime::zero());
    EXPECT_FALSE(unread.measured());
}

TEST(BufferSnapshot, BytesLabelIsTheShareOfTheFileBufferedAhead)
{
    // The LL suffix keeps the product in 64 bits; 2^31 does not fit a 32-bit int.
    const qint64 twoGiB = 2LL * 1024 * 1024 * 1024;
    struct Case {
        const char *name;
        BufferSnapshot snapshot;
        std::optional<qint64> totalBytes;
        std::optional<QString> label;
    };
    // The amount is size times ahead over duration, in units of 1048576 bytes: 2048 * 1000 / 4000
    // = 512.0, and 2048 * 1 / 3000 = 0.68, shown as 0.7. The share stops at 1, so 50 s ahead of 40
    // gives the whole 10.0.
    const Case cases[] = {
        {"a quarter of the duration ahead", BufferSnapshot::fromSeconds(100, 1100, 4000, true),
         twoGiB, approx + u"512.0 MB buffered"_qs},
        {"one decimal", BufferSnapshot::fromSeconds(0, 1, 3000, true), twoGiB,
         approx + u"0.7 MB buffered"_qs},
        {"more ahead than the duration", BufferSnapshot::fromSeconds(0, 50, 40, true), 10485760,
         approx + u"10.0 MB buffered"_qs},
        {"nothing ahead", BufferSnapshot::fromSeconds(60, 50, 4000, true), twoGiB,
         approx + u"0.0 MB buffered"_qs},
        {"size unknown", BufferSnapshot::fromSeconds(100, 1100, 4000, true), std::nullopt,
         std::nullopt},
        {"size zero", BufferSnapshot::fromSeconds(100, 1100, 4000, true), 0, std::nullopt},
        {"not measured", BufferSnapshot::fromSeconds(0, 0, 4000, true), twoGiB, std::nullopt},
        {"no duration", BufferSnapshot::fromSeconds(0, 10, 0, true), twoGiB, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An absent label equals only nullopt, so an empty string would fail here.
        EXPECT_EQ(bufferBytesLabel(c.snapshot, c.totalBytes), c.label);
    }
}

TEST(BufferSnapshot, CacheSpeedIsParsedFromThePropertyText)
{
    struct Case {
        const char *text;
        std::optional<double> speed;
    };
    // After trimming, the whole text must be a finite number above zero: a unit after it, or an
    // overflow such as 1e999, gives no speed.
    const Case cases[] = {
        {"1572864", 1572864.0}, {"  512000\n", 512000.0}, {"1.5e6", 1.5e6}, {"0.5", 0.5},
        {"", std::nullopt},     {"   ", std::nullopt},    {"fast", std::nullopt},
        {"12 KB", std::nullopt}, {"0", std::nullopt},     {"-2048", std::nullopt},
        {"inf", std::nullopt},  {"nan", std::nullopt},    {"1e999", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseCacheSpeed(QString::fromUtf8(c.text)), c.speed);
    }
}

TEST(BufferSnapshot, SpeedLabelInMegabytesFromOneMebibyteUp)
{
    struct Case {
        std::optional<double> speed;
        std::optional<QString> label;
    };
    // One byte below the limit, 1048575 / 1024 = 1023.999 rounds to 1024 KB/s. A small positive
    // speed keeps its label, even as 0 KB/s.
    const Case cases[] = {
        {1572864.0, u"1.5 MB/s"_qs},
        {1048576.0, u"1.0 MB/s"_qs},
        {1048575.0, u"1024 KB/s"_qs},
        {512000.0, u"500 KB/s"_qs},
        {100.0, u"0 KB/s"_qs},
        {0.0, std::nullopt},
        {-1.0, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // The -99 only marks the row without a speed in the trace; the label still gets the
        // nullopt.
        SCOPED_TRACE(c.speed.value_or(-99));
        EXPECT_EQ(bufferSpeedLabel(c.speed), c.label);
    }
    // Parser and label must agree on bytes per second: 1572864 / 1048576 = 1.5.
    EXPECT_EQ(bufferSpeedLabel(parseCacheSpeed(u"1572864"_qs)), u"1.5 MB/s"_qs);
}
