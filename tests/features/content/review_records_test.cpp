// Review pages, the rating summary, review cards and the user's own review.
#include "json_read.h"
#include "review_api.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Gives readers one QJsonValue whether the literal's root is an array or an object. Text that does
// not parse yields a null document, for which isArray() is false and object() is empty, so a typo
// in a literal reaches the reader as {} instead of failing here.
QJsonValue reviewJson(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace

TEST(ReviewRecords, SummaryShapes)
{
    // A summary whose histogram has no buckets counts as no summary at all, so the optional stays
    // empty even though the key is present.
    EXPECT_FALSE(readReviewPage(reviewJson(R"({"items":[],"summary":{"histogram":[]}})")).summary);
    const ReviewPage empty = readReviewPage(reviewJson(R"({"items":[],"summary":{"histogram":[]}})"));
    EXPECT_TRUE(empty.items.isEmpty());
    EXPECT_FALSE(empty.hasMore);

    // Bucket positions carry meaning, so a null bucket becomes 0 instead of being dropped, and 2.7
    // is cut to 2. This wrapper also uses its own key names: distribution, mean, ratings and
    // count.
    const auto aggregate = parseRatingSummary(
        reviewJson(R"({"aggregate":{"distribution":[1,null,2.7],"mean":3.5,"ratings":9,"count":4}})"));
    ASSERT_TRUE(aggregate);
    EXPECT_EQ(aggregate->buckets, (QList<qint64>{1, 0, 2}));
    EXPECT_EQ(aggregate->average, 3.5);
    EXPECT_EQ(aggregate->ratingCount, 9);
    EXPECT_EQ(aggregate->reviewCount, 4);

    // The same figures may sit at the root without a wrapper. A null avgStars counts as absent, so
    // the search goes on to average and finds 4.5.
    const auto top = parseRatingSummary(reviewJson(R"({"buckets":[3],"avgStars":null,"average":4.5})"));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->buckets, QList<qint64>{3});
    EXPECT_EQ(top->average, 4.5);

    // Null is tolerated but a wrong type is not: the string "1" is not converted to a number, and
    // a bare number in a review list throws. Reply pages differ, since there a non-object entry is
    // skipped.
    EXPECT_THROW(parseRatingSummary(reviewJson(R"({"summary":{"histogram":["1"]}})")), JsonTypeError);
    EXPECT_THROW(readReviewPage(reviewJson(R"({"items":[1]})")), JsonTypeError);
    EXPECT_THROW(readReviewPage(reviewJson(R"({"items":[{"score":"3"}]})")), JsonTypeError);
}

TEST(ReviewRecords, ReviewNamesRatingsAndDates)
{
    // The null name falls through to displayUsername for the shown name, while username keeps the
    // handle as a separate value.
    const ApiReview r = ApiReview::fromJson(
        reviewJson(R"({"id":7,"name":null,"displayUsername":"Shown","username":"handle","rating":7.5,
                       "createdAt":"2024-03-05T22:10:00Z","editedAt":"2024-03-06"})").toObject());
    EXPECT_EQ(r.name, QStringLiteral("Shown"));
    EXPECT_EQ(r.username, QStringLiteral("handle"));
    // The third argument ends up as the card's myVote. The rating 7.5 is rounded to a whole step,
    // giving 8.
    const ReviewItem item = reviewFromApi(r, QStringLiteral("handle"), -1);
    EXPECT_EQ(item.rating, 8);
    EXPECT_EQ(item.dateText, QStringLiteral("Mar 5, 2024"));
    EXPECT_TRUE(item.edited);
    EXPECT_EQ(item.myVote, -1);

    // Halves round up: 7.5 gives 8 and 0.5 gives 1, while 7.4 drops to 7. A missing rating must
    // stay missing, because 0 would read as a real value.
    struct Case {
        std::optional<double> rating;
        std::optional<int> steps;
    } ratings[] = {{7.5, 8}, {7.4, 7}, {std::nullopt, std::nullopt}, {0.5, 1}};
    for (const Case &c : ratings) {
        ApiReview a;
        a.rating = c.rating;
        EXPECT_EQ(reviewFromApi(a, {}, 0).rating, c.steps);
    }
    EXPECT_EQ(reviewDateText(QStringLiteral("yesterday")), QString());
    EXPECT_EQ(reviewDateText(std::nullopt), QString());
    // Text without a zone keeps the day as written, so 23:30 on Jan 9 stays Jan 9 whatever zone
    // the machine runs in.
    EXPECT_EQ(reviewDateText(QStringLiteral("2023-12-31")), QStringLiteral("Dec 31, 2023"));
    EXPECT_EQ(reviewDateText(QStringLiteral("2024-01-09T23:30:00")), QStringLiteral("Jan 9, 2024"));
}

TEST(ReviewRecords, OwnReviewState)
{
    // The user's own rating is truncated, 6.9 to 6, unlike the rounding on review cards. In
    // myVotes the key "x" is no number and is dropped, while a null vote keeps its entry with the
    // value 0.
    const MyReviewState s = MyReviewState::fromJson(
        reviewJson(R"({"review":{"rating":6.9,"body":"Fine","hasSpoilers":true},"myVotes":{"12":1,"x":1,"13":null}})"));
    EXPECT_EQ(s.rating, 6);
    EXPECT_EQ(s.body, QStringLiteral("Fine"));
    EXPECT_TRUE(s.hasSpoilers);
    EXPECT_EQ(s.votes, (QHash<qint64, int>{{12, 1}, {13, 0}}));
    // An answer or review member of the wrong shape reads as "no review yet", equal to a default
    // state. A vote of the wrong type is stricter and throws.
    EXPECT_EQ(MyReviewState::fromJson(reviewJson("[]")), MyReviewState{});
    EXPECT_EQ(MyReviewState::fromJson(reviewJson(R"({"review":5})")), MyReviewState{});
    EXPECT_THROW(MyReviewState::fromJson(reviewJson(R"({"myVotes":{"1":"up"}})")), JsonTypeError);
    EXPECT_EQ(reviewSortParam(ReviewSort::newest), QStringLiteral("new"));
    EXPECT_EQ(reviewSortParam(ReviewSort::top), QStringLiteral("top"));
}

TEST(ReviewRecords, ZonedDatesAndMistypedMembers)
{
    // Zoned times are turned into UTC before the day is taken: 02:10 at +05:00 is 21:10 the day
    // before, so Mar 4, and 23:59 at -01:00 is 00:59 the next day, so Mar 6. An impossible date
    // gives empty text.
    struct Case {
        const char *iso;
        const char *text;
    } dates[] = {{"2024-03-05T22:10:00Z", "Mar 5, 2024"},
                 {"2024-03-05T02:10:00+05:00", "Mar 4, 2024"},
                 {"2024-03-05T23:59:00-01:00", "Mar 6, 2024"},
                 {"2024-13-40", ""}};
    for (const Case &c : dates)
        EXPECT_EQ(reviewDateText(QString::fromLatin1(c.iso)), QString::fromLatin1(c.text)) << c.iso;
    // One mistyped member fails the whole page.
    EXPECT_THROW(readReviewPage(reviewJson(R"({"items":[{"id":1},{"id":2,"hasSpoilers":"yes"}]})")), JsonTypeError);
}

TEST(ReviewRecords, WriteBodiesKeepTheirOrder)
{
    // Bodies are compared byte for byte, so key order and escaping are part of the rule. There are
    // two kinds of "no rating": RatingEdit{} sends null, which clears the saved one, while nullopt
    // leaves the key out. A body that is blank after trimming is left out as well.
    struct Case {
        std::optional<RatingEdit> rating;
        std::optional<QString> body;
        std::optional<bool> spoilers;
        const char *sent;
    } cases[] = {
        {RatingEdit{}, QStringLiteral("  Loved it, truly  "), false,
         R"({"rating":null,"body":"Loved it, truly","hasSpoilers":false})"},
        {std::nullopt, QStringLiteral("   "), std::nullopt, "{}"},
        {RatingEdit{7}, std::nullopt, std::nullopt, R"({"rating":7})"},
        {std::nullopt, QStringLiteral("Say \"hi\"\n<img src=x>"), true,
         R"({"body":"Say \"hi\"\n<img src=x>","hasSpoilers":true})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reviewWriteBody(c.rating, c.body, c.spoilers), QByteArray(c.sent));
}

TEST(ReviewRecords, RepliesAndVoteAnswers)
{
    // The entry 3 is skipped, leaving one reply, and with no total in the answer the total becomes
    // that count of 1. For replies displayUsername wins over name.
    const ReplyPage page = readReplyPage(reviewJson(R"({"items":[3,{"id":4,"displayUsername":"Shown","name":"Other"}]})"));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.total, 1);
    EXPECT_FALSE(page.hasMore);
    EXPECT_EQ(page.items[0].displayName(), QStringLiteral("Shown"));
    EXPECT_EQ(readReplyPage(reviewJson("[]")).total, 0);

    // Names are trimmed first, so a blank one falls to "Someone" and not to an empty label. The
    // removed flag overrides even a good name.
    struct NameCase {
        const char *json;
        const char *shown;
    } names[] = {{R"({"name":"  Ada "})", "Ada"},
                 {R"({"name":"   "})", "Someone"},
                 {R"({"name":"Ada","removed":true})", "[deleted]"},
                 {R"({"username":"ada"})", "ada"}};
    for (const NameCase &c : names)
        EXPECT_EQ(ReviewReply::fromJson(reviewJson(c.json).toObject()).displayName(), QString::fromLatin1(c.shown)) << c.json;

    // A missing answer reads as the default result, which is what an empty body after a withdrawn
    // vote needs. Scores are truncated, 3.9 to 3, but a score sent as a string throws.
    EXPECT_EQ(readVoteResult(QJsonValue()), VoteResult{});
    EXPECT_EQ(readVoteResult(reviewJson(R"({"myVote":-1,"score":3.9})")), (VoteResult{-1, 3}));
    EXPECT_THROW(readVoteResult(reviewJson(R"({"score":"3"})")), JsonTypeError);
}
