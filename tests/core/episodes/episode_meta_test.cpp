// The pure parts of episode metadata: labels, running times, stills, the
// TVmaze title matching and the HTML stripping of its summaries.
#include "episode_label.h"
#include "episode_meta.h"
#include "quorvane_episode_api.h"
#include "tvmaze_api.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace qv::episode_meta_test {

TEST(EpisodeLabelTest, ReadsSeasonAndEpisodeMarks)
{
    struct Case {
        const char *label;
        std::optional<EpisodeLabel> expected;
    };
    // EpisodeLabel takes the episode first and the season second, so "S1E2" expects {2, 1}.
    // Leading zeros drop out, and dots, underscores, dashes or spaces may stand between the marks.
    // A season mark is required: "Episode 4" alone gives nothing.
    const Case cases[] = {
        {"S1E2", EpisodeLabel{2, 1}},
        {"s01.e02", EpisodeLabel{2, 1}},
        {"Season 1 Episode 2", EpisodeLabel{2, 1}},
        {"S2 Ep 10", EpisodeLabel{10, 2}},
        {"  The.Show.S03_E004.720p  ", EpisodeLabel{4, 3}},
        {"season-12-episode-1000", EpisodeLabel{1000, 12}},
        {"1x02", std::nullopt},
        {"Episode 4", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseEpisodeLabel(QString::fromUtf8(c.label)), c.expected) << c.label;
    // A label that is absent altogether goes through the overload for optional text and gives
    // nothing, just as an empty one does.
    EXPECT_EQ(parseEpisodeLabel(std::optional<QString>()), std::nullopt);
}

TEST(EpisodeMetaTest, RuntimeLabelsRoundToWholeMinutes)
{
    struct Case {
        std::optional<qint64> seconds;
        std::optional<QString> expected;
    };
    // Seconds round to the nearest minute, with halves going up: 3629 / 60 is 60.48 and gives 60,
    // shown as "1h", while 3630 / 60 is 60.5 and gives 61, shown as "1h 1m". A full hour leaves
    // out its zero minutes. Zero and negative lengths have no label at all, not "0m".
    const Case cases[] = {
        {2700, QStringLiteral("45m")},   {3600, QStringLiteral("1h")},    {5520, QStringLiteral("1h 32m")},
        {5400, QStringLiteral("1h 30m")}, {3629, QStringLiteral("1h")},   {3630, QStringLiteral("1h 1m")},
        {89, QStringLiteral("1m")},       {0, std::nullopt},               {-60, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EpisodeMeta meta;
        meta.durationSeconds = c.seconds;
        // The -1 is only for the failure message, where a row without a duration has no number to
        // print.
        EXPECT_EQ(meta.runtimeLabel(), c.expected) << c.seconds.value_or(-1);
    }
}

TEST(EpisodeMetaTest, StillsAndTheThumbRewrite)
{
    struct Case {
        std::optional<QString> thumb;
        std::optional<QString> still;
        bool hasStill;
    };
    // A thumb that is present decides alone: the relative one makes hasStill() false although the
    // still beside it is a good https address. The still counts only when there is no thumb, and
    // only http and https are accepted.
    const Case cases[] = {
        {QStringLiteral("https://a/t.jpg"), QStringLiteral("https://a/s.jpg"), true},
        {std::nullopt, QStringLiteral("http://a/s.jpg"), true},
        {QStringLiteral("/relative.jpg"), QStringLiteral("https://a/s.jpg"), false},
        {std::nullopt, QStringLiteral("ftp://a/s.jpg"), false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        EpisodeMeta meta;
        meta.thumb = c.thumb;
        meta.still = c.still;
        EXPECT_EQ(meta.hasStill(), c.hasStill) << c.thumb.value_or(u"-"_qs).toStdString();
    }

    // The folder name occurs twice in this path and only the first one is rewritten. Replacing
    // both would change the second part of the path, which has to stay as it is.
    EXPECT_EQ(QuorvaneEpisodeApi::thumbOf(
                  QStringLiteral("https://static.tvmaze.com/uploads/images/original_untouched/1/original_untouched/x.jpg")),
              QStringLiteral("https://static.tvmaze.com/uploads/images/medium_landscape/1/original_untouched/x.jpg"));
    // The rewrite needs both the TVmaze host and the full-size folder; this address lacks the
    // folder and the next one lacks the host.
    EXPECT_EQ(QuorvaneEpisodeApi::thumbOf(QStringLiteral("https://static.tvmaze.com/uploads/images/large/x.jpg")),
              std::nullopt);
    EXPECT_EQ(QuorvaneEpisodeApi::thumbOf(QStringLiteral("https://img.example/original_untouched/x.jpg")),
              std::nullopt);

    // A guide still on TVmaze's host without the full-size path keeps no
    // thumb, and the still decides.
    const QJsonObject guide{{QStringLiteral("episodes"),
                             QJsonArray{QJsonObject{{QStringLiteral("season_number"), 1.9},
                                                    {QStringLiteral("episode_number"), 2},
                                                    {QStringLiteral("title"), QStringLiteral("  Two ")},
                                                    {QStringLiteral("still"),
                                                     QStringLiteral("https://static.tvmaze.com/uploads/images/large/x.jpg")},
                                                    {QStringLiteral("duration_seconds"), 2700.7}},
                                        QJsonObject{{QStringLiteral("season_number"), 1}},
                                        QStringLiteral("not an object")}}};
    // Of three entries one survives: the second has no episode number and the third isn't an
    // object. They are skipped without spoiling the rest of the guide. Fractions are cut, not
    // rounded, so season 1.9 is filed under 1 and 2700.7 seconds become 2700.
    const EpisodeMetaMap map = QuorvaneEpisodeApi::readGuide(guide);
    ASSERT_EQ(map.size(), 1);
    // The key takes the season first and then the episode, the reverse of the order in
    // EpisodeLabel.
    const EpisodeMeta meta = map.value(episodeMetaKey(1, 2));
    EXPECT_EQ(meta.title, QStringLiteral("Two"));
    EXPECT_EQ(meta.thumb, std::nullopt);
    EXPECT_TRUE(meta.hasStill());
    EXPECT_EQ(meta.durationSeconds, 2700);
    EXPECT_EQ(meta.runtimeLabel(), QStringLiteral("45m"));
}

TEST(TvMazeApiTest, NormalisesTitles)
{
    struct Case {
        QString title;
        QString expected;
    };
    // Letters lose case and accents, and ligatures open up (œ to oe, æ to ae). Quote marks vanish,
    // so that "Grey’s" stays one word, while other signs become gaps, which are then joined into
    // single spaces and trimmed at the ends. A title with no letters that can be mapped this way,
    // such as 東京, comes out empty.
    const Case cases[] = {
        {QStringLiteral("The Office"), QStringLiteral("the office")},
        {QStringLiteral("  Amélie   à Paris! "), QStringLiteral("amelie a paris")},
        {QStringLiteral("Cœur & Æther"), QStringLiteral("coeur aether")},
        {QStringLiteral("Grey\u2019s Anatomy"), QStringLiteral("greys anatomy")},
        {QStringLiteral("Don't `Stop´"), QStringLiteral("dont stop")},
        {QStringLiteral("Šta ŽIVOT ÿ"), QStringLiteral("sta zivot y")},
        // A character outside the basic plane is one character, not two.
        {QStringLiteral("Space \U0001F680 Race"), QStringLiteral("space race")},
        {QStringLiteral("東京"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TvMazeApi::normalise(c.title), c.expected) << c.title.toStdString();
}

TEST(TvMazeApiTest, StripsHtmlAndKeepsDoubleEscapesAsText)
{
    struct Case {
        std::optional<QString> html;
        std::optional<QString> expected;
    };
    // Tags go before the entities are decoded. In the second row "&lt;3 &gt;" therefore survives
    // as "<3 >"; decoded first, it would look like a tag and be dropped. In the third row
    // "&amp;lt;" becomes "&lt;" and then "<", so the ampersand has its turn before the angle
    // brackets. Text that strips to nothing gives no value, not an empty string.
    const Case cases[] = {
        {QStringLiteral("<p>The tower goes <b>dark</b> &amp; the town listens.</p>"),
         QStringLiteral("The tower goes dark & the town listens.")},
        {QStringLiteral("<p>Ben&#39;s &quot;relay&quot;&nbsp;works&hellip; &#x27;once&#x27;\n\n  &lt;3 &gt;</p>"),
         QStringLiteral("Ben's \"relay\" works\u2026 'once' <3 >")},
        // Decoded once, in the fixed order: the double escape ends as a tag
        // in the text, which the views show as plain text.
        {QStringLiteral("&amp;lt;img src=x&amp;gt;"), QStringLiteral("<img src=x>")},
        {QStringLiteral("<p> </p>"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TvMazeApi::stripHtml(c.html), c.expected) << c.html.value_or(u"-"_qs).toStdString();
}

TEST(TvMazeApiTest, ChoosesTheOneBestShow)
{
    // Builds one search hit. A missing weight leaves the key out, and wrapped = false gives the
    // bare show without its outer "show" object.
    const auto show = [](int id, const char *name, std::optional<double> weight, bool wrapped = true) {
        QJsonObject s{{QStringLiteral("id"), id}, {QStringLiteral("name"), QString::fromUtf8(name)}};
        if (weight)
            s.insert(QStringLiteral("weight"), *weight);
        return wrapped ? QJsonObject{{QStringLiteral("show"), s}} : s;
    };
    // Zero means that no show was chosen, so the shows in these cases need ids other than zero.
    const auto idOf = [](const std::optional<QJsonObject> &s) { return s ? s->value(u"id").toInt() : 0; };
    // Prefix beats nothing; "The Office" neither begins nor is begun by "office".
    EXPECT_EQ(idOf(TvMazeApi::choose({show(1, "The Office", 100), show(2, "Office Ladies", 40)}, u"Office"_qs)), 2);
    // Exact beats prefix whatever the weight.
    EXPECT_EQ(idOf(TvMazeApi::choose({show(3, "Lost Girl", 100), show(4, "Lost", 0)}, u"lost"_qs)), 4);
    // Two equal best scores: none.
    EXPECT_EQ(idOf(TvMazeApi::choose({show(5, "Twin Peaks", 90), show(6, "Twin Peaks", 90)}, u"Twin Peaks"_qs)), 0);
    // Weight counts up to 1: 150 and 100 tie.
    EXPECT_EQ(idOf(TvMazeApi::choose({show(7, "Dark", 150), show(8, "Dark", 100)}, u"Dark"_qs)), 0);
    // A bare show is read like a wrapped one, and the number 3 among the hits is passed over. Both
    // names match exactly, so the weight decides: 60 beats 50.
    EXPECT_EQ(idOf(TvMazeApi::choose({show(9, "Dark", 60, false), QJsonValue(3), show(10, "Dark", 50)}, u"dark"_qs)), 9);
    // An empty title matches only empty names.
    EXPECT_EQ(idOf(TvMazeApi::choose({show(11, "Anything", 10)}, u"!!"_qs)), 0);
    // With no hits there is nothing to choose, even for a good title.
    EXPECT_EQ(idOf(TvMazeApi::choose({}, u"Dark"_qs)), 0);
}

} // namespace qv::episode_meta_test
