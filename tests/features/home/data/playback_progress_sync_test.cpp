/*
 * Checks that playback progress is kept in step with the service, using scripted answers instead
 * of a real one. Two static functions are tested alone: entryFromPool() turns a service item into
 * an entry and poolWrite() does the reverse. In the other tests changes go in through
 * ContinueWatching, and the effect is read from the requests that the service received, the merged
 * list and the stored removals. Answers must be scripted before the step that triggers their
 * request. Retry times run on the virtual clock, so a test moves it forward instead of waiting.
 */
#include "../../auth/auth_test_support.h"

#include "app_storage.h"
#include "playback_progress_sync.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace qv;
using namespace qvtest;

namespace {

const QString kPath = QStringLiteral("/svc/api/watch-progress");

// The extra text is pasted in after updatedAt, so it must start with a comma or be empty;
// otherwise the JSON does not parse and the result is an empty object.
QJsonObject item(qint64 id, const char *extra = "")
{
    return QJsonDocument::fromJson(QStringLiteral(R"({"contentId":%1,"position":300,"duration":1200,)"
                                                  R"("updatedAt":"2026-01-01T10:00:00Z"%2})")
                                       .arg(id)
                                       .arg(QString::fromUtf8(extra))
                                       .toUtf8())
        .object();
}

ScriptedResponse items(const QJsonArray &list)
{
    return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("items"), list}});
}

class ProgressSyncTest : public ServiceFixture {
protected:
    void resetAll() override
    {
        // The sync object goes first, so that it is not there to react while the base fixture
        // resets the rest.
        PlaybackProgressSync::resetInstance();
        ServiceFixture::resetAll();
    }
    // Returns void because ASSERT_* can only be used in such functions. Removing the key affects
    // only a list that has not been loaded yet; entries already in memory stay, which the sign-in
    // merge test relies on.
    void startSignedIn(const QJsonArray &remote = {})
    {
        AppStorage::prefs()->remove(QString::fromLatin1(ContinueWatching::kKey));
        service.script(QStringLiteral("GET"), kPath, items(remote));
        signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
        PlaybackProgressSync::instance().start();
        ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), kPath));
        // The list has to be usable before settled() asks for a read, and the && keeps that order
        // on every turn.
        ASSERT_TRUE(spinUntil([] { return ContinueWatching::instance().isUsable() && settled(); }));
    }
    // A refresh joins a read that is still out instead of sending a second one, so waiting for it
    // also waits for the read begun at sign-in.
    static bool settled()
    {
        TaskRun r(PlaybackProgressSync::instance().refresh());
        return r.wait();
    }
    static void record(qint64 id, qint64 position)
    {
        finish(ContinueWatching::instance().record(id, QStringLiteral("T%1").arg(id), std::nullopt, position, 3600));
    }
    // Bodies of the POST requests received so far, so a test can check both what was sent and in
    // which order.
    QList<QJsonObject> writes() const
    {
        QList<QJsonObject> out;
        for (const auto &r : service.requests(QStringLiteral("POST"), kPath))
            out.append(r.json().toObject());
        return out;
    }
    ScopedVirtualClock clock;
};

} // namespace

TEST(ProgressPoolTest, ItemsBecomeEntriesByTheRules)
{
    struct Case {
        QJsonValue item;
        bool read;
        const char *title;
    };
    // The series title wins over the item's own, and a fixed text stands in when both are missing.
    // Numbers may arrive as text, but 300.5 is refused; the stored list does the opposite,
    // refusing "600" and cutting 700.9 to 700. Too early, finished, an unreadable time, a local:
    // season, a poster of the wrong type and an id of 0 each reject the whole item.
    const Case cases[] = {
        {item(1, R"(,"payload":{"title":"Film"})"), true, "Film"},
        {item(2, R"(,"payload":{"title":"Ep","seriesTitle":"Show"})"), true, "Show"},
        {item(3), true, "Continue watching"},
        {QJsonDocument::fromJson(R"({"contentId":"42","position":"300","duration":1200,"updatedAt":"2026-01-01T10:00:00Z"})")
             .object(),
         true, "Continue watching"},
        {QJsonDocument::fromJson(R"({"contentId":4,"position":10,"duration":1200,"updatedAt":"2026-01-01T10:00:00Z"})")
             .object(),
         false, ""},
        {QJsonDocument::fromJson(R"({"contentId":4,"position":300,"duration":300,"updatedAt":"2026-01-01T10:00:00Z"})")
             .object(),
         false, ""},
        {QJsonDocument::fromJson(R"({"contentId":4,"position":300.5,"duration":1200,"updatedAt":"2026-01-01T10:00:00Z"})")
             .object(),
         false, ""},
        {QJsonDocument::fromJson(R"({"contentId":4,"position":300,"duration":1200,"updatedAt":"soon"})").object(), false,
         ""},
        {item(5, R"(,"seasonKey":"local:abc")"), false, ""},
        {item(6, R"(,"payload":{"poster":7})"), false, ""},
        {item(0), false, ""},
        {QJsonValue(5), false, ""},
    };
    for (const Case &c : cases) {
        // Wrapped in an array because QJsonDocument cannot hold a bare value such as the 5 in the
        // last row.
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.item}).toJson(QJsonDocument::Compact).toStdString());
        const auto e = PlaybackProgressSync::entryFromPool(c.item);
        ASSERT_EQ(e.has_value(), c.read);
        if (e) {
            EXPECT_EQ(e->title, QString::fromUtf8(c.title));
            EXPECT_EQ(e->updatedAt, QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch());
            EXPECT_TRUE(e->episodes.isEmpty());
        }
    }
    // The episode index is text here and must still come out as the number 2.
    const auto full = PlaybackProgressSync::entryFromPool(
        item(8, R"(,"seasonKey":"s1","episodeIndex":"2","episodeLabel":"E2","payload":{"fileKey":"1:2","backdrop":"b"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->seasonKey, QStringLiteral("s1"));
    EXPECT_EQ(full->episodeIndex, 2);
    EXPECT_EQ(full->episodeLabel, QStringLiteral("E2"));
    EXPECT_EQ(full->fileKey, QStringLiteral("1:2"));
    EXPECT_EQ(full->backdrop, QStringLiteral("b"));

    ContinueEntry e;
    e.contentId = 9;
    e.title = QStringLiteral("T");
    e.position = 100;
    e.duration = 200;
    // Unset fields are written as explicit nulls, and title, pictures and file key go inside
    // payload. No updatedAt is sent.
    EXPECT_EQ(PlaybackProgressSync::poolWrite(e),
              QJsonDocument::fromJson(R"({"contentId":9,"position":100,"duration":200,"seasonKey":null,)"
                                      R"("episodeIndex":null,"episodeLabel":null,)"
                                      R"("payload":{"title":"T","poster":null,"backdrop":null,"fileKey":null}})")
                  .object());
}

TEST_F(ProgressSyncTest, SignInMergesTheServiceListWithLocalWinningTies)
{
    AppStorage::prefs()->remove(QString::fromLatin1(ContinueWatching::kKey));
    finish(ContinueWatching::instance().load());
    record(7, 500);
    const qint64 localAt = ContinueWatching::instance().entryFor(7)->updatedAt;
    // Milliseconds have to be kept: cut to whole seconds, the remote time could fall before the
    // local one, and the test would no longer cover a tie.
    const QString tieTime = QDateTime::fromMSecsSinceEpoch(localAt, Qt::UTC).toString(Qt::ISODateWithMs);
    QJsonObject tie = item(7, R"(,"payload":{"title":"Remote"})");
    // insert() replaces the fixed time that item() wrote.
    tie.insert(QStringLiteral("updatedAt"), tieTime);
    startSignedIn({tie, item(8, R"(,"payload":{"title":"Other"})")});
    EXPECT_EQ(ContinueWatching::instance().entryFor(7)->title, QStringLiteral("T7"));
    EXPECT_EQ(ContinueWatching::instance().entryFor(8)->title, QStringLiteral("Other"));
    // The record made before sign-in was never sent.
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(ProgressSyncTest, OneRequestAtATimeWithLaterChangesCoalesced)
{
    startSignedIn();
    // The delay holds the first POST open while the next twelve records arrive, which is what
    // forces them to be combined.
    service.script(QStringLiteral("POST"), kPath, ScriptedResponse::json(200, QByteArray("{}")).withDelay(400));
    record(1, 100); // in flight
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), kPath));
    for (int i = 1; i <= 10; ++i)
        record(1, 100 + i * 10);
    record(2, 500);
    record(1, 400);
    ASSERT_TRUE(service.waitForRequests(3, QStringLiteral("POST"), kPath));
    // The condition is never true, so this runs to its time limit and gives an unwanted fourth
    // POST the chance to show up.
    spinUntil([] { return false; }, 300);
    const auto sent = writes();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].value(u"position").toInt(), 100);
    // Thirteen records make three writes: the first 100, then one per title with its latest
    // position. Title 1 goes before title 2 although its 400 was recorded last, so a title keeps
    // the place of its first waiting change.
    EXPECT_EQ(sent[1].value(u"contentId").toInt(), 1);
    EXPECT_EQ(sent[1].value(u"position").toInt(), 400);
    EXPECT_EQ(sent[2].value(u"contentId").toInt(), 2);
}

TEST_F(ProgressSyncTest, SignedOutReportsAreDroppedAndRefreshIsShared)
{
    PlaybackProgressSync::instance().start();
    finish(ContinueWatching::instance().load());
    record(3, 600);
    finish(PlaybackProgressSync::instance().refresh());
    // Counts requests of every kind: signed out, neither the record nor the refresh may reach the
    // service.
    EXPECT_EQ(service.requestCount(), 0);

    startSignedIn();
    spinUntil([] { return false; }, 200);
    EXPECT_TRUE(writes().isEmpty()); // the earlier report is never sent later
    // Taken as a baseline, so the check below does not depend on how many reads the sign-in
    // needed.
    const int reads = service.requestCount(QStringLiteral("GET"), kPath);
    // The delay keeps the first read open until the second refresh() has been called; a quick
    // answer would allow two separate reads.
    service.script(QStringLiteral("GET"), kPath, items({}).withDelay(200));
    TaskRun a(PlaybackProgressSync::instance().refresh());
    TaskRun b(PlaybackProgressSync::instance().refresh());
    ASSERT_TRUE(a.wait());
    ASSERT_TRUE(b.wait());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kPath), reads + 1);
}

TEST_F(ProgressSyncTest, ReadOfAFormerAccountIsDiscarded)
{
    startSignedIn();
    // The old read stays out while the account changes: long enough that a
    // loaded machine still switches accounts before it answers.
    service.script(QStringLiteral("GET"), kPath, items({item(77)}).withDelay(3000));
    TaskRun old(PlaybackProgressSync::instance().refresh());
    // Counts from the start of the test: one read at sign-in and the slow one. Waiting for it here
    // makes sure that the slow answer is taken by the old account's read, not by the new one's.
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), kPath));
    // Another account signs in meanwhile; its own list is empty.
    service.script(QStringLiteral("GET"), kPath, items({}));
    AuthService::instance().applyLocal(AuthUser::fromJson(userJson(QStringLiteral("u2"), QStringLiteral("Bo"))));
    ASSERT_TRUE(old.wait());
    ASSERT_TRUE(settled());
    spinUntil([] { return false; }, 300);
    // Title 77 was listed for the former account, so finding it here would mean that one user's
    // list had leaked into another's.
    EXPECT_FALSE(ContinueWatching::instance().entryFor(77));
    EXPECT_EQ(PlaybackProgressSync::instance().userId(), QStringLiteral("u2"));
}

TEST_F(ProgressSyncTest, FailedRemovalIsRetriedAndNotResurrected)
{
    startSignedIn({item(5)});
    ASSERT_TRUE(ContinueWatching::instance().entryFor(5));
    const QString deletePath = kPath + QStringLiteral("/5");
    service.script(QStringLiteral("DELETE"), deletePath, ScriptedResponse::error(409, QStringLiteral("busy")));
    finish(ContinueWatching::instance().remove(5));
    // A retry time appears only once the refusal has been handled, so waiting for it is the signal
    // that the first DELETE is over.
    ASSERT_TRUE(spinUntil([] { return PlaybackProgressSync::instance().retryDueAt().has_value(); }));
    EXPECT_EQ(PlaybackProgressSync::instance().owedRemovals(), QList<qint64>{5});
    // The debt is stored with the user id, which ties it to the account that removed the title.
    EXPECT_TRUE(AppStorage::prefs()->string(QString::fromLatin1(PlaybackProgressSync::kRemovalsKey))->contains(u"u1"));

    // The service still lists the title: the merge leaves it out.
    service.script(QStringLiteral("GET"), kPath, items({item(5)}));
    finish(PlaybackProgressSync::instance().refresh());
    EXPECT_FALSE(ContinueWatching::instance().entryFor(5));

    // A restart keeps the debt; signing in again retries it at once.
    PlaybackProgressSync::resetInstance();
    service.script(QStringLiteral("DELETE"), deletePath, ScriptedResponse::error(409, QStringLiteral("busy")));
    service.script(QStringLiteral("GET"), kPath, items({item(5)}));
    PlaybackProgressSync::instance().start();
    // The count includes the DELETE from before the restart.
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("DELETE"), deletePath));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(ContinueWatching::instance().entryFor(5));
    ASSERT_TRUE(spinUntil([] { return PlaybackProgressSync::instance().retryDueAt().has_value(); }));
    const qint64 wait = *PlaybackProgressSync::instance().retryDueAt() - clock->monotonicMs();
    // The wait starts again from the first step after a restart. An exact comparison works because
    // the virtual clock moves only when the test advances it.
    EXPECT_EQ(wait, PlaybackProgressSync::kFirstRetryMs);

    // A further failure doubles the wait; then the service confirms.
    service.script(QStringLiteral("DELETE"), deletePath, ScriptedResponse::error(409, QStringLiteral("busy")));
    clock->advance(wait);
    ASSERT_TRUE(service.waitForRequests(3, QStringLiteral("DELETE"), deletePath));
    ASSERT_TRUE(spinUntil([] { return PlaybackProgressSync::instance().retryDueAt().has_value(); }));
    EXPECT_EQ(*PlaybackProgressSync::instance().retryDueAt() - clock->monotonicMs(),
              2 * PlaybackProgressSync::kFirstRetryMs);
    EXPECT_EQ(PlaybackProgressSync::instance().owedRemovals(), QList<qint64>{5});
    // The second wait is twice the first, so the clock has to move by that much. No refusal is
    // scripted this time, and the fourth DELETE clears the debt.
    clock->advance(2 * PlaybackProgressSync::kFirstRetryMs);
    ASSERT_TRUE(service.waitForRequests(4, QStringLiteral("DELETE"), deletePath));
    ASSERT_TRUE(spinUntil([] { return PlaybackProgressSync::instance().owedRemovals().isEmpty(); }));
    // The key itself goes once nothing is owed, rather than staying behind with an empty list.
    EXPECT_FALSE(AppStorage::prefs()->contains(QString::fromLatin1(PlaybackProgressSync::kRemovalsKey)));
}

TEST_F(ProgressSyncTest, WatchingARemovedTitleAgainSettlesItsRemoval)
{
    startSignedIn({item(6)});
    service.script(QStringLiteral("DELETE"), kPath + QStringLiteral("/6"), ScriptedResponse::error(409));
    finish(ContinueWatching::instance().remove(6));
    ASSERT_TRUE(spinUntil([] { return PlaybackProgressSync::instance().retryDueAt().has_value(); }));
    ASSERT_EQ(PlaybackProgressSync::instance().owedRemovals(), QList<qint64>{6});
    record(6, 900);
    // Checked without waiting: the debt must be gone as soon as the record is done. If it
    // remained, a later DELETE would wipe out the new progress on the service.
    EXPECT_TRUE(PlaybackProgressSync::instance().owedRemovals().isEmpty());
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), kPath));
    EXPECT_EQ(writes().last().value(u"position").toInt(), 900);
    // The retry that was already due finds nothing owed.
    clock->advance(PlaybackProgressSync::kFirstRetryMs);
    spinUntil([] { return false; }, 200);
    // Still the one DELETE that was refused at the start.
    EXPECT_EQ(service.requestCount(QStringLiteral("DELETE"), kPath + QStringLiteral("/6")), 1);
}
