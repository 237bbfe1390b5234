// The download sheet drawn in the real window (under Xvfb): a film's chips,
// rows and texts, a series' seasons and folder states, with screenshots; and
// a season's "Download all" end to end with the engine.
#include "../download/download_sheet_test_support.h"
#include "../shell/shell_test_support.h"

#include "../download/download_test_support.h"
#include "download_files.h"
#include "clock.h"
#include "download_sheet.h"
#include "node_list_state.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

using namespace qv;

namespace {

// Builds the film's files reply: one container key, MKV, whose "all" list holds four files. They
// differ in quality, size, language and flags, so a filter can keep some and drop others. 720p is
// the only French file and 480p has no language at all, which the chip checks in the first test
// build on.
QJsonObject sheetViewFilm()
{
    const struct {
        const char *name;
        const char *label;
        double bytes;
        const char *language;
        bool subs;
        bool tv;
    } specs[] = {{"The.Lighthouse.Keeper.2019.2160p.BluRay.x265.HDR.mkv", "2160p", 9.4e9, "english", true, false},
                 {"The.Lighthouse.Keeper.2019.1080p.WEB-DL.x264.mkv", "1080p", 3.1e9, "english", true, false},
                 {"The.Lighthouse.Keeper.2019.720p.WEBRip.mkv", "720p", 1.2e9, "french", false, true},
                 {"The.Lighthouse.Keeper.2019.480p.mkv", "480p", 6.5e8, "", false, false}};
    QJsonArray files;
    int i = 0;
    for (const auto &s : specs) {
        QJsonArray languages;
        // An empty string means no language, and the array then stays empty instead of holding one
        // blank entry.
        if (*s.language)
            languages.append(QString::fromUtf8(s.language));
        // The index keeps the ids apart and sets the order: the 720p file, at i = 2, gets id 7702,
        // message 1013 and position 2.
        files.append(QJsonObject{{QStringLiteral("id"), 7700 + i},
                                 {QStringLiteral("file_name"), QString::fromUtf8(s.name)},
                                 {QStringLiteral("resolution_label"), QString::fromUtf8(s.label)},
                                 {QStringLiteral("file_size_bytes"), s.bytes},
                                 {QStringLiteral("channel_id"), 9001},
                                 {QStringLiteral("message_id"), 1011 + i},
                                 {QStringLiteral("eng_subtitle"), s.subs},
                                 {QStringLiteral("for_tv"), s.tv},
                                 {QStringLiteral("duration"), 6720},
                                 {QStringLiteral("languages"), languages},
                                 {QStringLiteral("position"), i}});
        ++i;
    }
    return QJsonObject{{QStringLiteral("MKV"), QJsonObject{{QStringLiteral("all"), files}}}};
}

class DownloadSheetView : public dlsheet::SheetFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the variable is filled from the fixture's service. TearDown
        // undoes the two steps in reverse, so the variable is gone before the base cleans up and
        // doesn't leak into a later test of the same process.
        dlsheet::SheetFixture::SetUp();
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("QUORVANE_CDN");
        dlsheet::SheetFixture::TearDown();
    }
    // Opens the sheet over the window; its state once it is shown.
    DownloadSheetState *open(qvtest::ShellWindow &w, qint64 id, bool series, const QString &title)
    {
        // The task lasts as long as its sheet, so the run is stored instead of awaited here. A
        // test that closes the sheet then waits on sheets.back() to see the task end.
        sheets.emplace_back(std::make_unique<qvtest::TaskRun>(
            showDownloadSheet(w.root.get(), id, series, QString(), 112, title)));
        QQuickItem *body = nullptr;
        // EXPECT and not ASSERT, since ASSERT can only be used in functions returning void. If the
        // body never shows, null is returned and the caller's own ASSERT_TRUE stops the test.
        EXPECT_TRUE(w.waitFor([&] { return (body = w.visibleItem(QStringLiteral("downloadSheetBody"))) != nullptr; }));
        return body ? body->property("sheetState").value<DownloadSheetState *>() : nullptr;
    }
    // Collects the text of the items with this name that are visible at the moment of the call, in
    // the order findAll() gives them. Hidden items are skipped, so comparing the list also checks
    // how many are shown. Let the window settle first after a state change.
    QStringList texts(qvtest::ShellWindow &w, const QString &name)
    {
        QStringList out;
        for (QQuickItem *i : w.findAll(name))
            if (i->isVisible())
                out << i->property("text").toString();
        return out;
    }
    // One entry for each open(), the newest last. The runs are held by pointer, so one already
    // started keeps its address when a second open() makes the vector grow.
    std::vector<std::unique_ptr<qvtest::TaskRun>> sheets;
};

} // namespace

TEST_F(DownloadSheetView, FilmSheetLoadingChipsBestAndNoMatch)
{
    // Scripted before the sheet opens, as opening is what asks for the files. The 1200 ms delay
    // holds the sheet in its loading state long enough for the skeleton checks and the screenshot
    // below.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/101/files"),
                   qvtest::ScriptedResponse::json(200, sheetViewFilm()).withDelay(1200));
    qvtest::ShellWindow w(900, 820);
    DownloadSheetState *state = open(w, 101, false, QStringLiteral("The Lighthouse Keeper"));
    ASSERT_TRUE(state);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("downloadSheetSkeleton")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("chips-Quick Filters"))) << "shown while the files load";
    w.screenshot(QStringLiteral("download-sheet-loading"));
    ASSERT_TRUE(w.waitFor([&] { return !state->loading(); }));
    w.settle(200);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("downloadSheetSkeleton")));
    for (const char *section : {"chips-Audio", "chips-Qualities", "chips-Quick Filters"})
        EXPECT_TRUE(w.visibleItem(QString::fromUtf8(section))) << section;
    // The opening quality is 720p: one row, marked best.
    EXPECT_EQ(texts(w, QStringLiteral("downloadFileName")), QStringList{"The.Lighthouse.Keeper.2019.720p.WEBRip.mkv"});
    EXPECT_TRUE(w.visibleItem(QStringLiteral("badge-best")));
    // 720p was the only quality picked, so toggling it takes the last pick away. With no quality
    // picked the list isn't narrowed, and the one row becomes four.
    state->toggleQuality(QStringLiteral("720p"));
    w.settle(200);
    EXPECT_EQ(texts(w, QStringLiteral("downloadFileName")).size(), 4);
    w.screenshot(QStringLiteral("download-sheet-film"));
    ASSERT_TRUE(w.click(QStringLiteral("chip-french")));
    EXPECT_EQ(state->audioPicks(), QStringList{"french"});
    // None of the four file names contains "remux", so the list is empty whatever the audio pick
    // still lets through.
    state->setSearchText(QStringLiteral("remux"));
    w.settle(200);
    EXPECT_EQ(texts(w, QStringLiteral("downloadSheetEmpty")), QStringList{"No files match your filters"});
    w.screenshot(QStringLiteral("download-sheet-no-match"));
    // The click has to end the sheet's task as well as hide the sheet, which the wait on the run
    // proves.
    ASSERT_TRUE(w.click(QStringLiteral("downloadSheetClose")));
    ASSERT_TRUE(sheets.back()->wait());
}

TEST_F(DownloadSheetView, SeasonsAndFolderStates)
{
    qvtest::ShellWindow w(900, 820);
    DownloadSheetState *state = open(w, 202, true, QStringLiteral("Northern Lights"));
    ASSERT_TRUE(state);
    ASSERT_TRUE(w.waitFor([&] { return !state->loading(); }));
    w.settle(200);
    EXPECT_EQ(w.findAll(QStringLiteral("seasonRow")).size(), 8);
    w.screenshot(QStringLiteral("download-sheet-seasons"));

    // A season's Download menu: browse here or take the chat bot; browsing opens the folder.
    ASSERT_TRUE(w.click(QStringLiteral("seasonDownload")));
    // The menu is ready once its browse row is visible, so the checks that follow, the one for the
    // absent copy row included, look at an open menu.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoiceRow-browse")) != nullptr; }));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("downloadChoiceRow-telegram")));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("downloadChoiceRow-copy")));
    w.screenshot(QStringLiteral("download-sheet-season-menu"));
    ASSERT_TRUE(w.click(QStringLiteral("downloadChoiceRow-browse")));
    // Both conditions are needed: the sheet can already be browsing while the folder's contents
    // are still on their way.
    ASSERT_TRUE(w.waitFor([&] { return state->browsing() && !state->nodeBusy(); }));
    EXPECT_EQ(state->pathLabels(), QStringList{"Season 1"});
    w.settle(200);
    QQuickItem *list = w.visibleItem(QStringLiteral("downloadNodeList"));
    ASSERT_TRUE(list);
    // The node list has a state of its own, apart from the sheet's. Selecting and starting go
    // through this one, moving between folders through the sheet's.
    auto *listState = list->property("listState").value<NodeListState *>();
    ASSERT_TRUE(listState);
    EXPECT_EQ(w.findAll(QStringLiteral("browsedFileRow")).size(), 3);
    // Three files of 256 KB make 768 KB. Once selecting starts, the text counts the picked files
    // alone, so one toggle brings it to 1 file and 256 KB.
    EXPECT_EQ(texts(w, QStringLiteral("batchText")), QStringList{"Download all 3 · 768 KB"});
    w.screenshot(QStringLiteral("download-sheet-folder"));
    ASSERT_TRUE(w.click(QStringLiteral("batchSelect")));
    listState->toggle(1);
    w.settle(200);
    EXPECT_EQ(texts(w, QStringLiteral("batchText")), QStringList{"Download 1 · 256 KB"});
    w.screenshot(QStringLiteral("download-sheet-folder-selecting"));
    // Busy: the question stays open until answered.
    bool answered = false;
    DownloadDevice::setSources([] { return std::optional<bool>(true); }, {});
    // Stands in for the dialog: it looks at the flag every 50 ms and then returns false. The flag
    // is a local captured by reference, so the test must not end while this coroutine still runs.
    setMeteredDialogPresenter([&answered](QQuickItem *, MeteredDialog) -> QCoro::Task<bool> {
        while (!answered) {
            auto nap = qv::sleepFor(50);
            co_await nap;
        }
        co_return false;
    });
    // Returns while the question is still open, which is what lets the busy state be checked and
    // drawn before the answer is given.
    listState->startShown();
    w.settle(200);
    EXPECT_TRUE(listState->busy());
    w.screenshot(QStringLiteral("download-sheet-folder-busy"));
    answered = true;
    // Waiting for busy to clear also makes sure the presenter has read the flag for the last time.
    ASSERT_TRUE(w.waitFor([&] { return !listState->busy(); }));

    state->back();
    ASSERT_TRUE(w.waitFor([&] { return !state->browsing(); }));
    finish(state->openNode(DownloadNode{QStringLiteral("broken"), QStringLiteral("Broken")}));
    w.settle(200);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("folderFailed")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("folderRetry")));
    w.screenshot(QStringLiteral("download-sheet-folder-failed"));
    // Opened straight from the failed folder. A single browseBack() is enough afterwards: the path
    // checked next holds Season 2 alone, with neither Broken nor Empty left in it.
    finish(state->openNode(DownloadNode{QStringLiteral("empty"), QStringLiteral("Empty")}, false));
    w.settle(200);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("folderEmpty")));
    w.screenshot(QStringLiteral("download-sheet-folder-empty"));
    finish(state->browseBack());
    // The index is a position in the list, not a season number: the fourth entry is the one
    // labelled Season 2. The entry must have a node, as it is dereferenced here.
    finish(state->openNode(*state->seasons()->at(3).node));
    EXPECT_EQ(state->pathLabels(), QStringList{"Season 2"});
    w.settle(200);
    EXPECT_EQ(w.findAll(QStringLiteral("folderRow")).size(), 2);
    // Two folder rows but one visible subtitle, so just one of the folders shows a count and size:
    // 2 × 256 KB = 512 KB.
    EXPECT_EQ(texts(w, QStringLiteral("folderSubtitle")), QStringList{"2 files · 512.0 KB"});
    w.screenshot(QStringLiteral("download-sheet-folder-nodes"));
}

TEST_F(DownloadSheetView, AFilmsFastDownloadLandsTheServedBytes)
{
    // The sample lists the 720p file at 700 MB while the clip served is far
    // smaller; a finished file must have its listed size, so the listing
    // here gives the clip's.
    QFile listing(service.dataDir() + QStringLiteral("/svc/api/content/101/files.json"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    // Measured from the clip on disk, so the listing still agrees if the clip is replaced by one
    // of another length.
    const QByteArray clipSize = QByteArray::number(QFileInfo(service.mediaDir() + QStringLiteral("/clip-720.mp4")).size());
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/101/files"),
                   qvtest::ScriptedResponse::json(200, listing.readAll().replace("734003200", clipSize)).withTimes(-1));
    qvtest::ShellWindow w(900, 820);
    DownloadSheetState *state = open(w, 101, false, QStringLiteral("The Lighthouse Keeper"));
    ASSERT_TRUE(state);
    ASSERT_TRUE(w.waitFor([&] { return !state->loading(); }));
    w.settle(200);
    // With a single row there is a single download trigger, so the click below can't land on
    // another file's.
    ASSERT_EQ(state->filtered().size(), 1) << "the 720p file";
    ASSERT_TRUE(w.click(QStringLiteral("downloadTrigger")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoiceRow-fast")) != nullptr; }));
    w.screenshot(QStringLiteral("download-sheet-file-menu"));
    ASSERT_TRUE(w.click(QStringLiteral("downloadChoiceRow-fast")));
    ASSERT_TRUE(sheets.back()->wait()) << "a start closes the sheet";
    // The size is tested before first(), which must not be called on an empty list. Closing the
    // sheet doesn't mean the download is over, hence the separate wait of up to 60 seconds.
    ASSERT_TRUE(w.waitFor(
        [&] {
            const QList<DownloadRecord> all = DesktopDownloadEngine::instance().records();
            return all.size() == 1 && all.first().status == DownloadStatus::complete;
        },
        60000));
    const DownloadRecord r = DesktopDownloadEngine::instance().records().first();
    // A film lands directly in the root folder, whereas the season test below expects a folder
    // beneath it.
    EXPECT_EQ(r.folder, root);
    EXPECT_EQ(r.fileName, QStringLiteral("The.Lighthouse.Keeper.720p.mp4"));
    EXPECT_EQ(dltest::fileSha256(DownloadFiles::join(r.folder, *r.fileName)),
              dltest::fileSha256(service.mediaDir() + QStringLiteral("/clip-720.mp4")));
}

TEST_F(DownloadSheetView, ASeasonDownloadsEndToEndAndIsTickedAfter)
{
    qvtest::ShellWindow w(900, 820);
    DownloadSheetState *state = open(w, 201, true, QStringLiteral("The Quiet Orchard"));
    ASSERT_TRUE(state);
    ASSERT_TRUE(w.waitFor([&] { return !state->loading(); }));
    state->openSeason(0);
    // Waits for the three files as well, so that the batch click covers the whole season and the
    // count of 3 below can be reached.
    ASSERT_TRUE(w.waitFor([&] { return state->browsing() && !state->nodeBusy() && state->browsedFiles().size() == 3; }));
    w.settle(200);
    ASSERT_TRUE(w.click(QStringLiteral("batchMain")));
    ASSERT_TRUE(w.waitFor(
        [&] {
            // Counted afresh at each poll. A record that ends in any other status is not counted,
            // so the wait then runs out and the test fails.
            int done = 0;
            for (const DownloadRecord &r : DesktopDownloadEngine::instance().records())
                done += r.status == DownloadStatus::complete ? 1 : 0;
            return done == 3;
        },
        60000));
    const QList<DownloadRecord> records = DesktopDownloadEngine::instance().records();
    for (const DownloadRecord &r : records) {
        const QString path = DownloadFiles::join(r.folder, r.fileName.value_or(QString()));
        // The added slash demands a folder inside the root: the root itself fails, and so does a
        // neighbour whose name merely begins the same way.
        EXPECT_TRUE(r.folder.startsWith(root + QStringLiteral("/"))) << r.folder.toStdString();
        // A record is tied to its listed file by name. The listed file supplies the channel,
        // message and size that make up the name of the served copy.
        const DownloadFile *match = nullptr;
        for (const DownloadFile &f : state->browsedFiles())
            if (f.fileName == r.fileName)
                match = &f;
        ASSERT_TRUE(match) << r.fileName.value_or(QString()).toStdString();
        // The bytes the service handed out for that file.
        const QString served = QDir::tempPath() + QStringLiteral("/quorvane-test-downloads/%1-%2-%3.bin")
                                                      .arg(*match->channelId).arg(*match->messageId).arg(match->sizeBytes);
        EXPECT_EQ(dltest::fileSha256(path), dltest::fileSha256(served)) << path.toStdString();
        // 256 × 1024 = 262144 bytes, the size behind the 256 KB labels.
        EXPECT_EQ(QFileInfo(path).size(), 256 * 1024);
    }
    // Reopened, the season says everything is here and ticks each row.
    ASSERT_TRUE(w.click(QStringLiteral("downloadSheetClose")));
    ASSERT_TRUE(sheets.back()->wait());
    // A second sheet with its own state; the first pointer belongs to the sheet just closed and
    // isn't used from here on.
    DownloadSheetState *again = open(w, 201, true, QStringLiteral("The Quiet Orchard"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(w.waitFor([&] { return !again->loading(); }));
    again->openSeason(0);
    // The wait includes the three owned labels, so the text and ticks are read only after the
    // finished downloads have been matched to the rows.
    ASSERT_TRUE(w.waitFor([&] { return again->browsing() && !again->nodeBusy() && again->ownedLabels().size() == 3; }));
    w.settle(300);
    EXPECT_EQ(texts(w, QStringLiteral("batchText")), QStringList{"Everything downloaded"});
    // Nothing left to start: the pill is dimmed and deaf.
    EXPECT_DOUBLE_EQ(w.visibleItem(QStringLiteral("batchMain"))->opacity(), 0.4);
    // The click itself must still succeed, so the unchanged record count is what shows that it
    // started nothing.
    const int before = int(DesktopDownloadEngine::instance().records().size());
    ASSERT_TRUE(w.click(QStringLiteral("batchMain")));
    w.settle(200);
    EXPECT_EQ(DesktopDownloadEngine::instance().records().size(), before);
    int ticked = 0;
    // Tick items can exist while hidden, so only the visible ones count.
    for (QQuickItem *tick : w.findAll(QStringLiteral("downloadedTick")))
        ticked += tick->isVisible() ? 1 : 0;
    EXPECT_EQ(ticked, 3);
    w.screenshot(QStringLiteral("download-sheet-folder-ticks"));
}
