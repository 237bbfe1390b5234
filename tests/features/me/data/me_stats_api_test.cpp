// The statistics and milestone calls against the test service: how each
// answer shape reads into MeStats, StatPerson and Milestone, which present
// keys of the wrong type fail the read, and the requests sent.
#include "../me_test_support.h"

#include "json_read.h"
#include "me_stats_api.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <cmath>

using namespace qv;
using namespace qvtest;

namespace {

class MeStatsApiTest : public MeFixture {
protected:
    const QString statsPath = QStringLiteral("/svc/api/me/stats");
    const QString milestonesPath = QStringLiteral("/svc/api/me/milestones");

    // Answers the next statistics call with the given JSON and reads it. When the read throws, the
    // result is empty and the exception goes to error, if one is passed.
    std::optional<MeStats> stats(const QJsonValue &answer, std::exception_ptr *error = nullptr)
    {
        service.clearScripts();
        service.script("GET", statsPath, ScriptedResponse::json(200, answer));
        // Without this, a second call in the same test could be given the answer kept from the
        // first instead of the new script.
        ApiClient::instance().forgetAnswers();
        return run(fetchMeStats(), error);
    }
    // Text that does not parse, or that holds a list, gives an empty object without a warning, so
    // a typing mistake in a case looks like "{}". Lists and null are therefore passed as JSON
    // values directly.
    static QJsonObject parse(const char *text) { return QJsonDocument::fromJson(text).object(); }
};

} // namespace

TEST_F(MeStatsApiTest, TotalsAndRatingsRead)
{
    struct Case {
        const char *name;
        QJsonValue answer;
        qint64 watched;
        qint64 liked;
        // Ten counts, with score n at index n - 1. In the second case score 10 puts 4 at index 9,
        // and score 3 comes twice, so the later count, 2, replaces the 1 at index 2. Score 11, the
        // entry without a score and the bare 5 are dropped. An object without ratings still gives
        // ten zeros, whereas an answer that is not an object leaves the list empty.
        QList<qint64> distribution;
        std::optional<double> avg;
    } cases[] = {
        {"watched as text, the rest missing", parse(R"({"totals": {"watched": "12"}})"), 12, 0,
         QList<qint64>(10, 0), std::nullopt},
        {"distribution with a text score, a repeat and score 11",
         parse(R"({"ratings": {"avgStars": "3.5", "count": 5, "distribution": [
             {"score": 10, "count": 4}, {"score": "3", "count": 1}, {"score": 11, "count": 9},
             {"score": 3, "count": 2}, {"count": 7}, 5]}})"),
         0, 0, {0, 0, 2, 0, 0, 0, 0, 0, 0, 4}, 3.5},
        {"reals truncated", parse(R"({"totals": {"watched": 7.9, "liked": 2147483648}})"), 7, 2147483648LL,
         QList<qint64>(10, 0), std::nullopt},
        {"not an object: the empty record", QJsonArray{1, 2}, 0, 0, {}, std::nullopt},
        {"null: the empty record", QJsonValue::Null, 0, 0, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = stats(c.answer);
        // Even an answer of the wrong shape counts as a successful read here, so a value must be
        // present in every case.
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->watched, c.watched);
        EXPECT_EQ(s->liked, c.liked);
        EXPECT_EQ(s->watchlist, 0);
        EXPECT_EQ(s->watchedThisYear, 0);
        EXPECT_EQ(s->distribution, c.distribution);
        EXPECT_EQ(s->avgStars, c.avg);
    }
    // The empty record is the default one.
    EXPECT_EQ(*stats(QJsonValue(QStringLiteral("oops"))), MeStats{});
}

TEST_F(MeStatsApiTest, BreakdownsAndPeopleRead)
{
    const auto s = stats(parse(R"({
        "memberSince": "2025-03-01",
        "overTime": [{"month": "2024-05", "browsed": 7, "count": 2}, "x", {"browsed": "3"}],
        "byDecade": [{"decade": 1990, "count": 2.6}, {"decade": null, "count": "x"}],
        "byType": [{"type": "MOVIE", "count": 3}],
        "topGenres": [{"genre": "<b>x</b>", "count": 1}],
        "topCountries": [{"label": "FR", "count": 2}], "topLanguages": [{"label": true, "count": 1}],
        "topTags": [{"tag": "noir", "count": 4}], "tasteTags": [], "byWeekday": [{"day": "Tue", "count": 2}],
        "watchlistGrowth": [{"month": "Jan", "count": 1}],
        "topActors": [{"name": "No id"}, {"id": "abc", "name": "Text id"}, {"id": 12.9, "name": "Ann", "count": 3},
                      {"id": "40", "photo": "http://x/p.jpg"}],
        "topDirectors": [{"id": 5, "name": "Bo", "photo": null}]})"));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->memberSince, QStringLiteral("2025-03-01"));
    // "browsed" is preferred to "count", so May 2024 gives 7 and not 2. The bare "x" is skipped,
    // while the entry without a month stays with an empty label.
    EXPECT_EQ(s->overTime, (QList<StatPair>{{"2024-05", 7}, {"", 3}}));
    // A number label becomes text and 2.6 is cut to 2; a null label reads as empty and an unusable
    // count as 0.
    EXPECT_EQ(s->byDecade, (QList<StatPair>{{"1990", 2}, {"", 0}}));
    EXPECT_EQ(s->byType, (QList<StatPair>{{"MOVIE", 3}}));
    // Markup in a label is kept exactly as sent, so whatever displays it must treat it as plain
    // text.
    EXPECT_EQ(s->topGenres, (QList<StatPair>{{"<b>x</b>", 1}}));
    EXPECT_EQ(s->topCountries, (QList<StatPair>{{"FR", 2}}));
    EXPECT_EQ(s->topLanguages, (QList<StatPair>{{"true", 1}}));
    EXPECT_EQ(s->topTags, (QList<StatPair>{{"noir", 4}}));
    EXPECT_TRUE(s->tasteTags.isEmpty());
    EXPECT_EQ(s->byWeekday, (QList<StatPair>{{"Tue", 2}}));
    EXPECT_EQ(s->watchlistGrowth, (QList<StatPair>{{"Jan", 1}}));
    // A person needs an id that reads as a number: the first two entries are dropped, 12.9 becomes
    // 12 and "40" becomes 40. A missing name, photo or count does not drop the entry.
    EXPECT_EQ(s->topActors, (QList<StatPerson>{{12, "Ann", std::nullopt, 3}, {40, "", QStringLiteral("http://x/p.jpg"), 0}}));
    EXPECT_EQ(s->topDirectors, (QList<StatPerson>{{5, "Bo", std::nullopt, 0}}));
    // All the breakdowns come from a single request.
    EXPECT_EQ(service.requestCount("GET", statsPath), 1);
}

TEST_F(MeStatsApiTest, PresentKeysOfTheWrongTypeFailTheRead)
{
    // The containers and text fields are strict, unlike the counts and list entries above, where a
    // bad value becomes 0 or is skipped. avgStars is in between: text that is not a number fails,
    // but the value true further down reads as no average.
    const char *answers[] = {
        R"({"totals": 5})",
        R"({"ratings": [1]})",
        R"({"topGenres": {"genre": "x"}})",
        R"({"topActors": "many"})",
        R"({"ratings": {"distribution": 3}})",
        R"({"memberSince": 2025})",
        R"({"topActors": [{"id": 1, "name": 7}]})",
        R"({"topDirectors": [{"id": 1, "photo": false}]})",
        R"({"ratings": {"avgStars": "about four"}})",
    };
    for (const char *answer : answers) {
        SCOPED_TRACE(answer);
        std::exception_ptr error;
        EXPECT_FALSE(stats(parse(answer), &error).has_value());
        ASSERT_TRUE(error);
        EXPECT_THROW(std::rethrow_exception(error), JsonTypeError);
    }
    // Null keys read as missing; a non-text, non-number avgStars is none.
    const auto s = stats(parse(R"({"totals": null, "ratings": {"avgStars": true}, "topActors": null, "memberSince": null})"));
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->avgStars.has_value());
    EXPECT_FALSE(s->memberSince.has_value());
}

TEST_F(MeStatsApiTest, MilestonesFromEveryShape)
{
    // Mixes number forms on purpose: the total "40" is read from text and the pct 25.7 is cut to
    // 25.
    const QJsonObject one{{"key", "criterion"}, {"title", "<b>Criterion</b>"}, {"subtitle", "Essentials"},
                          {"total", "40"}, {"watched", 10}, {"pct", 25.7}};
    struct Case {
        const char *name;
        QJsonValue answer;
        int count;
    } cases[] = {
        {"object", QJsonObject{{"milestones", QJsonArray{one, 3, one}}}, 2},
        {"bare list", QJsonArray{one}, 1},
        {"milestones null", QJsonObject{{"milestones", QJsonValue::Null}}, 0},
        {"null", QJsonValue::Null, 0},
        {"object without the list", QJsonObject{}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearScripts();
        service.script("GET", milestonesPath, ScriptedResponse::json(200, c.answer));
        ApiClient::instance().forgetAnswers();
        const auto list = run(fetchMilestones());
        ASSERT_TRUE(list.has_value());
        // Stops on a wrong count, because first() on an empty list is not allowed.
        ASSERT_EQ(list->size(), c.count);
        if (c.count > 0)
            EXPECT_EQ(list->first(), (Milestone{"criterion", "<b>Criterion</b>", QStringLiteral("Essentials"), 40, 10, 25}));
    }
    // Missing keys take their defaults; a mistyped text key fails.
    EXPECT_EQ(Milestone::fromJson(QJsonObject{}), Milestone{});
    // Only the text fields are this strict; the numbers are also accepted as text, as the total
    // above shows.
    EXPECT_THROW(Milestone::fromJson(QJsonObject{{"title", 4}}), JsonTypeError);
    EXPECT_THROW(Milestone::fromJson(QJsonObject{{"subtitle", QJsonArray{}}}), JsonTypeError);
}

TEST_F(MeStatsApiTest, MilestoneItemsGoToOneEncodedSegmentAndKeepTitledRows)
{
    // Five entries, of which two survive: 102 has no title, 103 has a null one, and 7 is not an
    // object.
    const QJsonArray rows{QJsonObject{{"content_id", 101}, {"title", "A"}}, QJsonObject{{"content_id", 102}},
                          QJsonObject{{"content_id", 103}, {"title", QJsonValue::Null}}, 7,
                          QJsonObject{{"content_id", 104}, {"title", "B"}}};
    struct Case {
        const char *name;
        QString key;
        // The path as the test service matches it, after decoding; that is why the space and the
        // slash appear here as they are.
        QString path;
        QJsonValue answer;
        int count;
    } cases[] = {
        {"object", "criterion", "/svc/api/me/milestones/criterion", QJsonObject{{"items", rows}, {"total", 99}}, 2},
        {"bare list, key with a space", "best of", "/svc/api/me/milestones/best of", rows, 2},
        {"key with a slash", "a/b", "/svc/api/me/milestones/a/b", QJsonObject{{"items", "none"}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearScripts();
        service.clearRequests();
        service.script("GET", c.path, ScriptedResponse::json(200, c.answer));
        const auto page = run(fetchMilestoneItems(c.key));
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->items.size(), c.count);
        // The total is the number of rows kept, not the one in the answer: the first case sends 99
        // and still gives 2.
        EXPECT_EQ(page->total, c.count);
        EXPECT_FALSE(page->capped);
        const auto sent = service.requests("GET", c.path);
        // The five slashes are those before svc, api, me, milestones and the key. Sent without
        // encoding, "a/b" would make six.
        ASSERT_EQ(sent.size(), 1);
        // One segment: the slash travels encoded.
        EXPECT_EQ(sent[0].target.count('/'), 5) << sent[0].target.constData();
    }
    service.clearScripts();
    service.script("GET", milestonesPath + QStringLiteral("/gone"), ScriptedResponse::error(404));
    std::exception_ptr error;
    EXPECT_FALSE(run(fetchMilestoneItems(QStringLiteral("gone")), &error).has_value());
    // An HTTP error reaches the caller as an exception with its status, and is not read as an
    // empty page.
    EXPECT_EQ(statusOf(error), 404);
}
