/*
 * Drives the download code end to end against a local test service and checks what ends up on
 * disk, in the queue, in the stored records and in the requests the service saw. A start puts an
 * item in DownloadQueue, the manager claims a link for it, and DesktopDownloadEngine fetches the
 * bytes into a part file. Failures either send the item back to wait or leave it failed. These
 * parts are process-wide singletons, so the fixture resets them around each test. Timing tests
 * swap in a virtual clock, and real events are still pumped while a test waits for a condition.
 */
#include "download_test_support.h"

#include "api_client.h"
#include "app_storage.h"
#include "desktop_download_engine.h"
#include "disk_worker.h"
#include "download_api.h"
#include "download_count.h"
#include "download_feedback.h"
#include "download_files.h"
#include "download_guards.h"
#include "download_location.h"
#include "download_manager.h"
#include "download_queue.h"
#include "downloads_screen_state.h"
#include "download_routes.h"
#include "download_store_file.h"
#include "log.h"
#include "qoe_fault.h"
#include "test_service.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <gtest/gtest.h>

using namespace qv;
using dltest::EventLog;

namespace {

void resetDownloadSingletons()
{
    DownloadManager::resetForTest();
    DesktopDownloadEngine::resetForTest();
    DownloadQueue::resetForTest();
    DownloadLocation::resetForTest();
    DownloadPrefs::resetForTest();
    DownloadFeedback::resetForTest();
    DownloadDevice::resetSources();
    ApiClient::resetInstance();
    QoeFault::resetForTest();
}

// Takes the task by reference, so callers must store it in a named variable first, which also
// keeps it alive while it is being finished. Returning a void expression is legal in C++, so the
// same helper can serve tasks without a result.
template <typename T>
T awaitResult(QCoro::Task<T> &task)
{
    return dltest::finish(task);
}

// Members are built in the order they are declared and destroyed in reverse, so the home is in
// place before the service and the folder exist and outlasts both. GoogleTest makes a new fixture
// object for each test, which gives every test its own folder and service.
struct ManagerFixture : ::testing::Test {
    qvtest::PrivateHome home;
    qvtest::TestService service;
    QTemporaryDir dir;
    QString root;

    void SetUp() override
    {
        // The order matters here: state from earlier tests goes first, then the service starts,
        // because its origin can be published in the environment only once it is running. A failed
        // ASSERT in SetUp keeps the test body from running, but TearDown still runs.
        resetDownloadSingletons();
        ASSERT_TRUE(service.start());
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        root = dir.path() + QStringLiteral("/Downloads/Quorvane");
        AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), root);
    }
    void TearDown() override
    {
        // Runs while the service and the temporary folder still exist, because the fixture's
        // members are destroyed only after TearDown returns.
        resetDownloadSingletons();
        qunsetenv("QUORVANE_SITE");
    }
    // Fixes channel 7 and content 101, so a test picks its file by message number alone. Message 3
    // becomes the name Film.3.mkv, the service key 7:3 and link paths that start with /files/7-3.
    // Passing 0 for the bytes stands for a size that is not known beforehand.
    static DownloadRequest request(qint64 message, qint64 bytes = 200 * 1024, const QString &name = {})
    {
        DownloadRequest r;
        r.channelId = 7;
        r.messageId = message;
        r.fileName = name.isEmpty() ? QStringLiteral("Film.%1.mkv").arg(message) : name;
        r.expectedBytes = bytes;
        r.contentId = 101;
        r.title = QStringLiteral("Film");
        return r;
    }
    // Returns once the start itself has been answered, not once the file has arrived. Tests that
    // need the transfer have to spin on engineTasks() or on the queue afterwards.
    DownloadResult start(const DownloadRequest &r)
    {
        auto t = DownloadManager::start(r);
        return awaitResult(t);
    }
    // Hands back a list by value, so each call is a new snapshot. Tests call it again inside their
    // wait conditions instead of holding on to one result, which would not change.
    QList<DownloadRecord> engineTasks() { return DesktopDownloadEngine::instance().records(); }
    int withStatus(DownloadStatus s)
    {
        int n = 0;
        for (const auto &r : engineTasks())
            n += r.status == s ? 1 : 0;
        return n;
    }
};

} // namespace

TEST(DownloadApi, ClaimBodyKeepsTheServiceOrderAndLeavesOutWhatIsUnknown)
{
    // Compared as text because the order of the members is part of what is checked. A QJsonObject
    // would not do here, since it writes its keys sorted and would put bytes first.
    EXPECT_EQ(DownloadApi::claimBody(5, 6, QStringLiteral("a \"b\".mkv"), 100, 7),
              R"({"channelId":5,"messageId":6,"bytes":100,"contentId":7,"fileName":"a \"b\".mkv"})");
    // Unknown values are left out altogether, not sent as null or 0, so the body shrinks to the
    // two ids and the name.
    EXPECT_EQ(DownloadApi::claimBody(5, 6, QStringLiteral("x"), std::nullopt, std::nullopt),
              R"({"channelId":5,"messageId":6,"fileName":"x"})");
    // An empty object is accepted and yields an empty url, so callers have to check for that
    // themselves. A member of the wrong type, or a reply that is no object at all, throws instead.
    EXPECT_TRUE(DownloadClaim::fromJson(QJsonObject{}).url.isEmpty());
    EXPECT_THROW(DownloadClaim::fromJson(QJsonObject{{"counted", "yes"}}), ApiException);
    EXPECT_THROW(DownloadClaim::fromJson(QJsonArray{}), ApiException);
}

TEST(DownloadApi, EpisodeLabels)
{
    // The season takes one or two digits and the episode up to three, both padded to at least two,
    // with an optional space, dash or underscore between or around them as shown. Three digits
    // stay as they are (S01E005), a fourth is dropped (S01E1234 gives S01E123), and a season of
    // three digits gives no label at all.
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("Show.S1E2.mkv"), QStringLiteral("S01E02")},
        {QStringLiteral("show s01-e05"), QStringLiteral("S01E05")},
        {QStringLiteral("S2_E123"), QStringLiteral("S02E123")},
        {QStringLiteral("S01E005"), QStringLiteral("S01E005")},
        {QStringLiteral("S01E1234"), QStringLiteral("S01E123")},
        {QStringLiteral("Season 1 Episode 2"), std::nullopt},
        {QStringLiteral("S123E04"), std::nullopt},
    };
    for (const auto &[text, label] : cases)
        EXPECT_EQ(episodeLabelOf(text), label) << text.toStdString();
    EXPECT_EQ(episodeLabelFor(1, 5), QStringLiteral("S01E05"));
    EXPECT_EQ(episodeLabelFor(10, 100), QStringLiteral("S10E100"));
}

TEST(DownloadManagerRules, BackoffVerdictAndDetail)
{
    QueuedDownload item;
    item.id = QStringLiteral("q_1_2");
    // The jitter is derived from the item's id, so it comes out the same on each call. That is
    // what lets the tests work out exact waiting times instead of allowing a margin.
    const double j = DownloadManager::jitterFor(item.id);
    EXPECT_GE(j, 0.8);
    EXPECT_LE(j, 1.2);
    // The base wait depends on how many attempts have failed and stays at the last step: attempts
    // 2 and 5 both give 30000 ms. With a jitter of 0.9, attempt 0 would wait 3600 ms.
    const QList<std::pair<int, qint64>> bases = {{0, 4000}, {1, 12000}, {2, 30000}, {5, 30000}};
    for (const auto &[attempts, base] : bases) {
        item.attempts = attempts;
        EXPECT_EQ(DownloadManager::backoffFor(item), qRound64(base * j));
    }
    // A wait named by the service replaces the table and is not jittered, but it is held between
    // 1000 and 120000 ms. So 300000 becomes 120000, 200 becomes 1000, and 30000 passes unchanged.
    EXPECT_EQ(DownloadManager::backoffFor(item, 300000), 120000);
    EXPECT_EQ(DownloadManager::backoffFor(item, 200), 1000);
    EXPECT_EQ(DownloadManager::backoffFor(item, 30000), 30000);

    item.attempts = 0;
    // One row of input for verdictFor: failed attempts so far, percent reached, the HTTP status if
    // there was one, and the wait the service asked for in milliseconds.
    struct V {
        int attempts, progress;
        std::optional<int> refused;
        std::optional<qint64> retryAfter;
        TransferVerdict verdict;
    };
    // Spent attempts outrank everything: after 6 even a 503 with a wait is permanent. Below that,
    // a wait from the service makes even a 404 retriable, and a bare 503 is retriable too. Without
    // a status the progress decides: at 0 percent it is tried again, at 40 percent it is not.
    const QList<V> verdicts = {
        {6, 0, 503, 30000, TransferVerdict::permanent}, {0, 40, 404, 30000, TransferVerdict::retriable},
        {0, 40, {}, {}, TransferVerdict::permanent},    {0, 0, {}, {}, TransferVerdict::retriable},
        {0, 10, 503, {}, TransferVerdict::retriable},   {0, 0, 404, {}, TransferVerdict::permanent},
    };
    for (const V &v : verdicts) {
        item.attempts = v.attempts;
        EXPECT_EQ(DownloadManager::verdictFor(item, v.progress, v.refused, v.retryAfter), v.verdict);
    }
    // The detail names the status when there is one, and otherwise tells a transfer that had begun
    // (partial) from one that had not (refused). A 503 would normally be tried again, so when it
    // ends up permanent the attempts must have run out, and the text says so.
    EXPECT_EQ(DownloadManager::permanentDetail(0, std::nullopt, std::nullopt), QStringLiteral("refused"));
    EXPECT_EQ(DownloadManager::permanentDetail(40, std::nullopt, std::nullopt), QStringLiteral("partial"));
    EXPECT_EQ(DownloadManager::permanentDetail(40, 404, std::nullopt), QStringLiteral("status=404"));
    EXPECT_EQ(DownloadManager::permanentDetail(40, 503, std::nullopt), QStringLiteral("status=503 gave_up=attempts"));

    // Of the engine's events: what was refused for what it is, or is of
    // another size than listed, is not tried again; a cut before the first
    // percent is.
    struct E {
        TransferFailure failure;
        std::optional<int> refused;
        TransferVerdict verdict;
    };
    const QList<E> events = {
        {TransferFailure::answer, {}, TransferVerdict::permanent},  {TransferFailure::size, {}, TransferVerdict::permanent},
        {TransferFailure::network, {}, TransferVerdict::retriable}, {TransferFailure::answer, 503, TransferVerdict::retriable},
        {TransferFailure::answer, 404, TransferVerdict::permanent},
    };
    item.attempts = 0;
    for (const E &e : events) {
        // The event carries no progress and no wait from the service, so the verdict has to come
        // from the kind of failure and the status. The same kind, answer, goes both ways:
        // permanent alone or with 404, retriable with 503.
        DesktopDownloadEvent event;
        event.status = DownloadStatus::failed;
        event.failure = e.failure;
        event.refused = e.refused;
        EXPECT_EQ(DownloadManager::verdictForEvent(item, event), e.verdict) << int(e.failure);
    }
}

TEST(DownloadManagerRules, SafeNamesAndTakenNames)
{
    // A name with nothing usable left falls back to a fixed one, and a Windows device name gets an
    // underscore in front. Separators, control characters and the Unicode line separator turn into
    // underscores, so a path collapses into one plain file name. The literal is split after \x01
    // because the c that follows is a hex digit and would otherwise be read as part of the escape.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral(". . ."), QStringLiteral("quorvane.mkv")},
        {QStringLiteral("con.mkv"), QStringLiteral("_con.mkv")},
        {QStringLiteral("a:b?.mkv"), QStringLiteral("a_b_.mkv")},
        {QStringLiteral("a\nb\x01" "c\u2028d.mkv"), QStringLiteral("a_b_c_d.mkv")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(DownloadManager::safeName(in), out) << in.toStdString();
    // 300 bytes of name: cut to leave room for " (n)" and ".part", keeping the extension.
    const QString longName = QString(296, u'é') + QStringLiteral(".mkv");
    // The limit counts UTF-8 bytes, not characters: é takes two, so these 300 characters come to
    // 596 bytes. The longest suffix tried, " (9999).part", is 12 bytes, which leaves at most 243
    // for the name itself.
    const QString cut = DownloadManager::safeName(longName);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".mkv")));
    EXPECT_LE((cut + QStringLiteral(" (9999).part")).toUtf8().size(), 255);
    // The number goes in front of the extension so that the file keeps its type; without an
    // extension it goes at the end.
    EXPECT_EQ(DownloadFiles::numberedName(QStringLiteral("a.mkv"), 2), QStringLiteral("a (2).mkv"));
    EXPECT_EQ(DownloadFiles::numberedName(QStringLiteral("noext"), 3), QStringLiteral("noext (3)"));
}

TEST_F(ManagerFixture, FileArrivesInTheFolderAndIsAnnounced)
{
    const DownloadResult result = start(request(1));
    ASSERT_TRUE(result.id);
    // The id handed back belongs to the queue, not to the engine. Once the engine takes the file
    // over, its metadata and size are found under the engine's own id, which is why the checks
    // further down use done.id.
    EXPECT_TRUE(DownloadQueue::isQueuedId(*result.id));
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("Download started"));
    EXPECT_EQ(DownloadFeedback::subtitle(), QStringLiteral("Film.1.mkv"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::complete) == 1; }));
    const DownloadRecord done = engineTasks().first();
    EXPECT_EQ(done.folder, root);
    EXPECT_EQ(DownloadFiles::sizeOf(DownloadFiles::join(root, QStringLiteral("Film.1.mkv"))), 200 * 1024);
    EXPECT_TRUE(DownloadQueue::instance().active().isEmpty());
    EXPECT_EQ(DownloadMetaStore::all().value(done.id).title, QStringLiteral("Film"));
    EXPECT_EQ(DownloadManager::sizes().value(done.id), 200 * 1024);
    // The closing toast is waited for separately, because the engine's row can read complete
    // before the feedback has been updated.
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadFeedback::title() == QStringLiteral("Download finished"); }));
    const auto claims = service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim"));
    ASSERT_EQ(claims.size(), 1);
    EXPECT_EQ(claims[0].json().toObject().value(u"fileName").toString(), QStringLiteral("Film.1.mkv"));
    // The members go out in the service's order.
    EXPECT_EQ(claims[0].body, DownloadApi::claimBody(7, 1, QStringLiteral("Film.1.mkv"), 200 * 1024, 101));
    // A second start of the same file while queued answers the same id: here it is done, so it is new.
    auto labels = DownloadManager::localNameStem(101, std::nullopt);
    EXPECT_EQ(awaitResult(labels), QStringLiteral("Film.1"));
}

TEST_F(ManagerFixture, TwoLanesThenTheThirdWhenOneEnds)
{
    for (int m = 1; m <= 3; ++m)
        qvtest::setDownloadMode(service, QStringLiteral("7:%1").arg(m), qvtest::DownloadMode::throttle);
    // Slow enough to watch: 4 MiB at about 8 MB/s.
    for (int m = 1; m <= 3; ++m)
        start(request(m, 4 << 20));
    // Two transfers run at a time. The third item stays in pending and gets no engine row until a
    // lane is free, while the toast already counts all three.
    ASSERT_TRUE(qvtest::spinUntil([&] { return engineTasks().size() == 2; }));
    EXPECT_EQ(DownloadQueue::instance().pending().size(), 1);
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("3 downloads started"));
    EXPECT_EQ(DownloadFeedback::subtitle(), QStringLiteral("Tap to see progress."));
    // Finished rows stay in the engine's list, so the count climbs to 3 instead of falling as
    // lanes empty. The longer limit allows for the throttled service.
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::complete) == 3; }, 20000));
    EXPECT_EQ(DownloadQueue::instance().pending().size(), 0);
}

TEST_F(ManagerFixture, SameFileQueuedTwiceKeepsOneItem)
{
    // The refused claim and the virtual clock together keep the item in the queue: its back-off
    // cannot run out because nothing moves the clock. The second start therefore meets the first
    // item still waiting and answers with its id.
    qvtest::setDownloadMode(service, QStringLiteral("7:1"), qvtest::DownloadMode::claimRefused);
    ScopedVirtualClock clock;
    const DownloadResult a = start(request(1));
    const DownloadResult b = start(request(1));
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(DownloadFeedback::startedCount(), 2) << "a repeated start toasts again";
}

TEST_F(ManagerFixture, ClaimFailuresBackOffOnTheClockThenGiveUp)
{
    ScopedVirtualClock clock;
    qvtest::setDownloadMode(service, QStringLiteral("7:1"), qvtest::DownloadMode::claimRefused);
    const DownloadResult r = start(request(1));
    const QString claim = QStringLiteral("/svc/api/premium/download/claim");
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), claim));
    const double j = DownloadManager::jitterFor(*r.id);
    // One wait for each of the six retries, before jitter. They follow the attempts already
    // counted: 0, 1 and 2 give 4, 12 and 30 seconds, and after that the wait no longer grows.
    const QList<qint64> waits = {4000, 12000, 30000, 30000, 30000, 30000};
    for (int i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE(i);
        // Waiting for the attempt count as well as for the item shows that this round's refusal
        // has been handled. The item being in pending would not be enough, since it was there in
        // the round before.
        ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().pending().size() == 1
                                                && DownloadQueue::instance().pending().first().attempts == i + 1; }));
        const qint64 wait = qRound64(waits[i] * j);
        // An exact comparison works because the virtual clock has not moved since the refusal was
        // recorded, so the difference is the whole wait.
        EXPECT_EQ(*DownloadQueue::instance().pending().first().notBefore - clock->nowMs(), wait);
        // Stops 300 ms short of the due time and expects no new claim, then covers the rest and
        // expects one. Even the shortest wait, 4000 times 0.8, is 3200 ms, so the first step is
        // always forward in time.
        clock->advance(wait - 300);
        QCoreApplication::processEvents();
        EXPECT_EQ(service.requestCount(QStringLiteral("POST"), claim), i + 1);
        clock->advance(300);
        ASSERT_TRUE(service.waitForRequests(i + 2, QStringLiteral("POST"), claim));
    }
    // The seventh refusal meets an item that already has 6 failed attempts, the point at which the
    // verdict turns permanent. It moves to the failed list after the first claim and six retries,
    // which makes the seven requests counted below.
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().failed().size() == 1; }));
    EXPECT_TRUE(DownloadQueue::instance().pending().isEmpty());
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), claim), 7);
}

TEST_F(ManagerFixture, ClaimRefusalsTable)
{
    // 404: failed at once, the next item goes on; 429: failed and claiming stops.
    ScopedVirtualClock clock;
    const QString claim = QStringLiteral("/svc/api/premium/download/claim");
    // The scripted answer serves one claim. The claim for message 2 then gets the service's
    // ordinary reply and reaches the engine, which shows that a 404 stops its own item and not the
    // queue.
    service.script(QStringLiteral("POST"), claim, qvtest::ScriptedResponse::error(404, QStringLiteral("gone")));
    start(request(1));
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().failed().size() == 1; }));
    start(request(2));
    ASSERT_TRUE(qvtest::spinUntil([&] { return engineTasks().size() == 1; }));

    // The answers are used in the order they are scripted. The 429 goes to message 3, and the 404
    // behind it would be picked up by any claim that wrongly followed.
    service.script(QStringLiteral("POST"), claim, qvtest::ScriptedResponse::error(429, QStringLiteral("quota")));
    service.script(QStringLiteral("POST"), claim, qvtest::ScriptedResponse::error(404, QStringLiteral("never asked")));
    service.clearRequests();
    start(request(3));
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().failed().size() == 2; }));
    // The newest failure stands at the front of the list: message 1 failed earlier, yet message 3
    // comes first.
    EXPECT_EQ(DownloadQueue::instance().failed().first().messageId, 3);
    EXPECT_FALSE(DownloadManager::retryArmed()) << "a 429 stops the pump";
}

TEST_F(ManagerFixture, RetryTimerClamps)
{
    ScopedVirtualClock clock;
    DownloadQueue &queue = DownloadQueue::instance();
    // Lets the manager finish its start-up work on the stored queue before the test puts an item
    // in by hand, so that the two do not mix.
    auto ready = DownloadManager::ensureReady();
    awaitResult(ready);
    // Two lanes held by paused-looking work is not needed: an item due later.
    queue.add(7, 50, QStringLiteral("a.mkv"), 100, 1, {}, {}, false);
    // Taking the item out and putting it back is how it gets a due time without a claim being sent
    // for it. The pump below then finds nothing it may start yet and has to arm the timer.
    auto taken = queue.takeFirst();
    queue.requeue(*taken, 100);
    auto p = DownloadManager::pump();
    awaitResult(p);
    EXPECT_TRUE(DownloadManager::retryArmed());
    // The item was put back with 100, yet no claim goes out at 249 ms and one does after a single
    // further millisecond. The retry timer therefore has a floor of 250 ms, which keeps short
    // waits from turning into a rapid loop.
    clock->advance(249);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim")), 0);
    clock->advance(1);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim")));
}

TEST_F(ManagerFixture, TransferRefusalsTable)
{
    ScopedVirtualClock clock;
    // 503 with Retry-After 30: requeued 30 s later; a 404 link is permanent (the engine task stays failed).
    qvtest::setDownloadMode(service, QStringLiteral("7:1"), qvtest::DownloadMode::retry30);
    start(request(1));
    ASSERT_TRUE(qvtest::spinUntil([&] {
        return DownloadQueue::instance().pending().size() == 1 && DownloadQueue::instance().pending().first().attempts == 1;
    }));
    // The wait is exactly the service's 30 seconds, without jitter, in place of the 4 second step
    // a first failure would otherwise get.
    EXPECT_EQ(*DownloadQueue::instance().pending().first().notBefore - clock->nowMs(), 30000);
    EXPECT_TRUE(engineTasks().isEmpty()) << "a retriable failure drops the engine task";

    // Matched by prefix, so the answer applies whatever follows the file's id in the link. Message
    // 2 is fetched even though message 1 is still waiting, since an item that is not yet due does
    // not hold up the others.
    service.scriptPrefix(QStringLiteral("GET"), QStringLiteral("/files/7-2"), qvtest::ScriptedResponse::error(404));
    start(request(2));
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::failed) == 1; }));
    // The row turning failed and the queue letting go of its item are two steps, so the second is
    // waited for on its own.
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().active().isEmpty(); }));
}

// A download paused at a fifth, then resumed against a service that gets
// ranges wrong: a range ignored (200 with the whole file) or answered from
// another offset is never spliced; the file starts again from zero and ends
// byte-identical.
TEST_F(ManagerFixture, RangesTheServiceGetsWrongStartAgainFromZero)
{
    struct Case {
        const char *name;
        qvtest::DownloadMode mode;
        int gets; // the first attempt, the resumed one, and any fresh start after it
    };
    // The counts differ because of what can be used. When the range is ignored, the reply already
    // holds the whole file and is written from zero, so two requests are enough. A reply from
    // another offset has to be thrown away, which costs a third request without a range.
    const QList<Case> cases = {{"range ignored", qvtest::DownloadMode::ignoreRange, 2},
                               {"range from elsewhere", qvtest::DownloadMode::wrongRange, 3}};
    int message = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++message;
        const QString key = QStringLiteral("7:%1").arg(message);
        const QString name = QStringLiteral("Film.%1.mkv").arg(message);
        qvtest::setDownloadMode(service, key, qvtest::DownloadMode::throttle);
        start(request(message, 8 << 20));
        // Looks the row up by file name, so it is found whatever id it has after the resume, and
        // the finished row of the previous case is passed over.
        const auto row = [&]() -> std::optional<DownloadRecord> {
            for (const DownloadRecord &r : engineTasks()) {
                if (r.fileName == name)
                    return r;
            }
            return std::nullopt;
        };
        ASSERT_TRUE(qvtest::spinUntil([&] { return row() && row()->progress >= 20; }, 20000));
        auto p = DownloadManager::pause(row()->id);
        awaitResult(p);
        // Measured only after the pause has been awaited, when no more bytes are being written.
        // The number has to match the range request exactly: with 1700000 bytes kept, the header
        // must read bytes=1700000-.
        const qint64 kept = DownloadFiles::sizeOf(DesktopDownloadEngine::partFile(root, name));
        ASSERT_GT(kept, 0);
        qvtest::setDownloadMode(service, key, c.mode);
        auto r = DownloadManager::resume(row()->id);
        ASSERT_TRUE(awaitResult(r));
        ASSERT_TRUE(qvtest::spinUntil([&] { return row() && row()->status == DownloadStatus::complete; }, 20000));
        const auto gets = service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-%1").arg(message));
        ASSERT_EQ(gets.size(), c.gets);
        EXPECT_EQ(gets[1].header("range"), "bytes=" + QByteArray::number(kept) + "-");
        if (c.gets > 2)
            EXPECT_FALSE(gets[2].hasHeader("range")) << "the fresh start asks for the whole file";
        EXPECT_EQ(dltest::fileSha256(DownloadFiles::join(root, name)),
                  dltest::fileSha256(qvtest::downloadFilePath(service, key)));
        EXPECT_FALSE(QFile::exists(DesktopDownloadEngine::partFile(root, name)));
    }
}

// What a link answers at the first attempt: a redirect to the same file
// under another host name is followed; a redirect to a local file or a
// compressed body is refused with nothing written; a 503 whose Retry-After
// is no number of seconds waits the usual back-off.
TEST_F(ManagerFixture, LinksThatMisbehaveTable)
{
    ScopedVirtualClock clock;
    // Describes one misbehaving link: the service mode, how the download should end, and the log
    // text that shows the answer has been dealt with. The text is not looked at for a link that
    // completes.
    struct Case {
        const char *name;
        qvtest::DownloadMode mode;
        enum { completes, refused, backsOff } outcome;
        const char *logged;
    };
    const QList<Case> cases = {
        {"redirect to another host name", qvtest::DownloadMode::redirectAfar, Case::completes, ""},
        {"redirect to a local file", qvtest::DownloadMode::redirectFile, Case::refused, "Film.12.mkv failed: "},
        {"compressed body", qvtest::DownloadMode::gzip, Case::refused, "download sent in the encoding gzip"},
        {"negative Retry-After", qvtest::DownloadMode::retryNegative, Case::backsOff, "download responded 503"},
        {"Retry-After as a date", qvtest::DownloadMode::retryDate, Case::backsOff, "download responded 503"},
    };
    QStringList lines;
    // The sink captures the local list by reference, so it must not stay installed beyond this
    // test.
    const LogSink old = setLogSink([&](const QString &line) { lines << line; });
    // Numbers run from 11, one for each case in table order. The log text of the second row
    // contains Film.12.mkv, so moving rows or changing this start value means changing that text
    // as well.
    int message = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++message;
        lines.clear();
        const QString key = QStringLiteral("7:%1").arg(message);
        const QString name = QStringLiteral("Film.%1.mkv").arg(message);
        qvtest::setDownloadMode(service, key, c.mode);
        // No size is given, so neither the free space nor the length is checked against a listed
        // value, and the outcome rests on the link's answer alone.
        const DownloadResult started = start(request(message, 0));
        ASSERT_TRUE(started.id);
        const QString path = DownloadFiles::join(root, name);
        if (c.outcome == Case::completes) {
            ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadFiles::sizeOf(path) == (1 << 20); }, 20000));
            EXPECT_EQ(dltest::fileSha256(path), dltest::fileSha256(qvtest::downloadFilePath(service, key)));
            EXPECT_GE(service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-%1").arg(message)).size(), 2)
                << "the redirect and its target";
            continue;
        }
        // The log line has to come first. An empty active list is also what one sees before the
        // claim has begun, so waiting for that alone could pass too early.
        ASSERT_TRUE(qvtest::spinUntil([&] {
            return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(QLatin1String(c.logged)); });
        }, 20000));
        ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().active().isEmpty(); }));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_LE(DownloadFiles::sizeOf(DesktopDownloadEngine::partFile(root, name)), 0) << "nothing of it is kept";
        // Looked up by message, because the item of an earlier back-off case is still waiting: the
        // clock is not moved in this test, so nothing here falls due.
        const QList<QueuedDownload> pending = DownloadQueue::instance().pending();
        const bool waits = std::any_of(pending.begin(), pending.end(),
                                       [&](const QueuedDownload &q) { return q.messageId == message; });
        EXPECT_EQ(waits, c.outcome == Case::backsOff) << "a refusal of what was sent is final at once";
        if (c.outcome == Case::refused) {
            const QList<DownloadRecord> tasks = engineTasks();
            const auto failed = std::find_if(tasks.begin(), tasks.end(),
                                             [&](const DownloadRecord &r) { return r.fileName == name; });
            ASSERT_NE(failed, tasks.end());
            EXPECT_EQ(failed->status, DownloadStatus::failed) << "its row stays, failed";
            // One claim in total shows that the refusal did not lead to a fresh link being asked
            // for.
            EXPECT_EQ(qvtest::downloadClaims(service, key), 1);
        }
        if (c.outcome == Case::backsOff) {
            std::optional<QueuedDownload> waiting;
            for (const QueuedDownload &q : DownloadQueue::instance().pending()) {
                if (q.messageId == message)
                    waiting = q;
            }
            ASSERT_TRUE(waiting);
            QueuedDownload first = *waiting;
            // By now the failure has been counted and the item stands at attempt 1, but its wait
            // was chosen while it stood at 0. The copy is set back to 0 to get the same step of
            // the table.
            first.attempts = 0;
            EXPECT_EQ(*waiting->notBefore - clock->nowMs(), DownloadManager::backoffFor(first))
                << "the usual back-off, not the header's";
        }
    }
    setLogSink(old);
}

TEST_F(ManagerFixture, RefusedStartsSayWhy)
{
    // Replaces the device queries with fixed answers, 300 MiB free in the second one. The request
    // for 100 MiB plus the reserve of 256 MiB needs 356 MiB, so the start is refused and nothing
    // is queued.
    DownloadDevice::setSources([] { return std::optional<bool>(false); },
                               [](const QString &) { return std::optional<qint64>(300LL * 1024 * 1024); });
    DownloadRequest big = request(1, 100LL * 1024 * 1024);
    const DownloadResult r = start(big);
    EXPECT_FALSE(r.id);
    EXPECT_EQ(r.refusal, DownloadRefusal::noSpace);
    EXPECT_EQ(r.message, QStringLiteral("This needs 100 MB plus 256 MB kept free for the device, and only 300 MB is "
                                        "free. Clear some space and try again."));
    EXPECT_TRUE(DownloadQueue::instance().pending().isEmpty());

    DownloadLocation::resetForTest();
    // A relative path is not accepted as a download root. The request below is 200 KiB, which fits
    // beside the reserve in the 300 MiB reported, so the refusal comes from the folder and not
    // from the space.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), QStringLiteral("relative/folder"));
    const DownloadResult noFolder = start(request(2));
    EXPECT_EQ(noFolder.refusal, DownloadRefusal::noFolder);
    EXPECT_EQ(noFolder.message,
              QStringLiteral("Quorvane could not create the download folder. Pick another one in Settings."));
}

TEST_F(ManagerFixture, PausedThenLapsedLinkContinuesByRangeAfterOneClaim)
{
    qvtest::setDownloadMode(service, QStringLiteral("7:1"), qvtest::DownloadMode::throttle);
    start(request(1, 16 << 20));
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto t = engineTasks();
        return !t.isEmpty() && t.first().progress >= 10;
    }));
    const QString first = engineTasks().first().id;
    auto p = DownloadManager::pause(first);
    awaitResult(p);
    const qint64 kept = DownloadFiles::sizeOf(DesktopDownloadEngine::partFile(root, QStringLiteral("Film.1.mkv")));
    ASSERT_GT(kept, 0);
    // The switch is made while the download is paused, so the link already held is the one that
    // turns out to have lapsed on resume.
    qvtest::setDownloadMode(service, QStringLiteral("7:1"), qvtest::DownloadMode::lapse);
    auto r = DownloadManager::resume(first);
    ASSERT_TRUE(awaitResult(r));
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::complete) == 1; }, 20000));
    // The first claim belongs to the start and the second to the lapse. The three requests are the
    // first fetch, the resumed one on the old link, and the same range on the new link. Both
    // ranges start at the same byte because the refused reply added nothing to the part file.
    EXPECT_EQ(qvtest::downloadClaims(service, QStringLiteral("7:1")), 2);
    const auto gets = service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-1"));
    ASSERT_EQ(gets.size(), 3);
    EXPECT_EQ(gets[1].header("range"), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_EQ(gets[2].header("range"), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_EQ(DownloadFiles::sizeOf(DownloadFiles::join(root, QStringLiteral("Film.1.mkv"))), 16 << 20);
    EXPECT_TRUE(DownloadQueue::instance().active().isEmpty());
}

TEST_F(ManagerFixture, RestartRepairsTheQueue)
{
    // Stored as if the process ended during a claim: one orphan whose engine
    // task exists (paused, same name and folder), one whose task is gone.
    QDir().mkpath(root);
    dltest::writeFile(DesktopDownloadEngine::partFile(root, QStringLiteral("a.mkv")), "abc");
    dltest::writeFile(DesktopDownloadEngine::partFile(root, QStringLiteral("c.mkv")), "abc");
    // The engine's stored rows, each with a part file of three bytes on disk. There is none for
    // b.mkv, whose queue item names a task the engine does not know.
    const QJsonArray engine = {QJsonObject{{"id", "dt_1_0"}, {"url", "http://127.0.0.1:1/x"}, {"dir", root},
                                           {"name", "a.mkv"}, {"status", 2}, {"progress", 0}, {"t", 1}},
                               QJsonObject{{"id", "dt_3_1"}, {"url", "http://127.0.0.1:1/x"}, {"dir", root},
                                           {"name", "c.mkv"}, {"status", 2}, {"progress", 0}, {"t", 3}}};
    // Three states a stopped process can leave. The first item has no task id and can be matched
    // to dt_1_0 by its name and folder alone. The second already names a task that exists. The
    // third names one that is gone and has two failed attempts to carry over.
    const QJsonArray active = {
        QJsonObject{{"id", "q_1_1"}, {"ch", 7}, {"msg", 1}, {"name", "a.mkv"}, {"t", 1}},
        QJsonObject{{"id", "q_3_3"}, {"ch", 7}, {"msg", 3}, {"name", "c.mkv"}, {"t", 3}, {"task", "dt_3_1"}},
        QJsonObject{{"id", "q_2_2"}, {"ch", 7}, {"msg", 2}, {"name", "b.mkv"}, {"t", 2}, {"task", "dt_gone"}, {"tries", 2}},
    };
    auto prefs = AppStorage::prefs();
    // Written straight into the preferences before anything in this test has touched the engine or
    // the queue, since ensureReady() below works from what is stored there.
    prefs->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey), QString::fromUtf8(QJsonDocument(engine).toJson()));
    prefs->setValue(QString::fromLatin1(DownloadQueue::kActiveKey), QString::fromUtf8(QJsonDocument(active).toJson()));
    DownloadMeta meta;
    meta.series = true;
    meta.title = QStringLiteral("Show");
    DownloadMetaStore::remember(QStringLiteral("q_1_1"), meta);
    // Ended after handing c.mkv to the engine, before its side entries followed.
    DownloadMetaStore::remember(QStringLiteral("q_3_3"), meta);
    writeStoredObject(QString::fromLatin1(DownloadManager::kSizesKey), QJsonObject{{"q_3_3", 3}});
    ScopedVirtualClock clock;
    // Answers every claim with 503, so the item that is put back cannot move on to the engine and
    // comes to rest in pending, where the test can look at it.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim"),
                   qvtest::ScriptedResponse::error(503).withTimes(-1));
    auto ready = DownloadManager::ensureReady();
    awaitResult(ready);
    const auto a = DownloadQueue::instance().activeFor(QStringLiteral("dt_1_0"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, QStringLiteral("q_1_1"));
    EXPECT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_1_0"))->status, DownloadStatus::paused);
    EXPECT_EQ(DownloadMetaStore::all().value(QStringLiteral("dt_1_0")), meta) << "the adopted task keeps its metadata";
    EXPECT_FALSE(DownloadMetaStore::all().contains(QStringLiteral("q_1_1")));
    EXPECT_EQ(DownloadMetaStore::all().value(QStringLiteral("dt_3_1")), meta) << "handed over: its entries follow";
    // Compares the whole table, so it also proves that the entry under the old queue id is gone
    // and was not just copied.
    EXPECT_EQ(DownloadManager::sizes(), (QHash<QString, qint64>{{QStringLiteral("dt_3_1"), 3}}));
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().pending().size() == 1; }));
    EXPECT_EQ(DownloadQueue::instance().pending().first().id, QStringLiteral("q_2_2"));
    // The earlier tries are kept across the restart. The number may be higher than 2, because a
    // claim sent after the repair has also been refused.
    EXPECT_GE(DownloadQueue::instance().pending().first().attempts, 2);
    EXPECT_FALSE(DesktopDownloadEngine::instance().isTransferring(QStringLiteral("dt_1_0"))) << "nothing restarts";
}

TEST_F(ManagerFixture, CountFollowsUnfinishedDownloads)
{
    ScopedVirtualClock clock;
    qvtest::setDownloadMode(service, QStringLiteral("7:1"), qvtest::DownloadMode::claimRefused);
    int notified = 0;
    // Serves as the connection's context: when it goes out of scope the connection is cut, so the
    // lambda cannot be called after the counter it refers to is gone.
    QObject listener;
    QObject::connect(&DownloadCount::instance(), &DownloadCount::countChanged, &listener, [&] { ++notified; });
    start(request(1));
    // Settled: the claim failed and the item waits in pending for its back-off.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto pending = DownloadQueue::instance().pending();
        return pending.size() == 1 && pending.first().attempts == 1 && DownloadCount::instance().count() == 1;
    }));
    // A condition that is never true makes this a plain pause of 200 ms with events running. It
    // lets late notifications arrive before their number is taken as the starting point.
    qvtest::spinUntil([] { return false; }, 200);
    EXPECT_TRUE(DownloadCount::instance().repollPending());
    const int before = notified;
    // Brings the scheduled poll due. It finds the count still at 1, and since only a changed
    // number is announced, the listener must hear nothing.
    clock->advance(DownloadCount::kRepollMs);
    qvtest::spinUntil([] { return false; }, 200);
    EXPECT_EQ(DownloadCount::instance().count(), 1);
    EXPECT_EQ(notified, before) << "the same number does not notify";
    // Numbers up to 99 are shown as they are, and from 100 on the badge stays at 99+.
    EXPECT_EQ(DownloadCount::badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(DownloadCount::badgeText(100), QStringLiteral("99+"));
    EXPECT_EQ(DownloadCount::accessibleText(1), QStringLiteral("1 download in progress"));
    EXPECT_EQ(DownloadCount::accessibleText(7), QStringLiteral("7 downloads in progress"));
}

// Paused at 40 %, then resumed against a busy service: the bytes stay, the
// row waits its turn, and the next claim continues by range.
TEST_F(ManagerFixture, ResumedAgainstABusyServiceKeepsItsBytes)
{
    ScopedVirtualClock clock;
    const QString key = QStringLiteral("7:1");
    qvtest::setDownloadMode(service, key, qvtest::DownloadMode::throttle);
    start(request(1, 8 << 20));
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto t = engineTasks();
        return !t.isEmpty() && t.first().progress >= 40;
    }, 20000));
    const QString first = engineTasks().first().id;
    auto p = DownloadManager::pause(first);
    awaitResult(p);
    const QString part = DesktopDownloadEngine::partFile(root, QStringLiteral("Film.1.mkv"));
    const qint64 kept = DownloadFiles::sizeOf(part);
    ASSERT_GT(kept, 0);
    qvtest::setDownloadMode(service, key, qvtest::DownloadMode::retry30);
    QHash<QString, DownloadStatus> told; // what the Downloads screen is told, by task
    QObject listener;
    // Connected before the resume so that nothing sent during it is missed. Inserting overwrites
    // the earlier entry, so the table holds the last status told for each task.
    QObject::connect(&DownloadManager::instance(), &DownloadManager::progress, &listener,
                     [&](const DownloadProgress &p) { told.insert(p.taskId, p.status); });
    auto r = DownloadManager::resume(first);
    const std::optional<QString> resumed = awaitResult(r);
    ASSERT_TRUE(resumed);
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().pending().size() == 1; }));
    EXPECT_EQ(DownloadFiles::sizeOf(part), kept) << "the partial file is kept";
    ASSERT_EQ(engineTasks().size(), 1);
    EXPECT_EQ(engineTasks().first().status, DownloadStatus::paused) << "nothing is fetched meanwhile";
    // Waiting out the service is waiting its turn, neither paused nor failed:
    // the screen lists it, and is told of it, as queued with its percent.
    const QString held = engineTasks().first().id;
    // The engine's own row says paused, but the manager's listing combines it with the waiting
    // queue item and reports it as enqueued. Code that needs what the user sees has to ask the
    // manager and not the engine.
    auto listing = DownloadManager::tasks();
    const QList<DownloadRecord> shown = awaitResult(listing);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().id, held);
    EXPECT_EQ(shown.first().status, DownloadStatus::enqueued);
    EXPECT_GE(shown.first().progress, 40);
    EXPECT_EQ(DownloadsScreenState::statusLabel(shown.first().status, shown.first().progress), QStringLiteral("Queued"));
    ASSERT_TRUE(told.contains(held));
    EXPECT_EQ(told.value(held), DownloadStatus::enqueued);
    // An item that already has an engine row is left out of the queue's own rows; otherwise the
    // screen would list the file twice.
    EXPECT_TRUE(DownloadQueue::instance().asTasks().isEmpty()) << "one row for one file";
    EXPECT_EQ(*DownloadQueue::instance().pending().first().notBefore - clock->nowMs(), 30000);

    // Set before the clock moves, because reaching the due time sends the next claim at once and
    // the service has to be answering normally by then.
    qvtest::setDownloadMode(service, key, qvtest::DownloadMode::normal);
    clock->advance(30000);
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::complete) == 1; }, 20000));
    // The resume first used the link it already had, so the second claim comes only after the
    // wait. That gives three fetches: the start, the resume answered with 503, and the one that
    // completes the file.
    EXPECT_EQ(qvtest::downloadClaims(service, key), 2);
    const auto gets = service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-1"));
    ASSERT_EQ(gets.size(), 3);
    EXPECT_EQ(gets[2].header("range"), "bytes=" + QByteArray::number(kept) + "-");
    // If-Range makes the range conditional: the service sends the rest only if the file is still
    // the one the kept bytes came from, and the whole file otherwise.
    EXPECT_FALSE(gets[2].header("if-range").isEmpty());
    EXPECT_EQ(dltest::fileSha256(DownloadFiles::join(root, QStringLiteral("Film.1.mkv"))),
              dltest::fileSha256(qvtest::downloadFilePath(service, key)));
    EXPECT_TRUE(DownloadQueue::instance().active().isEmpty());
    EXPECT_TRUE(DownloadQueue::instance().pending().isEmpty());
}

// A file replaced on the service between pause and resume: never spliced,
// fetched again from zero, byte-identical to the new file.
TEST_F(ManagerFixture, FileReplacedWhilePausedStartsAgainFromZero)
{
    const QString key = QStringLiteral("7:1");
    qvtest::setDownloadMode(service, key, qvtest::DownloadMode::throttle);
    start(request(1, 8 << 20));
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto t = engineTasks();
        return !t.isEmpty() && t.first().progress >= 20;
    }, 20000));
    const QString oldFile = qvtest::downloadFilePath(service, key);
    // Both the path and the hash are taken before the replacement, so the test can later prove
    // that the service really offers different content.
    const QByteArray oldSha = dltest::fileSha256(oldFile);
    const QString first = engineTasks().first().id;
    auto p = DownloadManager::pause(first);
    awaitResult(p);
    qvtest::replaceDownloadFile(service, key);
    qvtest::setDownloadMode(service, key, qvtest::DownloadMode::normal);
    auto r = DownloadManager::resume(first);
    ASSERT_TRUE(awaitResult(r));
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::complete) == 1; }, 20000));
    const QString newFile = qvtest::downloadFilePath(service, key);
    ASSERT_NE(newFile, oldFile);
    const QByteArray newSha = dltest::fileSha256(newFile);
    ASSERT_NE(newSha, oldSha);
    EXPECT_EQ(dltest::fileSha256(DownloadFiles::join(root, QStringLiteral("Film.1.mkv"))), newSha);
    const auto gets = service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-1"));
    // Two requests are enough even though the kept bytes are useless. The second one asks for a
    // range under If-Range, the changed file comes back whole in that same reply, and it is
    // written from zero.
    ASSERT_EQ(gets.size(), 2);
    EXPECT_TRUE(gets[1].hasHeader("range"));
    EXPECT_TRUE(gets[1].hasHeader("if-range"));
}

// A cut connection and a stalled body after the first bytes: the row waits
// its turn, goes through a fresh claim and continues by range.
TEST_F(ManagerFixture, CutOrStalledTransferContinuesByRange)
{
    struct Case {
        const char *name;
        qvtest::DownloadMode mode;
        qint64 stallMs; // virtual time that makes it a stall
    };
    const QList<Case> cases = {{"cut", qvtest::DownloadMode::cut, 0},
                               {"stall", qvtest::DownloadMode::stall, DesktopDownloadEngine::kIdleTimeoutMs}};
    int message = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so time moved forward for the stall does not carry over.
        ScopedVirtualClock clock;
        ++message;
        const QString key = QStringLiteral("7:%1").arg(message);
        const QString name = QStringLiteral("Film.%1.mkv").arg(message);
        qvtest::setDownloadMode(service, key, c.mode);
        start(request(message, 1 << 20));
        const QString part = DesktopDownloadEngine::partFile(root, name);
        if (c.stallMs > 0) {
            // Time may move only once the first half, 524288 of 1048576 bytes, is on disk. Sooner
            // than that, the idle limit could strike before there is anything to continue from.
            ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadFiles::sizeOf(part) == (1 << 19); }));
            clock->advance(c.stallMs);
        }
        ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadQueue::instance().pending().size() == 1; }, 20000));
        const qint64 kept = DownloadFiles::sizeOf(part);
        EXPECT_EQ(kept, 1 << 19);
        const QueuedDownload waiting = DownloadQueue::instance().pending().first();
        // The waiting item still names its engine task. That link is what lets the next claim
        // carry on with the paused row and its part file instead of starting another one.
        ASSERT_TRUE(waiting.taskId);
        EXPECT_EQ(DesktopDownloadEngine::instance().record(*waiting.taskId)->status, DownloadStatus::paused);
        qvtest::setDownloadMode(service, key, qvtest::DownloadMode::normal);
        // To its turn and no further: the claim it then sends has a time-out
        // of its own, which a longer jump would run out before the loopback
        // answer can be read (a claim the service counts, then a third).
        ASSERT_TRUE(waiting.notBefore);
        clock->advance(*waiting.notBefore - Clock::instance().nowMs() + 1);
        ASSERT_TRUE(qvtest::spinUntil([&] {
            const auto r = DesktopDownloadEngine::instance().records();
            // Matched by name as well as status, because the finished row of the previous case is
            // still in the list.
            return std::any_of(r.begin(), r.end(), [&](const DownloadRecord &t) {
                return t.fileName == name && t.status == DownloadStatus::complete;
            });
        }, 20000));
        const auto gets = service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-%1").arg(message));
        ASSERT_EQ(gets.size(), 2);
        EXPECT_EQ(gets[1].header("range"), "bytes=" + QByteArray::number(kept) + "-");
        EXPECT_EQ(qvtest::downloadClaims(service, key), 2);
        EXPECT_EQ(dltest::fileSha256(DownloadFiles::join(root, name)),
                  dltest::fileSha256(qvtest::downloadFilePath(service, key)));
    }
}

// A full disk fails with its message and keeps the bytes; once there is
// room, resuming the row continues it by range through a fresh claim.
TEST_F(ManagerFixture, FullDiskRowResumesOnceThereIsRoom)
{
    dltest::SmallTmpfs disk(256 * 1024);
    // Mounting a small file system is not possible on every machine. The test is skipped there
    // with the reason given, not failed.
    if (!disk.refusal.isEmpty())
        GTEST_SKIP() << disk.refusal.toStdString();
    DownloadLocation::resetForTest();
    // The fixture's root is changed too, since the paths checked below are built from it.
    root = disk.path + QStringLiteral("/Quorvane");
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), root);
    // No size given: the start asks no free space, and the service sends 1 MiB.
    qvtest::setDownloadMode(service, QStringLiteral("7:1"), qvtest::DownloadMode::normal);
    start(request(1, 0));
    // The service sends 1 MiB into 256 KiB of room, so the write fails part of the way through.
    // The row stays failed and what fitted stays in the part file.
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::failed) == 1; }, 20000));
    const QString taskId = engineTasks().first().id;
    const QString part = DesktopDownloadEngine::partFile(root, QStringLiteral("Film.1.mkv"));
    const qint64 kept = DownloadFiles::sizeOf(part);
    EXPECT_GT(kept, 0);
    EXPECT_TRUE(DownloadQueue::instance().asTasks().isEmpty()) << "the failed row is the engine's, shown once";
    // Grows the same file system in place, so the part file survives and the resume can ask for
    // the rest from where it stopped.
    ASSERT_TRUE(disk.resize(4 * 1024 * 1024));
    auto r = DownloadManager::resume(taskId);
    ASSERT_TRUE(awaitResult(r));
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::complete) == 1; }, 20000));
    const auto gets = service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-1"));
    ASSERT_EQ(gets.size(), 2);
    EXPECT_EQ(gets[1].header("range"), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_EQ(dltest::fileSha256(DownloadFiles::join(root, QStringLiteral("Film.1.mkv"))),
              dltest::fileSha256(qvtest::downloadFilePath(service, QStringLiteral("7:1"))));
    // The queue's own record of the failure has to go as well, or the file would count as both
    // finished and failed.
    EXPECT_TRUE(DownloadQueue::instance().failed().isEmpty());
}

// The size a finished file is later checked against is the one verified.
TEST_F(ManagerFixture, FinishedFileKeepsTheVerifiedSize)
{
    // No size given (a key the service knows sends 1 MiB).
    qvtest::setDownloadMode(service, QStringLiteral("7:1"), qvtest::DownloadMode::normal);
    start(request(1, 0));
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::complete) == 1; }));
    const QString id = engineTasks().first().id;
    // The request said 0 bytes, so the 1048576 found here can only come from the transfer itself.
    // The metadata and the size table must agree on it.
    EXPECT_EQ(DownloadMetaStore::all().value(id).bytes, 1 << 20);
    EXPECT_EQ(DownloadManager::sizes().value(id), 1 << 20);
}

// What a claim remembers beside the engine (metadata, listed size, poster)
// waits for no disk: with the disk held, the file is claimed and handed to
// the engine; the side stores reach their own file on the disk worker, and
// the preferences file is never written.
TEST_F(ManagerFixture, SideStoresAreWrittenOnTheDiskWorker)
{
    // Done before the disk is held, so that start-up work which may need the disk cannot get stuck
    // behind the hold.
    auto ready = DownloadManager::ensureReady();
    awaitResult(ready);
    EXPECT_TRUE(DownloadMetaStore::readable());
    const QString sideFile = *DownloadStoreFile::path(QString::fromLatin1(DownloadSideStore::kFileName));
    DownloadRequest r = request(1);
    r.posterUrl = QStringLiteral("https://img.example/p.jpg");
    QString taskId;
    {
        // The hold lasts until the closing brace. Inside it, everything up to the hand-over to the
        // engine has to work from memory.
        dltest::DiskHold hold;
        ASSERT_TRUE(hold.held);
        ASSERT_TRUE(start(r).id);
        // The task id appears on the active item once the engine has taken the file over. From
        // then on the side entries are kept under that id and not under the queue's.
        ASSERT_TRUE(qvtest::spinUntil([&] {
            const QList<QueuedDownload> active = DownloadQueue::instance().active();
            return !active.isEmpty() && active.first().taskId;
        }));
        taskId = *DownloadQueue::instance().active().first().taskId;
        EXPECT_EQ(DownloadMetaStore::all().value(taskId).title, QStringLiteral("Film"));
        EXPECT_FALSE(QFile::exists(sideFile)) << "nothing written on the UI thread";
    }
    // With the hold released, this waits until the queued writes are done. Reading the side file
    // without it would race with the worker.
    DiskWorker::instance().drain();
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
    for (const char *key : {DownloadMetaStore::kKey, DownloadManager::kSizesKey, DownloadManager::kPostersKey})
        EXPECT_FALSE(stored.contains(QString::fromLatin1(key))) << key;
    // The three stores share one JSON file, with a member for each store and the engine's task id
    // as the key inside it.
    const QJsonObject side = QJsonDocument::fromJson(dltest::readAll(sideFile)).object();
    EXPECT_EQ(side.value(u"download_meta").toObject().value(taskId).toObject().value(u"t").toString(), QStringLiteral("Film"));
    EXPECT_EQ(side.value(u"download_sizes").toObject().value(taskId).toInt(), 200 * 1024);
    EXPECT_EQ(side.value(u"download_posters").toObject().value(taskId).toString(), *r.posterUrl);
    ASSERT_TRUE(qvtest::spinUntil([&] { return withStatus(DownloadStatus::complete) == 1; }, 20000));
}

// Side stores an earlier build kept in the preferences move to their own
// file when read; text that is no object stays where it is, unread; a key an
// earlier build wrote since wins.
TEST_F(ManagerFixture, SideStoresOfAnEarlierBuildMoveOutOfThePreferences)
{
    auto prefs = AppStorage::prefs();
    const QString sizes = QString::fromLatin1(DownloadManager::kSizesKey);
    const QString posters = QString::fromLatin1(DownloadManager::kPostersKey);
    prefs->setValue(sizes, QStringLiteral("{\"dt_1_0\":1000}"));
    prefs->setValue(posters, QStringLiteral("[1,2]"));
    prefs->sync();
    // Reading is what triggers the move: this call returns the old value and takes the key out of
    // the preferences, as the next line checks.
    EXPECT_EQ(DownloadManager::sizes(), (QHash<QString, qint64>{{QStringLiteral("dt_1_0"), 1000}}));
    EXPECT_FALSE(prefs->contains(sizes));
    // The text is valid JSON but an array, so it counts as empty for the reader and is left in the
    // preferences untouched.
    EXPECT_TRUE(DownloadManager::posters().isEmpty());
    EXPECT_EQ(prefs->string(posters), QStringLiteral("[1,2]")) << "nothing lost";
    // The moved value is already served from memory, but its file is written on the worker, so the
    // test has to wait before reading it.
    DiskWorker::instance().drain();
    const QString sideFile = *DownloadStoreFile::path(QString::fromLatin1(DownloadSideStore::kFileName));
    EXPECT_EQ(QJsonDocument::fromJson(dltest::readAll(sideFile)).object().value(sizes).toObject().value(u"dt_1_0").toInt(),
              1000);
    // The key turns up in the preferences again after the move. Its content replaces the moved
    // table as a whole: dt_1_0 is gone from the result and not merged with dt_2_1.
    prefs->setValue(sizes, QStringLiteral("{\"dt_2_1\":5}"));
    EXPECT_EQ(DownloadManager::sizes(), (QHash<QString, qint64>{{QStringLiteral("dt_2_1"), 5}}));
}
