/*
 * Exercises the Downloads screen from its label functions up to real transfers and mouse clicks in
 * the app's window. The first tests load stored engine tasks into a DownloadsScreenState and read
 * back rows, folds, selection and removal. The fixture tests download from a loopback service and
 * compare the rows with the engine's records, the files on disk and the requests the service saw.
 * The last ones show a file in its folder, over D-Bus or without it. Singletons, preferences and
 * environment variables are shared by the process, so they are reset first, then set, and only
 * then is a state or window created.
 */
#include "download_test_support.h"

#include "api_client.h"
#include "app_image_cache.h"
#include "app_snack_bar.h"
#include "app_storage.h"
#include "desktop_download_engine.h"
#include "download_count.h"
#include "download_feedback.h"
#include "download_files.h"
#include "download_guards.h"
#include "download_location.h"
#include "download_manager.h"
#include "download_queue.h"
#include "download_reveal.h"
#include "download_routes.h"
#include "downloads_screen_state.h"
#include "finished_local_copy.h"
#include "player_route.h"
#include "player_screen_state.h"
#include "qml_module.h"
#include "rounded_picture_check.h"
#include "premium_download_api.h"
#include "test_service.h"
#include "url_opener.h"
#include "virtual_clock.h"

#include "../../core/api/private_session_bus.h"
#include "../player/player_test_support.h"
#include "../shell/shell_test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The API client goes too, so a client made for an earlier test's service does not live on into
// the next test.
void screenResetSingletons()
{
    DownloadManager::resetForTest();
    DesktopDownloadEngine::resetForTest();
    DownloadQueue::resetForTest();
    DownloadLocation::resetForTest();
    DownloadPrefs::resetForTest();
    DownloadFeedback::resetForTest();
    ApiClient::resetInstance();
}

// Stores engine tasks as the engine finds them at start; the files were
// moved already (no start-up migration).
void screenStoreTasks(const QJsonArray &tasks)
{
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kMigratedKey), true);
    // A running engine does not notice this write. Callers reset the engine before it, or right
    // after it when a state is already up, as SelectionFoldsAndMenu does.
    AppStorage::prefs()->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey),
                                  QString::fromUtf8(QJsonDocument(tasks).toJson(QJsonDocument::Compact)));
}

// status: 3 complete, 4 failed, 5 canceled, 6 paused.
QJsonObject screenTask(const QString &id, const QString &dir, const QString &name, int status, int progress, qint64 t)
{
    // `t` is the start time that puts the newest row first. Nothing here fetches the URL; tests
    // that do transfer put in an address of the service.
    return QJsonObject{{"id", id}, {"url", "http://127.0.0.1:9/x"}, {"dir", dir}, {"name", name},
                       {"status", status}, {"progress", progress}, {"t", double(t)}};
}

// Episodes given the same content id join one group. Leaving out `bytes` makes the size unknown,
// which changes how the group's percent is worked out.
DownloadMeta screenEpisodeMeta(qint64 content, const QString &label, std::optional<qint64> bytes)
{
    DownloadMeta m;
    m.contentId = content;
    m.title = QStringLiteral("Show");
    m.series = true;
    m.episodeLabel = label;
    m.bytes = bytes;
    return m;
}

// The values of the row with that key, or an empty map.
QVariantMap screenRow(const DownloadsScreenState &state, const QString &key)
{
    // The values are a copy, so a map taken earlier keeps its old contents while the live row
    // moves on. A missing row reads as empty strings and false, so a check for an empty label
    // proves little unless the row is known to exist.
    for (const auto &e : state.rowsModel()->entries()) {
        if (e.key == key)
            return e.values;
    }
    return {};
}

QStringList screenRowKeys(const DownloadsScreenState &state)
{
    // Keys come in display order: a task's id for a file and "group:" with the content id for a
    // header.
    QStringList keys;
    for (const auto &e : state.rowsModel()->entries())
        keys << e.key;
    return keys;
}

// Takes a named task because finish() moves out of it; the variable must not be awaited a second
// time.
template <typename T>
T screenAwait(QCoro::Task<T> &task)
{
    return dltest::finish(task);
}

// For tasks without a result. It takes the task by value, so a call can be passed in directly.
void screenRun(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace

TEST(DownloadRowLabels, Table)
{
    using S = DownloadStatus;
    // The percent appears for running and paused rows and is ignored for the others. A complete
    // row has no label, and an undefined status reads like an enqueued one.
    struct StatusCase { S status; int percent; const char *label; };
    for (const StatusCase &c : {StatusCase{S::running, 42, "42%"}, {S::paused, 42, "Paused · 42%"}, {S::complete, 100, ""},
                                {S::failed, 10, "Failed"}, {S::canceled, 0, "Cancelled"}, {S::enqueued, 0, "Queued"},
                                {S::undefined, 0, "Queued"}})
        EXPECT_EQ(DownloadsScreenState::statusLabel(c.status, c.percent), QString::fromUtf8(c.label)) << c.label;

    // Size: nothing without an expected size; the whole size when complete; else done of total.
    EXPECT_FALSE(DownloadsScreenState::sizeLabel(S::running, std::nullopt, 100, 42));
    // An expected size of 0 counts as unknown.
    EXPECT_FALSE(DownloadsScreenState::sizeLabel(S::running, 0, 100, 42));
    EXPECT_EQ(DownloadsScreenState::sizeLabel(S::complete, 2048, std::nullopt, 100), QStringLiteral("2.0 KB"));
    // Measured bytes win over the percent: 10 % of 2048 would be about 205 B, but the 1024
    // measured bytes are shown.
    EXPECT_EQ(DownloadsScreenState::sizeLabel(S::running, 2048, 1024, 10), QStringLiteral("1.0 KB of 2.0 KB"));
    // Without a measurement the percent stands in: 25 % of 2048 is 512.
    EXPECT_EQ(DownloadsScreenState::sizeLabel(S::paused, 2048, std::nullopt, 25), QStringLiteral("512 B of 2.0 KB"));

    // Speed only while running with a speed above 0.
    EXPECT_EQ(DownloadsScreenState::speedLabel(S::running, 1536.4), QStringLiteral("1.5 KB/s"));
    EXPECT_FALSE(DownloadsScreenState::speedLabel(S::paused, 1536.0));
    EXPECT_FALSE(DownloadsScreenState::speedLabel(S::running, 0.0));
    EXPECT_FALSE(DownloadsScreenState::speedLabel(S::running, std::nullopt));

    // Time left from remaining bytes over speed (speed 1 byte/s: remaining seconds).
    struct EtaCase { qint64 remaining; const char *label; };
    // The unit changes at 60 seconds and at one hour, and rounding comes after that choice: 3599 s
    // is still in minutes and becomes "60 min". Hours have one decimal at 1.5 and none from 10 up.
    for (const EtaCase &c : {EtaCase{59, "59s left"}, {90, "2 min left"}, {5400, "1.5 hr left"}, {43200, "12 hr left"},
                             {3599, "60 min left"}, {36000, "10 hr left"}}) {
        // At 1 byte per second the remaining bytes equal the remaining seconds. The percent passed
        // is 0, so the measured amount must be what counts.
        const qint64 expected = 100000;
        EXPECT_EQ(DownloadsScreenState::etaLabel(S::running, expected, expected - c.remaining, 0, 1.0),
                  QString::fromUtf8(c.label)) << c.label;
    }
    // Without a measurement, done is expected × percent; a finished transfer has no time left.
    EXPECT_EQ(DownloadsScreenState::etaLabel(S::running, 1000, std::nullopt, 50, 10.0), QStringLiteral("50s left"));
    EXPECT_FALSE(DownloadsScreenState::etaLabel(S::running, 1000, 1000, 100, 10.0));
    EXPECT_FALSE(DownloadsScreenState::etaLabel(S::running, std::nullopt, 10, 42, 10.0)) << "42% without a size";
    EXPECT_FALSE(DownloadsScreenState::etaLabel(S::paused, 1000, 10, 1, 10.0));

    // The episode order behind the marks.
    EXPECT_EQ(downloadEpisodeOrder(QStringLiteral("S01E07")), (std::pair{1, 7}));
    // The parts are compared as numbers, so the count of digits does not matter. Text without the
    // capital S and E pattern has no order, and a group holding it falls back to start order.
    EXPECT_EQ(downloadEpisodeOrder(QStringLiteral("S1E112")), (std::pair{1, 112}));
    EXPECT_FALSE(downloadEpisodeOrder(QStringLiteral("Extras")));
    EXPECT_FALSE(downloadEpisodeOrder(QStringLiteral("s01e01")));
}

// Speed comes from pairs of byte samples and is smoothed, with limits on which pairs may count.
// The virtual clock makes the intervals exact.
TEST(DownloadsScreenLive, SpeedSamplesOnTheClock)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    ScopedVirtualClock clock;
    DownloadsScreenState state;
    const QString id = QStringLiteral("dt_1_0");
    state.sampleBytes(id, 1000);
    EXPECT_FALSE(state.speedOf(id)) << "one sample gives no speed";
    clock->advance(300);
    state.sampleBytes(id, 2000);
    EXPECT_FALSE(state.speedOf(id)) << "under 0.4 s apart";
    clock->advance(500);
    // This sample is measured from the one at 300 ms: (3000 - 2000) / 0.5 s = 2000. From the first
    // sample it would be 2000 / 0.8 s = 2500, so a sample that came too soon for a speed still
    // becomes the next starting point.
    state.sampleBytes(id, 3000);
    ASSERT_TRUE(state.speedOf(id));
    EXPECT_DOUBLE_EQ(*state.speedOf(id), 2000.0) << "1000 bytes in 0.5 s";
    clock->advance(1000);
    state.sampleBytes(id, 3000);
    EXPECT_DOUBLE_EQ(*state.speedOf(id), 2000.0) << "no growth keeps the speed";
    clock->advance(1000);
    state.sampleBytes(id, 7000);
    // 4000 new bytes in 1 s is 4000, mixed with the old speed as 1200 + 1600 = 2800. The sample
    // without growth had moved the starting time; otherwise the interval would be 2 s.
    EXPECT_DOUBLE_EQ(*state.speedOf(id), 0.6 * 2000.0 + 0.4 * 4000.0);
    screenResetSingletons();
}

TEST(DownloadsScreenLive, GroupPercentProgressAndShownCount)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    ScopedVirtualClock clock;
    QTemporaryDir dir;
    // A series of three (one finished, one paused at 50 %, one failed at 10 %), and a film alone.
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "Show.S01E01.mkv", 3, 100, 1),
                      screenTask("dt_2_1", dir.path(), "Show.S01E02.mkv", 6, 50, 2),
                      screenTask("dt_3_2", dir.path(), "Show.S01E03.mkv", 4, 10, 3),
                      screenTask("dt_4_3", dir.path(), "Film.mkv", 3, 100, 4)});
    // The sizes 300, 200 and 100 are the weights for the group's percent. The film gets no
    // metadata, so its title has to come from the file name.
    DownloadMetaStore::remember(QStringLiteral("dt_1_0"), screenEpisodeMeta(5, QStringLiteral("S01E01"), 300));
    DownloadMetaStore::remember(QStringLiteral("dt_2_1"), screenEpisodeMeta(5, QStringLiteral("S01E02"), 200));
    DownloadMetaStore::remember(QStringLiteral("dt_3_2"), screenEpisodeMeta(5, QStringLiteral("S01E03"), 100));
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    ASSERT_EQ(state.groups().size(), 2);
    // A reference into the state's own list, good until the next rebuild. After retryLoad()
    // further down the group is fetched again.
    const DownloadGroup &series = state.groups()[1];
    ASSERT_EQ(series.tasks.size(), 3);
    // Weighted: 300 done + 200 × 50 % + 100 × 10 % of 600. Unmeasured tasks count what their rows show.
    EXPECT_EQ(state.groupProgress(series), 68);
    // 300 + 100 + 10 = 410 of 600 bytes is 68.3 %, shown as 68. The header's line adds up the full
    // sizes to 600 B.
    EXPECT_EQ(screenRow(state, QStringLiteral("group:5")).value("percentLabel").toString(), QStringLiteral(" · 68%"));
    EXPECT_EQ(screenRow(state, QStringLiteral("group:5")).value("line").toString(), QStringLiteral("3 episodes · 600 B"));
    EXPECT_EQ(screenRowKeys(state), (QStringList{"dt_4_3", "group:5", "dt_1_0", "dt_2_1", "dt_3_2"}))
        << "newest first; an unfinished series opens with its episodes in order";
    const QVariantMap paused = screenRow(state, QStringLiteral("dt_2_1"));
    EXPECT_EQ(paused.value("statusLabel").toString(), QStringLiteral("Paused · 50%"));
    // No bytes were measured for this stored task, so 50 % of 200 is shown as done.
    EXPECT_EQ(paused.value("sizeLabel").toString(), QStringLiteral("100 B of 200 B"));
    EXPECT_EQ(paused.value("episodeMark").toString(), QStringLiteral("E02"));
    EXPECT_EQ(paused.value("speedLabel").toString(), QString());
    EXPECT_EQ(screenRow(state, QStringLiteral("dt_4_3")).value("title").toString(), QStringLiteral("Film"))
        << "a file without metadata is titled from its name";
    // Mean when a size is missing: (100 + 50 + 10) / 3.
    DownloadMetaStore::remember(QStringLiteral("dt_3_2"), screenEpisodeMeta(5, QStringLiteral("S01E03"), std::nullopt));
    // A change of metadata alone does not make a poll rebuild the list, so the test asks for a
    // fresh load.
    state.retryLoad();
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    // One unknown size makes weighting impossible for the group, so each task counts equally: 160
    // / 3 is 53.3, shown as 53.
    EXPECT_EQ(state.groupProgress(state.groups()[1]), 53);
    // Poll ticks without a change rebuild nothing.
    const int rebuilds = state.rebuilds();
    clock->advance(DownloadsScreenState::kPollMs);
    QCoreApplication::processEvents();
    clock->advance(DownloadsScreenState::kPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.rebuilds(), rebuilds);

    // Only a shown screen polls and counts as open.
    EXPECT_EQ(DownloadsScreenCount::open(), 1);
    EXPECT_TRUE(state.polling());
    // The state lives on while its tab is hidden. Leaving the count of open screens is what lets
    // toasts appear again.
    state.setActive(false);
    EXPECT_EQ(DownloadsScreenCount::open(), 0) << "a screen kept in a hidden tab lets toasts through";
    EXPECT_FALSE(state.polling());
    // Coming back must restore both the count and the polling, each once.
    state.setActive(true);
    EXPECT_EQ(DownloadsScreenCount::open(), 1);
    EXPECT_TRUE(state.polling());
    screenResetSingletons();
}

// Checks that selection works on tasks and not on rows: a header stands for its episodes, and ids
// that vanish leave the selection.
TEST(DownloadsScreenLive, SelectionFoldsAndMenu)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    QTemporaryDir dir;
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "Show.S01E01.mkv", 3, 100, 1),
                      screenTask("dt_2_1", dir.path(), "Show.S01E02.mkv", 3, 100, 2),
                      screenTask("dt_3_2", dir.path(), "Film.mkv", 6, 30, 3)});
    // Both episodes are complete, so the group starts folded and shows no percent. The paused film
    // stands alone with the newest time.
    DownloadMetaStore::remember(QStringLiteral("dt_1_0"), screenEpisodeMeta(5, QStringLiteral("S01E01"), 100));
    DownloadMetaStore::remember(QStringLiteral("dt_2_1"), screenEpisodeMeta(5, QStringLiteral("S01E02"), 100));
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    EXPECT_EQ(screenRowKeys(state), (QStringList{"dt_3_2", "group:5"})) << "first seen all finished: folded";
    EXPECT_EQ(screenRow(state, QStringLiteral("group:5")).value("percentLabel").toString(), QString());
    state.toggleFold(QStringLiteral("group:5"));
    // The film, the header and the two episodes.
    EXPECT_EQ(screenRowKeys(state).size(), 4);
    EXPECT_EQ(state.title(), QStringLiteral("Downloads"));
    state.menuChoice(QStringLiteral("select"));
    // Starting from the menu there is no row to begin with, so the newest task is taken.
    EXPECT_EQ(state.selection(), QSet<QString>{QStringLiteral("dt_3_2")}) << "the newest";
    // The flag is on rows that are not selected too, since it tells a row to draw its checkbox
    // state.
    EXPECT_TRUE(screenRow(state, QStringLiteral("dt_1_0")).value("selecting").toBool());
    // Adds both episodes to the film already chosen, 1 + 2 = 3. Pressed again with the whole group
    // selected, it takes those two out and leaves the film.
    state.toggleGroupSelection(QStringLiteral("group:5"));
    EXPECT_EQ(state.title(), QStringLiteral("3 selected"));
    EXPECT_TRUE(screenRow(state, QStringLiteral("group:5")).value("allSelected").toBool());
    state.toggleGroupSelection(QStringLiteral("group:5"));
    EXPECT_EQ(state.selectedCount(), 1);
    state.menuChoice(QStringLiteral("selectAll"));
    // Three tasks are selected; the header is not counted as a fourth.
    EXPECT_EQ(state.selectedCount(), 3);
    state.clearSelection();
    EXPECT_FALSE(state.selecting());
    // A resumed task changes id: the selection drops the id no longer listed.
    state.toggleTask(QStringLiteral("dt_3_2"));
    // The film comes back as dt_9_2 in place of dt_3_2, as after a resume. The store is written
    // first and the engine reset after it, so the refresh reads the new list.
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "Show.S01E01.mkv", 3, 100, 1),
                      screenTask("dt_2_1", dir.path(), "Show.S01E02.mkv", 3, 100, 2),
                      screenTask("dt_9_2", dir.path(), "Film.mkv", 6, 30, 9)});
    DesktopDownloadEngine::resetForTest();
    screenRun(state.refresh());
    // An id left in the selection would keep the screen in its selecting mode for a file that is
    // no longer listed.
    EXPECT_EQ(state.selectedCount(), 0);
    EXPECT_EQ(state.title(), QStringLiteral("Downloads"));
    screenResetSingletons();
}

// Deleting goes by what a record can prove: a complete task owns its final file, an unfinished one
// its partial file, and a name or folder that does not form a path inside the folder owns nothing
// on disk.
TEST(DownloadsScreenLive, RemovalTouchesOnlyOurFiles)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    QTemporaryDir dir;
    // Lies one level above the download root, where the stored name "../outside.mkv" would lead.
    const QString outside = dir.path() + QStringLiteral("/outside.mkv");
    dltest::writeFile(outside, "someone else's");
    const QString sub = dir.path() + QStringLiteral("/sub");
    QDir().mkpath(sub);
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), sub);
    // A failed task whose final name is held by a file that is not ours,
    // a finished one with a file, and a stored name that climbs out of its folder.
    dltest::writeFile(sub + QStringLiteral("/Taken.mkv"), "not the download");
    dltest::writeFile(sub + QStringLiteral("/Taken.mkv.part"), "partial");
    dltest::writeFile(sub + QStringLiteral("/Done.mkv"), "finished");
    // dt_1_0 failed, dt_2_1 is the ordinary finished case, dt_3_2 climbs out of its folder, and
    // dt_4_3 has a relative folder with the name of a file that does exist in the root.
    screenStoreTasks({screenTask("dt_1_0", sub, "Taken.mkv", 4, 10, 1), screenTask("dt_2_1", sub, "Done.mkv", 3, 100, 2),
                      screenTask("dt_3_2", sub, "../outside.mkv", 3, 100, 3),
                      screenTask("dt_4_3", QStringLiteral("relative"), "Done.mkv", 3, 100, 4)});
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    // Where no path can be formed, the row also has nothing to show in a folder.
    EXPECT_FALSE(screenRow(state, QStringLiteral("dt_3_2")).value("canReveal").toBool());
    EXPECT_FALSE(screenRow(state, QStringLiteral("dt_4_3")).value("canReveal").toBool());
    EXPECT_TRUE(screenRow(state, QStringLiteral("dt_2_1")).value("canReveal").toBool());
    std::optional<PlayerOpenArgs> played;
    // Stands in for the player and records what it was asked to open. It refers to the local
    // `played`, so it is removed again before the test ends.
    setPlayerOpenerForTest([&](QQuickItem *, PlayerOpenArgs args) -> QCoro::Task<> {
        played = args;
        co_return;
    });
    screenRun(state.playTask(QStringLiteral("dt_3_2")));
    EXPECT_FALSE(played) << "no path: nothing played";
    for (const char *id : {"dt_1_0", "dt_3_2", "dt_4_3"})
        state.toggleTask(QString::fromLatin1(id));
    screenRun(state.deleteSelectedTask());
    EXPECT_EQ(dltest::readAll(sub + QStringLiteral("/Taken.mkv")), QByteArray("not the download"))
        << "an unfinished task's final name is not its file";
    // The partial file belongs to the failed task and goes, while the file under its final name
    // stays.
    EXPECT_FALSE(QFile::exists(sub + QStringLiteral("/Taken.mkv.part")));
    EXPECT_EQ(dltest::readAll(outside), QByteArray("someone else's"));
    // dt_4_3 names Done.mkv too, but its relative folder must not lead to the file of dt_2_1.
    EXPECT_TRUE(QFile::exists(sub + QStringLiteral("/Done.mkv")));
    // All three records are gone from the list even where no file was deleted.
    EXPECT_EQ(screenRowKeys(state), (QStringList{"dt_2_1"}));
    // "Delete selected" deletes a finished file; "Clear finished" keeps it.
    state.toggleTask(QStringLiteral("dt_2_1"));
    screenRun(state.deleteSelectedTask());
    EXPECT_FALSE(QFile::exists(sub + QStringLiteral("/Done.mkv")));
    // dt_2_1 was the last record, so the screen changes to its empty view.
    EXPECT_EQ(state.state(), QStringLiteral("empty"));
    setPlayerOpenerForTest({});
    screenResetSingletons();
}

// Sizes and posters are extras kept beside the engine's tasks. When such a store cannot be read,
// the rows must still appear, just without those details.
TEST(DownloadsScreenLive, CorruptSideStoreShowsRowsWithoutSizes)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    QTemporaryDir dir;
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "A.mkv", 6, 40, 1), screenTask("dt_2_1", dir.path(), "B.mkv", 6, 20, 2)});
    // One number and one string. Reading gives up on the whole map, so the good value of dt_1_0 is
    // not used either.
    const QString bad = QStringLiteral("{\"dt_1_0\":1000,\"dt_2_1\":\"lots\"}");
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadManager::kSizesKey), bad);
    // Valid JSON of the wrong shape: a list where an object is expected.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadManager::kPostersKey), QStringLiteral("[1,2]"));
    EXPECT_TRUE(DownloadManager::sizes().isEmpty()) << "one wrong value: no sizes at all";
    EXPECT_TRUE(DownloadManager::posters().isEmpty());
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    EXPECT_EQ(screenRowKeys(state).size(), 2);
    // Without a size there is no size line, but the status with its percent comes from the task
    // itself and still shows.
    EXPECT_EQ(screenRow(state, QStringLiteral("dt_1_0")).value("sizeLabel").toString(), QString());
    EXPECT_EQ(screenRow(state, QStringLiteral("dt_1_0")).value("statusLabel").toString(), QStringLiteral("Paused · 40%"));
    // The stored text must be the same after the load, so that the readable entry is not
    // overwritten with an empty map.
    EXPECT_EQ(readStoredObject(QString::fromLatin1(DownloadManager::kSizesKey)),
              QJsonDocument::fromJson(bad.toUtf8()).object())
        << "nothing lost";
    screenResetSingletons();
}

// Two ways lead to a downloaded episode, its row here and Continue watching. Both must give the
// same file, the same run and the same place in it.
TEST(DownloadsScreenLive, PlayBuildsTheRunContinueWatchingBuilds)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    QTemporaryDir base;
    // The series' own folder under the download root, where its files belong.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), base.path());
    // A small local type with a path() like that of QTemporaryDir, so the lines below read as in
    // the other tests while the files sit under the download root.
    struct { QString path() const { return folder; } QString folder; } dir{base.path() + QStringLiteral("/Show")};
    QDir().mkpath(dir.path());
    // S01E02 gets no file, since its task is still paused.
    for (const char *name : {"Show.S01E01.mkv", "Show.S01E03.mkv", "Show.S02E01.mkv"})
        dltest::writeFile(dir.path() + u'/' + QString::fromLatin1(name), "x");
    // S01E02 is still paused: the run holds only finished episodes.
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "Show.S02E01.mkv", 3, 100, 1),
                      screenTask("dt_2_1", dir.path(), "Show.S01E03.mkv", 3, 100, 2),
                      screenTask("dt_3_2", dir.path(), "Show.S01E02.mkv", 6, 30, 3),
                      screenTask("dt_4_3", dir.path(), "Show.S01E01.mkv", 3, 100, 4)});
    // The labels are deliberately not in the order of the start times, so the run's order has to
    // come from the labels.
    DownloadMetaStore::remember(QStringLiteral("dt_1_0"), screenEpisodeMeta(5, QStringLiteral("S02E01"), 1));
    DownloadMetaStore::remember(QStringLiteral("dt_2_1"), screenEpisodeMeta(5, QStringLiteral("S01E03"), 1));
    DownloadMetaStore::remember(QStringLiteral("dt_3_2"), screenEpisodeMeta(5, QStringLiteral("S01E02"), 1));
    DownloadMetaStore::remember(QStringLiteral("dt_4_3"), screenEpisodeMeta(5, QStringLiteral("S01E01"), 1));
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    std::optional<PlayerOpenArgs> played;
    setPlayerOpenerForTest([&](QQuickItem *, PlayerOpenArgs args) -> QCoro::Task<> {
        played = args;
        co_return;
    });
    screenRun(state.playTask(QStringLiteral("dt_2_1")));
    ASSERT_TRUE(played);
    ASSERT_TRUE(played->localRun);
    QStringList labels;
    for (const LocalEpisode &e : played->localRun->episodes)
        labels << e.label;
    EXPECT_EQ(labels, (QStringList{"S01E01", "S01E03", "S02E01"}));
    // The run is S01E01, S01E03, S02E01. The chosen episode is second, so a gap in the numbering
    // does not shift the index.
    EXPECT_EQ(played->localRun->index, 1);
    EXPECT_EQ(played->localPath, dir.path() + QStringLiteral("/Show.S01E03.mkv"));
    EXPECT_TRUE(played->localIsSeries);
    EXPECT_EQ(played->title, QStringLiteral("Show"));
    // Continue watching asks for the same episode and gets the same run.
    auto lookup = finishedLocalCopy(5, 3, QStringLiteral("S01E03"), QStringLiteral("local:S01"));
    // The lookup gets the content id, the episode number, its label and a local season key, as a
    // continue-watching entry would.
    const std::optional<LocalCopy> copy = screenAwait(lookup);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->run);
    EXPECT_EQ(copy->run->index, played->localRun->index);
    EXPECT_EQ(copy->path, *played->localPath);
    EXPECT_EQ(copy->run->episodes.size(), played->localRun->episodes.size());
    // A paused episode does not play.
    played.reset();
    // The opener is still called for the unfinished S01E02; what is missing from its arguments is
    // the run.
    screenRun(state.playTask(QStringLiteral("dt_3_2")));
    ASSERT_TRUE(played) << "Play of any row with a path opens the player";
    EXPECT_FALSE(played->localRun) << "an unfinished episode is not in the run";
    setPlayerOpenerForTest({});
    screenResetSingletons();
}

// ---- against the real engine over loopback

namespace {

// Runs a test against a loopback service with a private home and a download root of its own. Tests
// start files with start() and then find their rows by title, since a task's id changes when it is
// resumed or retried.
struct ScreenEngineFixture : ::testing::Test {
    qvtest::PrivateHome home;
    qvtest::TestService service;
    QTemporaryDir dir;
    // A path inside the temporary folder. It is not created here, so a test that puts files there
    // itself makes it first, as CountEdges does.
    QString root;

    void SetUp() override
    {
        screenResetSingletons();
        ASSERT_TRUE(service.start());
        // The origin is known once the service has started. It has to be set before a test makes
        // the first API client.
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        root = dir.path() + QStringLiteral("/Downloads/Quorvane");
        AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), root);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the singletons let go while the service, the
        // home and the folder still exist.
        screenResetSingletons();
        qunsetenv("QUORVANE_SITE");
    }
    // The message number ties things together: file 3 has the key "7:3" and the path "/files/7-3"
    // on the service. With an episode label the file joins series 300; without one it is a film of
    // its own under 400 plus the number. The id returned may be that of a queue entry, when both
    // lanes are taken.
    std::optional<QString> start(qint64 message, qint64 bytes, const QString &name, std::optional<QString> episode = {})
    {
        DownloadRequest r;
        r.channelId = 7;
        r.messageId = message;
        r.fileName = name;
        r.expectedBytes = bytes;
        r.contentId = episode ? 300 : 400 + message;
        r.title = episode ? QStringLiteral("Series") : QStringLiteral("Film %1").arg(message);
        r.isSeries = episode.has_value();
        r.episodeLabel = episode;
        auto t = DownloadManager::start(r);
        return dltest::finish(t).id;
    }
    // Goes to the Downloads tab of the app's window: the screen's state, or null.
    static DownloadsScreenState *openScreen(qvtest::ShellWindow &w)
    {
        w.state()->go(QStringLiteral("downloads"));
        w.settle(100);
        QQuickItem *screen = w.visibleItem(QStringLiteral("downloadsScreen"));
        // The state is an object below the screen's item, so it can be reached without the QML
        // offering it.
        return screen ? screen->findChild<DownloadsScreenState *>() : nullptr;
    }
    // Film rows are titled from metadata, as in "Film 1", and episode rows by their file name, so
    // the caller passes whichever applies. An empty string means there is no such row yet.
    static QString idOfRow(const DownloadsScreenState &state, const QString &title)
    {
        for (const auto &e : state.rowsModel()->entries()) {
            if (e.values.value("title").toString() == title)
                return e.key;
        }
        return {};
    }
};

} // namespace

// An episode whose transfer has just ended shows finished before the stores
// are read again; Play takes it into the run of finished episodes then, as
// the row shows it, not only after the next read.
TEST_F(ScreenEngineFixture, PlayTakesAnEpisodeShownFinishedIntoTheRun)
{
    // At 64 KB/s the 6 MB file needs about 96 seconds, so it is still running long after the two
    // files of 64 KB have ended.
    qvtest::setDownloadRate(service, QStringLiteral("7:3"), 64 * 1024);
    start(1, 64 * 1024, QStringLiteral("Series.S01E01.mkv"), QStringLiteral("S01E01"));
    start(2, 64 * 1024, QStringLiteral("Series.S01E02.mkv"), QStringLiteral("S01E02"));
    start(3, 6 << 20, QStringLiteral("Series.S01E03.mkv"), QStringLiteral("S01E03"));
    DownloadsScreenState state;
    QString third;
    // Two files run at a time, so the third has to wait for a lane. `third` is cleared on each
    // turn, because the id it had in an earlier state may be out of date.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        int finished = 0;
        third.clear();
        for (const DownloadRecord &t : state.tasks()) {
            finished += t.status == DownloadStatus::complete ? 1 : 0;
            if (t.fileName == std::optional<QString>(QStringLiteral("Series.S01E03.mkv")) && t.status == DownloadStatus::running)
                third = t.id;
        }
        return finished == 2 && !third.isEmpty();
    }, 20000));
    const std::optional<LocalCopy> before = state.playCopy(third);
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->run) << "a running episode is not in the run";
    // The event the manager sends when a transfer ends, sent here for the
    // third while its record still says running; the stores are read after
    // this turn.
    DownloadProgress ended;
    ended.taskId = third;
    ended.status = DownloadStatus::complete;
    ended.progress = 100;
    // Sent by hand so that the short time between the end of a transfer and the next read of the
    // stores can be examined. The event loop is not run until the checks below are done.
    Q_EMIT DownloadManager::instance().progress(ended);
    const auto record = std::find_if(state.tasks().cbegin(), state.tasks().cend(),
                                     [&](const DownloadRecord &t) { return t.id == third; });
    ASSERT_NE(record, state.tasks().cend());
    EXPECT_EQ(record->status, DownloadStatus::running) << "the stores are not read yet";
    // The row's status prefers the live event over the stored record, and playCopy() must use the
    // same answer.
    ASSERT_EQ(state.statusOf(*record), DownloadStatus::complete) << "the row shows it finished";
    const std::optional<LocalCopy> copy = state.playCopy(third);
    ASSERT_TRUE(copy && copy->run);
    // The two episodes finished earlier and the third one, which takes the last place, index 2.
    EXPECT_EQ(copy->run->episodes.size(), 3);
    EXPECT_EQ(copy->run->index, 2);
    EXPECT_TRUE(copy->path.endsWith(QStringLiteral("/Series.S01E03.mkv"))) << copy->path.toStdString();
    screenResetSingletons();
}

TEST_F(ScreenEngineFixture, RunningRowsShowSpeedAndTimeLeftPauseResumeAndLanes)
{
    // 6 MB at 400 KB/s takes about 15 seconds, long enough to see both rows moving and to pause
    // one.
    qvtest::setDownloadDefaultRate(service, 400 * 1024);
    start(1, 6 << 20, QStringLiteral("Series.S01E01.mkv"), QStringLiteral("S01E01"));
    start(2, 6 << 20, QStringLiteral("Series.S01E02.mkv"), QStringLiteral("S01E02"));
    DownloadsScreenState state;
    // The time left needs a speed, and a speed needs two samples, so this label is the last of the
    // live values to appear.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const QString id = idOfRow(state, QStringLiteral("Series.S01E01.mkv"));
        return !id.isEmpty() && !screenRow(state, id).value("etaLabel").toString().isEmpty();
    }));
    const QString first = idOfRow(state, QStringLiteral("Series.S01E01.mkv"));
    // A snapshot; the later wait compares the live size label with this one to see that the
    // transfer moved on.
    const QVariantMap running = screenRow(state, first);
    EXPECT_EQ(running.value("status").toString(), QStringLiteral("running"));
    EXPECT_TRUE(running.value("speedLabel").toString().endsWith(QStringLiteral("/s")));
    EXPECT_TRUE(running.value("sizeLabel").toString().endsWith(QStringLiteral(" of 6.0 MB")));
    EXPECT_TRUE(screenRow(state, QStringLiteral("group:300")).value("line").toString().startsWith(QStringLiteral("2 episodes")));
    // Live values change in place: the rows stay the same rows.
    const QStringList keys = screenRowKeys(state);
    int structural = 0;
    int changed = 0;
    // Counts inserted, removed and moved rows and resets apart from changes of data. A row that is
    // rebuilt would lose its place and its running animation, so live values must arrive as data
    // changes alone.
    ValueRowsModel *model = state.rowsModel();
    QObject::connect(model, &ValueRowsModel::rowsInserted, [&] { ++structural; });
    QObject::connect(model, &ValueRowsModel::rowsRemoved, [&] { ++structural; });
    QObject::connect(model, &ValueRowsModel::rowsMoved, [&] { ++structural; });
    QObject::connect(model, &ValueRowsModel::modelReset, [&] { ++structural; });
    QObject::connect(model, &ValueRowsModel::dataChanged, [&] { ++changed; });
    // Waits for real progress first; without it the structural count of 0 would mean nothing.
    ASSERT_TRUE(qvtest::spinUntil([&] { return screenRow(state, first).value("sizeLabel") != running.value("sizeLabel"); }));
    EXPECT_EQ(screenRowKeys(state), keys);
    EXPECT_EQ(structural, 0);
    EXPECT_GT(changed, 0);

    // Pause, then a third download takes the freed lane. The pause changes
    // its row and its header where they stand: no row is built again.
    const int rebuilds = state.rebuilds();
    // The row shows the pause at once from the live status. The screen's own record of the task
    // follows a little later, which the wait below covers.
    screenRun(state.pauseResumeTask(first));
    EXPECT_EQ(screenRow(state, first).value("status").toString(), QStringLiteral("paused"));
    EXPECT_TRUE(screenRow(state, first).value("statusLabel").toString().startsWith(QStringLiteral("Paused · ")));
    EXPECT_EQ(screenRow(state, first).value("speedLabel").toString(), QString()) << "no speed line once paused";
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto t = std::find_if(state.tasks().cbegin(), state.tasks().cend(),
                                    [&](const DownloadRecord &r) { return r.id == first; });
        return t != state.tasks().cend() && t->status == DownloadStatus::paused;
    })) << "the screen's list has taken the pause";
    EXPECT_EQ(screenRowKeys(state), keys);
    EXPECT_EQ(structural, 0);
    // Taking the new record into the list must not count as a rebuild either.
    EXPECT_EQ(state.rebuilds(), rebuilds);
    start(3, 6 << 20, QStringLiteral("Series.S01E03.mkv"), QStringLiteral("S01E03"));
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const QString id = idOfRow(state, QStringLiteral("Series.S01E03.mkv"));
        // A row whose id is no longer a queue id has been handed to the engine, so both lanes are
        // now in use.
        return !id.isEmpty() && !DownloadQueue::isQueuedId(id);
    }));
    // Two are running: resuming shows the notice and changes nothing.
    screenRun(state.pauseResumeTask(first));
    EXPECT_EQ(AppSnackMessenger::instance()->message(), QStringLiteral("Two downloads at a time"));
    EXPECT_EQ(AppSnackMessenger::instance()->detail(), QStringLiteral("Pause one of the running files, then try this one again."));
    // Read from the engine and not from the row, to show that the refused resume left the task
    // itself alone.
    EXPECT_EQ(DesktopDownloadEngine::instance().record(first)->status, DownloadStatus::paused);
    // Cancel the third: its row and its partial file go; the paused one resumes under a new id.
    const QString third = idOfRow(state, QStringLiteral("Series.S01E03.mkv"));
    // The path is taken while the record can still be read; after the cancel there is no folder to
    // ask for.
    const QString thirdPart = DesktopDownloadEngine::partFile(DesktopDownloadEngine::instance().record(third)->folder,
                                                              QStringLiteral("Series.S01E03.mkv"));
    screenRun(state.cancelTask(third));
    EXPECT_FALSE(QFile::exists(thirdPart));
    EXPECT_TRUE(idOfRow(state, QStringLiteral("Series.S01E03.mkv")).isEmpty());
    // Remembered before resuming, since this record is replaced by one with a new id.
    const int percent = DesktopDownloadEngine::instance().record(first)->progress;
    screenRun(state.pauseResumeTask(first));
    // Found by title, because the old id no longer names a row.
    const QString resumed = idOfRow(state, QStringLiteral("Series.S01E01.mkv"));
    EXPECT_NE(resumed, first);
    EXPECT_GE(screenRow(state, resumed).value("percent").toInt(), percent) << "keeps its percent";
    // Metadata is stored by task id, so it has to move to the new id, or the row would lose its
    // title, size and place in the series.
    EXPECT_EQ(DownloadMetaStore::all().value(resumed).episodeLabel, QStringLiteral("S01E01")) << "metadata followed";
    EXPECT_EQ(screenRow(state, resumed).value("episodeMark").toString(), QStringLiteral("E01"));
    screenResetSingletons();
}

// Both actions take rows off the list, but they treat the files differently: deleting a selection
// removes the finished file, clearing leaves it on disk.
TEST_F(ScreenEngineFixture, ClearFinishedKeepsFilesDeleteSelectedDeletesThem)
{
    start(1, 64 * 1024, QStringLiteral("One.mkv"));
    start(2, 64 * 1024, QStringLiteral("Two.mkv"));
    DownloadsScreenState state;
    // Counts the rows shown as complete and not the engine's records, since the checks that follow
    // read the rows.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        int done = 0;
        for (const auto &e : state.rowsModel()->entries())
            done += e.values.value("status").toString() == QStringLiteral("complete") ? 1 : 0;
        return done == 2;
    }));
    const QString one = idOfRow(state, QStringLiteral("Film 1"));
    ASSERT_FALSE(one.isEmpty());
    // The title is the film's name from its metadata, so the file name moves to the second line.
    EXPECT_EQ(screenRow(state, one).value("subtitle").toString(), QStringLiteral("One.mkv"));
    EXPECT_EQ(screenRow(state, one).value("sizeLabel").toString(), QStringLiteral("64.0 KB"));
    state.toggleTask(one);
    screenRun(state.deleteSelectedTask());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/One.mkv")));
    // The side stores must forget the id as well, or entries for removed tasks would pile up.
    EXPECT_FALSE(DownloadMetaStore::all().contains(one));
    EXPECT_FALSE(DownloadManager::sizes().contains(one));
    screenRun(state.clearFinishedTask());
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Two.mkv"))) << "clearing keeps the file";
    EXPECT_EQ(state.state(), QStringLiteral("empty"));
    screenResetSingletons();
}

// A file handed to the engine that the server has not answered yet is an
// engine task still enqueued: its button says it waits its turn and changes
// nothing; the file then arrives.
TEST_F(ScreenEngineFixture, AnEnqueuedEngineTaskIsWaitingItsTurn)
{
    const QByteArray body = dltest::randomBytes(64 * 1024);
    // Holding back the answer for 3 seconds keeps the task enqueued in the engine long enough to
    // press its button.
    service.scriptPrefix(QStringLiteral("GET"), QStringLiteral("/files/7-1"),
                         qvtest::ScriptedResponse::text(200, body, "application/octet-stream").withDelay(3000));
    ASSERT_TRUE(start(1, body.size(), QStringLiteral("Slow.mkv")));
    DownloadsScreenState state;
    QString id;
    // The second condition tells this state from the similar one where the file still waits in the
    // queue and has no engine task yet; both rows read "Queued".
    ASSERT_TRUE(qvtest::spinUntil([&] {
        id = idOfRow(state, QStringLiteral("Film 1"));
        return !id.isEmpty() && !DownloadQueue::isQueuedId(id)
            && screenRow(state, id).value("status").toString() == QStringLiteral("enqueued");
    }));
    EXPECT_EQ(screenRow(state, id).value("statusLabel").toString(), QStringLiteral("Queued"));
    // The engine's request is out (its answer held back): the task waits on it.
    ASSERT_TRUE(qvtest::spinUntil([&] { return service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-1")).size() == 1; }));
    screenRun(state.pauseResumeTask(id));
    EXPECT_EQ(AppSnackMessenger::instance()->message(), QStringLiteral("Waiting its turn"));
    EXPECT_EQ(AppSnackMessenger::instance()->detail(),
              QStringLiteral("This one starts as soon as a running download finishes."));
    // The task must still exist and must not be paused, and the request count of 1 shows that it
    // was not started a second time.
    ASSERT_TRUE(DesktopDownloadEngine::instance().record(id));
    EXPECT_NE(DesktopDownloadEngine::instance().record(id)->status, DownloadStatus::paused) << "nothing changed";
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-1")).size(), 1);
    ASSERT_TRUE(qvtest::spinUntil([&] { return screenRow(state, id).value("status").toString() == QStringLiteral("complete"); },
                                  20000));
    // The transfer that was waiting all along ends with the right bytes, so pressing the button
    // did not disturb it.
    EXPECT_EQ(dltest::readAll(root + QStringLiteral("/Slow.mkv")), body);
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-1")).size(), 1) << "fetched once";
    screenResetSingletons();
}

// Retry of a failed row whose queue item is gone: its stored link is tried
// once more; a 401, 403, 404 or 410 there gets one fresh claim for the file's
// key, then the file goes on by range; anything else, or a second refusal,
// stays failed.
TEST_F(ScreenEngineFixture, RetryPastALapsedLinkClaimsOnce)
{
    struct Case {
        const char *name;
        int onRetry;          // the stored link's answer on Retry (0: lapsed by the service)
        bool freshLinkWorks;  // the fresh claim's link serves the file
        int claims;
        DownloadStatus end;
    };
    qint64 message = 0;
    // `claims` includes the claim of the first start. So 2 means that Retry made one fresh claim,
    // and 1 that it made none.
    for (const Case &c : {Case{"lapsed link", 0, true, 2, DownloadStatus::complete},
                          Case{"refused again", 403, false, 2, DownloadStatus::failed},
                          Case{"gone for good", 410, false, 2, DownloadStatus::failed},
                          Case{"not a lapse", 400, false, 1, DownloadStatus::failed}}) {
        SCOPED_TRACE(c.name);
        ++message;
        // A new message number for each case gives it its own key, path, file name and title, so
        // the counts of one case do not mix with those of the next.
        const QString key = QStringLiteral("7:%1").arg(message);
        const QString files = QStringLiteral("/files/7-%1").arg(message);
        const QString name = QStringLiteral("Lapsed%1.mkv").arg(message);
        const QString title = QStringLiteral("Film %1").arg(message);
        // Looks the task up by file name, because Retry replaces it with one under a new id.
        const auto record = [&]() -> std::optional<DownloadRecord> {
            for (const DownloadRecord &r : DesktopDownloadEngine::instance().records()) {
                if (r.fileName == name)
                    return r;
            }
            return std::nullopt;
        };
        // The first transfer is refused for good: the queue item goes, the row stays failed.
        service.scriptPrefix(QStringLiteral("GET"), files, qvtest::ScriptedResponse::error(404));
        ASSERT_TRUE(start(message, 96 * 1024, name));
        DownloadsScreenState state;
        // Waiting for the empty queue matters: with the queue item still there, Retry would take
        // another way than the stored link.
        ASSERT_TRUE(qvtest::spinUntil([&] {
            const QString id = idOfRow(state, title);
            return !id.isEmpty() && screenRow(state, id).value("status").toString() == QStringLiteral("failed")
                && DownloadQueue::instance().active().isEmpty();
        }));
        ASSERT_EQ(qvtest::downloadClaims(service, key), 1);
        // Clears the 404 used for the first refusal, so that the answer chosen for this case is
        // the one Retry meets.
        service.clearScripts();
        // A lapse is played by the service itself, which accepts a fresh link afterwards. The
        // scripted errors repeat without end, so the fresh link is refused as well.
        if (c.onRetry == 0)
            qvtest::setDownloadMode(service, key, qvtest::DownloadMode::lapse);
        else
            service.scriptPrefix(QStringLiteral("GET"), files, qvtest::ScriptedResponse::error(c.onRetry).withTimes(-1));
        const QString failed = idOfRow(state, title);
        screenRun(state.pauseResumeTask(failed));
        // The requests are the first refused one, the stored link's, and one more if a fresh link
        // was claimed: 1 + 2 = 3 for a lapse, 1 + 1 = 2 for the 400.
        ASSERT_TRUE(qvtest::spinUntil([&] {
            const std::optional<DownloadRecord> r = record();
            return r && r->id != failed && r->status == c.end
                && service.requests(QStringLiteral("GET"), files).size() == 1 + c.claims;
        }, 20000));
        EXPECT_EQ(qvtest::downloadClaims(service, key), c.claims);
        if (c.freshLinkWorks) {
            EXPECT_EQ(DownloadFiles::sizeOf(root + u'/' + name), 96 * 1024);
            const auto gets = service.requests(QStringLiteral("GET"), files);
            EXPECT_TRUE(gets.last().query.queryItemValue(QStringLiteral("t")).endsWith(QStringLiteral("x2")))
                << "the last request used the fresh link";
        } else {
            EXPECT_FALSE(QFile::exists(root + u'/' + name));
        }
        // The row follows the task under its new id.
        ASSERT_TRUE(qvtest::spinUntil([&] {
            const QString id = idOfRow(state, title);
            return !id.isEmpty() && id != failed
                && screenRow(state, id).value("status").toString()
                       == (c.end == DownloadStatus::complete ? QStringLiteral("complete") : QStringLiteral("failed"));
        }));
        // Nothing more is claimed once it has settled.
        QCoreApplication::processEvents();
        // The same count as before: a claim still being sent after the failure would show up here.
        EXPECT_EQ(qvtest::downloadClaims(service, key), c.claims);
        service.clearScripts();
    }
    screenResetSingletons();
}

// The controls at their edges on the real engine: no lane, the wrong status,
// a cancelled file retried from zero, an enqueued task that cannot be paused,
// a mixed removal, forgetting ids no side store holds, retrying an unknown
// queue entry.
TEST_F(ScreenEngineFixture, ControlEdges)
{
    // 8 MB at 300 KB/s takes about 27 seconds, so the two running files stay running through the
    // checks in between.
    qvtest::setDownloadDefaultRate(service, 300 * 1024);
    DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
    // Goes through the whole list and keeps the last match, passing over cancelled records, so a
    // retried file is found under its new id.
    const auto idOf = [&](const QString &name) {
        QString id;
        for (const DownloadRecord &r : engine.records())
            id = r.fileName == name && r.status != DownloadStatus::canceled ? r.id : id;
        return id;
    };
    // A task that is gone reads as undefined, so waits can call this before the task exists.
    const auto status = [&](const QString &id) {
        const std::optional<DownloadRecord> r = engine.record(id);
        return r ? r->status : DownloadStatus::undefined;
    };
    start(1, 8 << 20, QStringLiteral("A.mkv"));
    start(2, 8 << 20, QStringLiteral("B.mkv"));
    // Waits for bytes of A on disk, not just for its status, so that the pause below really
    // interrupts a transfer.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        return status(idOf(QStringLiteral("A.mkv"))) == DownloadStatus::running
            && status(idOf(QStringLiteral("B.mkv"))) == DownloadStatus::running
            && DownloadFiles::sizeOf(DesktopDownloadEngine::partFile(root, QStringLiteral("A.mkv"))) > 0;
    }));
    const QString a = idOf(QStringLiteral("A.mkv"));
    const QString b = idOf(QStringLiteral("B.mkv"));
    // Frees one of the two lanes, which C then takes. From here on B and C run while A is paused.
    screenRun(DownloadManager::pause(a));
    start(3, 8 << 20, QStringLiteral("C.mkv"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return status(idOf(QStringLiteral("C.mkv"))) == DownloadStatus::running; }));
    const QString c = idOf(QStringLiteral("C.mkv"));

    // Two transfers run: resume and retry answer none and change nothing.
    EXPECT_FALSE(DownloadManager::hasFreeLane());
    // Kept to show that the refused resume does not reset the progress.
    const int percent = engine.record(a)->progress;
    auto resuming = DownloadManager::resume(a);
    // An empty answer is how the manager reports that nothing was started; the next two lines show
    // that the task is as before.
    EXPECT_FALSE(screenAwait(resuming));
    EXPECT_EQ(status(a), DownloadStatus::paused);
    EXPECT_EQ(engine.record(a)->progress, percent);
    // The wrong status: a running task neither resumes nor retries; a paused one does not retry.
    auto resumeRunning = engine.resume(b);
    EXPECT_FALSE(screenAwait(resumeRunning));
    auto retryRunning = engine.retry(b);
    EXPECT_FALSE(screenAwait(retryRunning));
    auto retryPaused = engine.retry(a);
    EXPECT_FALSE(screenAwait(retryPaused));
    // After three refused calls B must still be the running transfer it was.
    EXPECT_EQ(status(b), DownloadStatus::running);

    // Cancelled: its partial file goes; a file the server has not answered yet stays enqueued when paused.
    screenRun(engine.cancel(c));
    EXPECT_EQ(status(c), DownloadStatus::canceled);
    EXPECT_FALSE(QFile::exists(DesktopDownloadEngine::partFile(root, QStringLiteral("C.mkv"))));
    const QByteArray slow = dltest::randomBytes(32 * 1024);
    // D's answer is held back for 2 seconds. Cancelling C has freed a lane, so D reaches the
    // engine and stays enqueued there.
    service.scriptPrefix(QStringLiteral("GET"), QStringLiteral("/files/7-4"),
                         qvtest::ScriptedResponse::text(200, slow, "application/octet-stream").withDelay(2000));
    start(4, slow.size(), QStringLiteral("D.mkv"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return status(idOf(QStringLiteral("D.mkv"))) == DownloadStatus::enqueued; }));
    const QString d = idOf(QStringLiteral("D.mkv"));
    screenRun(engine.pause(d));
    EXPECT_EQ(status(d), DownloadStatus::enqueued) << "an enqueued task is not paused";
    // The pause had no lasting effect: D goes on to finish, which also frees its lane for the
    // retry of C.
    ASSERT_TRUE(qvtest::spinUntil([&] { return status(d) == DownloadStatus::complete; }, 20000));

    // Retry of the cancelled file: a new task at the end of the list, at 0 %, fetched from the start.
    auto retrying = DownloadManager::retry(c);
    const std::optional<QString> c2 = screenAwait(retrying);
    ASSERT_TRUE(c2);
    // The prefix is that of an engine task. A retry that had gone through the queue would have a
    // queue id instead.
    EXPECT_TRUE(c2->startsWith(QStringLiteral("dt_")));
    EXPECT_EQ(engine.records().last().id, *c2);
    // The new task takes the place of the cancelled one, so the same file is not listed twice.
    EXPECT_FALSE(engine.record(c));
    ASSERT_TRUE(qvtest::spinUntil([&] { return service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-3")).size() == 2; }));
    // The cancel deleted the partial file, so there is nothing to go on from and the request must
    // not ask for a range.
    EXPECT_TRUE(service.requests(QStringLiteral("GET"), QStringLiteral("/files/7-3")).last().header("range").isEmpty());

    // A queued entry, a running task and a paused one removed together.
    const std::optional<QString> queued = start(5, 8 << 20, QStringLiteral("E.mkv"));
    // B and the retried C hold both lanes, so E stays in the queue. That gives the three kinds the
    // mixed removal needs.
    ASSERT_TRUE(queued && DownloadQueue::isQueuedId(*queued));
    screenRun(DownloadManager::removeAll({*queued, b, a}));
    EXPECT_TRUE(DownloadQueue::instance().pending().isEmpty());
    EXPECT_FALSE(engine.record(a));
    EXPECT_FALSE(engine.record(b));
    // Looks for the final and the partial name of both files, since a running and a paused task
    // may leave either behind.
    for (const char *name : {"A.mkv", "A.mkv.part", "B.mkv", "B.mkv.part"})
        EXPECT_FALSE(QFile::exists(root + u'/' + QString::fromLatin1(name))) << name;

    // Forgetting ids no side store holds writes nothing; an unknown queue entry changes no list.
    const QString sizesKey = QString::fromLatin1(DownloadManager::kSizesKey);
    const QString sizesBefore = AppStorage::prefs()->value(sizesKey).toString();
    // The leading space does not change the JSON, but writing the map again would drop it. Finding
    // it afterwards proves that the store was not written.
    AppStorage::prefs()->setValue(sizesKey, QStringLiteral(" ") + sizesBefore);
    DownloadManager::forget({QStringLiteral("dt_0_0"), QStringLiteral("q_nobody")});
    EXPECT_EQ(AppStorage::prefs()->value(sizesKey).toString(), QStringLiteral(" ") + sizesBefore)
        << "not even re-encoded";
    const auto lists = [] {
        // The sizes of the three queue lists as one value, so that before and after can be
        // compared in one check.
        return std::tuple{DownloadQueue::instance().pending().size(), DownloadQueue::instance().failed().size(),
                          DownloadQueue::instance().active().size()};
    };
    const auto before = lists();
    screenRun(DownloadManager::retryQueued(QStringLiteral("q_nobody")));
    EXPECT_EQ(lists(), before);
    screenResetSingletons();
}

// The count at its edges: a failed queue entry and a finished file count 0;
// paused files are counted without re-polling until a badge listens; then
// every 3 s until the last unfinished file is done.
TEST_F(ScreenEngineFixture, CountEdges)
{
    // The re-poll is due 3 seconds later on this clock, so the test can reach it without waiting.
    ScopedVirtualClock clock;
    QueuedDownload failedEntry;
    failedEntry.id = QStringLiteral("q_1");
    failedEntry.channelId = 7;
    failedEntry.messageId = 1;
    failedEntry.fileName = QStringLiteral("Failed.mkv");
    failedEntry.createdAt = 1;
    // Stored directly under the queue's failed list, so that it is there before the queue is first
    // read.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadQueue::kFailedKey),
                                  QString::fromUtf8(QJsonDocument(QJsonArray{failedEntry.toJson()}).toJson()));
    QDir().mkpath(root);
    dltest::writeFile(root + QStringLiteral("/Done.mkv"), "x");
    const QByteArray bytes = dltest::randomBytes(4096);
    // Answers each path under /blob/ with the same bytes as often as asked, so a resumed task can
    // finish.
    service.scriptPrefix(QStringLiteral("GET"), QStringLiteral("/blob/"),
                         qvtest::ScriptedResponse::text(200, bytes, "application/octet-stream").withTimes(-1));
    // The number is used twice in the id, so n = 1 gives dt_1_1. The URL is replaced by one the
    // service answers, because the last of these tasks is resumed for real.
    const auto paused = [&](int n) {
        QJsonObject t = screenTask(QStringLiteral("dt_%1_%1").arg(n), root, QStringLiteral("P%1.mkv").arg(n), 6, 0, n);
        t.insert("url", service.origin() + QStringLiteral("/blob/%1").arg(n));
        return t;
    };
    screenStoreTasks({screenTask("dt_9_9", root, "Done.mkv", 3, 100, 9)});
    screenRun(DownloadCount::instance().refresh());
    // There is one failed queue entry and one finished file; neither is something the user still
    // waits for.
    EXPECT_EQ(DownloadCount::instance().count(), 0);
    EXPECT_FALSE(DownloadCount::instance().repollPending());

    // The engine has already read the first list, so it is reset before the three paused tasks are
    // stored.
    screenResetSingletons();
    screenStoreTasks({paused(1), paused(2), paused(3)});
    screenRun(DownloadCount::instance().refresh());
    EXPECT_EQ(DownloadCount::instance().count(), 3);
    EXPECT_FALSE(DownloadCount::instance().repollPending()) << "nobody listens";

    // A badge shows: it refreshes, and the count is polled every 3 s.
    QQmlEngine qml;
    registerQmlModule(qml);
    QQmlComponent component(&qml);
    // The URL places this piece of QML beside the module's own files, as if it were one of them.
    component.setData("import Quorvane\nDownloadCountBadge {}\n", QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/count_edges.qml")));
    std::unique_ptr<QObject> badge(component.create());
    ASSERT_TRUE(badge) << component.errorString().toStdString();
    // The badge's arrival alone starts the polling; the test does not call refresh() here.
    ASSERT_TRUE(qvtest::spinUntil([] { return DownloadCount::instance().repollPending(); }));
    EXPECT_TRUE(badge->property("visible").toBool());
    EXPECT_EQ(badge->property("label").toString(), QStringLiteral("3"));
    // Two go without the count being told; the next poll finds one.
    screenRun(DesktopDownloadEngine::instance().remove(QStringLiteral("dt_1_1"), true));
    screenRun(DesktopDownloadEngine::instance().remove(QStringLiteral("dt_2_2"), true));
    EXPECT_EQ(DownloadCount::instance().count(), 3);
    clock->advance(DownloadCount::kRepollMs);
    ASSERT_TRUE(qvtest::spinUntil([] { return DownloadCount::instance().count() == 1; }));
    // One unfinished file is left, so the polling must go on.
    EXPECT_TRUE(DownloadCount::instance().repollPending());
    // The last one finishes: 0, announced, and no further poll.
    int notified = 0;
    // The badge is the connection's context, so the connection ends when the badge is destroyed
    // below, before the local counter goes out of scope.
    QObject::connect(&DownloadCount::instance(), &DownloadCount::countChanged, badge.get(), [&] { ++notified; });
    auto resuming = DownloadManager::resume(QStringLiteral("dt_3_3"));
    ASSERT_TRUE(screenAwait(resuming));
    ASSERT_TRUE(qvtest::spinUntil([] { return DownloadCount::instance().count() == 0; }));
    // One change, from 1 to 0, must be announced once, although several events arrive while the
    // file finishes.
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(DownloadCount::instance().repollPending());
    EXPECT_FALSE(badge->property("visible").toBool());
    // The badge listens to the count, so it goes before the singletons are reset.
    badge.reset();
    screenResetSingletons();
}

// ---- the screen in the app's window

TEST_F(ScreenEngineFixture, Screenshots)
{
    // Poster pictures are fetched from this address. The fixture's TearDown clears only the site
    // variable, so this one is cleared at the end of the test.
    qputenv("QUORVANE_CDN", service.origin().toUtf8());
    QTemporaryDir files;
    dltest::writeFile(files.path() + QStringLiteral("/Old.Film.2004.mkv"), "x");
    dltest::writeFile(files.path() + QStringLiteral("/Poster.Film.mkv"), "x");
    for (int e = 1; e <= 2; ++e)
        dltest::writeFile(files.path() + QStringLiteral("/Done.S01E0%1.mkv").arg(e), "x");
    // Stored: a failed film, a paused film, a finished film with a poster and one
    // without, and a finished series of two.
    screenStoreTasks({screenTask("dt_1_0", files.path(), "Old.Film.2004.mkv", 3, 100, 1),
                      screenTask("dt_2_1", files.path(), "Poster.Film.mkv", 3, 100, 2),
                      screenTask("dt_3_2", files.path(), "Done.S01E01.mkv", 3, 100, 3),
                      screenTask("dt_4_3", files.path(), "Done.S01E02.mkv", 3, 100, 4),
                      screenTask("dt_5_4", files.path(), "Broken.Film.mkv", 4, 35, 5),
                      screenTask("dt_6_5", files.path(), "Paused.Film.mkv", 6, 42, 6)});
    DownloadMeta poster;
    poster.contentId = 901;
    poster.title = QStringLiteral("A Film With A Poster");
    poster.poster = service.origin() + QStringLiteral("/posters/901.jpg");
    // 1536 times 2^20 bytes is 1.5 GB. The sizes are written as shifts to give round labels in the
    // picture.
    poster.bytes = 1536LL << 20;
    DownloadMetaStore::remember(QStringLiteral("dt_2_1"), poster);
    DownloadMeta done = screenEpisodeMeta(902, QStringLiteral("S01E01"), 700LL << 20);
    done.title = QStringLiteral("A Finished Series");
    DownloadMetaStore::remember(QStringLiteral("dt_3_2"), done);
    done.episodeLabel = QStringLiteral("S01E02");
    DownloadMetaStore::remember(QStringLiteral("dt_4_3"), done);
    DownloadMeta paused;
    paused.contentId = 903;
    paused.title = QStringLiteral("Paused Film");
    paused.bytes = 2LL << 30;
    DownloadMetaStore::remember(QStringLiteral("dt_6_5"), paused);

    // The image cache is installed on the QML engine while the window is being set up, so that the
    // poster goes through it.
    qvtest::ShellWindow w(1180, 1000, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    w.state()->go(QStringLiteral("downloads"));
    w.settle(100);
    // Two running episodes at a slow rate, and a third waiting its turn.
    qvtest::setDownloadDefaultRate(service, 300 * 1024);
    // 40 MB at 300 KB/s takes over two minutes, so these rows are still running in the pictures
    // that follow.
    start(1, 40 << 20, QStringLiteral("Series.S01E01.1080p.mkv"), QStringLiteral("S01E01"));
    start(2, 40 << 20, QStringLiteral("Series.S01E02.1080p.mkv"), QStringLiteral("S01E02"));
    start(3, 40 << 20, QStringLiteral("Series.S01E03.1080p.mkv"), QStringLiteral("S01E03"));
    QQuickItem *screen = w.visibleItem(QStringLiteral("downloadsScreen"));
    ASSERT_TRUE(screen);
    auto *state = screen->findChild<DownloadsScreenState *>();
    ASSERT_TRUE(state);
    // Two rows have a time left, those of the two lanes. The third file waits in the queue without
    // a speed.
    ASSERT_TRUE(w.waitFor([&] {
        int timed = 0;
        for (const auto &e : state->rowsModel()->entries())
            timed += e.values.value("etaLabel").toString().isEmpty() ? 0 : 1;
        return timed == 2;
    }, 20000));
    w.settle(300);
    w.screenshot(QStringLiteral("downloads_screen_rows"));

    // The series folded by the user, then selecting.
    state->toggleFold(QStringLiteral("group:300"));
    // The two toggles work in opposite directions: the running series starts open and gets folded,
    // while the finished one starts folded and gets opened.
    state->toggleFold(QStringLiteral("group:902"));
    w.settle(300);
    w.screenshot(QStringLiteral("downloads_screen_folds"));
    state->toggleTask(QStringLiteral("dt_2_1"));
    state->toggleGroupSelection(QStringLiteral("group:902"));
    w.settle(300);
    // The film with the poster and the two episodes of the finished series.
    EXPECT_EQ(w.visibleItem(QStringLiteral("downloadsTitle"))->property("text").toString(), QStringLiteral("3 selected"));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("deleteSelected")));
    w.screenshot(QStringLiteral("downloads_screen_selecting"));
    // The poster keeps to its box's rounded corners on the selected card too.
    const auto posterCorners = [&] {
        // Looks for the first thumbnail that is shown, since items of hidden thumbnails are found
        // as well.
        for (QQuickItem *corners : w.findAll(QStringLiteral("thumbnailCorners"))) {
            if (!corners->isVisible())
                continue;
            // The card as drawn just left of the thumbnail.
            QQuickItem *box = corners->parentItem();
            const QImage shot = w.window.grabWindow();
            // Three pixels left of the box at half its height lies the card itself. The factor
            // turns window coordinates into pixels of the grabbed image on scaled displays.
            const QPoint beside = (box->mapToScene(QPointF(-3, box->height() / 2)) * shot.devicePixelRatio()).toPoint();
            // The colour is read from the picture and not fixed, because a selected card has
            // another background than a plain one.
            return qvtest::cornerFaults(w.window, box, QColor(shot.pixel(beside)));
        }
        // A text that is not empty, so the comparison with "" fails when no poster is shown,
        // instead of passing with nothing checked.
        return QStringLiteral("no poster shown");
    };
    EXPECT_EQ(posterCorners().toStdString(), "");
    state->clearSelection();
    w.settle(300);
    // The same check on the card without selection, where the colour behind the corners is
    // different.
    EXPECT_EQ(posterCorners().toStdString(), "");
    ASSERT_TRUE(w.click(QStringLiteral("downloadsMore")));
    w.settle(500);
    w.screenshot(QStringLiteral("downloads_screen_menu"));
    // Closes the menu, so that it is not left open when the window is taken down.
    w.key(Qt::Key_Escape);
    w.settle(300);
    qunsetenv("QUORVANE_CDN");
    screenResetSingletons();
}

// Series 204's download-tree episodes are clips served at the data's own
// slow rate: started from their listing, their rows are caught moving with
// speed and time left; once finished, Play on an episode's row opens the
// real player (libmpv) on the file with the run of finished episodes, the
// same run Continue watching builds.
TEST_F(ScreenEngineFixture, SeriesClipsMoveThenAFinishedEpisodePlaysInThePlayer)
{
    // The player needs real video files. Without them the test is skipped and not failed.
    if (!playertest::haveMedia())
        GTEST_SKIP() << "test media missing";
    // Qt takes the graphics API when a window's scene graph starts, so it is chosen before the
    // window is created.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    PlayerScreenState::setPlayerOptionsForTest(playertest::viewTestOptions());
    auto listing = PremiumDownloadApi::node(QStringLiteral("204-s1"), 204);
    const PremiumListing season = screenAwait(listing);
    ASSERT_EQ(season.files.size(), 3);
    // The listing must give the true size, because the rows compute their percent and time left
    // from it.
    EXPECT_EQ(season.files[0].sizeBytes, QFileInfo(playertest::media("clip-360.mp4")).size()) << "listed at the clip's size";

    qvtest::ShellWindow w(1180, 800);
    DownloadsScreenState *state = openScreen(w);
    ASSERT_TRUE(state);
    // The first and the third episode, which fill both lanes and leave a gap, so the run cannot
    // simply follow the episode numbers.
    for (int i : {0, 2}) {
        const PremiumNodeFile &f = season.files[i];
        DownloadRequest r;
        r.channelId = f.channelId;
        r.messageId = f.messageId;
        r.fileName = f.name;
        r.expectedBytes = f.sizeBytes;
        r.contentId = 204;
        r.title = QStringLiteral("Cold Harbour");
        r.isSeries = true;
        r.episodeLabel = QStringLiteral("S01E0%1").arg(i + 1);
        r.seasonLabel = QStringLiteral("Season 1");
        auto starting = DownloadManager::start(r);
        ASSERT_TRUE(screenAwait(starting).id);
    }
    // Counts file rows with the given status whose given value is not empty. Headers are left out,
    // as they carry values of their own.
    const auto rowsWith = [&](const char *status, const char *value) {
        int n = 0;
        for (const auto &e : state->rowsModel()->entries()) {
            n += e.kind != QStringLiteral("header") && e.values.value("status").toString() == QLatin1String(status)
                         && !e.values.value(value).toString().isEmpty()
                     ? 1
                     : 0;
        }
        return n;
    };
    ASSERT_TRUE(w.waitFor([&] { return rowsWith("running", "etaLabel") == 2 && rowsWith("running", "speedLabel") == 2; },
                          20000));
    w.settle(200);
    // Each bar came from its unknown stretch (0 %): the fill now starts at
    // the bar's left and ends inside it. The bars are those of the list's
    // rows now: a row kept aside for reuse may still hold an earlier one.
    QQuickItem *list = w.visibleItem(QStringLiteral("downloadsList"));
    ASSERT_TRUE(list);
    int fills = 0;
    // A copy of the rows, so that an index means the same row throughout the loop.
    const QList<ValueRowsModel::Entry> entries = state->rowsModel()->entries();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == QStringLiteral("header") || entries[i].values.value("status").toString() != u"running")
            continue;
        QQuickItem *delegate = nullptr;
        // The list's C++ class is not public in Qt, so its itemAtIndex is called by name. It gives
        // null for a row that has no item, which the next check catches.
        ASSERT_TRUE(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, i)));
        ASSERT_TRUE(delegate) << i;
        for (QQuickItem *fill : delegate->findChildren<QQuickItem *>(QStringLiteral("downloadProgressFill"))) {
            ++fills;
            EXPECT_EQ(fill->x(), 0);
            // Half a pixel of room for rounding in the layout.
            EXPECT_LE(fill->x() + fill->width(), fill->parentItem()->width() + 0.5);
        }
    }
    // Both running rows were really looked at; with no bar found, the loop would have passed
    // without checking anything.
    EXPECT_EQ(fills, 2);
    w.screenshot(QStringLiteral("downloads_screen_series_clips_running"));
    ASSERT_TRUE(w.waitFor([&] { return rowsWith("complete", "sizeLabel") == 2; }, 60000));
    EXPECT_TRUE(screenRow(*state, QStringLiteral("group:204")).value("line").toString().startsWith(QStringLiteral("2 episodes")));

    // Play on the third episode's row.
    QString third;
    for (const auto &e : state->rowsModel()->entries()) {
        // The screen's own mark identifies the third episode, since its task id is not known here.
        if (e.values.value("episodeMark").toString() == QStringLiteral("E03"))
            third = e.key;
    }
    ASSERT_FALSE(third.isEmpty());
    QQuickItem *play = nullptr;
    ASSERT_TRUE(w.waitFor([&] {
        for (QQuickItem *row : w.findAll(QStringLiteral("downloadTaskRow"))) {
            // The action must be visible as well, because a row can hold actions that its present
            // status hides.
            if (row->isVisible() && row->property("row").toMap().value("id").toString() == third) {
                for (QQuickItem *action : row->findChildren<QQuickItem *>(QStringLiteral("playAction")))
                    play = action->isVisible() ? action : play;
            }
        }
        return play != nullptr;
    }));
    const QPointF centre = play->mapToScene(QPointF(play->width() / 2, play->height() / 2));
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, centre.toPoint());
    PlayerScreenState *player = nullptr;
    // The player's page appears after the click has been handled, and its state a little later, so
    // both are waited for together.
    ASSERT_TRUE(w.waitFor([&] {
        QQuickItem *page = w.find(QStringLiteral("playerScreen"));
        player = page ? page->property("screenState").value<PlayerScreenState *>() : nullptr;
        return player != nullptr;
    }));
    // A position past half a second shows that the file really plays; being marked as playing
    // could come earlier.
    ASSERT_TRUE(w.waitFor([&] { return player->player()->isPlaying() && player->player()->position() > 0.5; }, 20000));
    EXPECT_TRUE(player->error().isEmpty());
    ASSERT_TRUE(player->localRun());
    QStringList labels;
    for (const LocalEpisode &e : player->localRun()->episodes)
        labels << e.label;
    EXPECT_EQ(labels, (QStringList{"S01E01", "S01E03"}));
    // Two finished episodes, S01E01 and S01E03, so the third episode has index 1.
    EXPECT_EQ(player->localRun()->index, 1);
    // The run's path leads to a file of the listed size, which ties the player to the download and
    // not to some other copy.
    EXPECT_EQ(QFileInfo(player->localRun()->episodes[1].path).size(), season.files[2].sizeBytes);
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim")), 0)
        << "a downloaded file plays without a stream";
    w.screenshot(QStringLiteral("downloads_screen_played_episode"));
    // Continue watching asks for the same episode and gets the same run.
    auto lookup = finishedLocalCopy(204, 3, QStringLiteral("S01E03"), QStringLiteral("local:S01"));
    const std::optional<LocalCopy> copy = screenAwait(lookup);
    ASSERT_TRUE(copy && copy->run);
    EXPECT_EQ(copy->run->index, player->localRun()->index);
    EXPECT_EQ(copy->run->episodes.size(), player->localRun()->episodes.size());
    EXPECT_EQ(copy->path, player->localRun()->episodes[1].path);
    player->close();
    // The header below lies under the player's page, so the click has to wait until that page is
    // gone.
    ASSERT_TRUE(w.waitFor([&] { return w.find(QStringLiteral("playerScreen")) == nullptr; }));
    // A tap on the series header folds it: the header reaches the screen too.
    ASSERT_EQ(state->rowsModel()->count(), 3);
    QQuickItem *header = w.visibleItem(QStringLiteral("downloadGroupHeader"));
    ASSERT_TRUE(header);
    QTest::mouseClick(&w.window, Qt::LeftButton, {},
                      header->mapToScene(QPointF(header->width() / 2, header->height() / 2)).toPoint());
    // From the header and its two episodes to the header alone.
    ASSERT_TRUE(w.waitFor([&] { return state->rowsModel()->count() == 1; }));
    // The options are shared by later players in this process, so they are put back.
    PlayerScreenState::setPlayerOptionsForTest({});
    screenResetSingletons();
}

// A user pauses a film mid-transfer with its row's own button and resumes it
// with the same button: the row shows paused, the partial file keeps the
// first bytes the service sent, and the resumed transfer asks only for the
// rest and ends byte-identical to the served file.
TEST_F(ScreenEngineFixture, RowButtonsPauseThenResumeKeepTheBytes)
{
    // At 160 KB/s the 6 MB file takes about 38 seconds, which leaves time to press Pause in the
    // middle.
    qvtest::setDownloadDefaultRate(service, 160 * 1024);
    qvtest::ShellWindow w(1180, 700);
    DownloadsScreenState *state = openScreen(w);
    ASSERT_TRUE(state);
    const qint64 size = 6 << 20;
    ASSERT_TRUE(start(1, size, QStringLiteral("Trickle.mkv")));
    const QString title = QStringLiteral("Film 1");
    const QString part = DesktopDownloadEngine::partFile(root, QStringLiteral("Trickle.mkv"));
    const QString files = QStringLiteral("/files/7-1");
    // The row's Pause/Resume button as drawn, found by the row's title.
    const auto rowButton = [&]() -> QQuickItem * {
        // Searched anew for each use, because the rows can change between presses and an item kept
        // from before may be gone.
        for (QQuickItem *row : w.findAll(QStringLiteral("downloadTaskRow"))) {
            if (!row->isVisible() || row->property("row").toMap().value("title").toString() != title)
                continue;
            for (QQuickItem *b : row->findChildren<QQuickItem *>(QStringLiteral("pauseResumeAction")))
                if (b->isVisible())
                    return b;
        }
        return nullptr;
    };
    const auto press = [&](QQuickItem *button) {
        QTest::mouseClick(&w.window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    };
    // Goes by title each time, so it still works after the resume has given the task a new id.
    const auto rowStatus = [&] { return screenRow(*state, idOfRow(*state, title)).value("status").toString(); };

    // Mid-transfer: some bytes are in the partial file, far from all of them.
    ASSERT_TRUE(w.waitFor([&] {
        // Bytes must be on disk before the pause, or there would be nothing to resume from.
        return rowStatus() == QStringLiteral("running") && DownloadFiles::sizeOf(part) > 0 && rowButton();
    }, 20000));
    const QString first = idOfRow(*state, title);
    EXPECT_EQ(rowButton()->property("label").toString(), QStringLiteral("Pause download"));
    press(rowButton());
    // The engine, the row and the button's label change one after another, so the test waits until
    // all three agree.
    ASSERT_TRUE(w.waitFor([&] {
        const std::optional<DownloadRecord> r = DesktopDownloadEngine::instance().record(first);
        return r && r->status == DownloadStatus::paused && rowStatus() == QStringLiteral("paused") && rowButton()
            && rowButton()->property("label").toString() == QStringLiteral("Resume download");
    }));
    // Whatever arrived before the pause is on disk once the disk work settles.
    auto settling = DiskWorker::instance().settled();
    dltest::finish(settling);
    EXPECT_TRUE(screenRow(*state, first).value("statusLabel").toString().startsWith(QStringLiteral("Paused · ")));
    EXPECT_EQ(screenRow(*state, first).value("speedLabel").toString(), QString());
    // Measured after the disk work has settled. Taken earlier, it could be smaller than the amount
    // the resume will ask to skip.
    const qint64 kept = DownloadFiles::sizeOf(part);
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, size) << "paused mid-transfer";
    const QString servedPath = qvtest::downloadFilePath(service, QStringLiteral("7:1"));
    const QByteArray served = dltest::readAll(servedPath);
    ASSERT_EQ(served.size(), size);
    // Compares the bytes themselves, since a partial file of the right length could still hold
    // wrong data.
    EXPECT_EQ(dltest::readAll(part), served.left(kept)) << "the partial file holds the file's first bytes";
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Trickle.mkv")));
    // One request up to now, which makes the second one below the resume.
    ASSERT_EQ(service.requests(QStringLiteral("GET"), files).size(), 1);
    w.screenshot(QStringLiteral("downloads_screen_paused_by_its_button"));

    // Resume, now at full speed: the rest is asked for by range.
    qvtest::setDownloadDefaultRate(service, 0);
    // The same button as before, now labelled Resume.
    press(rowButton());
    ASSERT_TRUE(w.waitFor([&] { return rowStatus() == QStringLiteral("complete"); }, 30000));
    const QString resumed = idOfRow(*state, title);
    EXPECT_NE(resumed, first);
    const auto gets = service.requests(QStringLiteral("GET"), files);
    ASSERT_EQ(gets.size(), 2);
    // The range starts at the byte after the kept ones and is open at the end. With 1000 bytes
    // kept it would be "bytes=1000-".
    EXPECT_EQ(gets.last().header("range"), "bytes=" + QByteArray::number(kept) + "-")
        << "the kept bytes are not fetched again";
    const QString done = root + QStringLiteral("/Trickle.mkv");
    EXPECT_EQ(DownloadFiles::sizeOf(done), size);
    // The hash covers the seam between the two transfers: a byte lost or written twice there would
    // change it.
    EXPECT_EQ(dltest::fileSha256(done), dltest::fileSha256(servedPath));
    EXPECT_FALSE(QFile::exists(part));
    w.screenshot(QStringLiteral("downloads_screen_resumed_by_its_button"));
    screenResetSingletons();
}

// The same empty screen appears in two places: as a tab without a way back, and as a page with a
// button to browse titles.
TEST(DownloadsScreenshots, EmptyInTheTabAndAsAPage)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    qvtest::ShellWindow w(1000, 700);
    w.state()->go(QStringLiteral("downloads"));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadsEmpty")) != nullptr; }));
    w.settle(300);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("browseTitles"))) << "a tab cannot go back";
    w.screenshot(QStringLiteral("downloads_screen_empty_tab"));
    // The loading and failed views. Nothing here makes the list's load fail
    // or stay loading for a frame (it reads the engine and its stores in
    // memory), so for these two pictures only the views are brought forward
    // by hand over the empty one; the texts are the screen's own.
    QQuickItem *empty = w.visibleItem(QStringLiteral("downloadsEmpty"));
    for (const char *name : {"downloadsLoading", "downloadsFailed"}) {
        QQuickItem *view = w.find(QString::fromLatin1(name));
        ASSERT_TRUE(view) << name;
        // Checked before the opacity is changed by hand, so it tells what the screen itself does.
        EXPECT_FALSE(view->isVisible()) << name << " stays hidden once the list has answered";
        empty->setOpacity(0);
        view->setOpacity(1);
        w.settle(400);
        // Nine letters are cut off, the length of "downloads", so "downloadsLoading" ends up as
        // "loading" in the picture's name.
        w.screenshot(QStringLiteral("downloads_screen_") + QString::fromLatin1(name).mid(9).toLower());
        view->setOpacity(0);
    }
    // The opacities were set by hand, so the empty view is brought back before the test goes on.
    empty->setOpacity(1);
    // Another tab: the Downloads tab's screen stays mounted but no longer counts as open.
    w.state()->go(QStringLiteral("home"));
    w.settle(300);
    EXPECT_EQ(DownloadsScreenCount::open(), 0);
    // Opens the screen as a page above the tabs. The button that was missing in the tab is what
    // shows that this is the page.
    openDownloadsOnRoot();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("browseTitles")) != nullptr; }));
    w.settle(400);
    w.screenshot(QStringLiteral("downloads_screen_empty_page"));
    screenResetSingletons();
}

// ---- show in folder

namespace {

// Plays the desktop's file manager. The class info gives the interface name under which Qt exports
// the slot, and the class being declared in a source file is why the moc output is included at the
// end.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // The URIs received so far, which the test compares with the file it asked to show.
    QStringList shown;
public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown += uris; }
};

} // namespace

TEST(DownloadReveal, FileManagerOverTheBusElseTheFolder)
{
    // A bus of its own keeps the test away from the user's desktop, where a real file manager
    // could answer.
    qvtest::PrivateSessionBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon here";
    QList<QUrl> opened;
    // Records the URL and reports success, so that no real window opens.
    setUrlOpener([&](const QUrl &url) { opened << url; return true; });
    // Without a file manager on the bus: the folder opens.
    revealDownload(QStringLiteral("/tmp/some dir/A film.mkv"));
    // The answer from the bus comes back later, so the folder opens some time after the call has
    // returned.
    ASSERT_TRUE(qvtest::spinUntil([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QStringLiteral("/tmp/some dir")));

    FakeFileManager fm;
    QDBusConnection c = bus.connection();
    // The object is registered before the service name, so a caller that finds the name also finds
    // the object behind it.
    ASSERT_TRUE(c.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fm, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(c.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    opened.clear();
    revealDownload(QStringLiteral("/tmp/some dir/A film.mkv"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !fm.shown.isEmpty(); }, 10000));
    // The file manager is given the file itself as a URI, with its spaces as %20, while the
    // fallback opens the folder around it.
    EXPECT_EQ(fm.shown, QStringList{QStringLiteral("file:///tmp/some%20dir/A%20film.mkv")});
    // Gives a wrong second step, opening the folder as well, a chance to show before the list is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    // The opener refers to the local list, so it is taken out before the list is gone.
    setUrlOpener({});
}

TEST(DownloadReveal, WithoutABusOpensTheFolder)
{
    // An address with no bus behind it, so the connection itself fails. That is a different way
    // into the fallback than a bus without a file manager.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-no-bus");
    QList<QUrl> opened;
    setUrlOpener([&](const QUrl &url) { opened << url; return true; });
    revealDownload(QStringLiteral("/srv/films/B.mkv"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !opened.isEmpty(); }, 10000));
    // Neither the folder nor the file exists here; opening goes by the path alone.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/films"))});
    opened.clear();
    revealDownload(QStringLiteral("relative/B.mkv"));
    // Nothing is expected to happen, so there is no event to wait for. Running the pending events
    // once is what would bring out a wrong call.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty()) << "a relative path shows nothing";
    setUrlOpener({});
}

#include "downloads_screen_test.moc"
