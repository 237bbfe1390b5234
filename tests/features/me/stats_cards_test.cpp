// The Stats tab's numbers without drawing: the rows each card builds from the
// stats, and the fills, column shares, ring sweeps and labels the charts draw.
#include "stats_cards.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

namespace {

// Drops value and highlight, so one comparison checks a whole axis in order; those two fields need
// their own checks.
QStringList labelsOf(const QList<StatColumn> &columns)
{
    QStringList out;
    for (const StatColumn &c : columns)
        out << c.label;
    return out;
}

} // namespace

TEST(StatsCards, BarsAreSharesOfTheLargestCount)
{
    // fractions runs parallel to pairs: entry i is the bar expected for pair i.
    struct Case {
        const char *name;
        QList<StatPair> pairs;
        QList<double> fractions;
    } cases[] = {
        {"4, 2 and 0", {{"a", 4}, {"b", 2}, {"c", 0}}, {1.0, 0.5, 0.0}},
        {"a single 0 (scale 1)", {{"a", 0}}, {0.0}},
        {"none", {}, {}},
        {"beyond int", {{"a", 4294967296LL}, {"b", 1073741824LL}}, {1.0, 0.25}},
    };
    // The largest count sets the scale: with 4, 2 and 0 the bars are 4/4, 2/4 and 0/4. A lone 0
    // falls back to scale 1, so 0/0 never arises. 4294967296 is 2^32, which would wrap to 0 in 32
    // bits; against it 2^30 must still give 0.25.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<StatBar> bars = statBars(c.pairs);
        // An ASSERT, because the loop below indexes fractions and pairs by the bar's position.
        ASSERT_EQ(bars.size(), c.fractions.size());
        for (int i = 0; i < bars.size(); ++i) {
            EXPECT_DOUBLE_EQ(bars[i].fraction, c.fractions[i]);
            EXPECT_EQ(bars[i].label, c.pairs[i].label);
            EXPECT_EQ(bars[i].valueText, QString::number(c.pairs[i].count));
        }
    }
}

TEST(StatsCards, MonthsEndWithTheCurrentOneWhenThereAreNoPairs)
{
    // The three days put the year's turn in different places: 31 March has nine months of the old
    // year before it, 1 December none and 15 January eleven. The 31st is also a day that February
    // and April lack, so stepping back by months must not skip or repeat one.
    struct Case {
        QDate today;
        QStringList labels;
    } cases[] = {
        {QDate(2026, 3, 31), {"Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar"}},
        {QDate(2026, 12, 1), {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
        {QDate(2027, 1, 15), {"Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        // An empty list makes statMonths build twelve zero columns itself, named by month and
        // ending with today's. Given pairs keep their own key as the label, even "x", and their
        // own number of columns.
        const QList<StatColumn> months = statMonths({}, c.today);
        EXPECT_EQ(labelsOf(months), c.labels);
        for (const StatColumn &m : months)
            EXPECT_EQ(m.value, 0);
    }
    // Pairs are taken as they come.
    EXPECT_EQ(statMonths({{"2024-05", 7}, {"x", 0}}, QDate(2026, 3, 1)),
              (QList<StatColumn>{{"2024-05", 7, false}, {"x", 0, false}}));
}

TEST(StatsCards, RatingsColumnsAndSummary)
{
    // Index i stands for (i + 1) / 2 stars, so index 2 is the 1½ column and index 9 the 5 column.
    const QList<StatColumn> ten = ratingColumns({0, 0, 1, 0, 0, 0, 0, 0, 0, 4});
    EXPECT_EQ(labelsOf(ten), (QStringList{"½", "1", "1½", "2", "2½", "3", "3½", "4", "4½", "5"}));
    EXPECT_EQ(ten[2].value, 1);
    EXPECT_EQ(ten[9].value, 4);
    // The empty record's distribution has no entries: ten zeros.
    for (const StatColumn &c : ratingColumns({}))
        EXPECT_EQ(c.value, 0);
    // A short distribution keeps its entries at their own index: the 6 stays in the "1" column.
    EXPECT_EQ(ratingColumns({5, 6}).at(1).value, 6);

    // ratingCount alone decides whether there is a summary. With one rating and an average still
    // at 0 it reads "0.0" rather than being left out, and only a count of 1 gives the singular
    // word. 3.86 is rounded to one decimal, 3.9.
    MeStats s;
    EXPECT_FALSE(ratingsSummary(s).has_value());
    s.ratingCount = 1;
    EXPECT_EQ(ratingsSummary(s), (RatingsSummary{"0.0", "avg · 1 rating"}));
    s.ratingCount = 12;
    s.avgStars = 3.86;
    EXPECT_EQ(ratingsSummary(s), (RatingsSummary{"3.9", "avg · 12 ratings"}));
}

TEST(StatsCards, ContentTypesAreSharesOfEveryType)
{
    // texts follow the fixed order of the bars, not that of the pairs. An unknown type gets no bar
    // but counts in the total: 3 of 8 is 37.5 and 1 of 8 is 12.5, and both halves round up, so the
    // visible shares add up to 51. A repeated type keeps its last count: ANIME is 1, not 9 or 10,
    // which makes the total 2 and each share 50%.
    struct Case {
        const char *name;
        QList<StatPair> byType;
        QStringList texts;
    } cases[] = {
        {"3 movies, 1 series", {{"MOVIE", 3}, {"SERIES", 1}}, {"75% · 3", "25% · 1", "0% · 0", "0% · 0"}},
        {"and 4 of an unknown type", {{"MOVIE", 3}, {"SERIES", 1}, {"PODCAST", 4}}, {"38% · 3", "13% · 1", "0% · 0", "0% · 0"}},
        {"a later pair replaces", {{"ANIME", 9}, {"ANIME", 1}, {"ASIAN", 1}}, {"0% · 0", "0% · 0", "50% · 1", "50% · 1"}},
        {"nothing", {}, {"0% · 0", "0% · 0", "0% · 0", "0% · 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<StatBar> bars = contentTypeBars(c.byType);
        // The four bars exist even without data, and a total of 0 must give 0% instead of a
        // division by zero.
        ASSERT_EQ(bars.size(), 4);
        QStringList texts;
        for (const StatBar &b : bars)
            texts << b.valueText;
        EXPECT_EQ(texts, c.texts);
    }
    // Here a fraction is a share of the total, 3 of 4, unlike statBars, where the largest bar is
    // always full.
    const QList<StatBar> bars = contentTypeBars({{"MOVIE", 3}, {"SERIES", 1}});
    EXPECT_EQ(bars[0].label, QStringLiteral("Movies"));
    EXPECT_EQ(bars[1].label, QStringLiteral("TV Shows"));
    EXPECT_EQ(bars[2].label, QStringLiteral("Anime"));
    EXPECT_EQ(bars[3].label, QStringLiteral("Asian Drama"));
    EXPECT_DOUBLE_EQ(bars[0].fraction, 0.75);
    EXPECT_EQ(bars[1].colour, QString::fromLatin1(statColours::terracotta));
    EXPECT_EQ(bars[3].colour, QString::fromLatin1(statColours::lavender));
}

TEST(StatsCards, TheWeekHighlightsItsLargestDays)
{
    // Both lists run from Monday to Sunday. Days that tie for the largest are all highlighted, but
    // a largest of 0 highlights none. "Tuesday" matches no column, yet its 5 still raises the
    // largest, so neither 2 reaches it and no day is highlighted.
    struct Case {
        const char *name;
        QList<StatPair> days;
        QList<qint64> values;
        QList<bool> highlights;
    } cases[] = {
        {"Tue 2 and Sat 2", {{"Tue", 2}, {"Sat", 2}}, {0, 2, 0, 0, 0, 2, 0}, {false, true, false, false, false, true, false}},
        {"all zero", {{"Mon", 0}}, {0, 0, 0, 0, 0, 0, 0}, {false, false, false, false, false, false, false}},
        {"a full day name counts for the largest", {{"Tue", 2}, {"Sat", 2}, {"Tuesday", 5}},
         {0, 2, 0, 0, 0, 2, 0}, {false, false, false, false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<StatColumn> week = weekColumns(c.days);
        EXPECT_EQ(labelsOf(week), (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(week[i].value, c.values[i]) << i;
            EXPECT_EQ(week[i].highlight, c.highlights[i]) << i;
        }
    }
    // The short form is the first letter alone, so T and S each occur twice and cannot identify a
    // day. An empty label must stay empty instead of being read at its first character.
    QStringList initials;
    for (const StatColumn &c : weekColumns({}))
        initials << columnLabel(c.label, true);
    EXPECT_EQ(initials, (QStringList{"M", "T", "W", "T", "F", "S", "S"}));
    EXPECT_EQ(columnLabel(QString(), true), QString());
    EXPECT_EQ(columnLabel(QStringLiteral("Mon"), false), QStringLiteral("Mon"));
}

TEST(StatsCards, ChartNumbers)
{
    // A positive share is raised to at least 0.06, so that 0.01 can still be seen, and capped at
    // 1. Zero, negative and NaN give 0; a NaN let through would fail here, since it equals
    // nothing.
    struct Fill {
        double fraction;
        double fill;
    } fills[] = {{0.01, 0.06}, {1.5, 1.0}, {0, 0}, {-2, 0}, {0.5, 0.5}, {std::nan(""), 0}};
    for (const Fill &f : fills)
        EXPECT_DOUBLE_EQ(trackFill(f.fraction), f.fill) << f.fraction;

    // The largest value takes 0.85 of the height: 500 of 1000 gives 0.5 * 0.85 = 0.425. 1 of 1000
    // would be 0.00085 and is raised to 0.06, while 0 gets no bar at all.
    const QList<StatColumn> columns{{"a", 1, false}, {"b", 1000, false}, {"c", 0, false}};
    EXPECT_EQ(columnScale(columns), 1000);
    EXPECT_DOUBLE_EQ(columnShare(1, 1000), 0.06);
    EXPECT_DOUBLE_EQ(columnShare(1000, 1000), 0.85);
    EXPECT_DOUBLE_EQ(columnShare(500, 1000), 0.425);
    EXPECT_DOUBLE_EQ(columnShare(0, 1000), 0);
    // All zero: scale 1, no bars.
    const QList<StatColumn> zeros{{"a", 0, false}, {"b", 0, false}};
    // A scale of 0 would make columnShare divide by zero, so the scale never falls below 1, also
    // for an empty list.
    EXPECT_EQ(columnScale(zeros), 1);
    EXPECT_DOUBLE_EQ(columnShare(0, columnScale(zeros)), 0);
    EXPECT_EQ(columnScale({}), 1);

    // One percent is 3.6 degrees, so 25 gives 90. Past 100 the ring stays closed at 360, and below
    // 0 it stays empty.
    struct Ring {
        qint64 percent;
        double sweep;
    } rings[] = {{0, 0}, {-5, 0}, {25, 90}, {100, 360}, {130, 360}, {150, 360}};
    for (const Ring &r : rings)
        EXPECT_DOUBLE_EQ(ringSweep(r.percent), r.sweep) << r.percent;
}

TEST(StatsCards, PeopleFacesAndButtons)
{
    // Only 1 takes the singular. 3000000000 lies above the 32-bit signed range and is printed
    // without digit grouping.
    EXPECT_EQ(filmsLabel(1), QStringLiteral("1 film"));
    EXPECT_EQ(filmsLabel(0), QStringLiteral("0 films"));
    EXPECT_EQ(filmsLabel(3000000000LL), QStringLiteral("3000000000 films"));

    // Only http and https addresses load, whatever the case of the scheme. Relative paths, local
    // files, resources and image providers are refused, as is an empty address.
    struct Address {
        const char *url;
        bool loads;
    } addresses[] = {{"https://cdn.example/p.jpg", true}, {"http://127.0.0.1:8/person/1.jpg", true}, {"", false},
                     {"file:///etc/passwd", false}, {"qrc:/x.png", false}, {"/person/1.jpg", false},
                     {"image://cdn/x", false}, {"javascript:alert(1)", false}, {"HTTPS://CDN.example/a.jpg", true}};
    for (const Address &a : addresses)
        EXPECT_EQ(loadablePicture(QString::fromLatin1(a.url)), a.loads) << a.url;

    // Folding starts above 10: exactly 10 people show in full with no button, while 11 fold to 10.
    // An empty button text means there is no button.
    struct People {
        int people;
        bool expanded;
        int shown;
        const char *button;
    } people[] = {{10, false, 10, ""}, {11, false, 10, "Show more"}, {11, true, 11, "Show less"}, {0, false, 0, ""},
                  {40, false, 10, "Show more"}};
    for (const People &p : people) {
        EXPECT_EQ(peopleShown(p.people, p.expanded), p.shown);
        EXPECT_EQ(peopleButton(p.people, p.expanded), QString::fromLatin1(p.button));
    }

    // shown is a limit that grows in steps of six, not the number of rings drawn, so it can pass
    // the count: 6 of 14 leaves 8, 12 leaves 2, and 18 covers all 14 and offers to fold again. Six
    // rings or fewer need no button.
    struct Rings {
        int shown;
        int count;
        const char *button;
    } rings[] = {{6, 14, "Show more (8 left)"}, {12, 14, "Show more (2 left)"}, {18, 14, "Show less"},
                 {6, 6, ""}, {6, 0, ""}, {6, 7, "Show more (1 left)"}};
    for (const Rings &r : rings)
        EXPECT_EQ(milestonesButton(r.shown, r.count), QString::fromUtf8(r.button)) << r.shown << " of " << r.count;
}
