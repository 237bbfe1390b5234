// The profile records as the service's JSON makes them: defaults, mistyped
// fields, the handle and joined label, review dates and type labels, the
// answers of the profile, stats, reviews and relationship calls, the page's
// list grid and stars, and the handle an opener passes.
#include "json_read.h"
#include "profile_api.h"
#include "profile_page.h"
#include "profile_records.h"
#include "user_profile_screen_state.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Feeds small JSON literals to the readers of the profile, stats, reviews and relationship
// answers, then compares the records, or the error thrown, with what is expected; the last two
// tests check handle clean-up and the page's layout and star helpers the same way. Most tests are
// tables: a row holds input and expected result, and the row's input is printed when it fails.
// parse() wraps its text in brackets and takes the first element, so a bare null, string or array
// can stand as a whole answer as well as an object. The tests share no state and need no service
// or window.
QJsonValue parse(const char *json) { return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0); }

} // namespace

TEST(ProfileRecords, ProfileListsAndUser)
{
    const ApiProfile none = readProfileAnswer(parse(R"({"user": {"id": "u-2", "name": "Reel"}})"));
    EXPECT_TRUE(none.lists.isEmpty());
    EXPECT_EQ(none.user.id, u"u-2"_qs);
    // The entries that are not objects are dropped and the rest keep their order: "Two" stood
    // fourth in the JSON and ends at index 1.
    const ApiProfile mixed = readProfileAnswer(
        parse(R"({"user": {}, "lists": [3, {"id": 1, "name": "One"}, "x", {"id": 2, "name": "Two"}]})"));
    ASSERT_EQ(mixed.lists.size(), 2);
    EXPECT_EQ(mixed.lists[0].name, u"One"_qs);
    EXPECT_EQ(mixed.lists[1].id, 2);
    EXPECT_TRUE(readProfileAnswer(parse(R"({"user": {}, "lists": null})")).lists.isEmpty());
    // A user id that is a number fails the whole read.
    EXPECT_THROW(readProfileAnswer(parse(R"({"user": {"id": 7}})")), JsonTypeError);
    // Not an object, or no user object: "User not found" (404).
    for (const char *bad : {"[]", "null", R"("x")", R"({"user": null})", R"({"user": [1]})", "{}"}) {
        // A try block instead of EXPECT_THROW, because the message, status and failure kind of the
        // exception are checked too. A read that returns normally falls through to ADD_FAILURE,
        // and the loop goes on with the next input.
        try {
            readProfileAnswer(parse(bad));
            ADD_FAILURE() << bad;
        } catch (const ApiException &e) {
            EXPECT_EQ(e.message, u"User not found"_qs) << bad;
            EXPECT_EQ(e.status, 404) << bad;
            EXPECT_EQ(e.failure, ApiFailure::none) << bad;
        }
    }
}

TEST(ProfileRecords, HandleAndJoinedLabel)
{
    struct Case {
        const char *json;
        const char *handle;
        const char *joined; // "" for none
    };
    // The label follows the moment, not the date as written: 23:30 on 31 December at offset -02:00
    // is 01:30 UTC on 1 January, hence "Jan 2024". A date that cannot be read gives no label and
    // does not throw.
    const Case cases[] = {
        {R"({"username": "reel", "displayUsername": "Reel"})", "@Reel", ""},
        {R"({"username": "reel"})", "@reel", ""},
        {R"({"username": "reel", "displayUsername": null})", "@reel", ""},
        {R"({})", "@", ""},
        {R"({"createdAt": "2024-03-05T10:00:00Z"})", "@", "Joined Mar 2024"},
        {R"({"createdAt": "2023-12-31T23:30:00-02:00"})", "@", "Joined Jan 2024"},
        {R"({"createdAt": "2024-07-01T00:00:00.000Z"})", "@", "Joined Jul 2024"},
        {R"({"createdAt": "yesterday"})", "@", ""},
        {R"({"createdAt": ""})", "@", ""},
    };
    for (const Case &c : cases) {
        const ApiProfileUser u = ApiProfileUser::fromJson(parse(c.json).toObject());
        EXPECT_EQ(u.handle(), QString::fromUtf8(c.handle)) << c.json;
        // value_or turns a missing label into an empty string, which is how "" in the table stands
        // for none.
        EXPECT_EQ(u.joinedLabel().value_or(QString()), QString::fromUtf8(c.joined)) << c.json;
    }
    EXPECT_THROW(ApiProfileUser::fromJson(parse(R"({"image": 3})").toObject()), JsonTypeError);
}

TEST(ProfileRecords, StatsCountsAndMistypes)
{
    // Fractions are cut towards zero, so 12.9 gives 12 and -1.5 gives -1, where rounding down
    // would give -2. Counts absent from the answer read as 0, and the bare 5 among the recent
    // titles is skipped.
    const std::optional<ApiProfileStats> s = readProfileStatsAnswer(parse(
        R"({"watched": 12.9, "watchedThisYear": 3, "liked": -1.5, "memberSince": "2024-01-01",
            "recentlyWatched": [{"content_id": 101, "title": "A"}, 5, {"content_id": 102, "title": "B"}]})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->watched, 12);
    EXPECT_EQ(s->watchedThisYear, 3);
    EXPECT_EQ(s->liked, -1);
    EXPECT_EQ(s->watchlist, 0);
    EXPECT_EQ(s->saved, 0);
    ASSERT_EQ(s->recentlyWatched.size(), 2);
    EXPECT_EQ(s->recentlyWatched[1].contentId, 102);
    // An answer that is no object gives an empty optional here, while the profile reader throws a
    // 404 for the same input.
    EXPECT_FALSE(readProfileStatsAnswer(parse("[1]")));
    EXPECT_FALSE(readProfileStatsAnswer(parse("null")));
    // Mistyped fields fail the read (the call turns that into none).
    for (const char *bad : {R"({"watched": "12"})", R"({"memberSince": 5})", R"({"recentlyWatched": {}})",
                            R"({"saved": true})"})
        EXPECT_THROW(readProfileStatsAnswer(parse(bad)), JsonTypeError) << bad;
}

TEST(ProfileRecords, ReviewsAndTheirLabels)
{
    struct Case {
        const char *json;
        const char *date;  // "" for none
        const char *type;  // "" for none
    };
    // Type labels match the exact upper-case words, so "movie" and the unknown "PODCAST" get none.
    // A content field that is a string is treated as absent, not as a type error. The last row
    // crosses a year: 23:30 at -02:00 is 01:30 UTC on 1 January 2025.
    const Case cases[] = {
        {R"({"createdAt": "2024-03-05T22:10:00Z", "content": {"content_type": "MOVIE"}})", "Mar 5, 2024", "Movie"},
        {R"({"content": {"content_type": "SERIES"}})", "", "TV Show"},
        {R"({"createdAt": "not a date", "content": {"content_type": "ANIME"}})", "", "Anime"},
        {R"({"createdAt": null, "content": {"content_type": "ASIAN"}})", "", "Asian"},
        {R"({"content": {"content_type": "movie"}})", "", ""},
        {R"({"content": {"content_type": "PODCAST"}})", "", ""},
        {R"({"content": "MOVIE"})", "", ""},
        {R"({"createdAt": "2024-12-31T23:30:00-02:00"})", "Jan 1, 2025", ""},
    };
    for (const Case &c : cases) {
        const ApiUserReview r = ApiUserReview::fromJson(parse(c.json).toObject());
        EXPECT_EQ(r.dateLabel().value_or(QString()), QString::fromUtf8(c.date)) << c.json;
        EXPECT_EQ(r.typeLabel.value_or(QString()), QString::fromUtf8(c.type)) << c.json;
    }
    // The id 9.7 is cut to 9, as the counts are. Score and rating are separate fields, given
    // different values here so that a mix-up would show.
    const ApiUserReview full = ApiUserReview::fromJson(parse(
        R"({"id": 9.7, "contentId": 101, "body": "Fine", "score": 4, "rating": 7, "hasSpoilers": true,
            "content": {"title": "The Lighthouse Keeper", "poster": "/poster/101.jpg"}})").toObject());
    EXPECT_EQ(full.id, 9);
    EXPECT_EQ(full.contentId, 101);
    EXPECT_EQ(full.body, u"Fine"_qs);
    EXPECT_EQ(full.score, 4);
    EXPECT_EQ(full.rating, 7.0);
    EXPECT_EQ(full.title, u"The Lighthouse Keeper"_qs);
    EXPECT_EQ(full.poster, u"/poster/101.jpg"_qs);
    // Without any fields the id falls back to 0 and the body to an empty string, but rating, title
    // and poster stay unset, so a caller can tell "no rating" from a rating of 0.
    const ApiUserReview bare = ApiUserReview::fromJson(QJsonObject());
    EXPECT_EQ(bare.id, 0);
    EXPECT_EQ(bare.body, QString());
    EXPECT_FALSE(bare.rating);
    EXPECT_FALSE(bare.title);
    EXPECT_FALSE(bare.poster);

    // One mistyped review (or spoiler flag) empties the whole list; other
    // entries than objects are skipped.
    EXPECT_EQ(readUserReviewsAnswer(parse(R"({"items": [{"id": 1}, 2, {"id": 3}]})")).size(), 2);
    EXPECT_THROW(readUserReviewsAnswer(parse(R"({"items": [{"id": 1}, {"body": 5}]})")), JsonTypeError);
    EXPECT_THROW(readUserReviewsAnswer(parse(R"({"items": [{"hasSpoilers": "no"}]})")), JsonTypeError);
    EXPECT_TRUE(readUserReviewsAnswer(parse(R"({"items": null})")).isEmpty());
    EXPECT_TRUE(readUserReviewsAnswer(parse("[]")).isEmpty());
}

TEST(ProfileRecords, Relationship)
{
    struct Case {
        const char *json;
        bool following;
    };
    // A boolean "following" decides even when it is false; isFollowing counts when "following" is
    // null or absent. Anything but an object reads as not following.
    const Case cases[] = {
        {R"({"following": true})", true},
        {R"({"following": null, "isFollowing": true})", true},
        {R"({"following": false, "isFollowing": true})", false},
        {R"({"isFollowing": true})", true},
        {R"({})", false},
        {"[true]", false},
        {"null", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readRelationshipAnswer(parse(c.json)), c.following) << c.json;
}

TEST(ProfileRecords, OpenerHandles)
{
    struct Case {
        const char *given;
        const char *handle;
    };
    // Outer spaces go, and so does the first @ wherever it stands: "re@el" becomes "reel", while
    // "@@reel" keeps its second one. Spaces inside stay.
    const Case cases[] = {
        {"  @reel ", "reel"}, {"reel", "reel"}, {"re@el", "reel"}, {"@@reel", "@reel"},
        {"@", ""},            {"   ", ""},       {" @ ", ""},        {"a b", "a b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(profileHandle(QString::fromUtf8(c.given)), QString::fromUtf8(c.handle)) << c.given;
}

TEST(ProfileRecords, ListGridStarsAndCounts)
{
    struct Grid {
        double width;
        int columns;
        double cellWidth;
        double cellHeight;
    };
    // Cells share the width left by gaps of 20: 680 gives (680 - 20) / 2 = 330, and 1020 gives
    // (1020 - 40) / 3 = 326.67. The height is half the cell width plus 182, so 330 gives 347. A
    // width of 100 still gets one column.
    const Grid grids[] = {{680, 2, 330, 347}, {659, 1, 659, 511.5}, {1020, 3, 326.6667, 345.3333}, {100, 1, 100, 232}};
    for (const Grid &g : grids) {
        EXPECT_EQ(profileListColumns(g.width), g.columns) << g.width;
        EXPECT_NEAR(profileListCellWidth(g.width), g.cellWidth, 0.001) << g.width;
        EXPECT_NEAR(profileListCellHeight(g.width), g.cellHeight, 0.001) << g.width;
    }
    struct Stars {
        double rating; // out of 10
        QStringList kinds;
    };
    const QString f = QStringLiteral("full"), h = QStringLiteral("half"), e = QStringLiteral("empty");
    // The helper takes stars out of five, so ratings are halved first: 7 becomes 3.5, three full
    // and a half. A rating of 1 is 0.5 and earns a half star; 0.9 is 0.45 and earns none.
    const Stars stars[] = {{7, {f, f, f, h, e}}, {10, {f, f, f, f, f}}, {0.9, {e, e, e, e, e}},
                           {1, {h, e, e, e, e}}, {0, {e, e, e, e, e}}};
    for (const Stars &s : stars)
        EXPECT_EQ(profileStarKinds(s.rating / 2), s.kinds) << s.rating;
    EXPECT_EQ(profileListsCountText(1), u"1 list"_qs);
    EXPECT_EQ(profileListsCountText(2), u"2 lists"_qs);
    EXPECT_EQ(profileListsCountText(0), u"0 lists"_qs);
}
