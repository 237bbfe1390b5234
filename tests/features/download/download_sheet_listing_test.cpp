// The download file tree as the sheet reads it: listing answers, folder rows,
// season rows matched from season links and top-level nodes, and the calls as
// the service sees them.
#include "download_sheet_test_support.h"

#include "premium_download_api.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace qv;

namespace {

QJsonValue listingJson(const char *text)
{
    const QByteArray bytes(text);
    const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]");
    return doc.array().at(0);
}

PremiumNode listingTestNode(const QString &label, std::optional<QString> token = std::nullopt)
{
    PremiumNode n;
    n.buttonId = label.toLower().remove(u' ');
    n.label = label;
    n.token = token;
    return n;
}

QStringList listingSeasonSummary(const QList<DownloadSeason> &rows)
{
    QStringList out;
    for (const DownloadSeason &r : rows)
        out << r.label + u'>' + (r.node ? r.node->label : QStringLiteral("-"));
    return out;
}

class DownloadListingService : public dlsheet::SheetFixture {};

} // namespace

TEST(DownloadListingRead, AnswersAsTheSheetReadsThem)
{
    // Not an object: an empty node list.
    for (const char *odd : {"[1,2]", "\"text\"", "null"}) {
        const PremiumListing l = PremiumListing::fromJson(listingJson(odd), 0);
        EXPECT_TRUE(l.isNodes && l.nodes.isEmpty()) << odd;
    }
    const PremiumListing menu = PremiumListing::fromJson(
        listingJson(R"({"kind":"nodes","nodes":[{"button_id":17,"kind":"menu"},{"label":"no id"},{"buttonId":"","label":"empty"},3]})"), 0);
    ASSERT_EQ(menu.nodes.size(), 2);
    EXPECT_EQ(menu.nodes[0].buttonId, QStringLiteral("17"));
    EXPECT_TRUE(toDownloadNode(menu.nodes[0]).isMenu);
    EXPECT_EQ(menu.nodes[1].buttonId, QString());
    EXPECT_EQ(menu.nodes[1].label, QStringLiteral("empty"));
    EXPECT_FALSE(toDownloadNode(menu.nodes[1]).isMenu);

    const PremiumListing one = PremiumListing::fromJson(listingJson(R"({"files":[{"fileId":5,"channelId":1,"messageId":2}]})"), 100);
    ASSERT_FALSE(one.isNodes);
    ASSERT_EQ(one.files.size(), 1);
    EXPECT_EQ(one.files[0].fileId, QStringLiteral("5"));
    EXPECT_EQ(one.files[0].name, QString());
    EXPECT_EQ(one.files[0].sizeBytes, 0);
    EXPECT_EQ(one.total, 1);
    EXPECT_EQ(one.pageSize, 1);
    EXPECT_EQ(one.offset, 100);

    const PremiumListing skipped = PremiumListing::fromJson(
        listingJson(R"({"kind":"files","files":[{"fileId":1,"channelId":1},{"fileId":2,"channelId":1,"messageId":9,"sizeBytes":7.9}]})"), 0);
    ASSERT_EQ(skipped.files.size(), 1);
    EXPECT_EQ(skipped.total, 1);
    EXPECT_EQ(skipped.pageSize, 1);
    EXPECT_EQ(skipped.files[0].sizeBytes, 7);

    const PremiumListing counted = PremiumListing::fromJson(
        listingJson(R"({"kind":"nodes","nodes":[{"buttonId":"a","fileCount":12.9,"totalBytes":2048}]})"), 0);
    EXPECT_EQ(counted.nodes[0].fileCount, 12);

    // A member of the wrong type fails the whole listing.
    for (const char *bad : {R"({"kind":"nodes","nodes":{}})", R"({"files":"x"})", R"({"files":[],"total":"5"})",
                            R"({"kind":"nodes","nodes":[{"buttonId":"a","label":3}]})",
                            R"({"files":[{"fileId":1,"channelId":"1","messageId":2}]})", R"({"kind":5})"}) {
        EXPECT_THROW(PremiumListing::fromJson(listingJson(bad), 0), ApiException) << bad;
    }
}

TEST(DownloadListingRead, FolderRowTexts)
{
    const struct {
        std::optional<qint64> files;
        std::optional<qint64> bytes;
        std::optional<QString> subtitle;
    } cases[] = {
        {1, std::nullopt, QStringLiteral("1 file")},
        {12, 1536, QStringLiteral("12 files · 1.5 KB")},
        {0, 1023, QStringLiteral("1023.0 B")},
        {std::nullopt, 3LL * 1024 * 1024 * 1024, QStringLiteral("3.0 GB")},
        {std::nullopt, 5LL * 1024 * 1024 * 1024 * 1024 * 1024, QStringLiteral("5120.0 TB")},
        {0, 0, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        DownloadNode n;
        n.fileCount = c.files;
        n.totalBytes = c.bytes;
        EXPECT_EQ(n.subtitle(), c.subtitle) << c.subtitle.value_or(QStringLiteral("none")).toStdString();
    }
}

TEST(DownloadListingRead, SeasonRowsFromLinksAndNodes)
{
    const QList<PremiumNode> nodes = {listingTestNode(QStringLiteral("Season 1"), QStringLiteral("t1")),
                                      listingTestNode(QStringLiteral("Season 1 [Extras]"), QStringLiteral("t1")),
                                      listingTestNode(QStringLiteral("Part  TWO ")),
                                      listingTestNode(QStringLiteral("[Arc] Sky")),
                                      listingTestNode(QStringLiteral("Movie (2019)")),
                                      listingTestNode(QStringLiteral("Lonely"))};
    const auto link = [](const QString &label, const QString &start) {
        return SeasonButton{label, QStringLiteral("https://t.me/bot?start=") + start};
    };
    const struct {
        const char *what;
        QList<SeasonButton> buttons;
        QStringList rows;
    } cases[] = {
        {"no links: one row per node", {},
         {"Season 1>Season 1", "Season 1 [Extras]>Season 1 [Extras]", "Part  TWO >Part  TWO ", "[Arc] Sky>[Arc] Sky",
          "Movie (2019)>Movie (2019)", "Lonely>Lonely"}},
        {"token shared by two nodes: the label decides",
         {link(QStringLiteral("season 1 [extras]"), QStringLiteral("t1"))},
         {"season 1 [extras]>Season 1 [Extras]", "Season 1>Season 1", "Part  TWO >Part  TWO ", "[Arc] Sky>[Arc] Sky",
          "Movie (2019)>Movie (2019)", "Lonely>Lonely"}},
        {"token shared, no label: the first; labels, brackets, parentheses; unmatched; two links on one node",
         {link(QStringLiteral("S1"), QStringLiteral("t1")), link(QStringLiteral("part two"), QStringLiteral("zz")),
          link(QStringLiteral("Arc Sky"), QString()), link(QStringLiteral("Movie"), QString()),
          link(QStringLiteral("Nothing"), QString()), link(QStringLiteral("LONELY"), QString())},
         {"S1>Season 1", "part two>Part  TWO ", "Arc Sky>[Arc] Sky", "Movie>Movie (2019)", "Nothing>-", "LONELY>Lonely",
          "Season 1 [Extras]>Season 1 [Extras]"}},
        {"a malformed escape in the start token: matched by label",
         {link(QStringLiteral("Lonely"), QStringLiteral("%E0%A4%"))},
         {"Lonely>Lonely", "Season 1>Season 1", "Season 1 [Extras]>Season 1 [Extras]", "Part  TWO >Part  TWO ",
          "[Arc] Sky>[Arc] Sky", "Movie (2019)>Movie (2019)"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listingSeasonSummary(matchSeasonRows(c.buttons, nodes)), c.rows) << c.what;
    // Two nodes of the same label: no single match by label.
    const QList<PremiumNode> twins = {listingTestNode(QStringLiteral("Twin")), listingTestNode(QStringLiteral("Twin"))};
    EXPECT_EQ(listingSeasonSummary(matchSeasonRows({SeasonButton{QStringLiteral("Twin"), QString()}}, twins)),
              (QStringList{"Twin>-", "Twin>Twin", "Twin>Twin"}));
    // Rows known only from the tree have no link; matched rows keep theirs.
    const QList<DownloadSeason> rows = matchSeasonRows({link(QStringLiteral("Lonely"), QStringLiteral("x"))}, nodes);
    EXPECT_EQ(rows[0].url, QStringLiteral("https://t.me/bot?start=x"));
    EXPECT_TRUE(rows[1].url.isEmpty());
}

TEST_F(DownloadListingService, CallsAsTheServiceSeesThem)
{
    auto call = PremiumDownloadApi::node(QStringLiteral("a b/c"), 202, 50);
    qvtest::Probe<PremiumListing> probe(std::move(call));
    ASSERT_TRUE(probe.waitDone());
    const QList<qvtest::RecordedRequest> got = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/download/node/a b/c"));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].target, QByteArray("/svc/api/premium/download/node/a%20b%2Fc?contentId=202&offset=50&limit=50"));

    auto top = PremiumDownloadApi::forContent(201);
    qvtest::Probe<PremiumListing> tops(std::move(top));
    ASSERT_TRUE(tops.waitDone());
    ASSERT_FALSE(tops.error());
    EXPECT_EQ(service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/download/201"))[0].target,
              QByteArray("/svc/api/premium/download/201?type=SERIES"));
    ASSERT_EQ(tops.value().nodes.size(), 2);
    EXPECT_EQ(tops.value().nodes[0].token, QStringLiteral("c201_s1"));

    auto broken = PremiumDownloadApi::node(QStringLiteral("broken"), 202);
    qvtest::Probe<PremiumListing> failed(std::move(broken));
    ASSERT_TRUE(failed.waitDone());
    EXPECT_TRUE(failed.errorAs<ApiException>()) << "a failing listing reaches the caller";

    auto page = PremiumDownloadApi::node(QStringLiteral("big"), 202, 50);
    qvtest::Probe<PremiumListing> second(std::move(page));
    ASSERT_TRUE(second.waitDone());
    EXPECT_EQ(second.value().total, 120);
    EXPECT_EQ(second.value().offset, 50);
    EXPECT_EQ(second.value().files.size(), 50);
    // The tree's files as the sheet lists them.
    const DownloadFile file = toDownloadFile(second.value().files[1]);
    EXPECT_EQ(file.channelId, 7100);
    EXPECT_EQ(file.messageId, 51);
    EXPECT_EQ(file.id, 7100LL * 100000 + 51);
    EXPECT_EQ(file.resolutionLabel, QString());
    EXPECT_FALSE(file.audioLanguage || file.telegramUrl || file.source || file.duration);
    PremiumNodeFile textId = second.value().files[1];
    textId.fileId = QStringLiteral("abc");
    EXPECT_EQ(toDownloadFile(textId).id, 51);
}
