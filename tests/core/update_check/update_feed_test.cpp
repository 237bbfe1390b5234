// The version feed: parsing, notes, reading both feeds from the test service,
// the daily slot on a virtual clock, and offering, skipping and revealing.
#include "update_test_support.h"

#include "auth_service.h"
#include "auth_user.h"
#include "virtual_clock.h"
#include "app_storage.h"
#include "site.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QSignalSpy>
#include <QCoro/QCoroTask>

namespace {

using qv::UpdateInfo;

const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

QString feedWith(const QString &blockBody, const QString &block = QStringLiteral("linux"))
{
    return QStringLiteral("{\"android\": {\"latestVersionCode\": 9}, \"%1\": {%2}}").arg(block, blockBody);
}

struct ParseCase {
    const char *name;
    QString block;
    std::optional<qint64> code; // nothing: no entry
    QString sha256 = {};
};

TEST(UpdateFeedParse, TableOfBlocks)
{
    const QString url = QStringLiteral("\"url\": \"https://dl.example/q.AppImage\"");
    const QList<ParseCase> cases = {
        {"complete", QStringLiteral("\"latestVersionCode\": 2600, %1, \"sha256\": \"%2\"").arg(url, kDigest), 2600, kDigest},
        {"no digest", QStringLiteral("\"latestVersionCode\": 2600, %1").arg(url), 2600, QString()},
        {"plain http link", QStringLiteral("\"latestVersionCode\": 2600, \"url\": \"http://dl.example/q\""), std::nullopt},
        {"upper-case scheme", QStringLiteral("\"latestVersionCode\": 2600, \"url\": \"HTTPS://dl.example/q\""), std::nullopt},
        {"code with a fraction", QStringLiteral("\"latestVersionCode\": 2556.0, %1").arg(url), std::nullopt},
        {"code with an exponent", QStringLiteral("\"latestVersionCode\": 2.6e3, %1").arg(url), std::nullopt},
        {"code as text", QStringLiteral("\"latestVersionCode\": \"2556\", %1").arg(url), std::nullopt},
        {"no code", url, std::nullopt},
        {"no url", QStringLiteral("\"latestVersionCode\": 2600"), std::nullopt},
        {"63 digits", QStringLiteral("\"latestVersionCode\": 2600, %1, \"sha256\": \"%2\"").arg(url, kDigest.left(63)), 2600, QString()},
        {"65 digits", QStringLiteral("\"latestVersionCode\": 2600, %1, \"sha256\": \"%2a\"").arg(url, kDigest), 2600, QString()},
        {"not hexadecimal", QStringLiteral("\"latestVersionCode\": 2600, %1, \"sha256\": \"%2g\"").arg(url, kDigest.left(63)), 2600, QString()},
        {"upper case with blanks", QStringLiteral("\"latestVersionCode\": 2600, %1, \"sha256\": \"  %2 \"").arg(url, kDigest.toUpper()), 2600, kDigest},
    };
    for (const ParseCase &c : cases) {
        const std::optional<UpdateInfo> info = UpdateInfo::parse(feedWith(c.block), QStringLiteral("linux"));
        ASSERT_EQ(info.has_value(), c.code.has_value()) << c.name;
        if (info) {
            EXPECT_EQ(info->latestVersionCode, *c.code) << c.name;
            EXPECT_EQ(info->sha256, c.sha256) << c.name;
        }
    }
    // Not an object, no block, a block that is not an object, another block's fraction.
    for (const QString &text : {QStringLiteral("[1]"), QStringLiteral("not json"), QStringLiteral("{\"macos\": {}}"),
                                QStringLiteral("{\"linux\": 5}")})
        EXPECT_FALSE(UpdateInfo::parse(text, QStringLiteral("linux"))) << text.toStdString();
    EXPECT_TRUE(UpdateInfo::parse(QStringLiteral("{\"other\": {\"latestVersionCode\": 1.5}, \"linux\": {\"latestVersionCode\": 7, %1}}").arg(url),
                                  QStringLiteral("linux")));
}

TEST(UpdateFeedParse, PlainHttpOnlyBelowTheServicesOwnOrigin)
{
    const QString origin = QStringLiteral("http://127.0.0.1:8787");
    const auto parseWith = [&](const QString &link) {
        return UpdateInfo::parse(feedWith(QStringLiteral("\"latestVersionCode\": 2600, \"url\": \"%1\"").arg(link)),
                                 QStringLiteral("linux"), origin);
    };
    EXPECT_TRUE(parseWith(origin + QStringLiteral("/app/updates/q.AppImage")));
    EXPECT_FALSE(parseWith(QStringLiteral("http://127.0.0.1:8787.evil.test/q")));
    EXPECT_FALSE(parseWith(QStringLiteral("http://127.0.0.1:8787@evil.test/q")));
    EXPECT_FALSE(parseWith(QStringLiteral("http://evil.test/q")));
    // An https origin never lets plain http through.
    EXPECT_FALSE(UpdateInfo::parse(feedWith(QStringLiteral("\"latestVersionCode\": 1, \"url\": \"http://a.test/q\"")),
                                   QStringLiteral("linux"), QStringLiteral("https://a.test")));
}

TEST(UpdateFeedParse, NotesListIsCleanedAndOtherFieldsDefault)
{
    const std::optional<UpdateInfo> info = UpdateInfo::parse(
        feedWith(QStringLiteral("\"latestVersionCode\": 2600, \"url\": \"https://a.test/q\", "
                                "\"notesList\": [\"• Faster start\", \"\", 42, \"  - Fewer stalls  \"], "
                                "\"latestVersionName\": 3, \"notes\": null")),
        QStringLiteral("linux"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->notesList, (QStringList{QStringLiteral("Faster start"), QStringLiteral("Fewer stalls")}));
    EXPECT_EQ(info->bullets(), info->notesList);
    EXPECT_EQ(info->latestVersionName, QString());
    EXPECT_EQ(info->notes, QString());
}

TEST(UpdateFeedParse, SplitNotesTable)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    const QList<Case> cases = {
        {QString(), {}},
        {QStringLiteral(" \r\n \n"), {}},
        {QStringLiteral("Faster start. Subtitles fixed! Why wait? 2 more things."),
         {QStringLiteral("Faster start."), QStringLiteral("Subtitles fixed!"), QStringLiteral("Why wait?"),
          QStringLiteral("2 more things.")}},
        {QStringLiteral("Faster start.\r\n- Subtitles fixed!\n\n• Why wait?"),
         {QStringLiteral("Faster start."), QStringLiteral("Subtitles fixed!"), QStringLiteral("Why wait?")}},
        {QStringLiteral("Version 2.0.1 is out. it is small."), {QStringLiteral("Version 2.0.1 is out. it is small.")}},
        {QStringLiteral("Said \"hi\". \"Quoted\" next. (Aside) last. “Curly” too."),
         {QStringLiteral("Said \"hi\"."), QStringLiteral("\"Quoted\" next."), QStringLiteral("(Aside) last."),
          QStringLiteral("“Curly” too.")}},
        {QStringLiteral("— One line only"), {QStringLiteral("One line only")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateInfo::splitNotes(c.text), c.lines) << c.text.toStdString();
}

TEST(UpdateFeedParse, RunningBuildNumber)
{
    EXPECT_EQ(UpdateInfo::buildNumberOf(QStringLiteral("1.9.9+2555")), 2555);
    EXPECT_EQ(UpdateInfo::buildNumberOf(QStringLiteral("1.9.9")), 0);
    EXPECT_EQ(UpdateInfo::buildNumberOf(QStringLiteral("1.9.9+x")), 0);
    EXPECT_EQ(UpdateInfo::runningBuild(), 2555);
    UpdateInfo info;
    info.latestVersionCode = 2555;
    EXPECT_FALSE(info.isNewer());
    info.latestVersionCode = 2556;
    EXPECT_TRUE(info.isNewer());
}

class UpdateFeedTest : public qvupdate::UpdateTest {
protected:
    void TearDown() override
    {
        qv::AuthService::resetInstance();
        UpdateTest::TearDown();
    }
    QByteArray block(qint64 code) const
    {
        return QStringLiteral("{\"linux\": {\"latestVersionCode\": %1, \"url\": \"%2/app/updates/quorvane-%1.AppImage\", "
                              "\"sha256\": \"%3\"}}")
            .arg(code)
            .arg(service.origin(), kDigest)
            .toUtf8();
    }
    void signInAs(const QString &role)
    {
        qv::AuthUser user;
        user.id = QStringLiteral("u-1");
        user.name = QStringLiteral("Admin");
        user.role = role;
        qv::AuthService::instance().applyLocal(user);
    }
};

TEST_F(UpdateFeedTest, ReadsTheLinuxBlockWithItsHeaders)
{
    // The built-in feed of the test service offers build 2600.
    const qv::UpdateFetch answer = QCoro::waitFor(qv::UpdateCheck::fetch());
    EXPECT_TRUE(answer.ok);
    ASSERT_TRUE(answer.info);
    EXPECT_EQ(answer.info->latestVersionCode, 2600);
    EXPECT_EQ(answer.info->bullets().size(), 6);
    const auto requests = service.requests(QStringLiteral("GET"), QStringLiteral("/app/version.json"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    EXPECT_EQ(requests[0].header("cache-control"), "no-cache");
    EXPECT_EQ(requests[0].header("pragma"), "no-cache");
    EXPECT_EQ(requests[0].header("user-agent"), QByteArray(qv::site::kUserAgent));
    EXPECT_FALSE(requests[0].hasHeader("cookie"));
    EXPECT_FALSE(requests[0].hasHeader("x-quorvane-app"));
    // Not an administrator: the beta feed is not read.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/app/version-beta.json")), 0);
}

TEST_F(UpdateFeedTest, AnswersOfTheFeed)
{
    struct Case {
        const char *name;
        qvtest::ScriptedResponse response;
        bool ok;
        bool hasInfo;
    };
    const QList<Case> cases = {
        {"404", qvtest::ScriptedResponse::error(404), true, false},
        {"500", qvtest::ScriptedResponse::error(500), false, false},
        {"block", qvtest::ScriptedResponse::json(200, block(2600)), true, true},
        {"no linux block", qvtest::ScriptedResponse::json(200, QByteArray("{\"macos\": {}}")), true, false},
        {"malformed", qvtest::ScriptedResponse::json(200, QByteArray("{\"linux\": {\"latestVersionCode\": ")), false, false},
        {"not an object", qvtest::ScriptedResponse::json(200, QByteArray("[]")), false, false},
        {"foreign plain http link",
         qvtest::ScriptedResponse::json(200, QByteArray("{\"linux\": {\"latestVersionCode\": 2600, \"url\": \"http://evil.test/q\"}}")),
         false, false},
        {"larger than 1 MiB",
         qvtest::ScriptedResponse::json(200, QByteArray("{\"pad\": \"") + QByteArray(1100 * 1024, 'x') + "\"}"), false, false},
        {"connection dropped", qvtest::ScriptedResponse::dropped().withTimes(-1), false, false},
    };
    for (const Case &c : cases) {
        service.script(QStringLiteral("GET"), QStringLiteral("/app/version.json"), c.response);
        const qv::UpdateFetch answer = QCoro::waitFor(qv::UpdateCheck::fetch());
        EXPECT_EQ(answer.ok, c.ok) << c.name;
        EXPECT_EQ(answer.info.has_value(), c.hasInfo) << c.name;
        service.clearScripts();
    }
}

TEST_F(UpdateFeedTest, BetaEntryWinsForAnAdministratorOnlyWhenHigher)
{
    const QString main = QStringLiteral("/app/version.json");
    const QString beta = QStringLiteral("/app/version-beta.json");
    EXPECT_EQ(qv::UpdateCheck::betaFeedUrl(), service.origin() + beta);

    struct Case {
        const char *role;
        qint64 mainCode;
        qint64 betaCode;
        qint64 expected;
    };
    const QList<Case> cases = {
        {"admin", 2600, 2700, 2700},
        {"admin", 2600, 2600, 2600},
        {"admin", 2600, 2500, 2600},
        {"user", 2600, 2700, 2600},
    };
    for (const Case &c : cases) {
        signInAs(QString::fromLatin1(c.role));
        service.script(QStringLiteral("GET"), main, qvtest::ScriptedResponse::json(200, block(c.mainCode)));
        service.script(QStringLiteral("GET"), beta, qvtest::ScriptedResponse::json(200, block(c.betaCode)));
        const qv::UpdateFetch answer = QCoro::waitFor(qv::UpdateCheck::fetch());
        ASSERT_TRUE(answer.info);
        EXPECT_EQ(answer.info->latestVersionCode, c.expected) << c.role << " " << c.betaCode;
        service.clearScripts();
    }
    // The main feed failing and the beta one answering: the beta entry.
    signInAs(QStringLiteral("admin"));
    service.script(QStringLiteral("GET"), main, qvtest::ScriptedResponse::error(500));
    service.script(QStringLiteral("GET"), beta, qvtest::ScriptedResponse::json(200, block(2700)));
    const qv::UpdateFetch answer = QCoro::waitFor(qv::UpdateCheck::fetch());
    EXPECT_TRUE(answer.ok);
    ASSERT_TRUE(answer.info);
    EXPECT_EQ(answer.info->latestVersionCode, 2700);
}

TEST_F(UpdateFeedTest, DailySlotOnAVirtualClock)
{
    qv::ScopedVirtualClock clock;
    EXPECT_TRUE(qv::UpdateCheck::claimDailySlot());
    clock->advance(23LL * 3600 * 1000);
    EXPECT_FALSE(qv::UpdateCheck::claimDailySlot());
    clock->advance(1LL * 3600 * 1000);
    EXPECT_TRUE(qv::UpdateCheck::claimDailySlot());
    // The same instant does not block; a stored time in the future does not either.
    EXPECT_TRUE(qv::UpdateCheck::claimDailySlot());
    qv::AppStorage::prefs()->setValue(qv::UpdateCheck::kCheckedKey, clock->nowMs() + 3600 * 1000);
    EXPECT_TRUE(qv::UpdateCheck::claimDailySlot());
    EXPECT_EQ(qv::AppStorage::prefs()->value(qv::UpdateCheck::kCheckedKey).toLongLong(), clock->nowMs());

    // Two launches 23 hours apart read the feed once.
    qv::AppStorage::prefs()->remove(qv::UpdateCheck::kCheckedKey);
    QCoro::waitFor(qv::UpdateCheck::checkOnLaunch());
    clock->advance(23LL * 3600 * 1000);
    QCoro::waitFor(qv::UpdateCheck::checkOnLaunch());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/app/version.json")), 1);
    // A failed read still counts as the day's check.
    clock->advance(2LL * 3600 * 1000);
    service.script(QStringLiteral("GET"), QStringLiteral("/app/version.json"), qvtest::ScriptedResponse::error(500));
    QCoro::waitFor(qv::UpdateCheck::checkOnLaunch());
    clock->advance(3600 * 1000);
    QCoro::waitFor(qv::UpdateCheck::checkOnLaunch());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/app/version.json")), 2);
}

TEST_F(UpdateFeedTest, RunningBuildIsNeitherOfferedNorStaged)
{
    runAsAppImage();
    QSignalSpy changed(qv::UpdateCheck::instance(), &qv::UpdateCheck::availableChanged);
    service.script(QStringLiteral("GET"), QStringLiteral("/app/version.json"), qvtest::ScriptedResponse::json(200, block(2555)));
    QCoro::waitFor(qv::UpdateCheck::checkOnLaunch());
    EXPECT_FALSE(qv::UpdateCheck::available());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2555)), 0);
    EXPECT_EQ(qv::UpdateDownload::state().stage, qv::UpdateStage::idle);
}

TEST_F(UpdateFeedTest, SkippedBuildIsStagedSilentlyAndANewerOneShowsAgain)
{
    runAsAppImage();
    const QByteArray image2600 = qvupdate::fakeAppImageBytes("build-2600");
    const QByteArray image2601 = qvupdate::fakeAppImageBytes("build-2601");
    service.serveBytes(imagePath(2600), image2600);
    service.serveBytes(imagePath(2601), image2601);

    const qv::UpdateInfo offer2600 = offer(2600, image2600);
    QCoro::waitFor(qv::UpdateCheck::offer(offer2600));
    EXPECT_EQ(qv::UpdateCheck::available(), offer2600);
    ASSERT_TRUE(qvtest::spinUntil([] { return qv::UpdateDownload::state().stage == qv::UpdateStage::ready; }));
    EXPECT_TRUE(qv::UpdateDownload::state().minimised);

    qv::UpdateCheck::skip(2600);
    EXPECT_FALSE(qv::UpdateCheck::available());
    EXPECT_TRUE(qv::UpdateCheck::isSkipped(2600));
    EXPECT_FALSE(qv::UpdateCheck::isSkipped(2601));

    // A later launch finding 2600: staged (already on disk), no card.
    qv::UpdateDownload::resetForTest();
    QCoro::waitFor(qv::UpdateCheck::offer(offer2600));
    EXPECT_FALSE(qv::UpdateCheck::available());
    ASSERT_TRUE(qvtest::spinUntil([] { return qv::UpdateDownload::state().stage == qv::UpdateStage::ready; }));
    EXPECT_TRUE(qv::UpdateDownload::holdsApkFor(offer2600));
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2600)), 1);

    // The feed moves on to 2601: the card shows again.
    const qv::UpdateInfo offer2601 = offer(2601, image2601);
    QCoro::waitFor(qv::UpdateCheck::offer(offer2601));
    EXPECT_EQ(qv::UpdateCheck::available(), offer2601);

    // Reveal forgets whichever build was skipped.
    qv::UpdateCheck::reveal(offer2600);
    EXPECT_FALSE(qv::UpdateCheck::isSkipped(2600));
    EXPECT_EQ(qv::UpdateCheck::available(), offer2600);
    qv::UpdateCheck::skip(2601);
    qv::UpdateCheck::unskip();
    EXPECT_FALSE(qv::UpdateCheck::isSkipped(2601));
}

TEST_F(UpdateFeedTest, WithoutAnInstallerTheOfferShowsButNothingIsStaged)
{
    qv::AppStorage::prefs()->remove(qv::UpdateCheck::kCheckedKey);
    QCoro::waitFor(qv::UpdateCheck::checkOnLaunch());
    ASSERT_TRUE(qv::UpdateCheck::available());
    EXPECT_EQ(qv::UpdateCheck::available()->latestVersionCode, 2600);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2600)), 0);
    EXPECT_EQ(qv::UpdateDownload::state().stage, qv::UpdateStage::idle);
    EXPECT_FALSE(QFileInfo::exists(staging() + QStringLiteral("/quorvane-2600.AppImage")));
}

} // namespace
