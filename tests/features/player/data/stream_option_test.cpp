// Stream options: building, labels, readers, grouping, audio choices, season
// matching and the stream-link rules.
#include "season_encode.h"
#include "stream_link.h"
#include "stream_option.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Checks the rules that turn raw stream data into what the player offers. Some tests run tables of
// inputs through free functions and compare the results; others build a StreamOption from a file,
// a candidate or an episode and read its labels back. The list tests start from options made by a
// small helper that sets just the fields under test, then check grouping, audio rows and the
// season variant picked. No test keeps state for another, so they can run in whatever order.
const std::optional<QString> optionNone = std::nullopt;
// An empty text gives a present but empty string, not an absent one, so the tables below can test
// both cases apart.
std::optional<QString> optionSome(const char *text) { return QString::fromUtf8(text); }

// The channel is fixed at 1, so options differ by message id alone. The languages go into both
// audioLanguages and the codes of audioTags; no dual or multi tag is set, so a test that needs one
// sets it afterwards.
StreamOption option(qint64 id, const char *name, std::optional<QString> resolution = std::nullopt,
                    QStringList languages = {})
{
    StreamOption o;
    o.channelId = 1;
    o.messageId = id;
    o.name = QString::fromUtf8(name);
    o.resolutionLabel = resolution;
    o.audioLanguages = languages;
    o.audioTags.codes = languages;
    return o;
}

// Reduces a list to its message ids, so that one comparison checks both which options are in it
// and their order.
QList<qint64> optionIdsOf(const QList<StreamOption> &options)
{
    QList<qint64> ids;
    for (const StreamOption &o : options)
        ids.append(o.messageId);
    return ids;
}

} // namespace

TEST(StreamOptionReaders, ParseResolutionAndHeight)
{
    // The rows also pin the order of the tests inside the reader: "Film.1080p.1440" gives 1440p
    // although 1080p stands first in the name. The bare number is enough, without the p.
    const std::pair<std::optional<QString>, std::optional<QString>> resolutions[] = {
        // "720" anywhere wins before every other test, even inside 1720.
        {optionSome("Show.1720.1080p.mkv"), optionSome("720p")}, {optionSome("Film.720p.x264"), optionSome("720p")},
        {optionSome("Film.4K.HDR"), optionSome("2160p")}, {optionSome("Film.UHD.BluRay"), optionSome("2160p")},
        {optionSome("Film.2160p"), optionSome("2160p")}, {optionSome("Film.1440p"), optionSome("1440p")},
        {optionSome("Film.1080p.1440"), optionSome("1440p")}, {optionSome("Film.1080P"), optionSome("1080p")},
        {optionSome("Film.576p"), optionSome("576p")}, {optionSome("Film.540p"), optionSome("540p")},
        {optionSome("Film.480p"), optionSome("480p")}, {optionSome("Film.360p"), optionSome("360p")},
        {optionSome("x264"), optionNone}, {optionSome(""), optionNone}, {optionNone, optionNone},
    };
    for (const auto &[in, out] : resolutions)
        EXPECT_EQ(parseResolution(in), out) << in.value_or("<optionNone>").toStdString();

    // The first long enough run of digits wins, whatever it means: in "Film.2019.576p" the year
    // gives 2019. Two digits are too few, three are enough, and eight are cut to the first five,
    // so "12345678" gives 12345. UHD and 4k have no usable digits and map to 2160.
    const std::pair<std::optional<QString>, std::optional<int>> heights[] = {
        {optionSome("1080p"), 1080}, {optionSome("UHD"), 2160}, {optionSome("4k"), 2160}, {optionSome("720P"), 720},
        {optionSome("Film.2019.576p"), 2019}, {optionSome("12345678"), 12345}, {optionSome("p"), std::nullopt},
        {optionSome("42"), std::nullopt}, {optionSome(""), std::nullopt}, {optionNone, std::nullopt},
    };
    for (const auto &[in, out] : heights)
        EXPECT_EQ(resolutionHeight(in), out) << in.value_or("<optionNone>").toStdString();
}

TEST(StreamOptionReaders, CodecAndContainer)
{
    // In "Film.x265.AVC" the AVC mark wins although x265 comes first, so the result follows the
    // order of the codec tests and not the position in the name.
    const std::pair<std::optional<QString>, std::optional<QString>> codecs[] = {
        {optionSome("Film.H.264.mkv"), optionSome("h264")}, {optionSome("Film.AV1"), optionSome("av1")},
        {optionSome("Film.x265.AVC"), optionSome("h264")}, {optionSome("Film.HEVC"), optionSome("hevc")},
        {optionSome("film.h265"), optionSome("hevc")}, {optionSome("Film.XviD"), optionNone}, {optionNone, optionNone},
    };
    for (const auto &[in, out] : codecs)
        EXPECT_EQ(parseCodec(in), out) << in.value_or("<optionNone>").toStdString();

    // The container comes from the ending with its dot: a bare "mkv" gives nothing, while a
    // trailing space after ".MKV" does no harm. Endings outside the accepted set, such as avi and
    // webm, give nothing rather than their own text.
    const std::pair<std::optional<QString>, std::optional<QString>> containers[] = {
        {optionSome("Film.AVI"), optionNone}, {optionSome("Film.MKV "), optionSome("mkv")}, {optionSome("a.mp4"), optionSome("mp4")},
        {optionSome("a.M4V"), optionSome("m4v")}, {optionSome("a.webm"), optionNone}, {optionSome("mkv"), optionNone}, {optionNone, optionNone},
    };
    for (const auto &[in, out] : containers)
        EXPECT_EQ(parseContainer(in), out) << in.value_or("<optionNone>").toStdString();
    EXPECT_EQ(containerName(optionSome("mkv")), optionSome("MKV"));
    EXPECT_EQ(containerName(optionNone), optionNone);
}

TEST(StreamOptionReaders, BitrateAndSizeLabels)
{
    // Below 1000 the value stays in kbps. The decimal is dropped from 10000 up, and that is
    // decided before rounding: 9960 is 9.96 Mbps, still below ten, so it prints as "10.0 Mbps"
    // while 10000 prints as "10 Mbps". Zero and negative rates count as unknown.
    const std::pair<std::optional<qint64>, std::optional<QString>> bitrates[] = {
        {999, optionSome("999 kbps")}, {1000, optionSome("1.0 Mbps")}, {4500, optionSome("4.5 Mbps")},
        {9960, optionSome("10.0 Mbps")}, {10000, optionSome("10 Mbps")}, {12000, optionSome("12 Mbps")},
        {0, optionNone}, {-5, optionNone}, {std::nullopt, optionNone},
    };
    for (const auto &[in, out] : bitrates)
        EXPECT_EQ(formatBitrate(in), out) << in.value_or(-999);

    // Units are powers of 1024. 524288 bytes is exactly half a megabyte and rounds up to 1 MB;
    // 1073741823 is one byte short of a gigabyte and so stays "1024 MB". A single byte still gets
    // a label, "0 MB", but a size of zero gets none.
    const std::pair<std::optional<qint64>, std::optional<QString>> sizes[] = {
        {524288, optionSome("1 MB")}, {1073741823, optionSome("1024 MB")}, {1073741824, optionSome("1.0 GB")},
        {1610612736, optionSome("1.5 GB")}, {16106127360, optionSome("15 GB")}, {700 * 1048576LL, optionSome("700 MB")},
        {1, optionSome("0 MB")}, {0, optionNone}, {std::nullopt, optionNone},
    };
    for (const auto &[in, out] : sizes)
        EXPECT_EQ(formatSize(in), out) << in.value_or(-999);
}

TEST(StreamOption, BuiltFromAFile)
{
    ApiFile f;
    f.id = 9;
    f.fileName = QStringLiteral("Movie.2019.1080p.WEB-DL.Hindi.English.x264-GRP.mkv");
    f.resolutionLabel = QStringLiteral("1080p");
    f.fileSizeBytes = 2147483648;
    f.channelId = 5;
    f.messageId = 6;
    // The codes from the service come first, in three-letter form, and the unknown "xx" is
    // dropped. Then the languages in the name are added if not there yet: English already is,
    // Hindi is not, which gives eng, tam, hin. The tags keep what the name says, in its order:
    // hin, eng.
    f.languages = {"en", "ta", "xx"};
    const StreamOption o = StreamOption::fromFile(f);
    EXPECT_EQ(o.fileKey(), QStringLiteral("5:6"));
    EXPECT_EQ(o.resolution(), optionSome("1080p"));
    EXPECT_EQ(o.audioLanguages, (QStringList{"eng", "tam", "hin"}));
    EXPECT_EQ(o.audioTags.codes, (QStringList{"hin", "eng"}));
    EXPECT_EQ(o.bitrateKbps, std::nullopt);
    EXPECT_EQ(o.label, optionNone);
    EXPECT_EQ(o.codecLabel(), optionSome("H.264 · MKV"));
    EXPECT_EQ(o.encoder(), optionSome("GRP"));
    EXPECT_EQ(o.sizeLabel(), QStringLiteral("2.0 GB"));
    EXPECT_EQ(o.audioLine(true), optionSome("English · Tamil · Hindi"));

    // With nothing but a name, both ids stay 0 and the key is still well formed. The size label is
    // then an empty string, whereas the other labels are absent optionals, so callers test them
    // differently.
    ApiFile bare;
    bare.fileName = QStringLiteral("film.avi");
    const StreamOption b = StreamOption::fromFile(bare);
    EXPECT_EQ(b.fileKey(), QStringLiteral("0:0"));
    EXPECT_EQ(b.codecLabel(), optionNone);
    EXPECT_EQ(b.sizeLabel(), QString());
    EXPECT_EQ(b.audioLine(true), optionNone);
}

TEST(StreamOption, BuiltFromACandidate)
{
    StreamCandidate c;
    c.channelId = 3;
    c.messageId = 4;
    c.name = QStringLiteral("Film.2020.2160p.Dual.Audio.HEVC.mp4");
    c.sizeBytes = 1000;
    c.videoBitrateKbps = 15000;
    // A two-letter code and a language name for the same language collapse into one entry: "ko"
    // and "Korean" both become kor, and the first position is kept.
    c.languages = {"ko", "Korean", "eng"};
    const StreamOption o = StreamOption::fromCandidate(c);
    EXPECT_EQ(o.fileKey(), QStringLiteral("3:4"));
    EXPECT_EQ(o.resolutionLabel, optionNone);
    EXPECT_EQ(o.resolution(), optionSome("2160p")); // no label from the service: read from the name
    EXPECT_EQ(o.bitrateLabel(), optionSome("15 Mbps"));
    EXPECT_EQ(o.audioLanguages, (QStringList{"kor", "eng"}));
    EXPECT_TRUE(o.audioTags.dual);
    // With false the line is made from the tags instead of the language list, so the two languages
    // above do not show here.
    EXPECT_EQ(o.audioLine(false), optionSome("Dual audio"));
    EXPECT_EQ(o.codecLabel(), optionSome("HEVC · MP4"));
    EXPECT_EQ(o.sizeLabel(), QStringLiteral("0 MB"));

    // The name still says 2160p; a resolution given by the service goes before it.
    c.resolution = QStringLiteral("720p");
    EXPECT_EQ(StreamOption::fromCandidate(c).resolution(), optionSome("720p"));
}

TEST(StreamOption, ResolutionFallsBackFromNameToLabel)
{
    // The option has no resolution label of its own, so the answer has to come from the texts:
    // first the name, then the label. The steps below fill in the label, then a name that
    // overrules it.
    StreamOption o = option(1, "Episode.mkv");
    EXPECT_EQ(o.resolution(), optionNone);
    o.label = QStringLiteral("Season 1 [1080p x265]");
    EXPECT_EQ(o.resolution(), optionSome("1080p"));
    EXPECT_EQ(o.codecLabel(), optionSome("HEVC · MKV")); // codec read from the label
    o.name = QStringLiteral("Episode.480p.mkv");
    EXPECT_EQ(o.resolution(), optionSome("480p"));
}

TEST(StreamOption, BuiltFromAnEpisodeAndItsVariant)
{
    StreamEpisode e;
    e.channelId = 8;
    e.messageId = 80;
    e.sizeBytes = 300 * 1048576LL;
    e.name = QStringLiteral("Show.S01E01.1080p.English.Multi.x264.mkv");
    // Hindi is in the label alone and English in the name alone. The label is read first, hence
    // hin before eng in the merged list.
    SeasonVariant v{QStringLiteral("s1-hi"), QStringLiteral("Season 1 · Hindi · Dual"), 1, 10};
    const StreamOption o = StreamOption::fromEpisode(e, v);
    EXPECT_EQ(o.fileKey(), QStringLiteral("8:80"));
    EXPECT_EQ(o.audioLanguages, (QStringList{"hin", "eng"}));
    EXPECT_EQ(o.audioTags.codes, o.audioLanguages);
    EXPECT_TRUE(o.audioTags.dual);  // from the label
    EXPECT_TRUE(o.audioTags.multi); // from the name
    EXPECT_EQ(o.resolutionLabel, optionSome("1080p")); // the label has optionNone: from the name
    EXPECT_EQ(o.label, v.label);
    EXPECT_EQ(o.seasonKey, optionSome("s1-hi"));
    EXPECT_EQ(o.bitrateKbps, std::nullopt);
    EXPECT_EQ(o.sizeLabel(), QStringLiteral("300 MB"));

    // Here the variant's label beats the file name, which still says 1080p. That is the reverse of
    // the fallback in resolution(), where the name goes before the label.
    v.label = QStringLiteral("Season 1 720p");
    EXPECT_EQ(StreamOption::fromEpisode(e, v).resolutionLabel, optionSome("720p"));
}

TEST(StreamOptionLists, GroupByResolution)
{
    // Option 5 has no resolution label and joins the 1080p group through its name; option 2 has
    // neither and ends in the group without a label.
    const QList<StreamOption> options = {
        option(1, "a", optionSome("720p")), option(2, "b"), option(3, "c", optionSome("2160p")),
        option(4, "d", optionSome("720p")), option(5, "e.1080p.mkv"),
    };
    const QList<ResolutionGroup> groups = groupByResolution(options);
    // Groups run from the highest resolution down, with the unlabelled group last. Inside a group
    // the options keep their incoming order, as 1 and 4 show, and the group's label is
    // upper-cased.
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].label, optionSome("2160P"));
    EXPECT_EQ(groups[1].label, optionSome("1080P"));
    EXPECT_EQ(groups[2].label, optionSome("720P"));
    EXPECT_EQ(optionIdsOf(groups[2].options), (QList<qint64>{1, 4}));
    EXPECT_EQ(groups[3].label, optionNone);
    EXPECT_EQ(optionIdsOf(groups[3].options), (QList<qint64>{2}));
    EXPECT_TRUE(groupByResolution({}).isEmpty());
}

TEST(StreamOptionLists, AudioLinesAndSeeding)
{
    // A tagged option without languages: its line is "Dual audio" even when languages are left
    // out, so it differs from an option with no tags at all.
    StreamOption dual = option(3, "c");
    dual.audioTags.dual = true;
    const QList<StreamOption> same = {option(1, "a", optionNone, {"eng"}), option(2, "b", optionNone, {"eng"})};
    EXPECT_FALSE(rungAudioDiffers(same, true));
    const QList<StreamOption> differ = {option(1, "a", optionNone, {"eng"}), option(2, "b", optionNone, {"hin"})};
    EXPECT_TRUE(rungAudioDiffers(differ, true));
    EXPECT_FALSE(rungAudioDiffers(differ, false)); // no tags: both lines are optionNone
    EXPECT_TRUE(rungAudioDiffers({option(1, "a"), dual}, false));
    EXPECT_FALSE(rungAudioDiffers({}, true));

    EXPECT_FALSE(audioLanguagesWorthDrawing({"eng"}));
    EXPECT_TRUE(audioLanguagesWorthDrawing({"eng", "hin"}));

    // The preferred language is used only if it is on offer. Otherwise the answer is eng and not
    // the first entry: the last case offers just hin and still gives eng.
    EXPECT_EQ(seededAudioLanguage(optionSome("hin"), {"eng", "hin"}), QStringLiteral("hin"));
    EXPECT_EQ(seededAudioLanguage(optionSome("kor"), {"eng", "hin"}), QStringLiteral("eng"));
    EXPECT_EQ(seededAudioLanguage(optionNone, {"hin"}), QStringLiteral("eng"));
}

TEST(StreamOptionLists, AudioChoices)
{
    const StreamOption current = option(1, "cur", optionSome("1080p"), {"eng"});
    const StreamOption hindi720 = option(2, "h720", optionSome("720p"), {"hin"});
    const StreamOption hindi1080 = option(3, "h1080", optionSome("1080p"), {"hin", "tam"});
    // One usable track among five. "auto" and "no" are skipped even though "auto" names a
    // language, "en" counts as eng, the second English track is a duplicate and "und" gives no
    // row. The English row therefore carries track 1.
    const QList<AudioTrackInfo> tracks = {
        {"auto", optionSome("eng")}, {"no", optionNone}, {"1", optionSome("en")}, {"2", optionSome("eng")}, {"3", optionSome("und")},
    };

    // Hindi points at the option of the current height.
    QList<AudioChoice> rows = audioChoices({current, hindi720, hindi1080}, current, tracks);
    // The file's own languages come first, then those found in the other options, one row per
    // language: eng, hin, tam.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (AudioChoice{"eng", true, "English", std::nullopt, optionSome("1")}));
    EXPECT_EQ(rows[1].code, QStringLiteral("hin"));
    EXPECT_FALSE(rows[1].inCurrentFile);
    // Option 2 also has Hindi and comes earlier in the list, but option 3 matches the 1080p of the
    // current one. No track id goes with it, since the language is in another file.
    EXPECT_EQ(rows[1].option->messageId, 3);
    EXPECT_EQ(rows[1].trackId, optionNone);
    EXPECT_EQ(rows[2].code, QStringLiteral("tam"));
    EXPECT_EQ(rows[2].label, QStringLiteral("Tamil"));

    // Without an option of that height: the first option with the language.
    rows = audioChoices({current, hindi720}, current, tracks);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].option->messageId, 2);

    // Languages the current option declares but no track carries are in the
    // file without a track; unknown codes are labelled upper-cased.
    const StreamOption declared = option(4, "d", optionSome("720p"), {"eng", "xyz"});
    // With no tracks known, both declared languages still count as in the current file; a choice
    // of one of them has no track to switch to.
    rows = audioChoices({declared}, declared, {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1], (AudioChoice{"xyz", true, "XYZ", std::nullopt, std::nullopt}));

    // No current option: every language comes from the options.
    rows = audioChoices({hindi720, hindi1080}, std::nullopt, {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].option->messageId, 2);
    // Without options the tracks still give their one English row.
    EXPECT_EQ(audioChoices({}, std::nullopt, tracks).size(), 1);
}

TEST(SeasonEncode, VariantOfAnotherSeason)
{
    SeriesCatalogue cat;
    // The matching reads the label, not the key. Season 2 offers both a match for the first
    // variant and a better ranked one, season 3 differs by rank alone, and season 4 has nothing to
    // tell its variants apart.
    cat.seasons = {
        {"s1-1080", "1080p x265 Season 1", 1, {}},
        {"s1-480", "480p", 1, {}},
        {"s2-1080", "1080p x265", 2, {}},
        {"s2-720", "720p x264", 2, {}},
        {"s3-a", "Season 3 HEVC", 3, {}},
        {"s3-b", "Season 3 720p HEVC", 3, {}},
        {"s4-a", "Season 4", 4, {}},
        {"s4-b", "Season 4 again", 4, {}},
    };
    struct Case {
        qint64 season;
        const char *current;
        const char *expected;
    };
    // For "s1-480" season 2 has no 480p variant, so rank decides and 720p x264 goes before 1080p
    // x265. For season 5 the current key comes back unchanged, so the result may belong to a
    // season other than the one asked for.
    const Case cases[] = {
        {2, "s1-1080", "s2-1080"}, // same resolution and codec
        {2, "s1-480", "s2-720"},   // else the best rank
        {2, "gone", "s2-720"},     // no current variant: no label to match, so rank
        {3, "s1-480", "s3-b"},     // 720p HEVC before other HEVC
        {4, "s1-480", "s4-a"},     // all equal: catalogue order
        {5, "s1-480", "s1-480"},   // no variant of that season
    };
    for (const Case &c : cases)
        EXPECT_EQ(seasonVariantKeyFor(cat, c.season, QString::fromLatin1(c.current)),
                  QString::fromLatin1(c.expected))
            << c.season << " " << c.current;
}

TEST(StreamLink, RenewDelayLapsingAndForbidden)
{
    // The delay is 20 seconds doubled for each failure after the first: the fourth gives 20 * 8 =
    // 160. The fifth would give 320 and is held at 300. Counts below one are treated as the first
    // failure, and 50 checks that the cap holds where plain doubling would not fit in 32 bits.
    const std::pair<int, qint64> delays[] = {{-1, 20}, {0, 20}, {1, 20}, {2, 40}, {3, 80},
                                             {4, 160}, {5, 300}, {12, 300}, {50, 300}};
    for (const auto &[failures, seconds] : delays)
        EXPECT_EQ(renewRetryDelay(failures).count(), seconds) << failures;

    // The link counts as lapsing from exactly 120 seconds before its expiry, so it can be renewed
    // ahead of time; 121 seconds before, it is still good. A link already past its expiry counts
    // too.
    const QDateTime expiry = QDateTime::fromString(QStringLiteral("2026-01-01T12:00:00Z"), Qt::ISODate);
    EXPECT_FALSE(streamLinkLapsing(expiry, expiry.addSecs(-121)));
    EXPECT_TRUE(streamLinkLapsing(expiry, expiry.addSecs(-120)));
    EXPECT_TRUE(streamLinkLapsing(expiry, expiry.addSecs(30)));

    // The number alone is not enough. It needs either "HTTP error" before it or "Forbidden" after
    // it, in upper or lower case, so a stray 403 in another message is not taken for a refused
    // link.
    const std::pair<const char *, bool> errors[] = {
        {"HTTP error 403 Forbidden", true}, {"403", false}, {"http error 403", true},
        {"403 FORBIDDEN", true}, {"HTTP error 404 Not Found", false}, {"", false},
    };
    for (const auto &[text, forbidden] : errors)
        EXPECT_EQ(mpvErrorIsForbidden(QString::fromLatin1(text)), forbidden) << text;
}
