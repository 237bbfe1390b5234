// Language codes, display names and audio tags of release names.
#include "language_codes.h"

#include <QtCore/QSet>
#include <gtest/gtest.h>

using namespace qv;

namespace {
const std::optional<QString> languageNone = std::nullopt;
// Read as UTF-8 because some names, such as Norwegian Bokmål, have letters outside ASCII.
std::optional<QString> languageSome(const char *text) { return QString::fromUtf8(text); }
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
    // The set drops repeats, so a size equal to the table's means that no code is listed twice.
    EXPECT_EQ(codes.size(), 111);
    // Every code of the table is canonical for itself or maps to the first
    // code of its name, and every name has a display form.
    for (const auto &[code, name] : table) {
        // Several codes may share one name: fra and fre are both French and both lead to fre. The
        // name therefore has to survive the way through the canonical code, while the code itself
        // may change.
        const std::optional<QString> canonical = canonicalLanguage(code);
        ASSERT_TRUE(canonical) << code.toStdString();
        EXPECT_EQ(languageName(*canonical), name) << code.toStdString();
    }
}

TEST(LanguageCodes, CanonicalLanguage)
{
    // Each pair is an input and its canonical code. Case and outer spaces do not matter, and a
    // region or numbering tail is dropped. A name must match as a whole, so "english (sdh)" gives
    // nothing. "no" also gives nothing, although "nor" is Norwegian: the bare two letters are
    // treated as a marker, not as a language.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        // two- and three-letter codes, regions, numbering tails, names
        {languageSome("en-US"), languageSome("eng")}, {languageSome("eng_2"), languageSome("eng")}, {languageSome("eng-2"), languageSome("eng")},
        {languageSome("English"), languageSome("eng")}, {languageSome("en"), languageSome("eng")}, {languageSome(" ENG "), languageSome("eng")},
        {languageSome("fra"), languageSome("fre")}, {languageSome("fr"), languageSome("fre")}, {languageSome("fre"), languageSome("fre")},
        {languageSome("zh-Hans"), languageSome("chi")}, {languageSome("zho"), languageSome("chi")}, {languageSome("zh"), languageSome("chi")},
        {languageSome("jap"), languageSome("jpn")}, {languageSome("ja"), languageSome("jpn")},
        // both ISO 639-2 forms go to the first code of the name
        {languageSome("deu"), languageSome("ger")}, {languageSome("ces"), languageSome("cze")}, {languageSome("nld"), languageSome("dut")},
        {languageSome("ron"), languageSome("rum")}, {languageSome("ell"), languageSome("gre")}, {languageSome("slk"), languageSome("slo")},
        {languageSome("fas"), languageSome("per")}, {languageSome("ice"), languageSome("isl")}, {languageSome("tgl"), languageSome("fil")},
        {languageSome("msa"), languageSome("may")}, {languageSome("scc"), languageSome("srp")},
        {languageSome("Norwegian Bokmål"), languageSome("nob")}, {languageSome("persian"), languageSome("per")},
        {languageSome("pt"), languageSome("por")}, {languageSome("pt-BR"), languageSome("por")}, {languageSome("fa"), languageSome("per")},
        {languageSome("nor"), languageSome("nor")}, {languageSome("Scottish Gaelic"), languageSome("gla")},
        // markers and unknowns
        {languageSome("no"), languageNone}, {languageSome("und"), languageNone}, {languageSome("mul"), languageNone}, {languageSome("original"), languageNone},
        {languageSome("auto"), languageNone}, {languageSome("zxx"), languageNone}, {languageSome("und-2"), languageNone}, {languageSome("   "), languageNone},
        {languageNone, languageNone}, {languageSome("xx"), languageNone}, {languageSome("english (sdh)"), languageNone}, {languageSome("klingon"), languageNone},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(canonicalLanguage(in), out) << in.value_or("<languageNone>").toStdString();

    // Codes are made canonical first and only then merged, in order of first appearance: en and
    // eng become one eng, xx is dropped and fr becomes fre.
    EXPECT_EQ(canonicalLanguages({"en", "eng", "xx", "fr"}), (QStringList{"eng", "fre"}));
    // The name and the two-letter code of one language merge as well, and the marker at the front
    // leaves no gap.
    EXPECT_EQ(canonicalLanguages({"und", "Hindi", "hi", "en-GB"}), (QStringList{"hin", "eng"}));
}

TEST(LanguageCodes, LanguageName)
{
    // Unlike canonicalLanguage, this keeps a numbering tail, so "eng-2" reads "English 2" and two
    // tracks of one language stay apart. A code that is not recognised is shown in capitals, and
    // so is one with a region: "pt-br" reads "PT-BR" though its canonical code is por. Markers,
    // empty text and a missing value have no name.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {languageSome("eng"), languageSome("English")}, {languageSome("eng-2"), languageSome("English 2")},
        {languageSome("fre_3"), languageSome("French 3")}, {languageSome("xyz"), languageSome("XYZ")},
        {languageSome("pt-br"), languageSome("PT-BR")}, {languageSome("fas"), languageSome("Persian")},
        {languageSome("nob"), languageSome("Norwegian Bokmål")}, {languageSome(" EN "), languageSome("English")},
        {languageSome("auto"), languageNone}, {languageSome("und"), languageNone}, {languageSome(""), languageNone}, {languageNone, languageNone},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(languageName(in), out) << in.value_or("<languageNone>").toStdString();
}

TEST(LanguageCodes, AudioTagsOfFileNamesAndLabels)
{
    struct Case {
        const char *text;
        bool isLabel;
        QStringList codes;
        // The rows give these as 0 or 1 in this order, which is also the order of the flags in the
        // expected AudioTags below.
        bool dual, dubbed, multi, subbed;
    };
    // A language next to a subtitle word describes the subtitles: "English.Subs" and "Korean Sub"
    // set the subbed flag and add no code. Repeated languages count once, and codes keep the order
    // of the text. The flags are searched more widely than the languages: "S01E03 English Dub"
    // yields no code, since English may belong to the title, yet it is still marked as dubbed.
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
        // Comparing whole values means that a row also fails on a flag or code it did not ask for,
        // not only on a missing one.
        const AudioTags expected{c.codes, c.dual, c.dubbed, c.multi, c.subbed};
        EXPECT_EQ(tags, expected) << c.text << " -> " << tags.codes.join(',').toStdString()
                                  << " dual " << tags.dual << " dubbed " << tags.dubbed
                                  << " multi " << tags.multi << " subbed " << tags.subbed;
    }
    // Missing text is accepted and gives the same empty tags as blank text.
    EXPECT_EQ(parseAudioTags(std::optional<QString>()), AudioTags{});
}

TEST(LanguageCodes, AudioSummary)
{
    AudioTags both;
    both.dual = true;
    both.multi = true;
    AudioTags multi;
    multi.multi = true;
    // With no codes the flags decide, and dual wins when both are set.
    EXPECT_EQ(audioSummary({}, both), QStringLiteral("Dual audio"));
    EXPECT_EQ(audioSummary({}, multi), QStringLiteral("Multi audio"));
    // With neither codes nor flags there is no summary at all, rather than an empty string.
    EXPECT_EQ(audioSummary({}, AudioTags{}), std::nullopt);
    // Known codes push the flags aside: both flags are set here, yet only the languages are shown.
    // An unknown code stays in the list in capitals, as languageName gives it.
    EXPECT_EQ(audioSummary({"eng", "xx"}, both), QStringLiteral("English · XX"));
    EXPECT_EQ(audioSummary({"hin", "eng-2"}, {}), QStringLiteral("Hindi · English 2"));
}
