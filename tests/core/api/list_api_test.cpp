// Public lists, list and franchise pages, saved ids with list votes, and the
// chunked collection progress against the test service.
#include "content_api.h"
#include "endpoint_api_test_support.h"
#include "json_read.h"

using namespace qv;
using qvtest::EndpointTest;
using qvtest::ScriptedResponse;

namespace {

// Carries just an id and a title. Type and poster are left out on purpose of the row, so the list
// and franchise pages must read rows without them.
QJsonObject listRow(int id, const QString &title)
{
    return {{u"content_id"_qs, id}, {u"title"_qs, title}};
}

// The second argument is a count, not an end: range(61, 60) gives 61 to 120.
QList<qint64> range(qint64 from, qint64 count)
{
    QList<qint64> ids;
    for (qint64 i = 0; i < count; ++i)
        ids.append(from + i);
    return ids;
}

// A value that is not an array gives an empty list, and an element that is not a whole number
// gives 0. A missing key therefore shows up as a mismatch in the comparison and not as a crash.
QList<qint64> idsIn(const QJsonValue &array)
{
    QList<qint64> ids;
    for (const QJsonValue &v : array.toArray())
        ids.append(v.toInteger());
    return ids;
}

using ListApiTest = EndpointTest;

} // namespace

// Covers the query sent, the fallbacks inside one card, the wording of the edit date and the
// strict reading of the cards.
TEST_F(ListApiTest, PublicListCards)
{
    // Several values are there to be turned down. The null description gives way to
    // "computedSubtitle", "Private" with a capital doesn't make the list private, and the text "3"
    // under "watched_count" leaves the count unset.
    const QJsonObject card{{u"id"_qs, 5},
                           {u"name"_qs, u"Rainy"_qs},
                           {u"description"_qs, QJsonValue::Null},
                           {u"computedSubtitle"_qs, u"4 titles"_qs},
                           {u"itemCount"_qs, 4},
                           {u"owner"_qs, u"u-1"_qs},
                           {u"saves"_qs, 2},
                           {u"score"_qs, -1},
                           {u"updatedAt"_qs, u"2025-03-05T10:00:00Z"_qs},
                           {u"previewPosters"_qs, QJsonArray{u"/a.jpg"_qs}},
                           {u"visibility"_qs, u"Private"_qs},
                           {u"watched_count"_qs, u"3"_qs}};
    answer(u"GET"_qs, u"/api/lists/public"_qs, QJsonObject{{u"items"_qs, QJsonArray{card}}});
    const ApiListPage page = run(fetchPublicLists(u"MOVIE"_qs, u"votes"_qs));
    EXPECT_EQ(only(u"GET"_qs, u"/api/lists/public"_qs).target, "/svc/api/lists/public?type=MOVIE&sort=votes&limit=24");
    // There is no "total" in this answer, so the one card read is counted.
    EXPECT_EQ(page.total, 1);
    ASSERT_EQ(page.items.size(), 1);
    const ApiList &l = page.items[0];
    EXPECT_EQ(l.description, u"4 titles"_qs);
    EXPECT_FALSE(l.isPrivate);
    EXPECT_FALSE(l.watchedCount);
    EXPECT_EQ(l.score, -1);
    EXPECT_EQ(l.previewPosters, QStringList{u"/a.jpg"_qs});
    EXPECT_EQ(l.editedLabel(), u"Mar 5, 2025"_qs);

    // 23:30 at offset -02:00 is 01:30 UTC on the next day, hence Mar 6. "createdAt" stands in when
    // "updatedAt" is absent, but not when it is present and unreadable: the third case gives no
    // label although its "createdAt" is valid.
    struct Label {
        QJsonObject keys;
        std::optional<QString> expected;
    } labels[] = {
        {{{u"updatedAt"_qs, u"2025-03-05T23:30:00-02:00"_qs}}, u"Mar 6, 2025"_qs}, // taken in UTC
        {{{u"createdAt"_qs, u"2024-12-09T08:00:00"_qs}}, u"Dec 9, 2024"_qs},       // as written
        {{{u"updatedAt"_qs, u"not a date"_qs}, {u"createdAt"_qs, u"2024-01-01T00:00:00Z"_qs}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &c : labels)
        EXPECT_EQ(ApiList::fromJson(c.keys).editedLabel(), c.expected);
    // The same card with lower-case "private" is private. The count 2.7 is cut to 2, not rounded
    // to 3, and the unreadable "watched_count" still in the card doesn't get in its way.
    QJsonObject mine = card;
    mine.insert(u"visibility"_qs, u"private"_qs);
    mine.insert(u"watchedCount"_qs, 2.7);
    EXPECT_TRUE(ApiList::fromJson(mine).isPrivate);
    EXPECT_EQ(ApiList::fromJson(mine).watchedCount, 2);

    // A malformed card fails the whole call.
    QJsonObject bad = card;
    bad.insert(u"previewPosters"_qs, QJsonArray{1});
    // Other type and sort values make this a new request, so the page fetched at the start can't
    // answer it from the cache.
    answer(u"GET"_qs, u"/api/lists/public"_qs, QJsonObject{{u"items"_qs, QJsonArray{card, bad}}, {u"total"_qs, 9}});
    EXPECT_THROW(run(fetchPublicLists(u"ANIME"_qs, u"new"_qs)), JsonTypeError);

    // The sample catalogue has public lists.
    EXPECT_FALSE(run(fetchPublicLists(u"SERIES"_qs, u"az"_qs)).items.isEmpty());
}

// The two detail calls share their pattern: rows under "content", and a not-found error when the
// answer is not an object. Franchises are addressed by slug, which brings the encoding rules with
// it.
TEST_F(ListApiTest, ListAndFranchisePages)
{
    answer(u"GET"_qs, u"/api/lists/77"_qs,
           QJsonObject{{u"id"_qs, 77}, {u"name"_qs, u"L"_qs}, {u"visibility"_qs, u"public"_qs}, {u"hasMore"_qs, false},
                       {u"content"_qs, QJsonArray{listRow(1, u"A"_qs), QJsonObject{{u"title"_qs, 3}}, listRow(2, u"B"_qs)}}});
    const ApiListDetail list = run(fetchListDetail(77));
    EXPECT_EQ(only(u"GET"_qs, u"/api/lists/77"_qs).target, "/svc/api/lists/77?limit=60");
    EXPECT_EQ(list.name, u"L"_qs);
    EXPECT_EQ(list.items.size(), 2); // the malformed listRow is skipped

    // The slash and the question mark belong to the slug. The expected target keeps them in one
    // segment as %2F and %3F, so this can't turn into another path or a query.
    const QString slug = u"star wars/lists?x=1"_qs;
    answer(u"GET"_qs, u"/api/franchise/"_qs + slug,
           QJsonObject{{u"id"_qs, 3}, {u"name"_qs, u"Saga"_qs}, {u"slug"_qs, slug}, {u"content"_qs, QJsonArray{listRow(1, u"A"_qs)}}});
    const ApiFranchiseDetail franchise = run(fetchFranchiseDetail(slug));
    EXPECT_EQ(only(u"GET"_qs, u"/api/franchise/"_qs + slug).target,
              "/svc/api/franchise/star%20wars%2Flists%3Fx%3D1");
    EXPECT_EQ(franchise.id, 3);
    EXPECT_EQ(franchise.items.size(), 1);
    service.clearRequests();
    // Would reach another path if the dot segment were resolved. The call throws, and the emptied
    // request list shows that nothing was sent.
    EXPECT_THROW(run(fetchFranchiseDetail(u"../home"_qs)), ApiException);
    EXPECT_TRUE(service.requests().isEmpty());

    // run() needs a task with a value of one known type, so these lambdas drop the detail and
    // return true. They capture nothing, which the plain function pointer requires and which
    // leaves the coroutine with no captures that could die before it ends.
    struct Case {
        QCoro::Task<bool> (*call)();
        QString path;
        QString message;
    } missing[] = {
        {[]() -> QCoro::Task<bool> { co_await fetchListDetail(78); co_return true; }, u"/api/lists/78"_qs, u"List not found"_qs},
        {[]() -> QCoro::Task<bool> { co_await fetchFranchiseDetail(QStringLiteral("gone")); co_return true; },
         u"/api/franchise/gone"_qs, u"Franchise not found"_qs},
    };
    for (const auto &c : missing) {
        // The service answers with status 200 and a list. The 404 checked below is thus set by the
        // client for an answer that isn't an object, not received from the service.
        answerRaw(u"GET"_qs, c.path, "[1]");
        // EXPECT_THROW would check the type alone; the exception is caught by hand to compare its
        // message, status and failure kind.
        try {
            run(c.call());
            ADD_FAILURE() << "no failure for " << c.path.toStdString();
        } catch (const ApiException &e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.status, 404);
            EXPECT_EQ(e.failure, ApiFailure::none);
        }
    }

    const ApiFranchiseDetail sample = run(fetchFranchiseDetail(u"northern"_qs));
    EXPECT_FALSE(sample.items.isEmpty());
}

// A read of saved ids that fails or makes no sense ends in an empty set, so callers get no
// exception from it. Both calls accept the same keys.
TEST_F(ListApiTest, SavedIdsAcceptEveryShapeAndNeverFail)
{
    // In the first body the text "5" and the object without an id are dropped, while 0 is kept as
    // an id. The 9.6 in the bare list is cut to 9. An object with both "id" and "listId" counts
    // under "id", so 12 is expected and 13 is not.
    struct Case {
        const char *what;
        QByteArray body;
        int status;
        QSet<qint64> expected;
    } cases[] = {
        {"ids of numbers and objects", R"({"ids": [3, {"listId": 4}, "5", {"name": "x"}, 0]})", 200, {3, 4, 0}},
        {"null items, then lists", R"({"items": null, "lists": [7]})", 200, {7}},
        {"bare list", "[8, 9.6]", 200, {8, 9}},
        {"franchise ids", R"({"franchises": [{"franchiseId": 11}, {"id": 12, "listId": 13}]})", 200, {11, 12}},
        {"a text id", R"({"ids": [{"id": "1"}]})", 200, {}},
        {"not a list", R"({"ids": "1,2"})", 200, {}},
        {"an HTTP failure", R"({"message": "no"})", 403, {}},
    };
    for (const auto &c : cases) {
        ApiClient::instance().clearCache();
        // One body goes to both paths on purpose: lists() must also understand "franchiseId", and
        // franchises() must understand "listId".
        answerRaw(u"GET"_qs, u"/api/saved/lists"_qs, c.body, c.status);
        answerRaw(u"GET"_qs, u"/api/saved/franchises"_qs, c.body, c.status);
        EXPECT_EQ(run(SavedApi::lists()), c.expected) << c.what;
        EXPECT_EQ(run(SavedApi::franchises()), c.expected) << c.what;
    }
}

// Checks method, path and body of the writes. Unlike the reads of saved ids, a write that the
// service refuses must reach the caller as an exception.
TEST_F(ListApiTest, SaveUnsaveAndVoteRequests)
{
    struct Case {
        // Held as functions so that a call starts in its own turn of the loop, after the requests
        // are cleared and its answer is scripted.
        std::function<QCoro::Task<>()> call;
        QString method;
        QString path;
        QByteArray body;
    } cases[] = {
        {[] { return SavedApi::saveList(5); }, u"POST"_qs, u"/api/saved/lists/5"_qs, {}},
        {[] { return SavedApi::unsaveList(5); }, u"DELETE"_qs, u"/api/saved/lists/5"_qs, {}},
        {[] { return SavedApi::saveFranchise(6); }, u"POST"_qs, u"/api/saved/franchises/6"_qs, {}},
        {[] { return SavedApi::unsaveFranchise(6); }, u"DELETE"_qs, u"/api/saved/franchises/6"_qs, {}},
        {[] { return SavedApi::voteList(5, 1); }, u"POST"_qs, u"/api/lists/5/vote"_qs, R"({"value":1})"},
        {[] { return SavedApi::voteList(5, -1); }, u"POST"_qs, u"/api/lists/5/vote"_qs, R"({"value":-1})"},
        {[] { return SavedApi::voteList(5, 0); }, u"DELETE"_qs, u"/api/lists/5/vote"_qs, {}},
    };
    for (const auto &c : cases) {
        service.clearRequests();
        // The service keeps these writes to a signed-in user: answer them here.
        answer(c.method, c.path, QJsonObject{{u"ok"_qs, true}});
        runVoid(c.call());
        const auto request = only(c.method, c.path);
        EXPECT_EQ(request.body, c.body) << c.method.toStdString() << " " << c.path.toStdString();
        // Counts requests to any path, which only() doesn't see, so an extra call beside the
        // expected one fails the test.
        EXPECT_EQ(service.requestCount(), 1);
    }
    answer(u"POST"_qs, u"/api/saved/lists/9"_qs, QJsonObject{{u"message"_qs, u"Not yours"_qs}}, 403);
    EXPECT_THROW(runVoid(SavedApi::saveList(9)), ApiException);
}

// Ids are sent in chunks of 60 for each kind, so 130 lists need three posts: 60, 60 and 10. The
// three scripted answers are used in the order they were added.
TEST_F(ListApiTest, CollectionProgressPostsChunksOneAfterAnother)
{
    // With no ids at all there is nothing to ask, and the empty result comes back without a
    // request.
    EXPECT_EQ(run(fetchCollectionProgress()), CollectionProgress{});
    EXPECT_EQ(service.requestCount(), 0);

    const QString path = u"/api/interactions/collection-progress"_qs;
    // The first chunk is answered late: the second must not be sent before it.
    service.script(u"POST"_qs, svc(path),
                   ScriptedResponse::json(200, QJsonObject{{u"lists"_qs, QJsonObject{{u"1"_qs, 3}, {u"x"_qs, 1}, {u"2"_qs, u"4"_qs}}},
                                                            {u"franchises"_qs, QJsonObject{{u"900"_qs, 2}}}})
                       .withDelay(300));
    service.script(u"POST"_qs, svc(path), ScriptedResponse::error(404, u"gone"_qs));
    // The plain 3 under "franchises" is ignored without losing the lists beside it, and franchise
    // 900 keeps the count from the first chunk.
    service.script(u"POST"_qs, svc(path), ScriptedResponse::json(200, QJsonObject{{u"lists"_qs, QJsonObject{{u"1"_qs, 9}, {u"125"_qs, 1}}}, {u"franchises"_qs, 3}}));
    const CollectionProgress progress = run(fetchCollectionProgress(range(1, 130), range(900, 10)));
    const auto posts = received(u"POST"_qs, path);
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(idsIn(posts[0].json()[u"listIds"_qs]), range(1, 60));
    EXPECT_EQ(idsIn(posts[0].json()[u"franchiseIds"_qs]), range(900, 10));
    EXPECT_EQ(idsIn(posts[1].json()[u"listIds"_qs]), range(61, 60));
    // The ten franchises fitted into the first chunk. From then on the key is left out altogether,
    // not sent as an empty list.
    EXPECT_FALSE(posts[1].json().toObject().contains(u"franchiseIds"_qs));
    EXPECT_EQ(idsIn(posts[2].json()[u"listIds"_qs]), range(121, 10));
    EXPECT_GE(posts[0].receivedAt.msecsTo(posts[1].receivedAt), 300);
    // The failed chunk adds nothing; a later chunk overwrites an earlier count.
    EXPECT_EQ(progress.lists, (QHash<qint64, qint64>{{1, 9}, {125, 1}}));
    EXPECT_EQ(progress.franchises, (QHash<qint64, qint64>{{900, 2}}));

    service.clearRequests();
    // The boundary of the chunk size: exactly 60 ids fit into one post, with no empty second one.
    // The 61 franchises below need two, and the last carries id 61 alone.
    run(fetchCollectionProgress(range(1, 60)));
    ASSERT_EQ(received(u"POST"_qs, path).size(), 1);
    EXPECT_FALSE(received(u"POST"_qs, path).first().json().toObject().contains(u"franchiseIds"_qs));
    service.clearRequests();
    run(fetchCollectionProgress({}, range(1, 61)));
    ASSERT_EQ(received(u"POST"_qs, path).size(), 2);
    EXPECT_EQ(idsIn(received(u"POST"_qs, path).last().json()[u"franchiseIds"_qs]), QList<qint64>{61});
}

// Name and description are trimmed before sending, and a description with nothing left becomes
// null. The key is still sent, so the body has the same three keys in each case.
TEST_F(ListApiTest, UpdateListSendsAllThreeKeysAndDeleteListSendsDelete)
{
    const QJsonObject updated{{u"id"_qs, 7}, {u"name"_qs, u"Cozy"_qs}, {u"itemCount"_qs, 3}, {u"visibility"_qs, u"public"_qs}};
    struct Case {
        QString description;
        QByteArray body;
    } cases[] = {
        {u"  Warm evenings "_qs, R"({"description":"Warm evenings","name":"Cozy","visibility":"odd"})"},
        {u"   "_qs, R"({"description":null,"name":"Cozy","visibility":"odd"})"},
        {QString(), R"({"description":null,"name":"Cozy","visibility":"odd"})"},
    };
    for (const auto &c : cases) {
        service.clearRequests();
        answer(u"PUT"_qs, u"/api/lists/7"_qs, updated);
        const MyList list = run(updateList(7, u" Cozy "_qs, c.description, u"odd"_qs));
        EXPECT_EQ(list.name, u"Cozy"_qs);
        // "odd" is sent as given, but the returned list takes its visibility from the answer, here
        // "public".
        EXPECT_EQ(list.visibility, u"public"_qs);
        // Both sides are compared as parsed objects, so the order of keys and the spacing in the
        // body don't matter.
        EXPECT_EQ(only(u"PUT"_qs, u"/api/lists/7"_qs).json(), QJsonDocument::fromJson(c.body).object())
            << c.description.toStdString();
    }
    answer(u"PUT"_qs, u"/api/lists/7"_qs, QJsonArray{1});
    try {
        run(updateList(7, u"x"_qs, {}, u"private"_qs));
        ADD_FAILURE() << "an answer that is not an object must fail";
    } catch (const ApiException &e) {
        // The request itself succeeded, so the exception carries its own message and no status.
        EXPECT_EQ(e.message, u"The server did not return the list."_qs);
        EXPECT_FALSE(e.status);
    }

    service.clearRequests();
    // A JSON null is enough as the answer to a delete: no object is required, unlike for the
    // update.
    answer(u"DELETE"_qs, u"/api/lists/7"_qs, QJsonValue(QJsonValue::Null));
    runVoid(deleteList(7));
    EXPECT_EQ(only(u"DELETE"_qs, u"/api/lists/7"_qs).method, u"DELETE"_qs);
    answer(u"DELETE"_qs, u"/api/lists/8"_qs, QJsonObject{{u"message"_qs, u"Not yours"_qs}}, 403);
    EXPECT_THROW(runVoid(deleteList(8)), ApiException);
}
