// The episode browser and the season overlay in the real root view under
// Xvfb, with metadata from the test service standing in for the episode
// guide: layouts, season switching, scrolling to the playing episode,
// metadata by label or position, progress, downloads and failures, and
// screenshots.
#include "launch_test_support.h"
#include "../shell/shell_test_support.h"
#include "../download/download_sheet_test_support.h"

#include "app_image_cache.h"
#include "app_snack_bar.h"
#include "episode_browser_state.h"
#include "episode_meta_resolver.h"
#include "quorvane_episode_api.h"
#include "season_overlay.h"
#include "shared_result.h"
#include "tvmaze_api.h"

#include <iostream>

namespace qv::episode_browser_test {
using namespace qvtest;

namespace {

// Drives the episode browser in a real window and checks both its state object and the items drawn
// from it. A test fills a table of seasons, or brings its own loader, and opens the browser; the
// loader records the keys asked for, and a probe keeps the pick that the browser answers with.
// Episodes, metadata and images arrive separately, so tests wait for a condition on the state
// before they look at items. The fixture points the episode guides at the test service and drops
// the shared objects afterwards, so that one test's metadata does not reach the next.
SeasonVariant seasonVariant(const QString &key, const QString &label, std::optional<qint64> season)
{
    SeasonVariant v;
    v.key = key;
    v.label = label;
    v.season = season;
    return v;
}

// Message ids count up from 30000, so the episode at index 1 is 30001, which the download test
// relies on. Two seasons built with the same channel share these ids. With labelled off the labels
// read "Part 1", "Part 2", without a season or episode number.
QList<StreamEpisode> episodesOf(const QString &prefix, int count, bool labelled = true, qint64 channel = 9001)
{
    QList<StreamEpisode> list;
    for (int i = 0; i < count; ++i) {
        StreamEpisode e;
        e.channelId = channel;
        e.messageId = 30000 + i;
        e.sizeBytes = 350000000 + i;
        // The number is padded to two digits here but not in the label: index 0 of S1 gives
        // "S1E01" in the name and "S1 E1" in the label.
        e.name = QStringLiteral("The.Quiet.Orchard.%1E%2.720p.mp4").arg(prefix).arg(i + 1, 2, 10, QLatin1Char('0'));
        e.label = labelled ? QStringLiteral("%1 E%2").arg(prefix).arg(i + 1) : QStringLiteral("Part %1").arg(i + 1);
        list.append(e);
    }
    return list;
}

// The browser over the root view, with its season loads answered by the test.
class EpisodeBrowserTest : public LaunchFixture {
protected:
    void SetUp() override
    {
        LaunchFixture::SetUp();
        // Set before a test opens the browser, so that its episode lookups go to the fixture's
        // service.
        qputenv("QUORVANE_GUIDE", service.origin().toUtf8());
        qputenv("QUORVANE_TVMAZE", service.origin().toUtf8());
    }
    void TearDown() override
    {
        // Must go first among the clean-up steps that matter to callbacks: a test may have put in
        // functions that refer to its own local variables, which are gone by now.
        setEpisodeDownloads(std::nullopt);
        // The resolver and both guide clients are single objects for the whole process. Dropping
        // them makes the next test start without this one's answers and addresses.
        EpisodeMetaResolver::resetInstance();
        QuorvaneEpisodeApi::resetInstance();
        TvMazeApi::resetInstance();
        qunsetenv("QUORVANE_GUIDE");
        qunsetenv("QUORVANE_TVMAZE");
        LaunchFixture::TearDown();
    }

    // Two seasons are enough for the rail on a wide window and for an overlay on a compact one.
    // Their labels name the languages that the cards show.
    SeriesCatalogue orchard() const
    {
        SeriesCatalogue c;
        c.seasons = {seasonVariant(QStringLiteral("s1"), QStringLiteral("Season 1 English Hindi"), 1),
                     seasonVariant(QStringLiteral("s2"), QStringLiteral("Season 2 English Hindi"), 2)};
        return c;
    }

    // Opens the browser; seasons load from `seasons` (absent key: failure).
    void open(ShellWindow &w, EpisodeBrowserArgs args)
    {
        // A loader brought by the test is kept; the table answers only when there is none.
        if (!args.loadSeason) {
            args.loadSeason = [this](QString key) -> QCoro::Task<QList<StreamEpisode>> {
                // Recorded before the lookup, so failed loads appear in the list as well.
                loads << key;
                if (!seasons.contains(key))
                    throw std::runtime_error("season unavailable");
                // Nothing in this loader waits, so the list is ready, or the error thrown, by the
                // time the call returns.
                co_return seasons.value(key);
            };
        }
        // Keeps the browser's pending answer, to be read once a pick or a close has ended it. A
        // second open in the same test replaces the earlier probe.
        run.emplace(showEpisodeBrowser(w.rootNavigator(), std::move(args)));
        ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; })) << lines.join(u'\n').toStdString();
        w.idle();
    }
    // Null as long as the page is not in the window, which lets open() use it as its waiting
    // condition.
    static EpisodeBrowserState *stateOf(ShellWindow &w)
    {
        QQuickItem *page = w.find(QStringLiteral("episodeBrowser"));
        return page ? page->property("browserState").value<EpisodeBrowserState *>() : nullptr;
    }
    // Reads whichever list the layout shows: the grid on a wide window, the row on a compact one.
    // With neither visible it gives -1, which matches none of the expected offsets.
    static double offsetOf(ShellWindow &w)
    {
        QQuickItem *list = w.visibleItem(QStringLiteral("episodeGrid"));
        if (!list)
            list = w.visibleItem(QStringLiteral("episodeRow"));
        return list ? list->property("scrollOffset").toDouble() : -1;
    }
    // A hidden or absent item reads as empty text, so a comparison with a message also checks that
    // the message is visible.
    static QString textOf(ShellWindow &w, const QString &name)
    {
        QQuickItem *item = w.visibleItem(name);
        return item ? item->property("text").toString() : QString();
    }
    // A screenshot that was not written fails the test; the path goes to the output so that the
    // picture can be found.
    static void report(const QString &path)
    {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }

    // Episodes by season key for the default loader. Leaving a key out is how a test makes that
    // season fail.
    QHash<QString, QList<StreamEpisode>> seasons;
    QStringList loads;
    // Empty until open() has run. The inner optional is the browser's answer: a pick, or nothing
    // when it was closed without one.
    std::optional<Probe<std::optional<EpisodePick>>> run;
};

} // namespace

TEST_F(EpisodeBrowserTest, WideWithRailShowsCardsWithMetadataAndAPickAnswersIt)
{
    seasons.insert(QStringLiteral("s1"), episodesOf(QStringLiteral("S1"), 3));
    seasons.insert(QStringLiteral("s2"), episodesOf(QStringLiteral("S2"), 2));
    ShellWindow w(1280, 720, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    // The 1 is the index of the playing episode, so the second card is the one marked below.
    open(w, {QStringLiteral("The Quiet Orchard"), orchard(), 201, QStringLiteral("s1"), QStringLiteral("s1"), 1, {}});
    EpisodeBrowserState *state = stateOf(w);
    // Cards can be there before their metadata, so both counts are awaited; titles and stills
    // checked below come from the metadata.
    ASSERT_TRUE(w.waitFor([&] { return state->cards().size() == 3 && state->meta().size() == 3; }));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("seasonRail")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("episodeGrid")));
    // The rail already offers the seasons, so the chip has nothing to open and shows no chevron.
    EXPECT_FALSE(state->chipOpensOverlay());
    EXPECT_FALSE(w.visibleItem(QStringLiteral("seasonChipChevron")));
    const QVariantMap first = state->cards().at(0).toMap();
    EXPECT_EQ(first.value(u"title"_qs).toString(), QStringLiteral("First Frost"));
    // The languages come from the season's label, as the episode names built here contain none.
    EXPECT_EQ(first.value(u"info"_qs).toString(), QStringLiteral("45m \u00B7 English \u00B7 Hindi"));
    EXPECT_TRUE(first.value(u"still"_qs).toUrl().toString().startsWith(u"image://cdn/"));
    EXPECT_FALSE(state->cards().at(2).toMap().value(u"overview"_qs).toString().isEmpty());
    EXPECT_TRUE(state->cards().at(1).toMap().value(u"playing"_qs).toBool());
    // The page below keeps drawing.
    EXPECT_TRUE(w.find(QStringLiteral("appShell"))->isVisible());
    // Waits for the pictures so that the screenshot shows them. The items are looked up afresh on
    // each try.
    ASSERT_TRUE(w.waitFor([&] {
        for (QQuickItem *still : w.findAll(QStringLiteral("episodeStill")))
            if (!still->property("loaded").toBool())
                return false;
        // The count matters as much as the loop: with no stills yet, the loop finds nothing
        // unloaded and would let the wait end too early.
        return w.findAll(QStringLiteral("episodeStill")).size() == 3;
    }));
    report(w.screenshot(QStringLiteral("episode-browser-wide")));

    ASSERT_TRUE(w.click(QStringLiteral("railRow1")));
    // Metadata of the first season is kept when the second is shown: 3 + 2 = 5 entries, against
    // two cards.
    ASSERT_TRUE(w.waitFor([&] { return state->cards().size() == 2 && state->meta().size() == 5; }));
    EXPECT_EQ(state->seasonKey(), QStringLiteral("s2"));
    EXPECT_EQ(state->cards().at(0).toMap().value(u"title"_qs).toString(), QStringLiteral("Thaw"));
    EXPECT_EQ(state->railRows().at(1).toMap().value(u"selected"_qs).toBool(), true);

    ASSERT_TRUE(w.click(QStringLiteral("episodeCard1")));
    ASSERT_TRUE(run->waitDone());
    ASSERT_TRUE(run->value().has_value());
    // The pick names the season on screen, s2, and not s1, with which the browser was opened.
    EXPECT_EQ(*run->value(), (EpisodePick{1, QStringLiteral("s2")}));
    EXPECT_TRUE(w.waitFor([&] { return !w.find(QStringLiteral("episodeBrowser")); }));
}

TEST_F(EpisodeBrowserTest, OneSeasonOnAWideWindowHasNoRailAndAChipThatDoesNothing)
{
    SeriesCatalogue one;
    one.seasons = {seasonVariant(QStringLiteral("s1"), QStringLiteral("Season 1"), 1)};
    seasons.insert(QStringLiteral("s1"), episodesOf(QStringLiteral("S1"), 3));
    ShellWindow w(1280, 720);
    open(w, {QStringLiteral("The Quiet Orchard"), one, 201, QStringLiteral("s1"), QStringLiteral("s1"), 0, {}});
    EpisodeBrowserState *state = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return state->paneState() == u"cards"; }));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("seasonRail")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("episodeGrid")));
    EXPECT_EQ(textOf(w, QStringLiteral("seasonChipText")), QStringLiteral("Season 1"));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("seasonChipChevron")));
    ASSERT_TRUE(w.click(QStringLiteral("seasonChip")));
    // Gives an overlay time to appear; checked right after the click, its absence would prove
    // nothing.
    w.settle(300);
    EXPECT_FALSE(w.find(QStringLiteral("seasonOverlay")));
    // The click on the chip did not load the season a second time either.
    EXPECT_EQ(loads, QStringList{QStringLiteral("s1")});
}

TEST_F(EpisodeBrowserTest, CompactChipOpensTheOverlayAndAPickKeepsTheQualityFamily)
{
    SeriesCatalogue c;
    // Five variants in three seasons. The overlay lists seasons, so the variant to open has to be
    // worked out from the one now showing.
    c.seasons = {seasonVariant(QStringLiteral("s1-720"), QStringLiteral("Season 1 720p x264"), 1),
                 seasonVariant(QStringLiteral("s1-1080"), QStringLiteral("Season 1 1080p HEVC"), 1),
                 seasonVariant(QStringLiteral("s2-720"), QStringLiteral("Season 2 720p x264"), 2),
                 seasonVariant(QStringLiteral("s2-1080"), QStringLiteral("Season 2 1080p HEVC"), 2),
                 seasonVariant(QStringLiteral("s3-720"), QStringLiteral("Season 3 720p x264"), 3)};
    // Season 1 is left out on purpose: choosing it later shows the failure pane.
    seasons.insert(QStringLiteral("s2-1080"), episodesOf(QStringLiteral("S2"), 3));
    seasons.insert(QStringLiteral("s2-720"), episodesOf(QStringLiteral("S2"), 3));
    ShellWindow w(820, 600, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    open(w, {QStringLiteral("The Quiet Orchard"), c, 201, QStringLiteral("s2-1080"), QStringLiteral("s2-1080"), 0, {}});
    EpisodeBrowserState *state = stateOf(w);
    // Season 2's guide is empty: TVmaze answers with every season.
    ASSERT_TRUE(w.waitFor([&] { return state->paneState() == u"cards" && state->meta().size() == 5; }));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("episodeRow")));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("seasonRail")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("seasonChipChevron")));
    report(w.screenshot(QStringLiteral("episode-browser-compact")));

    // The overlay opens on the current row: index 1 of three.
    ASSERT_TRUE(w.click(QStringLiteral("seasonChip")));
    ASSERT_TRUE(w.waitFor([&] { return w.find(QStringLiteral("seasonOverlay")) != nullptr; }));
    w.idle();
    QQuickItem *list = w.find(QStringLiteral("seasonOverlayList"));
    ASSERT_TRUE(list);
    // A row is 62.4 high, so the current row at index 1 sits at one row height. The padding is
    // half the window height less one row, 300 - 62.4 = 237.6, which leaves room to bring the
    // first row towards the middle.
    EXPECT_NEAR(list->property("scrollOffset").toDouble(), 62.4, 0.01);
    EXPECT_NEAR(list->property("pad").toDouble(), 600 / 2 - 62.4, 0.01);
    report(w.screenshot(QStringLiteral("season-overlay")));

    // Season 1 keeps the 1080p HEVC family.
    ASSERT_TRUE(w.click(QStringLiteral("seasonRow0")));
    // The catalogue lists the 720p variant of season 1 first; 1080p HEVC is chosen because it
    // matches the resolution and codec of the variant showing.
    ASSERT_TRUE(w.waitFor([&] { return state->seasonKey() == u"s1-1080"; }));
    EXPECT_TRUE(w.waitFor([&] { return !w.find(QStringLiteral("seasonOverlay")); }));
    EXPECT_EQ(loads.last(), QStringLiteral("s1-1080"));
    // The season key has already moved on when the load fails, so the browser stays on the failed
    // season instead of going back.
    EXPECT_TRUE(w.waitFor([&] { return state->paneState() == u"failed"; }));
    EXPECT_EQ(textOf(w, QStringLiteral("episodePaneMessage")), QStringLiteral("Could not load this season."));
    report(w.screenshot(QStringLiteral("episode-browser-failed")));

    // A tap outside the rows closes the overlay with nothing.
    ASSERT_TRUE(w.click(QStringLiteral("seasonChip")));
    ASSERT_TRUE(w.waitFor([&] { return w.find(QStringLiteral("seasonOverlay")) != nullptr; }));
    w.idle();
    // The corner of the window, clear of the rows.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(w.waitFor([&] { return !w.find(QStringLiteral("seasonOverlay")); }));
    // Leaves time for an unwanted season change to show before the key is compared.
    w.settle(200);
    EXPECT_EQ(state->seasonKey(), QStringLiteral("s1-1080"));
    EXPECT_TRUE(state->isOpen());
}

TEST_F(EpisodeBrowserTest, SwitchingSeasonsQuicklyStoresOnlyTheLastAndAFailedSeasonLoadsAgain)
{
    // Answers held back until the test gives them. The key is the season key followed by the
    // number of loads so far, so two loads of one season stay apart: the first s1 is "s11", the
    // second, third in order, is "s13".
    QHash<QString, SharedResult<QList<StreamEpisode>>> pending;
    int failS2 = 1;
    EpisodeBrowserArgs args{QStringLiteral("The Quiet Orchard"), orchard(), 201, QStringLiteral("s1"),
                            QStringLiteral("s1"), 0, {}};
    args.loadSeason = [&](QString key) -> QCoro::Task<QList<StreamEpisode>> {
        loads << key;
        // The counter goes down for s2 alone, as the key is compared first. It starts at 1, so the
        // first load of s2 throws and the second waits like the others.
        if (key == u"s2" && failS2-- > 0)
            throw std::runtime_error("season unavailable");
        SharedResult<QList<StreamEpisode>> result;
        // The stored copy and the one awaited below share one result, which is how resolving it
        // from the test wakes this load.
        pending.insert(key + QString::number(loads.size()), result);
        const QList<StreamEpisode> list = co_await result;
        co_return list;
    };
    ShellWindow w(1280, 720);
    open(w, args);
    EpisodeBrowserState *state = stateOf(w);
    EXPECT_EQ(state->paneState(), QStringLiteral("loading"));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("episodeSpinner")));
    // s2 fails at once; back to s1 (a second load), then s2 again loads.
    state->showSeasonAt(1);
    // No wait is needed: the loader throws before it first suspends, so the failure is known when
    // showSeasonAt returns.
    EXPECT_EQ(state->paneState(), QStringLiteral("failed"));
    report(w.screenshot(QStringLiteral("episode-browser-failed-wide")));
    state->showSeasonAt(0);
    state->showSeasonAt(1);
    // Season 1 is asked for again because its first load never finished, and season 2 because a
    // failure is not remembered as an answer.
    EXPECT_EQ(loads, (QStringList{u"s1"_qs, u"s2"_qs, u"s1"_qs, u"s2"_qs}));
    EXPECT_EQ(state->paneState(), QStringLiteral("loading"));
    // The earlier s1 answers arrive late and are dropped.
    pending.value(QStringLiteral("s11")).resolve(episodesOf(QStringLiteral("S1"), 3));
    // Both answers belong to a season no longer showing. If either were taken, the pane would
    // leave "loading" and show season 1's cards under season 2.
    pending.value(QStringLiteral("s13")).resolve(episodesOf(QStringLiteral("S1"), 3));
    w.settle();
    EXPECT_EQ(state->paneState(), QStringLiteral("loading"));
    // An empty list is a successful answer and has its own pane and message, apart from a failure.
    pending.value(QStringLiteral("s24")).resolve({});
    EXPECT_EQ(state->paneState(), QStringLiteral("empty"));
    EXPECT_EQ(textOf(w, QStringLiteral("episodePaneMessage")),
              QStringLiteral("This season has no episodes to stream yet."));
    report(w.screenshot(QStringLiteral("episode-browser-empty")));
}

TEST_F(EpisodeBrowserTest, OpeningOnTheEighthEpisodeScrollsToItsRowOrSlot)
{
    // Sixteen episodes make both layouts long enough to scroll well past the eighth.
    seasons.insert(QStringLiteral("s1"), episodesOf(QStringLiteral("S1"), 16));
    seasons.insert(QStringLiteral("s2"), episodesOf(QStringLiteral("S2"), 16));
    SeriesCatalogue one;
    one.seasons = {seasonVariant(QStringLiteral("s1"), QStringLiteral("Season 1"), 1)};
    // Cards that change later (here: progress recorded on the second
    // episode) leave the list where it is.
    int watched = 0;
    // Records progress on the second episode and waits until its card shows it. The position grows
    // with each call, 960 and then 1020 seconds of 3600, so there is a real change to wait for in
    // both windows.
    const auto keepsItsPlaceWhenACardChanges = [&](ShellWindow &w, EpisodeBrowserState *state, double offset) {
        finish(ContinueWatching::instance().record(201, QStringLiteral("The Quiet Orchard"), std::nullopt,
                                                   900 + 60 * ++watched, 3600, QStringLiteral("S1 E2"),
                                                   QStringLiteral("s1"), 1, std::nullopt, false, true));
        ASSERT_TRUE(w.waitFor([&] {
            // The limit lies 30 seconds below the new position. On the second call that is 990 of
            // 3600, above the 960 left from the first, so the old value cannot end the wait.
            return state->cards().at(1).toMap().value(u"progress"_qs).toDouble() > (900 + 60 * watched - 30) / 3600.0;
        }));
        w.settle(100);
        EXPECT_NEAR(offsetOf(w), offset, 0.5);
    };
    {
        ShellWindow w(1280, 720);
        open(w, {QStringLiteral("The Quiet Orchard"), one, 201, QStringLiteral("s1"), QStringLiteral("s1"), 7, {}});
        EpisodeBrowserState *state = stateOf(w);
        ASSERT_TRUE(w.waitFor([&] { return state->paneState() == u"cards"; }));
        EXPECT_EQ(state->columns(), 3);
        // Index 7 in three columns stands in row 7 / 3 = 2, the third one, and 552 is two rows of
        // 276.
        EXPECT_TRUE(w.waitFor([&] { return qAbs(offsetOf(w) - 552) < 0.5; })) << offsetOf(w);
        keepsItsPlaceWhenACardChanges(w, state, 552);
        state->close();
        ASSERT_TRUE(run->waitDone());
        // Closing without a choice answers with no pick, which is different from an answer still
        // outstanding.
        EXPECT_FALSE(run->value().has_value());
    }
    {
        ShellWindow w(820, 600);
        open(w, {QStringLiteral("The Quiet Orchard"), orchard(), 201, QStringLiteral("s1"), QStringLiteral("s1"), 7, {}});
        EpisodeBrowserState *state = stateOf(w);
        ASSERT_TRUE(w.waitFor([&] { return state->paneState() == u"cards"; }));
        // The compact row has one slot per episode, so index 7 lies behind seven slots: 7 * 342 =
        // 2394.
        EXPECT_TRUE(w.waitFor([&] { return qAbs(offsetOf(w) - 2394) < 0.5; })) << offsetOf(w);
        keepsItsPlaceWhenACardChanges(w, state, 2394);
        // Another season opens at its start; coming back jumps again.
        state->showSeasonAt(1);
        ASSERT_TRUE(w.waitFor([&] { return state->paneState() == u"cards" && state->seasonKey() == u"s2"; }));
        w.settle(100);
        // The playing episode belongs to season 1, so there is nothing in season 2 to scroll to.
        EXPECT_NEAR(offsetOf(w), 0, 0.5);
        state->showSeasonAt(0);
        // The jump belongs to showing the season and not just to opening the browser, so it
        // happens again on the way back.
        EXPECT_TRUE(w.waitFor([&] { return qAbs(offsetOf(w) - 2394) < 0.5; })) << offsetOf(w);
    }
}

TEST_F(EpisodeBrowserTest, UnparsableLabelsFindMetadataByPositionAndProgressBarsFollowTheStore)
{
    // Labels such as "Part 2" have no number to look up, so the second card has to get the second
    // episode's metadata by its place in the list.
    seasons.insert(QStringLiteral("s1"), episodesOf(QStringLiteral("S1"), 3, false));
    ShellWindow w(1280, 720);
    open(w, {QStringLiteral("The Quiet Orchard"), orchard(), 201, QStringLiteral("s1"), QStringLiteral("s1"), 0, {}});
    EpisodeBrowserState *state = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return state->cards().size() == 3 && !state->meta().isEmpty(); }));
    EXPECT_EQ(state->cards().at(1).toMap().value(u"title"_qs).toString(), QStringLiteral("The Grafting"));
    // A negative value means that no progress is recorded, which keeps it apart from a real
    // progress of zero.
    EXPECT_LT(state->cards().at(1).toMap().value(u"progress"_qs).toDouble(), 0);

    // Progress recorded while the browser is open shows on the card.
    finish(ContinueWatching::instance().record(201, QStringLiteral("The Quiet Orchard"), std::nullopt, 900, 3600,
                                               QStringLiteral("S1 E2"), QStringLiteral("s1"), 1, std::nullopt, false,
                                               true));
    ASSERT_TRUE(w.waitFor([&] { return state->cards().at(1).toMap().value(u"progress"_qs).toDouble() > 0; }));
    // 900 of 3600 seconds is a quarter.
    EXPECT_NEAR(state->cards().at(1).toMap().value(u"progress"_qs).toDouble(), 0.25, 0.001);
    w.settle(100);
    // One fill belongs to each card, so index 1 is the second card's. The lookup gives null when
    // there are fewer, which the next check catches.
    QQuickItem *fill = w.findAll(QStringLiteral("episodeProgressFill")).value(1);
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->isVisible());
    // The whole bar is 138.67 wide, so a quarter is about 34.67.
    EXPECT_NEAR(fill->width(), 138.67 * 0.25, 0.1);
}

TEST_F(EpisodeBrowserTest, TwoQuickDownloadTapsStartOneAndARefusalSaysWhy)
{
    int starts = 0;
    int confirms = 0;
    SharedResult<bool> confirmed;
    QList<EpisodeDownloadRequest> requests;
    // Three functions in place of the real downloads: one asks for confirmation, one turns a label
    // into a short episode label, and one starts the download. They refer to the local variables
    // above, so the fixture takes them out again after the test.
    setEpisodeDownloads(EpisodeDownloads{
        [&](qint64) -> QCoro::Task<bool> {
            ++confirms;
            // Holds the first tap open at the question, so that the second tap arrives while it is
            // still undecided.
            const bool yes = co_await confirmed;
            co_return yes;
        },
        [](QString text) -> std::optional<QString> {
            if (text.contains(u"E1"))
                return QStringLiteral("S01E01");
            return std::nullopt;
        },
        [&](EpisodeDownloadRequest request) -> QCoro::Task<EpisodeDownloadResult> {
            ++starts;
            requests << request;
            // The second episode is refused with a reason and no queue id; the others get an id
            // and no reason.
            if (request.messageId == 30001)
                co_return EpisodeDownloadResult{std::nullopt, QStringLiteral("Not enough space")};
            co_return EpisodeDownloadResult{QStringLiteral("q-1"), std::nullopt};
        }});
    seasons.insert(QStringLiteral("s1"), episodesOf(QStringLiteral("S1"), 3));
    ShellWindow w(1280, 720);
    open(w, {QStringLiteral("The Quiet Orchard"), orchard(), 201, QStringLiteral("s1"), QStringLiteral("s1"), 0, {}});
    EpisodeBrowserState *state = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return state->cards().size() == 3 && !state->meta().isEmpty(); }));
    ASSERT_TRUE(w.visibleItem(QStringLiteral("episodeDownload")));

    // The first call marks the card as busy before it waits for the answer, so the second finds it
    // busy and asks nothing. That is why the count can be checked at once.
    state->download(0);
    state->download(0);
    EXPECT_EQ(confirms, 1);
    EXPECT_TRUE(state->cards().at(0).toMap().value(u"downloadBusy"_qs).toBool());
    confirmed.resolve(true);
    ASSERT_TRUE(w.waitFor([&] { return state->cards().at(0).toMap().value(u"downloadDone"_qs).toBool(); }));
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].episodeLabel, QStringLiteral("S01E01"));
    EXPECT_EQ(requests[0].contentId, 201);
    EXPECT_TRUE(requests[0].poster && requests[0].poster->contains(u"/stills/orchard-1-1"));
    // A finished download is not offered again: the tap does not even reach the question.
    state->download(0);
    EXPECT_EQ(confirms, 1);

    // The confirmation has already been given, so this request goes straight on to the start
    // function and meets the refusal.
    state->download(1);
    ASSERT_TRUE(w.waitFor([&] { return AppSnackMessenger::instance()->message() == u"Couldn't download that"; }));
    EXPECT_EQ(AppSnackMessenger::instance()->detail(), QStringLiteral("Not enough space"));
    const QVariantMap second = state->cards().at(1).toMap();
    // A refusal clears the busy mark without setting the done mark, so the card is neither stuck
    // nor shown as downloaded.
    EXPECT_FALSE(second.value(u"downloadBusy"_qs).toBool());
    EXPECT_FALSE(second.value(u"downloadDone"_qs).toBool());
    EXPECT_EQ(starts, 2);
}

TEST_F(EpisodeBrowserTest, AnEpisodesDownloadButtonQueuesItWithTheClientsDownloads)
{
    // Nothing put in place: the client's own downloads, into a private folder.
    dlsheet::resetDownloadStores();
    // Declared before the window, so the folder outlasts it and is removed last.
    QTemporaryDir folder;
    // The download root has to be in the preferences before the button is used, or the file would
    // go to another folder than this one.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey),
                                  folder.path() + QStringLiteral("/Downloads/Quorvane"));
    AppStorage::prefs()->sync();
    seasons.insert(QStringLiteral("s1"), episodesOf(QStringLiteral("S1"), 3));
    ShellWindow w(1280, 720);
    open(w, {QStringLiteral("The Quiet Orchard"), orchard(), 201, QStringLiteral("s1"), QStringLiteral("s1"), 0, {}});
    EpisodeBrowserState *state = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return state->cards().size() == 3; }));
    ASSERT_TRUE(w.visibleItem(QStringLiteral("episodeDownload"))) << "no download button on the episodes";
    state->download(1);
    // A longer limit than elsewhere, as the client's own download code does the work here. On
    // failure the reason shown to the user is printed.
    ASSERT_TRUE(w.waitFor([&] { return state->cards().at(1).toMap().value(u"downloadDone"_qs).toBool(); }, 20000))
        << AppSnackMessenger::instance()->detail().toStdString();
    // The messenger is shared by the whole process and its text is compared only while a message
    // is active.
    EXPECT_FALSE(AppSnackMessenger::instance()->active() && AppSnackMessenger::instance()->message() == u"Couldn't download that");
    dlsheet::resetDownloadStores();
}

TEST(SeasonOverlayRows, MatchBySeasonNumberOnly)
{
    // Numbered and unnumbered seasons are mixed so that a row's position differs from its season
    // number: season 2 is at index 3.
    const QList<SeasonVariant> seasons{seasonVariant(u"a"_qs, u"Specials"_qs, std::nullopt),
                                       seasonVariant(u"b"_qs, u"Season 1"_qs, 1),
                                       seasonVariant(u"c"_qs, u"Extras"_qs, std::nullopt),
                                       seasonVariant(u"d"_qs, u"Season 2"_qs, 2)};
    const QVariantList rows = seasonOverlayRows(2, seasons);
    EXPECT_EQ(rows.at(0).toMap().value(u"label"_qs).toString(), QStringLiteral("Specials"));
    EXPECT_EQ(rows.at(3).toMap().value(u"label"_qs).toString(), QStringLiteral("Season 2"));
    EXPECT_TRUE(rows.at(3).toMap().value(u"current"_qs).toBool());
    EXPECT_FALSE(rows.at(1).toMap().value(u"current"_qs).toBool());
    // The offset counts rows by position, so the three rows before it give 3 * 62.4 = 187.2.
    EXPECT_NEAR(seasonOverlayOffset(2, seasons), 3 * 62.4, 1e-9);
    // No current number: every row without one is current; the first is the offset.
    const QVariantList none = seasonOverlayRows(std::nullopt, seasons);
    EXPECT_TRUE(none.at(0).toMap().value(u"current"_qs).toBool());
    EXPECT_TRUE(none.at(2).toMap().value(u"current"_qs).toBool());
    EXPECT_EQ(seasonOverlayOffset(std::nullopt, seasons), 0);
    // A season number that no row has leaves the list at its start, the same result as for a match
    // in the first row.
    EXPECT_EQ(seasonOverlayOffset(7, seasons), 0);
}

} // namespace qv::episode_browser_test
