// How the home feed is composed from the service's answer: rows, order,
// identity keys, gaps and the personal row's face, as tables of cases.
#include "home_feed.h"
#include "home_metrics.h"
#include "home_personal.h"
#include "home_routes.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The rows are composed from what readHomeAnswer makes of the JSON, so a change in how the answer
// is read shows up in these cases too.
HomeData answerData(const QJsonObject &answer)
{
    return readHomeAnswer(QJsonValue(answer));
}

// Keeps order and repeats, so comparing two key lists catches a moved, missing or doubled row
// alike.
QStringList keysOf(const QList<HomeFeedRow> &rows)
{
    QStringList out;
    for (const HomeFeedRow &r : rows)
        out.append(r.key);
    return out;
}

// The answer without the rows of these keys.
QJsonObject without(const QStringList &keys)
{
    // The keys to drop are the service's own, such as "franchises", not the composed
    // "row-franchises". An empty list drops nothing and gives back the whole answer.
    QJsonObject answer = qvtest::homeFeedAnswer();
    QJsonArray rows;
    // toArray() returns an array by value and the loop keeps that temporary alive, so the rows
    // stay valid while they are read.
    for (const QJsonValue &r : answer.value(u"rows").toArray())
        if (!keys.contains(r.toObject().value(u"key").toString()))
            rows.append(r);
    // insert() replaces the old array under "rows"; the answer's other fields stay as they were.
    answer.insert(QStringLiteral("rows"), rows);
    return answer;
}

} // namespace

TEST(HomeFeedTest, RowsKeysAndOrderByFilterAndTailCount)
{
    const HomeData full = answerData(qvtest::homeFeedAnswer());
    struct Case {
        const char *filter;
        int tailCount;
        QStringList keys;
    };
    const QStringList head = {"row-trending", "row-latest", "row-continue", "row-next-watch", "row-top-rated"};
    // The number in a tail key is the row's place in the answer's tail, not on screen: "anime"
    // shows 1 and 10, and row 1 has the same key under "all". The tail count limits the rows that
    // survive the filter, so "movie" with 2 stops at 0 and 4, while "anime" with 4 has just two to
    // give.
    const Case cases[] = {
        {"all", 4,
         head + QStringList{"row-best-of", "row-franchises", "row-tail-0-movies_by_genre", "row-tail-1-anime_by_genre",
                            "row-tail-2-series_picks", "row-tail-3-asian-cinema"}},
        // The row of 4 titles (index 5) is skipped without being counted.
        {"all", 8,
         head + QStringList{"row-best-of", "row-franchises", "row-tail-0-movies_by_genre", "row-tail-1-anime_by_genre",
                            "row-tail-2-series_picks", "row-tail-3-asian-cinema", "row-tail-4-staff_picks",
                            "row-tail-6-directors", "row-tail-7-series-binge", "row-tail-8-films-more"}},
        // No franchises and no best-of away from "all"; only the anime rows of the tail.
        {"anime", 4, head + QStringList{"row-tail-1-anime_by_genre", "row-tail-10-anime-films"}},
        // Top Rated has 4 series: hidden.
        {"series", 4,
         QStringList{"row-trending", "row-latest", "row-continue", "row-next-watch", "row-tail-2-series_picks",
                     "row-tail-7-series-binge"}},
        {"movie", 2,
         head + QStringList{"row-tail-0-movies_by_genre", "row-tail-4-staff_picks"}},
    };
    for (const Case &c : cases) {
        // Names the case in a failure message, since a failed EXPECT lets the loop go on to the
        // next one.
        SCOPED_TRACE(std::string(c.filter) + " " + std::to_string(c.tailCount));
        EXPECT_EQ(keysOf(composeHomeRows(full, QString::fromLatin1(c.filter), c.tailCount)), c.keys);
    }
    // No tail count goes in here: this is how many rows the tail can reach once fully grown. The 2
    // for "anime" are the same two rows as in the table above.
    EXPECT_EQ(homeKeptTailCount(full, QStringLiteral("all")), 11);
    EXPECT_EQ(homeKeptTailCount(full, QStringLiteral("anime")), 2);
}

TEST(HomeFeedTest, GapsFollowTheRowsTheyBelongTo)
{
    const QList<HomeFeedRow> rows = composeHomeRows(answerData(qvtest::homeFeedAnswer()), QStringLiteral("all"), 4);
    QStringList gaps;
    for (const HomeFeedRow &r : rows)
        gaps.append(QStringLiteral("%1:%2/%3").arg(r.key).arg(r.gapBefore).arg(r.gapAfter));
    // The space between two neighbours is the first one's gap after plus the second one's gap
    // before. Franchises end with 0 because the first tail row brings its own 30; giving both
    // would double it. Continue and next-watch stand together with 0 between them. The parentheses
    // around the list keep the macro from splitting it at its commas.
    EXPECT_EQ(gaps, (QStringList{"row-trending:0/30", "row-latest:0/30", "row-continue:0/0", "row-next-watch:0/30",
                                 "row-top-rated:0/30", "row-best-of:0/30", "row-franchises:0/0",
                                 "row-tail-0-movies_by_genre:30/0", "row-tail-1-anime_by_genre:30/0",
                                 "row-tail-2-series_picks:30/0", "row-tail-3-asian-cinema:30/0"}));
}

TEST(HomeFeedTest, EdgeAnswers)
{
    struct Case {
        const char *name;
        QJsonObject answer;
        const char *filter;
        QStringList keys;
    };
    // An empty key list makes this a full copy of the answer, to be altered below.
    QJsonObject latestOnlyAnime = without({});
    {
        // JSON values are copies, so each changed level has to be put back into the one above:
        // byType into latest, latest into rows, rows into the answer. Leaving out one step would
        // lose the removal. Latest is found by its place, index 1, in the fixture's rows.
        QJsonArray rows = latestOnlyAnime.value(u"rows").toArray();
        QJsonObject latest = rows[1].toObject();
        QJsonObject byType = latest.value(u"byType").toObject();
        byType.remove(QStringLiteral("movie"));
        latest.insert(QStringLiteral("byType"), byType);
        rows[1] = latest;
        latestOnlyAnime.insert(QStringLiteral("rows"), rows);
    }
    // The array is not empty, but its one row has no titles and an unknown key, so nothing in it
    // can be shown.
    const QJsonObject bare{{QStringLiteral("rows"), QJsonArray{QJsonObject{{"name", "x"}, {"key", "misc"}}}}};
    // In the second case Latest still has its other lists, yet it is hidden under "movie" instead
    // of falling back to them, and the personal rows that normally follow it move to the front.
    // The tail shows there although the franchise row does not; in the last case the answer itself
    // has no franchises, and the tail goes with them.
    const Case cases[] = {
        {"nothing to show: personal rows, then the note", bare, "all",
         {"row-continue", "row-next-watch", "row-note"}},
        {"no Latest under the filter: personal rows first", latestOnlyAnime, "movie",
         {"row-continue", "row-next-watch", "row-trending", "row-top-rated", "row-tail-0-movies_by_genre",
          "row-tail-4-staff_picks", "row-tail-8-films-more", "row-tail-11-big"}},
        {"without franchises no tail at all", without({"franchises"}), "all",
         {"row-trending", "row-latest", "row-continue", "row-next-watch", "row-top-rated", "row-best-of"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(composeHomeRows(answerData(c.answer), QString::fromLatin1(c.filter), 4)), c.keys);
    }
}

TEST(HomeFeedTest, TailRowsKeepByTheirVisibleTitles)
{
    struct Case {
        int titles;
        const char *filter;
        bool kept;
    };
    // Five different visible titles is the least that keeps a row. The first case has five items
    // once the repeat is added, but four ids, so it fails if repeats are counted. The last has
    // enough titles, but they are films and none shows under "anime".
    const Case cases[] = {{4, "all", false}, {5, "all", true}, {5, "anime", false}};
    for (const Case &c : cases) {
        ApiHomeRow row;
        row.key = QStringLiteral("x");
        row.slug = QStringLiteral("x");
        for (int i = 0; i < c.titles; ++i)
            row.items.append(ApiContent::fromJson(qvtest::homeTitle(100 + i, QStringLiteral("MOVIE"))));
        // A repeated id counts once.
        row.items.append(row.items.first());
        EXPECT_EQ(homeTailKeeps(row, QString::fromLatin1(c.filter)), c.kept) << c.titles << c.filter;
    }
    // A tail row without a slug takes its key for its identity and scope.
    ApiHomeRow plain;
    plain.key = QStringLiteral("staff");
    // Five titles, the least a tail row needs, so that homeTailRow has a row to return.
    for (int i = 0; i < 5; ++i)
        plain.items.append(ApiContent::fromJson(qvtest::homeTitle(200 + i, QStringLiteral("MOVIE"))));
    const auto view = homeTailRow(plain, 3, QStringLiteral("all"), QStringLiteral("k"));
    // Must stop the test when there is no row, because the next lines dereference it.
    ASSERT_TRUE(view);
    EXPECT_EQ(view->heroScope, QStringLiteral("tail-3-staff"));
    EXPECT_EQ(view->kind, HomeRowKind::tailRail);
}

TEST(HomeFeedTest, BucketRowsShowUnderTheirFilters)
{
    struct Case {
        const char *key;
        const char *filter;
        bool shown;
    };
    // A key the table of buckets does not know shows under "all" and is hidden under "movie", so a
    // new row from the service still appears somewhere.
    const Case cases[] = {{"movies_by_genre", "movie", true}, {"movies_by_genre", "anime", false},
                          {"drama_by_romance", "asian", true}, {"series_picks", "series", true},
                          {"series_picks", "anime", false},   {"directors", "all", true},
                          {"directors", "movie", false},      {"unknown_row", "all", true},
                          {"unknown_row", "movie", false}};
    for (const Case &c : cases)
        EXPECT_EQ(homeBucketRowShownUnder(QString::fromLatin1(c.key), QString::fromLatin1(c.filter)), c.shown)
            << c.key << " " << c.filter;
}

TEST(HomeFeedTest, NextWatchFaceFollowsSignInAndAnswer)
{
    // An answer without shelves, which is not the same as std::nullopt, where no answer has come
    // yet: the first gives lockedBelow, the second loading.
    NextWatchData none;
    NextWatchData some;
    some.shelves.append(ApiShelf{QStringLiteral("k"), QStringLiteral("L"), std::nullopt, {}});
    struct Case {
        std::optional<NextWatchData> next;
        bool failed, authLoading, signedIn;
        NextWatchView view;
    };
    // The cases follow the order of precedence. Sign-in still being settled wins even with shelves
    // at hand; then being signed out or a failed load locks the row, again in spite of the
    // shelves; only then does the answer decide between loading, lockedBelow and ready.
    const Case cases[] = {
        {some, false, true, true, NextWatchView::loading},
        {some, false, false, false, NextWatchView::lockedOut},
        {some, true, false, true, NextWatchView::lockedOut},
        {std::nullopt, false, false, true, NextWatchView::loading},
        {none, false, false, true, NextWatchView::lockedBelow},
        {some, false, false, true, NextWatchView::ready},
    };
    // Compared by name so that a failure prints the face and not a bare enum value.
    for (const Case &c : cases)
        EXPECT_EQ(nextWatchViewName(nextWatchViewFor(c.next, c.failed, c.authLoading, c.signedIn)),
                  nextWatchViewName(c.view));
}

TEST(HomeFeedTest, SliceByTypeAndTeaserPosters)
{
    QList<ApiContent> titles;
    // The id comes from the list's size before the append, so the five titles get the different
    // ids 2 to 6.
    for (const char *type : {"MOVIE", "SERIES", "ANIME", "ASIAN", "MOVIE"})
        titles.append(ApiContent::fromJson(qvtest::homeTitle(int(titles.size()) + 2, QString::fromLatin1(type))));
    const ContentBySlice sliced = homeSliceByType(titles);
    QStringList shape;
    for (const auto &s : sliced)
        shape.append(QStringLiteral("%1=%2").arg(s.first).arg(s.second.size()));
    // Each title counts under "all" and again under its own type: 2 + 1 + 1 + 1 makes the 5. The
    // order of the slices is checked as well.
    EXPECT_EQ(shape, (QStringList{"all=5", "movie=2", "series=1", "anime=1", "asian=1"}));

    const HomeData full = answerData(qvtest::homeFeedAnswer());
    const QList<ApiContent> teaser = homeTeaserPosters(full);
    ASSERT_EQ(teaser.size(), 10);
    EXPECT_EQ(teaser.first().contentId, 1000); // trending's "all" list first
    // With trending gone the posters come from Latest instead, type after type, so index 5 is the
    // first series after the five films.
    const HomeData noTrending = answerData(without({"trending"}));
    const QList<ApiContent> fromLatest = homeTeaserPosters(noTrending);
    ASSERT_EQ(fromLatest.size(), 9); // 5 films then 4 series
    EXPECT_EQ(fromLatest[5].contentType, QStringLiteral("SERIES"));
}

TEST(HomeFeedTest, NextWatchGates)
{
    struct Case {
        qint64 value, target;
        const char *text;
        bool reached;
        double fraction;
    };
    // The shown value is held between 0 and the target: 12 of 10 reads "10/10" and -1 of 5 reads
    // "0/5". A negative target counts as 0. A target of 0 is reached at once, yet its fraction is
    // 0 and not the result of a division by zero.
    const Case cases[] = {{12, 10, "10/10", true, 1.0}, {2, 5, "2/5", false, 0.4}, {0, 0, "0/0", true, 0.0},
                          {3, -2, "0/0", true, 0.0},    {-1, 5, "0/5", false, 0.0}};
    for (const Case &c : cases) {
        const NextWatchGate g = NextWatchGate::of(QStringLiteral("Watched"), c.value, c.target);
        EXPECT_EQ(g.text, QString::fromLatin1(c.text));
        EXPECT_EQ(g.reached, c.reached);
        EXPECT_DOUBLE_EQ(g.fraction, c.fraction);
    }
}

TEST(HomeMetricsTest, HeroAndCardSizes)
{
    struct Height {
        double width, screen, height;
    };
    // 450 is 9/16 of 800. The same share of 1200 would be 675, but 620 is expected, and both small
    // cases end at 320, whether the width or the screen is the short side.
    for (const Height &h : {Height{1200, 900, 620}, Height{400, 480, 320}, Height{2000, 440, 320},
                            Height{800, 900, 450}})
        EXPECT_DOUBLE_EQ(HomeMetrics::heroHeightFor(h.width, h.screen), h.height) << h.width << "x" << h.screen;
    EXPECT_DOUBLE_EQ(HomeMetrics::heroWidthFor(1100), 533.2);
    EXPECT_DOUBLE_EQ(HomeMetrics::heroWidthFor(500), 280);
    EXPECT_NEAR(HomeMetrics::heroWidthFor(900), 468.72, 1e-9);
    // 248 is 62 % of 400; the same share of 1400 would be 868, where 320 is expected.
    EXPECT_DOUBLE_EQ(HomeMetrics::continueCardWidthFor(400), 248);
    EXPECT_DOUBLE_EQ(HomeMetrics::continueCardWidthFor(1400), 320);
    for (double p : {-0.5, 0.0, 0.25, 1.0, 1.3})
        EXPECT_DOUBLE_EQ(HomeMetrics::clampedProgress(p), std::clamp(p, 0.0, 1.0));
}

TEST(HomeMetricsTest, RailStepsAndLoadMorePoint)
{
    // 818 is five times 163.6. Widths of 400 and 100 both step 163.6, so an arrow still moves a
    // strip narrower than one step.
    EXPECT_NEAR(HomeMetrics::railStepFor(400), 163.6, 1e-9);
    EXPECT_NEAR(HomeMetrics::railStepFor(1000), 818, 1e-9);
    EXPECT_NEAR(HomeMetrics::railStepFor(100), 163.6, 1e-9);
    // From offset 100 a step of 818 would land at 918 or -718; the target is held to the strip's
    // range, here 0 to 500.
    EXPECT_NEAR(HomeMetrics::railTargetFor(100, 500, 1000, 1), 500, 1e-9);
    EXPECT_NEAR(HomeMetrics::railTargetFor(100, 500, 1000, -1), 0, 1e-9);
    // The point is 80 % of the greatest offset and includes it: 800 of 1000 asks, 790 does not.
    EXPECT_FALSE(HomeMetrics::railWantsMore(790, 1000));
    EXPECT_TRUE(HomeMetrics::railWantsMore(800, 1000));
    EXPECT_TRUE(HomeMetrics::railWantsMore(0, 0)); // an unfilled strip keeps asking
    EXPECT_DOUBLE_EQ(HomeMetrics::railHeightFor(false), 225.28 + 84);
    EXPECT_DOUBLE_EQ(HomeMetrics::railHeightFor(true), 225.28 + 108);
}

TEST(HomeMetricsTest, FranchiseShelfProgressFactsAndBadge)
{
    struct Shelf {
        double width;
        int entries;
        int count;
        double step;
    };
    // The width limits how many entries show: 9 at width 320 give 6, and 20 at 600 give 13. In the
    // two wider cases the steps add up to 100, such as 3 × 33.3 for four entries. One entry or
    // none has step 0, as there is no gap to divide by.
    for (const Shelf &s : {Shelf{320, 6, 6, 8.4}, Shelf{320, 9, 6, 8.4}, Shelf{475, 4, 4, 100.0 / 3},
                           Shelf{600, 20, 13, 100.0 / 12}, Shelf{320, 1, 1, 0}, Shelf{320, 0, 0, 0}}) {
        // A missing map key reads as 0, so the zero cases alone would not notice a renamed key;
        // the others do.
        const QVariantMap plan = HomeMetrics::franchiseShelfFor(s.width, s.entries);
        EXPECT_EQ(plan.value("count").toInt(), s.count) << s.width << " " << s.entries;
        EXPECT_NEAR(plan.value("step").toDouble(), s.step, 1e-9) << s.width << " " << s.entries;
    }
    EXPECT_DOUBLE_EQ(HomeMetrics::franchiseShelfFor(320, 3).value("inner").toDouble(), 112);
    EXPECT_DOUBLE_EQ(HomeMetrics::franchiseShelfFor(0, 3).value("column").toDouble(), 132);

    EXPECT_EQ(HomeMetrics::franchiseProgressFor(3, 7).value("line").toString(), QStringLiteral("3/7 watched"));
    // 3 / 7 is 42.86 %, rounded to 43. Having watched more than there is, as 9 of 7 below, stops
    // at 100.
    EXPECT_EQ(HomeMetrics::franchiseProgressFor(3, 7).value("percentText").toString(), QStringLiteral("43%"));
    EXPECT_EQ(HomeMetrics::franchiseProgressFor(9, 7).value("percent").toInt(), 100);
    // A total of 0 or an unknown watched count gives an empty map, not a "0/0" line.
    EXPECT_TRUE(HomeMetrics::franchiseProgressFor(3, 0).isEmpty());
    EXPECT_TRUE(HomeMetrics::franchiseProgressFor(QVariant(), 7).isEmpty());

    // The list keeps four places, with an empty string for an unknown fact, so a reader can go by
    // index. Equal first and last years become one.
    EXPECT_EQ(HomeMetrics::franchiseFactsFor(1, 2001, 2001, QVariant(), QVariant()),
              (QStringList{"1 titles", "2001", "", ""}));
    EXPECT_EQ(HomeMetrics::franchiseFactsFor(4, 2001, 2019, 7.44, QVariant()),
              (QStringList{"4 titles", "2001–2019", "7.4 avg", ""}));
    // A last year without a first one gives no year text, not half a range.
    EXPECT_EQ(HomeMetrics::franchiseFactsFor(4, QVariant(), 2019, QVariant(), QVariant())[1], QString());

    for (auto [count, text] : {std::pair{0, ""}, std::pair{1, "1"}, std::pair{99, "99"}, std::pair{100, "99+"}})
        EXPECT_EQ(HomeMetrics::badgeText(count), QString::fromLatin1(text)) << count;
}
