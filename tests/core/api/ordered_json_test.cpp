// Answers whose members the service wrote in an order other than name order:
// the member-order scan itself, the readers that follow the answer's order,
// and the order surviving every road an answer takes through the client
// (network, reuse map, a shared request in flight, the catalogue cache, a
// body decoded on a worker).
#include "content_api.h"
#include "content_records.h"
#include "endpoint_api_test_support.h"
#include "home_calls.h"
#include "json_member_order.h"

#include <QtTest/QSignalSpy>

using namespace qv;
using qvtest::EndpointTest;
using qvtest::Probe;
using qvtest::ScriptedResponse;

namespace {

QByteArray orderedRow(int id, const char *type = "MOVIE")
{
    return QByteArray(R"({"content_id":)") + QByteArray::number(id) + R"(,"title":"T)" + QByteArray::number(id)
        + R"(","content_type":")" + type + R"("})";
}

// A byType object text, slices in the given order.
QByteArray byType(const QList<std::pair<QByteArray, QList<int>>> &slices)
{
    QByteArray out = "{";
    for (const auto &[name, ids] : slices) {
        if (out.size() > 1)
            out += ',';
        out += '"' + name + "\": [";
        for (qsizetype i = 0; i < ids.size(); ++i)
            out += (i ? "," : "") + orderedRow(ids[i]);
        out += ']';
    }
    return out + '}';
}

QStringList namesOf(const ContentBySlice &slices)
{
    QStringList names;
    for (const auto &slice : slices)
        names.append(slice.first);
    return names;
}

QList<qint64> idsOf(const QList<ApiContent> &items)
{
    QList<qint64> ids;
    for (const auto &item : items)
        ids.append(item.contentId);
    return ids;
}

QList<qint64> idsOf(const QList<ApiFile> &files)
{
    QList<qint64> ids;
    for (const auto &file : files)
        ids.append(file.id);
    return ids;
}

using OrderedJsonTest = EndpointTest;

} // namespace

TEST(JsonMemberOrders, NamesOfEveryObjectInTextOrderByPointer)
{
    // Strings holding brackets, commas, quotes and colons; names needing
    // pointer escapes and JSON escapes; lists of lists; empty objects; rows
    // that repeat some of their neighbour's names.
    const QByteArray text = R"({ "z": {"b": 1, "a": "{,[\"x\":"},
        "list": [ {"y": 1, "x": 2}, [ {"q": null, "p": []} ], {} ],
        "a/b~c": {"\u00e9": 1, "\"q\"": 2, "d": {"2": 0, "10": 1}},
        "e": {},
        "rows": [{"k": 1, "m": 2}, {"k": 3, "n": 4}, {"k": 5, "m": 6, "o": 7}]
    })";
    ASSERT_FALSE(QJsonDocument::fromJson(text).isNull());
    const JsonMemberOrders orders = JsonMemberOrders::scan(text);
    const struct {
        const char *pointer;
        QStringList names;
    } cases[] = {
        {"", {u"z"_qs, u"list"_qs, u"a/b~c"_qs, u"e"_qs, u"rows"_qs}},
        {"/z", {u"b"_qs, u"a"_qs}},
        {"/list/0", {u"y"_qs, u"x"_qs}},
        {"/list/1/0", {u"q"_qs, u"p"_qs}},
        {"/list/2", {}},
        {"/a~1b~0c", {QStringLiteral("\u00e9"), u"\"q\""_qs, u"d"_qs}},
        {"/a~1b~0c/d", {u"2"_qs, u"10"_qs}},
        {"/e", {}},
        {"/rows/0", {u"k"_qs, u"m"_qs}},
        {"/rows/1", {u"k"_qs, u"n"_qs}},
        {"/rows/2", {u"k"_qs, u"m"_qs, u"o"_qs}},
    };
    EXPECT_EQ(orders.objectCount(), qsizetype(std::size(cases)));
    const OrderedJson answer{QJsonDocument::fromJson(text).object(),
                             std::make_shared<const JsonMemberOrders>(orders)};
    for (const auto &c : cases) {
        const QString pointer = QString::fromLatin1(c.pointer);
        ASSERT_NE(orders.namesAt(pointer), nullptr) << c.pointer;
        EXPECT_EQ(*orders.namesAt(pointer), c.names) << c.pointer;
        EXPECT_EQ(answer.keysAt(pointer), c.names) << c.pointer;
    }
    EXPECT_EQ(orders.namesAt(u"/list"_qs), nullptr); // a list has no member names
    EXPECT_TRUE(answer.keysAt(u"/list/9"_qs).isEmpty());
    EXPECT_TRUE(answer.keysAt(u"/z/b"_qs).isEmpty());
    EXPECT_EQ(jsonPointerChild(u"/x"_qs, u"a/b~"), u"/x/a~1b~0"_qs);
    EXPECT_EQ(jsonPointerChild(QString(), 3), u"/3"_qs);
}

TEST(JsonMemberOrders, KeysListEveryMemberOnceWhateverTheOrdersKnow)
{
    const QJsonObject object{{u"a"_qs, 1}, {u"b"_qs, 2}, {u"c"_qs, 3}};
    // A repeated name (the decoded object keeps one), names the object lacks,
    // members the text did not show, and no orders at all.
    const JsonMemberOrders repeated = JsonMemberOrders::scan(R"({"c":0,"b":2,"c":3,"a":1})");
    const JsonMemberOrders partial = JsonMemberOrders::scan(R"({"x":0,"b":2})");
    EXPECT_EQ(orderedKeys(object, &repeated, QString()), (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));
    EXPECT_EQ(orderedKeys(object, &partial, QString()), (QStringList{u"b"_qs, u"a"_qs, u"c"_qs}));
    EXPECT_EQ(orderedKeys(object, &partial, u"/elsewhere"_qs), object.keys());
    EXPECT_EQ(orderedKeys(object, nullptr, QString()), object.keys());
    EXPECT_EQ((OrderedJson{object, nullptr}.keysAt(QString())), object.keys());
}

TEST(JsonMemberOrders, CompactTextKeepsStringsAndOrder)
{
    const QByteArray text = "{ \"b\" : [ 1 ,\n\t2 ],\r\n \"a\": \" x \\\" { } \" }";
    EXPECT_EQ(compactJsonText(text), QByteArray(R"({"b":[1,2],"a":" x \" { } "})"));
}

TEST_F(OrderedJsonTest, FirstSliceIsTheFirstNonEmptySliceInTheAnswer)
{
    const QByteArray body = R"({"rows": [)"
                            R"({"name": "A", "byType": )" + byType({{"series", {1}}, {"movie", {2}}}) + "},"
        + R"({"name": "B", "byType": )" + byType({{"zeta", {}}, {"anime", {3}}, {"movie", {2}}}) + "},"
        + R"({"name": "C", "byType": )" + byType({{"movie", {}}}) + "}]}";
    answerRaw(u"GET"_qs, u"/api/home"_qs, body);
    const HomeData home = run(fetchHome());
    ASSERT_EQ(home.rows.size(), 3);
    EXPECT_EQ(namesOf(home.rows[0].byType), (QStringList{u"series"_qs, u"movie"_qs}));
    EXPECT_EQ(idsOf(home.rows[0].firstSlice()), QList<qint64>{1});
    EXPECT_EQ(namesOf(home.rows[1].byType), (QStringList{u"zeta"_qs, u"anime"_qs, u"movie"_qs}));
    EXPECT_EQ(idsOf(home.rows[1].firstSlice()), QList<qint64>{3});
    EXPECT_TRUE(home.rows[2].firstSlice().isEmpty());
    // Read without the answer's order, the rows fall back to name order.
    EXPECT_EQ(idsOf(readHomeAnswer(QJsonDocument::fromJson(body).object()).rows[0].firstSlice()),
              QList<qint64>{2});
}

TEST_F(OrderedJsonTest, TrendingAndLatestKeepTheAnswersSliceOrder)
{
    const QByteArray body = R"({"byType": )" + byType({{"series", {4, 5}}, {"anime", {}}, {"movie", {6}}}) + "}";
    const QStringList expected{u"series"_qs, u"anime"_qs, u"movie"_qs};
    answerRaw(u"GET"_qs, u"/api/home/trending"_qs, body);
    answerRaw(u"GET"_qs, u"/api/home/latest"_qs, body);
    for (const ContentBySlice &slices : {run(fetchTrending(24, u"week"_qs)), run(fetchLatest(24))}) {
        EXPECT_EQ(namesOf(slices), expected);
        EXPECT_EQ(idsOf(sliceItems(slices, u"series"_qs)), (QList<qint64>{4, 5}));
    }
}

TEST_F(OrderedJsonTest, FilesAreDeduplicatedInTheAnswersReadingOrder)
{
    auto file = [](int id, const char *name, int position) {
        return QByteArray(R"({"id": )") + QByteArray::number(id) + R"(, "file_name": ")" + name
            + R"(", "position": )" + QByteArray::number(position) + "}";
    };
    // Groups and labels written against name order; id 1 stands in two
    // groups, id 2 under two labels: the first read wins. Equal positions
    // keep reading order.
    const QByteArray body = "{\"zeta\": {\"720p\": [" + file(1, "zeta-720", 0) + "," + file(3, "zeta-3", 1)
        + "], \"1080p\": [" + file(2, "zeta-1080", 1) + "]},"
        + "\"alpha\": {\"480p\": [" + file(1, "alpha-480", 0) + "," + file(4, "alpha-4", 1) + "]},"
        + "\"mid\": {\"2160p\": [" + file(2, "mid-2160", 0) + "]}}";
    answerRaw(u"GET"_qs, u"/api/content/9/files"_qs, body);
    const QList<ApiFile> files = run(fetchFiles(9));
    EXPECT_EQ(idsOf(files), (QList<qint64>{1, 3, 2, 4}));
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0].fileName, u"zeta-720"_qs);
    EXPECT_EQ(files[0].resolutionLabel, u"720p"_qs);
    EXPECT_EQ(files[2].fileName, u"zeta-1080"_qs);
}

TEST_F(OrderedJsonTest, TheOrderSurvivesEveryRoadOfAnAnswer)
{
    const QString path = u"/api/home/trending"_qs;
    const ApiQuery query{{u"limit"_qs, u"24"_qs}};
    const QStringList order{u"series"_qs, u"movie"_qs, u"anime"_qs};
    const QByteArray small = R"({"byType": )" + byType({{"series", {1}}, {"movie", {2}}, {"anime", {3}}}) + "}";
    QList<int> many;
    for (int i = 1; i <= 1500; ++i)
        many.append(i);
    const QByteArray big = R"({"byType": )" + byType({{"series", many}, {"movie", {2}}, {"anime", {3}}}) + "}";
    ASSERT_GE(big.size(), ApiClient::kWorkerDecodeBytes);

    for (const QByteArray &body : {small, big}) {
        SCOPED_TRACE(body.size());
        ApiClient::resetInstance();
        CatalogueCache::resetInstance();
        QCoro::waitFor(CatalogueCache::instance().clear());
        service.clearScripts();
        service.clearRequests();
        service.script(u"GET"_qs, svc(path), ScriptedResponse::json(200, body).withDelay(200).withTimes(-1));
        auto keys = [](const OrderedJson &answer) { return answer.keysAt(u"/byType"_qs); };

        // Two callers while the request is in flight share it; one asks
        // without the order.
        Probe<QJsonValue> plain(api().getJson(path, query));
        Probe<OrderedJson> shared(api().getOrderedJson(path, query));
        ASSERT_TRUE(shared.waitDone());
        ASSERT_TRUE(plain.waitDone());
        ASSERT_FALSE(shared.error());
        EXPECT_EQ(keys(shared.value()), order);
        EXPECT_EQ(plain.value(), shared.value().value);
        EXPECT_EQ(service.requestCount(u"GET"_qs, svc(path)), 1);

        // Within 120 s the reuse map answers.
        Probe<OrderedJson> reused(api().getOrderedJson(path, query));
        ASSERT_TRUE(reused.waitDone());
        EXPECT_EQ(keys(reused.value()), order);
        EXPECT_EQ(service.requestCount(u"GET"_qs, svc(path)), 1);

        // After a relaunch the catalogue cache answers at once (and the
        // network is asked again in the background).
        ApiClient::resetInstance();
        CatalogueCache::resetInstance();
        QCoro::waitFor(CatalogueCache::instance().load());
        QSignalSpy revalidated(&CatalogueCache::instance(), &CatalogueCache::stored);
        Probe<OrderedJson> cached(api().getOrderedJson(path, query));
        ASSERT_TRUE(cached.waitDone());
        EXPECT_EQ(revalidated.count(), 0); // served before the network answered (200 ms)
        EXPECT_EQ(keys(cached.value()), order);
        EXPECT_EQ(idsOf(sliceItems(readByTypeAnswer(cached.value()), u"series"_qs)).size(),
                  body == big ? 1500 : 1);
        ASSERT_TRUE(revalidated.wait(10000));
        EXPECT_EQ(service.requestCount(u"GET"_qs, svc(path)), 2);
    }
}
