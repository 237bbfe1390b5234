/*
 * Checks how playback faults become reports in the error box: repeats are held back for two
 * minutes, details are scrubbed, and a retry delay is reduced to a coarse class. Faults go in
 * through QoeFault::record() and are read back as messages, so init() has to come first. The
 * virtual clock decides when a repeat counts again.
 */
#include "telemetry_fixture.h"

using namespace qv;

using QoeFaultTest = TelemetryTest;

TEST_F(QoeFaultTest, ReportsOncePerKeyPerTwoMinutes)
{
    ErrorBox::init();
    const QString detail = QStringLiteral("buffering for 9s");
    // Moves the clock to absolute times by adding the difference. The repeats at 60 s and 119 s
    // are dropped and do not extend the window, so the fault counts again 120 s after the first
    // report.
    for (qint64 at : {0, 60000, 119000}) {
        clock->advance(at - clock->monotonicMs());
        QoeFault::record(QStringLiteral("stream_stall"), QStringLiteral("player"), detail);
    }
    EXPECT_EQ(messages().size(), 1);
    clock->advance(1000); // 120 s after the first report
    QoeFault::record(QStringLiteral("stream_stall"), QStringLiteral("player"), detail);
    EXPECT_EQ(messages(), QStringList(2, QStringLiteral("qoe/player: stream_stall (buffering for 9s)")));

    // Another detail is another fault; the same code in another area too.
    QoeFault::record(QStringLiteral("stream_stall"), QStringLiteral("player"), QStringLiteral("buffering for 4s"));
    QoeFault::record(QStringLiteral("stream_stall"), QStringLiteral("download"), detail);
    EXPECT_EQ(messages().size(), 4);

    // An empty detail counts as none.
    QoeFault::record(QStringLiteral("no_picture"), QStringLiteral("player"), QString());
    // Null and empty detail give the same key, so this second call is a repeat and the total rises
    // by one, to five. The message then has no brackets.
    QoeFault::record(QStringLiteral("no_picture"), QStringLiteral("player"), QStringLiteral(""));
    ASSERT_EQ(messages().size(), 5);
    const QJsonObject last = ErrorBox::pendingEnvelopes().last();
    EXPECT_EQ(last.value(QStringLiteral("message")).toString(), QStringLiteral("qoe/player: no_picture"));
    EXPECT_EQ(last.value(QStringLiteral("severity")).toInt(), 13);
}

TEST_F(QoeFaultTest, ScrubsLinksAndLongTokens)
{
    ErrorBox::init();
    // A run of 24 characters is redacted and one of 23 is kept; underscores and hyphens count as
    // part of the run. Links are replaced as a whole, so a long token inside one gives [url] and
    // not [redacted].
    const struct {
        const char *detail;
        const char *sent;
    } cases[] = {
        {"open https://cdn.example.com/v/a.mkv?sig=abc&exp=1 failed", "open [url] failed"},
        {"token 0123456789abcdefghijKLMN end", "token [redacted] end"},          // 24 characters
        {"token 0123456789abcdefghijKLM end", "token 0123456789abcdefghijKLM end"}, // 23 characters
        {"a_b-c_d-e_f-g_h-i_j-k_l-m_n", "[redacted]"},
        {"rtmp+ssl://host/live/key and http://x.y/z", "[url] and [url]"},
        {"https://example.com/path/0123456789abcdefghijklmnopqrstuvwxyz", "[url]"},
        {"status 503 after 3 tries", "status 503 after 3 tries"},
    };
    // The details all differ, so no row is held back as a repeat of another although the clock
    // stands still.
    for (const auto &c : cases)
        QoeFault::record(QStringLiteral("stream_claim_refused"), QStringLiteral("player"), QString::fromUtf8(c.detail));
    const QStringList sent = messages();
    ASSERT_EQ(sent.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sent.at(int(i)), QStringLiteral("qoe/player: stream_claim_refused (%1)").arg(QString::fromUtf8(cases[i].sent)));
}

TEST(QoeFault, RetryAfterClass)
{
    // The delay is cut to whole seconds before it is classed: 30,900 ms is 30 s and still short,
    // 31,000 is medium, 300,999 is 300 s and still medium, and 301,000 is long. No value gives
    // "none", while 0 is short.
    const struct {
        std::optional<qint64> ms;
        const char *expected;
    } cases[] = {
        {std::nullopt, "retry_after=none"}, {0, "retry_after=short"},       {30900, "retry_after=short"},
        {31000, "retry_after=medium"},      {300000, "retry_after=medium"}, {300999, "retry_after=medium"},
        {301000, "retry_after=long"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QoeFault::retryAfterClass(c.ms), QString::fromLatin1(c.expected)) << c.ms.value_or(-1);
}
