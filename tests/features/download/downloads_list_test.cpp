/*
 * Tests how download records and their metadata turn into what the user sees: tidy titles, groups
 * of episodes, foldable rows, merging toasts, the count badge, the metered-network question and
 * the choice of a finished local file. Records are either built here and passed straight to the
 * grouping and lookup functions, or written to the engine's store and loaded by a
 * DownloadsScreenState or a whole window. The download classes are shared by the process, so the
 * order matters: private home, reset, stored tasks, then the state or window that reads them.
 * Toast stays and polls run on a virtual clock that the tests advance by hand.
 */
#include "../shell/shell_test_support.h"
#include "download_test_support.h"

#include "app_dialog.h"
#include "app_motion.h"
#include "app_snack_bar.h"
#include "app_storage.h"
#include "desktop_download_engine.h"
#include "download_count.h"
#include "download_feedback.h"
#include "finished_local_copy.h"
#include "download_groups.h"
#include "download_guards.h"
#include "download_location.h"
#include "download_manager.h"
#include "download_queue.h"
#include "downloads_screen_state.h"
#include "downloads_tab_opener.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Fills in the fields that grouping reads and leaves the folder unset. A test that needs a path on
// disk adds the folder itself, as LookupOverTheDownloads does.
DownloadRecord listTask(const QString &id, qint64 createdAt, DownloadStatus status = DownloadStatus::complete,
                        const QString &name = QStringLiteral("file.mkv"))
{
    DownloadRecord r;
    r.id = id;
    r.createdAt = createdAt;
    r.status = status;
    r.fileName = name;
    return r;
}

// The title comes from the content id, so id 7 gives "Title 7". Without an id the title stays
// unset.
DownloadMeta listMeta(std::optional<qint64> content, std::optional<QString> episode = {}, bool series = false)
{
    DownloadMeta m;
    m.contentId = content;
    m.episodeLabel = episode;
    m.series = series;
    if (content)
        m.title = QStringLiteral("Title %1").arg(*content);
    return m;
}

// Stores engine tasks as the engine would find them at start.
void storeEngineTasks(const QJsonArray &tasks)
{
    // The engine takes this list when it starts, so write it after a reset and before a state or
    // window brings the engine up. A running engine would keep the tasks it already has.
    AppStorage::prefs()->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey),
                                  QString::fromUtf8(QJsonDocument(tasks).toJson(QJsonDocument::Compact)));
}

// The status is the engine's stored number: the calls here use 6 for paused and 3 for complete.
// Neither starts a transfer by itself, so the loopback URL is just a filler.
QJsonObject storedTask(const QString &id, const QString &name, int status, int progress, qint64 t)
{
    return QJsonObject{{"id", id}, {"url", "http://127.0.0.1:9/x"}, {"dir", "/tmp"}, {"name", name},
                       {"status", status}, {"progress", progress}, {"t", double(t)}};
}

// DownloadPrefs is not among these, so a test that depends on the preferences has to reset them
// itself, as MeteredDialog does.
void resetListSingletons()
{
    DownloadManager::resetForTest();
    DesktopDownloadEngine::resetForTest();
    DownloadQueue::resetForTest();
    DownloadLocation::resetForTest();
    DownloadFeedback::resetForTest();
}

} // namespace

TEST(DownloadGroups, PrettyTitles)
{
    // The odd rows fix the year rule: of 2012 and 2009 the later one in the name is the year and
    // the first stays the title. A bare ".mkv" leaves nothing to show, so the name comes back
    // unchanged, and a final ".2010" drops out without becoming a year.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("The.Matrix.1999.1080p.BluRay.x264-GROUP.mkv"), QStringLiteral("The Matrix (1999)")},
        {QStringLiteral("Breaking.Bad.S01E02.720p.WEB-DL.mkv"), QStringLiteral("Breaking Bad")},
        {QStringLiteral("2012.2009.1080p.mkv"), QStringLiteral("2012 (2009)")},
        {QStringLiteral("Movie - 2019 - 1080p.mp4"), QStringLiteral("Movie (2019)")},
        {QStringLiteral(".mkv"), QStringLiteral(".mkv")},
        {QStringLiteral("Some.Title.2010"), QStringLiteral("Some Title")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(prettyDownloadTitle(in), out) << in.toStdString();
}

// Groups come from the content id, in the order of the newest task. The order inside a group is
// separate: by episode label, or by start time when a label is missing.
TEST(DownloadGroups, GroupingOrderAndFolds)
{
    // A film, then three episodes of one series started out of order; newest first.
    const QList<DownloadRecord> tasks = {
        listTask(QStringLiteral("e3"), 40, DownloadStatus::running), listTask(QStringLiteral("e2"), 30),
        listTask(QStringLiteral("e1"), 20), listTask(QStringLiteral("film"), 10),
        listTask(QStringLiteral("x1"), 5, DownloadStatus::complete, QStringLiteral("Loose.One.2001.mkv")),
        listTask(QStringLiteral("x2"), 4, DownloadStatus::complete, QStringLiteral("Loose.Two.mkv"))};
    // x1 and x2 are left out on purpose. A task without metadata forms a group of its own, titled
    // from its file name.
    const QHash<QString, DownloadMeta> metas = {
        {QStringLiteral("e3"), listMeta(7, QStringLiteral("S01E02"), true)},
        {QStringLiteral("e2"), listMeta(7, QStringLiteral("S02E01"), true)},
        {QStringLiteral("e1"), listMeta(7, QStringLiteral("S01E01"), true)},
        {QStringLiteral("film"), listMeta(9)}};
    const QList<DownloadGroup> groups = groupDownloads(tasks, metas);
    // Six tasks make four groups: e1, e2 and e3 share content 7, the film has content 9, and x1
    // and x2 stand alone.
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].contentId, 7);
    QStringList order;
    for (const auto &t : groups[0].tasks)
        order << t.id;
    // Labels win over start times: S01E01, S01E02, S02E01 gives e1, e3, e2, although their times
    // are 20, 40 and 30.
    EXPECT_EQ(order, (QStringList{"e1", "e3", "e2"}));
    // e3 is the running one; e1 and e2 are complete.
    EXPECT_EQ(groups[0].unfinished, 1);
    EXPECT_TRUE(groups[0].series);
    EXPECT_EQ(groups[1].title, QStringLiteral("Title 9"));
    EXPECT_EQ(groups[2].title, QStringLiteral("Loose One (2001)"));
    EXPECT_EQ(groups[3].title, QStringLiteral("Loose Two"));

    // One task without a label: the group falls back to start order.
    QHash<QString, DownloadMeta> mixed = metas;
    // The change is made on a copy, because the merge check at the end still uses `metas` with its
    // labels.
    mixed[QStringLiteral("e2")].episodeLabel.reset();
    order.clear();
    const QList<DownloadGroup> mixedGroups = groupDownloads(tasks, mixed);
    for (const auto &t : mixedGroups[0].tasks)
        order << t.id;
    // One missing label is enough to drop label order for the whole group, and the times 20, 30
    // and 40 then decide.
    EXPECT_EQ(order, (QStringList{"e1", "e2", "e3"}));

    // The callback answers whether a group is open. Closed, the series is a single header row, so
    // four groups give four rows.
    const QList<DownloadRow> folded = flattenDownloadGroups(groups, [](const DownloadGroup &) { return false; });
    ASSERT_EQ(folded.size(), 4);
    EXPECT_EQ(folded[0].kind, DownloadRow::header);
    const QList<DownloadRow> open = flattenDownloadGroups(groups, [](const DownloadGroup &) { return true; });
    // The open series gives its header and three children, and the three groups of one task stay
    // one row each: 4 + 3 = 7.
    EXPECT_EQ(open.size(), 7);
    EXPECT_EQ(open[1].kind, DownloadRow::child);

    // Merging side maps: a task with only a poster gets a record; one with nothing is left out.
    const QHash<QString, DownloadMeta> merged = mergedDownloadMeta(
        tasks, metas, {{QStringLiteral("x1"), QStringLiteral("http://p")}}, {{QStringLiteral("film"), 42}});
    EXPECT_EQ(merged.value(QStringLiteral("x1")).poster, QStringLiteral("http://p"));
    EXPECT_FALSE(merged.contains(QStringLiteral("x2")));
    // The film already had metadata but no size, so merging fills in the 42 bytes instead of
    // making a new record.
    EXPECT_EQ(merged.value(QStringLiteral("film")).bytes, 42);
}

// Takes a screen state from empty to a list, then shows that a poll neither rebuilds an unchanged
// list nor undoes the user's fold.
TEST(DownloadsScreenState, ChangeTestAndStates)
{
    qvtest::PrivateHome home;
    resetListSingletons();
    // Set up before any state exists, so that the state's polling follows this clock and moves
    // when the test advances it.
    ScopedVirtualClock clock;
    {
        DownloadsScreenState empty;
        ASSERT_TRUE(qvtest::spinUntil([&] { return empty.state() == QStringLiteral("empty"); })) << empty.state().toStdString();
        // A living state counts itself as an open screen. The inner block ends its life, and the
        // count must then be back at 0.
        EXPECT_EQ(DownloadsScreenCount::open(), 1);
    }
    EXPECT_EQ(DownloadsScreenCount::open(), 0);
    // The first state has already brought up the engine with an empty list, so the engine must be
    // reset before the new tasks are stored.
    resetListSingletons();
    // Paused at 40 % and complete, both under content 5: one group, shown as a header and two
    // episodes.
    storeEngineTasks({storedTask("dt_1_0", "A.S01E01.mkv", 6, 40, 1), storedTask("dt_2_1", "A.S01E02.mkv", 3, 100, 2)});
    DownloadMeta m = listMeta(5, QStringLiteral("S01E01"), true);
    DownloadMetaStore::remember(QStringLiteral("dt_1_0"), m);
    m.episodeLabel = QStringLiteral("S01E02");
    DownloadMetaStore::remember(QStringLiteral("dt_2_1"), m);
    DownloadsScreenState state;
    ASSERT_TRUE(qvtest::spinUntil([&] { return state.state() == QStringLiteral("list"); }));
    ASSERT_EQ(state.groups().size(), 1);
    EXPECT_EQ(state.rowsModel()->count(), 3) << "unfinished: starts unfolded";
    // The first load has built rows already, so the test compares with the count so far and not
    // with zero.
    const int rebuilds = state.rebuilds();
    clock->advance(DownloadsScreenState::kPollMs);
    // Work that the poll puts on the event queue has to run before the count is read, or the check
    // would pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.rebuilds(), rebuilds) << "nothing changed: no rebuild";
    // A metadata change that keeps every count and (id, status, progress) does not rebuild either.
    m.title = QStringLiteral("Renamed");
    DownloadMetaStore::remember(QStringLiteral("dt_2_1"), m);
    clock->advance(DownloadsScreenState::kPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.rebuilds(), rebuilds);
    // A group's key is "group:" and its content id. Folding leaves the header as the one row.
    state.toggleFold(QStringLiteral("group:5"));
    EXPECT_EQ(state.rowsModel()->count(), 1) << "folded by the user";
    clock->advance(DownloadsScreenState::kPollMs);
    QCoreApplication::processEvents();
    // The group still holds an unfinished episode, which is what opened it at first. That rule
    // must not win over the user's choice on a later poll.
    EXPECT_EQ(state.rowsModel()->count(), 1) << "the user's fold stays";
    resetListSingletons();
}

// Announcements that come close together merge into one count. A "finished" message in between
// changes the title but does not restart the count, so the third start still reads 3.
TEST(DownloadFeedback, MergingToastsOnTheClock)
{
    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
    DownloadFeedback::resetForTest();
    DownloadFeedback::started(QStringLiteral("a.mkv"), false);
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("Download started"));
    EXPECT_EQ(DownloadFeedback::subtitle(), QStringLiteral("a.mkv"));
    clock->advance(1000);
    DownloadFeedback::started(QStringLiteral("b.mkv"), false);
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("2 downloads started"));
    EXPECT_EQ(DownloadFeedback::subtitle(), QStringLiteral("Tap to see progress."));
    clock->advance(1000);
    DownloadFeedback::finished(QStringLiteral("a.mkv"));
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("Download finished"));
    clock->advance(1000);
    DownloadFeedback::started(QStringLiteral("c.mkv"), false);
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("3 downloads started"));
    // 4000 ms is longer than the toast's stay of 3 seconds, so the next announcement comes after
    // the earlier ones have run out.
    clock->advance(4000);
    DownloadFeedback::started(QStringLiteral("d.mkv"), true);
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("Waiting for Wi-Fi"));
    EXPECT_EQ(DownloadFeedback::subtitle(), QStringLiteral("It starts when you are on Wi-Fi."));
    DownloadFeedback::started(QStringLiteral("e.mkv"), true);
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("2 downloads waiting"));
    DownloadFeedback::finished(QStringLiteral("Ready to play."));
    // The text handed to finished() is shown as it is, whether it is a file name or a sentence.
    EXPECT_EQ(DownloadFeedback::subtitle(), QStringLiteral("Ready to play."));

    // Following the toast resets the counts and opens Downloads through the shell's opener.
    int opened = 0;
    // The opener is registered under an owner and holds a reference to the local `opened`, so it
    // has to be cleared with the same owner before the test returns.
    QObject owner;
    DownloadsTabOpener::set(&owner, [&] { ++opened; });
    DownloadFeedback::followed();
    EXPECT_EQ(opened, 1);
    DownloadFeedback::started(QStringLiteral("f.mkv"), false);
    // The singular title proves the reset: with the old counts kept, this start would have been
    // merged with earlier ones.
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("Download started"));

    // With a Downloads screen open nothing shows and nothing counts.
    DownloadsScreenCount::add(1);
    DownloadFeedback::started(QStringLiteral("g.mkv"), false);
    // The 1 is f.mkv from before the screen opened; g.mkv added nothing. openDownloads() also
    // leaves the opener alone while a screen is open.
    EXPECT_EQ(DownloadFeedback::startedCount(), 1);
    openDownloads();
    EXPECT_EQ(opened, 1);
    // The count of open screens belongs to the process. Left at 1, it would silence the toasts of
    // later tests.
    DownloadsScreenCount::add(-1);
    DownloadsTabOpener::clear(&owner);
}

// One toast on screen for all announcements; it stays 3 seconds of the clock
// after the last one, narrows with the window, and a tap opens Downloads.
TEST(DownloadFeedback, TheToastStaysThenLeavesAndATapOpensDownloads)
{
    qvtest::PrivateHome home;
    resetListSingletons();
    ScopedVirtualClock clock;
    qvtest::ShellWindow w(400, 700);
    w.settle(100);
    DownloadFeedback::started(QStringLiteral("a.mkv"), false);
    // A QPointer turns null when the toast is destroyed, so the test can watch its end without
    // holding a dangling pointer.
    QPointer<QQuickItem> toast = DownloadFeedback::toast();
    // Deferred deletes are not run by ordinary event processing at this level, so they are sent by
    // hand before looking at the pointer.
    const auto gone = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return toast.isNull();
    };
    ASSERT_TRUE(toast);
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadToastCard")) != nullptr; }));
    QQuickItem *card = w.visibleItem(QStringLiteral("downloadToastCard"));
    EXPECT_EQ(card->width(), 400 - 32) << "16 px from either side when narrow";
    clock->advance(2000);
    DownloadFeedback::started(QStringLiteral("b.mkv"), false);
    EXPECT_EQ(DownloadFeedback::toast(), toast.data()) << "the same toast, refreshed";
    EXPECT_EQ(toast->property("title").toString(), QStringLiteral("2 downloads started"));
    // The second start at 2000 ms begins the stay anew: the toast is still there at 4999 ms and
    // leaves at 5000 ms, 3000 ms after b.mkv.
    clock->advance(2999);
    EXPECT_TRUE(toast);
    clock->advance(1);
    ASSERT_TRUE(w.waitFor(gone)) << "gone after its stay";
    EXPECT_FALSE(DownloadFeedback::toast());

    // Reduced motion: in place at once, gone at once after the same stay.
    AppMotion::instance()->setReducedMotion(true);
    DownloadFeedback::started(QStringLiteral("d.mkv"), false);
    toast = DownloadFeedback::toast();
    ASSERT_TRUE(toast);
    EXPECT_DOUBLE_EQ(toast->property("shownValue").toDouble(), 1.0);
    clock->advance(2999);
    EXPECT_TRUE(toast);
    clock->advance(1);
    // Checked directly, without waitFor: with reduced motion there is no leaving animation to wait
    // for.
    EXPECT_TRUE(gone());
    // The motion setting sits on a shared instance and would carry over into later tests.
    AppMotion::instance()->setReducedMotion(false);

    DownloadFeedback::finished(QStringLiteral("c.mkv"));
    toast = DownloadFeedback::toast();
    ASSERT_TRUE(toast);
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadToastCard")) != nullptr; }));
    // The card must have come to rest before its centre is computed, or the click could land where
    // the card no longer is.
    w.settle(300);
    card = w.visibleItem(QStringLiteral("downloadToastCard"));
    const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(w.waitFor(gone));
    EXPECT_EQ(DownloadFeedback::finishedCount(), 0);
    // Either view will do: the point is that the Downloads page opened, not what it lists.
    EXPECT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadsList")) || w.visibleItem(QStringLiteral("downloadsEmpty")); }))
        << "the tap opens Downloads";
    resetListSingletons();
}

// Checks positions and counts where numbers can say it, and leaves the rest of the look to the
// pictures.
TEST(DownloadsScreenshots, ToastsBadgeAndStates)
{
    qvtest::PrivateHome home;
    resetListSingletons();
    QJsonArray tasks;
    // Seven paused episodes, dt_100_0 to dt_106_6, at 5 % to 65 %. Being unfinished, they count in
    // the badge and keep their group open.
    for (int i = 0; i < 7; ++i)
        tasks.append(storedTask(QStringLiteral("dt_%1_%2").arg(100 + i).arg(i), QStringLiteral("Show.S01E0%1.1080p.mkv").arg(i + 1),
                                6, 10 * i + 5, 100 + i));
    storeEngineTasks(tasks);
    DownloadMeta m = listMeta(5, {}, true);
    for (int i = 0; i < 7; ++i) {
        m.episodeLabel = QStringLiteral("S01E0%1").arg(i + 1);
        DownloadMetaStore::remember(QStringLiteral("dt_%1_%2").arg(100 + i).arg(i), m);
    }
    qvtest::ShellWindow w(1280, 760);
    ASSERT_TRUE(w.waitFor([] { return DownloadCount::instance().count() == 7; }));
    w.settle(200);
    w.screenshot(QStringLiteral("downloads_badge_7"));

    DownloadFeedback::started(QStringLiteral("The.Matrix.1999.1080p.mkv"), false);
    w.screenshot(QStringLiteral("downloads_toast_started"));
    DownloadFeedback::started(QStringLiteral("b.mkv"), false);
    DownloadFeedback::started(QStringLiteral("c.mkv"), false);
    w.settle(500);
    EXPECT_EQ(DownloadFeedback::title(), QStringLiteral("3 downloads started"));
    ASSERT_TRUE(DownloadFeedback::toast());
    QQuickItem *card = w.visibleItem(QStringLiteral("downloadToastCard"));
    ASSERT_TRUE(card);
    // In a wide window the card stops growing at 520 px and is centred, (1280 - 520) / 2 = 380
    // from the left, with its lower edge 92 px above the window's.
    EXPECT_EQ(card->width(), 520);
    EXPECT_EQ(card->x(), (1280 - 520) / 2);
    EXPECT_EQ(760 - (card->y() + card->height()), 92);
    w.screenshot(QStringLiteral("downloads_toast_three_started"));
    // Clears the three counted starts, so the waiting toast is pictured as a first message.
    DownloadFeedback::resetForTest();
    DownloadFeedback::started(QStringLiteral("d.mkv"), true);
    w.settle(500);
    w.screenshot(QStringLiteral("downloads_toast_waiting"));
    DownloadFeedback::finished(QStringLiteral("The.Matrix.1999.1080p.mkv"));
    w.settle(500);
    EXPECT_EQ(w.visibleItem(QStringLiteral("downloadToastTitle"))->property("text").toString(), QStringLiteral("Download finished"));
    w.screenshot(QStringLiteral("downloads_toast_finished"));

    w.state()->go(QStringLiteral("downloads"));
    ASSERT_TRUE(w.waitFor([&] {
        QQuickItem *list = w.visibleItem(QStringLiteral("downloadsList"));
        // Eight rows: the series header and its seven episodes.
        return list && list->property("count").toInt() == 8;
    }));
    w.screenshot(QStringLiteral("downloads_list"));

    // The compact dock draws the badge with a ring.
    w.resize(700, 760);
    w.settle(300);
    w.screenshot(QStringLiteral("downloads_badge_ringed"));
    resetListSingletons();
}

TEST(DownloadsScreenshots, ManyAndEmpty)
{
    qvtest::PrivateHome home;
    resetListSingletons();
    QJsonArray tasks;
    // Films without metadata do not share a group. The count itself is the full 120; how the badge
    // shortens it is left to the picture.
    for (int i = 0; i < 120; ++i)
        tasks.append(storedTask(QStringLiteral("dt_%1_%2").arg(1000 + i).arg(i), QStringLiteral("Film.%1.mkv").arg(i), 6, 0, i));
    storeEngineTasks(tasks);
    {
        qvtest::ShellWindow w(1280, 760);
        ASSERT_TRUE(w.waitFor([] { return DownloadCount::instance().count() == 120; }));
        w.settle(200);
        w.screenshot(QStringLiteral("downloads_badge_99plus"));
    }
    // The first window is gone by now. Resetting the singletons while it was still showing them
    // would pull them from under it.
    resetListSingletons();
    storeEngineTasks({});
    qvtest::ShellWindow w(1280, 760);
    w.state()->go(QStringLiteral("downloads"));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadsEmpty")) != nullptr; }));
    w.screenshot(QStringLiteral("downloads_empty"));
    resetListSingletons();
}

// The question asked before a download on a metered network, in the window's dialog.
TEST(DownloadsScreenshots, MeteredDialog)
{
    qvtest::PrivateHome home;
    resetListSingletons();
    DownloadPrefs::resetForTest();
    // Makes the device report a metered connection whatever network the test machine is on.
    DownloadDevice::setSources([] { return std::optional<bool>(true); }, {});
    qvtest::ShellWindow w(1280, 760);
    w.settle(200);
    // The call is kept as a task and not awaited here, since it cannot end before the dialog is
    // answered. 3650722202 bytes is 3.4 times 1024³, rounded up.
    auto asking = confirmMeteredStart(nullptr, 3650722202LL);
    ASSERT_TRUE(w.waitFor([] { return AppDialogs::instance()->active(); }));
    EXPECT_EQ(AppDialogs::instance()->title(), QStringLiteral("You're on mobile data"));
    w.settle(400);
    w.screenshot(QStringLiteral("downloads_metered_dialog"));
    // The first button declines, so the task waiting on the dialog ends with false.
    AppDialogs::instance()->choose(0);
    EXPECT_FALSE(dltest::finish(asking));
    DownloadDevice::resetSources();
    DownloadPrefs::resetForTest();
    resetListSingletons();
}

// Which finished download a continue-watching row plays: the older of two
// finished films, never a vanished file, a local episode only through its
// local season key, and the first matching episode download deciding alone.
TEST(LocalCopies, LookupOverTheDownloads)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // gone.mkv, run.mkv and S01E03.mkv are not written, so their records point at files that do
    // not exist.
    for (const char *name : {"old.mkv", "new.mkv", "S01E01.mkv", "S01E02.mkv", "dup.mkv"})
        dltest::writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x");
    const auto task = [&](const char *id, qint64 t, const char *name, DownloadStatus status = DownloadStatus::complete) {
        DownloadRecord r = listTask(QString::fromLatin1(id), t, status, QString::fromLatin1(name));
        r.folder = folder;
        return r;
    };
    // The list is not sorted by time on purpose. e3 and e3b are two downloads of the same episode,
    // the earlier one paused and the later one finished.
    const QList<DownloadRecord> tasks = {
        task("new", 50, "new.mkv"), task("old", 10, "old.mkv"), task("gone", 5, "gone.mkv"),
        task("running", 60, "run.mkv", DownloadStatus::running),
        task("e2", 40, "S01E02.mkv"), task("e1", 30, "S01E01.mkv"),
        task("e3", 20, "S01E03.mkv", DownloadStatus::paused), task("e3b", 25, "dup.mkv"),
    };
    QHash<QString, DownloadMeta> meta;
    for (const char *id : {"new", "old", "gone"})
        meta.insert(QString::fromLatin1(id), listMeta(1));
    meta.insert(QStringLiteral("running"), listMeta(2));
    for (auto [id, label] : {std::pair{"e1", "S01E01"}, std::pair{"e2", "S01E02"}, std::pair{"e3", "S01E03"},
                             std::pair{"e3b", "S01E03"}}) {
        DownloadMeta m = listMeta(3, QString::fromLatin1(label), true);
        m.bytes = 1000;
        meta.insert(QString::fromLatin1(id), m);
    }

    // Content 1 has three complete records with times 50, 10 and 5. The oldest has no file, so the
    // one from 10 is taken.
    const auto film = localCopyAmong(1, {}, {}, meta, {}, tasks);
    ASSERT_TRUE(film);
    EXPECT_EQ(film->path, folder + QStringLiteral("/old.mkv")) << "the older of two finished downloads";
    EXPECT_EQ(film->title, QStringLiteral("Title 1"));
    EXPECT_FALSE(film->isSeries);
    EXPECT_FALSE(film->run);
    EXPECT_EQ(film->contentId, 1);
    EXPECT_FALSE(localCopyAmong(2, {}, {}, meta, {}, tasks)) << "still running";
    EXPECT_FALSE(localCopyAmong(9, {}, {}, meta, {}, tasks)) << "no downloads";
    EXPECT_FALSE(localCopyAmong(3, {}, {}, meta, {}, tasks)) << "a series asked as a title";

    // The run holds S01E01, S01E02 and the finished dup.mkv as S01E03, so S01E02 has index 1. The
    // paused e3 is not part of it.
    const auto episode = localCopyAmong(3, 2, QStringLiteral("S01E02"), meta, QStringLiteral("local:S01"), tasks);
    ASSERT_TRUE(episode);
    EXPECT_EQ(episode->path, folder + QStringLiteral("/S01E02.mkv"));
    EXPECT_TRUE(episode->isSeries);
    EXPECT_EQ(episode->expectedBytes, 1000);
    ASSERT_TRUE(episode->run);
    ASSERT_EQ(episode->run->episodes.size(), 3) << "the finished episodes, in order";
    EXPECT_EQ(episode->run->episodes[0].label, QStringLiteral("S01E01"));
    EXPECT_EQ(episode->run->index, 1);
    EXPECT_FALSE(localCopyAmong(3, 2, QStringLiteral("S01E02"), meta, QStringLiteral("s1"), tasks))
        << "a season key of the service never matches";
    // dup.mkv is in the run above, yet asking for S01E03 itself gives nothing, because e3 comes
    // first and is paused.
    EXPECT_FALSE(localCopyAmong(3, 3, QStringLiteral("S01E03"), meta, QStringLiteral("local:S01"), tasks))
        << "the first download of the episode is unfinished: its later duplicate is not used";

    // A finished file removed behind the client's back is passed over.
    QFile::remove(folder + QStringLiteral("/old.mkv"));
    // With old.mkv deleted, new.mkv is the last of the three records whose file still exists.
    const auto next = localCopyAmong(1, {}, {}, meta, {}, tasks);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->path, folder + QStringLiteral("/new.mkv"));
}
