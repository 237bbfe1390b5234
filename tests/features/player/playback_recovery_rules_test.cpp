// The pure rules of recovery, switching and the sleep timer.
#include "playback_recovery_rules.h"
#include "sleep_timer.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;

TEST(PlaybackRecoveryRules, ClassifiesLibmpvErrorTexts)
{
    // The three classifiers are separate functions, and each text goes through all of them. A row
    // sets at most one flag, so a pattern widened until it overlaps another class fails here. The
    // last row belongs to no class: an HTTP 403 answer is neither a network failure nor fatal by
    // its text.
    const struct {
        const char *text;
        bool decoder, network, fatal;
    } rows[] = {
        {"ffmpeg/video: Failed to initialize a decoder for codec 'xyz'", true, false, false},
        {"vd: Could not open codec.", true, false, false},
        {"Could not initialize video decoder", true, false, false},
        {"tcp: Connection to tcp://127.0.0.1:1 failed", false, true, false},
        {"ffmpeg: Failed to resolve hostname nowhere", false, true, false},
        {"stream: Connection timed out", false, true, false},
        {"Connection refused", false, true, false},
        {"Network is unreachable", false, true, false},
        {"Failed to open http://x/a.mp4.", false, false, true},
        {"Cannot open file 'x'", false, false, true},
        {"Failed to recognize file format.", false, false, true},
        {"No video or audio streams selected.", false, false, true},
        {"Protocol 'file' not on whitelist", false, false, true},
        {"ffmpeg: http: HTTP error 403 Forbidden", false, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromLatin1(row.text);
        EXPECT_EQ(mpvErrorLooksLikeVideoDecoderFailure(text), row.decoder);
        EXPECT_EQ(mpvErrorIsNetwork(text), row.network);
        EXPECT_EQ(mpvErrorLooksFatal(text), row.fatal);
    }
}

TEST(PlaybackRecoveryRules, ReadsAvSync)
{
    EXPECT_EQ(parseAvSync(QStringLiteral(" 0.3 ")), 0.3);
    EXPECT_EQ(parseAvSync(QStringLiteral("-2")), -2.0);
    for (const char *bad : {"", "  ", "abc", "nan", "inf", "-inf"})
        EXPECT_FALSE(parseAvSync(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(PlaybackRecoveryRules, ClaimRetryDelayOnlyFor429WithAShortOrNoRetryAfter)
{
    // The last argument spreads the delay from 600 ms at 0.0 to 850 ms at 1.0 and is capped there,
    // so 7.0 also gives 850. A Retry-After acts as a minimum: 100 ms with 0.4 gives 600 + 0.4 *
    // 250 = 700 ms, while 3000 ms wins over the spread. At 5000 ms there is no retry.
    EXPECT_EQ(claimRetryDelay(429, 2000ms, 0.0), 2000ms);
    EXPECT_EQ(claimRetryDelay(429, std::nullopt, 0.0), 600ms);
    EXPECT_EQ(claimRetryDelay(429, std::nullopt, 1.0), 850ms);
    EXPECT_EQ(claimRetryDelay(429, std::nullopt, 7.0), 850ms);
    EXPECT_EQ(claimRetryDelay(429, 3000ms, 0.5), 3000ms);
    EXPECT_EQ(claimRetryDelay(429, 100ms, 0.4), 700ms);
    EXPECT_FALSE(claimRetryDelay(429, 5000ms, 0.5).has_value());
    EXPECT_FALSE(claimRetryDelay(403, std::nullopt, 0.5).has_value());
    EXPECT_FALSE(claimRetryDelay(500, 1000ms, 0.5).has_value());
}

TEST(SleepTimer, RemainingTimeAndItsText)
{
    // A fixed UTC time keeps the results independent of the machine's clock and time zone.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    EXPECT_FALSE(sleepTimerRemaining(std::nullopt, now).has_value());
    EXPECT_FALSE(sleepTimerRemaining(SleepState{SleepTimerChoice::endOfItem, std::nullopt}, now).has_value());
    EXPECT_FALSE(sleepTimerRemaining(SleepState{SleepTimerChoice::minutes15, now.addSecs(-1)}, now).has_value());
    // A deadline equal to now already counts as over, so no zero remainder is returned.
    EXPECT_FALSE(sleepTimerRemaining(SleepState{SleepTimerChoice::minutes15, now}, now).has_value());
    const auto left = sleepTimerRemaining(SleepState{SleepTimerChoice::minutes15, now.addSecs(14 * 60 + 59)}, now);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(*left, 899s);
    // Units are rounded down: 899 s is 14 full minutes, and 42,900 ms is 42 s. Minutes take over
    // at exactly 60 s, and a negative rest is shown as zero.
    EXPECT_EQ(formatSleepRemaining(*left), QStringLiteral("14m"));
    EXPECT_EQ(formatSleepRemaining(42'900ms), QStringLiteral("42s"));
    EXPECT_EQ(formatSleepRemaining(60s), QStringLiteral("1m"));
    EXPECT_EQ(formatSleepRemaining(-5s), QStringLiteral("0s"));
    EXPECT_EQ(sleepTimerDuration(SleepTimerChoice::minutes45), std::optional<std::chrono::milliseconds>(45min));
    EXPECT_FALSE(sleepTimerDuration(SleepTimerChoice::endOfItem).has_value());
}
