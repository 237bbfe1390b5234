// Download files: built from the service's files, labelled and ranked in
// download order.
#include "download_file.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A missing text, which the tables keep apart from a text that is present.
const std::optional<QString> downloadNone = std::nullopt;
std::optional<QString> downloadSome(const char *text) { return QString::fromUtf8(text); }

// Builds a file that counts as deliverable, since channelId and messageId are both set. Files made
// here share one size, so ranking tests compare them by name, label and position unless a test
// changes more.
DownloadFile file(qint64 id, const char *name, std::optional<QString> resolution = std::nullopt)
{
    DownloadFile f;
    f.id = id;
    f.fileName = QString::fromUtf8(name);
    f.resolutionLabel = resolution;
    f.sizeBytes = 1'000'000'000;
    f.channelId = 1;
    f.messageId = id;
    return f;
}

// Keeps the order of the list, so a wrong ranking shows up as two short rows of ids.
QList<qint64> downloadIdsOf(const QList<DownloadFile> &files)
{
    QList<qint64> ids;
    for (const DownloadFile &f : files)
        ids.append(f.id);
    return ids;
}

} // namespace

TEST(DownloadFile, FromApiFile)
{
    ApiFile api;
    api.id = 4;
    api.fileName = QStringLiteral("Film.2019.1080p.WEB.X264-GRP.mkv");
    api.resolutionLabel = QStringLiteral("1080p");
    api.fileSizeBytes = 1536;
    api.source = QStringLiteral("BluRay");
    api.encoderName = QStringLiteral("x265 team");
    api.forTv = true;
    api.engSubtitle = true;
    api.isHdr = true;
    api.channelId = 7;
    api.messageId = 8;
    api.duration = 5400;
    // Two languages go in and the first alone fills both audio fields: English gives the short
    // form EN, and Hindi appears in neither.
    api.languages = {"English", "Hindi"};
    const DownloadFile d = DownloadFile::fromApiFile(api, QStringLiteral("https://t.me/bot?start=4"));
    EXPECT_EQ(d.telegramUrl, downloadSome("https://t.me/bot?start=4"));
    EXPECT_EQ(d.id, 4);
    EXPECT_EQ(d.resolutionLabel, downloadSome("1080p"));
    EXPECT_EQ(d.audioLanguage, downloadSome("English"));
    EXPECT_EQ(d.audioShort, downloadSome("EN"));
    EXPECT_FALSE(d.lowTrust);
    // x264 can come only from the X264 in the file name and x265 only from the encoder name, so
    // both texts are searched, the first without regard to case. isHdr is set above yet adds no
    // tag.
    EXPECT_EQ(d.tags, (QStringList{"BluRay", "For TV", "x264", "x265", "Subtitle"}));
    EXPECT_EQ(d.channelId, 7);
    EXPECT_EQ(d.duration, 5400);
    EXPECT_TRUE(d.deliverable());
    // 1536 bytes divided by 1024 is 1.5, shown with two decimals.
    EXPECT_EQ(d.sizeLabel(), QStringLiteral("1.50 KB"));

    struct Case {
        QStringList languages;
        std::optional<QString> source;
        std::optional<QString> audioShort;
        bool lowTrust;
        QStringList tags;
    };
    // The short language is the first letters in capitals, and a one-letter language stays one
    // letter. A source of "low" sets lowTrust whatever its case and earns no badge, while the
    // spelling "BlueRay" still earns the BluRay one.
    const Case cases[] = {
        {{"hi"}, downloadSome("low"), downloadSome("HI"), true, {}},
        {{"e"}, downloadSome("Blu-Ray"), downloadSome("E"), false, {}}, // "Blu-Ray" is no BluRay badge
        {{}, downloadSome("BlueRay"), downloadNone, false, {"BluRay"}},
        {{}, downloadNone, downloadNone, false, {}},
    };
    for (const Case &c : cases) {
        // A fresh ApiFile for every row. The plain name holds no codec, so the tags of a row can
        // come only from its source.
        ApiFile plain;
        plain.fileName = QStringLiteral("Film.mkv");
        plain.languages = c.languages;
        plain.source = c.source;
        const DownloadFile p = DownloadFile::fromApiFile(plain);
        EXPECT_EQ(p.audioShort, c.audioShort) << c.source.value_or("-").toStdString();
        EXPECT_EQ(p.audioLanguage.has_value(), !c.languages.isEmpty());
        EXPECT_EQ(p.lowTrust, c.lowTrust);
        EXPECT_EQ(p.tags, c.tags);
        EXPECT_FALSE(p.deliverable()); // no ids, no chat-bot link
    }
}

// A file is deliverable with both Telegram ids or with a chat-bot link. One id alone is not
// enough, so the ids are set one at a time and checked after each.
TEST(DownloadFile, DeliverableAndSizeLabel)
{
    DownloadFile f;
    EXPECT_FALSE(f.deliverable());
    f.channelId = 1;
    EXPECT_FALSE(f.deliverable());
    f.messageId = 2;
    EXPECT_TRUE(f.deliverable());
    DownloadFile bot;
    bot.telegramUrl = QString();
    EXPECT_FALSE(bot.deliverable());
    bot.telegramUrl = QStringLiteral("https://t.me/x");
    EXPECT_TRUE(bot.deliverable());

    // The unit steps up at 1024, not 1000: 1023 is still bytes and 1024 is 1.00 KB. TB is the last
    // unit, so 1 shifted by 50, which is 1024 times the TB row before it, stays in TB as 1024.00.
    const std::pair<qint64, const char *> sizes[] = {
        {0, "0.00 B"}, {1023, "1023.00 B"}, {1024, "1.00 KB"}, {1536, "1.50 KB"},
        {700LL << 20, "700.00 MB"}, {3LL << 30, "3.00 GB"}, {1LL << 40, "1.00 TB"},
        {1LL << 50, "1024.00 TB"},
    };
    for (const auto &[bytes, label] : sizes) {
        f.sizeBytes = bytes;
        EXPECT_EQ(f.sizeLabel(), QString::fromLatin1(label)) << bytes;
    }
}

// Pins the whole list of terms for a good file and a poor one, then varies the inputs of single
// terms. Terms are addressed by position, so adding or moving one in downloadRankTerms means
// changing the indexes 5 and 2 used below.
TEST(DownloadTerms, EveryTermAndTheHeightTiers)
{
    DownloadFile f = file(3, "Film.2019.1080p.WEB-DL.x264-PSA.mkv", downloadSome("1080p"));
    f.engSubtitle = true;
    f.duration = 7800;
    // The last two terms are the byte size and the position passed as second argument, here 5. The
    // runtime term at index 2 is 0, because 7800 seconds is 130 minutes against a title of 120.
    EXPECT_EQ(downloadRankTerms(f, 5, 120), (RankTerms{0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 1'000'000'000, 5}));

    // No resolution label is given, yet the term at index 5 comes out as 2, the tier for 1440 and
    // up: without a label the height is read from the 2160p in the name.
    DownloadFile g = file(4, "Film.2019.2160p.BluRay.HDR.HEVC-FGT.mkv");
    g.messageId.reset();
    g.source = QStringLiteral("LOW");
    g.lowTrust = true;
    EXPECT_EQ(downloadRankTerms(g, 0, std::nullopt),
              (RankTerms{1, 3, 1, 1, 0, 2, 1, 1, 1, 4, 1, 1, 1'000'000'000, 0}));

    // Download height tiers: 1000-1439, 700-999, 1440+, 400-699, the rest.
    const std::pair<std::optional<QString>, qint64> tiers[] = {
        {downloadSome("1080p"), 0}, {downloadSome("720p"), 1}, {downloadSome("2160p"), 2}, {downloadSome("480p"), 3},
        {downloadSome("360p"), 4},  {downloadNone, 4},
    };
    // The name "Film" holds no height, so the label alone picks the tier; with neither, the file
    // falls in the last tier, 4.
    for (const auto &[label, tier] : tiers)
        EXPECT_EQ(downloadRankTerms(file(1, "Film", label), 0, std::nullopt)[5], tier)
            << label.value_or("-").toStdString();
    // Runtime fit reads the file's duration against the title's runtime.
    const std::pair<qint64, qint64> fits[] = {{7800, 0}, {7400, 1}, {6000, 2}};
    // A title of 120 minutes: 7800 seconds is 130 minutes and gets the best term, 7400 is about
    // 123 and gets 1, and 6000 is 100, shorter than the title, and gets 2.
    for (const auto &[duration, fit] : fits) {
        DownloadFile r = file(1, "Film");
        r.duration = duration;
        EXPECT_EQ(downloadRankTerms(r, 0, 120)[2], fit) << duration;
    }
}

TEST(DownloadOrder, RankedForDownloadPrefersFullHd)
{
    QList<DownloadFile> files = {
        file(1, "Film.2019.720p.BluRay.x264.mkv", downloadSome("720p")),
        file(2, "Film.2019.2160p.BluRay.x264.mkv", downloadSome("2160p")),
        file(3, "Film.2019.1080p.BluRay.x264.mkv", downloadSome("1080p")),
        file(4, "Film.2019.1080p.HDCAM.x264.mkv", downloadSome("1080p")),
        file(5, "Film.2019.480p.BluRay.x264.mkv", downloadSome("480p")),
    };
    files[4].messageId.reset(); // not deliverable: always last
    files[4].fileName = QStringLiteral("Film.2019.1080p.BluRay.x264.mkv");
    // Heights order the first three: 1080p, then 720p, then 2160p. File 4 is 1080p too but lands
    // behind all of them, so its HDCAM source weighs more than its height.
    EXPECT_EQ(downloadIdsOf(rankedForDownload(files, std::nullopt)), (QList<qint64>{3, 1, 2, 4, 5}));

    // The stream launcher keeps a 720p file in front of a 1080p first choice.
    const QList<DownloadFile> ranked = rankedForDownload(files, std::nullopt);
    // The adjustment wants every file paired with its terms, so they are worked out again from the
    // ranked order, with i as the position.
    QList<std::pair<DownloadFile, RankTerms>> withTerms;
    for (int i = 0; i < ranked.size(); ++i)
        withTerms.append({ranked[i], downloadRankTerms(ranked[i], i, std::nullopt)});
    // The template knows nothing of DownloadFile and gets the height through the lambda. Only file
    // 1, the 720p one, moves: 3, 1, 2, 4, 5 becomes 1, 3, 2, 4, 5.
    const QList<DownloadFile> adjusted = sevenTwentyFirst<DownloadFile>(
        withTerms, [](const DownloadFile &d) { return d.height(); });
    EXPECT_EQ(downloadIdsOf(adjusted), (QList<qint64>{1, 3, 2, 4, 5}));

    EXPECT_TRUE(rankedForDownload({}, 90).isEmpty());
}

TEST(DownloadFileLabels, SourceCodecRuntimeAndLongerCut)
{
    // Sets the tags by hand instead of through fromApiFile, so that the tags and the name can
    // disagree.
    const auto withTags = [](const char *name, QStringList tags) {
        DownloadFile f = file(1, name);
        f.tags = tags;
        return f;
    };
    // The codec: the tags win over the name, x265 over x264.
    const struct {
        DownloadFile file;
        std::optional<QString> codec;
    } codecs[] = {
        {withTags("Film.1080p.mkv", {"x264", "x265"}), downloadSome("x265")},
        {withTags("Film.1080p.HEVC.mkv", {"x264"}), downloadSome("x264")},
        {withTags("Film.1080p.HEVC.mkv", {}), downloadSome("HEVC")},
        {withTags("Film.1080p.H264.mkv", {}), downloadSome("H.264")},
        {withTags("Film.1080p.AV1.mkv", {}), downloadSome("AV1")},
        {withTags("Film.1080p.mkv", {}), downloadNone},
    };
    // The name is read only when the tags hold no codec: with the tag x264 a name saying HEVC
    // still gives x264. Names keep their own wording, HEVC rather than x265, except that H264 is
    // written H.264.
    for (const auto &c : codecs)
        EXPECT_EQ(codecLabel(c.file), c.codec) << c.file.fileName.toStdString();

    // The source by its rank: BluRay, WEB-DL, WEBRip, HDRip; nothing else.
    const struct {
        const char *name;
        std::optional<QString> label;
    } sources[] = {
        {"Film.2019.1080p.BluRay.mkv", downloadSome("BluRay")},
        {"Film.2019.1080p.WEB-DL.mkv", downloadSome("WEB-DL")},
        {"Film.2019.1080p.WEBRip.mkv", downloadSome("WEBRip")},
        {"Film.2019.720p.HDRip.mkv", downloadSome("HDRip")},
        {"Film.2019.720p.mkv", downloadNone},
    };
    // These files carry no source field, so the label has to come from the name.
    for (const auto &s : sources)
        EXPECT_EQ(sourceLabel(file(1, s.name)), s.label) << s.name;

    // The runtime: none without a length or under half a minute; halves round up.
    const struct {
        std::optional<qint64> seconds;
        std::optional<QString> label;
    } runtimes[] = {
        {std::nullopt, downloadNone}, {0, downloadNone},           {29, downloadNone},
        {90, downloadSome("2m")},     {6720, downloadSome("1h 52m")}, {7200, downloadSome("2h")},
    };
    // 6720 seconds is 112 minutes, shown as 1h 52m. 7200 is exactly two hours, and the minutes
    // part is left out when it is 0.
    for (const auto &r : runtimes) {
        DownloadFile f = file(1, "Film.mkv");
        f.duration = r.seconds;
        EXPECT_EQ(runtimeLabel(f), r.label) << r.seconds.value_or(-1);
    }

    // A longer cut: clearly longer than the catalogue runtime, or, with a
    // length unknown, named as one.
    DownloadFile extended = file(1, "Film.2019.Extended.Cut.1080p.mkv");
    DownloadFile plain = file(2, "Film.2019.1080p.mkv");
    EXPECT_TRUE(isLongerCut(extended, std::nullopt));
    EXPECT_FALSE(isLongerCut(plain, std::nullopt));
    // 141 minutes is 17 over the catalogue's 124, enough to count as longer although the name
    // mentions no cut.
    plain.duration = 141 * 60;
    EXPECT_TRUE(isLongerCut(plain, 124));
    plain.duration = 124 * 60;
    EXPECT_FALSE(isLongerCut(plain, 124));
    extended.duration = 124 * 60;
    EXPECT_FALSE(isLongerCut(extended, 124)) << "both lengths known: the lengths decide";
}
