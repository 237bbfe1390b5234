// The error box against the test service: the real service client posts the
// batches over loopback HTTP; time is virtual, so timers only move when the
// test says, while the network answers in real time.
#include "api_client.h"
#include "telemetry_fixture.h"
#include "test_service.h"

#include <QtCore/QRegularExpression>

using namespace qv;

namespace {

const QString kIngest = QStringLiteral("/svc/api/errors/ingest");

// Gives each case its own local service and a client that talks to it. Cases record reports, move
// the virtual clock to make uploads due, then wait in real time for the requests to arrive.
class ErrorBoxUploadTest : public TelemetryTest {
protected:
    void SetUp() override
    {
        TelemetryTest::SetUp();
        // A fatal failure here keeps the test body from running without a service.
        ASSERT_TRUE(service.start());
        // The address must be set before the client is reset, so that the next client made picks
        // it up and one from an earlier case is not reused.
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        ApiClient::resetInstance();
    }
    void TearDown() override
    {
        // The base class winds down first, while the client and the service address are still in
        // place.
        TelemetryTest::TearDown();
        ApiClient::resetInstance();
        qunsetenv("QUORVANE_SITE");
    }

    int uploads() const { return service.requestCount(QStringLiteral("POST"), kIngest); }
    // The index counts uploads from 0 in order of arrival and must be below uploads(), so cases
    // wait for the requests before reading a batch.
    QJsonArray batch(int i) const
    {
        return service.requests(QStringLiteral("POST"), kIngest).at(i).json().toObject().value(QStringLiteral("events")).toArray();
    }
    // Lets answers that are already on their way arrive.
    static void drainNetwork()
    {
        // 200 ms of real time; the virtual clock stands still. Without this pause a check that
        // nothing was sent could pass merely because a request had not arrived yet.
        QDeadlineTimer deadline(200);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void record(int n, const QString &prefix = QStringLiteral("error"))
    {
        for (int i = 0; i < n; ++i)
            ErrorBox::record(QStringLiteral("%1 %2").arg(prefix).arg(i), QString());
    }

    qvtest::TestService service;
};

} // namespace

TEST_F(ErrorBoxUploadTest, ANewReportIsSentFiveSecondsLaterWithTheInstallHeader)
{
    ErrorBox::init();
    record(1, QStringLiteral("first"));
    advance(2000);
    record(1, QStringLiteral("second")); // does not move the flush
    // 2,000 + 2,999 = 4,999 ms after the first report, one short of the flush. Had the second
    // report restarted the wait, the last millisecond would not trigger it.
    advance(2999);
    drainNetwork();
    EXPECT_EQ(uploads(), 0);
    advance(1);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), kIngest));

    const qvtest::RecordedRequest request = service.requests(QStringLiteral("POST"), kIngest).first();
    const QString installId = QString::fromLatin1(request.header("X-QV-Install"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(installId).hasMatch()) << installId.toStdString();
    const QJsonObject body = request.json().toObject();
    EXPECT_TRUE(QDateTime::fromString(body.value(QStringLiteral("sent_at")).toString(), Qt::ISODateWithMs).isValid());
    const QJsonArray events = body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).toObject().value(QStringLiteral("message")).toString(), QStringLiteral("first 0"));
    EXPECT_EQ(events.at(1).toObject().value(QStringLiteral("message")).toString(), QStringLiteral("second 0"));
    // The install id in the header and the one inside each report must be the same.
    for (const QJsonValue &e : events)
        EXPECT_EQ(e.toObject().value(QStringLiteral("install_id")).toString(), installId);

    // Sent reports leave the queue and the spool.
    ASSERT_TRUE(spinUntil([] { return ErrorBox::pendingEnvelopes().isEmpty(); }));
    // Once the queue is empty the spool file is removed, not rewritten as an empty list.
    settle();
    EXPECT_FALSE(QFile::exists(spoolPath()));
}

TEST_F(ErrorBoxUploadTest, TwentyPendingReportsAreSentAtOnceInBatchesOfTwenty)
{
    ErrorBox::init();
    // One short of the threshold, so advance(0), which runs what is due without moving time, must
    // send nothing.
    record(19);
    advance(0);
    drainNetwork();
    EXPECT_EQ(uploads(), 0);
    record(6, QStringLiteral("more")); // the 20th makes the flush due now; 25 are queued when it runs
    advance(0);
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("POST"), kIngest));
    // The 19 old reports and "more 0" fill the first batch, and "more 1" to "more 5" make up the
    // second.
    EXPECT_EQ(batch(0).size(), 20);
    EXPECT_EQ(batch(0).first().toObject().value(QStringLiteral("message")).toString(), QStringLiteral("error 0"));
    EXPECT_EQ(batch(1).size(), 5);
    EXPECT_EQ(batch(1).last().toObject().value(QStringLiteral("message")).toString(), QStringLiteral("more 5"));
    ASSERT_TRUE(spinUntil([] { return ErrorBox::pendingEnvelopes().isEmpty(); }));
    EXPECT_EQ(uploads(), 2);
}

TEST_F(ErrorBoxUploadTest, AfterAFailedUploadNothingIsSentForTwoMinutes)
{
    // Scripts one failure; the uploads after it succeed.
    service.script(QStringLiteral("POST"), kIngest, qvtest::ScriptedResponse::error(503, QStringLiteral("busy")));
    ErrorBox::init();
    record(1, QStringLiteral("held"));
    advance(5000);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), kIngest));
    ASSERT_TRUE(spinUntil([this] { return !logLines.filter(QStringLiteral("[errorbox] batch held back: ")).isEmpty(); }));
    // A refused batch stays in the queue, so its report is still first in line for the next
    // attempt.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("held 0")});

    record(20, QStringLiteral("later")); // would be due at once without the back-off
    advance(119999);
    drainNetwork();
    EXPECT_EQ(uploads(), 1);
    advance(1);
    // Three requests in total: the failed one, then the 21 queued reports as a batch of 20 that
    // starts with "held 0" and a batch of one.
    ASSERT_TRUE(service.waitForRequests(3, QStringLiteral("POST"), kIngest));
    EXPECT_EQ(batch(1).size(), 20);
    EXPECT_EQ(batch(1).first().toObject().value(QStringLiteral("message")).toString(), QStringLiteral("held 0"));
    EXPECT_EQ(batch(2).size(), 1);
    ASSERT_TRUE(spinUntil([] { return ErrorBox::pendingEnvelopes().isEmpty(); }));
}

TEST_F(ErrorBoxUploadTest, ReportsSurviveARestartAndLeftoversAreSentTenSecondsAfterLoad)
{
    service.script(QStringLiteral("POST"), kIngest, qvtest::ScriptedResponse::error(500));
    ErrorBox::init();
    record(3, QStringLiteral("before close"));
    advance(5000);
    ASSERT_TRUE(spinUntil([this] { return !logLines.filter(QStringLiteral("[errorbox] batch held back: ")).isEmpty(); }));
    ErrorBox::flushToDiskNow(); // the window closes

    // The back-off does not outlive the restart: the leftovers go out after 10 seconds, not after
    // two minutes.
    restart();
    EXPECT_EQ(messages().size(), 3);
    advance(9999);
    drainNetwork();
    // The single upload counted here is the failed one from before the restart.
    EXPECT_EQ(uploads(), 1);
    advance(1);
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("POST"), kIngest));
    EXPECT_EQ(batch(1).size(), 3);
    EXPECT_EQ(batch(1).first().toObject().value(QStringLiteral("message")).toString(), QStringLiteral("before close 0"));
    ASSERT_TRUE(spinUntil([] { return ErrorBox::pendingEnvelopes().isEmpty(); }));
    settle();
    EXPECT_FALSE(QFile::exists(spoolPath()));
}
