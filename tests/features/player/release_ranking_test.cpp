// Release names read into rank terms, and the stream order of a film's files.
#include "release_ranking.h"
#include "stream_option.h"

#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;

namespace {

// A typed empty value, so the tables and calls below can leave out a text without spelling out the
// optional's type.
const std::optional<QString> rankingNone = std::nullopt;
std::optional<QString> rankingSome(const char *text) { return QString::fromUtf8(text); }

// Makes a file whose channel and running time are fixed and whose size has a default. Files made
// this way differ in name and label, so those alone decide their order.
StreamCandidate candidate(qint64 id, const char *name, std::optional<QString> resolution = std::nullopt,
                          qint64 sizeBytes = 1'000'000'000)
{
    StreamCandidate c;
    c.channelId = 1;
    c.messageId = id;
    c.name = QString::fromUtf8(name);
    c.resolution = resolution;
    c.sizeBytes = sizeBytes;
    c.durationSeconds = 6000;
    return c;
}

// Reduces a ranked list to its ids, so an expected order can be written as a short list of
// numbers.
QList<qint64> rankingIdsOf(const QList<StreamCandidate> &candidates)
{
    QList<qint64> ids;
    for (const StreamCandidate &c : candidates)
        ids.append(c.messageId);
    return ids;
}

// Turns a candidate into rank terms with the given index as its place in the input. The source
// label and low-trust mark are not set here, so grade and source are read from the name.
RankTerms termsOf(const StreamCandidate &c, qint64 index)
{
    StreamRankInput in;
    in.durationSeconds = c.durationSeconds;
    in.hasSubtitles = c.hasSubtitles;
    in.index = index;
    in.isHdr = c.isHdr;
    in.name = c.name;
    in.resolution = c.resolution;
    in.sizeBytes = c.sizeBytes;
    in.bitrateKbps = c.videoBitrateKbps;
    return streamRankTerms(in);
}

// Realistic release names: titles, years, resolutions, sources, codecs,
// groups and tags in the combinations seen in real catalogues.
QList<StreamCandidate> randomCandidates(int count, quint32 seed, bool uniqueSizes)
{
    static const char *titles[] = {"The.Long.Night", "Heat", "Blade.Runner", "Spirited.Away", "Dune.Part.Two"};
    static const char *resolutions[] = {"2160p", "1080p", "720p", "480p", "", "4K", "UHD"};
    static const char *sources[] = {"BluRay", "WEB-DL", "WEBRip", "HDTV", "HDRip", "BDRip", "REMUX", "HDCAM", "HD-TS", ""};
    static const char *codecs[] = {"x264", "x265", "HEVC", "AV1", "10bit.x265", "H.264", ""};
    static const char *extras[] = {"", "HDR", "DV", "Extended", "Directors.Cut", "Hindi.English", "Dual.Audio", "IMAX"};
    static const char *groups[] = {"-SPARKS", "-PSA", "-Pahe", "-GalaxyRG", " [YTS.MX]", "-RARBG", "", "-x265"};
    static const char *labels[] = {"2160p", "1080p", "720p", "480p"};
    // The same seed, count and size mode give the same list again, so a failing run can be
    // repeated.
    QRandomGenerator rng(seed);
    auto pick = [&rng](const auto &list) {
        return QString::fromUtf8(list[rng.bounded(int(std::size(list)))]);
    };
    QList<StreamCandidate> out;
    for (int i = 0; i < count; ++i) {
        // bounded(35) gives 0 to 34, so the years run from 1990 to 2024.
        QStringList parts{pick(titles), QString::number(1990 + rng.bounded(35))};
        // A braced list is evaluated from left to right, so the four draws happen in a fixed
        // order. Empty picks are left out, which also gives names without a resolution, source or
        // codec.
        for (const QString &part : {pick(resolutions), pick(sources), pick(extras), pick(codecs)})
            if (!part.isEmpty())
                parts.append(part);
        StreamCandidate c;
        c.channelId = 1;
        c.messageId = i + 1;
        c.name = parts.join(QLatin1Char('.')) + pick(groups) + (rng.bounded(3) ? ".mkv" : ".mp4");
        // About half the files carry a label. It is drawn apart from the name and may contradict
        // it; the others leave the height to be read from the name.
        if (rng.bounded(2))
            c.resolution = pick(labels);
        // With unique sizes, file i is 7919 bytes larger than file i - 1, so no two are equal.
        // Otherwise the size is 1, 2 or 3 billion bytes, as the upper bound is excluded, and ties
        // are common.
        c.sizeBytes = uniqueSizes ? 500'000'000LL + i * 7919LL : 1'000'000'000LL * rng.bounded(1, 4);
        // About a third of the files get no duration, and below about half get no bitrate, so the
        // terms also have to be worked out from missing values.
        if (rng.bounded(3))
            c.durationSeconds = 5000 + rng.bounded(3000);
        if (rng.bounded(2))
            c.videoBitrateKbps = rng.bounded(1000, 30000);
        c.hasSubtitles = rng.bounded(2);
        c.isHdr = rng.bounded(5) == 0;
        out.append(c);
    }
    return out;
}

} // namespace

TEST(ReleaseBody, CutsExtensionGroupAndEverythingBeforeTheMarker)
{
    struct Case {
        const char *name;
        const char *body;
        bool marker;
    };
    // The body is lower-cased and starts right after the first marker, a year or a resolution. In
    // the first row 2019 is the marker, so ".1080p" stays; in "Film.4K.HDR.mkv" the marker is 4K
    // and ".hdr" remains. With no marker, as in "Film.CAMRip", the whole name is the body.
    const Case cases[] = {
        {"Movie.Name.2019.1080p.BluRay.x264-GROUP.mkv", ".1080p.bluray.x264", true},
        {"Show.2021.720p.WEB-DL.x265-PSA.mkv", ".720p.web-dl.x265", true},
        {"Film.2020.HD-TS", ".hd-ts", true},         // a hyphenated source is no group
        {"Film.2020.1080p.WEB-DL", ".1080p.web-dl", true}, // -dl is a release word
        {"The.Cam.Girl.2019.1080p.WEBRip", ".1080p.webrip", true},
        {"Film.CAMRip", "film.camrip", false},
        {"Film.2019.AV1", "", true},                 // .av1 reads as an extension
        {"  Film 720p Hindi-eng.MKV ", " hindi-eng", true},
        {"Film.4K.HDR.mkv", ".hdr", true},
        {"Film.UHD-Remux", "-remux", true},
        {"", "", false},
    };
    for (const Case &c : cases) {
        const ReleaseBody b = releaseBodyCut(QString::fromUtf8(c.name));
        EXPECT_EQ(b.body, QString::fromUtf8(c.body)) << c.name;
        EXPECT_EQ(b.markerFound, c.marker) << c.name;
        // The short form must give the same body as the one that also tells whether a marker was
        // found.
        EXPECT_EQ(releaseBody(QString::fromUtf8(c.name)), b.body);
    }
}

TEST(NameReaders, GradeSourceBurdenHdrEdition)
{
    struct Case {
        const char *name;
        // Lower numbers are better. Source runs from 0 for BluRay over 1 for WEB, 2 for WEBRip and
        // 3 for HDTV or DVD to 4 when the name gives no source the ranking knows.
        int grade, source, burden;
        bool hdr;
        // 0 for a name with an edition such as Extended or Director's Cut after the marker, 1 for
        // any other name.
        int edition;
    };
    // Burden is 1 for AV1 and for 10-bit names, but 0 for plain x265 or HEVC. "Film.2019.AV1"
    // shows that readers differ: the grade misses the codec because it is cut off as an extension,
    // while the burden still sees it.
    const Case cases[] = {
        {"Movie.Name.2019.1080p.BluRay.x264-GROUP.mkv", 0, 0, 0, false, 1},
        {"Show.2021.720p.WEB-DL.x265-PSA.mkv", 0, 1, 0, false, 1},
        {"Film.2020.HD-TS", 3, 4, 0, false, 1},
        {"The.Cam.Girl.2019.1080p.WEBRip", 0, 2, 0, false, 1},
        {"Film.CAMRip", 3, 4, 0, false, 1},
        {"Film.2019.10bit.HEVC", 0, 4, 1, false, 1},
        {"Film.2019.1080p.x264", 0, 4, 0, false, 1},
        {"Film.2019.1080p.AV1.mkv", 1, 4, 1, false, 1},
        {"Film.2019.AV1", 0, 4, 1, false, 1},
        {"Film.2019.2160p.UHD.BluRay.REMUX.HDR.HEVC", 2, 0, 0, true, 1},
        {"Film.2019.1080p.XviD.BDRip", 3, 0, 0, false, 1},
        {"Film.2019.1080p.BDRip.XviD", 0, 0, 0, false, 1}, // .xvid reads as an extension
        {"Film.2019.DVDScr", 3, 3, 0, false, 1}, // a screener, as its source rank says
        {"Film.2019.720p.Screener", 3, 4, 0, false, 1},
        {"Film.2019.HDTV.Main10", 0, 3, 1, false, 1},
        {"Film.2019.Web.Dolby.Vision", 0, 1, 0, true, 1},
        {"Film.2019.2160p.DV.HLG", 0, 4, 0, true, 1},
        {"Film.2019.Directors.Cut.1080p", 0, 4, 0, false, 0},
        {"Film.2019.1080p.Extended.Edition", 0, 4, 0, false, 0},
        {"Extended.Film.2019.1080p", 0, 4, 0, false, 1}, // before the marker: not read
        {"Film.2019.Final_Cut.Redux", 0, 4, 0, false, 0},
        {"", 0, 4, 0, false, 1},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(releaseGrade(name, false, rankingNone), c.grade) << c.name;
        EXPECT_EQ(releaseSourceRank(name, rankingNone), c.source) << c.name;
        EXPECT_EQ(decodeBurdenRank(name), c.burden) << c.name;
        EXPECT_EQ(isHdrRelease(name), c.hdr) << c.name;
        EXPECT_EQ(editionNameRank(name), c.edition) << c.name;
    }
    // The service's source label and low-trust mark.
    const QString plain = QStringLiteral("Film.2019.1080p.x264");
    // The low-trust flag and the text "low" each lift a name that would be grade 0 to grade 3
    // without help from the other.
    EXPECT_EQ(releaseGrade(plain, true, rankingNone), 3);
    EXPECT_EQ(releaseGrade(plain, false, rankingSome("low")), 3);
    EXPECT_EQ(releaseSourceRank(plain, rankingSome("BluRay")), 0);
    EXPECT_EQ(releaseSourceRank(plain, rankingSome("WEB")), 1);
    // The label wins over the name: WEB-Rip alone would give 2, but "bluray" gives 0. Its letter
    // case does not matter, as "BluRay" gave the same above.
    EXPECT_EQ(releaseSourceRank(QStringLiteral("Film.2019.WEB-Rip"), rankingSome("bluray")), 0);
}

// Real release names that were read wrong: "4k" or "uhd" inside another word,
// a "4K" word beside an explicit height, and a DVD screener graded as clean.
TEST(NameReaders, RealReleaseNamesReadRight)
{
    struct Case {
        const char *name;
        std::optional<QString> resolution;
        std::optional<int> height;
        int grade;
    };
    // "384kbps" and "64kbps" hold the letters "4k", and "SiLUHD" ends in "uhd", yet none of them
    // is a resolution. An explicit height wins wherever it stands; 4K or UHD gives 2160p only when
    // no height is named.
    const Case cases[] = {
        {"Movie.2019.1080p.BluRay.DD5.1.384kbps.x264-GRP.mkv", rankingSome("1080p"), 1080, 0},
        {"Documentary.2018.WEB.AAC.64kbps.x264-GRP.mp4", rankingNone, std::nullopt, 0},
        {"The.Lighthouse.2019.1080p.WEB-DL.DD5.1.H264-SiLUHD.mkv", rankingSome("1080p"), 1080, 0},
        {"Nomadland.2020.WEBRip.AAC2.0.x264-SiLUHD", rankingNone, std::nullopt, 0},
        {"Aliens.1986.1080p.4K.REMASTERED.BluRay.x264-GRP.mkv", rankingSome("1080p"), 1080, 0},
        {"Jaws.1975.4K.RESTORED.1080p.BluRay.DTS.x264.mkv", rankingSome("1080p"), 1080, 0},
        {"Heat.1995.REMASTERED.UHD.BluRay.1080p.x265-GRP", rankingSome("1080p"), 1080, 0},
        {"The.Thing.1982.4K.REMASTERED.480p.BluRay.x264", rankingSome("480p"), 480, 0},
        {"Dune.2021.4K.HDR.DV.2160p.WEB.H265-GRP.mkv", rankingSome("2160p"), 2160, 0},
        {"Dune.2021.4K.HDR.DV.WEB.H265-GRP.mkv", rankingSome("2160p"), 2160, 0},
        {"Interstellar.2014.UHD.BluRay.x265-GRP.mkv", rankingSome("2160p"), 2160, 0},
        {"Arrival.2016.DVDSCR.x264-GRP.mkv", rankingNone, std::nullopt, 3},
        {"Joker.2019.DVD-SCR.480p.x264.mkv", rankingSome("480p"), 480, 3},
        {"Tenet.2020.720p.DVDScr.x264-GRP", rankingSome("720p"), 720, 3},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(parseResolution(name), c.resolution) << c.name;
        // The height is taken from the parsed label, so both readers have to agree: no label means
        // no height.
        EXPECT_EQ(resolutionHeight(parseResolution(name)), c.height) << c.name;
        EXPECT_EQ(releaseGrade(name, false, rankingNone), c.grade) << c.name;
    }
    // The same readings straight from labels and in the stream order's height tier.
    EXPECT_EQ(resolutionHeight(rankingSome("1080p 4K")), 1080);
    EXPECT_EQ(resolutionHeight(rankingSome("4K")), 2160);
    // Given as a label, the text is read by its leading number. The "4k" inside it must not turn
    // it into 2160.
    EXPECT_EQ(resolutionHeight(rankingSome("384kbps")), 384);
    StreamRankInput in;
    in.name = QStringLiteral("Movie.2019.1080p.BluRay.DD5.1.384kbps.x264-GRP.mkv");
    // Term 6 is the height tier, read from the name because no resolution is set. 1080 lines give
    // 1; taking "384kbps" for 4K would give 3.
    EXPECT_EQ(streamRankTerms(in)[6], 1);
}

TEST(NameReaders, ParseEncoder)
{
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"Film [YTS.MX].mp4", rankingSome("YTS")},
        {"Film.2019.720p.BluRay.x264-SPARKS.mkv", rankingSome("SPARKS")},
        {"Film.2019-x265", rankingNone},
        {"Film.2019.1080p.WEB-DL", rankingNone},
        {"Film.2019.1080p.x265-Pahe.in.mkv", rankingSome("Pahe")},
        {"Film.2019.1080p.WEBRip.x265-GalaxyRG265", rankingSome("GalaxyRG")},
        {"Film.2019.1080p.YIFY", rankingSome("YTS")},
        {"Film.2019.720p.x265-PSA", rankingSome("PSA")},
        {"Film.2019.1080p-Grp2 [rartv] [eztv].avi", rankingSome("Grp2")},
        {"Film.2019.Paheko-ABC", rankingSome("ABC")}, // "pahe" must stand alone
        {"Film.2019-1GRP", rankingNone},
        {"   ", rankingNone},
    };
    // A group follows a hyphen at the end or stands in brackets. Codecs and "-DL" are not groups,
    // nor is a name starting with a digit. Trailing tags such as [rartv] are skipped, YIFY becomes
    // YTS, and GalaxyRG265 loses its number.
    for (const auto &[name, group] : cases)
        EXPECT_EQ(parseEncoder(QString::fromUtf8(name)), group) << name;
}

// The readers' letter-level rules: blanks and hyphens between source words,
// the underscore joining words, an extension-like tail, groups after brackets.
TEST(NameReaders, SeparatorsAndWordEdges)
{
    struct Case {
        const char *name;
        int grade, source;
        bool hdr;
        int edition;
        std::optional<QString> encoder;
    };
    // Blanks and hyphens may join the two halves of a source word, but not a hyphen with blanks
    // around it: "Web Rip" is a WEBRip with rank 2, while "WEB - Rip" is read as WEB with rank 1.
    // For the same reason "Film.2019 - GRP" has no group.
    const Case cases[] = {
        {"Film.2019.Blu Ray", 0, 0, false, 1, rankingNone},
        {"Film.2019.BD-Remux", 2, 0, false, 1, rankingNone},
        {"Film.2019.Web Rip", 0, 2, false, 1, rankingNone},
        {"Film.2019.WEB - Rip", 0, 1, false, 1, rankingNone},
        {"Film.2019_CAM_1080p", 0, 4, false, 1, rankingNone}, // "_" joins words
        {"Film.2019.TS.x264", 3, 4, false, 1, rankingNone},   // .x264 reads as an extension
        {"Film.2019.Director's Cut", 0, 4, false, 0, rankingNone},
        {"Film.2019.Directors_Cut", 0, 4, false, 0, rankingNone},
        {"Film.2019.Ultimate-Edition", 0, 4, false, 1, rankingSome("Edition")}, // read as a group
        {"Film.2019.Dolby Vision", 0, 4, true, 1, rankingNone},
        {"Film.2019.HDR10Plus", 0, 4, true, 1, rankingNone},
        {"Film.2019.HDRip", 0, 3, false, 1, rankingNone},
        {"Film.2019.1080p.x264-GRP [rarbg]", 0, 4, false, 1, rankingSome("GRP")},
        {"Film.2019 - GRP", 0, 4, false, 1, rankingNone},
        {"Film.2019.1080p.\u03a9-GRP.mkv", 0, 4, false, 1, rankingSome("GRP")},
        {"Film.2019.720p.DVD-Rip-KiNGS", 0, 3, false, 1, rankingSome("KiNGS")},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(releaseGrade(name, false, rankingNone), c.grade) << c.name;
        EXPECT_EQ(releaseSourceRank(name, rankingNone), c.source) << c.name;
        EXPECT_EQ(isHdrRelease(name), c.hdr) << c.name;
        EXPECT_EQ(editionNameRank(name), c.edition) << c.name;
        // "Ultimate-Edition" shows how the readers affect one another: its last word is taken for
        // a group and cut from the body, so no edition is found.
        EXPECT_EQ(parseEncoder(name), c.encoder) << c.name;
    }
}

TEST(NameReaders, RuntimeFit)
{
    const QString name = QStringLiteral("Film.2019.Extended.1080p");
    struct Case {
        // The duration is in seconds and the runtime in minutes, so 120 stands for 7200 seconds.
        std::optional<qint64> duration, runtime;
        int fit, rank;
    };
    // Against 7200 seconds, 7800 is 600 over and fits best with 0. 7400 and 6900 are 200 over and
    // 300 under and count as the usual length, 1. 6000 is 1200 short and gets 2. A value of 0 is
    // treated as unknown.
    const Case cases[] = {
        {7800, 120, 0, 0}, {7400, 120, 1, 1}, {6000, 120, 2, 2}, {6900, 120, 1, 1},
        // unknown values: the runtime fit is neutral, the rank reads the name
        {std::nullopt, 120, 1, 0}, {7800, std::nullopt, 1, 0}, {0, 120, 1, 0}, {7800, 0, 1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runtimeFit(c.duration, c.runtime), c.fit) << c.duration.value_or(-1);
        // When both values are known, the rank is the fit and the name has no say: 7400 seconds
        // gives 1 although the name says Extended. Only with a value missing does that word bring
        // the rank to 0.
        EXPECT_EQ(runtimeFitRank(name, c.duration, c.runtime), c.rank) << c.duration.value_or(-1);
    }
    // With the duration unknown and no edition word in the name, the rank falls back to 1.
    EXPECT_EQ(runtimeFitRank(QStringLiteral("Film.2019.1080p"), std::nullopt, 120), 1);
}

TEST(StreamTerms, EveryTermOfTwoReleases)
{
    StreamRankInput a;
    a.name = QStringLiteral("Show.2021.720p.WEB-DL.x265-PSA.mkv");
    // 4 GiB over the 5400 seconds set below comes to about 6,362 kbps. No bitrate is stated, so
    // this derived value puts term 5 in tier 1.
    a.sizeBytes = 4LL << 30;
    a.durationSeconds = 5400;
    a.hasSubtitles = true;
    a.index = 3;
    // The 1 in term 4 is the WEB source, the 0 in term 3 the favour for PSA and the 2 in term 9
    // its place among the encoders. Subtitles give 0 in term 11, and size and index stand
    // unchanged at the end.
    EXPECT_EQ(streamRankTerms(a), (RankTerms{0, 1, 0, 0, 1, 1, 0, 1, 0, 2, 1, 0, 4LL << 30, 3}));

    StreamRankInput b;
    b.name = QStringLiteral("Film.2019.2160p.UHD.BluRay.REMUX.HDR.HEVC-FGT.mkv");
    b.resolution = QStringLiteral("2160p");
    b.sizeBytes = 60LL << 30;
    b.bitrateKbps = 50000;
    b.index = 0;
    // The remux gives grade 2, and 50000 kbps and 2160 lines both give tier 3. The group is not a
    // favoured one, hence 4 in term 9, and missing subtitles give 1 in term 11.
    EXPECT_EQ(streamRankTerms(b), (RankTerms{2, 1, 0, 1, 0, 3, 3, 1, 1, 4, 1, 1, 60LL << 30, 0}));
}

TEST(StreamTerms, TierTables)
{
    // Answers one term of an input that has only a bare name, changed by `setup`. Each check below
    // therefore sets just the fields its term depends on.
    auto term = [](std::size_t i, auto setup) {
        StreamRankInput in;
        in.name = QStringLiteral("Film.2019");
        setup(in);
        return streamRankTerms(in)[i];
    };
    // Bitrate tier (term 5): the stated bitrate, else size and duration, else size.
    struct Bitrate {
        std::optional<qint64> kbps, duration;
        qint64 size;
        qint64 tier;
    };
    // The upper bounds belong to the lower tier: 5000 is tier 0 and 5001 tier 1, 20000 is tier 2
    // and 20001 tier 3. By size alone the bounds are 6.5, 12.5 and 25 GiB, again included in the
    // lower tier.
    const Bitrate bitrates[] = {
        {5000, {}, 0, 0}, {5001, {}, 0, 1}, {10000, {}, 0, 1}, {20000, {}, 0, 2}, {20001, {}, 0, 3},
        {std::nullopt, 5400, 4LL << 30, 1}, // 6,362 kbps derived
        {0, 5400, 4LL << 30, 1},
        {std::nullopt, std::nullopt, 4LL << 30, 0},
        {std::nullopt, 5400, 0, 1},
        {std::nullopt, std::nullopt, 6'979'321'856LL, 0}, {std::nullopt, std::nullopt, 6'979'321'857LL, 1},
        {std::nullopt, std::nullopt, 13'421'772'800LL, 1}, {std::nullopt, std::nullopt, 26'843'545'600LL, 2},
        {std::nullopt, std::nullopt, 26'843'545'601LL, 3},
    };
    for (const Bitrate &b : bitrates)
        EXPECT_EQ(term(5, [&](StreamRankInput &in) {
                      // A stated bitrate of 0 counts as missing. The same 4 GiB file is tier 1
                      // when 5400 seconds are known and tier 0 when only its size is; a duration
                      // without a size gives tier 1.
                      in.bitrateKbps = b.kbps;
                      in.durationSeconds = b.duration;
                      in.sizeBytes = b.size;
                  }),
                  b.tier)
            << b.kbps.value_or(-1) << " " << b.size;

    // Height tier (term 6) and the Pahe/PSA favour (term 3), by label or name.
    struct Height {
        std::optional<QString> resolution;
        const char *name;
        qint64 tier, paheOrPsa;
    };
    // The tiers do not follow the height: 720 to 999 come first, then 1000 to 1439, then 480 to
    // 699, then 1440 and up. 360 lines and an unknown height share the last tier.
    const Height heights[] = {
        {rankingSome("720p"), "Film-PSA", 0, 0},      {rankingSome("999"), "Film-PSA", 0, 0},
        {rankingSome("1080p"), "Film-Pahe", 1, 0},    {rankingSome("1439"), "Film", 1, 1},
        {rankingSome("480p"), "Film-PSA", 2, 1},      {rankingSome("699"), "Film", 2, 1},
        {rankingSome("1440p"), "Film", 3, 1},         {rankingSome("4k"), "Film", 3, 1},
        {rankingSome("360p"), "Film", 4, 1},          {rankingNone, "Film-PSA", 4, 0},
        {rankingNone, "Film.720p-PSA", 0, 0},         {rankingSome("SD"), "Film.1080p", 1, 1},
    };
    for (const Height &h : heights) {
        auto setup = [&](StreamRankInput &in) {
            // A label without a height does not block the name: "SD" with "Film.1080p" gives tier
            // 1. The Pahe and PSA favour also depends on the height, as "Film-PSA" loses it at
            // 480p but keeps it when the height is unknown.
            in.resolution = h.resolution;
            in.name = QString::fromUtf8(h.name);
        };
        EXPECT_EQ(term(6, setup), h.tier) << h.name << " " << h.resolution.value_or("-").toStdString();
        EXPECT_EQ(term(3, setup), h.paheOrPsa) << h.name;
    }

    // Codec (7), HDR (8), encoder (9), subtitles (11).
    const std::pair<const char *, qint64> codecsTerm[] = {
        {"F.x264", 0}, {"F.HEVC", 1}, {"F.XviD", 2}, {"F.2019.AV1.mkv", 3}};
    // x264 comes first and AV1 last. The AV1 name ends in .mkv so that the codec is not the last
    // part, which other readers take for an extension.
    for (const auto &[name, v] : codecsTerm)
        EXPECT_EQ(term(7, [&](StreamRankInput &in) { in.name = QString::fromUtf8(name); }), v) << name;
    EXPECT_EQ(term(8, [](StreamRankInput &in) { in.isHdr = true; }), 1);
    // The candidate's flag or the name alone is enough for HDR, and either moves the file behind
    // one without it.
    EXPECT_EQ(term(8, [](StreamRankInput &in) { in.name = QStringLiteral("F.2019.HDR10"); }), 1);
    EXPECT_EQ(term(8, [](StreamRankInput &) {}), 0);
    const std::pair<const char *, qint64> encoders[] = {
        {"F-Pahe", 0}, {"F-GalaxyRG", 1}, {"F-PSA", 2}, {"F [YTS]", 3}, {"F-SPARKS", 4}, {"F", 4}};
    // Only four groups have a place of their own. An unlisted group such as SPARKS ranks the same
    // as no group at all.
    for (const auto &[name, v] : encoders)
        EXPECT_EQ(term(9, [&](StreamRankInput &in) { in.name = QString::fromUtf8(name); }), v) << name;
    EXPECT_EQ(term(11, [](StreamRankInput &in) { in.hasSubtitles = true; }), 0);
    EXPECT_EQ(term(11, [](StreamRankInput &) {}), 1);
    // Low trust and the source label reach grade and source rank.
    EXPECT_EQ(term(0, [](StreamRankInput &in) { in.lowTrust = true; }), 3);
    EXPECT_EQ(term(4, [](StreamRankInput &in) { in.source = QStringLiteral("WEBRip"); }), 2);
}

TEST(CompareRankTerms, FirstDifferenceDecides)
{
    // Fourteen terms, with the size in term 12 and the input position in term 13.
    const RankTerms a{0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 1, 1, 100, 0};
    RankTerms b = a;
    EXPECT_EQ(compareRankTerms(a, b), 0);
    // Only the last term differs now, so the earlier input position wins.
    b[13] = 1;
    EXPECT_LT(compareRankTerms(a, b), 0);
    EXPECT_GT(compareRankTerms(b, a), 0);
    // Term 0 now speaks for b while term 13 still speaks for a. The result turns round, because
    // later terms are not looked at once an earlier one differs.
    b[0] = -1;
    EXPECT_GT(compareRankTerms(a, b), 0);
    b = a;
    b[12] = 99; // smaller files first
    EXPECT_GT(compareRankTerms(a, b), 0);
}

TEST(RankedCandidates, SevenTwentyFirst)
{
    // A 1080p file of grade 0 ranks first; the 720p file of grade 0 ranked
    // third moves to the front.
    QList<StreamCandidate> input = {
        candidate(1, "Film.2019.1080p.BluRay.x264.mkv", rankingSome("1080p")),
        candidate(2, "Film.2019.1080p.WEBRip.x264.mkv", rankingSome("1080p")),
        candidate(3, "Film.2019.720p.HDTV.x264.mkv", rankingSome("720p")),
    };
    // Without the move the order would be 1, 2, 3 (source ranks 0, 2, 3).
    QList<std::pair<StreamCandidate, RankTerms>> ranked;
    for (int i = 0; i < input.size(); ++i)
        ranked.append({input[i], termsOf(input[i], i)});
    // Sorts by terms alone, without the 720p move, to show that file 3 really stands third before
    // rankedCandidates() brings it forward.
    sortByRankTerms(ranked);
    EXPECT_EQ(ranked[2].first.messageId, 3);
    // Only the 720p file changes its place; the two 1080p files keep their order behind it.
    EXPECT_EQ(rankingIdsOf(rankedCandidates(input)), (QList<qint64>{3, 1, 2}));

    // A 720p camera copy (grade 3) never jumps a grade-0 1080p file.
    input[2].name = QStringLiteral("Film.2019.720p.HDCAM.x264.mkv");
    EXPECT_EQ(rankingIdsOf(rankedCandidates(input)), (QList<qint64>{1, 2, 3}));

    // A first choice under 1000 lines, or of unknown height, stays.
    const QList<StreamCandidate> small = {candidate(1, "Film.2019.BluRay.480p.mkv"),
                                          candidate(2, "Film.2019.720p.HDTV.mkv")};
    // The 480p BluRay leads because source rank is compared before the height tier. As it has
    // fewer than 1000 lines, the 720p file is not moved ahead of it.
    EXPECT_EQ(rankingIdsOf(rankedCandidates(small)), (QList<qint64>{1, 2}));
    const QList<StreamCandidate> unknown = {candidate(1, "Film.2019.BluRay.mkv"),
                                            candidate(2, "Film.2019.720p.HDTV.mkv")};
    EXPECT_EQ(rankingIdsOf(rankedCandidates(unknown)), (QList<qint64>{1, 2}));
    // An empty list and a single file of unknown height pass through unchanged.
    EXPECT_TRUE(rankedCandidates({}).isEmpty());
    EXPECT_EQ(rankingIdsOf(rankedCandidates({candidate(9, "x")})), (QList<qint64>{9}));
}

TEST(SevenTwentyFirst, GenericAdjustment)
{
    using Item = std::pair<int, int>; // (id, height)
    // Builds a ranked list from rows of id, height, term 0 and term 1. The other terms are 0
    // except the last, which holds the id. Nothing is sorted here, so the rows stand in the order
    // in which the function receives them.
    auto rank = [](std::initializer_list<std::tuple<int, int, qint64, qint64>> rows) {
        QList<std::pair<Item, RankTerms>> out;
        for (const auto &[id, height, t0, t1] : rows)
            out.append({{id, height}, RankTerms{t0, t1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, id}});
        return out;
    };
    // A height of 0 in a row stands for an unknown one.
    const std::function<std::optional<int>(const Item &)> heightOf = [](const Item &i) {
        return i.second > 0 ? std::optional<int>(i.second) : std::nullopt;
    };
    auto ids = [](const QList<Item> &items) {
        QList<int> out;
        for (const Item &i : items)
            out.append(i.first);
        return out;
    };
    // The 720p item has the same first two terms as the leader, so it may pass both files ahead of
    // it, the 2160p one included.
    EXPECT_EQ(ids(sevenTwentyFirst(rank({{1, 1080, 0, 1}, {2, 2160, 0, 1}, {3, 720, 0, 1}}), heightOf)),
              (QList<int>{3, 1, 2}));
    EXPECT_EQ(ids(sevenTwentyFirst(rank({{1, 1080, 0, 1}, {2, 720, 1, 1}, {3, 720, 0, 2}}), heightOf)),
              (QList<int>{1, 2, 3})); // worse in term 0 or term 1: no move
    // Item 3 has 999 lines and terms equal to the leader's, so it would qualify too. Only the
    // first fitting item moves.
    EXPECT_EQ(ids(sevenTwentyFirst(rank({{1, 1080, 1, 1}, {2, 720, 0, 1}, {3, 999, 1, 1}}), heightOf)),
              (QList<int>{2, 1, 3})); // better terms may move
    // 999 lines is still below the limit of 1000, so the leader keeps its place although a 720p
    // item follows.
    EXPECT_EQ(ids(sevenTwentyFirst(rank({{1, 999, 0, 1}, {2, 720, 0, 1}}), heightOf)),
              (QList<int>{1, 2}));
    EXPECT_EQ(ids(sevenTwentyFirst(rank({{1, 0, 0, 1}, {2, 720, 0, 1}}), heightOf)),
              (QList<int>{1, 2}));
    // The leader has just enough lines to be passed, but nobody may pass it: 699 is too low and
    // 1000 too high for the item that moves.
    EXPECT_EQ(ids(sevenTwentyFirst(rank({{1, 1000, 0, 1}, {2, 699, 0, 1}, {3, 1000, 0, 1}}), heightOf)),
              (QList<int>{1, 2, 3}));
}

// Ranking is a function of the set of files: any shuffle of the input gives
// the same order, because the comparison is a strict weak order and the last
// term (the input position) only separates files that tie on every other one.
TEST(RankingProperties, ShuffledInputGivesTheSameOrder)
{
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u}) {
        // Unique sizes are needed here. The size term then separates files that agree on all
        // earlier terms, and the input position, which a shuffle changes, never gets to decide.
        const QList<StreamCandidate> base = randomCandidates(300, seed, true);
        const QList<qint64> expected = rankingIdsOf(rankedCandidates(base));
        // A second generator drives the shuffles, seeded from the same number so that the whole
        // run can be repeated.
        QRandomGenerator rng(seed * 7919);
        QList<StreamCandidate> shuffled = base;
        for (int round = 0; round < 20; ++round) {
            // The list is not set back between rounds, so each shuffle starts from the order the
            // last one left.
            std::shuffle(shuffled.begin(), shuffled.end(), rng);
            ASSERT_EQ(rankingIdsOf(rankedCandidates(shuffled)), expected) << "seed " << seed << " round " << round;
        }
    }
}

TEST(RankingProperties, TiesKeepInputOrder)
{
    // Many files share every term but the position: among equals the input
    // order decides, whatever that order is.
    const QList<StreamCandidate> base = randomCandidates(200, 11, false);
    QRandomGenerator rng(99);
    QList<StreamCandidate> shuffled = base;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    QList<std::pair<StreamCandidate, RankTerms>> ranked;
    // The index is the place in the shuffled list, not in the original one, as that is the order
    // the ties must keep.
    for (int i = 0; i < shuffled.size(); ++i)
        ranked.append({shuffled[i], termsOf(shuffled[i], i)});
    sortByRankTerms(ranked);
    for (int i = 1; i < ranked.size(); ++i) {
        const RankTerms &p = ranked[i - 1].second;
        const RankTerms &q = ranked[i].second;
        // Strictly less, not just not greater: the positions are all different, so two files never
        // compare as equal.
        ASSERT_LT(compareRankTerms(p, q), 0);
        // Compares all terms but the last. Where they agree, term 13 must rise from one file to
        // the next.
        if (std::equal(p.begin(), p.end() - 1, q.begin())) {
            EXPECT_LT(p[13], q[13]);
        }
    }
}

TEST(RankingProperties, ComparisonIsAStrictWeakOrder)
{
    // 60 files make 216,000 triples in the loops below, enough to meet many combinations without a
    // long run.
    const QList<StreamCandidate> sample = randomCandidates(60, 23, false);
    QList<RankTerms> terms;
    for (int i = 0; i < sample.size(); ++i) {
        RankTerms t = termsOf(sample[i], i);
        t[13] = i % 7; // force ties in the last term so equality is exercised too
        terms.append(t);
    }
    auto less = [](const RankTerms &a, const RankTerms &b) { return compareRankTerms(a, b) < 0; };
    for (const RankTerms &a : terms) {
        // Nothing may come before itself; a sort relies on this.
        EXPECT_FALSE(less(a, a));
        for (const RankTerms &b : terms) {
            // Swapping the arguments must flip the sign of the result, and 0 must stay 0.
            EXPECT_EQ(compareRankTerms(a, b), -compareRankTerms(b, a));
            // Two files are equivalent when neither comes before the other, which the repeated
            // last term makes possible here.
            const bool equivAB = !less(a, b) && !less(b, a);
            for (const RankTerms &c : terms) {
                if (less(a, b) && less(b, c)) {
                    // Stops at the first failing triple, as a broken rule would otherwise fail
                    // over and over.
                    ASSERT_TRUE(less(a, c));
                }
                const bool equivBC = !less(b, c) && !less(c, b);
                if (equivAB && equivBC) {
                    // Equivalence has to carry over as well: if a ties with b and b with c, then a
                    // ties with c. Standard sorting requires this, and an order without it has no
                    // defined result.
                    ASSERT_TRUE(!less(a, c) && !less(c, a));
                }
            }
        }
    }
}
