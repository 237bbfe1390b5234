// The download sheet's state against the test service: a film's chips,
// search, sorts and best file; the mode switches; a series' seasons, folders,
// paging, generations, back, retry and the missing-files scan.
#include "../download/download_sheet_test_support.h"

#include "premium_download_api.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

using namespace qv;

namespace {

// One row of a scripted listing. The trailing fields have defaults and the brace lists below are
// positional, so a short entry can stop after the size, and a new field belongs at the end.
struct SheetFileSpec {
    const char *name;
    const char *label;
    qint64 bytes;
    QStringList languages = {};
    const char *encoder = "";
    bool subs = false;
    bool forTv = false;
};

// Builds the answer for a title's file listing. The index makes the ids distinct: the third file
// gets id 5002, message 3002 and position 2. Everything goes under one "MKV" group whatever the
// name ends in, and an empty list still has the group, with no files in it.
QJsonObject sheetFilesAnswer(const QList<SheetFileSpec> &specs)
{
    QJsonArray files;
    int position = 0;
    for (const SheetFileSpec &s : specs) {
        files.append(QJsonObject{{QStringLiteral("id"), 5000 + position},
                                 {QStringLiteral("file_name"), QString::fromUtf8(s.name)},
                                 {QStringLiteral("resolution_label"), QString::fromUtf8(s.label)},
                                 {QStringLiteral("file_size_bytes"), double(s.bytes)},
                                 {QStringLiteral("channel_id"), 9001},
                                 {QStringLiteral("message_id"), 3000 + position},
                                 {QStringLiteral("encoder_name"), QString::fromUtf8(s.encoder)},
                                 {QStringLiteral("eng_subtitle"), s.subs},
                                 {QStringLiteral("for_tv"), s.forTv},
                                 {QStringLiteral("languages"), QJsonArray::fromStringList(s.languages)},
                                 {QStringLiteral("download_url"), QStringLiteral("https://t.me/c/9001/%1").arg(3000 + position)},
                                 {QStringLiteral("position"), position}});
        ++position;
    }
    return QJsonObject{{QStringLiteral("MKV"), QJsonObject{{QStringLiteral("all"), files}}}};
}

QStringList sheetNames(const QList<DownloadFile> &files)
{
    QStringList out;
    for (const DownloadFile &f : files)
        out << f.fileName;
    return out;
}

// Folds label and count into one string, so a single comparison covers the labels, their counts
// and their order.
QStringList sheetChips(const QList<DownloadChipOption> &options)
{
    QStringList out;
    for (const auto &[label, count] : options)
        out << QStringLiteral("%1 (%2)").arg(label).arg(count);
    return out;
}

DownloadFile sheetLabelled(const QString &label)
{
    DownloadFile f;
    f.fileName = QStringLiteral("x.") + label + QStringLiteral(".mkv");
    f.resolutionLabel = label;
    return f;
}

class DownloadSheetFilm : public dlsheet::SheetFixture {
protected:
    void scriptFiles(qint64 id, const QList<SheetFileSpec> &specs)
    {
        // Times of -1 keeps the answer in place for repeated requests, which a test needs when it
        // loads the same title twice.
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/%1/files").arg(id),
                       qvtest::ScriptedResponse::json(200, sheetFilesAnswer(specs)).withTimes(-1));
    }
    // A film of five files in several languages, qualities and codecs.
    void scriptMixedFilm()
    {
        // The entries cover the odd cases. "show" is labelled 4K although its name says 1080p, and
        // it has no language; "Beta" has the label HD, which holds no height; "Gamma" has a
        // language one letter long. The counts in the tests below are worked out from this table,
        // so an edit here changes them.
        scriptFiles(101, {{"Zed.2160p.BluRay.x265.mkv", "2160p", 9000, {"english"}, "x265", true},
                          {"alpha.480p.mkv", "480p", 700, {"french"}},
                          {"show.s01e01.1080p.x264.mkv", "4K", 4000, {}, "x264", false, true},
                          {"Beta.720p.WEB-DL.mkv", "HD", 1500, {"english"}, "", true},
                          {"Gamma.480p.x264.mkv", "480p", 800, {"e"}, "x264"}});
    }
};

using DownloadSheetSeries = DownloadSheetFilm;

} // namespace

TEST_F(DownloadSheetFilm, EmptyFilmShowsOneInertSubtitleChipAndTheEmptyText)
{
    scriptFiles(101, {});
    DownloadSheetState sheet;
    sheet.setContentId(101);
    // loading() is already true before load() is called, so a fresh sheet does not pass for an
    // empty one.
    EXPECT_TRUE(sheet.loading());
    EXPECT_EQ(sheetChips(sheet.quickFilterOptions()), QStringList{"Subtitle (0)"}) << "shown while loading too";
    finish(sheet.load());
    EXPECT_FALSE(sheet.loading());
    EXPECT_FALSE(sheet.isSeries());
    EXPECT_EQ(sheetChips(sheet.quickFilterOptions()), QStringList{"Subtitle (0)"});
    EXPECT_FALSE(sheet.quickChips().at(0).toMap().value(QStringLiteral("active")).toBool());
    EXPECT_EQ(sheet.emptyText(), QStringLiteral("Nothing to download for this title yet"));
    // The film asked for seasons once, found none.
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/premium/download/101")), 1);
}

TEST_F(DownloadSheetFilm, ChipsSearchSortsAndTheBestFile)
{
    scriptMixedFilm();
    auto sheet = loadedSheet(101, false, 110);
    // "show" has no language and adds to no chip, so five files give four counts. French and e are
    // level at one each and stand in the order of the listing.
    EXPECT_EQ(sheetChips(sheet->audioOptions()), (QStringList{"english (2)", "french (1)", "e (1)"}));
    EXPECT_EQ(sheet->audioChips().at(0).toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("EN"));
    EXPECT_EQ(sheet->audioChips().at(2).toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("E"));
    // HD, 480p, then 2160p and 4K in first-seen order.
    EXPECT_EQ(sheetChips(sheet->qualityOptions()), (QStringList{"HD (1)", "480p (2)", "2160p (1)", "4K (1)"}));
    // From the table: x264 is "show" and "Gamma", x265 is "Zed", and the subtitles are those of
    // "Zed" and "Beta".
    EXPECT_EQ(sheetChips(sheet->quickFilterOptions()), (QStringList{"For TV (1)", "x264 (2)", "x265 (1)", "Subtitle (2)"}));
    // The opening quality: no 720, the lowest above 720.
    EXPECT_EQ(sheet->quality(), QStringLiteral("2160p"));
    sheet->toggleQuality(QStringLiteral("2160p"));
    EXPECT_FALSE(sheet->quality());
    EXPECT_FALSE(DownloadPrefs::instance().quality()) << "clearing the chip forgets the remembered quality";
    EXPECT_EQ(sheet->filtered().size(), 5);

    // Audio picks: a file without a language drops out; two picks show either.
    sheet->toggleAudio(QStringLiteral("english"));
    EXPECT_EQ(sheetNames(sheet->filtered()).size(), 2);
    sheet->toggleAudio(QStringLiteral("french"));
    // English gave "Zed" and "Beta", and french adds "alpha". "show", with no language, and
    // "Gamma", with "e", stay out.
    EXPECT_EQ(sheet->filtered().size(), 3);
    // Of the three files left, "Beta" is HD, "alpha" 480p and "Zed" 2160p, so 480p drops from two
    // to one and 4K disappears.
    EXPECT_EQ(sheetChips(sheet->qualityOptions()), (QStringList{"HD (1)", "480p (1)", "2160p (1)"}))
        << "quality chips count only files passing the audio filter";
    EXPECT_EQ(sheetChips(sheet->audioOptions()), (QStringList{"english (2)", "french (1)", "e (1)"}))
        << "audio chips ignore the audio picks";
    sheet->toggleAudio(QStringLiteral("english"));
    sheet->toggleAudio(QStringLiteral("french"));

    sheet->toggleQuickFilter(QStringLiteral("x264"));
    EXPECT_EQ(sheetNames(sheet->filtered()).size(), 2);
    // The x264 files are "show", with no language, and "Gamma", so "e" is the one chip left.
    // Unlike the audio picks, the quick filter does narrow the audio chips.
    EXPECT_EQ(sheetChips(sheet->audioOptions()), QStringList{"e (1)"});
    sheet->toggleQuickFilter(QStringLiteral("x264"));

    // Search.
    sheet->setSearchText(QStringLiteral("  S01 "));
    // The search text is trimmed and case is ignored: "  S01 " finds "s01e01".
    EXPECT_EQ(sheetNames(sheet->filtered()), QStringList{"show.s01e01.1080p.x264.mkv"});
    sheet->setSearchText(QStringLiteral("   "));
    EXPECT_EQ(sheet->filtered().size(), 5);
    sheet->setSearchText(QStringLiteral("nothing like it"));
    EXPECT_EQ(sheet->emptyText(), QStringLiteral("No files match your filters"));
    sheet->setSearchText(QString());

    // Sorts; "Best" stays on the top-ranked file in every order.
    const QList<DownloadFile> ranked = sheet->filtered();
    // Taken in the default order, where the first file is the top-ranked one; the id is then
    // compared under the size and name sorts. The search must have been cleared by now, since
    // first() needs a list that is not empty.
    const qint64 best = ranked.first().id;
    // By size the list runs from large to small: 9000, 4000, 1500, 800, 700. By name, capitals
    // come before small letters, so "Zed" precedes "alpha".
    const QStringList orders[] = {{"Zed.2160p.BluRay.x265.mkv", "show.s01e01.1080p.x264.mkv", "Beta.720p.WEB-DL.mkv",
                                   "Gamma.480p.x264.mkv", "alpha.480p.mkv"},
                                  {"Beta.720p.WEB-DL.mkv", "Gamma.480p.x264.mkv", "Zed.2160p.BluRay.x265.mkv",
                                   "alpha.480p.mkv", "show.s01e01.1080p.x264.mkv"}};
    sheet->setSort(QStringLiteral("size"));
    EXPECT_EQ(sheetNames(sheet->filtered()), orders[0]);
    EXPECT_EQ(sheet->sortLabel(), QStringLiteral("Size"));
    EXPECT_EQ(sheet->bestFileId(sheet->filtered()), best);
    sheet->setSort(QStringLiteral("name"));
    EXPECT_EQ(sheetNames(sheet->filtered()), orders[1]);
    EXPECT_EQ(sheet->bestFileId(sheet->filtered()), best);
    int marked = 0;
    for (const QVariant &row : sheet->fileRows())
        marked += row.toMap().value(QStringLiteral("isBest")).toBool() && row.toMap().value(QStringLiteral("id")).toLongLong() == best;
    EXPECT_EQ(marked, 1);
    // An unknown sort is not an error: the label falls back to "Sort" and the files stay as the
    // service listed them.
    sheet->setSort(QStringLiteral("odd"));
    EXPECT_EQ(sheet->sortLabel(), QStringLiteral("Sort"));
    EXPECT_EQ(sheet->filtered().first().fileName, QStringLiteral("Zed.2160p.BluRay.x265.mkv")) << "list order";
}

TEST_F(DownloadSheetFilm, QualityPickIsRememberedForTheNextSheet)
{
    scriptMixedFilm();
    auto first = loadedSheet(101, false);
    first->toggleQuality(QStringLiteral("480p"));
    EXPECT_EQ(sheetNames(first->filtered()).size(), 2);
    // The pick travels through DownloadPrefs, which the two sheets share. Without it this film
    // would open at 2160p.
    auto second = loadedSheet(101, false);
    EXPECT_EQ(second->quality(), QStringLiteral("480p"));
}

TEST(DownloadSheetRules, QualityHeightsAndTheOpeningQuality)
{
    // Blanks and case around "4K" do not matter; a label without a number, such as HD, has height
    // 0.
    const std::pair<const char *, int> heights[] = {{"4K", 2160}, {" 4k ", 2160}, {"1080p", 1080}, {"HD", 0}, {"", 0}};
    for (const auto &[label, height] : heights)
        EXPECT_EQ(DownloadSheetState::qualityHeight(QString::fromUtf8(label)), height) << label;
    const auto files = [](QStringList labels) {
        QList<DownloadFile> out;
        for (const QString &l : labels)
            out << sheetLabelled(l);
        return out;
    };
    // The order of choice is the remembered quality if a file has it, else 720p, else the lowest
    // above it, else the highest below. 2160p, 1080p and 480p give 1080p; 480p and 360p give 480p.
    // HD counts as 0, so 480p wins over it. A lone quality or an empty list opens with none, and
    // for the empty list not even a remembered 720p counts.
    const struct {
        QStringList labels;
        std::optional<QString> remembered;
        std::optional<QString> opening;
    } cases[] = {
        {{"1080p", "720p", "480p"}, QStringLiteral("480p"), QStringLiteral("480p")},
        {{"1080p", "720p", "480p"}, QStringLiteral("360p"), QStringLiteral("720p")},
        {{"2160p", "1080p", "480p"}, std::nullopt, QStringLiteral("1080p")},
        {{"480p", "360p"}, std::nullopt, QStringLiteral("480p")},
        {{"480p"}, std::nullopt, std::nullopt},
        {{"HD", "480p"}, std::nullopt, QStringLiteral("480p")},
        {{}, QStringLiteral("720p"), std::nullopt},
    };
    // The labels identify a failing case, except that the first two share theirs and differ in the
    // remembered quality.
    for (const auto &c : cases)
        EXPECT_EQ(DownloadSheetState::openingQuality(files(c.labels), c.remembered), c.opening) << c.labels.join(u',').toStdString();
}

TEST_F(DownloadSheetFilm, ModeSwitchesBothWays)
{
    // A film without files but with seasons becomes a series sheet.
    scriptFiles(201, {});
    auto film = loadedSheet(201, false);
    EXPECT_TRUE(film->isSeries());
    ASSERT_TRUE(film->seasons());
    EXPECT_EQ(film->seasons()->size(), 2);
    // A series without seasons but with files becomes a film sheet.
    auto series = loadedSheet(101, true);
    EXPECT_FALSE(series->isSeries());
    EXPECT_EQ(series->files().size(), 2);
    EXPECT_EQ(series->files().first().telegramUrl.value_or(QString()).contains(QStringLiteral("t.me")), false)
        << "chat-bot links are rewritten onto the mirror host";
    // The switch also picks an opening quality, as for a title opened as a film from the start.
    EXPECT_EQ(series->quality(), QStringLiteral("720p"));
    // A file list that fails is an empty list.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/105/files"), qvtest::ScriptedResponse::error(404).withTimes(-1));
    auto failed = loadedSheet(105, false);
    EXPECT_FALSE(failed->loading());
    EXPECT_TRUE(failed->files().isEmpty());
}

TEST_F(DownloadSheetSeries, SeasonRowsFromLinksMatchedToNodes)
{
    auto sheet = loadedSheet(202, true);
    ASSERT_TRUE(sheet->seasons());
    QStringList rows;
    // Each row reads label, node id, link flag. "Specials>->1" has a link but no node, "Season
    // 2>202-s2>0" a node but no link. Seasons with links come first, and the nodes that matched no
    // link follow.
    for (const DownloadSeason &s : *sheet->seasons())
        rows << s.label + u'>' + (s.node ? s.node->id : QStringLiteral("-")) + u'>' + (s.url.isEmpty() ? u'0' : u'1');
    EXPECT_EQ(rows, (QStringList{"Season 1>202-s1>1", "Big (2024)>big>1", "Specials>->1", "Season 2>202-s2>0", "Empty>empty>0",
                                 "Broken>broken>0", "Deep>deep>0", "Slow>slow>0"}));
    // Failing links and a failing tree: no rows, then the files (none): nothing to download.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/203/buttons"), qvtest::ScriptedResponse::error(500).withTimes(-1));
    // Both sources of seasons fail, the links and the tree. The sheet still settles as a series
    // with the empty text.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/download/203"), qvtest::ScriptedResponse::error(500).withTimes(-1));
    auto none = loadedSheet(203, true);
    EXPECT_TRUE(none->isSeries());
    EXPECT_EQ(none->emptyText(), QStringLiteral("Nothing to download for this title yet"));
}

TEST_F(DownloadSheetSeries, PagingDropsRepeatsAndEndsOnAnEmptyPage)
{
    auto sheet = loadedSheet(202, true);
    const DownloadNode big = *sheet->seasons()->at(1).node;
    finish(sheet->openNode(big));
    EXPECT_EQ(sheet->browsedFiles().size(), 50);
    EXPECT_EQ(sheet->browsedTotal(), 120);
    EXPECT_TRUE(sheet->hasMore());
    finish(sheet->loadMore());
    // 50 + 50 - 1: the second page also holds 50 files, and one was already listed. The third
    // brings 20 for 119, one short of the 120 the service claims, so hasMore() stays true until an
    // empty page settles it.
    EXPECT_EQ(sheet->browsedFiles().size(), 99) << "the repeat of the first page is not added again";
    finish(sheet->loadMore());
    EXPECT_EQ(sheet->browsedFiles().size(), 119);
    EXPECT_TRUE(sheet->hasMore()) << "the service still says 120";
    finish(sheet->loadMore());
    EXPECT_FALSE(sheet->hasMore()) << "an empty page ends paging";
    // The total is corrected to what was really received, so it no longer promises a file that
    // cannot be paged in.
    EXPECT_EQ(sheet->browsedTotal(), 119);

    // The first page keeps repeats as the service sent them.
    const QJsonObject twice{{QStringLiteral("fileId"), 1}, {QStringLiteral("channelId"), 5}, {QStringLiteral("messageId"), 6},
                            {QStringLiteral("name"), QStringLiteral("a.S01E01.mkv")}};
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/download/node/twice"),
                   qvtest::ScriptedResponse::json(200, QJsonObject{{QStringLiteral("files"), QJsonArray{twice, twice}}}));
    finish(sheet->openNode(DownloadNode{QStringLiteral("twice"), QStringLiteral("Twice")}));
    EXPECT_EQ(sheet->browsedFiles().size(), 2);
    // "Twice" was opened without leaving the big folder, so the stack holds both.
    EXPECT_EQ(sheet->nodeStack().size(), 2);
}

TEST_F(DownloadSheetSeries, LateAnswersAreDroppedByGeneration)
{
    auto sheet = loadedSheet(202, true);
    // A slow folder left for an empty one: its late page is dropped.
    qvtest::TaskRun slow(sheet->openNode(DownloadNode{QStringLiteral("slow"), QStringLiteral("Slow")}));
    finish(sheet->openNode(DownloadNode{QStringLiteral("empty"), QStringLiteral("Empty")}, false));
    // The checks come after the slow answer has been handled; made earlier they would pass without
    // showing that it is dropped.
    ASSERT_TRUE(slow.wait());
    EXPECT_TRUE(sheet->browsedFiles().isEmpty());
    EXPECT_FALSE(sheet->nodeBusy());

    // A further page still loading when another folder opens.
    QJsonArray two;
    for (int i = 1; i <= 2; ++i)
        two.append(QJsonObject{{QStringLiteral("fileId"), i}, {QStringLiteral("channelId"), 5}, {QStringLiteral("messageId"), i},
                               {QStringLiteral("name"), QStringLiteral("p.S01E0%1.mkv").arg(i)}});
    const QString paged = QStringLiteral("/svc/api/premium/download/node/paged");
    // Two answers on one path, used up in turn: the first at once for the opening page, the second
    // after 800 ms for the further page. Two files of a claimed total of 10 leave more to load.
    service.script(QStringLiteral("GET"), paged,
                   qvtest::ScriptedResponse::json(200, QJsonObject{{QStringLiteral("files"), two}, {QStringLiteral("total"), 10},
                                                                   {QStringLiteral("pageSize"), 2}}));
    service.script(QStringLiteral("GET"), paged,
                   qvtest::ScriptedResponse::json(200, QJsonObject{{QStringLiteral("files"), two}, {QStringLiteral("total"), 10}})
                       .withDelay(800));
    finish(sheet->openNode(DownloadNode{QStringLiteral("paged"), QStringLiteral("Paged")}));
    qvtest::TaskRun late(sheet->loadMore());
    EXPECT_TRUE(sheet->loadingMore());
    // Opened while the further page is still held back by its delay. loadingMore() has to drop
    // without waiting for that answer.
    finish(sheet->openNode(*sheet->seasons()->at(0).node));
    EXPECT_FALSE(sheet->loadingMore());
    ASSERT_TRUE(late.wait());
    EXPECT_EQ(sheetNames(sheet->browsedFiles()).size(), 3) << "the season's own files, not the late page";
    EXPECT_TRUE(sheet->browsedFiles().first().fileName.contains(QStringLiteral("S01E01")));
}

TEST_F(DownloadSheetSeries, BackAndRetry)
{
    auto sheet = loadedSheet(202, true);
    const DownloadNode season2 = sheet->seasons()->at(3).node.value();
    finish(sheet->openNode(season2));
    ASSERT_EQ(sheet->childNodes().size(), 2);
    EXPECT_TRUE(sheet->childNodes().at(1).isMenu);
    finish(sheet->openNode(sheet->childNodes().at(0)));
    EXPECT_EQ(sheet->pathLabels(), (QStringList{"Season 2", "720p"}));
    EXPECT_EQ(sheet->browsedFiles().size(), 2);
    // Back from a nested folder opens the parent's first page again.
    const int generation = sheet->browseGeneration();
    finish(sheet->browseBack());
    // Going back is a fresh opening with its own generation, so answers still due for the nested
    // folder no longer fit.
    EXPECT_EQ(sheet->browseGeneration(), generation + 1);
    EXPECT_EQ(sheet->pathLabels(), QStringList{"Season 2"});
    EXPECT_EQ(sheet->childNodes().size(), 2);
    EXPECT_TRUE(sheet->browsedFiles().isEmpty());
    // Back from the outermost folder shows the seasons at once.
    const int requests = service.requestCount();
    finish(sheet->browseBack());
    EXPECT_FALSE(sheet->browsing());
    EXPECT_TRUE(sheet->childNodes().isEmpty());
    // The sheet still holds its seasons, so no request goes out.
    EXPECT_EQ(service.requestCount(), requests);
    // A folder that fails keeps its place on the stack; retry opens it again.
    finish(sheet->openNode(DownloadNode{QStringLiteral("broken"), QStringLiteral("Broken")}));
    EXPECT_TRUE(sheet->nodeFailed());
    EXPECT_EQ(sheet->pathLabels(), QStringList{"Broken"});
    // Called without waiting on a task: nodeBusy() must be true straight away and is then polled
    // until it drops.
    sheet->retry();
    EXPECT_TRUE(sheet->nodeBusy());
    ASSERT_TRUE(qvtest::spinUntil([&] { return !sheet->nodeBusy(); }));
    EXPECT_TRUE(sheet->nodeFailed());
    // The path must name the folder once; a retry that pushed it again would show it twice.
    EXPECT_EQ(sheet->pathLabels(), QStringList{"Broken"});
}

TEST_F(DownloadSheetSeries, TheMissingFilesScanStopsAfterFortyPages)
{
    auto sheet = loadedSheet(202, true);
    auto scan = sheet->missingFilesOf(DownloadNode{QStringLiteral("deep"), QStringLiteral("Deep")});
    qvtest::Probe<QList<DownloadFile>> probe(std::move(scan));
    ASSERT_TRUE(probe.waitDone(30000));
    ASSERT_FALSE(probe.error());
    // Forty pages of 50 make 2000 files. The request count after it shows that a forty-first page
    // is not asked for.
    EXPECT_EQ(probe.value().size(), 40 * 50);
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/premium/download/node/deep")), 40);
    // A failing page fails the scan.
    auto broken = sheet->missingFilesOf(DownloadNode{QStringLiteral("broken"), QStringLiteral("Broken")});
    qvtest::Probe<QList<DownloadFile>> failed(std::move(broken));
    ASSERT_TRUE(failed.waitDone());
    EXPECT_TRUE(failed.error());
}

TEST(DownloadSheetRules, BadgesInTheirOrderWithTheirKinds)
{
    DownloadFile f;
    f.fileName = QStringLiteral("Film.2019.Extended.1080p.BluRay.mkv");
    // 1.5 times 1,048,576 bytes, shown as "1.50 MB" with two decimals.
    f.sizeBytes = 1'572'864;
    f.tags = {QStringLiteral("x264")};
    // 90 seconds is a minute and a half, which is rounded up to "2m".
    f.duration = 90;
    f.engSubtitle = true;
    f.audioShort = QStringLiteral("EN");
    f.isHdr = true;
    f.forTv = true;
    f.lowTrust = true;
    const auto texts = [](const QVariantList &badges) {
        QStringList out;
        for (const QVariant &b : badges)
            out << b.toMap().value(QStringLiteral("text")).toString() + u'/' + b.toMap().value(QStringLiteral("kind")).toString();
        return out;
    };
    // The runtime of the title is unknown: the name makes it a longer cut.
    EXPECT_EQ(texts(downloadFileBadges(f, true, std::nullopt)),
              (QStringList{"Best/best", "BluRay/source", "x264/plain", "1.50 MB/plain", "2m/plain", "Longer cut/longer",
                           "SUB/subtitles", "EN/audio", "HDR/hdr", "FOR TV/tv", "Low Trust/lowTrust"}));
    // A bare file: only its size.
    DownloadFile bare;
    bare.fileName = QStringLiteral("clip.mkv");
    // One byte under 1024, so the size stays in bytes and still gets its two decimals. With no
    // duration in the file, the known runtime of 100 yields no longer-cut badge.
    bare.sizeBytes = 1023;
    EXPECT_EQ(texts(downloadFileBadges(bare, false, 100)), QStringList{"1023.00 B/plain"});
}

TEST_F(DownloadSheetFilm, AFailedFileListIsEmptyWithNoOtherModeAndNoSubtitles)
{
    // A failure and an empty answer both leave the sheet with no files, but the empty one is taken
    // as a reason to look further and the failure is not.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/114/files"),
                   qvtest::ScriptedResponse::error(500, "boom").withTimes(-1));
    auto failed = loadedSheet(114, false);
    EXPECT_FALSE(failed->loading());
    EXPECT_FALSE(failed->isSeries());
    EXPECT_TRUE(failed->files().isEmpty());
    EXPECT_EQ(failed->emptyText(), QStringLiteral("Nothing to download for this title yet"));

    // An empty answer, by contrast, asks for the seasons once and then the subtitles.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/116/files"),
                   qvtest::ScriptedResponse::json(200, QByteArray("{}")).withTimes(-1));
    auto empty = loadedSheet(116, false);
    EXPECT_FALSE(empty->isSeries());
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/content/116/buttons")), 1);
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/premium/download/116")), 1);
    ASSERT_TRUE(qvtest::spinUntil([&] { return count(QStringLiteral("GET"), QStringLiteral("/api/subtitles/116")) == 1; }));

    // By now anything the failed sheet had started would have been heard: it
    // asked for its files alone.
    QStringList asked;
    for (const auto &r : service.requests())
        if (r.path.contains(QStringLiteral("114")))
            asked << r.method + u' ' + r.path;
    // Repeats of the same request are folded, so asking for the failing list more than once does
    // not matter, while another path or method about 114 would stay visible.
    asked.removeDuplicates();
    EXPECT_EQ(asked, QStringList{"GET /svc/api/content/114/files"});
    EXPECT_FALSE(failed->subtitles()->hasMovieSubs());
}
