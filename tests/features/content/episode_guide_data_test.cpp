// The episode guides' state against the test service: what it asks for and
// how often, which season it opens, how metadata and progress meet the
// episodes, the starting mark, and bad answers and season keys.
#include "episode_guide_test_support.h"

#include "api_client.h"
#include "continue_watching.h"
#include "episode_guide_state.h"
#include "shared_result.h"
#include "virtual_clock.h"

#include <QtTest/QSignalSpy>

namespace qv::episode_guide_data_test {
using namespace qvtest;

namespace {

// Runs EpisodeGuideState against the scripted test service and compares two things: the state it
// publishes (pane, pane key, rows, metadata) and the requests the service recorded. A test first
// scripts answers and stores watch progress, then calls open(), which starts a new guide. It then
// spins the event loop until the expected pane shows. Progress reaches the guide through the
// shared ContinueWatching instance, so an entry that should decide the opening season has to be
// stored before open(). Scripts likewise have to be in place before the call that sends the
// request.
const QString kGuideDataStream = QStringLiteral("/svc/api/premium/stream/");

// Holds one guide at a time. A reference returned by open() stays valid until the next open() or
// until a test replaces the guide itself, so it must not be used after either.
class EpisodeGuideDataTest : public EpisodeGuideServiceFixture {
protected:
    void TearDown() override
    {
        // The guide goes before the base teardown. As a plain member it would otherwise live on
        // until the fixture's destructor, after the environment and the service were taken down
        // around it.
        guide.reset();
        EpisodeGuideServiceFixture::TearDown();
    }
    // Sets id, title, type and layout before start(), so that the first load already knows them.
    // The type is SERIES for every id, even for those whose catalogue answer turns out to be a
    // film.
    EpisodeGuideState &open(qint64 id, const QString &title, bool compact = false)
    {
        guide = std::make_unique<EpisodeGuideState>();
        guide->setContentId(id);
        guide->setTitle(title);
        guide->setContentType(QStringLiteral("SERIES"));
        guide->setCompact(compact);
        guide->start();
        return *guide;
    }
    bool waitPane(const QString &pane) { return spinUntil([&] { return guide->pane() == pane; }, 10000); }
    // Counts the exact path, so id 201 with key "s1" matches /svc/api/premium/stream/201/season/s1
    // but not the catalogue request, which ends at the id.
    int seasonAsks(qint64 id, const QString &key) const
    {
        return service.requestCount(QStringLiteral("GET"), kGuideDataStream + QString::number(id) + QStringLiteral("/season/") + key);
    }
    // All seasons share one path here and differ in the query, so the count comes from comparing
    // the "season" value of each recorded request. The comparison adds 0 or 1.
    int guideAsks(qint64 id, int season) const
    {
        int n = 0;
        for (const RecordedRequest &r : service.requests(QStringLiteral("GET"), QStringLiteral("/contents/%1/episode-guide").arg(id)))
            n += r.query.queryItemValue(QStringLiteral("season")) == QString::number(season);
        return n;
    }
    QStringList titles() const
    {
        QStringList out;
        for (const EpisodeGuideRow &r : guide->episodes()->rows())
            out << r.title;
        return out;
    }
    // The stamp is fixed at 1000. A test that stores a second entry for the same content raises
    // updatedAt itself, as the progress test does with 2000.
    static ContinueEntry entryOf(qint64 id, const QString &season, qint64 index, qint64 position, qint64 duration)
    {
        ContinueEntry e;
        e.contentId = id;
        e.title = QStringLiteral("Long Night Radio");
        e.seasonKey = season;
        e.episodeIndex = index;
        e.position = position;
        e.duration = duration;
        e.updatedAt = 1000;
        return e;
    }
    // The entry is in effect when this returns: the progress test reads the changed rows straight
    // afterwards, without spinning the event loop.
    static void putEntry(const ContinueEntry &entry) { ServiceFixture::finish(ContinueWatching::instance().mergeRemote({entry})); }

    // Built engaged through std::in_place, so virtual time runs from the start of a test, while
    // one that needs the real clock can drop it with reset().
    std::optional<ScopedVirtualClock> clock{std::in_place};
    std::unique_ptr<EpisodeGuideState> guide;
};

} // namespace

TEST_F(EpisodeGuideDataTest, OpensThePreferredReleaseAndAsksEachSourceOnce)
{
    auto &g = open(201, QStringLiteral("The Quiet Orchard"));
    g.setSeasonCount(2);
    g.setEpisodeCount(5);
    // The label is checked before the event loop has run, so it comes from the two counts set
    // above and not from a catalogue answer.
    EXPECT_EQ(g.countLabel(), QStringLiteral("2 seasons \u00B7 5 episodes"));
    EXPECT_EQ(g.pane(), QStringLiteral("skeleton"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    // Episodes and metadata come by separate requests. The "episodes" pane alone does not tell
    // that the three metadata entries have arrived, so they get their own wait.
    ASSERT_TRUE(spinUntil([&] { return g.meta().size() == 3; }));
    // The 720p release is preferred over the 1080p one of the default season.
    EXPECT_EQ(g.selectedSeasonKey(), QStringLiteral("s1"));
    // The last part of the key turns true once the season's list is there. It is false while the
    // list loads, as for season 2 below, and stays false when the load failed.
    EXPECT_EQ(g.paneKey(), QStringLiteral("season:s1:true"));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("First Frost"), QStringLiteral("The Grafting"), QStringLiteral("Cider Night")}));
    const EpisodeGuideRow first = g.episodes()->rows().first();
    EXPECT_EQ(first.subtitle, QStringLiteral("45m"));
    EXPECT_TRUE(first.picture.toString().startsWith(u"image://cdn/"));
    // Season 1, Season 2 and the extras arc.
    EXPECT_EQ(g.seasons().size(), 3);
    EXPECT_TRUE(g.showSeasons());

    // The 1080p release of the shown season resolves to the shown one: nothing asked.
    g.pickSeason(QStringLiteral("s1-1080"));
    EXPECT_EQ(g.selectedSeasonKey(), QStringLiteral("s1"));
    // Season 2: its guide is empty, TVmaze lists every season at once.
    g.pickSeason(QStringLiteral("s2-1080"));
    EXPECT_EQ(g.selectedSeasonKey(), QStringLiteral("s2"));
    EXPECT_EQ(g.paneKey(), QStringLiteral("season:s2:false"));
    // Known before the list of season 2 has come, so the placeholder can already have the right
    // number of cards.
    EXPECT_EQ(g.placeholderCount(), 2);
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    // value(0) gives an empty string while there are no rows, so this can be polled before the
    // list and its metadata have arrived.
    ASSERT_TRUE(spinUntil([&] { return titles().value(0) == u"Thaw"; }));
    // Metadata of earlier seasons is kept: the three entries of season 1 and the two of season 2
    // make five.
    EXPECT_EQ(g.meta().size(), 5);
    // Back and forth: each list and each season's metadata were asked once.
    g.pickSeason(QStringLiteral("s1"));
    // Checked without waiting: a list that was loaded before shows within the pick itself.
    EXPECT_EQ(g.pane(), QStringLiteral("episodes"));
    g.pickSeason(QStringLiteral("s2"));
    // The arc without a season number is taken as chosen and gets no metadata.
    g.pickSeason(QStringLiteral("extras"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kGuideDataStream + QStringLiteral("201")), 1);
    EXPECT_EQ(seasonAsks(201, QStringLiteral("s1")), 1);
    EXPECT_EQ(seasonAsks(201, QStringLiteral("s2")), 1);
    EXPECT_EQ(seasonAsks(201, QStringLiteral("s1-1080")), 0);
    EXPECT_EQ(guideAsks(201, 1), 1);
    EXPECT_EQ(guideAsks(201, 2), 1);
    // This total ignores the season in the query. Two requests are those counted above for seasons
    // 1 and 2, so the extras arc sent none.
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/contents/201/episode-guide")).size(), 2);
}

TEST_F(EpisodeGuideDataTest, OpeningSeasonFollowsTheEntryOnlyWhileTheCatalogueOffersIt)
{
    struct Case {
        const char *entryKey; // nullptr: no entry
        bool withDefault;
        const char *opened;
    };
    const Case cases[] = {
        {"s1-1080", true, "s1-1080"}, // offered: taken as it is
        {"s9", true, "s1"},           // withdrawn: the preferred release of the default season
        {nullptr, true, "s1"},
        {nullptr, false, "s2"},       // no default: the preferred sibling of the first variant
    };
    for (const Case &c : cases) {
        // Starts every case afresh. An entry left from the case before would otherwise choose the
        // season in the cases that have none, and the old client could still hold the earlier
        // catalogue.
        ContinueWatching::resetInstance();
        ApiClient::resetInstance();
        service.clearScripts();
        if (c.entryKey)
            putEntry(entryOf(2201, QString::fromLatin1(c.entryKey), 2, 600, 2400));
        // This catalogue names no default season. Both variants carry season number 1, so they are
        // siblings although the second one's key is "s2". The first is 1080p, the preferred one is
        // 720p, and "s2" opens.
        if (!c.withDefault) {
            const QByteArray body = R"({"kind":"episodic","seasons":[
                {"key":"s1-1080","label":"Season 1 1080p","season":1},
                {"key":"s2","label":"Season 1 720p","season":1}]})";
            service.script(QStringLiteral("GET"), kGuideDataStream + QStringLiteral("2201"), ScriptedResponse::json(200, body));
        }
        auto &g = open(2201, QStringLiteral("Long Night Radio"));
        // The opening season is settled once the view is ready, so there is no need to wait for
        // its episode list as well.
        ASSERT_TRUE(spinUntil([&] { return g.view() == u"ready"; })) << c.opened;
        EXPECT_EQ(g.selectedSeasonKey(), QString::fromLatin1(c.opened)) << (c.entryKey ? c.entryKey : "none");
    }
}

TEST_F(EpisodeGuideDataTest, NothingToStreamForAFilmOrNoVariantsAndNothingAskedAfter)
{
    // Both ids are opened as SERIES, so the guide learns from the catalogue's answer that there is
    // nothing to stream.
    for (const qint64 id : {2202, 2203}) {
        auto &g = open(id, QStringLiteral("Nothing"));
        ASSERT_TRUE(waitPane(QStringLiteral("note"))) << id;
        EXPECT_EQ(g.view(), QStringLiteral("empty"));
        EXPECT_EQ(g.paneKey(), QStringLiteral("bare"));
        EXPECT_EQ(g.noteText(), QStringLiteral("This series has nothing to stream yet."));
        EXPECT_FALSE(g.showSeasons());
    }
    // A hundred requests will not come. The call serves as a fixed pause in which a stray season
    // or metadata request would show up, so its result is ignored.
    service.waitForRequests(100, {}, {}, 200);
    for (const RecordedRequest &r : service.requests())
        EXPECT_FALSE(r.path.contains(u"/season/") || r.path.contains(u"episode-guide")) << r.path.toStdString();
    // The compact guide of a film loads nothing at all.
    service.clearRequests();
    // Built by hand because open() would set the type to SERIES.
    guide = std::make_unique<EpisodeGuideState>();
    guide->setCompact(true);
    guide->setContentType(QStringLiteral("MOVIE"));
    guide->setContentId(101);
    guide->start();
    EXPECT_FALSE(guide->isSeries());
    EXPECT_EQ(guide->view(), QStringLiteral("none"));
    service.waitForRequests(1, {}, {}, 200);
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(EpisodeGuideDataTest, ASeasonFailureIsKeptOnlyWhileItsSeasonIsShown)
{
    auto &g = open(2201, QStringLiteral("Long Night Radio"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    // Leave season 2 while its answer is still coming; it fails meanwhile.
    service.script(QStringLiteral("GET"), kGuideDataStream + QStringLiteral("2201/season/s2"), ScriptedResponse::error(404).withDelay(400));
    g.pickSeason(QStringLiteral("s2"));
    // Makes sure the request is out before season 2 is left. Otherwise the late failure this part
    // is about might not happen at all.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), kGuideDataStream + QStringLiteral("2201/season/s2")));
    g.pickSeason(QStringLiteral("s1"));
    EXPECT_EQ(g.pane(), QStringLiteral("episodes"));
    // Wait for that answer through the same in-flight request.
    Probe<QJsonValue> landed(api().getJson(QStringLiteral("/api/premium/stream/2201/season/s2")));
    ASSERT_TRUE(landed.waitDone());
    ASSERT_TRUE(landed.error());
    // Runs whatever the failed answer has queued, so the checks below see the guide after it has
    // handled the failure and not before.
    QCoreApplication::processEvents();
    EXPECT_FALSE(g.failedSeasonKey());
    EXPECT_EQ(g.pane(), QStringLiteral("episodes"));
    // Back to season 2: asked again; this time it answers.
    g.pickSeason(QStringLiteral("s2"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    // Two requests are the failed one and the one of the second pick. The probe above joined the
    // request in flight; had it sent its own, this would be 3.
    EXPECT_EQ(seasonAsks(2201, QStringLiteral("s2")), 2);

    // A failure of the shown season shows its error; Retry asks only it again.
    service.script(QStringLiteral("GET"), kGuideDataStream + QStringLiteral("2201/season/s3"), ScriptedResponse::error(404));
    g.pickSeason(QStringLiteral("s3"));
    ASSERT_TRUE(waitPane(QStringLiteral("seasonFailed")));
    EXPECT_EQ(g.paneKey(), QStringLiteral("season:s3:false"));
    EXPECT_TRUE(g.showSeasons());
    g.retry();
    // Checked without spinning the loop: retry() replaces the error with the placeholder at once,
    // before the new answer can arrive.
    EXPECT_EQ(g.pane(), QStringLiteral("seasonSkeleton"));
    ASSERT_TRUE(waitPane(QStringLiteral("note")));
    EXPECT_EQ(g.noteText(), QStringLiteral("This season has no episodes to stream yet."));
    EXPECT_EQ(seasonAsks(2201, QStringLiteral("s3")), 2);
    // The catalogue was asked once, at opening. A retry after a season failure leaves it alone and
    // repeats the season's request.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kGuideDataStream + QStringLiteral("2201")), 1);
    // Season 3's metadata came back empty and is not asked again.
    ASSERT_TRUE(spinUntil([&] { return guideAsks(2201, 3) == 1; }));
    // Leaving and coming back would ask for the metadata again if an empty answer were taken for a
    // missing one.
    g.pickSeason(QStringLiteral("s1"));
    g.pickSeason(QStringLiteral("s3"));
    ASSERT_TRUE(waitPane(QStringLiteral("note")));
    EXPECT_EQ(guideAsks(2201, 3), 1);
}

TEST_F(EpisodeGuideDataTest, ASeasonPickedAgainWhileItLoadsIsAskedOnce)
{
    auto &g = open(2201, QStringLiteral("Long Night Radio"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    const QString s2 = kGuideDataStream + QStringLiteral("2201/season/s2");
    service.script(QStringLiteral("GET"), s2,
                   ScriptedResponse::json(200, QByteArray(R"({"episodes":[]})")).withDelay(400));
    g.pickSeason(QStringLiteral("s2"));
    // The request has to be under way before the picks below, so that season 2 is chosen again
    // while its answer is still pending.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), s2));
    g.pickSeason(QStringLiteral("s1"));
    g.pickSeason(QStringLiteral("s2"));
    EXPECT_EQ(g.pane(), QStringLiteral("seasonSkeleton"));
    ASSERT_TRUE(spinUntil([&] { return g.seasonLoaded(QStringLiteral("s2")); }, 10000));
    ASSERT_TRUE(waitPane(QStringLiteral("note")));
    // Lets queued work run, so that a second request started by the repeated pick would be counted
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(seasonAsks(2201, QStringLiteral("s2")), 1);
}

TEST_F(EpisodeGuideDataTest, MetadataMatchesByLabelElseByPlace)
{
    auto &g = open(2201, QStringLiteral("Long Night Radio"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    g.pickSeason(QStringLiteral("s2"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    ASSERT_TRUE(spinUntil([&] { return g.meta().contains(QStringLiteral("2:5")); }));
    // Built by hand, apart from the guide's own rows, because metaFor() takes the episode and its
    // place as separate arguments.
    const QList<StreamEpisode> list = [&] {
        QList<StreamEpisode> out;
        for (const char *label : {"S02E05", "Part two", "", "", "Finale", "Coda"}) {
            StreamEpisode e;
            e.label = QString::fromLatin1(label);
            out << e;
        }
        return out;
    }();
    struct Case {
        int index;
        const char *title; // nullptr: none
    };
    // Index 0 carries "S02E05" and takes 2:5, although its place would give 2:1. "Part two" has no
    // such code, so place 1 + 1 gives 2:2. "Finale" at index 4 gives 2:5. "Coda" at index 5 would
    // need 2:6, which does not exist, so it gets none.
    const Case cases[] = {{0, "Dawn 5"}, {1, "Dawn 2"}, {4, "Dawn 5"}, {5, nullptr}};
    for (const Case &c : cases) {
        const std::optional<EpisodeMeta> m = g.metaFor(list.at(c.index), c.index);
        // Comparing optionals keeps "no metadata" apart from metadata with an empty title.
        EXPECT_EQ(m ? std::optional<QString>(m->title) : std::nullopt,
                  c.title ? std::optional<QString>(QString::fromLatin1(c.title)) : std::nullopt) << c.index;
    }
    // "S02E05" anywhere takes 2:5, whichever season is shown.
    g.pickSeason(QStringLiteral("s1"));
    EXPECT_EQ(g.metaFor(list.at(0), 0)->title, QStringLiteral("Dawn 5"));
    EXPECT_EQ(titles().value(0), QStringLiteral("Night 1"));
    // Nothing known: no metadata at all.
    guide = std::make_unique<EpisodeGuideState>();
    EXPECT_FALSE(guide->metaFor(list.at(0), 0));
    // A variant without a season number asks no metadata.
    service.clearRequests();
    open(2204, QStringLiteral("Keys"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    // Another fixed pause: a metadata request for the variant without a season number would have
    // time to arrive before the check.
    service.waitForRequests(5, {}, {}, 200);
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/contents/2204/episode-guide")).size(), 0);
}

TEST_F(EpisodeGuideDataTest, TitlesAndSubtitlesFallBackWithoutMetadata)
{
    // Repeats without limit, since both rounds of the loop and both seasons shown in them ask this
    // path.
    service.script(QStringLiteral("GET"), QStringLiteral("/contents/2201/episode-guide"),
                   ScriptedResponse::json(200, QByteArray(R"({"episodes":[]})")).withTimes(-1));
    for (const bool compact : {false, true}) {
        auto &g = open(2201, QStringLiteral("Long Night Radio"), compact);
        ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
        g.pickSeason(QStringLiteral("s2"));
        ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
        const QList<EpisodeGuideRow> rows = g.episodes()->rows();
        ASSERT_EQ(rows.size(), 6);
        // The two layouts differ in the third row alone. It has nothing to show as a title, so
        // compact builds "Episode 3" from index 2 + 1 while the desktop guide leaves it empty. The
        // fourth row falls back to a file name.
        EXPECT_EQ(titles(), (QStringList{QStringLiteral("S02E05"), QStringLiteral("Part two"),
                                         compact ? QStringLiteral("Episode 3") : QString(),
                                         QStringLiteral("Long.Night.Radio.Extra.mkv"), QStringLiteral("Finale"),
                                         QStringLiteral("Coda")}));
        EXPECT_EQ(rows.at(0).subtitle, QString());
        EXPECT_EQ(rows.at(1).subtitle, QStringLiteral("700 MB"));
        EXPECT_EQ(rows.at(4).subtitle, QStringLiteral("2.0 GB"));
        EXPECT_TRUE(rows.at(0).picture.isEmpty());
        EXPECT_EQ(rows.at(2).number, 3);
    }
}

TEST_F(EpisodeGuideDataTest, ProgressFollowsTheEntryAndItsMarksLive)
{
    // Marks are keyed "index@season", while the entry's own position stands for the episode it
    // points at, here index 3 of "s1".
    ContinueEntry entry = entryOf(2201, QStringLiteral("s1"), 3, 1200, 2400);
    entry.episodes.set(QStringLiteral("5@s1"), EpisodeMark{2850, 3000, std::nullopt});
    entry.episodes.set(QStringLiteral("6@s1"), EpisodeMark{100, 0, std::nullopt});
    entry.episodes.set(QStringLiteral("7@s1"), EpisodeMark{0, 100, std::nullopt});
    entry.episodes.set(QStringLiteral("8@s1"), EpisodeMark{40, 100, std::nullopt});
    entry.episodes.set(QStringLiteral("3@s1-1080"), EpisodeMark{10, 100, std::nullopt});
    putEntry(entry);
    auto &g = open(2201, QStringLiteral("Long Night Radio"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    struct Case {
        const char *key;
        int index;
        double progress; // -1: none
    };
    // Index 3 takes the entry itself, 1200/2400 = 0.5, and index 5 its mark, 2850/3000 = 0.95.
    // Index 6 has no duration, index 7 has position 0 and index 9 has no mark, so none of them has
    // progress. The 1080p release keeps its own mark, 10/100 = 0.1.
    const Case cases[] = {{"s1", 3, 0.5},  {"s1", 5, 0.95}, {"s1", 6, -1}, {"s1", 7, -1},
                          {"s1", 8, 0.4},  {"s1", 9, -1},   {"s1-1080", 3, 0.1}};
    for (const Case &c : cases)
        EXPECT_EQ(g.progressFor(QString::fromLatin1(c.key), c.index).value_or(-1), c.progress) << c.key << c.index;
    EXPECT_TRUE(g.episodes()->rows().at(5).watched);
    EXPECT_FALSE(g.episodes()->rows().at(8).watched);
    EXPECT_EQ(g.openingIndex(), 3);

    // Playback moves on: the rows change in place, the pane stays.
    QSignalSpy resets(g.episodes(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(g.episodes(), &QAbstractItemModel::dataChanged);
    QSignalSpy keys(&g, &EpisodeGuideState::paneKeyChanged);
    ContinueEntry later = entryOf(2201, QStringLiteral("s1"), 3, 2300, 2400);
    // Carrying the marks over leaves the progress of the other rows as it was, so a single changed
    // row is expected below.
    later.episodes = entry.episodes;
    later.updatedAt = 2000;
    putEntry(later);
    // 2300/2400 is about 0.96, which counts as watched; the 0.5 before did not reach that.
    EXPECT_TRUE(g.episodes()->rows().at(3).watched);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(keys.size(), 0);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), 3);
}

TEST_F(EpisodeGuideDataTest, OneEpisodeStartsAtATimeAndTheMarkClearsWhenItSettles)
{
    auto &g = open(2201, QStringLiteral("Long Night Radio"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    QStringList plays;
    SharedResult<bool> gate;
    bool fail = false;
    // Captures the test's locals by reference, so a start has to settle before the test body ends.
    // The start hangs on the gate, which keeps the mark up for as long as the checks need it.
    g.setPlayCallback([&](QString key, int index) -> QCoro::Task<> {
        plays << QStringLiteral("%1@%2").arg(index).arg(key);
        auto open = gate.operator co_await();
        co_await open;
        if (fail)
            throw std::runtime_error("no stream");
    });
    g.play(2);
    // Dropped, not queued: episode 2 still holds the mark. The two plays counted at the end are 2
    // and 7.
    g.play(4);
    EXPECT_EQ(plays, QStringList{QStringLiteral("2@s1")});
    EXPECT_EQ(g.startingEpisode(), QStringLiteral("2@s1"));
    EXPECT_TRUE(g.episodes()->rows().at(2).starting);
    gate.resolve(true);
    ASSERT_TRUE(spinUntil([&] { return g.startingEpisode().isEmpty(); }));
    EXPECT_FALSE(g.episodes()->rows().at(2).starting);

    // A failed start clears the mark too, and its error reaches the caller.
    fail = true;
    // A new gate, because the resolved one would let the next start through at once and its mark
    // could not be seen.
    gate = SharedResult<bool>();
    // The state is passed as a parameter and not captured. Parameters are copied into the
    // coroutine's frame, while the lambda object with its captures is gone once this statement
    // ends.
    Probe<bool> run([](EpisodeGuideState *s) -> QCoro::Task<bool> {
        auto t = s->playEpisode(QStringLiteral("s1"), 7);
        co_await t;
        co_return true;
    }(&g));
    EXPECT_EQ(g.startingEpisode(), QStringLiteral("7@s1"));
    gate.resolve(true);
    ASSERT_TRUE(run.waitDone());
    EXPECT_TRUE(run.error());
    EXPECT_TRUE(g.startingEpisode().isEmpty());
    EXPECT_EQ(plays.size(), 2);
}

TEST_F(EpisodeGuideDataTest, MalformedCatalogueFailsAndRetryRecovers)
{
    // Every attempt of the client reads the same broken body (the client's
    // waits between attempts run on the real clock here).
    clock.reset();
    service.script(QStringLiteral("GET"), kGuideDataStream + QStringLiteral("201"),
                   ScriptedResponse::json(200, QByteArray("{\"kind\":")).withTimes(3));
    auto &g = open(201, QStringLiteral("The Quiet Orchard"));
    ASSERT_TRUE(waitPane(QStringLiteral("failed")));
    EXPECT_EQ(g.paneKey(), QStringLiteral("failed"));
    g.retry();
    // The pane key changes inside retry() itself, so no stale error is left showing while the new
    // request runs.
    EXPECT_EQ(g.paneKey(), QStringLiteral("loading"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    // Three broken answers use up the client's attempts for the first load, and the fourth request
    // is the retry, which gets the service's regular answer.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kGuideDataStream + QStringLiteral("201")), 4);
}

TEST_F(EpisodeGuideDataTest, DotSeasonKeysShowTheirErrorAndNeverChangeThePath)
{
    auto &g = open(2204, QStringLiteral("Keys"));
    ASSERT_TRUE(waitPane(QStringLiteral("episodes")));
    for (const char *key : {".", "..", "../x"}) {
        g.pickSeason(QString::fromLatin1(key));
        ASSERT_TRUE(waitPane(QStringLiteral("seasonFailed"))) << key;
        // Moves off the failed season, so that the next wait for "seasonFailed" cannot pass on the
        // failure of the key before.
        g.pickSeason(QStringLiteral("ok"));
    }
    // None of them went out: a key holding "/" is refused like the dots,
    // since a proxy that decodes it would resolve the dots it makes.
    QList<QByteArray> targets;
    for (const RecordedRequest &r : service.requests())
        if (r.path.startsWith(kGuideDataStream))
            targets << r.target;
    // "ok" appears once although it is picked after each of the three keys, since its loaded list
    // is kept.
    EXPECT_EQ(targets, (QList<QByteArray>{"/svc/api/premium/stream/2204", "/svc/api/premium/stream/2204/season/ok"}));
}

TEST_F(EpisodeGuideDataTest, CountLabelAndRailArithmetic)
{
    struct Case {
        int seasons;
        int episodes;
        const char *label;
    };
    // A count of zero is left out and a count of one takes the singular. With both at zero nothing
    // is left, and value_or() below reads a missing label as the empty string.
    const Case cases[] = {{3, 24, "3 seasons \u00B7 24 episodes"}, {1, 0, "1 season"}, {0, 1, "1 episode"},
                          {1, 1, "1 season \u00B7 1 episode"},      {2, 1, "2 seasons \u00B7 1 episode"}, {0, 0, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(EpisodeGuideState::countLabelFor(c.seasons, c.episodes).value_or(QString()), QString::fromUtf8(c.label));
    // The separator keeps season 1 episode 10 apart from season 10 episode 1.
    EXPECT_EQ(episodeMetaKey(1, 10), QStringLiteral("1:10"));
    EXPECT_EQ(episodeMetaKey(10, 1), QStringLiteral("10:1"));
    // Paging: 900 px shows three cards and moves two; 500 px moves one.
    EXPECT_EQ(EpisodeGuideState::pagingTarget(0, 5000, 900, 1), 552);
    // One card's step is 276 px. A 500 px view holds one whole card, and the move is still one
    // card rather than none.
    EXPECT_EQ(EpisodeGuideState::pagingTarget(0, 5000, 500, 1), 276);
    EXPECT_EQ(EpisodeGuideState::pagingTarget(100, 5000, 900, -1), 0);
    EXPECT_EQ(EpisodeGuideState::pagingTarget(4900, 5000, 900, 1), 5000);
    EXPECT_EQ(EpisodeGuideState::openingOffset(0, 5000), 0);
    // 40 * 276 = 11040 lies past the end, so the offset is cut to the 5000 the rail can scroll.
    EXPECT_EQ(EpisodeGuideState::openingOffset(40, 5000), 5000);
    EXPECT_EQ(EpisodeGuideState::stillDecodeWidth(2), 528);
    EXPECT_DOUBLE_EQ(EpisodeGuideState::railHeight(1), 161.5 + 18.2 + 15.6);
}

} // namespace qv::episode_guide_data_test
