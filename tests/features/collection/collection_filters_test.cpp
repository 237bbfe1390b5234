// Client-side filters and sorting of a title list: the filter state's counts,
// chips and edits, the filter and sort rules, the folded title keys, and the
// genre vocabulary's one request against the test service.
#include "../home/home_test_support.h"

#include "collection_filter_state.h"
#include "genre_vocabulary.h"
#include "search_routes.h"
#include "title_set_routes.h"

#include <QtCore/QJsonObject>

using namespace qv;
using namespace qvtest;

namespace {

using Edit = std::function<void(CollectionFilterState::Changes &)>;

// Builds a title from just the fields the filters and sorts read. An empty date leaves releaseDate
// unset, which makes the year unknown; an absent rating, vote count or runtime stays absent
// instead of becoming 0. isAnime is not set here, so a test that needs it sets it afterwards.
ApiContent filterTitle(qint64 id, const QString &title, const QString &type, const QString &date,
                       std::optional<double> rating, std::optional<qint64> votes, QStringList genres = {},
                       std::optional<qint64> runtime = std::nullopt)
{
    ApiContent c;
    c.contentId = id;
    c.title = title;
    c.contentType = type;
    if (!date.isEmpty())
        c.releaseDate = date;
    c.meanRating = rating;
    c.votes = votes;
    c.genres = std::move(genres);
    c.runtimeMinutes = runtime;
    return c;
}

// Reduces a list to its titles, so that one comparison checks both which items remain and their
// order, and a failure prints readable names.
QStringList titlesOf(const QList<ApiContent> &items)
{
    QStringList out;
    for (const ApiContent &c : items)
        out.append(c.title);
    return out;
}

// Applies an edit to the default state. Fields the edit does not touch keep their defaults, so a
// case names just what it changes.
CollectionFilterState stateWith(const Edit &edit) { return CollectionFilterState{}.withChange(edit); }

// The genre vocabulary is kept for the whole run and not per test. It is therefore reset both
// before and after each test, so that neither an earlier test's list nor this one's answers a
// later load.
class CollectionFiltersTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        installSearchRoutes(service);
        GenreVocabulary::reset();
    }
    void TearDown() override
    {
        GenreVocabulary::reset();
        HomeFixture::TearDown();
    }
};

} // namespace

TEST_F(CollectionFiltersTest, CountsAndChipsTable)
{
    // Each case starts from the default state, so its expectations follow from its own edit alone.
    const struct {
        const char *name;
        Edit edit;
        // Counts kinds of filter and not chips: three genres are 1, and a from-year with a to-year
        // is 1, but a minimum and a maximum of votes are 2. A sort adds nothing.
        int active;
        bool sorted;
        // The chip texts in the order shown. A vote bound that is one of the presets is shortened,
        // 50000 to "50K+", while 2500 is written out in full. A sort with no order given shows the
        // down arrow, since descending is the default.
        QStringList chips;
    } cases[] = {
        {"default", [](auto &) {}, 0, false, {}},
        {"three genres count once", [](auto &c) { c.genres = QStringList{"Drama", "Comedy", "War"}; }, 1, false,
         {"Drama", "Comedy", "War"}},
        {"both years count once", [](auto &c) { c.yearFrom = 1990; c.yearTo = 1999; }, 1, false, {"1990\u20131999"}},
        {"only from", [](auto &c) { c.yearFrom = 1990; }, 1, false, {"From 1990"}},
        {"only until", [](auto &c) { c.yearTo = 1999; }, 1, false, {"Until 1999"}},
        {"type and rating", [](auto &c) { c.type = QStringLiteral("Anime"); c.minRating = 7; }, 2, false,
         {"Anime", "7+ rating"}},
        {"vote preset label", [](auto &c) { c.minVotes = 50000; c.maxVotes = 100000; }, 2, false,
         {"min 50K+ votes", "max 100K+ votes"}},
        {"vote bound that is no preset", [](auto &c) { c.minVotes = 2500; }, 1, false, {"min 2500 votes"}},
        {"sort alone", [](auto &c) { c.sort = QStringLiteral("Year"); c.order = SortOrder::asc; }, 0, true, {"Year \u2191"}},
        {"sort descending", [](auto &c) { c.sort = QStringLiteral("Votes"); }, 0, true, {"Votes \u2193"}},
    };
    for (const auto &c : cases) {
        const CollectionFilterState s = stateWith(c.edit);
        EXPECT_EQ(s.activeCount(), c.active) << c.name;
        // Follows from the count, so a sort alone has no filter: hasAny is false there while
        // sorted is true.
        EXPECT_EQ(s.hasAny(), c.active > 0) << c.name;
        EXPECT_EQ(s.sorted(), c.sorted) << c.name;
        EXPECT_EQ(s.chipLabels(), c.chips) << c.name;
    }
}

TEST_F(CollectionFiltersTest, RemovingEachChipTable)
{
    // Sets something of every kind, giving eight chips: the type, two genres, the years, the
    // rating, the minimum votes, the maximum votes and the sort.
    const CollectionFilterState s = stateWith([](auto &c) {
        c.type = QStringLiteral("Movie");
        c.genres = QStringList{"Drama", "Comedy"};
        c.yearTo = 1999;
        c.minRating = 6;
        c.minVotes = 1000;
        c.maxVotes = 2500;
        c.sort = QStringLiteral("Year");
        c.order = SortOrder::asc;
    });
    const auto chips = s.chips();
    // An ASSERT, because the loop and the checks after it index chips 0 to 7 directly.
    ASSERT_EQ(chips.size(), 8);
    // Listed in chip order, since the position is also the index passed to editRemoveChip. Each
    // state after is the full state with one field put back to its off value: "All", 0, "Default"
    // or cleared years.
    const struct {
        QString label;
        CollectionFilterState after;
    } expected[] = {
        {"Movie", s.withChange([](auto &c) { c.type = QStringLiteral("All"); })},
        {"Drama", s.withChange([](auto &c) { c.genres = QStringList{"Comedy"}; })},
        {"Comedy", s.withChange([](auto &c) { c.genres = QStringList{"Drama"}; })},
        {"Until 1999", s.withChange([](auto &c) { c.clearYears = true; })},
        {"6+ rating", s.withChange([](auto &c) { c.minRating = 0; })},
        {"min 1K+ votes", s.withChange([](auto &c) { c.minVotes = 0; })},
        {"max 2500 votes", s.withChange([](auto &c) { c.maxVotes = 0; })},
        {"Year \u2191", s.withChange([](auto &c) { c.sort = QStringLiteral("Default"); })},
    };
    // The state stored with a chip and the one computed from its index must agree, so either way
    // of removing a chip has the same result.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(chips[i].first, expected[i].label);
        EXPECT_EQ(chips[i].second, expected[i].after) << expected[i].label.toStdString();
        EXPECT_EQ(s.editRemoveChip(i), expected[i].after);
    }
    // The year chip clears both bounds; the sort chip keeps the order.
    EXPECT_FALSE(chips[3].second.yearFrom || chips[3].second.yearTo);
    // The order stays ascending although there is no longer a sort for it to act on; choosing a
    // sort again would start from it.
    EXPECT_EQ(chips[7].second.order, SortOrder::asc);
    EXPECT_EQ(chips[7].second.sort, QStringLiteral("Default"));
    EXPECT_EQ(s.editRemoveChip(8), s) << "no such chip: nothing changes";
}

TEST_F(CollectionFiltersTest, CopyWithYearMarkers)
{
    // Both bounds are set, so that each edit below shows what happens to the one it does not
    // mention.
    const CollectionFilterState both = stateWith([](auto &c) { c.yearFrom = 1990; c.yearTo = 1999; });
    const CollectionFilterState kept = both.withChange([](auto &c) { c.minRating = 5; });
    EXPECT_EQ(kept.yearFrom, 1990) << "an absent year argument keeps the bound";
    // Setting the bound to an empty optional is different from not setting it: the first clears
    // that bound, the second keeps it. The other bound, 1999, is not affected.
    const CollectionFilterState cleared = both.withChange([](auto &c) { c.yearFrom = std::optional<int>(); });
    EXPECT_FALSE(cleared.yearFrom);
    EXPECT_EQ(cleared.yearTo, 1999);
    // The two requests contradict each other, and clearYears wins: 2000 is not taken, and the
    // to-year goes too although the edit did not name it.
    const CollectionFilterState overridden = both.withChange([](auto &c) { c.yearFrom = 2000; c.clearYears = true; });
    EXPECT_FALSE(overridden.yearFrom || overridden.yearTo) << "clearYears overrides a year argument";
}

TEST_F(CollectionFiltersTest, ToolbarEditTable)
{
    // Every kind of field is set except the maximum votes and the to-year, so that tapping a
    // current value again can be told from choosing a new one.
    const CollectionFilterState s = stateWith([](auto &c) {
        c.type = QStringLiteral("Movie");
        c.genres = QStringList{"Drama"};
        c.yearFrom = 2000;
        c.minRating = 7;
        c.minVotes = 1000;
        c.sort = QStringLiteral("Rating");
        c.order = SortOrder::asc;
    });
    const struct {
        const char *edit;
        // Worked out from s while the table is built, so no case builds on the edit of another.
        CollectionFilterState got;
        // The same change written as a plain edit of s. An empty one means that nothing may
        // change: tapping the current type, rating, sort or order again does not switch it off,
        // whereas tapping a selected genre removes it. Vote text that is not a number, or is
        // empty, becomes 0, which means no bound.
        Edit expected;
    } cases[] = {
        {"type chip", s.editType("Anime"), [](auto &c) { c.type = QStringLiteral("Anime"); }},
        {"type chip again", s.editType("Movie"), [](auto &) {}},
        {"genre chip adds at the end", s.editGenre("War"), [](auto &c) { c.genres = QStringList{"Drama", "War"}; }},
        {"genre chip removes", s.editGenre("Drama"), [](auto &c) { c.genres = QStringList{}; }},
        {"from-year", s.editYearFrom(2010), [](auto &c) { c.yearFrom = 2010; }},
        {"from-year Any", s.editYearFrom(QVariant()), [](auto &c) { c.yearFrom = std::optional<int>(); }},
        {"to-year before the from-year is taken", s.editYearTo(1990), [](auto &c) { c.yearTo = 1990; }},
        {"to-year Any", s.editYearTo(QVariant()), [](auto &c) { c.yearTo = std::optional<int>(); }},
        {"rating chip", s.editMinRating(9), [](auto &c) { c.minRating = 9; }},
        {"rating chip again", s.editMinRating(7), [](auto &) {}},
        {"min-votes preset", s.editMinVotes(100000), [](auto &c) { c.minVotes = 100000; }},
        {"max-votes field", s.editMaxVotes(CollectionFilterState::votesFieldValue("2500")), [](auto &c) { c.maxVotes = 2500; }},
        {"min-votes field letters", s.editMinVotes(CollectionFilterState::votesFieldValue("lots")), [](auto &c) { c.minVotes = 0; }},
        {"min-votes field empty", s.editMinVotes(CollectionFilterState::votesFieldValue("")), [](auto &c) { c.minVotes = 0; }},
        {"sort chip", s.editSort("Title"), [](auto &c) { c.sort = QStringLiteral("Title"); }},
        {"sort chip again", s.editSort("Rating"), [](auto &) {}},
        {"order pill", s.editOrder(false), [](auto &c) { c.order = SortOrder::desc; }},
        {"order pill again", s.editOrder(true), [](auto &) {}},
        {"active chip", s.editRemoveChip(1), [](auto &c) { c.genres = QStringList{}; }},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, s.withChange(c.expected)) << c.edit;
    // The clear control: the default state, the order back to descending.
    const CollectionFilterState clear = s.editClear();
    // Clearing takes away the sort and its order along with the filters, not just what the count
    // includes.
    EXPECT_EQ(clear, CollectionFilterState{});
    EXPECT_EQ(clear.order, SortOrder::desc);
    EXPECT_FALSE(clear.clearable());
    EXPECT_TRUE(stateWith([](auto &c) { c.sort = QStringLiteral("Year"); }).clearable()) << "a sort alone shows the cross";
    // Five genres A..E selected in order: D and E lie beyond the limit; without A, D does not.
    const CollectionFilterState five = stateWith([](auto &c) { c.genres = QStringList{"A", "B", "C", "D", "E"}; });
    EXPECT_EQ((QList<bool>{five.genreBeyondLimit("A"), five.genreBeyondLimit("C"), five.genreBeyondLimit("D"),
                           five.genreBeyondLimit("E"), five.genreBeyondLimit("Z")}),
              (QList<bool>{false, false, true, true, false}));
    // Removing A leaves B, C, D, E, and D moves up to third place, inside the limit.
    EXPECT_FALSE(five.editGenre("A").genreBeyondLimit("D"));
    // Newest first, with both ends included: 2026 - 1950 + 1 = 77.
    EXPECT_EQ(FilterOptions::years().size(), 77);
    EXPECT_EQ(FilterOptions::years().first(), 2026);
    EXPECT_EQ(FilterOptions::years().last(), 1950);
}

TEST_F(CollectionFiltersTest, FilterRulesTable)
{
    // A SERIES by content type but marked as anime, so it must appear under "Anime" and not under
    // "TV Show".
    ApiContent anime = filterTitle(5, "Spirited", "SERIES", "2001-07-20", 8.6, 900000, {"Anime"}, 125);
    anime.isAnime = true;
    // The gaps are deliberate test input: "Undated" has no date and no runtime, "Unrated" has no
    // rating, votes or runtime. They show which bounds an absent value passes and where it sorts.
    const QList<ApiContent> items = {
        filterTitle(1, "Dated Drama", "MOVIE", "1995-03-01", 7.2, 40000, {"Drama"}, 110),
        filterTitle(2, "Undated", "MOVIE", "", 6.0, 2000, {"Comedy"}),
        filterTitle(3, "Unrated", "MOVIE", "2010-01-01", std::nullopt, std::nullopt, {"Comedy"}),
        filterTitle(4, "Plain Series", "SERIES", "2015-09-09", 8.0, 1000, {"Crime"}, 50),
        anime,
    };
    const struct {
        const char *name;
        Edit edit;
        // The titles expected, in order. With a maximum of 1000 votes, "Plain Series" passes with
        // exactly 1000 and "Unrated" passes with none. By runtime descending come 125, 110 and 50;
        // the two without one tie at 0 and go by key, "undated" before "unrated".
        QStringList titles;
    } cases[] = {
        {"default keeps the given order", [](auto &) {}, {"Dated Drama", "Undated", "Unrated", "Plain Series", "Spirited"}},
        {"no year without bounds is kept; any bound drops it", [](auto &c) { c.yearTo = 2030; },
         {"Dated Drama", "Unrated", "Plain Series", "Spirited"}},
        {"from bound", [](auto &c) { c.yearFrom = 2001; }, {"Unrated", "Plain Series", "Spirited"}},
        {"no rating fails a rating bound", [](auto &c) { c.minRating = 5; },
         {"Dated Drama", "Undated", "Plain Series", "Spirited"}},
        {"no votes fail min votes", [](auto &c) { c.minVotes = 1000; },
         {"Dated Drama", "Undated", "Plain Series", "Spirited"}},
        {"no votes pass max votes, bounds inclusive", [](auto &c) { c.maxVotes = 1000; }, {"Unrated", "Plain Series"}},
        {"TV Show drops the anime series", [](auto &c) { c.type = QStringLiteral("TV Show"); }, {"Plain Series"}},
        {"Anime", [](auto &c) { c.type = QStringLiteral("Anime"); }, {"Spirited"}},
        {"any of the genres", [](auto &c) { c.genres = QStringList{"Drama", "Comedy"}; }, {"Dated Drama", "Undated", "Unrated"}},
        {"genres match case", [](auto &c) { c.genres = QStringList{"drama"}; }, {}},
        {"Year ascending: unknown first", [](auto &c) { c.sort = QStringLiteral("Year"); c.order = SortOrder::asc; },
         {"Undated", "Dated Drama", "Spirited", "Unrated", "Plain Series"}},
        {"Year descending: unknown last", [](auto &c) { c.sort = QStringLiteral("Year"); },
         {"Plain Series", "Unrated", "Spirited", "Dated Drama", "Undated"}},
        {"Runtime descending, ties by key", [](auto &c) { c.sort = QStringLiteral("Runtime"); },
         {"Spirited", "Dated Drama", "Plain Series", "Undated", "Unrated"}},
        {"Votes ascending", [](auto &c) { c.sort = QStringLiteral("Votes"); c.order = SortOrder::asc; },
         {"Unrated", "Plain Series", "Undated", "Dated Drama", "Spirited"}},
        {"an unknown sort keeps the order", [](auto &c) { c.sort = QStringLiteral("Shuffle"); c.order = SortOrder::asc; },
         {"Dated Drama", "Undated", "Unrated", "Plain Series", "Spirited"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titlesOf(applyCollectionFilters(items, stateWith(c.edit))), c.titles) << c.name;
    EXPECT_EQ(titlesOf(items).size(), 5) << "the argument is left as it was";
}

TEST_F(CollectionFiltersTest, SortKeysAndTitleOrder)
{
    const struct {
        QString title;
        // The key is lower case, with accented letters and ligatures spelled in plain ones and
        // ASCII punctuation dropped, so "M*A*S*H" becomes "mash". Characters outside ASCII that
        // have no plain spelling stay: the raised dot in "Wall·E" and the Cyrillic letters.
        QString key;
    } keys[] = {
        {"Se7en", "se7en"}, {"M*A*S*H", "mash"}, {"Æon Flux", "aeon flux"}, {"Straße", "strasse"},
        {"The Matrix", "the matrix"}, {"Amélie", "amelie"}, {"AMELIE", "amelie"}, {"Þór", "thor"},
        {"Œuvre", "oeuvre"}, {"Ñandú", "nandu"}, {"Наша Russia", "наша russia"}, {"Wall·E", "wall·e"},
    };
    for (const auto &k : keys)
        EXPECT_EQ(collectionSortKey(k.title), k.key) << k.title.toStdString();

    // Three titles share the key "amelie", so the raw title has to decide among them. By character
    // code capitals come before small letters, giving AMELIE, Amélie, amelie. The quoted title
    // sorts by its key "airplane".
    const QList<ApiContent> items = {filterTitle(1, "amelie", "MOVIE", "", {}, {}),
                                     filterTitle(2, "Amélie", "MOVIE", "", {}, {}),
                                     filterTitle(3, "AMELIE", "MOVIE", "", {}, {}),
                                     filterTitle(4, "Zorro", "MOVIE", "", {}, {}),
                                     filterTitle(5, "\"Airplane!\"", "MOVIE", "", {}, {})};
    EXPECT_EQ(titlesOf(applyCollectionFilters(items, stateWith([](auto &c) { c.sort = QStringLiteral("Title"); c.order = SortOrder::asc; }))),
              (QStringList{"\"Airplane!\"", "AMELIE", "Amélie", "amelie", "Zorro"}));
    // Descending is the exact reverse, ties on the key included, unlike the sorts by number below,
    // whose ties keep ascending keys.
    EXPECT_EQ(titlesOf(applyCollectionFilters(items, stateWith([](auto &c) { c.sort = QStringLiteral("Title"); }))),
              (QStringList{"Zorro", "amelie", "Amélie", "AMELIE", "\"Airplane!\""}));

    // Rating descending: 8.1 before 7.9, the two 7.5 by ascending key even so.
    const QList<ApiContent> rated = {filterTitle(1, "Zeta", "MOVIE", "", 7.5, {}), filterTitle(2, "Low", "MOVIE", "", 7.9, {}),
                                     filterTitle(3, "High", "MOVIE", "", 8.1, {}), filterTitle(4, "Alpha", "MOVIE", "", 7.5, {}),
                                     filterTitle(5, "None", "MOVIE", "", {}, {})};
    EXPECT_EQ(titlesOf(applyCollectionFilters(rated, stateWith([](auto &c) { c.sort = QStringLiteral("Rating"); }))),
              (QStringList{"High", "Low", "Alpha", "Zeta", "None"}));
    // "None" has no rating and counts as 0, so it now comes first. Alpha still stands before Zeta,
    // because the order turns the ratings round but not the ties.
    EXPECT_EQ(titlesOf(applyCollectionFilters(rated, stateWith([](auto &c) { c.sort = QStringLiteral("Rating"); c.order = SortOrder::asc; }))),
              (QStringList{"None", "Alpha", "Zeta", "Low", "High"}));
}

namespace {

// The fold written plainly, letter by letter: the oracle for the table-driven one.
QString plainFold(const QString &title)
{
    // Pairs of a plain spelling and the letters that fold to it. Only small letters are needed,
    // because the title has already been lowered.
    static const QList<QPair<QString, QString>> rows = {
        {"a", "àáâãäåāăą"}, {"e", "èéêëēĕėęě"}, {"i", "ìíîïĩīĭįı"}, {"o", "òóôõöøōŏő"}, {"u", "ùúûüũūŭůűų"},
        {"c", "çćĉċč"},     {"d", "ďđð"},       {"g", "ĝğġģ"},      {"h", "ĥħ"},        {"j", "ĵ"},
        {"k", "ķ"},          {"l", "ĺļľłŀ"},     {"n", "ñńņňŉ"},     {"r", "ŕŗř"},       {"s", "śŝşš"},
        {"t", "ţťŧ"},        {"w", "ŵ"},          {"y", "ýÿŷ"},       {"z", "źżž"},       {"ae", "æ"},
        {"oe", "œ"},         {"ss", "ß"},         {"th", "þ"}};
    QString out;
    for (const QChar ch : title.toLower()) {
        QString unit(ch);
        for (const auto &[base, letters] : rows)
            if (letters.contains(ch))
                unit = base;
        // 0 stands for a spelling of several letters, such as "ae" for "æ". The size check below
        // keeps those from being dropped as signs.
        const char16_t u = unit.size() == 1 ? unit[0].unicode() : 0;
        // Leaves out ASCII other than a to z, the digits and the space. The test for u below 128
        // is what keeps foreign letters and signs, and a title such as "!!!" folds to an empty
        // key.
        if (unit.size() == 1 && u < 128 && !(u >= 'a' && u <= 'z') && !(u >= '0' && u <= '9') && u != ' ')
            continue;
        out += unit;
    }
    return out;
}

// The sorts written plainly: every comparison folds afresh.
QList<ApiContent> plainSorted(QList<ApiContent> items, const QString &sort, bool asc)
{
    const int factor = asc ? 1 : -1;
    // An absent value counts as 0, so it comes first in ascending order and last in descending.
    // Any sort name not tested for ends up at the runtime.
    const auto metric = [&](const ApiContent &c) -> double {
        if (sort == u"Rating")
            return c.meanRating.value_or(0);
        if (sort == u"Year")
            return c.year();
        if (sort == u"Votes")
            return double(c.votes.value_or(0));
        return double(c.runtimeMinutes.value_or(0));
    };
    // Stable, so items that tie completely, such as two with the same number and the same key,
    // keep the order they were given in.
    std::stable_sort(items.begin(), items.end(), [&](const ApiContent &a, const ApiContent &b) {
        if (sort == u"Title") {
            int cmp = plainFold(a.title).compare(plainFold(b.title));
            if (cmp == 0)
                cmp = a.title.compare(b.title);
            // The factor is applied after the tie on the raw title has been settled, so descending
            // turns those ties round as well.
            return cmp * factor < 0;
        }
        const double x = metric(a), y = metric(b);
        if (x != y)
            return (x < y ? -1 : 1) * factor < 0;
        // No factor here: items with equal numbers go by ascending key in both directions.
        return plainFold(a.title).compare(plainFold(b.title)) < 0;
    });
    return items;
}

} // namespace

// The quick sorts (keys folded once, ties folded only within their run) give
// exactly the order of the plain definitions, over a generated set with many
// ties, accents, punctuation, unknown years and unrated titles.
TEST_F(CollectionFiltersTest, QuickSortsMatchThePlainDefinitions)
{
    QList<ApiContent> items =
        ApiPage::fromJson(QJsonObject{{QStringLiteral("items"), titleSetRows(1500)}}, u"items").items;
    // Titles that are hard to fold: a dotted capital I, a letter outside the 16-bit range, a
    // title-case digraph, Greek with a final sigma, an empty title and pure punctuation. They
    // share one date, rating and vote count, so they also tie with one another in those sorts.
    for (const QString &odd : {QStringLiteral("İstanbul"), QStringLiteral("\U0001D538 double"), QStringLiteral("ǅ Mixed"),
                               QStringLiteral("ΣΊΣΥΦΟΣ"), QStringLiteral(""), QStringLiteral("!!!")})
        items.append(filterTitle(90000 + items.size(), odd, "MOVIE", "2001-01-01", 7.5, 100));
    // Checked before any sorting, so a difference in the fold is reported with the title at fault
    // and not as two long lists in different order.
    for (const ApiContent &c : items)
        ASSERT_EQ(collectionSortKey(c.title), plainFold(c.title)) << c.title.toStdString();
    for (const QString &sort : FilterOptions::sorts()) {
        // "Default" does not sort, and the plain version has no branch for it.
        if (sort == u"Default")
            continue;
        for (const bool asc : {true, false}) {
            // Adds the sort and its direction to any failure message from inside the loop.
            SCOPED_TRACE((sort + (asc ? " asc" : " desc")).toStdString());
            const auto state = CollectionFilterState{}.editSort(sort).editOrder(asc);
            EXPECT_EQ(titlesOf(applyCollectionFilters(items, state)), titlesOf(plainSorted(items, sort, asc)));
        }
    }
    // Filters keep the given order under "Default".
    const auto drama = CollectionFilterState{}.editGenre(QStringLiteral("Drama"));
    // The expected list is gathered by a plain pass over the items, which keeps their order.
    QList<ApiContent> kept;
    for (const ApiContent &c : items)
        if (c.genres.contains(QStringLiteral("Drama")))
            kept.append(c);
    EXPECT_EQ(titlesOf(applyCollectionFilters(items, drama)), titlesOf(kept));
}

TEST_F(CollectionFiltersTest, GenreVocabularyAsksOnceAndAgainOnlyAfterAFailure)
{
    const QString path = QStringLiteral("/svc/api/home/genres");
    // Counts the GET requests the service has received for the genres so far; the count runs on
    // through the test and is not set back between the two halves.
    const auto asked = [&] { return service.requestCount(QStringLiteral("GET"), path); };

    // A failure: both screens that asked at once share the one request.
    service.script(QStringLiteral("GET"), path, ScriptedResponse::error(404).withTimes(1));
    // Both loads are started before either is waited for. Waiting for the first before starting
    // the second would finish the shared request and make the second ask anew.
    auto first = GenreVocabulary::load();
    auto second = GenreVocabulary::load();
    // A failure reaches the caller as an empty list and not as an error. The task is moved in
    // because a QCoro task cannot be copied.
    EXPECT_TRUE(QCoro::waitFor(std::move(first)).isEmpty());
    EXPECT_TRUE(QCoro::waitFor(std::move(second)).isEmpty());
    EXPECT_EQ(asked(), 1);
    // The failure is not kept, which is what allows the next load to send a request.
    EXPECT_FALSE(GenreVocabulary::kept());

    // The next screen asks again; its success is kept for the run.
    auto third = GenreVocabulary::load();
    auto fourth = GenreVocabulary::load();
    const QStringList genres = QCoro::waitFor(std::move(third));
    EXPECT_EQ(QCoro::waitFor(std::move(fourth)), genres);
    // Two in all: the one that failed and the one shared by the third and fourth loads.
    EXPECT_EQ(asked(), 2);
    // Without this, the comparisons would also hold between empty lists, which is what a failed
    // load gives.
    ASSERT_FALSE(genres.isEmpty());
    EXPECT_EQ(GenreVocabulary::kept(), genres);
    // Answered from the kept list, so the count stays at 2.
    EXPECT_EQ(QCoro::waitFor(GenreVocabulary::load()), genres);
    EXPECT_EQ(asked(), 2) << "after a success no screen asks again";
}
