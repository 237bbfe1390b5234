// The home feed's calls against the test service: requests sent, answer
// shapes accepted, strict and lenient reading, and the rail card records.
#include "continue_item.h"
#include "endpoint_api_test_support.h"
#include "franchise_item.h"
#include "home_calls.h"
#include "json_read.h"
#include "next_watch_api.h"
#include "trending_item.h"

using namespace qv;
using qvtest::EndpointTest;

namespace {

// Builds a small row under the keys the strict and lenient readers are tested with. The fixed
// "/p.jpg" poster matters later: TrendingAndContinueCards expects it as the image of a card that
// has no backdrop.
QJsonObject feedRow(int id, const QString &title, const QString &type = QStringLiteral("MOVIE"))
{
    return {{u"content_id"_qs, id}, {u"title"_qs, title}, {u"content_type"_qs, type}, {u"poster"_qs, u"/p.jpg"_qs}};
}

// Keeps the order of the items, so comparing its result checks the order read as well as which
// rows were dropped.
QList<qint64> feedIdsOf(const QList<ApiContent> &items)
{
    QList<qint64> ids;
    for (const auto &item : items)
        ids.append(item.contentId);
    return ids;
}

using HomeFeedApiTest = EndpointTest;

} // namespace

// No answer is scripted here, so the rows come from the test service's own sample. The checks
// therefore ask whether parts are filled in and leave the sample's exact titles and counts free to
// change.
TEST_F(HomeFeedApiTest, SampleHomeFeedReadsEveryRowKind)
{
    const HomeData home = run(fetchHome());
    EXPECT_EQ(only(u"GET"_qs, u"/api/home"_qs).target, "/svc/api/home");
    for (const QString key : {u"trending"_qs, u"latest"_qs, u"top_rated"_qs, u"franchises"_qs, u"best_of"_qs})
        EXPECT_TRUE(home.row(key)) << key.toStdString();
    EXPECT_FALSE(home.row(u"trending"_qs)->firstSlice().isEmpty());
    EXPECT_EQ(home.row(u"trending"_qs)->defaultSlug, u"week"_qs); // from "defaultBucket"
    EXPECT_FALSE(home.row(u"trending"_qs)->buckets.isEmpty());
    EXPECT_FALSE(home.row(u"top_rated"_qs)->items.isEmpty());
    const auto franchises = home.row(u"franchises"_qs)->franchises;
    ASSERT_FALSE(franchises.isEmpty());
    EXPECT_FALSE(franchises.first().slug.isEmpty());
    EXPECT_FALSE(franchises.first().entries.isEmpty());
    EXPECT_FALSE(home.tail().isEmpty());
}

// Four scripted rows cover the fallbacks of one home answer: a null default slug, an empty first
// slice, a row with no slices and a row with plain content.
TEST_F(HomeFeedApiTest, HomeRowsTailSlicesAndDefaultSlug)
{
    // In the trending row the null "defaultSlug" gives way to "selectedBucket", so the slug reads
    // "day". Its "movie" slice is empty, so firstSlice() passes it over and returns the "series"
    // one, which holds id 7.
    const QJsonArray rows{
        QJsonObject{{u"key"_qs, u"trending"_qs}, {u"name"_qs, u"Trending"_qs},
                    {u"byType"_qs, QJsonObject{{u"movie"_qs, QJsonArray{}}, {u"series"_qs, QJsonArray{feedRow(7, u"S"_qs, u"SERIES"_qs)}}}},
                    {u"defaultSlug"_qs, QJsonValue::Null}, {u"selectedBucket"_qs, u"day"_qs}},
        QJsonObject{{u"key"_qs, u"franchises"_qs}, {u"kind"_qs, u"franchises"_qs}},
        QJsonObject{{u"key"_qs, u"a"_qs}, {u"byType"_qs, QJsonObject{}}},
        QJsonObject{{u"key"_qs, u"b"_qs}, {u"content"_qs, QJsonArray{feedRow(1, u"One"_qs)}}},
    };
    answer(u"GET"_qs, u"/api/home"_qs, QJsonObject{{u"rows"_qs, rows}});
    const HomeData home = run(fetchHome());
    ASSERT_EQ(home.rows.size(), 4);
    EXPECT_EQ(home.rows[0].defaultSlug, u"day"_qs);
    EXPECT_EQ(feedIdsOf(home.rows[0].firstSlice()), QList<qint64>{7});
    // With an empty "byType" there is no slice to choose, and the result is an empty list, not a
    // failure.
    EXPECT_TRUE(home.rows[2].firstSlice().isEmpty());
    // The trending and franchises rows stay out of the tail. Row "a" is in it although it has
    // nothing to show, so tail() does not filter out empty rows.
    ASSERT_EQ(home.tail().size(), 2);
    EXPECT_EQ(home.tail()[0].key, u"a"_qs);
    EXPECT_EQ(home.tail()[1].key, u"b"_qs);
    EXPECT_FALSE(home.row(u"nope"_qs));

    // Row "a" was in the tail a moment ago. Without a franchises row beside it the tail is empty,
    // so tail() depends on that row being present.
    HomeData noFranchises;
    noFranchises.rows = {home.rows[0], home.rows[2]};
    EXPECT_TRUE(noFranchises.tail().isEmpty());
}

// Feeds unreadable rows to both readers. The home call throws for the whole answer, while the
// latest rail drops what it can't read and keeps the rest.
TEST_F(HomeFeedApiTest, AMalformedRowFailsTheHomeButIsSkippedInARail)
{
    // insert() replaces the value already stored under "title", so this row is well formed except
    // for a number where text is expected. The same row serves the strict and the lenient half of
    // the test.
    QJsonObject bad = feedRow(9, u"x"_qs);
    bad.insert(u"title"_qs, 12);
    struct Case {
        const char *what;
        QJsonValue answer;
    } failing[] = {
        {"feedRow item with a numeric title", QJsonObject{{u"rows"_qs, QJsonArray{QJsonObject{{u"content"_qs, QJsonArray{bad}}}}}}},
        {"feedRow that is not an object", QJsonObject{{u"rows"_qs, QJsonArray{3}}}},
        {"bucket that is not an object", QJsonObject{{u"rows"_qs, QJsonArray{QJsonObject{{u"buckets"_qs, QJsonArray{u"x"_qs}}}}}}},
        {"franchise with a text id",
         QJsonObject{{u"rows"_qs, QJsonArray{QJsonObject{{u"franchises"_qs, QJsonArray{QJsonObject{{u"id"_qs, u"4"_qs}}}}}}}}},
        {"answer that is a list", QJsonArray{}},
    };
    // The path is the same on each turn, so the cache is emptied first to have the newly scripted
    // answer read and not one kept from an earlier turn.
    for (const auto &c : failing) {
        ApiClient::instance().clearCache();
        answer(u"GET"_qs, u"/api/home"_qs, c.answer);
        EXPECT_THROW(run(fetchHome()), JsonTypeError) << c.what;
    }

    // Two of the four entries can't be read: the row with the numeric title and the bare 5. Rows 1
    // and 2 on either side survive in their order.
    answer(u"GET"_qs, u"/api/home/latest"_qs,
           QJsonObject{{u"byType"_qs, QJsonObject{{u"movie"_qs, QJsonArray{feedRow(1, u"A"_qs), bad, 5, feedRow(2, u"B"_qs)}}}}});
    const ContentBySlice latest = run(fetchLatest(12));
    EXPECT_EQ(only(u"GET"_qs, u"/api/home/latest"_qs).target, "/svc/api/home/latest?limit=12");
    EXPECT_EQ(feedIdsOf(sliceItems(latest, u"movie"_qs)), (QList<qint64>{1, 2}));
    // Log lines are collected from SetUp on, so this counts over the whole test. Two entries were
    // dropped above, yet exactly one line with this prefix is expected.
    EXPECT_TRUE(logged().filter(u"[api] skipped a malformed row: "_qs).size() == 1) << logged().join(u'\n').toStdString();
}

// Checks the query string of the trending and top-rated calls, then how the two read answers that
// lack parts. The first two trending calls use the service's sample.
TEST_F(HomeFeedApiTest, RailsSendWindowAndLimit)
{
    const ContentBySlice week = run(fetchTrending(24, u"week"_qs));
    EXPECT_EQ(only(u"GET"_qs, u"/api/home/trending"_qs).target, "/svc/api/home/trending?window=week&limit=24");
    EXPECT_FALSE(week.isEmpty());
    const ContentBySlice day = run(fetchTrending(48, u"day"_qs));
    // Two requests to this path are recorded by now, so only() would fail the test; last() picks
    // the one for the "day" window.
    EXPECT_EQ(received(u"GET"_qs, u"/api/home/trending"_qs).last().target, "/svc/api/home/trending?window=day&limit=48");
    EXPECT_NE(week, day);

    answer(u"GET"_qs, u"/api/home/trending"_qs, QJsonObject{});
    EXPECT_TRUE(run(fetchTrending(24, u"month"_qs)).isEmpty()); // no "byType": no slices
    // A missing "byType" was accepted as no slices, but a slice that is a number and not a list
    // throws. The limit of 10 makes this a different request from the "month" call before it, as
    // the cache isn't cleared in between.
    answer(u"GET"_qs, u"/api/home/trending"_qs, QJsonObject{{u"byType"_qs, QJsonObject{{u"movie"_qs, 3}}}});
    EXPECT_THROW(run(fetchTrending(10, u"month"_qs)), JsonTypeError);

    // The answer carries no "total", so the page reports the number of rows read, 2. That is below
    // the limit of 24 that was asked for, and the page isn't marked as capped.
    answer(u"GET"_qs, u"/api/home/top-rated"_qs, QJsonObject{{u"content"_qs, QJsonArray{feedRow(1, u"A"_qs), feedRow(2, u"B"_qs)}}});
    const ApiPage top = run(fetchTopRated(24));
    EXPECT_EQ(only(u"GET"_qs, u"/api/home/top-rated"_qs).target, "/svc/api/home/top-rated?limit=24");
    EXPECT_EQ(top.total, 2);
    EXPECT_FALSE(top.capped);
}

// Covers where the rows of a watch type may sit in the answer, how its slug becomes one path
// segment, and the difference between fetchWatchType, which throws on a bad row, and
// fetchWatchTypePage, which skips it.
TEST_F(HomeFeedApiTest, WatchTypeAnswerShapesAndEncodedSlug)
{
    const QJsonArray rows{feedRow(1, u"A"_qs), feedRow(2, u"B"_qs)};
    // A null "content" counts as absent, so reading goes on to "items". The last shape has no
    // object around the rows at all.
    struct Case {
        const char *what;
        QJsonValue answer;
    } shapes[] = {
        {"content", QJsonObject{{u"content"_qs, rows}}},
        {"items after a null content", QJsonObject{{u"content"_qs, QJsonValue::Null}, {u"items"_qs, rows}}},
        {"results", QJsonObject{{u"results"_qs, rows}}},
        {"bare list", rows},
    };
    // Holds the characters that would change the URL if sent as they are: "/" would start a new
    // segment, "?" a query and "#" a fragment. The expected target has them as %2F, %3F and %23,
    // with the space as %20.
    const QString slug = u"sci fi/x?y#z"_qs;
    for (const auto &c : shapes) {
        ApiClient::instance().clearCache();
        // Dropping the recorded requests lets only() find exactly one on each turn; otherwise the
        // second shape would already count two.
        service.clearRequests();
        answer(u"GET"_qs, u"/api/watch-type/"_qs + slug, c.answer);
        EXPECT_EQ(feedIdsOf(run(fetchWatchType(slug))), (QList<qint64>{1, 2})) << c.what;
        EXPECT_EQ(only(u"GET"_qs, u"/api/watch-type/"_qs + slug).target,
                  "/svc/api/watch-type/sci%20fi%2Fx%3Fy%23z?limit=24");
    }
    // A slug with a dot segment would climb out of the path behind a proxy that decodes it.
    service.clearRequests();
    EXPECT_THROW(run(fetchWatchType(u"sci fi/../x"_qs)), ApiException);
    // The list was emptied just before the call, so this shows that the slug was refused before a
    // request went out.
    EXPECT_TRUE(service.requests().isEmpty());
    ApiClient::instance().clearCache();
    // "is_anime" holds the number 1 where a boolean is expected. The strict call below throws for
    // the list, although its first row is fine.
    QJsonObject bad = feedRow(3, u"C"_qs);
    bad.insert(u"is_anime"_qs, 1);
    answer(u"GET"_qs, u"/api/watch-type/anime"_qs, QJsonArray{feedRow(1, u"A"_qs), bad});
    EXPECT_THROW(run(fetchWatchType(u"anime"_qs)), JsonTypeError);

    // One row remains after the bad one is skipped, but the total stays 40: a "total" in the
    // answer takes precedence over counting the rows.
    answer(u"GET"_qs, u"/api/watch-type/anime"_qs, QJsonObject{{u"content"_qs, QJsonArray{feedRow(1, u"A"_qs), bad}}, {u"total"_qs, 40}});
    const ApiPage page = run(fetchWatchTypePage(u"anime"_qs, 48));
    EXPECT_EQ(feedIdsOf(page.items), QList<qint64>{1}); // read leniently
    EXPECT_EQ(page.total, 40);
    EXPECT_EQ(received(u"GET"_qs, u"/api/watch-type/anime"_qs).last().target, "/svc/api/watch-type/anime?limit=48");
}

// The listing takes query items from the caller but sets the limit itself. Its answer must be an
// object with the rows inside.
TEST_F(HomeFeedApiTest, WatchTypeListingReplacesTheLimit)
{
    answer(u"GET"_qs, u"/api/watch-type/movies/content"_qs,
           QJsonObject{{u"content"_qs, QJsonArray{feedRow(1, u"A"_qs), u"skip"_qs, feedRow(2, u"B"_qs)}}});
    const ApiPage page = run(fetchWatchTypeListing(u"movies"_qs, {{u"limit"_qs, u"10"_qs}, {u"genre"_qs, u"3 4"_qs}}));
    const auto request = only(u"GET"_qs, u"/api/watch-type/movies/content"_qs);
    EXPECT_EQ(request.query.queryItemValue(u"genre"_qs, QUrl::FullyDecoded), u"3 4"_qs);
    // Asks for all values of "limit", so the test also fails if the caller's 10 were sent next to
    // the 48.
    EXPECT_EQ(request.query.allQueryItemValues(u"limit"_qs), QStringList{u"48"_qs});
    EXPECT_EQ(feedIdsOf(page.items), (QList<qint64>{1, 2}));
    EXPECT_EQ(page.total, 2);

    ApiClient::instance().clearCache();
    // fetchWatchType accepts a bare list, but this call does not read one: it gives an empty page
    // with a total of 0 and doesn't throw.
    answer(u"GET"_qs, u"/api/watch-type/movies/content"_qs, QJsonArray{feedRow(1, u"A"_qs)});
    const ApiPage empty = run(fetchWatchTypeListing(u"movies"_qs, {}));
    EXPECT_TRUE(empty.items.isEmpty());
    EXPECT_EQ(empty.total, 0);
}

// Genres are read leniently and franchise cards strictly, and both may come as a bare list or
// under a named key, with "items" used when that key is null.
TEST_F(HomeFeedApiTest, GenresAndFranchiseCardsAcceptEveryShape)
{
    // The text id "3" is read as the number 3, the bare 5 is skipped, and the genre without an id
    // is kept with id 0. That gives the two genres expected below.
    const QJsonArray genres{QJsonObject{{u"id"_qs, u"3"_qs}, {u"title"_qs, u"Drama"_qs}}, 5, QJsonObject{{u"title"_qs, u"Crime"_qs}}};
    // The shapes are wrapped in QJsonValue because a braced list in a range-for needs a single
    // element type, and these are objects and a list.
    for (const QJsonValue &shape : {QJsonValue(QJsonObject{{u"genres"_qs, genres}}),
                                    QJsonValue(QJsonObject{{u"genres"_qs, QJsonValue::Null}, {u"items"_qs, genres}}),
                                    QJsonValue(genres)}) {
        ApiClient::instance().clearCache();
        answer(u"GET"_qs, u"/api/home/genres"_qs, shape);
        const QList<ApiGenre> read = run(fetchGenres());
        EXPECT_EQ(read, (QList<ApiGenre>{{3, u"Drama"_qs}, {0, u"Crime"_qs}}));
    }

    // Has no "endYear", which must be left unset in the record, and a whole number as rating,
    // which must read as 7.0.
    const QJsonObject card{{u"id"_qs, 4},
                           {u"name"_qs, u"Saga"_qs},
                           {u"slug"_qs, u"saga"_qs},
                           {u"titleCount"_qs, 3},
                           {u"startYear"_qs, 2001},
                           {u"avgRating"_qs, 7},
                           {u"entries"_qs, QJsonArray{QJsonObject{{u"title"_qs, u"One"_qs}, {u"poster"_qs, u"/1.jpg"_qs}}}}};
    for (const QJsonValue &shape : {QJsonValue(QJsonArray{card}),
                                    QJsonValue(QJsonObject{{u"franchises"_qs, QJsonValue::Null}, {u"items"_qs, QJsonArray{card}}})}) {
        ApiClient::instance().clearCache();
        service.clearRequests();
        answer(u"GET"_qs, u"/api/franchise/cards"_qs, shape);
        const QList<ApiFranchise> cards = run(fetchFranchiseCards());
        EXPECT_EQ(only(u"GET"_qs, u"/api/franchise/cards"_qs).target, "/svc/api/franchise/cards?limit=200");
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards[0].id, 4);
        EXPECT_EQ(cards[0].avgRating, 7.0);
        EXPECT_FALSE(cards[0].endYear);
        EXPECT_EQ(cards[0].entries, (QList<ApiFranchiseEntry>{{u"One"_qs, u"/1.jpg"_qs}}));

        // The flag decides whether the item carries the card's id. With false the id stays unset,
        // though the card has one; with true it is 4.
        const FranchiseItem rail = FranchiseItem::from(cards[0], false);
        EXPECT_FALSE(rail.id);
        EXPECT_EQ(FranchiseItem::from(cards[0], true).id, 4);
        EXPECT_EQ(rail.entries, (QList<FranchiseEntry>{{u"One"_qs, u"/1.jpg"_qs}}));
        EXPECT_EQ(rail.startYear, 2001);
    }
    ApiClient::instance().clearCache();
    answer(u"GET"_qs, u"/api/franchise/cards"_qs, QJsonArray{card, 5});
    EXPECT_THROW(run(fetchFranchiseCards()), JsonTypeError); // every card must be an object
    ApiClient::instance().clearCache();
    // A null "franchises" falls through to "items", but text there is an error and must not be
    // taken for an empty list.
    answer(u"GET"_qs, u"/api/franchise/cards"_qs, QJsonObject{{u"franchises"_qs, u"x"_qs}});
    EXPECT_THROW(run(fetchFranchiseCards()), JsonTypeError);
}

// Reads the sample first, then scripted answers that show which parts of the recommendations may
// be missing or malformed and which make the call fail.
TEST_F(HomeFeedApiTest, NextWatchShelvesAndProgress)
{
    const NextWatchData sample = run(fetchNextWatch());
    EXPECT_EQ(only(u"GET"_qs, u"/api/me/recommendations"_qs).target, "/svc/api/me/recommendations");
    ASSERT_FALSE(sample.shelves.isEmpty());
    EXPECT_FALSE(sample.shelves.first().items.isEmpty());
    EXPECT_TRUE(sample.progress);

    ApiClient::instance().clearCache();
    // "watched" comes as the text "4" and is read as a number; the other three progress values are
    // absent, so the reader supplies 10, 0 and 5. The bare 1 among the shelves and the "x" among
    // the items are skipped, leaving one shelf with id 5.
    answer(u"GET"_qs, u"/api/me/recommendations"_qs,
           QJsonObject{{u"progress"_qs, QJsonObject{{u"watched"_qs, u"4"_qs}}},
                       {u"shelves"_qs, QJsonArray{1, QJsonObject{{u"key"_qs, u"k"_qs}, {u"items"_qs, QJsonArray{u"x"_qs, feedRow(5, u"E"_qs)}}}}}});
    const NextWatchData read = run(fetchNextWatch());
    EXPECT_EQ(read.progress, (NextWatchProgress{4, 10, 0, 5}));
    ASSERT_EQ(read.shelves.size(), 1);
    EXPECT_EQ(read.shelves[0].key, u"k"_qs);
    EXPECT_EQ(feedIdsOf(read.shelves[0].items), QList<qint64>{5});

    ApiClient::instance().clearCache();
    // Without a "progress" object there is no progress at all, as opposed to one filled with the
    // default values seen above.
    answer(u"GET"_qs, u"/api/me/recommendations"_qs, QJsonObject{{u"eligible"_qs, true}});
    EXPECT_FALSE(run(fetchNextWatch()).progress);
    ApiClient::instance().clearCache();
    // Leniency covers entries of the lists, not this field: a number under "tier" fails the call.
    answer(u"GET"_qs, u"/api/me/recommendations"_qs, QJsonObject{{u"tier"_qs, 3}});
    EXPECT_THROW(run(fetchNextWatch()), JsonTypeError);
}

TEST(HomeFeedRecords, SizedBackdropSetsOnlyTheFirstLowerCaseWidth)
{
    // A width is replaced where digits follow "width=" in lower case. In the third URL the first
    // "width=" has no digits and is left as it is, so the second becomes 1280. A URL with no match
    // comes back unchanged.
    struct Case {
        QString url;
        QString expected;
    } cases[] = {
        {u"https://i.test/cdn-cgi/image/width=640,q=80/b.jpg"_qs, u"https://i.test/cdn-cgi/image/width=1280,q=80/b.jpg"_qs},
        {u"https://i.test/x?Width=640"_qs, u"https://i.test/x?Width=640"_qs},
        {u"https://i.test/x?width=&width=3"_qs, u"https://i.test/x?width=&width=1280"_qs},
        {u"https://i.test/b.jpg"_qs, u"https://i.test/b.jpg"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sizedBackdrop(c.url, 1280), c.expected) << c.url.toStdString();
}

// Checks the card records without the service, so a failure here lies in the conversion and not in
// a call.
TEST(HomeFeedRecords, TrendingAndContinueCards)
{
    ApiContent a = ApiContent::fromJson(feedRow(1, u"A"_qs));
    a.backdropUrl = u"/b1.jpg"_qs;
    a.meanRating = 7.5;
    a.releaseDate = u"2019-04-26"_qs;
    const ApiContent b = ApiContent::fromJson(feedRow(2, u"B"_qs, u"SERIES"_qs));
    const QList<TrendingItem> cards = TrendingItem::ranked({a, b});
    ASSERT_EQ(cards.size(), 2);
    // The rank counts from 1 in list order, and the year 2019 is taken from the release date.
    EXPECT_EQ(cards[0], (TrendingItem{1, u"A"_qs, 7.5, 2019, u"/b1.jpg"_qs, 1, u"MOVIE"_qs}));
    // The second row has no rating, date or backdrop: rating and year become 0, and the image
    // falls back to the poster.
    EXPECT_EQ(cards[1], (TrendingItem{2, u"B"_qs, 0, 0, u"/p.jpg"_qs, 2, u"SERIES"_qs}));

    ContinueEntry entry;
    entry.title = u"Orchard"_qs;
    entry.episodeLabel = u"S1 E2"_qs;
    entry.poster = u"/p.jpg"_qs;
    // Progress is position over duration: 600 / 2400 = 0.25.
    entry.position = 600;
    entry.duration = 2400;
    ContinueItem item = ContinueItem::from(entry);
    EXPECT_EQ(item.titleLine, u"Orchard  \u00B7  S1 E2"_qs);
    EXPECT_DOUBLE_EQ(item.progress, 0.25);
    EXPECT_EQ(item.remainingLabel, entry.remainingLabel());
    EXPECT_EQ(item.imageUrl, u"/p.jpg"_qs);
    // With both images set, the backdrop is preferred to the poster. Without an episode label the
    // title line is the bare title, with no separator left at its end.
    entry.backdrop = u"/b.jpg"_qs;
    entry.episodeLabel.reset();
    item = ContinueItem::from(entry);
    EXPECT_EQ(item.titleLine, u"Orchard"_qs);
    EXPECT_EQ(item.imageUrl, u"/b.jpg"_qs);
    entry.backdrop.reset();
    entry.poster.reset();
    // QString compares null and empty as equal, so this holds for either kind of empty image URL.
    EXPECT_EQ(ContinueItem::from(entry).imageUrl, QString());
}
