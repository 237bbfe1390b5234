// The update banner, card, strip and sheet in a window, with their logic,
// snack bars and screenshots.
#include "update_test_support.h"
#include "../widgets/widget_test_support.h"

#include "app_motion.h"
#include "app_snack_bar.h"
#include "format.h"
#include "update_card_state.h"

#include <QtCore/QDir>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QCoro/QCoroTask>

namespace {

using qv::UpdateCardState;
using qv::UpdateDownload;
using qv::UpdateDownloadState;
using qv::UpdateStage;

// An offer for build `code` with the first `bullets` notes, of which there are six at most. The
// build number also goes into the file name of the url, in the same form as the staged images
// below.
qv::UpdateInfo entryWith(qint64 code, int bullets, const QString &name = QStringLiteral("2.0.0"))
{
    qv::UpdateInfo info;
    info.latestVersionCode = code;
    info.latestVersionName = name;
    info.url = QStringLiteral("https://dl.quorvane.test/quorvane-%1.AppImage").arg(code);
    const QStringList lines = {QStringLiteral("Faster start on large libraries"),
                               QStringLiteral("Subtitles keep their style across episodes"),
                               QStringLiteral("Downloads resume after the computer sleeps"),
                               QStringLiteral("The player remembers the last audio language"),
                               QStringLiteral("Search suggests titles as you type"),
                               QStringLiteral("Fixes for picture-in-picture on two screens")};
    info.notesList = lines.mid(0, bullets);
    return info;
}

// Shorthand for a download state. A total of 0 stands for an unknown length, and without a file
// name the path keeps its default instead of being set to an empty one.
UpdateDownloadState stateOf(UpdateStage stage, qint64 received = 0, qint64 total = 0, const QString &file = {},
                            bool minimised = false)
{
    UpdateDownloadState s;
    s.stage = stage;
    s.received = received;
    s.total = total;
    if (!file.isEmpty())
        s.filePath = file;
    s.minimised = minimised;
    return s;
}

TEST(UpdateBytes, Table)
{
    // The rows sit on the edges of the rules: plain bytes up to 1023, one decimal below 100 of a
    // unit (1536 / 1024 = 1.5), whole numbers from 100 on. TB is the last unit, so 2048 of them
    // stay "2048 TB".
    const QList<std::pair<qint64, QString>> cases = {
        {0, QStringLiteral("0 B")},
        {1023, QStringLiteral("1023 B")},
        {1024, QStringLiteral("1.0 KB")},
        {1536, QStringLiteral("1.5 KB")},
        {qint64(99.9 * 1024 * 1024), QStringLiteral("99.9 MB")},
        {100LL * 1024 * 1024, QStringLiteral("100 MB")},
        {250LL * 1024 * 1024, QStringLiteral("250 MB")},
        {3LL * 1024 * 1024 * 1024, QStringLiteral("3.0 GB")},
        {2048LL * 1024 * 1024 * 1024 * 1024, QStringLiteral("2048 TB")},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(qv::formatBytes(bytes), text) << bytes;
}

// Adds to the update fixture what the card touches outside itself: links it opens are recorded
// instead of launched, and changes of the snack bar are counted. Helpers read texts and visibility
// from a scene by object name.
class UpdateCardTest : public qvupdate::UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // The opener is static and captures this fixture, so TearDown has to take it away again
        // before the fixture is destroyed.
        UpdateCardState::setUrlOpener([this](const QUrl &url) { opened << url; });
        snacks = std::make_unique<QSignalSpy>(qv::AppSnackMessenger::instance(), &qv::AppSnackMessenger::currentChanged);
    }
    void TearDown() override
    {
        UpdateCardState::setUrlOpener(nullptr);
        UpdateTest::TearDown();
    }
    // Snack bars shown so far (message and detail).
    QStringList shownSnacks() const
    {
        // Reads the messenger as it stands now, so the list holds the one active bar or nothing;
        // bars already replaced or hidden are not in it. Use the snacks spy to notice further
        // changes.
        QStringList out;
        const auto *m = qv::AppSnackMessenger::instance();
        if (m->active())
            out << m->message() + QStringLiteral(" | ") + m->detail();
        return out;
    }
    QString screenshot(qvtest::Scene &scene, const QString &name)
    {
        // The condition is never true, so this simply runs the event loop for the full 300 ms and
        // lets bindings and animations settle before the picture is taken.
        qvtest::spinUntil([] { return false; }, 300);
        const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
        const QImage image = scene.grab();
        // The picture is not compared with a reference; the check is that the scene could be
        // grabbed and saved. The file is there for a person to look at.
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static QString text(qvtest::Scene &scene, const char *name)
    {
        QQuickItem *item = scene.item(name);
        // A missing item gives a text with its name in it, so a failed comparison says what was
        // not found instead of showing an empty string.
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    static bool shown(qvtest::Scene &scene, const char *name)
    {
        QQuickItem *item = scene.item(name);
        // False for a missing item as well as a hidden one. isVisible() also takes hidden parents
        // into account.
        return item && item->isVisible();
    }

    QList<QUrl> opened;
    // A pointer because the spy needs its sender and signal when it is built, which happens in
    // SetUp.
    std::unique_ptr<QSignalSpy> snacks;
};

TEST_F(UpdateCardTest, StagesOfTheCard)
{
    runAsAppImage();
    const qv::UpdateInfo info = entryWith(2600, 3);
    // The card ties a finished download to its offer by this file name. No case creates the file,
    // so the state alone decides the stage.
    const QString staged = staging() + QStringLiteral("/quorvane-2600.AppImage");
    // The state fed in, then the texts expected from the card; `stage` is what the card reports,
    // which may differ from the state's own stage.
    struct Case {
        UpdateDownloadState state;
        QString stage, title, icon, primary, secondary, body;
    };
    const QList<Case> cases = {
        {stateOf(UpdateStage::idle), "idle", "Update available", "tray-down", "Download", "Skip this version", ""},
        {stateOf(UpdateStage::running, 1024, 4096), "running", "Downloading update", "tray-down", "Download in background",
         "Cancel", ""},
        {stateOf(UpdateStage::ready, 3 * 1024 * 1024, 3 * 1024 * 1024, staged), "ready", "Ready to install", "check",
         "Install", "Later", "The download finished — 3.0 MB."},
        {stateOf(UpdateStage::ready, 0, 0, staged), "ready", "Ready to install", "check", "Install", "Later",
         "The download finished."},
        {stateOf(UpdateStage::failed), "failed", "Download failed", "warning", "Try again", "Skip this version",
         "The download stopped before it finished. Nothing was installed."},
        // Another build's image: the offer is still to be downloaded.
        {stateOf(UpdateStage::ready, 10, 10, staging() + QStringLiteral("/quorvane-2599.AppImage")), "idle",
         "Update available", "tray-down", "Download", "Skip this version", ""},
    };
    // One card lives through all cases: it must follow each new download state without being given
    // the offer again.
    UpdateCardState card;
    card.setInfo(info);
    for (const Case &c : cases) {
        UpdateDownload::setStateForTest(c.state);
        EXPECT_EQ(card.stage(), c.stage);
        EXPECT_EQ(card.title(), c.title);
        EXPECT_EQ(card.iconName(), c.icon);
        EXPECT_EQ(card.primaryLabel(), c.primary);
        EXPECT_EQ(card.secondaryLabel(), c.secondary);
        EXPECT_EQ(card.bodyText(), c.body);
        // The notes belong to the offer and disappear once a download has begun, finished or
        // failed. Three notes are below the limit of four, so all of them show.
        EXPECT_EQ(card.bullets().size(), c.stage == QStringLiteral("idle") ? 3 : 0);
    }
    EXPECT_EQ(card.versionLine(), QStringLiteral("1.9.9+2555  →  2.0.0+2600"));
    // Without a version name the right-hand side falls back to the build number.
    card.setInfo(entryWith(2601, 3, QString()));
    EXPECT_EQ(card.versionLine(), QStringLiteral("1.9.9+2555  →  build 2601"));
    EXPECT_TRUE(card.installNote().isEmpty());
}

TEST_F(UpdateCardTest, NotesShowFourAndALinkForTheRest)
{
    // Counts on both sides of the limit of four: 6 leaves 2 hidden, 5 leaves 1 and needs the
    // singular, 4 and 0 leave nothing and so no link.
    const QList<std::pair<int, QString>> cases = {
        {6, QStringLiteral("Show 2 more changes")}, {5, QStringLiteral("Show 1 more change")}, {4, QString()}, {0, QString()}};
    for (const auto &[count, link] : cases) {
        UpdateCardState card;
        card.setInfo(entryWith(2600, count));
        EXPECT_EQ(card.bullets().size(), std::min(count, 4));
        EXPECT_EQ(card.moreLabel(), link);
        // Also called where nothing is folded; there it must change neither the notes nor the
        // empty label.
        card.showMore();
        EXPECT_EQ(card.bullets().size(), count);
        EXPECT_TRUE(card.moreLabel().isEmpty());
        // Another build folds the notes again; the same build keeps them open.
        card.setInfo(entryWith(2600, count, QStringLiteral("2.0.1")));
        EXPECT_EQ(card.bullets().size(), count);
        // What counts as another build is the version code: the new name above kept the notes
        // open, the new code folds them.
        card.setInfo(entryWith(2601, count));
        EXPECT_EQ(card.bullets().size(), std::min(count, 4));
    }
}

TEST_F(UpdateCardTest, ProgressWithAndWithoutALength)
{
    UpdateCardState card;
    card.setInfo(entryWith(2600, 3));
    // 1536 KB of 3072 KB is exactly half, so the fraction can be compared with 0.5 directly.
    UpdateDownload::setStateForTest(stateOf(UpdateStage::running, 1536 * 1024, 3 * 1024 * 1024));
    EXPECT_EQ(card.amountText(), QStringLiteral("1.5 MB of 3.0 MB"));
    EXPECT_EQ(card.percentText(), QStringLiteral("50%"));
    EXPECT_DOUBLE_EQ(card.fraction(), 0.5);
    // 99.9 percent shows as 99: the figure is cut, not rounded, so "100%" does not appear while
    // bytes are still to come.
    UpdateDownload::setStateForTest(stateOf(UpdateStage::running, 999, 1000));
    EXPECT_EQ(card.percentText(), QStringLiteral("99%"));
    UpdateDownload::setStateForTest(stateOf(UpdateStage::running, 1536 * 1024, 0));
    EXPECT_EQ(card.amountText(), QStringLiteral("1.5 MB"));
    EXPECT_TRUE(card.percentText().isEmpty());
    // A negative fraction is the sign for "length unknown", distinct from 0, which would mean that
    // nothing has arrived yet.
    EXPECT_LT(card.fraction(), 0);
}

TEST_F(UpdateCardTest, ActionsOfTheCard)
{
    runAsAppImage();
    const QByteArray image = qvupdate::fakeAppImageBytes("build-2600");
    const qv::UpdateInfo info = offer(2600, image);
    qvtest::ScriptedResponse slow = qvtest::ScriptedResponse::text(200, image, "application/octet-stream");
    // Slowed down so that the transfer is still under way while the next two buttons are pressed;
    // an instant answer could reach "ready" first and change what they mean.
    slow.bytesPerSecond = 64 * 1024;
    service.script(QStringLiteral("GET"), imagePath(2600), slow);
    // The offer is published as well as given to the card, so that the checks on available() below
    // can see it being withdrawn.
    qv::UpdateCheck::setAvailable(info);

    UpdateCardState card;
    card.setInfo(info);
    QSignalSpy done(&card, &UpdateCardState::done);
    card.primary(); // Download, in the foreground
    EXPECT_EQ(card.stage(), QStringLiteral("running"));
    EXPECT_FALSE(UpdateDownload::state().minimised);
    // The same button now has another meaning, since primary() acts on the current stage. Going to
    // the background also emits done, which tells the host that the card has finished its part.
    card.primary(); // Download in background
    EXPECT_TRUE(UpdateDownload::state().minimised);
    EXPECT_EQ(done.count(), 1);
    card.secondary(); // Cancel
    // Cancelling takes effect through the event loop. It does not emit done: the count is 2 after
    // the skip below, not 3.
    ASSERT_TRUE(qvtest::spinUntil([&] { return card.stage() == QStringLiteral("idle"); }));

    card.secondary(); // Skip this version
    EXPECT_EQ(done.count(), 2);
    // Skipping does two things: the build is remembered as skipped, and the current offer goes
    // away.
    EXPECT_TRUE(qv::UpdateCheck::isSkipped(2600));
    EXPECT_FALSE(qv::UpdateCheck::available());
    EXPECT_EQ(shownSnacks(), QStringList{QStringLiteral("Skipped this version | You won't be asked about this build again.")});

    // Ready: "Later" hides the offer.
    qv::UpdateCheck::reveal(info);
    // Drops the slow response, so that staging the image does not wait for it.
    service.clearScripts();
    ASSERT_TRUE(stage(info, image));
    EXPECT_EQ(card.stage(), QStringLiteral("ready"));
    card.secondary();
    EXPECT_FALSE(qv::UpdateCheck::available());
    EXPECT_EQ(done.count(), 3);
}

TEST_F(UpdateCardTest, InstallRefusedShowsTheHint)
{
    runAsAppImage();
    const QByteArray image = qvupdate::fakeAppImageBytes("build-2600");
    const qv::UpdateInfo info = offer(2600, image);
    // The image must be staged first, because primary() installs only on a ready card; on an idle
    // one it would start a download.
    ASSERT_TRUE(stage(info, image));
    // The probe answers no for any path, which makes the installer refuse without the test having
    // to prepare a folder it cannot write to.
    qv::AppImageInstaller::setProbe([](const QString &) { return false; });
    UpdateCardState card;
    card.setInfo(info);
    card.primary(); // Install
    // The refusal arrives through the event loop, so the snack bar is not there yet when primary()
    // returns.
    ASSERT_TRUE(qvtest::spinUntil([&] { return !shownSnacks().isEmpty(); }));
    EXPECT_EQ(shownSnacks(), QStringList{QStringLiteral("Couldn't open the installer | Move the Quorvane AppImage to a "
                                                        "folder you can write to, open that copy, then retry. Do not "
                                                        "create another copy.")});
}

TEST_F(UpdateCardTest, ACopyWithoutAnInstallerOpensTheLink)
{
    // runAsAppImage() is left out here, and that is the whole difference: this copy cannot install
    // itself, so the card shows its note and the button hands over the link.
    const qv::UpdateInfo info = entryWith(2600, 3);
    UpdateCardState card;
    card.setInfo(info);
    EXPECT_EQ(card.installNote(), UpdateCardState::kNoInstallerNote);
    card.primary();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(info.url)});
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::idle);
    // Nothing was fetched: neither a request nor a change of stage may come from the button in
    // this mode.
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(UpdateCardTest, BannerSnacksOnlyForABackgroundFinish)
{
    runAsAppImage();
    const QByteArray image = qvupdate::fakeAppImageBytes("build-2600");
    const qv::UpdateInfo info = offer(2600, image);
    service.serveBytes(imagePath(2600), image);
    // Has to exist before the downloads start, since it reacts to their changes of state; it is
    // what posts the snack bars.
    qv::UpdateBannerState banner;
    EXPECT_EQ(banner.mode(), QStringLiteral("none"));

    // Foreground: no snack bar.
    QCoro::waitFor(UpdateDownload::start(info));
    ASSERT_EQ(UpdateDownload::state().stage, UpdateStage::ready);
    EXPECT_TRUE(shownSnacks().isEmpty());

    // Background, for a build the user skipped: one snack bar, whose tap installs it.
    UpdateDownload::resetForTest();
    // The finished image is removed along with the state, so the second start has to fetch it
    // again and not find it staged.
    QFile::remove(staging() + QStringLiteral("/quorvane-2600.AppImage"));
    // An install may end by quitting the application; the empty handler keeps that from ending the
    // test process.
    UpdateDownload::setQuitHandler([] {});
    qv::AppImageInstaller::setProbe([](const QString &) { return false; });
    QCoro::waitFor(UpdateDownload::start(info, true));
    ASSERT_EQ(UpdateDownload::state().stage, UpdateStage::ready);
    EXPECT_EQ(shownSnacks(), QStringList{QStringLiteral("Update ready to install | Tap to install it.")});
    // The spy's count is taken so that a repeat shows up: minimising a finished download must not
    // announce it a second time, not even with the same text.
    const int bars = snacks->count();
    UpdateDownload::minimise();
    EXPECT_EQ(snacks->count(), bars);
    qv::AppSnackMessenger::instance()->tap();
    // The tap ran the install, refused here by the probe: its own snack bar follows.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        return qv::AppSnackMessenger::instance()->message() == QStringLiteral("Couldn't open the installer");
    }));

    // A failed background download: "Update didn't download"; its retry needs an offer.
    service.script(QStringLiteral("GET"), imagePath(2600), qvtest::ScriptedResponse::error(500));
    // Clears the install message, so that the bar awaited below is one posted by the failed
    // download.
    qv::AppSnackMessenger::instance()->hideCurrent();
    UpdateDownload::resetForTest();
    QCoro::waitFor(UpdateDownload::start(info, true));
    ASSERT_TRUE(qvtest::spinUntil([&] {
        return qv::AppSnackMessenger::instance()->message() == QStringLiteral("Update didn't download");
    }, 5000));
    qv::AppSnackMessenger::instance()->tap();
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::failed);
    // One request for each of the three starts in this test. No offer was published, so the tap on
    // the failure bar adds none, and the stage stays failed.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2600)), 3);
}

// ---- views ----

const QByteArray kBannerScene = R"(
import QtQuick
import Quorvane
Rectangle {
    width: 520; height: 420
    color: AppColors.background
    Column {
        x: 20; y: 20; width: 480
        spacing: 0
        UpdateBanner { objectName: "banner"; width: parent.width }
        Rectangle { objectName: "below"; width: parent.width; height: 30; color: AppColors.surface }
    }
}
)";

TEST_F(UpdateCardTest, BannerStagesOnScreen)
{
    runAsAppImage();
    // With animations off the banner takes its final height at once, which the exact heights below
    // depend on. The switch is process-wide and is turned back at the end.
    qv::AppMotion::instance()->setReducedMotion(true);
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kBannerScene, {520, 420}));
    QQuickItem *banner = scene.item("banner");
    ASSERT_TRUE(banner);
    // No offer: no space.
    EXPECT_EQ(banner->height(), 0);
    // The item below the banner in the column shows that no gap is left, which the banner's own
    // height would not tell.
    EXPECT_EQ(scene.item("below")->y(), 0);

    const qv::UpdateInfo info = entryWith(2600, 6);
    qv::UpdateCheck::setAvailable(info);
    // More than 100 means the full card; the minimised strip is 44 high. The change is awaited
    // because QML follows the new offer through the event loop.
    ASSERT_TRUE(qvtest::spinUntil([&] { return banner->height() > 100; }));
    EXPECT_EQ(text(scene, "updateTitle"), QStringLiteral("Update available"));
    EXPECT_EQ(text(scene, "updateMoreLink"), QStringLiteral("Show 2 more changes"));
    // Six notes were given: four are drawn, and the link speaks for the other two.
    EXPECT_EQ(qvtest::findVisual(scene.root, QStringLiteral("updateBullet")).size(), 4);
    screenshot(scene, QStringLiteral("update_banner_idle"));

    UpdateDownload::setStateForTest(stateOf(UpdateStage::running, 1536 * 1024, 3 * 1024 * 1024));
    ASSERT_TRUE(qvtest::spinUntil([&] { return text(scene, "updateTitle") == QStringLiteral("Downloading update"); }));
    EXPECT_EQ(text(scene, "updateAmount"), QStringLiteral("1.5 MB of 3.0 MB"));
    EXPECT_EQ(text(scene, "updatePercent"), QStringLiteral("50%"));
    EXPECT_FALSE(shown(scene, "updateBullets"));
    screenshot(scene, QStringLiteral("update_banner_running"));

    UpdateDownload::setStateForTest(stateOf(UpdateStage::running, 700 * 1024, 0));
    // With a total of 0 the text is the amount alone; 700 is past 100 and so has no decimal.
    ASSERT_TRUE(qvtest::spinUntil([&] { return text(scene, "updateAmount") == QStringLiteral("700 KB"); }));
    EXPECT_TRUE(text(scene, "updatePercent").isEmpty());
    screenshot(scene, QStringLiteral("update_banner_running_unsized"));

    UpdateDownload::setStateForTest(stateOf(UpdateStage::running, 700 * 1024, 3 * 1024 * 1024, {}, true));
    // The last argument above marks the download as minimised, and that alone turns the card into
    // the strip: the bytes received are the same. 700 of 3072 KB is 22.8 percent, cut to 22.
    ASSERT_TRUE(qvtest::spinUntil([&] { return banner->height() == 44; }));
    EXPECT_EQ(text(scene, "updateStripPercent"), QStringLiteral("22%"));
    screenshot(scene, QStringLiteral("update_banner_strip"));

    const QString staged = staging() + QStringLiteral("/quorvane-2600.AppImage");
    // The path must name build 2600, or the card would take the image for another build's and
    // offer the download again.
    UpdateDownload::setStateForTest(stateOf(UpdateStage::ready, 3 * 1024 * 1024, 3 * 1024 * 1024, staged));
    ASSERT_TRUE(qvtest::spinUntil([&] { return text(scene, "updateTitle") == QStringLiteral("Ready to install"); }));
    EXPECT_EQ(text(scene, "updateBody"), QStringLiteral("The download finished — 3.0 MB."));
    screenshot(scene, QStringLiteral("update_banner_ready"));

    UpdateDownload::setStateForTest(stateOf(UpdateStage::failed));
    ASSERT_TRUE(qvtest::spinUntil([&] { return text(scene, "updateTitle") == QStringLiteral("Download failed"); }));
    screenshot(scene, QStringLiteral("update_banner_failed"));

    // Withdrawing the offer empties the banner even though the download state still says failed.
    qv::UpdateCheck::setAvailable(std::nullopt);
    ASSERT_TRUE(qvtest::spinUntil([&] { return banner->height() == 0; }));
    qv::AppMotion::instance()->setReducedMotion(false);
}

TEST_F(UpdateCardTest, NoInstallerCardOnScreen)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kBannerScene, {520, 420}));
    // Again without runAsAppImage(), this time on screen. Five notes give the singular form of the
    // link.
    qv::UpdateCheck::setAvailable(entryWith(2600, 5));
    ASSERT_TRUE(qvtest::spinUntil([&] { return shown(scene, "updateInstallNote"); }));
    EXPECT_EQ(text(scene, "updateInstallNote"), UpdateCardState::kNoInstallerNote);
    EXPECT_EQ(text(scene, "updateMoreLink"), QStringLiteral("Show 1 more change"));
    screenshot(scene, QStringLiteral("update_card_no_installer"));
}

TEST_F(UpdateCardTest, SheetStagesOnScreen)
{
    runAsAppImage();
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
import QtQuick
import Quorvane
Rectangle { width: 560; height: 640; color: AppColors.background }
)",
                           {560, 640}));
    const qv::UpdateInfo info = entryWith(2600, 4);
    // Starts out minimised, which the banner would show as a strip; opening the sheet has to undo
    // that.
    UpdateDownload::setStateForTest(stateOf(UpdateStage::running, 2 * 1024 * 1024, 8 * 1024 * 1024, {}, true));
    // The result is kept, because it becomes ready when the sheet is closed, and the end of the
    // test checks just that.
    auto sheet = qv::showUpdateSheet(scene.root, info);
    // The sheet shows a background download in full.
    EXPECT_FALSE(UpdateDownload::state().minimised);
    // The search begins at the window's content item, not at scene.root, so it also covers what is
    // placed beside the loaded scene.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        return !qvtest::findVisual(scene.window->contentItem(), QStringLiteral("updateSheetCard")).isEmpty();
    }));
    QQuickItem *card = qvtest::findVisual(scene.window->contentItem(), QStringLiteral("updateSheetCard")).first();
    // Runs the full 400 ms to let the sheet finish opening, as reduced motion is not switched on
    // in this test.
    qvtest::spinUntil([] { return false; }, 400);
    screenshot(scene, QStringLiteral("update_sheet_running"));

    const QString staged = staging() + QStringLiteral("/quorvane-2600.AppImage");
    // The stages are switched under the open sheet; the pause inside screenshot() gives the card
    // time to redraw before the picture is taken.
    UpdateDownload::setStateForTest(stateOf(UpdateStage::ready, 8 * 1024 * 1024, 8 * 1024 * 1024, staged));
    screenshot(scene, QStringLiteral("update_sheet_ready"));
    UpdateDownload::setStateForTest(stateOf(UpdateStage::failed));
    screenshot(scene, QStringLiteral("update_sheet_failed"));
    UpdateDownload::setStateForTest(stateOf(UpdateStage::idle));
    screenshot(scene, QStringLiteral("update_sheet_idle"));

    // "Later" on a ready card closes the sheet.
    UpdateDownload::setStateForTest(stateOf(UpdateStage::ready, 8, 8, staged));
    // The card's logic object is reached through its QML property, and the call goes by name, so
    // secondary() has to stay invokable from QML.
    QObject *logic = card->property("logic").value<QObject *>();
    ASSERT_TRUE(logic);
    QMetaObject::invokeMethod(logic, "secondary");
    EXPECT_TRUE(qvtest::spinUntil([&] { return sheet.isReady(); }));
}

} // namespace
