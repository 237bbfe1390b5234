// The title record, similar titles, season buttons, list ids and the
// messaging-link rewrite, read from answers as the service writes them.
#include "detail_api.h"
#include "json_read.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qv;

namespace {

// fromJson gives a null document for malformed text, and object() then returns an empty object. A
// typo in a test's JSON therefore reads like {} instead of failing.
QJsonValue parsed(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

ContentDetail detailOf(const char *json) { return ContentDetail::fromJson(parsed(json)); }

} // namespace

TEST(ContentDetailRecord, EmptyObjectTakesEveryDefault)
{
    const ContentDetail d = detailOf("{}");
    EXPECT_EQ(d.contentId, 0);
    EXPECT_EQ(d.title, QString());
    EXPECT_EQ(d.typeLabel, QStringLiteral("Movie"));
    EXPECT_EQ(d.contentType, QStringLiteral("MOVIE"));
    EXPECT_EQ(d.year, 0);
    EXPECT_EQ(d.ratingText, QString());
    EXPECT_EQ(d.runtimeMinutes, 0);
    EXPECT_TRUE(d.genres.isEmpty() && d.directors.isEmpty() && d.cast.isEmpty() && d.studios.isEmpty());
    EXPECT_FALSE(d.backdrop || d.trailerUrl || d.parentalRating || d.imdbRating || d.imdbVotes || d.metacriticRating);
    EXPECT_EQ(d.seasonNumber, 0);
    EXPECT_EQ(d.episodeCount, 0);
    EXPECT_FALSE(d.youTubeId());
    // An address is built even without a backdrop, with nothing before .jpeg, so
    // hasBackdropPicture is what tells whether there is a picture.
    EXPECT_TRUE(d.backdropUrl().endsWith(QStringLiteral("/backdrop/.jpeg")));
    EXPECT_FALSE(d.hasBackdropPicture());
}

// The is_anime flag decides the label Anime, ahead of content_type: SERIES with the flag is Anime,
// while ANIME without it reads Movie. Ratings drop a trailing .0 but keep further decimals, and a
// date that cannot be read gives the year 0.
TEST(ContentDetailRecord, ValueRules)
{
    struct Case {
        const char *json;
        const char *typeLabel;
        const char *ratingText;
        int year;
    } cases[] = {
        {R"({"content_type":"SERIES","is_anime":true,"mean_rating":8})", "Anime", "8", 0},
        {R"({"content_type":"SERIES","mean_rating":8.0})", "TV Show", "8", 0},
        {R"({"content_type":"ANIME","mean_rating":7.25,"release_date":"2019-05-01"})", "Movie", "7.25", 2019},
        {R"({"content_type":"ASIAN","mean_rating":7.3,"release_date":""})", "Movie", "7.3", 0},
        {R"({"is_anime":null,"release_date":"soon-ish"})", "Movie", "", 0},
    };
    for (const Case &c : cases) {
        const ContentDetail d = detailOf(c.json);
        EXPECT_EQ(d.typeLabel, QLatin1String(c.typeLabel)) << c.json;
        EXPECT_EQ(d.ratingText, QLatin1String(c.ratingText)) << c.json;
        EXPECT_EQ(d.year, c.year) << c.json;
    }
}

// A score of 0 from IMDb or Metacritic means no score, while 0 votes is kept as a count. A
// negative TMDB score is kept as sent, but a season of -1 becomes 0. Fractions are cut, not
// rounded: 87.9 gives 87 and 112.8 gives 112.
TEST(ContentDetailRecord, ScoresVotesAndCounts)
{
    const ContentDetail d = detailOf(R"({"imdb_rating":0,"imdb_votes":0,"rotten_tomatoes_rating":87.9,
        "metacritic_rating":0,"tmdb_rating":-1,"season_number":-1,"episode_count":0,"runtime_minutes":112.8})");
    EXPECT_FALSE(d.imdbRating);
    EXPECT_EQ(d.imdbVotes, 0);
    EXPECT_EQ(d.rottenTomatoesRating, 87);
    EXPECT_FALSE(d.metacriticRating);
    EXPECT_EQ(d.tmdbRating, -1.0);
    EXPECT_EQ(d.seasonNumber, 0);
    EXPECT_EQ(d.episodeCount, 0);
    EXPECT_EQ(d.runtimeMinutes, 112);
}

TEST(ContentDetailRecord, CreditsNamesAndStudios)
{
    const ContentDetail d = detailOf(R"({
        "cast":[{"person_id":1,"name":"Ada","role":"director"},
                {"person_id":2.9,"name":"Bo","role":"Actor and Director"},
                {"person_id":3,"name":"Cy","role":"writer"},
                {"name":"","photo":"/p.jpg"},
                {"person_id":4,"name":"Di","role":"cast"}],
        "genres":[{"name":"Only name"},"Plain",5,{}],
        "studios":[{"id":7,"title":"North","photo":"/s.png"},{"title":""}]})");
    // Roles are matched by the words in them, whatever their case. Bo, "Actor and Director", is in
    // both lists, Ada in the directors only, and the writer and the entry without a role in
    // neither.
    ASSERT_EQ(d.directors.size(), 2);
    EXPECT_EQ(d.directors[0], (CreditedPerson{1, QStringLiteral("Ada"), QStringLiteral("Director"), std::nullopt}));
    // The id 2.9 is cut to 2.
    EXPECT_EQ(d.directors[1].personId, 2);
    ASSERT_EQ(d.cast.size(), 2);
    EXPECT_EQ(d.cast[0].name, QStringLiteral("Bo"));
    EXPECT_EQ(d.cast[1].role, QStringLiteral("Cast"));
    // A genre may be an object, a text or a number. The empty object is not dropped but leaves an
    // empty name in its place.
    EXPECT_EQ(d.genres, (QStringList{QStringLiteral("Only name"), QStringLiteral("Plain"), QStringLiteral("5"), QString()}));
    // The studio without a name is kept too, and shows "?" as its initial.
    ASSERT_EQ(d.studios.size(), 2);
    EXPECT_EQ(d.studios[0].initial(), QStringLiteral("N"));
    EXPECT_EQ(d.studios[1].initial(), QStringLiteral("?"));
    EXPECT_FALSE(d.studios[1].id);
}

TEST(ContentDetailRecord, MistypedMembersFailNullsNever)
{
    const char *bad[] = {
        R"({"content_id":"12"})", R"({"title":5})", R"({"mean_rating":"7.5"})", R"({"is_anime":"yes"})",
        R"({"cast":{}})", R"({"cast":[5]})", R"({"cast":[{"person_id":"1"}]})", R"({"studios":[{"id":"x"}]})",
        R"({"genres":[{"title":3}]})", R"({"trailer_url":1})", R"({"imdb_votes":"9"})", R"([])",
    };
    // Numbers sent as text are not converted here: "12" as content_id throws. The check reaches
    // into cast, studios and genres, and the last entry has an array where the record should be.
    for (const char *json : bad)
        EXPECT_THROW(detailOf(json), JsonTypeError) << json;
    // A null member counts as a missing one and takes its default.
    EXPECT_NO_THROW(detailOf(R"({"content_id":null,"title":null,"cast":null,"studios":null,"genres":null,
        "imdb_rating":null,"trailer_url":null,"is_anime":null})"));
}

// The id is exactly 11 characters: a longer run is cut to its first 11, a shorter one gives none.
// It may follow other parameters or stand in the middle of a text, but the host must be in lower
// case.
TEST(ContentDetailRecord, YouTubeIdShapes)
{
    struct Case {
        const char *url;
        const char *id; // nullptr: none
    } cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/watch?feature=share&t=3&v=abc_DEF-123", "abc_DEF-123"},
        {"https://youtube.com/embed/XYZxyz01234?autoplay=1", "XYZxyz01234"},
        {"see https://youtu.be/AAAAAAAAAAAbbb", "AAAAAAAAAAA"},
        {"https://vimeo.com/12345678901", nullptr},
        {"https://www.youtube.com/watch?v=short", nullptr},
        {"https://YOUTU.BE/AAAAAAAAAAA", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        ContentDetail d;
        d.trailerUrl = QString::fromLatin1(c.url);
        const auto id = d.youTubeId();
        if (c.id)
            EXPECT_EQ(id, QString::fromLatin1(c.id)) << c.url;
        else
            EXPECT_FALSE(id) << c.url;
    }
}

TEST(SimilarRecords, ReadsAndFallsBack)
{
    const QList<SimilarItem> items = readSimilar(parsed(
        R"({"similar":[{"content_id":3,"content_type":"SERIES","title":"A","mean_rating":8.0,"release_date":"2020-01-01","poster":"/p/3.jpg"},{}]})"));
    // The empty object stays in the list as an item without id or type, so callers have to check
    // both.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].ratingText, QStringLiteral("8"));
    EXPECT_EQ(items[0].year, 2020);
    EXPECT_EQ(items[0].posterUrl(), QStringLiteral("/p/3.jpg"));
    EXPECT_FALSE(items[1].contentId);
    EXPECT_FALSE(items[1].contentType);
    EXPECT_TRUE(items[1].posterUrl().endsWith(QStringLiteral("/poster/.jpeg")));
    EXPECT_TRUE(readSimilar(parsed("{}")).isEmpty());
    EXPECT_THROW(readSimilar(parsed("[]")), JsonTypeError);
    EXPECT_THROW(readSimilar(parsed(R"({"similar":[1]})")), JsonTypeError);
}

// Rows nested in the list are flattened, entries that are not objects are skipped, and names are
// trimmed: "  Season 1 " becomes "Season 1". The list may sit under a key or be the whole answer.
TEST(SeasonButtons, AnswerShapes)
{
    const QList<SeasonButton> one{{QStringLiteral("Season 1"), QString()}};
    EXPECT_EQ(readSeasonButtons(parsed(R"({"items":[[{"text":"  Season 1 "},3],{"label":""},"text"]})")), one);
    EXPECT_EQ(readSeasonButtons(parsed(R"([[{"text":"  Season 1 "},3],{"label":""},"text"])")), one);
    EXPECT_TRUE(readSeasonButtons(parsed(R"({"other":1})")).isEmpty());
    // An empty text is dropped even when a later key holds a name; null falls through.
    EXPECT_TRUE(readSeasonButtons(parsed(R"({"buttons":[{"text":"","label":"S1"}]})")).isEmpty());
    // Null falls through twice, from buttons to items and from text to label. The link is stored
    // already rewritten by toMirrorLink.
    EXPECT_EQ(readSeasonButtons(parsed(R"({"buttons":null,"items":[{"text":null,"label":"S2","url":"https://t.me/bot?start=x"}]})")),
              (QList<SeasonButton>{{QStringLiteral("S2"), toMirrorLink(QStringLiteral("https://t.me/bot?start=x"))}}));
    // A wrong type, unlike null, does not fall through: it throws.
    EXPECT_THROW(readSeasonButtons(parsed(R"({"buttons":{}})")), JsonTypeError);
    EXPECT_THROW(readSeasonButtons(parsed(R"({"buttons":[{"text":4}]})")), JsonTypeError);
}

// The token is the start parameter, percent-decoded and ended by & or #, so abc%20d&x=1 gives "abc
// d". An empty value counts as none, and restart is not mistaken for start.
TEST(SeasonButtons, StartToken)
{
    struct Case {
        const char *url;
        const char *token;
    } cases[] = {
        {"https://x/b?start=abc%20d&x=1", "abc d"},
        {"https://x/b?a=1&start=s2#frag", "s2"},
        {"https://x/b?a=1", nullptr},
        {"https://x/b?start=&x=1", nullptr},
        {"https://x/b?restart=1", nullptr},
    };
    for (const Case &c : cases) {
        const auto token = SeasonButton{QStringLiteral("S"), QString::fromLatin1(c.url)}.token();
        if (c.token)
            EXPECT_EQ(token, QString::fromLatin1(c.token)) << c.url;
        else
            EXPECT_FALSE(token) << c.url;
    }
    // The escape %2 lacks its second digit, and token() throws instead of returning a partly
    // decoded text.
    EXPECT_THROW((SeasonButton{QStringLiteral("S"), QStringLiteral("https://x/b?start=a%2")}.token()), std::invalid_argument);
}

TEST(MirrorLinks, RewritesTelegramHostsOnly)
{
    // Built from mirrorLinkHost(), so the expectations follow whatever host it returns.
    const QString mirror = QStringLiteral("https://") + mirrorLinkHost() + u'/';
    struct Case {
        const char *in;
        QString out;
    } cases[] = {
        {"https://t.me/bot?start=1", mirror + QStringLiteral("bot?start=1")},
        {"http://www.t.me/bot", mirror + QStringLiteral("bot")},
        {"https://telegram.me/c/2?x=1", mirror + QStringLiteral("c/2?x=1")},
        {"http://www.telegram.me/", mirror},
        {"HTTPS://t.me/bot", QStringLiteral("HTTPS://t.me/bot")},
        {"https://example.com/t.me/bot", QStringLiteral("https://example.com/t.me/bot")},
        {"", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toMirrorLink(QString::fromLatin1(c.in)), c.out) << c.in;
}

// Looser than the title record: numeric texts are converted, entries that are no number are
// skipped, and an array as the whole answer gives no ids. Only a listIds that is not a list
// throws.
TEST(ListIds, NumbersAndNumericTexts)
{
    EXPECT_EQ(readListIds(parsed(R"({"listIds":["12","x",13,true]})")), (QSet<qint64>{12, 13}));
    EXPECT_TRUE(readListIds(parsed("[]")).isEmpty());
    EXPECT_TRUE(readListIds(parsed("{}")).isEmpty());
    EXPECT_THROW(readListIds(parsed(R"({"listIds":"12"})")), JsonTypeError);
}
