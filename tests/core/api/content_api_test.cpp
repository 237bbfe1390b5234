// A title's files, search, browse and the interaction sets against the test
// service: requests sent and records built.
#include "content_api.h"
#include "endpoint_api_test_support.h"
#include "json_read.h"

using namespace qv;
using qvtest::EndpointTest;

namespace {

// The least a row needs here. Tests insert a field of the wrong type into such a row to make one
// that must be skipped.
QJsonObject contentRow(int id, const QString &title)
{
    return {{u"content_id"_qs, id}, {u"title"_qs, title}};
}

// Keeps the order of the items, so one comparison checks both which rows survived and how they are
// sorted.
QList<qint64> contentIdsOf(const QList<ApiContent> &items)
{
    QList<qint64> ids;
    for (const auto &item : items)
        ids.append(item.contentId);
    return ids;
}

// The parameter type turns a braced field list into an object; bare braces inside a QJsonArray
// would leave the type open.
QJsonObject file(const QJsonObject &fields) { return fields; }

using ContentApiTest = EndpointTest;

} // namespace

TEST_F(ContentApiTest, FilesAreDeduplicatedByNonZeroIdAndOrderedByPosition)
{
    // Five file rows, with id 7 in two of them. The first one met wins, so 7 keeps 1080p and
    // position 2 and the order is 8, 7, a.mkv, b.mkv; had the 720p row won, 7 would lead with
    // position 0. The group that is a plain number is passed over.
    const QJsonObject answerBody{
        {u"MKV"_qs,
         QJsonObject{{u"1080p"_qs, QJsonArray{file({{u"id"_qs, 7}, {u"position"_qs, 2}}), file({{u"id"_qs, 8}, {u"position"_qs, 1}})}},
                     {u"720p"_qs, QJsonArray{file({{u"id"_qs, 7}, {u"position"_qs, 0}})}}}},
        {u"NOID"_qs,
         QJsonObject{{u"480p"_qs, QJsonArray{file({{u"file_name"_qs, u"a.mkv"_qs}, {u"position"_qs, 3}}),
                                             file({{u"file_name"_qs, u"b.mkv"_qs}, {u"position"_qs, 4}, {u"duration"_qs, 0}})}}}},
        {u"ZZZ"_qs, 5},
    };
    answer(u"GET"_qs, u"/api/content/42/files"_qs, answerBody);
    const QList<ApiFile> files = run(fetchFiles(42));
    EXPECT_EQ(only(u"GET"_qs, u"/api/content/42/files"_qs).target, "/svc/api/content/42/files");
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0].id, 8);
    EXPECT_EQ(files[1].id, 7);
    EXPECT_EQ(files[1].resolutionLabel, u"1080p"_qs);
    // Two files without an id are two files.
    EXPECT_EQ(files[2].fileName, u"a.mkv"_qs);
    EXPECT_EQ(files[3].fileName, u"b.mkv"_qs);
    EXPECT_EQ(files[3].resolutionLabel, u"480p"_qs);
    // The row says duration 0, which is read as no duration known.
    EXPECT_FALSE(files[3].duration);

    // Below the group level a wrong type is not passed over: each of these makes the whole call
    // throw.
    struct Case {
        const char *what;
        QJsonValue answer;
    } failing[] = {
        {"a null language", QJsonObject{{u"G"_qs, QJsonObject{{u"1080p"_qs, QJsonArray{file({{u"languages"_qs, QJsonArray{QJsonValue::Null}}})}}}}}},
        {"a file that is not an object", QJsonObject{{u"G"_qs, QJsonObject{{u"1080p"_qs, QJsonArray{3}}}}}},
        {"a label that is not a list", QJsonObject{{u"G"_qs, QJsonObject{{u"1080p"_qs, u"x"_qs}}}}},
        {"a text id", QJsonObject{{u"G"_qs, QJsonObject{{u"1080p"_qs, QJsonArray{file({{u"id"_qs, u"4"_qs}})}}}}}},
    };
    for (const auto &c : failing) {
        // Each round asks for the same path, so a cached answer would hide the new one.
        ApiClient::instance().clearCache();
        answer(u"GET"_qs, u"/api/content/43/files"_qs, c.answer);
        EXPECT_THROW(run(fetchFiles(43)), JsonTypeError) << c.what;
    }
    ApiClient::instance().clearCache();
    answer(u"GET"_qs, u"/api/content/43/files"_qs, QJsonArray{});
    // An empty list in place of the object means no files and is not a type error.
    EXPECT_TRUE(run(fetchFiles(43)).isEmpty());

    // The sample catalogue's films have streamable files.
    const QList<ApiFile> sample = run(fetchFiles(101));
    ASSERT_FALSE(sample.isEmpty());
    EXPECT_TRUE(sample.first().streamable());
}

TEST_F(ContentApiTest, SearchSendsTheTextAsGiven)
{
    // Text made up of spaces is answered with an empty list without any request, which is why the
    // count is checked before anything else is sent.
    EXPECT_TRUE(run(fetchSearch(u"   "_qs)).isEmpty());
    EXPECT_EQ(service.requestCount(), 0);

    QJsonObject bad = contentRow(3, u"C"_qs);
    // A poster must not be a number. That row alone is dropped, with one log line, and its
    // neighbours keep their order.
    bad.insert(u"poster"_qs, 5);
    answer(u"GET"_qs, u"/api/search"_qs, QJsonObject{{u"results"_qs, QJsonArray{contentRow(1, u"A"_qs), bad, contentRow(2, u"B"_qs)}}});
    EXPECT_EQ(contentIdsOf(run(fetchSearch(u" orchard "_qs))), (QList<qint64>{1, 2}));
    const auto first = only(u"GET"_qs, u"/api/search"_qs);
    // The outer spaces are still there: blank text is refused, but other text is not trimmed.
    EXPECT_EQ(first.query.queryItemValue(u"q"_qs, QUrl::FullyDecoded), u" orchard "_qs);
    EXPECT_EQ(first.query.queryItemValue(u"limit"_qs), u"20"_qs);
    EXPECT_FALSE(first.query.hasQueryItem(u"content_type"_qs));
    EXPECT_EQ(logged().filter(u"[api] skipped a malformed row"_qs).size(), 1);

    // Text that looks like more query items stays inside "q".
    run(fetchSearch(u"a&content_type=X#b"_qs, u"ANIME"_qs));
    const auto second = received(u"GET"_qs, u"/api/search"_qs).last();
    EXPECT_EQ(second.query.queryItemValue(u"q"_qs, QUrl::FullyDecoded), u"a&content_type=X#b"_qs);
    // Asks for all values of the item, so a second content_type smuggled in through the text would
    // show.
    EXPECT_EQ(second.query.allQueryItemValues(u"content_type"_qs), QStringList{u"ANIME"_qs});

    // Bad rows are tolerated, a bad frame is not: a list at the top or a text under "results"
    // throws. Each call searches for a new text, so no earlier answer can stand in.
    answer(u"GET"_qs, u"/api/search"_qs, QJsonArray{contentRow(1, u"A"_qs)});
    EXPECT_THROW(run(fetchSearch(u"list"_qs)), JsonTypeError);
    answer(u"GET"_qs, u"/api/search"_qs, QJsonObject{{u"results"_qs, u"x"_qs}});
    EXPECT_THROW(run(fetchSearch(u"text"_qs)), JsonTypeError);
}

TEST_F(ContentApiTest, BrowsePassesTheFilterAndCountsKeptRows)
{
    QJsonObject bad = contentRow(3, u"C"_qs);
    // Genres must be a list, so this row is skipped.
    bad.insert(u"genres"_qs, u"Drama"_qs);
    answer(u"GET"_qs, u"/api/content/browse"_qs, QJsonObject{{u"items"_qs, QJsonArray{contentRow(1, u"A"_qs), bad}}});
    const ApiPage page = run(fetchBrowse({{u"genre"_qs, u"Drama"_qs}, {u"sort"_qs, u"new"_qs}}));
    EXPECT_EQ(only(u"GET"_qs, u"/api/content/browse"_qs).target, "/svc/api/content/browse?genre=Drama&sort=new");
    EXPECT_EQ(contentIdsOf(page.items), QList<qint64>{1});
    // The answer gives no total, so the kept rows are counted: two sent, one kept, total 1.
    EXPECT_EQ(page.total, 1);
    EXPECT_FALSE(page.capped);

    answer(u"GET"_qs, u"/api/content/browse"_qs,
           QJsonObject{{u"items"_qs, QJsonArray{contentRow(1, u"A"_qs)}}, {u"total"_qs, 1000}, {u"capped"_qs, true}});
    const ApiPage capped = run(fetchBrowse({{u"page"_qs, u"2"_qs}}));
    // A total in the answer is taken as it is, although just one row came with it.
    EXPECT_EQ(capped.total, 1000);
    EXPECT_TRUE(capped.capped);
    answer(u"GET"_qs, u"/api/content/browse"_qs, QJsonArray{});
    EXPECT_THROW(run(fetchBrowse({{u"page"_qs, u"3"_qs}})), JsonTypeError);
}

TEST_F(ContentApiTest, InteractionSetsAndClearingHistories)
{
    // Ids may come bare or inside an object, so 12 and 13 count, while the text "14" and the
    // object without an id are dropped. 21.9 is cut to 21, and null gives an empty set.
    answer(u"GET"_qs, u"/api/interactions"_qs,
           QJsonObject{{u"watched"_qs, QJsonArray{12, QJsonObject{{u"content_id"_qs, 13}}, u"14"_qs, QJsonObject{}}},
                       {u"watchlist"_qs, QJsonArray{21.9}},
                       {u"liked"_qs, QJsonValue::Null}});
    const ApiInteractions sets = run(fetchInteractions());
    EXPECT_EQ(only(u"GET"_qs, u"/api/interactions"_qs).target, "/svc/api/interactions");
    EXPECT_EQ(sets.watched, (QSet<qint64>{12, 13}));
    EXPECT_EQ(sets.watchlist, QSet<qint64>{21});
    EXPECT_TRUE(sets.liked.isEmpty());

    // The number removed comes from the answer. An object without that field and an empty body
    // both count as 0 instead of failing.
    struct Case {
        QString kind;
        QCoro::Task<qint64> (*call)();
        QByteArray body;
        qint64 removed;
    } cases[] = {
        {u"watched"_qs, clearWatchedHistory, R"({"removed": 4})", 4},
        {u"watchlist"_qs, clearWatchlistHistory, R"({"ok": true})", 0},
        {u"liked"_qs, clearLikedHistory, "", 0},
    };
    for (const auto &c : cases) {
        // Sent raw because the last body is empty, which no JSON value can express.
        answerRaw(u"DELETE"_qs, u"/api/interactions/"_qs + c.kind, c.body);
        EXPECT_EQ(run(c.call()), c.removed) << c.kind.toStdString();
        EXPECT_EQ(only(u"DELETE"_qs, u"/api/interactions/"_qs + c.kind).body, QByteArray());
    }
}
