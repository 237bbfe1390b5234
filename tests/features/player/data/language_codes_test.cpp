// Language codes, display names and audio tags of release names.
#include "language_codes.h"

#include <QtCore/QSet>
#include <gtest/gtest.h>

using namespace qv;

namespace {
const std::optional<QString> none = std::nullopt;
std::optional<QString> some(const char *text) { return QString::fromUtf8(text); }
} // namespace

TEST(LanguageCodes, TableShape)
{
    const auto &table = languageTable();
    EXPECT_EQ(table.size(), 111);
    EXPECT_EQ(table.first(), (std::pair<QString, QString>{"eng", "English"}));
    EXPECT_EQ(table.last(), (std::pair<QString, QString>{"wel", "Welsh"}));
    QSet<QString> codes;
    for (const auto &[code, name] : table)
        codes.insert(code);
    EXPECT_EQ(codes.size(), 111);
    // Every code of the table is canonical for itself or maps to the first
    // code of its name, and every name has a display form.
    for (const auto &[code, name] : table) {
        const std::optional<QString> canonical = canonicalLanguage(code);
        ASSERT_TRUE(canonical) << code.toStdString();
        EXPECT_EQ(languageName(*canonical), name) << code.toStdString();
    }
}

TEST(LanguageCodes, CanonicalLanguage)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        // two- and three-letter codes, regions, numbering tails, names
        {some("en-US"), some("eng")}, {some("eng_2"), some("eng")}, {some("eng-2"), some("eng")},
        {some("English"), some("eng")}, {some("en"), some("eng")}, {some(" ENG "), some("eng")},
        {some("fra"), some("fre")}, {some("fr"), some("fre")}, {some("fre"), some("fre")},
        {some("zh-Hans"), some("chi")}, {some("zho"), some("chi")}, {some("zh"), some("chi")},
        {some("jap"), some("jpn")}, {some("ja"), some("jpn")},
        // both ISO 639-2 forms go to the first code of the name
        {some("deu"), some("ger")}, {some("ces"), some("cze")}, {some("nld"), some("dut")},
        {some("ron"), some("rum")}, {some("ell"), some("gre")}, {some("slk"), some("slo")},
        {some("fas"), some("per")}, {some("ice"), some("isl")}, {some("tgl"), some("fil")},
        {some("msa"), some("may")}, {some("scc"), some("srp")},
        {some("Norwegian Bokmål"), some("nob")}, {some("persian"), some("per")},
        {some("pt"), some("por")}, {some("pt-BR"), some("por")}, {some("fa"), some("per")},
        {some("nor"), some("nor")}, {some("Scottish Gaelic"), some("gla")},
        // markers and unknowns
        {some("no"), none}, {some("und"), none}, {some("mul"), none}, {some("original"), none},
        {some("auto"), none}, {some("zxx"), none}, {some("und-2"), none}, {some("   "), none},
        {none, none}, {some("xx"), none}, {some("english (sdh)"), none}, {some("klingon"), none},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(canonicalLanguage(in), out) << in.value_or("<none>").toStdString();

    EXPECT_EQ(canonicalLanguages({"en", "eng", "xx", "fr"}), (QStringList{"eng", "fre"}));
    EXPECT_EQ(canonicalLanguages({"und", "Hindi", "hi", "en-GB"}), (QStringList{"hin", "eng"}));
}

TEST(LanguageCodes, LanguageName)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {some("eng"), some("English")}, {some("eng-2"), some("English 2")},
        {some("fre_3"), some("French 3")}, {some("xyz"), some("XYZ")},
        {some("pt-br"), some("PT-BR")}, {some("fas"), some("Persian")},
        {some("nob"), some("Norwegian Bokmål")}, {some(" EN "), some("English")},
        {some("auto"), none}, {some("und"), none}, {some(""), none}, {none, none},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(languageName(in), out) << in.value_or("<none>").toStdString();
}

TEST(LanguageCodes, AudioTagsOfFileNamesAndLabels)
{
    struct Case {
        const char *text;
        bool isLabel;
        QStringList codes;
        bool dual, dubbed, multi, subbed;
    };
    const Case cases[] = {
        {"Movie.2019.1080p.WEB-DL.Hindi.English.x264-GRP.mkv", false, {"hin", "eng"}, 0, 0, 0, 0},
        {"Movie.2019.1080p.English.Subs.mkv", false, {}, 0, 0, 0, 1},
        // An episode's title stands between its marker and the next release marker.
        {"Show.2019.S01E02.The.English.Game.1080p.Hindi.mkv", false, {"hin"}, 0, 0, 0, 0},
        // No release marker: only bracket groups and a trailing code tag count.
        {"Movie Hindi-eng.mkv", false, {"eng"}, 0, 0, 0, 0},
        {"Movie [Tamil] Telugu.mkv", false, {"tam"}, 0, 0, 0, 0},
        // Text before the first release marker is never searched.
        {"Movie (Hindi) 720p.mkv", false, {}, 0, 0, 0, 0},
        {"Movie.2020.720p.[Hindi + Tamil].Dual.Audio.mkv", false, {"hin", "tam"}, 1, 0, 0, 0},
        {"Film.2021.1080p.Multi.Dubbed.ESub.mkv", false, {}, 0, 1, 1, 1},
        {"Film.2021.1080p.Jap.Fra.Deu.mkv", false, {"jpn", "fre", "ger"}, 0, 0, 0, 0},
        {"Film.2021.1080p.English.English.mkv", false, {"eng"}, 0, 0, 0, 0},
        {"Season 1 · Hindi · English", true, {"hin", "eng"}, 0, 0, 0, 0},
        {"Season 2 Dual Audio Korean Sub", true, {}, 1, 0, 0, 1},
        // After an episode marker with no release marker behind it, the rest
        // is the episode's title.
        {"S01E03 English Dub", true, {}, 0, 1, 0, 0},
        {"Part 2 S01E03 [English] 1080p Hindi", true, {"eng", "hin"}, 0, 0, 0, 0},
        {"", false, {}, 0, 0, 0, 0},
        {"   ", true, {}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const AudioTags tags = parseAudioTags(QString::fromUtf8(c.text), c.isLabel);
        const AudioTags expected{c.codes, c.dual, c.dubbed, c.multi, c.subbed};
        EXPECT_EQ(tags, expected) << c.text << " -> " << tags.codes.join(',').toStdString()
                                  << " dual " << tags.dual << " dubbed " << tags.dubbed
                                  << " multi " << tags.multi << " subbed " << tags.subbed;
    }
    EXPECT_EQ(parseAudioTags(std::optional<QString>()), AudioTags{});
}

TEST(LanguageCodes, AudioSummary)
{
    AudioTags both;
    both.dual = true;
    both.multi = true;
    AudioTags multi;
    multi.multi = true;
    EXPECT_EQ(audioSummary({}, both), QStringLiteral("Dual audio"));
    EXPECT_EQ(audioSummary({}, multi), QStringLiteral("Multi audio"));
    EXPECT_EQ(audioSummary({}, AudioTags{}), std::nullopt);
    EXPECT_EQ(audioSummary({"eng", "xx"}, both), QStringLiteral("English · XX"));
    EXPECT_EQ(audioSummary({"hin", "eng-2"}, {}), QStringLiteral("Hindi · English 2"));
}
