// The folder browser's selection, batch bar and starts: batches behind one
// question, a refusal part-way, whole-folder starts, and a row's link copy.
#include "download_sheet_test_support.h"

#include "download_api.h"
#include "download_scope.h"
#include "node_list_state.h"
#include "virtual_clock.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>

using namespace qv;

namespace {

DownloadFile batchFile(qint64 message, qint64 bytes = 4096)
{
    DownloadFile f;
    f.id = message;
    f.fileName = QStringLiteral("Batch.S01E%1.mkv").arg(message, 2, 10, QLatin1Char('0'));
    f.sizeBytes = bytes;
    f.channelId = 7300;
    f.messageId = message;
    return f;
}

class DownloadSheetBatch : public dlsheet::SheetFixture {
protected:
    void SetUp() override
    {
        dlsheet::SheetFixture::SetUp();
        scope = new DownloadScope(&holder);
        scope->setContentId(202);
        scope->setTitle(QStringLiteral("Northern Lights"));
        scope->setPosterUrl(QStringLiteral("http://127.0.0.1:9/p.jpg"));
        scope->setIsSeries(true);
    }
    // Files handed to the manager (each start keeps its metadata).
    static int started() { return int(DownloadMetaStore::all().size()); }
    QQuickItem holder;
    DownloadScope *scope = nullptr;
};

} // namespace

TEST_F(DownloadSheetBatch, BarStatesFollowTheSelection)
{
    auto sheet = loadedSheet(202, true);
    NodeListState list;
    list.setSheet(sheet.get());
    list.setItem(&holder);
    finish(sheet->openNode(*sheet->seasons()->at(0).node));
    ASSERT_EQ(sheet->browsedFiles().size(), 3);
    ASSERT_TRUE(list.batchVisible());
    const struct {
        std::function<void()> act;
        const char *text;
        bool enabled;
        bool more;
    } steps[] = {
        {[] {}, "Download all 3 · 768 KB", true, true},
        {[&] { list.select(); }, "Pick episodes", false, true},
        {[&] { list.toggle(1); }, "Download 1 · 256 KB", true, true},
        {[&] { list.selectAll(); }, "Download 3 · 768 KB", true, false},
        {[&] { list.toggle(1); }, "Download 2 · 512 KB", true, true},
        {[&] { list.cancel(); }, "Download all 3 · 768 KB", true, true},
    };
    for (const auto &s : steps) {
        s.act();
        EXPECT_EQ(list.batchText(), QString::fromUtf8(s.text));
        EXPECT_EQ(list.batchEnabled(), s.enabled) << s.text;
        EXPECT_EQ(list.canSelectMore(), s.more) << s.text;
    }
    EXPECT_EQ(list.selected().size(), 0);
    // Rows: selectable only while selecting.
    list.select();
    list.toggle(0);
    EXPECT_TRUE(list.fileRows().at(0).toMap().value(QStringLiteral("selectable")).toBool());
    EXPECT_TRUE(list.fileRows().at(0).toMap().value(QStringLiteral("selected")).toBool());
    // Opening another folder ends selection mode.
    finish(sheet->openNode(DownloadNode{QStringLiteral("empty"), QStringLiteral("Empty")}));
    EXPECT_FALSE(list.selecting());
    EXPECT_TRUE(list.selected().isEmpty());
    EXPECT_FALSE(list.batchVisible()) << "no files, no bar";
    // Going back keeps nothing either.
    list.select();
    finish(sheet->browseBack());
    EXPECT_FALSE(list.selecting());
}

TEST_F(DownloadSheetBatch, ABatchStopsAtTheFirstRefusal)
{
    int asked = 0;
    DownloadDevice::setSources({}, [&asked](const QString &) -> std::optional<qint64> {
        return ++asked <= 2 ? std::optional<qint64>(1LL << 40) : std::optional<qint64>(1024);
    });
    NodeListState list;
    list.setItem(&holder);
    QList<DownloadFile> five;
    for (int m = 1; m <= 5; ++m)
        five << batchFile(m);
    finish(list.startBatch(five, QStringLiteral("Season 1")));
    ASSERT_TRUE(snacksReach(1));
    EXPECT_TRUE(snacks.first().startsWith(QStringLiteral("Could not download / Started 2 of 5. ")));
    EXPECT_TRUE(snacks.first().endsWith(QStringLiteral("is free. Clear some space and try again."))) << snacks.first().toStdString();
    EXPECT_EQ(started(), 2);
    EXPECT_FALSE(list.busy());
}

TEST_F(DownloadSheetBatch, ADeclinedQuestionStartsNothing)
{
    QList<MeteredDialog> questions;
    DownloadDevice::setSources([] { return std::optional<bool>(true); }, {});
    setMeteredDialogPresenter([&](QQuickItem *, MeteredDialog d) -> QCoro::Task<bool> {
        questions << d;
        co_return false;
    });
    auto batch = startDownloadBatch(nullptr, {batchFile(1), batchFile(2)}, 202, std::nullopt, std::nullopt, std::nullopt);
    qvtest::Probe<std::optional<QString>> probe(std::move(batch));
    ASSERT_TRUE(probe.waitDone());
    EXPECT_FALSE(probe.value());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].body.startsWith(QStringLiteral("This download will use about 8.0 KB")) ||
                questions[0].body.startsWith(QStringLiteral("2 files"))) << questions[0].body.toStdString();
    EXPECT_EQ(started(), 0);
    // Nothing asked, nothing started.
    auto none = startDownloadBatch(nullptr, {}, 202, std::nullopt, std::nullopt, std::nullopt);
    qvtest::Probe<std::optional<QString>> empty(std::move(none));
    ASSERT_TRUE(empty.waitDone());
    EXPECT_FALSE(empty.value());
    EXPECT_EQ(questions.size(), 1);
}

TEST_F(DownloadSheetBatch, FolderStartsThatFindNothingOrFail)
{
    auto sheet = loadedSheet(202, true);
    NodeListState list;
    list.setSheet(sheet.get());
    list.setItem(&holder);
    finish(list.startFolder(DownloadNode{QStringLiteral("broken"), QStringLiteral("Broken")}));
    finish(list.startFolder(DownloadNode{QStringLiteral("empty"), QStringLiteral("Empty")}));
    ASSERT_TRUE(snacksReach(2));
    EXPECT_EQ(snacks, (QStringList{"Could not download / Couldn't open Broken. Try again.",
                                   "Everything downloaded / Every episode in Empty is already on this device."}));
    EXPECT_FALSE(list.startingFolder());
    EXPECT_EQ(started(), 0);
}

TEST_F(DownloadSheetBatch, CopyingALinkAndItsTick)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    BrowsedFileRowState row;
    row.setItem(&holder);
    // No link in the answer, and a used-up allowance: the clipboard is left alone.
    DownloadFile noLink = batchFile(1);
    noLink.channelId = 7999;
    row.setFileValues(downloadFileValues(noLink));
    finish(row.copyLink());
    DownloadFile used = batchFile(2);
    used.channelId = 7998;
    row.setFileValues(downloadFileValues(used));
    finish(row.copyLink());
    ASSERT_TRUE(snacksReach(2));
    EXPECT_EQ(snacks, (QStringList{"Could not prepare that link / Try again in a moment.",
                                   "Could not prepare that link / Monthly download allowance used. It resets on the 1st."}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(row.copied());
    EXPECT_FALSE(row.copying());

    // A link claimed without a content id goes on the clipboard exactly.
    qv::ScopedVirtualClock clock;
    row.setFileValues(downloadFileValues(batchFile(3, 5000)));
    service.clearRequests();
    finish(row.copyLink());
    const auto claims = service.requests(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim"));
    ASSERT_EQ(claims.size(), 1);
    const QJsonObject body = claims[0].json().toObject();
    EXPECT_FALSE(body.contains(QStringLiteral("contentId")));
    EXPECT_EQ(body.value(QStringLiteral("channelId")).toInteger(), 7300);
    EXPECT_EQ(body.value(QStringLiteral("messageId")).toInteger(), 3);
    EXPECT_EQ(body.value(QStringLiteral("bytes")).toInteger(), 5000);
    EXPECT_EQ(body.value(QStringLiteral("fileName")).toString(), QStringLiteral("Batch.S01E03.mkv"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(service.origin() + QStringLiteral("/files/7300-3?t=")));
    EXPECT_TRUE(row.copied());
    clock.clock.advance(1999);
    EXPECT_TRUE(row.copied());
    clock.clock.advance(1);
    EXPECT_FALSE(row.copied());
}

TEST_F(DownloadSheetBatch, StartAndCopyExcludeEachOther)
{
    BrowsedFileRowState row;
    row.setItem(&holder);
    row.setSeasonLabel(QStringLiteral("Season 1"));
    row.setFileValues(downloadFileValues(batchFile(4)));
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim"),
                   qvtest::ScriptedResponse::json(200, QJsonObject{{QStringLiteral("url"), QStringLiteral("https://x.test/f")}}).withDelay(600));
    qvtest::TaskRun copying(row.copyLink());
    EXPECT_TRUE(row.copying());
    finish(row.startFile());
    EXPECT_FALSE(row.starting());
    ASSERT_TRUE(copying.wait());
    EXPECT_EQ(started(), 0) << "the tap on download while copying did nothing";
    // And a start queues the file with its season, the scope's title and the series flag.
    finish(row.startFile());
    EXPECT_EQ(started(), 1);
    const QHash<QString, DownloadMeta> metas = DownloadMetaStore::all();
    ASSERT_EQ(metas.size(), 1);
    const DownloadMeta meta = metas.begin().value();
    EXPECT_EQ(meta.seasonLabel, QStringLiteral("Season 1"));
    EXPECT_EQ(meta.episodeLabel, QStringLiteral("S01E04"));
    EXPECT_EQ(meta.title, QStringLiteral("Northern Lights"));
    EXPECT_EQ(meta.contentId, 202);
    EXPECT_TRUE(meta.series);
}
