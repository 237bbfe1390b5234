#include "download_test_support.h"

#include "api_client.h"
#include "app_snack_bar.h"
#include "app_storage.h"
#include "desktop_download_engine.h"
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
#include "test_service.h"
#include "url_opener.h"
#include "virtual_clock.h"

#include "../../core/api/private_session_bus.h"
#include "../shell/shell_test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <gtest/gtest.h>

using namespace qv;

namespace {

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
    AppStorage::prefs()->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey),
                                  QString::fromUtf8(QJsonDocument(tasks).toJson(QJsonDocument::Compact)));
}

// status: 3 complete, 4 failed, 5 canceled, 6 paused.
QJsonObject screenTask(const QString &id, const QString &dir, const QString &name, int status, int progress, qint64 t)
{
    return QJsonObject{{"id", id}, {"url", "http://127.0.0.1:9/x"}, {"dir", dir}, {"name", name},
                       {"status", status}, {"progress", progress}, {"t", double(t)}};
}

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
    for (const auto &e : state.rowsModel()->entries()) {
        if (e.key == key)
            return e.values;
    }
    return {};
}

QStringList screenRowKeys(const DownloadsScreenState &state)
{
    QStringList keys;
    for (const auto &e : state.rowsModel()->entries())
        keys << e.key;
    return keys;
}

template <typename T>
T screenAwait(QCoro::Task<T> &task)
{
    return dltest::finish(task);
}

void screenRun(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace

TEST(DownloadRowLabels, Table)
{
    using S = DownloadStatus;
    struct StatusCase { S status; int percent; const char *label; };
    for (const StatusCase &c : {StatusCase{S::running, 42, "42%"}, {S::paused, 42, "Paused · 42%"}, {S::complete, 100, ""},
                                {S::failed, 10, "Failed"}, {S::canceled, 0, "Cancelled"}, {S::enqueued, 0, "Queued"},
                                {S::undefined, 0, "Queued"}})
        EXPECT_EQ(DownloadsScreenState::statusLabel(c.status, c.percent), QString::fromUtf8(c.label)) << c.label;

    // Size: nothing without an expected size; the whole size when complete; else done of total.
    EXPECT_FALSE(DownloadsScreenState::sizeLabel(S::running, std::nullopt, 100, 42));
    EXPECT_FALSE(DownloadsScreenState::sizeLabel(S::running, 0, 100, 42));
    EXPECT_EQ(DownloadsScreenState::sizeLabel(S::complete, 2048, std::nullopt, 100), QStringLiteral("2.0 KB"));
    EXPECT_EQ(DownloadsScreenState::sizeLabel(S::running, 2048, 1024, 10), QStringLiteral("1.0 KB of 2.0 KB"));
    EXPECT_EQ(DownloadsScreenState::sizeLabel(S::paused, 2048, std::nullopt, 25), QStringLiteral("512 B of 2.0 KB"));

    // Speed only while running with a speed above 0.
    EXPECT_EQ(DownloadsScreenState::speedLabel(S::running, 1536.4), QStringLiteral("1.5 KB/s"));
    EXPECT_FALSE(DownloadsScreenState::speedLabel(S::paused, 1536.0));
    EXPECT_FALSE(DownloadsScreenState::speedLabel(S::running, 0.0));
    EXPECT_FALSE(DownloadsScreenState::speedLabel(S::running, std::nullopt));

    // Time left from remaining bytes over speed (speed 1 byte/s: remaining seconds).
    struct EtaCase { qint64 remaining; const char *label; };
    for (const EtaCase &c : {EtaCase{59, "59s left"}, {90, "2 min left"}, {5400, "1.5 hr left"}, {43200, "12 hr left"},
                             {3599, "60 min left"}, {36000, "10 hr left"}}) {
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
    EXPECT_EQ(downloadEpisodeOrder(QStringLiteral("S1E112")), (std::pair{1, 112}));
    EXPECT_FALSE(downloadEpisodeOrder(QStringLiteral("Extras")));
    EXPECT_FALSE(downloadEpisodeOrder(QStringLiteral("s01e01")));
}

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
    state.sampleBytes(id, 3000);
    ASSERT_TRUE(state.speedOf(id));
    EXPECT_DOUBLE_EQ(*state.speedOf(id), 2000.0) << "1000 bytes in 0.5 s";
    clock->advance(1000);
    state.sampleBytes(id, 3000);
    EXPECT_DOUBLE_EQ(*state.speedOf(id), 2000.0) << "no growth keeps the speed";
    clock->advance(1000);
    state.sampleBytes(id, 7000);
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
    DownloadMetaStore::remember(QStringLiteral("dt_1_0"), screenEpisodeMeta(5, QStringLiteral("S01E01"), 300));
    DownloadMetaStore::remember(QStringLiteral("dt_2_1"), screenEpisodeMeta(5, QStringLiteral("S01E02"), 200));
    DownloadMetaStore::remember(QStringLiteral("dt_3_2"), screenEpisodeMeta(5, QStringLiteral("S01E03"), 100));
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    ASSERT_EQ(state.groups().size(), 2);
    const DownloadGroup &series = state.groups()[1];
    ASSERT_EQ(series.tasks.size(), 3);
    // Weighted: 300 done + 200 × 50 % + 100 × 10 % of 600. Unmeasured tasks count what their rows show.
    EXPECT_EQ(state.groupProgress(series), 68);
    EXPECT_EQ(screenRow(state, QStringLiteral("group:5")).value("percentLabel").toString(), QStringLiteral(" · 68%"));
    EXPECT_EQ(screenRow(state, QStringLiteral("group:5")).value("line").toString(), QStringLiteral("3 episodes · 600 B"));
    EXPECT_EQ(screenRowKeys(state), (QStringList{"dt_4_3", "group:5", "dt_1_0", "dt_2_1", "dt_3_2"}))
        << "newest first; an unfinished series opens with its episodes in order";
    const QVariantMap paused = screenRow(state, QStringLiteral("dt_2_1"));
    EXPECT_EQ(paused.value("statusLabel").toString(), QStringLiteral("Paused · 50%"));
    EXPECT_EQ(paused.value("sizeLabel").toString(), QStringLiteral("100 B of 200 B"));
    EXPECT_EQ(paused.value("episodeMark").toString(), QStringLiteral("E02"));
    EXPECT_EQ(paused.value("speedLabel").toString(), QString());
    EXPECT_EQ(screenRow(state, QStringLiteral("dt_4_3")).value("title").toString(), QStringLiteral("Film"))
        << "a file without metadata is titled from its name";
    // Mean when a size is missing: (100 + 50 + 10) / 3.
    DownloadMetaStore::remember(QStringLiteral("dt_3_2"), screenEpisodeMeta(5, QStringLiteral("S01E03"), std::nullopt));
    state.retryLoad();
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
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
    state.setActive(false);
    EXPECT_EQ(DownloadsScreenCount::open(), 0) << "a screen kept in a hidden tab lets toasts through";
    EXPECT_FALSE(state.polling());
    state.setActive(true);
    EXPECT_EQ(DownloadsScreenCount::open(), 1);
    EXPECT_TRUE(state.polling());
    screenResetSingletons();
}

TEST(DownloadsScreenLive, SelectionFoldsAndMenu)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    QTemporaryDir dir;
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "Show.S01E01.mkv", 3, 100, 1),
                      screenTask("dt_2_1", dir.path(), "Show.S01E02.mkv", 3, 100, 2),
                      screenTask("dt_3_2", dir.path(), "Film.mkv", 6, 30, 3)});
    DownloadMetaStore::remember(QStringLiteral("dt_1_0"), screenEpisodeMeta(5, QStringLiteral("S01E01"), 100));
    DownloadMetaStore::remember(QStringLiteral("dt_2_1"), screenEpisodeMeta(5, QStringLiteral("S01E02"), 100));
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    EXPECT_EQ(screenRowKeys(state), (QStringList{"dt_3_2", "group:5"})) << "first seen all finished: folded";
    EXPECT_EQ(screenRow(state, QStringLiteral("group:5")).value("percentLabel").toString(), QString());
    state.toggleFold(QStringLiteral("group:5"));
    EXPECT_EQ(screenRowKeys(state).size(), 4);
    EXPECT_EQ(state.title(), QStringLiteral("Downloads"));
    state.menuChoice(QStringLiteral("select"));
    EXPECT_EQ(state.selection(), QSet<QString>{QStringLiteral("dt_3_2")}) << "the newest";
    EXPECT_TRUE(screenRow(state, QStringLiteral("dt_1_0")).value("selecting").toBool());
    state.toggleGroupSelection(QStringLiteral("group:5"));
    EXPECT_EQ(state.title(), QStringLiteral("3 selected"));
    EXPECT_TRUE(screenRow(state, QStringLiteral("group:5")).value("allSelected").toBool());
    state.toggleGroupSelection(QStringLiteral("group:5"));
    EXPECT_EQ(state.selectedCount(), 1);
    state.menuChoice(QStringLiteral("selectAll"));
    EXPECT_EQ(state.selectedCount(), 3);
    state.clearSelection();
    EXPECT_FALSE(state.selecting());
    // A resumed task changes id: the selection drops the id no longer listed.
    state.toggleTask(QStringLiteral("dt_3_2"));
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "Show.S01E01.mkv", 3, 100, 1),
                      screenTask("dt_2_1", dir.path(), "Show.S01E02.mkv", 3, 100, 2),
                      screenTask("dt_9_2", dir.path(), "Film.mkv", 6, 30, 9)});
    DesktopDownloadEngine::resetForTest();
    screenRun(state.refresh());
    EXPECT_EQ(state.selectedCount(), 0);
    EXPECT_EQ(state.title(), QStringLiteral("Downloads"));
    screenResetSingletons();
}

TEST(DownloadsScreenLive, RemovalTouchesOnlyOurFiles)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    QTemporaryDir dir;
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
    screenStoreTasks({screenTask("dt_1_0", sub, "Taken.mkv", 4, 10, 1), screenTask("dt_2_1", sub, "Done.mkv", 3, 100, 2),
                      screenTask("dt_3_2", sub, "../outside.mkv", 3, 100, 3),
                      screenTask("dt_4_3", QStringLiteral("relative"), "Done.mkv", 3, 100, 4)});
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    EXPECT_FALSE(screenRow(state, QStringLiteral("dt_3_2")).value("canReveal").toBool());
    EXPECT_FALSE(screenRow(state, QStringLiteral("dt_4_3")).value("canReveal").toBool());
    EXPECT_TRUE(screenRow(state, QStringLiteral("dt_2_1")).value("canReveal").toBool());
    std::optional<PlayerOpenArgs> played;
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
    EXPECT_FALSE(QFile::exists(sub + QStringLiteral("/Taken.mkv.part")));
    EXPECT_EQ(dltest::readAll(outside), QByteArray("someone else's"));
    EXPECT_TRUE(QFile::exists(sub + QStringLiteral("/Done.mkv")));
    EXPECT_EQ(screenRowKeys(state), (QStringList{"dt_2_1"}));
    // "Delete selected" deletes a finished file; "Clear finished" keeps it.
    state.toggleTask(QStringLiteral("dt_2_1"));
    screenRun(state.deleteSelectedTask());
    EXPECT_FALSE(QFile::exists(sub + QStringLiteral("/Done.mkv")));
    EXPECT_EQ(state.state(), QStringLiteral("empty"));
    setPlayerOpenerForTest({});
    screenResetSingletons();
}

TEST(DownloadsScreenLive, CorruptSideStoreShowsRowsWithoutSizes)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    QTemporaryDir dir;
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "A.mkv", 6, 40, 1), screenTask("dt_2_1", dir.path(), "B.mkv", 6, 20, 2)});
    const QString bad = QStringLiteral("{\"dt_1_0\":1000,\"dt_2_1\":\"lots\"}");
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadManager::kSizesKey), bad);
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadManager::kPostersKey), QStringLiteral("[1,2]"));
    EXPECT_TRUE(DownloadManager::sizes().isEmpty()) << "one wrong value: no sizes at all";
    EXPECT_TRUE(DownloadManager::posters().isEmpty());
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    EXPECT_EQ(screenRowKeys(state).size(), 2);
    EXPECT_EQ(screenRow(state, QStringLiteral("dt_1_0")).value("sizeLabel").toString(), QString());
    EXPECT_EQ(screenRow(state, QStringLiteral("dt_1_0")).value("statusLabel").toString(), QStringLiteral("Paused · 40%"));
    EXPECT_EQ(AppStorage::prefs()->value(QString::fromLatin1(DownloadManager::kSizesKey)).toString(), bad)
        << "nothing lost";
    screenResetSingletons();
}

TEST(DownloadsScreenLive, PlayBuildsTheRunContinueWatchingBuilds)
{
    qvtest::PrivateHome home;
    screenResetSingletons();
    QTemporaryDir base;
    // The series' own folder under the download root, where its files belong.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), base.path());
    struct { QString path() const { return folder; } QString folder; } dir{base.path() + QStringLiteral("/Show")};
    QDir().mkpath(dir.path());
    for (const char *name : {"Show.S01E01.mkv", "Show.S01E03.mkv", "Show.S02E01.mkv"})
        dltest::writeFile(dir.path() + u'/' + QString::fromLatin1(name), "x");
    // S01E02 is still paused: the run holds only finished episodes.
    screenStoreTasks({screenTask("dt_1_0", dir.path(), "Show.S02E01.mkv", 3, 100, 1),
                      screenTask("dt_2_1", dir.path(), "Show.S01E03.mkv", 3, 100, 2),
                      screenTask("dt_3_2", dir.path(), "Show.S01E02.mkv", 6, 30, 3),
                      screenTask("dt_4_3", dir.path(), "Show.S01E01.mkv", 3, 100, 4)});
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
    EXPECT_EQ(played->localRun->index, 1);
    EXPECT_EQ(played->localPath, dir.path() + QStringLiteral("/Show.S01E03.mkv"));
    EXPECT_TRUE(played->localIsSeries);
    EXPECT_EQ(played->title, QStringLiteral("Show"));
    // Continue watching asks for the same episode and gets the same run.
    auto lookup = finishedLocalCopy(5, 3, QStringLiteral("S01E03"), QStringLiteral("local:S01"));
    const std::optional<LocalCopy> copy = screenAwait(lookup);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->run);
    EXPECT_EQ(copy->run->index, played->localRun->index);
    EXPECT_EQ(copy->path, *played->localPath);
    EXPECT_EQ(copy->run->episodes.size(), played->localRun->episodes.size());
    // A paused episode does not play.
    played.reset();
    screenRun(state.playTask(QStringLiteral("dt_3_2")));
    ASSERT_TRUE(played) << "Play of any row with a path opens the player";
    EXPECT_FALSE(played->localRun) << "an unfinished episode is not in the run";
    setPlayerOpenerForTest({});
    screenResetSingletons();
}

// ---- against the real engine over loopback

namespace {

struct ScreenEngineFixture : ::testing::Test {
    qvtest::PrivateHome home;
    qvtest::TestService service;
    QTemporaryDir dir;
    QString root;

    void SetUp() override
    {
        screenResetSingletons();
        ASSERT_TRUE(service.start());
        qputenv("QUORVANE_SITE", service.origin().toUtf8());
        root = dir.path() + QStringLiteral("/Downloads/Quorvane");
        AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), root);
    }
    void TearDown() override
    {
        screenResetSingletons();
        qunsetenv("QUORVANE_SITE");
    }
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

TEST_F(ScreenEngineFixture, RunningRowsShowSpeedAndTimeLeftPauseResumeAndLanes)
{
    qvtest::setDownloadDefaultRate(service, 400 * 1024);
    start(1, 6 << 20, QStringLiteral("Series.S01E01.mkv"), QStringLiteral("S01E01"));
    start(2, 6 << 20, QStringLiteral("Series.S01E02.mkv"), QStringLiteral("S01E02"));
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const QString id = idOfRow(state, QStringLiteral("Series.S01E01.mkv"));
        return !id.isEmpty() && !screenRow(state, id).value("etaLabel").toString().isEmpty();
    }));
    const QString first = idOfRow(state, QStringLiteral("Series.S01E01.mkv"));
    const QVariantMap running = screenRow(state, first);
    EXPECT_EQ(running.value("status").toString(), QStringLiteral("running"));
    EXPECT_TRUE(running.value("speedLabel").toString().endsWith(QStringLiteral("/s")));
    EXPECT_TRUE(running.value("sizeLabel").toString().endsWith(QStringLiteral(" of 6.0 MB")));
    EXPECT_TRUE(screenRow(state, QStringLiteral("group:300")).value("line").toString().startsWith(QStringLiteral("2 episodes")));
    // Live values change in place: the rows stay the same rows.
    const QStringList keys = screenRowKeys(state);
    int structural = 0;
    int changed = 0;
    DownloadRowsModel *model = state.rowsModel();
    QObject::connect(model, &DownloadRowsModel::rowsInserted, [&] { ++structural; });
    QObject::connect(model, &DownloadRowsModel::rowsRemoved, [&] { ++structural; });
    QObject::connect(model, &DownloadRowsModel::rowsMoved, [&] { ++structural; });
    QObject::connect(model, &DownloadRowsModel::modelReset, [&] { ++structural; });
    QObject::connect(model, &DownloadRowsModel::dataChanged, [&] { ++changed; });
    ASSERT_TRUE(qvtest::spinUntil([&] { return screenRow(state, first).value("sizeLabel") != running.value("sizeLabel"); }));
    EXPECT_EQ(screenRowKeys(state), keys);
    EXPECT_EQ(structural, 0);
    EXPECT_GT(changed, 0);

    // Pause, then a third download takes the freed lane.
    screenRun(state.pauseResumeTask(first));
    EXPECT_EQ(screenRow(state, first).value("status").toString(), QStringLiteral("paused"));
    EXPECT_TRUE(screenRow(state, first).value("statusLabel").toString().startsWith(QStringLiteral("Paused · ")));
    EXPECT_EQ(screenRow(state, first).value("speedLabel").toString(), QString()) << "no speed line once paused";
    start(3, 6 << 20, QStringLiteral("Series.S01E03.mkv"), QStringLiteral("S01E03"));
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const QString id = idOfRow(state, QStringLiteral("Series.S01E03.mkv"));
        return !id.isEmpty() && !DownloadQueue::isQueuedId(id);
    }));
    // Two are running: resuming shows the notice and changes nothing.
    screenRun(state.pauseResumeTask(first));
    EXPECT_EQ(AppSnackMessenger::instance()->message(), QStringLiteral("Two downloads at a time"));
    EXPECT_EQ(AppSnackMessenger::instance()->detail(), QStringLiteral("Pause one of the running files, then try this one again."));
    EXPECT_EQ(DesktopDownloadEngine::instance().record(first)->status, DownloadStatus::paused);
    // Cancel the third: its row and its partial file go; the paused one resumes under a new id.
    const QString third = idOfRow(state, QStringLiteral("Series.S01E03.mkv"));
    const QString thirdPart = DesktopDownloadEngine::partFile(DesktopDownloadEngine::instance().record(third)->folder,
                                                              QStringLiteral("Series.S01E03.mkv"));
    screenRun(state.cancelTask(third));
    EXPECT_FALSE(QFile::exists(thirdPart));
    EXPECT_TRUE(idOfRow(state, QStringLiteral("Series.S01E03.mkv")).isEmpty());
    const int percent = DesktopDownloadEngine::instance().record(first)->progress;
    screenRun(state.pauseResumeTask(first));
    const QString resumed = idOfRow(state, QStringLiteral("Series.S01E01.mkv"));
    EXPECT_NE(resumed, first);
    EXPECT_GE(screenRow(state, resumed).value("percent").toInt(), percent) << "keeps its percent";
    EXPECT_EQ(DownloadMetaStore::all().value(resumed).episodeLabel, QStringLiteral("S01E01")) << "metadata followed";
    EXPECT_EQ(screenRow(state, resumed).value("episodeMark").toString(), QStringLiteral("E01"));
    screenResetSingletons();
}

TEST_F(ScreenEngineFixture, ClearFinishedKeepsFilesDeleteSelectedDeletesThem)
{
    start(1, 64 * 1024, QStringLiteral("One.mkv"));
    start(2, 64 * 1024, QStringLiteral("Two.mkv"));
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] {
        int done = 0;
        for (const auto &e : state.rowsModel()->entries())
            done += e.values.value("status").toString() == QStringLiteral("complete") ? 1 : 0;
        return done == 2;
    }));
    const QString one = idOfRow(state, QStringLiteral("Film 1"));
    ASSERT_FALSE(one.isEmpty());
    EXPECT_EQ(screenRow(state, one).value("subtitle").toString(), QStringLiteral("One.mkv"));
    EXPECT_EQ(screenRow(state, one).value("sizeLabel").toString(), QStringLiteral("64.0 KB"));
    state.toggleTask(one);
    screenRun(state.deleteSelectedTask());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/One.mkv")));
    EXPECT_FALSE(DownloadMetaStore::all().contains(one));
    EXPECT_FALSE(DownloadManager::sizes().contains(one));
    screenRun(state.clearFinishedTask());
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Two.mkv"))) << "clearing keeps the file";
    EXPECT_EQ(state.state(), QStringLiteral("empty"));
    screenResetSingletons();
}

// ---- the screen in the app's window

TEST_F(ScreenEngineFixture, Screenshots)
{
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

    qvtest::ShellWindow w(1180, 1000);
    w.state()->go(QStringLiteral("downloads"));
    w.settle(100);
    // Two running episodes at a slow rate, and a third waiting its turn.
    qvtest::setDownloadDefaultRate(service, 300 * 1024);
    start(1, 40 << 20, QStringLiteral("Series.S01E01.1080p.mkv"), QStringLiteral("S01E01"));
    start(2, 40 << 20, QStringLiteral("Series.S01E02.1080p.mkv"), QStringLiteral("S01E02"));
    start(3, 40 << 20, QStringLiteral("Series.S01E03.1080p.mkv"), QStringLiteral("S01E03"));
    QQuickItem *screen = w.visibleItem(QStringLiteral("downloadsScreen"));
    ASSERT_TRUE(screen);
    auto *state = screen->findChild<DownloadsScreenState *>();
    ASSERT_TRUE(state);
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
    state->toggleFold(QStringLiteral("group:902"));
    w.settle(300);
    w.screenshot(QStringLiteral("downloads_screen_folds"));
    state->toggleTask(QStringLiteral("dt_2_1"));
    state->toggleGroupSelection(QStringLiteral("group:902"));
    w.settle(300);
    EXPECT_EQ(w.visibleItem(QStringLiteral("downloadsTitle"))->property("text").toString(), QStringLiteral("3 selected"));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("deleteSelected")));
    w.screenshot(QStringLiteral("downloads_screen_selecting"));
    state->clearSelection();
    w.settle(200);
    ASSERT_TRUE(w.click(QStringLiteral("downloadsMore")));
    w.settle(500);
    w.screenshot(QStringLiteral("downloads_screen_menu"));
    w.key(Qt::Key_Escape);
    w.settle(300);
    qunsetenv("QUORVANE_CDN");
    screenResetSingletons();
}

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
    // Another tab: the Downloads tab's screen stays mounted but no longer counts as open.
    w.state()->go(QStringLiteral("home"));
    w.settle(300);
    EXPECT_EQ(DownloadsScreenCount::open(), 0);
    openDownloadsOnRoot();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("browseTitles")) != nullptr; }));
    w.settle(400);
    w.screenshot(QStringLiteral("downloads_screen_empty_page"));
    screenResetSingletons();
}

// ---- show in folder

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown += uris; }
};

} // namespace

TEST(DownloadReveal, FileManagerOverTheBusElseTheFolder)
{
    qvtest::PrivateSessionBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon here";
    QList<QUrl> opened;
    setUrlOpener([&](const QUrl &url) { opened << url; return true; });
    // Without a file manager on the bus: the folder opens.
    revealDownload(QStringLiteral("/tmp/some dir/A film.mkv"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QStringLiteral("/tmp/some dir")));

    FakeFileManager fm;
    QDBusConnection c = bus.connection();
    ASSERT_TRUE(c.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fm, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(c.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    opened.clear();
    revealDownload(QStringLiteral("/tmp/some dir/A film.mkv"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !fm.shown.isEmpty(); }, 10000));
    EXPECT_EQ(fm.shown, QStringList{QStringLiteral("file:///tmp/some%20dir/A%20film.mkv")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    setUrlOpener({});
}

TEST(DownloadReveal, WithoutABusOpensTheFolder)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-no-bus");
    QList<QUrl> opened;
    setUrlOpener([&](const QUrl &url) { opened << url; return true; });
    revealDownload(QStringLiteral("/srv/films/B.mkv"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/films"))});
    opened.clear();
    revealDownload(QStringLiteral("relative/B.mkv"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty()) << "a relative path shows nothing";
    setUrlOpener({});
}

#include "downloads_screen_test.moc"
