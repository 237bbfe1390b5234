// Problem reports from the player's panels: their detail, and their way to
// the service as playback-quality faults through the real error box and
// service client over loopback HTTP. Time is virtual; the network is real.
#include "api_client.h"
#include "error_box.h"
#include "playback_report.h"
#include "qoe_fault.h"
#include "test_service.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

#include "test_support.h"

using namespace qv;

namespace {

const QString kIngest = QStringLiteral("/svc/api/errors/ingest");

// Read as UTF-8, so the no-break space in one of the labels arrives as a single character.
std::optional<QString> reportSome(const char *text) { return QString::fromUtf8(text); }

} // namespace

TEST(PlaybackReport, DetailNamesFileContentAndEpisode)
{
    // The file part is always there and reads "local" without a key. The content number appears
    // only when it is above zero, so 0 and -3 leave it out. A label that is empty once its white
    // space is removed adds no episode part.
    const struct {
        std::optional<qint64> contentId;
        std::optional<QString> label;
        std::optional<QString> fileKey;
        const char *detail;
    } cases[] = {
        {42, reportSome("  S01 E03 "), reportSome("11:22"), "file=11:22 content=42 ep=S01E03"},
        {std::nullopt, std::nullopt, std::nullopt, "file=local"},
        {0, reportSome("S01E03"), std::nullopt, "file=local ep=S01E03"},
        {-3, reportSome(" \t "), reportSome("9:1"), "file=9:1"},
        {7, reportSome(""), std::nullopt, "file=local content=7"},
        {7, reportSome("S02\u00a0E\t0\n1"), reportSome("1:2"), "file=1:2 content=7 ep=S02E01"}, // any white space goes
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlaybackReport::detailFor(c.contentId, c.label, c.fileKey), QString::fromUtf8(c.detail)) << c.detail;
}

TEST(PlaybackReport, ReportsReachTheServiceAsPlayerFaults)
{
    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
    qvtest::TestService service;
    ASSERT_TRUE(service.start());
    // The address must be in place and the old client gone before the first report, so that the
    // reports go to the loopback service.
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    ApiClient::resetInstance();
    ErrorBox::init();

    // Four reports go out and three are expected. The third writes its label without the space,
    // but both spellings reduce to S01E03 and so to the same detail. The second has that detail
    // too and still passes, because the problem itself differs.
    PlaybackReport::send(PlaybackProblem::unplayable, 42, reportSome("S01 E03"), reportSome("11:22"));
    PlaybackReport::send(PlaybackProblem::subtitleDrift, 42, reportSome("S01 E03"), reportSome("11:22"));
    PlaybackReport::send(PlaybackProblem::unplayable, 42, reportSome("S01E03"), reportSome("11:22")); // same key: held back
    PlaybackReport::send(PlaybackProblem::unplayable, 5, std::nullopt, std::nullopt);
    // Virtual time runs through the delay at once; only the request that follows takes real time.
    clock->advance(ErrorBox::kFlushDelayMs);
    // A failure has to stop the test here, because the first request is taken from the list next.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), kIngest));

    // Only the first request is read, so the check below also shows that the reports share one
    // POST.
    const QJsonArray events = service.requests(QStringLiteral("POST"), kIngest)
                                  .first()
                                  .json()
                                  .toObject()
                                  .value(QStringLiteral("events"))
                                  .toArray();
    QStringList messages;
    for (const QJsonValue &e : events) {
        messages << e.toObject().value(QStringLiteral("message")).toString();
        EXPECT_EQ(e.toObject().value(QStringLiteral("severity")).toInt(), int(ErrorBox::Warning));
    }
    // The list is compared in order, so the events must arrive in the order in which they were
    // sent.
    EXPECT_EQ(messages, (QStringList{
                            QStringLiteral("qoe/player: reported_unplayable (file=11:22 content=42 ep=S01E03)"),
                            QStringLiteral("qoe/player: reported_sub_drift (file=11:22 content=42 ep=S01E03)"),
                            QStringLiteral("qoe/player: reported_unplayable (file=local content=5)"),
                        }));

    // These states and the environment variable outlive the test, so they are put back for the
    // tests that run after it in the same process.
    ErrorBox::resetForTest();
    QoeFault::resetForTest();
    ApiClient::resetInstance();
    qunsetenv("QUORVANE_SITE");
}
