/*
 * Checks how the list of part-watched titles takes in positions, gives back resume points, stores
 * itself and merges entries from elsewhere. The tests drive the ContinueWatching singleton through
 * record() or mergeRemote(), then look at its entries, at the text under kKey in AppStorage, or at
 * the entries a fixture hook collects in reported. The singleton would outlive a test, so the
 * fixture resets it, clears the key and loads before each one. The numbers in the case tables are
 * the rules themselves, so a changed limit in the class needs changed rows here.
 */
#include "../../../core/api/api_test_support.h"

#include "app_storage.h"
#include "continue_watching.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace qv;

namespace {

class ContinueWatchingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // load() has to come last: it runs on a new instance after the key is gone, so each test
        // starts from an empty list.
        ContinueWatching::resetInstance();
        AppStorage::prefs()->remove(QString::fromLatin1(ContinueWatching::kKey));
        QCoro::waitFor(cw().load());
        // The first hook holds a pointer to this fixture. TearDown() resets the instance before
        // the fixture is destroyed, so no report can reach a dead list.
        cw().setHooks([this](const ContinueEntry &e) { reported.append(e); }, [](qint64) {}, [] {});
    }
    void TearDown() override { ContinueWatching::resetInstance(); }
    static ContinueWatching &cw() { return ContinueWatching::instance(); }
    static void record(qint64 id, qint64 pos, qint64 dur, std::optional<QString> season = std::nullopt,
                       std::optional<qint64> index = std::nullopt, bool deliberate = false,
                       std::optional<QString> fileKey = std::nullopt)
    {
        QCoro::waitFor(cw().record(id, QStringLiteral("T%1").arg(id), std::nullopt, pos, dur, std::nullopt, season,
                                   index, fileKey, true, deliberate));
    }
    static QString stored() { return AppStorage::prefs()->string(QString::fromLatin1(ContinueWatching::kKey)).value_or(QString()); }
    // Acts as an app restart: a new instance knows only what was stored. The hooks are not set
    // again, so tests that call this compare entries and text, not reports.
    static void reload()
    {
        ContinueWatching::resetInstance();
        QCoro::waitFor(cw().load());
    }

    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
    QList<ContinueEntry> reported;
};

} // namespace

TEST_F(ContinueWatchingTest, RecordRules)
{
    struct Case {
        const char *what;
        qint64 savedPos, savedDur; // 0: no entry before
        qint64 pos, dur;
        bool deliberate;
        bool kept;          // an entry remains
        qint64 expectPos;   // position of that entry
        int reports;
    };
    // The finish rows fit a limit of 90 s or a tenth of the duration, whichever is smaller: 3600 -
    // 3511 = 89 is under 90, while for 300 the limit is 30, so 30 left stays and 29 left goes. A
    // position of 30 is past the 15 s needed for a new entry, yet still too early to replace a
    // saved 600 unless the record is deliberate.
    const Case cases[] = {
        {"first record at 14 s is ignored", 0, 0, 14, 3600, false, false, 0, 0},
        {"first record at 15 s creates the entry", 0, 0, 15, 3600, false, true, 15, 1},
        {"89 s left of 3,600 is finished", 600, 3600, 3511, 3600, false, false, 0, 1},
        {"30 s left of 300 is not finished", 100, 300, 270, 300, false, true, 270, 1},
        {"29 s left of 300 is finished", 100, 300, 271, 300, false, false, 0, 1},
        {"early automatic record keeps a saved 600", 600, 3600, 30, 3600, false, true, 600, 0},
        {"early deliberate record replaces it", 600, 3600, 30, 3600, true, true, 30, 1},
        {"zero duration does nothing", 600, 3600, 700, 0, false, true, 600, 0},
        {"same values again are not re-sent", 600, 3600, 600, 3600, false, true, 600, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QCoro::waitFor(cw().clearLocal());
        // Seeded as deliberate so that the early-position rule cannot get in the way. The seed
        // makes its own report, hence the clear() before the record under test.
        if (c.savedDur > 0)
            record(1, c.savedPos, c.savedDur, std::nullopt, std::nullopt, true);
        reported.clear();
        record(1, c.pos, c.dur, std::nullopt, std::nullopt, c.deliberate);
        const auto e = cw().entryFor(1);
        EXPECT_EQ(e.has_value(), c.kept);
        if (e) {
            EXPECT_EQ(e->position, c.expectPos);
        }
        EXPECT_EQ(reported.size(), c.reports);
    }
    // A finished record is reported with the recorded values and no marks.
    QCoro::waitFor(cw().clearLocal());
    record(1, 600, 3600);
    reported.clear();
    record(1, 3590, 3600);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].position, 3590);
    EXPECT_GT(reported[0].updatedAt, 0);
}

TEST_F(ContinueWatchingTest, EpisodesMoveIntoMarksAndBack)
{
    const auto s2 = std::optional<QString>(QStringLiteral("s2"));
    // A title has one entry, which holds the episode watched last. Recording episode 2 pushes
    // episode 1 into the marks under "index@season", here "1@s2" with 400 of 1500.
    record(9, 400, 1500, s2, 1);
    record(9, 200, 1500, s2, 2);
    auto e = cw().entryFor(9);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->episodeIndex, 2);
    ASSERT_TRUE(e->episodes.find(QStringLiteral("1@s2")));
    EXPECT_EQ(*e->episodes.find(QStringLiteral("1@s2")), (EpisodeMark{400, 1500, std::nullopt}));
    // Episode 1 is no longer the current one, so its position has to come from the mark; the entry
    // itself now says 200.
    EXPECT_EQ(cw().positionFor(9, s2, 1), 400);
    EXPECT_EQ(cw().markFor(9, s2, 1)->position, 400);
    EXPECT_NEAR(*e->episodeProgress(s2, 1), 400.0 / 1500, 1e-9);
    EXPECT_FALSE(e->episodeProgress(s2, 7));

    // Going back swaps the two: the mark of episode 1 is taken out as it becomes current, and
    // episode 2 leaves its 200 behind as a mark. An episode is therefore never both current and
    // marked.
    record(9, 500, 1500, s2, 1);
    e = cw().entryFor(9);
    EXPECT_EQ(e->episodeIndex, 1);
    EXPECT_FALSE(e->episodes.find(QStringLiteral("1@s2")));
    ASSERT_TRUE(e->episodes.find(QStringLiteral("2@s2")));
    EXPECT_EQ(e->episodes.find(QStringLiteral("2@s2"))->position, 200);
    // Episodes of downloaded files are never reported.
    reported.clear();
    // Only the report is held back; the entry is still made locally.
    record(10, 100, 1500, QStringLiteral("local:abc"), 1);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(cw().entryFor(10));
}

TEST_F(ContinueWatchingTest, ResumePositions)
{
    QCoro::waitFor(cw().record(3, QStringLiteral("F"), std::nullopt, 3511, 3600, std::nullopt, std::nullopt,
                               std::nullopt, QStringLiteral("1:2"), true, true));
    // 3511 of 3600 is finished: the title left the list.
    EXPECT_FALSE(cw().entryFor(3));
    record(3, 1000, 3600, std::nullopt, std::nullopt, true, QStringLiteral("1:2"));
    struct Case {
        const char *fileKey; // nullptr: none
        qint64 expect;
    };
    // A different file key means another file, where the old position would be wrong, so the
    // answer is 0. Asking without a key skips that comparison and gives the saved 1000.
    const Case cases[] = {{"1:2", 1000}, {"9:9", 0}, {nullptr, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileKey ? c.fileKey : "none");
        const auto key = c.fileKey ? std::optional<QString>(QString::fromLatin1(c.fileKey)) : std::nullopt;
        EXPECT_EQ(cw().positionFor(3, std::nullopt, std::nullopt, key), c.expect);
    }
    // Less than 90 seconds left of a matching file: from the start.
    record(4, 500, 589, std::nullopt, std::nullopt, true, QStringLiteral("4:4"));
    EXPECT_EQ(cw().positionFor(4, std::nullopt, std::nullopt, QStringLiteral("4:4")), 0);
    // An entry without a file key falls back to the episode rules.
    record(5, 700, 3600);
    EXPECT_EQ(cw().positionFor(5, std::nullopt, std::nullopt, QStringLiteral("x:y")), 700);
    EXPECT_EQ(cw().positionFor(99), 0);
}

TEST_F(ContinueWatchingTest, RemainingLabels)
{
    struct Case {
        qint64 pos, dur;
        const char *label;
    };
    // Part minutes show as the next whole one in these rows: 90 s is 1.5 minutes and gives 2m,
    // 3690 s is 61.5 and gives 62, split into 1h 2m. A full hour drops the minutes, and nothing
    // left gives an empty label.
    const Case cases[] = {{100, 100, ""}, {0, 20, "1m left"}, {0, 3600, "1h left"}, {0, 3690, "1h 2m left"},
                          {0, 90, "2m left"}, {0, 1770, "30m left"}};
    for (const Case &c : cases) {
        ContinueEntry e;
        e.position = c.pos;
        e.duration = c.dur;
        EXPECT_EQ(e.remainingLabel(), QString::fromLatin1(c.label)) << c.pos << "/" << c.dur;
    }
}

TEST_F(ContinueWatchingTest, KeepsTwentyAndSurvivesARestart)
{
    for (qint64 id = 1; id <= 21; ++id) {
        record(id, 100, 3600);
        // Without this step the virtual clock could give all 21 records the same time, and
        // "oldest" would mean nothing.
        clock->advance(1000);
    }
    ASSERT_EQ(cw().entries().size(), 20);
    EXPECT_EQ(cw().entries().first().contentId, 21);
    EXPECT_FALSE(cw().entryFor(1)); // the oldest left
    // Two episodes of title 21 put a mark into the stored text as well. The earlier record of 21
    // had no episode, so it leaves no mark.
    record(21, 200, 3600, QStringLiteral("s1"), 1);
    record(21, 300, 3600, QStringLiteral("s1"), 2);
    // A value, not a reference, because reload() replaces the instance it came from.
    const auto before = cw().entries();

    reload();
    EXPECT_EQ(cw().entries(), before);
    const QJsonArray arr = QJsonDocument::fromJson(stored().toUtf8()).array();
    ASSERT_EQ(arr.size(), 20);
    // Pins the order of the stored fields and that unset optional ones are left out. The compared
    // text stops at updatedAt, whose value depends on the clock.
    EXPECT_TRUE(stored().startsWith(QStringLiteral(R"([{"contentId":21,"title":"T21","seasonKey":"s1","episodeIndex":2,"position":300,"duration":3600,"updatedAt":)")));
    EXPECT_TRUE(stored().contains(QStringLiteral(R"("episodes":{"1@s1":[200,3600]}})")));
}

TEST_F(ContinueWatchingTest, OneDamagedStoredEntryIsSkippedAlone)
{
    // Entry 1 is dropped for a position written as text, entry 3 for a position of only 10, and
    // the bare 4 for not being an object. Entry 5 survives: 700.9 is cut to 700 and the missing
    // title becomes empty.
    const QString text = QStringLiteral(
        R"([{"contentId":1,"title":"A","position":"600","duration":3600,"updatedAt":5},)"
        R"({"contentId":2,"title":"B","position":600,"duration":3600,"updatedAt":9,"episodes":{"3@s":[100,900,"k"],"1@s":[50],"x":7}},)"
        R"({"contentId":3,"title":"C","position":10,"duration":3600,"updatedAt":7},)"
        R"(4,{"contentId":5,"position":700.9,"duration":3600,"updatedAt":8}])");
    AppStorage::prefs()->setValue(QString::fromLatin1(ContinueWatching::kKey), text);
    reload();
    const auto &list = cw().entries();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].contentId, 2);
    EXPECT_EQ(list[1].contentId, 5);
    EXPECT_EQ(list[1].position, 700);
    EXPECT_EQ(list[1].title, QString());
    // Marks keep their written order; a non-array mark is skipped.
    const auto &marks = list[0].episodes.items();
    // QJsonObject sorts its keys and would put "1@s" first, so a reader that just walks the parsed
    // object fails here. The short mark [50] is kept with a duration of 0.
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].first, QStringLiteral("3@s"));
    EXPECT_EQ(marks[0].second, (EpisodeMark{100, 900, QStringLiteral("k")}));
    EXPECT_EQ(marks[1].second, (EpisodeMark{50, 0, std::nullopt}));

    // Text that does not parse gives an empty list rather than a failed load.
    AppStorage::prefs()->setValue(QString::fromLatin1(ContinueWatching::kKey), QStringLiteral("not json"));
    reload();
    EXPECT_TRUE(cw().entries().isEmpty());
}

TEST_F(ContinueWatchingTest, MergeRules)
{
    record(1, 600, 3600, QStringLiteral("s1"), 3);
    const qint64 localAt = cw().entryFor(1)->updatedAt;
    ContinueEntry tie;
    tie.contentId = 1;
    tie.title = QStringLiteral("remote");
    tie.position = 900;
    tie.duration = 3600;
    tie.updatedAt = localAt;
    ContinueEntry fresh = tie;
    fresh.contentId = 2;
    // Position 10 is under the 15 s that a first record needs, and a merge applies that limit too.
    ContinueEntry tooEarly = tie;
    tooEarly.contentId = 3;
    tooEarly.position = 10;
    // Created after the record, so it counts only the merge: one signal for the whole batch, not
    // one per entry.
    QSignalSpy spy(&cw(), &ContinueWatching::changed);
    QCoro::waitFor(cw().mergeRemote({tie, fresh, tooEarly}));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(cw().entryFor(1)->title, QStringLiteral("T1")); // local wins ties
    EXPECT_TRUE(cw().entryFor(2));
    EXPECT_FALSE(cw().entryFor(3));

    ContinueEntry newer = tie;
    // Ten past the local time is enough to win. The remote episode 4 becomes current, and the
    // local episode 3 at 600 must not be lost with it.
    newer.updatedAt = localAt + 10;
    newer.seasonKey = QStringLiteral("s1");
    newer.episodeIndex = 4;
    newer.episodes.set(QStringLiteral("1@s1"), EpisodeMark{100, 1000, std::nullopt});
    QCoro::waitFor(cw().mergeRemote({newer}));
    const auto e = cw().entryFor(1);
    EXPECT_EQ(e->title, QStringLiteral("remote"));
    EXPECT_EQ(e->episodeIndex, 4);
    // The two marks are the displaced local "3@s1" and the remote "1@s1", with the local one
    // first.
    ASSERT_EQ(e->episodes.size(), 2);
    EXPECT_EQ(e->episodes.items()[0].first, QStringLiteral("3@s1"));
    EXPECT_EQ(e->episodes.items()[0].second.position, 600);
    EXPECT_EQ(cw().entries().first().contentId, 1);
}
