/*
 * Checks the text and URL helpers of format.h against tables of inputs and expected results. Each
 * test walks its own table with non-fatal expectations and adds the input to the failure message,
 * so one wrong row does not hide the rows after it. The tests share no state and can run in any
 * order.
 */
#include "format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {
struct IntCase {
    qint64 n;
    const char *expected;
};
// Used for helpers that also accept a missing value; the tests print a missing one as -999 in
// failure messages.
struct OptCase {
    std::optional<qint64> n;
    const char *expected;
};
} // namespace

TEST(Format, Thousands)
{
    // The smallest qint64 has no positive counterpart, so negating it before grouping would
    // overflow. The -100 row makes sure no comma lands right after the sign.
    const IntCase cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-9876, "-9,876"},
        {-100, "-100"},
        {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const IntCase &c : cases)
        EXPECT_EQ(formatThousands(c.n), QString::fromLatin1(c.expected)) << c.n;
}

TEST(Format, Runtime)
{
    // Missing, zero and negative runtimes all give empty text. A zero part is dropped: 95 is 60 +
    // 35 and gives "1h 35m", while 600 gives just "10h".
    const OptCase cases[] = {
        {std::nullopt, ""}, {0, ""}, {-5, ""}, {45, "45m"}, {60, "1h"},
        {61, "1h 1m"},     {95, "1h 35m"}, {600, "10h"},
    };
    for (const OptCase &c : cases)
        EXPECT_EQ(formatRuntime(c.n), QString::fromLatin1(c.expected)) << c.n.value_or(-999);
}

TEST(Format, Votes)
{
    // The unit is chosen before rounding: 999500 is still in thousands, so 999.5 rounds up to
    // "1000k" and not to "1M". Millions keep one decimal unless it is zero. 1.95 is held as a
    // double just below it, hence "1.9M", while 1.25 is exact and rounds up to "1.3M".
    const OptCase cases[] = {
        {std::nullopt, "0"}, {-5, "-5"},         {999, "999"},         {1000, "1k"},
        {1499, "1k"},        {1500, "2k"},       {999499, "999k"},     {999500, "1000k"},
        {999999, "1000k"},   {1000000, "1M"},    {1050000, "1.1M"},    {1250000, "1.3M"},
        {12345678, "12.3M"}, {1950000, "1.9M"},    {2000001, "2M"},
    };
    for (const OptCase &c : cases)
        EXPECT_EQ(formatVotes(c.n), QString::fromLatin1(c.expected)) << c.n.value_or(-999);
}

TEST(Format, Compact)
{
    // Thousands keep at most one decimal and millions at most two, with trailing zeros dropped:
    // 1500000 gives "1.5M", 1234567 gives "1.23M".
    const IntCase cases[] = {
        {-5, "-5"},          {999, "999"},         {1000, "1k"},          {1234, "1.2k"},
        {1250, "1.3k"},      {999949, "999.9k"},   {999950, "1000k"},     {1000000, "1M"},
        {1500000, "1.5M"},   {1230000, "1.23M"},   {1234567, "1.23M"},    {1235000, "1.24M"},
        // 1.005 is held as a double just below it, so it rounds down.
        {10000000, "10M"},   {100000000, "100M"},  {1005000, "1M"},    {1999999, "2M"},
    };
    for (const IntCase &c : cases)
        EXPECT_EQ(formatCompact(c.n), QString::fromLatin1(c.expected)) << c.n;
}

TEST(Format, LaunchableUrl)
{
    // The scheme is matched without regard to case, and plain http is refused along with text that
    // has no scheme. Empty and null strings are separate rows.
    const struct {
        QString text;
        bool expected;
    } cases[] = {
        {QStringLiteral("https://t.me/quorvane_support"), true},
        {QStringLiteral("HTTPS://Example.com/a?b=c"), true},
        {QStringLiteral("HtTpS://example.com"), true},
        {QStringLiteral("tg://resolve?domain=quorvane_support"), true},
        {QStringLiteral("TG://resolve?domain=x"), true},
        {QStringLiteral("http://example.com"), false},
        {QStringLiteral("ftp://example.com/file"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("example.com/path"), false},
        {QStringLiteral("//example.com/path"), false},
        {QStringLiteral("https://exa mple.com"), false},
        {QStringLiteral(""), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLaunchableUrl(c.text), c.expected) << c.text.toStdString();
}

TEST(Format, Bytes)
{
    // With -1 the helper picks the decimals itself: "1.5 KB" but "100 MB". An explicit count holds
    // even for plain bytes, as in "0.00 B". Units stop at TB, so 2^50 bytes stay "1024.00 TB".
    const std::tuple<qint64, int, const char *> cases[] = {
        {-5, -1, "0 B"},          {1023, -1, "1023 B"},       {1024, -1, "1.0 KB"},
        {1536, -1, "1.5 KB"},     {100LL << 20, -1, "100 MB"}, {3LL << 30, -1, "3.0 GB"},
        {1536, 2, "1.50 KB"},     {0, 2, "0.00 B"},           {700LL << 20, 1, "700.0 MB"},
        {1LL << 50, 2, "1024.00 TB"},
    };
    for (const auto &[bytes, decimals, text] : cases)
        EXPECT_EQ(qv::formatBytes(bytes, decimals), QString::fromLatin1(text)) << bytes << " " << decimals;
}
