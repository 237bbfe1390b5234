// Which outside ratings the title page shows, and the weighted mean.
#include "detail_ratings.h"
#include "prose_overflows.h"

#include <QtGui/QFontDatabase>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QStringList labelsOf(const QList<DetailRating> &list)
{
    QStringList out;
    for (const DetailRating &r : list)
        out << r.source.label;
    return out;
}

} // namespace

// The type of a title gives it a slot of its own: MyAnimeList for ANIME, MyDramaList for ASIAN.
// TMDB shows for the film, which has no IMDb score, but not for the anime, which has one; the
// anime's Letterboxd score is left out too.
TEST(DetailRatings, SourceSelection)
{
    ContentDetail anime;
    anime.contentType = QStringLiteral("ANIME");
    anime.malRating = 8.1;
    anime.imdbRating = 7.9;
    anime.tmdbRating = 7.5;
    anime.letterboxdRating = 3.5;
    EXPECT_EQ(labelsOf(buildRatingSources(anime)), (QStringList{QStringLiteral("MyAnimeList"), QStringLiteral("IMDb")}));

    ContentDetail film;
    film.tmdbRating = 6.8;
    film.metacriticRating = 71;
    film.mdlRating = 9.0; // not the slot of a film
    EXPECT_EQ(labelsOf(buildRatingSources(film)), (QStringList{QStringLiteral("TMDB"), QStringLiteral("Metacritic")}));

    ContentDetail asian;
    asian.contentType = QStringLiteral("ASIAN");
    asian.mdlRating = 8.6;
    asian.rottenTomatoesRating = 91;
    asian.imdbRating = -2; // not above 0
    EXPECT_EQ(labelsOf(buildRatingSources(asian)), (QStringList{QStringLiteral("MyDramaList"), QStringLiteral("Rotten Tomatoes")}));

    EXPECT_TRUE(buildRatingSources(ContentDetail{}).isEmpty());
}

TEST(DetailRatings, CardValuesAndMean)
{
    ContentDetail r;
    // Letterboxd counts to 5, so the score used for the mean is doubled: 3.9 becomes 7.8. The card
    // keeps 3.9 and gives the doubled value as a note.
    r.letterboxdRating = 3.9;
    const auto lb = buildRatingSources(r);
    ASSERT_EQ(lb.size(), 1);
    EXPECT_EQ(lb[0].source.value, QStringLiteral("3.9"));
    EXPECT_EQ(lb[0].source.scale, QStringLiteral("/5"));
    EXPECT_EQ(lb[0].source.note, QStringLiteral("(7.8/10)"));
    EXPECT_DOUBLE_EQ(lb[0].score, 7.8);
    EXPECT_EQ(lb[0].source.color, QColor(QStringLiteral("#9BAA82")));

    ContentDetail both;
    both.rottenTomatoesRating = 91;
    both.rottenTomatoesVotes = 200;
    both.imdbRating = 8.0;
    both.imdbVotes = 300;
    // IMDb comes first although it was set last: the order belongs to the builder, not to the
    // record.
    const auto list = buildRatingSources(both);
    EXPECT_EQ(list[0].source.value, QStringLiteral("8.0"));
    EXPECT_EQ(list[1].source.value, QStringLiteral("91"));
    EXPECT_EQ(list[1].source.scale, QStringLiteral("%"));
    // Weighted by votes on a scale of 10, where 91% counts as 9.1: (8.0 × 300 + 9.1 × 200) / 500
    // is 8.44, rounded to 8.4.
    EXPECT_EQ(meanFromSources(list), 8.4);
    EXPECT_EQ(votesFromSources(list), 500);

    // The scores remain, but without votes there are no weights, so there is no mean rather than a
    // mean of 0.
    both.rottenTomatoesVotes.reset();
    both.imdbVotes.reset();
    EXPECT_FALSE(meanFromSources(buildRatingSources(both)));
    EXPECT_FALSE(votesFromSources(buildRatingSources(both)));
}

TEST(DetailRatings, TextsOfTheStrip)
{
    struct Case {
        const char *in;
        const char *out;
    } decimals[] = {{"7", "7.0"}, {"7.25", "7.3"}, {"8", "8.0"}, {"n/a", "n/a"}, {"", ""}};
    // A half rounds up, 7.25 to 7.3, and a text that is not a number passes through unchanged.
    for (const Case &c : decimals)
        EXPECT_EQ(oneDecimalRating(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    // Either half of the line can be missing. Large counts are shortened, 1234567 to 1.23M and
    // 12000 to 12k.
    EXPECT_EQ(ratingsSummaryLine(QStringLiteral("8.4"), 1234567),
              QStringLiteral("Mean rating 8.4/10 · Aggregated from 1.23M voters across the web."));
    EXPECT_EQ(ratingsSummaryLine(std::nullopt, 12000), QStringLiteral("Aggregated from 12k voters across the web."));
    EXPECT_EQ(ratingsSummaryLine(QStringLiteral("7.0"), std::nullopt), QStringLiteral("Mean rating 7.0/10"));
    EXPECT_EQ(ratingsSummaryLine(std::nullopt, std::nullopt), QString());
    RatingSource s;
    // Zero votes are a known count and still get a text.
    s.votes = 0;
    EXPECT_EQ(s.toVariant().value(QStringLiteral("votesText")).toString(), QStringLiteral("0 votes"));
    s.votes = 12345;
    EXPECT_EQ(s.toVariant().value(QStringLiteral("votesText")).toString(), QStringLiteral("12,345 votes"));
    EXPECT_EQ(ratingLogoText(RatingLogo::rt), QStringLiteral("RatingLogo.rt"));
}

TEST(ProseOverflows, FixedFont)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Pins the glyph size, as the results depend on how many characters fit across the given
    // width.
    font.setPixelSize(16);
    const QString shortText = QStringLiteral("A keeper finds a message.");
    const QString longText = shortText.repeated(20);
    EXPECT_FALSE(proseOverflows(3, font, shortText, 1.0, 576));
    EXPECT_TRUE(proseOverflows(3, font, longText, 1.0, 576));
    EXPECT_FALSE(proseOverflows(3, font, QString(), 1.0, 576));
    // With no width to lay the text out in, even the long text is reported as fitting.
    EXPECT_FALSE(proseOverflows(3, font, longText, 1.0, 0));
    // Three lines exactly fit; a larger text scale pushes them over.
    const QString threeLines = shortText.repeated(3);
    const bool atOne = proseOverflows(3, font, threeLines, 1.0, 300);
    EXPECT_FALSE(atOne);
    EXPECT_TRUE(proseOverflows(3, font, threeLines, 2.0, 300));
}
