// The plain rules of the Collections tab, case by case.
#include "cdn_image.h"
#include "lists_logic.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Checks the list, franchise and border functions with plain values, without a window or a
// network. The small builders make items with only the fields a case needs, and the names helpers
// turn a result into its names, so that an order can be compared at a glance. Most rules are
// checked as tables of input and expected output, with the limits and the empty cases beside the
// ordinary ones. The ordering tests pass items through search, overrides and sort together, since
// one function does all three.
ListItem item(qint64 id, const QString &name, qint64 score = 0, qint64 saves = 0, qint64 count = 0)
{
    ListItem i;
    i.id = id;
    i.name = name;
    i.score = score;
    i.saves = saves;
    i.itemCount = count;
    return i;
}

QStringList names(const QList<ListItem> &items)
{
    QStringList out;
    for (const ListItem &i : items)
        out << i.name;
    return out;
}

// Without a slug the lower-case name takes its place, so "Star Saga" gets "star saga". Tests of
// featured franchises pass their slugs themselves.
FranchiseItem franchise(const QString &name, const QString &slug = {})
{
    FranchiseItem f;
    f.name = name;
    f.slug = slug.isEmpty() ? name.toLower() : slug;
    return f;
}

QStringList names(const QList<FranchiseItem> &items)
{
    QStringList out;
    for (const FranchiseItem &i : items)
        out << i.name;
    return out;
}

} // namespace

TEST(ListItemTest, MetaLineDisplayNameAndDescription)
{
    // Only a count of 1 takes the singular; 0 is plural. The edit date and its dot appear once a
    // label is set.
    ListItem i = item(1, u"x"_qs, 0, 0, 1);
    EXPECT_EQ(i.metaLine(), u"1 Content"_qs);
    i.itemCount = 0;
    EXPECT_EQ(i.metaLine(), u"0 Contents"_qs);
    i.itemCount = 12;
    i.editedLabel = u"Mar 5, 2025"_qs;
    EXPECT_EQ(i.metaLine(), u"Last Edited: Mar 5, 2025 • 12 Contents"_qs);

    i.owner = u"ann"_qs;
    // A name made of blanks and line breaks counts as no name, so the handle is shown instead.
    i.ownerName = u"  \n "_qs;
    EXPECT_EQ(i.displayName(), u"ann"_qs);
    i.ownerName = u" Ann B "_qs;
    EXPECT_EQ(i.displayName(), u"Ann B"_qs);

    i.description = u" \n  \t "_qs;
    EXPECT_EQ(i.shownDescription(), QString());
    // Each run of spaces, tabs and line breaks becomes one space and the ends are trimmed, which
    // keeps the description on one flowing line.
    i.description = u"  rainy\n\n  days   at\thome "_qs;
    EXPECT_EQ(i.shownDescription(), u"rainy days at home"_qs);
}

TEST(ListItemTest, WatchedProgressTable)
{
    // 2 of 3 is 66.7 and rounds to 67; 1 of 8 is 12.5 and rounds up to 13; 7 of 4 stops at 100. An
    // empty list or an unknown watched count gives no percentage, which differs from 0 of 5, a
    // real 0.
    struct Case {
        std::optional<qint64> watched;
        qint64 count;
        std::optional<int> percent;
    } cases[] = {{2, 3, 67}, {1, 8, 13}, {7, 4, 100}, {3, 0, std::nullopt}, {std::nullopt, 5, std::nullopt}, {0, 5, 0},
                 {1, 2, 50}};
    for (const auto &c : cases) {
        ListItem i = item(1, u"x"_qs, 0, 0, c.count);
        i.watchedCount = c.watched;
        EXPECT_EQ(i.watchedPercent(), c.percent) << c.watched.value_or(-1) << "/" << c.count;
    }
    ListItem i = item(1, u"x"_qs, 0, 0, 4);
    i.watchedCount = 7;
    // Only the percentage is capped. The text keeps the true counts, even when more are watched
    // than the list now holds.
    EXPECT_EQ(i.toValues().value(u"progressText"_qs).toString(), u"7/4 watched"_qs);
}

TEST(ListItemTest, PosterAddressesAndPictureAddresses)
{
    ListItem i;
    // Full http and https addresses pass unchanged, while anything else is taken as an id and
    // built into a poster address.
    i.previewPosters = {u"https://x.test/p.jpg"_qs, u"abc"_qs, u"a/b?c"_qs, u"http://y.test/q.png"_qs};
    const QStringList urls = i.posterUrls();
    ASSERT_EQ(urls.size(), 4);
    EXPECT_EQ(urls[0], u"https://x.test/p.jpg"_qs);
    EXPECT_TRUE(urls[1].startsWith(u"https://"_qs));
    EXPECT_TRUE(urls[1].endsWith(u"/poster/abc.jpeg"_qs));
    // An id is one path segment: its slash and question mark are encoded.
    EXPECT_TRUE(urls[2].endsWith(u"/poster/a%2Fb%3Fc.jpeg"_qs)) << urls[2].toStdString();
    EXPECT_EQ(urls[3], u"http://y.test/q.png"_qs);

    struct Case {
        std::optional<QString> given;
        QString loaded;
    } cases[] = {
        {u"https://a.test/me.png"_qs, u"https://a.test/me.png"_qs},
        {u" http://a.test/me.png "_qs, u"http://a.test/me.png"_qs},
        {u"javascript:x"_qs, QString()},
        {u"../x"_qs, QString()},
        {u"a/b?c"_qs, QString()},
        {u""_qs, QString()},
        {u"https://"_qs, QString()},
        {u"file:///etc/passwd"_qs, QString()},
        {std::nullopt, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(avatarSource(c.given), c.loaded) << c.given.value_or(u"(none)"_qs).toStdString();
}

TEST(ListItemTest, FanTable)
{
    // For a width of 100, a poster is 30 wide and each next one starts 17.4 further right. Three
    // posters span 30 + 2 * 17.4 = 64.8, so centring leaves 17.6 on the left. Five would span
    // 99.6, so they shrink to 27.71, span 92 and keep 4 on each side. Neighbours differ by 1.4 in
    // turn, with the middle of the fan at 0.
    struct Case {
        int n;
        double c, f, start;
        QList<double> turns;
    } cases[] = {
        {2, 30, 17.4, 26.3, {-0.7, 0.7}},
        {3, 30, 17.4, 17.6, {-1.4, 0, 1.4}},
        {4, 30, 17.4, 8.9, {-2.1, -0.7, 0.7, 2.1}},
        {5, 27.71, 16.07, 4.0, {-2.8, -1.4, 0, 1.4, 2.8}},
    };
    for (const auto &c : cases) {
        const auto fan = fanPlacements(c.n, 100);
        ASSERT_EQ(fan.size(), c.n);
        for (int i = 0; i < c.n; ++i) {
            // The table holds rounded figures, so sizes and positions get a small tolerance; the
            // turns are exact values and need almost none.
            EXPECT_NEAR(fan[i].width, c.c, 0.01) << c.n;
            EXPECT_NEAR(fan[i].height, c.c * 1.5, 0.02) << c.n;
            EXPECT_NEAR(fan[i].left, c.start + i * c.f, 0.02) << c.n << " poster " << i;
            EXPECT_NEAR(fan[i].turn, c.turns[i], 1e-9) << c.n << " poster " << i;
        }
    }
    // A single poster or none gives no placements, so a caller has to handle those cases without a
    // fan.
    EXPECT_TRUE(fanPlacements(1, 100).isEmpty());
    EXPECT_TRUE(fanPlacements(0, 100).isEmpty());
    // Seven posters: the card fans the first five.
    ListItem seven;
    for (int i = 0; i < 7; ++i)
        seven.previewPosters << QStringLiteral("https://x.test/%1.jpg").arg(i);
    EXPECT_EQ(seven.toValues().value(u"posters"_qs).toStringList().size(), 5);
}

TEST(ListVoteTest, ArrowsAndScores)
{
    // Pressing the arrow of the vote already given takes the vote back to 0; the other arrow
    // switches straight to the opposite vote.
    EXPECT_EQ(upVoteFrom(1), 0);
    EXPECT_EQ(downVoteFrom(1), -1);
    EXPECT_EQ(upVoteFrom(0), 1);
    EXPECT_EQ(downVoteFrom(0), -1);
    EXPECT_EQ(upVoteFrom(-1), 1);
    EXPECT_EQ(downVoteFrom(-1), 0);

    // Up from 10 shows 11; up again 10; down 9; up 11.
    ListItem i = item(1, u"x"_qs, 10);
    struct Step {
        int pressed;
        int sent;
        qint64 score;
    } steps[] = {{1, 1, 11}, {1, 0, 10}, {-1, -1, 9}, {1, 1, 11}};
    // The score moves by the difference between the new vote and the old one. The last step goes
    // from -1 to 1 and so adds 2, from 9 to 11. Each step uses the item returned by the step
    // before.
    for (const auto &s : steps) {
        const int asked = s.pressed == 1 ? upVoteFrom(i.myVote) : downVoteFrom(i.myVote);
        i = votedItem(i, asked);
        EXPECT_EQ(i.myVote, s.sent);
        EXPECT_EQ(i.score, s.score);
    }
}

TEST(ListsResultsTest, GridColumnsAndCells)
{
    // Two columns of 320 with a gap of 20 need 660, so 659 still gives one. At 1000, three cells
    // of 320 leave 40 for the two gaps.
    EXPECT_EQ(listsGridColumns(659), 1);
    EXPECT_EQ(listsGridColumns(660), 2);
    EXPECT_EQ(listsGridColumns(1000), 3);
    EXPECT_DOUBLE_EQ(listsGridCellWidth(1000), 320);
    EXPECT_DOUBLE_EQ(listsGridCellHeight(320), 160 + 182 + 44);
    EXPECT_EQ(listsCountText(1), u"1 list"_qs);
    EXPECT_EQ(listsCountText(0), u"0 lists"_qs);
    EXPECT_EQ(listsCountText(1234), u"1,234 lists"_qs);
}

TEST(ListsResultsTest, QueryOverridesAndOrders)
{
    ListItem a = item(1, u"beta"_qs, 5, 1, 9);
    ListItem b = item(2, u"Alpha"_qs, 9, 3, 2);
    ListItem c = item(3, u"gamma"_qs, 9, 7, 4);
    c.owner = u"zed"_qs;
    c.ownerName = u"  "_qs;
    b.description = u"Rainy DAYS"_qs;
    b.ownerName = u"Kim"_qs;
    const QList<ListItem> all{a, b, c};

    // Alpha and gamma tie at 9 votes and come out in the order they were given. The "new" sort
    // keeps the given order for all three.
    struct Case {
        QString sort;
        QStringList order;
    } cases[] = {{u"votes"_qs, {u"Alpha"_qs, u"gamma"_qs, u"beta"_qs}},
                 {u"saved"_qs, {u"gamma"_qs, u"Alpha"_qs, u"beta"_qs}},
                 {u"items"_qs, {u"beta"_qs, u"gamma"_qs, u"Alpha"_qs}},
                 {u"new"_qs, {u"beta"_qs, u"Alpha"_qs, u"gamma"_qs}},
                 {u"az"_qs, {u"Alpha"_qs, u"beta"_qs, u"gamma"_qs}}};
    for (const auto &cs : cases)
        EXPECT_EQ(names(listsResultsFrom(all, {}, cs.sort, {})), cs.order) << cs.sort.toStdString();

    // The queries are in lower case and match text of any case: "days" finds "Rainy DAYS" in a
    // description, and "kim" finds the owner's name "Kim".
    EXPECT_EQ(names(listsResultsFrom(all, u"days"_qs, u"new"_qs, {})), QStringList{u"Alpha"_qs});
    EXPECT_EQ(names(listsResultsFrom(all, u"kim"_qs, u"new"_qs, {})), QStringList{u"Alpha"_qs});
    // A blank display name falls back to the handle.
    EXPECT_EQ(names(listsResultsFrom(all, u"ZE"_qs.toLower(), u"new"_qs, {})), QStringList{u"gamma"_qs});

    // An override replaces the item and sorts by its own values.
    const QHash<qint64, ListItem> overrides{{1, votedItem(a, 1).copyWith(std::nullopt, 20)}};
    const auto shown = listsResultsFrom(all, {}, u"votes"_qs, overrides);
    EXPECT_EQ(names(shown).first(), u"beta"_qs);
    EXPECT_EQ(shown.first().myVote, 1);
}

TEST(FranchiseOrderTest, SeedAndShuffleOfTheWorkedExample)
{
    const QDateTime day(QDate(2024, 1, 1), QTime(23, 59), Qt::UTC);
    // The seed and the order are pinned to fixed values: a change that still gives a valid
    // shuffle, but another one, fails here.
    EXPECT_EQ(franchiseDaySeed(day), 1395918025u);
    QList<FranchiseItem> all;
    for (const QString &n : {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"G"_qs, u"H"_qs})
        all << franchise(n);
    EXPECT_EQ(names(seededShuffle(all, 1395918025u)),
              (QStringList{u"E"_qs, u"C"_qs, u"H"_qs, u"D"_qs, u"B"_qs, u"F"_qs, u"G"_qs, u"A"_qs}));
    // With no featured slugs, the "featured" sort is just the day's shuffle.
    EXPECT_EQ(names(franchiseResultsFrom(all, {}, u"featured"_qs, {}, franchiseDaySeed(day))),
              (QStringList{u"E"_qs, u"C"_qs, u"H"_qs, u"D"_qs, u"B"_qs, u"F"_qs, u"G"_qs, u"A"_qs}));
    // The input stays, the next day orders otherwise.
    EXPECT_EQ(names(all).first(), u"A"_qs);
    EXPECT_NE(franchiseDaySeed(day.addDays(1)), franchiseDaySeed(day));
    EXPECT_EQ(seededShuffleOrder(0, 5), QList<int>{});
    EXPECT_EQ(seededShuffleOrder(1, 5), QList<int>{0});
}

TEST(FranchiseOrderTest, SearchSortsAndFeaturedSlugs)
{
    FranchiseItem star = franchise(u"Star Saga"_qs);
    FranchiseItem lone = franchise(u"Westerns"_qs);
    lone.entries = {{u"Lone Star"_qs, {}}};
    FranchiseItem other = franchise(u"Sky"_qs);
    // "Westerns" is found through its entry "Lone Star", not through its own name. A sort key that
    // is not known still returns the matches.
    EXPECT_EQ(names(franchiseResultsFrom({star, lone, other}, u"star"_qs, u"unknown"_qs, {}, 1)),
              (QStringList{u"Star Saga"_qs, u"Westerns"_qs}));

    FranchiseItem zorro = franchise(u"Zorro"_qs);
    FranchiseItem alien = franchise(u"alien"_qs);
    alien.avgRating = 0;
    alien.totalVotes = 10;
    alien.titleCount = 2;
    zorro.titleCount = 5;
    // The comparison goes by character code, so the capital Z comes before the small a. In these
    // four checks the input is given in the reverse of the expected order, so a sort that did
    // nothing would fail.
    EXPECT_EQ(names(franchiseResultsFrom({alien, zorro}, {}, u"az"_qs, {}, 1)), (QStringList{u"Zorro"_qs, u"alien"_qs}));
    // A rating set to 0 comes ahead of Zorro, whose rating is not set in this test.
    EXPECT_EQ(names(franchiseResultsFrom({zorro, alien}, {}, u"rating"_qs, {}, 1)), (QStringList{u"alien"_qs, u"Zorro"_qs}));
    EXPECT_EQ(names(franchiseResultsFrom({zorro, alien}, {}, u"votes"_qs, {}, 1)), (QStringList{u"alien"_qs, u"Zorro"_qs}));
    EXPECT_EQ(names(franchiseResultsFrom({alien, zorro}, {}, u"titles"_qs, {}, 1)), (QStringList{u"Zorro"_qs, u"alien"_qs}));

    QList<FranchiseItem> all{franchise(u"A"_qs, u"a-saga"_qs), franchise(u"B"_qs, u"b-saga"_qs)};
    for (int i = 0; i < 6; ++i)
        all << franchise(QStringLiteral("X%1").arg(i));
    // The featured list decides the order at the front, so B comes before A although A is first in
    // the input. The slug "none" belongs to no franchise and leaves no gap.
    const QStringList featured{u"b-saga"_qs, u"a-saga"_qs, u"none"_qs};
    const auto shown = names(franchiseResultsFrom(all, {}, u"featured"_qs, featured, 77));
    EXPECT_EQ(shown.mid(0, 2), (QStringList{u"B"_qs, u"A"_qs}));
    // The rest keep the day's shuffle.
    QStringList rest = names(seededShuffle(all, 77));
    rest.removeAll(u"A"_qs);
    rest.removeAll(u"B"_qs);
    EXPECT_EQ(shown.mid(2), rest);
    EXPECT_EQ(names(franchiseResultsFrom(all, u"a"_qs, u"featured"_qs, featured, 77)).first(), u"A"_qs);

    EXPECT_EQ(franchiseGridColumns(1000), 2);
    EXPECT_EQ(franchiseGridColumns(500), 1);
    EXPECT_EQ(franchiseGridColumns(1400), 3);
    EXPECT_EQ(franchisesCountText(1), u"1 franchise"_qs);
    EXPECT_EQ(franchisesCountText(0), u"0 franchises"_qs);
}

TEST(ListPageTextTest, OwnerTestBylineAndEdits)
{
    // Being signed out refuses even an owned list. When signed in, ownership is enough without
    // names; otherwise the names must match after trimming and without regard to case. Two blank
    // names are no match, so a list without an owner name is not open to an account without one.
    struct Owner {
        bool signedIn, owned;
        std::optional<QString> username, owner;
        bool can;
    } owners[] = {
        {false, true, u"ann"_qs, u"ann"_qs, false},
        {true, true, std::nullopt, std::nullopt, true},
        {true, false, u" DemoViewer "_qs, u"demoviewer"_qs, true},
        {true, false, u"  "_qs, u""_qs, false},
        {true, false, u"ann"_qs, u"bob"_qs, false},
        {true, false, std::nullopt, u"ann"_qs, false},
    };
    for (const auto &o : owners)
        EXPECT_EQ(canAddToList(o.signedIn, o.owned, o.username, o.owner), o.can)
            << o.username.value_or(u"-"_qs).toStdString();

    EXPECT_EQ(listByline(u" Ann "_qs, 1), u"by Ann  ·  1 item"_qs);
    // A blank or missing name drops both "by" and the separating dot, leaving the count alone.
    EXPECT_EQ(listByline(u"  "_qs, 150), u"150 items"_qs);
    EXPECT_EQ(listByline(std::nullopt, 0), u"0 items"_qs);

    // The noun is written once and follows the number next to it: "Added 1 title, removed 3". A
    // side with a count of 0 is left out.
    struct Edit {
        int a, r;
        QString label;
    } edits[] = {{2, 1, u"Added 2 titles, removed 1"_qs}, {1, 3, u"Added 1 title, removed 3"_qs},
                 {1, 0, u"Added 1 title"_qs},             {3, 0, u"Added 3 titles"_qs},
                 {0, 1, u"Removed 1 title"_qs},           {0, 2, u"Removed 2 titles"_qs}};
    for (const auto &e : edits)
        EXPECT_EQ(listEditsLabel(e.a, e.r), e.label);

    EXPECT_EQ(listEdits({1, 2, 3}, {1, 2, 3}), (ListEdits{0, 0}));
    // 7 and 8 are new and 1 is gone, hence two added and one removed. The shift of 2 and 3 to
    // earlier places does not count as an edit.
    EXPECT_EQ(listEdits({1, 2, 3}, {2, 3, 7, 8}), (ListEdits{2, 1}));
}

TEST(DashedBorderTest, PiecesOfFiveWithGapsOfFour)
{
    // 20.5 x 10.5 shrinks to 19.5 x 9.5: an outline of 58, not a multiple of 9.
    const auto pieces = dashPieces(QRectF(0, 0, 20.5, 10.5), 0);
    // Dashes start every 9 units, at 0, 9 and so on up to 54, which makes seven on an outline of
    // 58.
    ASSERT_EQ(pieces.size(), 7);
    EXPECT_DOUBLE_EQ(pieces[0].from, 0);
    EXPECT_DOUBLE_EQ(pieces[0].to, 5);
    EXPECT_DOUBLE_EQ(pieces[1].from, 9);
    // The last dash is cut at the end of the contour.
    EXPECT_DOUBLE_EQ(pieces.last().from, 54);
    EXPECT_NEAR(pieces.last().to, 58, 1e-9);
    // A multiple of 9 (36) ends on a whole dash.
    const auto whole = dashPieces(QRectF(0, 0, 10, 10), 0);
    // The dashes start at 0, 9, 18 and 27. The last ends at 32 and its gap runs to 36, so no empty
    // dash may be added at the closing point.
    EXPECT_EQ(whole.size(), 4);
    EXPECT_DOUBLE_EQ(whole.last().to, 32);
    // Rounded corners: the pieces follow the shorter rounded outline.
    const auto rounded = dashPolylines(QRectF(0, 0, 100, 60), 16);
    EXPECT_GT(rounded.size(), 20);
    // A line needs two points to be drawn; a piece with fewer would leave a hole in the border.
    for (const auto &line : rounded)
        EXPECT_GE(line.size(), 2);
}
