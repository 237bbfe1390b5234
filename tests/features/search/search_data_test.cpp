// The data of the search overlay: the recent-search store on the real
// preferences file, the popular terms against the test service, and the
// result record.
#include "../auth/auth_test_support.h"

#include "app_storage.h"
#include "json_read.h"
#include "search_data.h"
#include "search_history.h"
#include "search_routes.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>

using namespace qv;
using namespace qvtest;

namespace {

// Fixture that starts each test with a fresh history object and the search routes installed.
// store() and stored() go straight to the preferences, past SearchHistory, so a test can tell what
// is saved from what the history holds in memory.
class SearchDataTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        installSearchRoutes(service);
        // The history is one instance for the whole process and loads its list once, so without
        // this a test would see the terms of the test before it.
        SearchHistory::resetInstance();
    }
    void TearDown() override
    {
        SearchHistory::resetInstance();
        ServiceFixture::TearDown();
    }
    static void store(const QStringList &items)
    {
        std::optional<Prefs> prefs = AppStorage::prefs();
        // A failed assertion here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(prefs);
        prefs->setValue(SearchHistory::kKey, items);
        prefs->sync();
    }
    static QStringList stored()
    {
        std::optional<Prefs> prefs = AppStorage::prefs();
        // Preferences that cannot be opened read as an empty list, just like an empty saved one.
        return prefs ? prefs->value(SearchHistory::kKey).toStringList() : QStringList{};
    }
    static QJsonValue parse(const char *text)
    {
        // The value is wrapped in an object so that bare ones can be parsed too: null becomes
        // {"v":null}. Malformed text gives an undefined value rather than an error.
        return QJsonDocument::fromJson(QByteArray("{\"v\":") + text + "}").object().value(u"v");
    }
};

} // namespace

TEST_F(SearchDataTest, LoadTidiesTheStoredList)
{
    // Of the fifteen entries the two blank ones and "dune", a repeat of "Dune" in another case,
    // are dropped. That leaves twelve, and the limit of ten cuts off "Big" and "Her".
    store({"Dune", "  ", "dune", "Alien", "", "Heat", "Up", "Ran", "Rio", "Cars", "Jaws", "Coco", "Tron", "Big",
           "Her"});
    finish(SearchHistory::instance().load());
    EXPECT_EQ(SearchHistory::instance().items(),
              (QStringList{"Dune", "Alien", "Heat", "Up", "Ran", "Rio", "Cars", "Jaws", "Coco", "Tron"}));
    // A second load reads nothing again.
    store({"Other"});
    finish(SearchHistory::instance().load());
    EXPECT_EQ(SearchHistory::instance().items().first(), QStringLiteral("Dune"));
}

TEST_F(SearchDataTest, RecordMovesATermToTheFrontInItsNewForm)
{
    store({"alien", "Dune", "Heat"});
    SearchHistory &h = SearchHistory::instance();
    QSignalSpy changes(&h, &SearchHistory::changed);
    // The text is trimmed and matched without regard to case, so the stored "Dune" goes and "DUNE"
    // takes the front; the other terms keep their order.
    finish(h.record(QStringLiteral("  DUNE  ")));
    EXPECT_EQ(h.items(), (QStringList{"DUNE", "alien", "Heat"}));
    EXPECT_EQ(stored(), h.items());
    // Taken as a baseline, since the load inside the first record may signal as well.
    const int after = changes.count();
    // Written behind the history's back: if the next record saved anything, its three terms would
    // replace this marker.
    store({"sentinel"});
    finish(h.record(QStringLiteral("DUNE")));
    EXPECT_EQ(changes.count(), after) << "the same list again changes nothing";
    EXPECT_EQ(stored(), QStringList{"sentinel"}) << "and writes nothing";
    finish(h.record(QStringLiteral("   ")));
    EXPECT_EQ(changes.count(), after);
}

TEST_F(SearchDataTest, AnEleventhTermDropsTheOldest)
{
    SearchHistory &h = SearchHistory::instance();
    for (int i = 1; i <= 11; ++i)
        finish(h.record(QStringLiteral("term %1").arg(i)));
    // Stops the test on a wrong size, because first() and last() need a list that is not empty.
    ASSERT_EQ(h.items().size(), 10);
    EXPECT_EQ(h.items().first(), QStringLiteral("term 11"));
    EXPECT_EQ(h.items().last(), QStringLiteral("term 2"));
}

TEST_F(SearchDataTest, RemoveMatchesInAnyCase)
{
    store({"Dune", "Alien"});
    SearchHistory &h = SearchHistory::instance();
    // Nothing has been loaded yet, so the removal has to work on the stored terms, not on the
    // empty list in memory.
    finish(h.remove(QStringLiteral("  DUNE ")));
    EXPECT_EQ(h.items(), QStringList{"Alien"});
    EXPECT_EQ(stored(), QStringList{"Alien"});
}

TEST_F(SearchDataTest, ClearBeforeLoadKeepsTheStoreEmptyAcrossARestart)
{
    store({"Dune", "Alien"});
    // Clearing comes before any load; the load after it must not bring the two old terms back.
    finish(SearchHistory::instance().clear());
    finish(SearchHistory::instance().load());
    EXPECT_TRUE(SearchHistory::instance().items().isEmpty());
    SearchHistory::resetInstance(); // a restart
    // The new instance has only the preferences to read, so an empty list here shows that the
    // store itself was emptied.
    finish(SearchHistory::instance().load());
    EXPECT_TRUE(SearchHistory::instance().items().isEmpty());
    // A record before the load merges into what is stored.
    store({"Alien"});
    SearchHistory::resetInstance();
    finish(SearchHistory::instance().record(QStringLiteral("Heat")));
    EXPECT_EQ(SearchHistory::instance().items(), (QStringList{"Heat", "Alien"}));
}

TEST_F(SearchDataTest, PopularAnswersInEachShape)
{
    // Entries may be strings or objects with a known key; other entries and empty strings are
    // skipped. A null "terms" gives way to "items", and "term" wins over "title". Terms are
    // neither trimmed nor freed of repeats, and an answer without a known list gives no terms.
    const struct {
        const char *answer;
        QStringList terms;
    } cases[] = {
        {R"(["dune", {"query": "alien"}, {"other": 1}, 4, ""])", {"dune", "alien"}},
        {R"({"terms": null, "items": ["a", "b"]})", {"a", "b"}},
        {R"({"popular": [{"term": " x ", "title": "y"}, {"q": "z"}]})", {" x ", "z"}},
        {R"({"results": ["b", "b"]})", {"b", "b"}},
        {R"({"other": ["a"]})", {}},
        {R"("dune")", {}},
        {R"(null)", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readPopularSearches(parse(c.answer)), c.terms) << c.answer;
    // A known key holding the wrong type throws. The bare 4 in the table above is merely skipped,
    // while {"term": 4} is an error.
    for (const char *bad : {R"({"terms": "dune"})", R"({"items": {"a": 1}})", R"([{"term": 4}])"})
        EXPECT_THROW(readPopularSearches(parse(bad)), JsonTypeError) << bad;
}

TEST_F(SearchDataTest, PopularRequestAsksForEightAndFailsStrictly)
{
    QStringList terms;
    // The lambda is a coroutine that reaches its captures through the closure, so the closure is
    // named and outlives each run.
    auto fetch = [&]() -> QCoro::Task<> { terms = co_await fetchPopularSearches(); };
    finish(fetch());
    EXPECT_EQ(terms, searchPopularTerms());
    const QList<RecordedRequest> sent = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/search/popular"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.queryItemValue(QStringLiteral("limit")), QStringLiteral("8"));

    // A server error fails every attempt of the client's retries.
    for (const ScriptedResponse &r : {ScriptedResponse::error(500, QStringLiteral("down")).withTimes(3),
                                      ScriptedResponse::json(200, QByteArray(R"({"terms": 3})"))}) {
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/search/popular"), r);
        ApiClient::resetInstance(); // no reuse of the last answer
        // The outcome is kept in a TaskRun because an error is expected: wait() tells that the
        // task ended, error() how.
        TaskRun run(fetch());
        ASSERT_TRUE(run.wait());
        EXPECT_TRUE(run.error());
    }
}

TEST_F(SearchDataTest, ResultMappingFromCatalogueTitles)
{
    auto content = [](const char *json) { return ApiContent::fromJson(QJsonDocument::fromJson(json).object()); };
    // The year comes from the front of the release date, and a whole rating is shown without
    // decimals, "8" and not "8.0".
    const SearchResult film = SearchResult::fromContent(content(
        R"({"content_id": 7, "content_type": "MOVIE", "title": "Dune", "poster": "/p/7.jpg",
            "release_date": "2021-09-15", "mean_rating": 8, "plot_summary": "Sand.", "runtime_minutes": 155})"));
    EXPECT_EQ(film.title, QStringLiteral("Dune"));
    EXPECT_FALSE(film.franchiseSlug);
    EXPECT_EQ(film.typeLabel, QStringLiteral("Movie"));
    EXPECT_EQ(film.year, 2021);
    EXPECT_EQ(film.rating, QStringLiteral("8"));
    EXPECT_EQ(film.summary, QStringLiteral("Sand."));
    EXPECT_EQ(film.posterUrl, QStringLiteral("/p/7.jpg"));
    EXPECT_EQ(film.contentId, 7);
    EXPECT_EQ(film.runtimeMinutes, 155);

    // Absent fields become 0 or an empty string. A null QString equals an empty one, so either
    // passes.
    const SearchResult bare = SearchResult::fromContent(content(R"({"content_id": 8, "title": "Bare"})"));
    EXPECT_EQ(bare.year, 0);
    EXPECT_EQ(bare.rating, QString());
    EXPECT_EQ(bare.summary, QString());

    // The content type alone gives the label, but without a slug there is no franchise page to
    // open.
    const SearchResult noSlug = SearchResult::fromContent(content(R"({"content_id": 9, "content_type": "FRANCHISE", "title": "F"})"));
    EXPECT_EQ(noSlug.typeLabel, QStringLiteral("Franchise"));
    EXPECT_FALSE(noSlug.franchiseSlug) << "opens as a title page";

    // The reverse case: a slug without any content type is enough for the franchise label.
    const SearchResult slugged = SearchResult::fromContent(content(R"({"content_id": 10, "title": "G", "franchise_slug": "g"})"));
    EXPECT_EQ(slugged.typeLabel, QStringLiteral("Franchise"));
    EXPECT_EQ(slugged.franchiseSlug, QStringLiteral("g"));
}
