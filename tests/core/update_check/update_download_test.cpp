// Downloading and staging an update from the test service: progress, sizes,
// failures, cancel, restore at launch and the staging folder's safety.
#include "update_test_support.h"

#include "site.h"
#include "virtual_clock.h"

#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QCoro/QCoroTask>

#include <unistd.h>

namespace {

using qv::UpdateDownload;
using qv::UpdateStage;

class UpdateDownloadTest : public qvupdate::UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        runAsAppImage();
        image = qvupdate::fakeAppImageBytes(QByteArray(3 * 1024 * 1024, 'u'));
        info = offer(2600, image);
    }
    QStringList stagedFiles() const
    {
        return QDir(staging()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    void startInBackground(const qv::UpdateInfo &entry, bool background = false)
    {
        auto started = UpdateDownload::start(entry, background);
        Q_UNUSED(started);
    }

    QByteArray image;
    qv::UpdateInfo info;
};

TEST_F(UpdateDownloadTest, StagesAVerifiedImageWithProgressEvery256KiB)
{
    // Time stands still: only the byte threshold publishes progress.
    qv::ScopedVirtualClock clock;
    service.serveBytes(imagePath(2600), image);
    QList<qv::UpdateDownloadState> seen;
    QObject::connect(UpdateDownload::instance(), &UpdateDownload::stateChanged, [&] { seen << UpdateDownload::state(); });
    QCoro::waitFor(UpdateDownload::start(info));

    const qv::UpdateDownloadState done = UpdateDownload::state();
    ASSERT_EQ(done.stage, UpdateStage::ready);
    EXPECT_EQ(done.received, image.size());
    EXPECT_EQ(done.total, image.size());
    EXPECT_EQ(done.filePath, staging() + QStringLiteral("/quorvane-2600.AppImage"));
    EXPECT_FALSE(done.minimised);
    EXPECT_EQ(qvupdate::readFile(*done.filePath), image);
    EXPECT_TRUE(UpdateDownload::holdsApkFor(info));
    EXPECT_EQ(stagedFiles(), QStringList{QStringLiteral("quorvane-2600.AppImage")});
    EXPECT_EQ(int(QFileInfo(staging()).permissions() & 0x7077), 0x7000); // owner only

    qint64 last = 0;
    int progress = 0;
    for (const auto &state : seen) {
        if (state.stage != UpdateStage::running || state.received == 0)
            continue;
        ++progress;
        EXPECT_GE(state.received - last, UpdateDownload::kProgressBytes);
        EXPECT_EQ(state.total, image.size());
        last = state.received;
    }
    EXPECT_GE(progress, 2);
    EXPECT_LE(progress, int(image.size() / UpdateDownload::kProgressBytes));
    const auto request = service.requests(QStringLiteral("GET"), imagePath(2600)).value(0);
    EXPECT_EQ(request.header("user-agent"), QByteArray(qv::site::kUserAgent));
    EXPECT_FALSE(request.hasHeader("cookie"));
}

TEST_F(UpdateDownloadTest, SlowBodyPublishesProgressEvery200Milliseconds)
{
    qv::ScopedVirtualClock clock;
    const QByteArray small = qvupdate::fakeAppImageBytes("small");
    qvtest::ScriptedResponse slow = qvtest::ScriptedResponse::text(200, small, "application/octet-stream");
    slow.bytesPerSecond = small.size() * 2; // half a second of real time
    service.script(QStringLiteral("GET"), imagePath(2700), slow);
    QList<qint64> received;
    QObject::connect(UpdateDownload::instance(), &UpdateDownload::stateChanged, [&] {
        if (UpdateDownload::state().stage == UpdateStage::running && UpdateDownload::state().received > 0)
            received << UpdateDownload::state().received;
    });
    startInBackground(offer(2700, small));
    // Each step of virtual time lets the next chunk publish.
    while (UpdateDownload::state().stage == UpdateStage::running) {
        clock->advance(UpdateDownload::kProgressMs);
        qvtest::spinUntil([] { return false; }, 30);
    }
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::ready);
    ASSERT_GE(received.size(), 2);
    EXPECT_LT(received.first(), UpdateDownload::kProgressBytes);
}

TEST_F(UpdateDownloadTest, WithoutALengthNoPercentageAndNoTruncationCheck)
{
    qvtest::ScriptedResponse unsized = qvtest::ScriptedResponse::text(200, image, "application/octet-stream");
    unsized.unsized = true;
    service.script(QStringLiteral("GET"), imagePath(2600), unsized);
    QList<qv::UpdateDownloadState> seen;
    QObject::connect(UpdateDownload::instance(), &UpdateDownload::stateChanged, [&] { seen << UpdateDownload::state(); });
    QCoro::waitFor(UpdateDownload::start(info));
    ASSERT_EQ(UpdateDownload::state().stage, UpdateStage::ready);
    EXPECT_EQ(UpdateDownload::state().total, image.size());
    for (const auto &state : seen) {
        if (state.stage == UpdateStage::running) {
            EXPECT_EQ(state.total, 0);
            EXPECT_FALSE(state.fraction());
        }
    }
}

// Only the final answer of a redirect chain is judged.
TEST_F(UpdateDownloadTest, AnImageBehindARedirectIsStaged)
{
    service.serveBytes(QStringLiteral("/mirror/image"), image);
    service.script(QStringLiteral("GET"), imagePath(2600),
                   qvtest::ScriptedResponse::text(302, {}).withHeader("Location", service.url(QStringLiteral("/mirror/image")).toEncoded()));
    QCoro::waitFor(UpdateDownload::start(info));
    ASSERT_EQ(UpdateDownload::state().stage, UpdateStage::ready);
    ASSERT_TRUE(UpdateDownload::state().filePath);
    QFile staged(*UpdateDownload::state().filePath);
    ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
    EXPECT_EQ(staged.readAll(), image);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/mirror/image")), 1);
}

TEST_F(UpdateDownloadTest, FailuresLeaveNothingStaged)
{
    struct Case {
        const char *name;
        qvtest::ScriptedResponse response;
        QString digest;
        QString logged;
    };
    qvtest::ScriptedResponse cut = qvtest::ScriptedResponse::text(200, image, "application/octet-stream");
    cut.stallAfterBytes = 100000;
    qvtest::ScriptedResponse cutUnsized = qvtest::ScriptedResponse::text(200, image, "application/octet-stream");
    cutUnsized.unsized = true;
    cutUnsized.stallAfterBytes = 100000;
    const QByteArray notAppImage = qvupdate::fakeAppImageBytes("plain", false);
    QByteArray otherMachine = image;
    otherMachine[18] = char(otherMachine[18] ^ 0x40);
    qvtest::TestService elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.serveBytes(QStringLiteral("/image"), image);
    const QList<Case> cases = {
        {"404", qvtest::ScriptedResponse::error(404), info.sha256, QStringLiteral("apk responded 404")},
        {"redirect to another plain http host",
         qvtest::ScriptedResponse::text(302, {}).withHeader("Location", elsewhere.url(QStringLiteral("/image")).toEncoded()),
         info.sha256, QStringLiteral("update redirect refused")},
        {"redirect to a file", qvtest::ScriptedResponse::text(302, {}).withHeader("Location", "file:///etc/passwd"),
         info.sha256, QString()},
        {"500", qvtest::ScriptedResponse::error(500), info.sha256, QStringLiteral("apk responded 500")},
        {"cut", cut, info.sha256, QString()},
        {"cut without a length", cutUnsized, info.sha256, QString()},
        {"wrong digest", qvtest::ScriptedResponse::text(200, image, "application/octet-stream"),
         qvupdate::sha256Hex("other"), QStringLiteral("artefact hash mismatch")},
        {"no digest", qvtest::ScriptedResponse::text(200, image, "application/octet-stream"), QString(),
         QStringLiteral("artefact hash mismatch")},
        {"no mark", qvtest::ScriptedResponse::text(200, notAppImage, "application/octet-stream"),
         qvupdate::sha256Hex(notAppImage), QStringLiteral("the update is not an AppImage")},
        {"other processor", qvtest::ScriptedResponse::text(200, otherMachine, "application/octet-stream"),
         qvupdate::sha256Hex(otherMachine), QStringLiteral("the update is for another processor")},
    };
    for (const Case &c : cases) {
        qvupdate::LogCapture log;
        service.script(QStringLiteral("GET"), imagePath(2600), c.response);
        qv::UpdateInfo entry = info;
        entry.sha256 = c.digest;
        QCoro::waitFor(UpdateDownload::start(entry));
        EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::failed) << c.name;
        EXPECT_EQ(UpdateDownload::state().received, 0) << c.name;
        EXPECT_FALSE(UpdateDownload::state().filePath) << c.name;
        EXPECT_TRUE(stagedFiles().isEmpty()) << c.name << " " << stagedFiles().join(u' ').toStdString();
        EXPECT_TRUE(log.has(QStringLiteral("[update] apk download failed: ") + c.logged)) << c.name;
        service.clearScripts();
    }
}

TEST_F(UpdateDownloadTest, CancelReturnsToIdleAndRepeatsChangeNothing)
{
    qvtest::ScriptedResponse slow = qvtest::ScriptedResponse::text(200, image, "application/octet-stream");
    slow.bytesPerSecond = 512 * 1024;
    service.script(QStringLiteral("GET"), imagePath(2600), slow);

    QSignalSpy changes(UpdateDownload::instance(), &UpdateDownload::stateChanged);
    UpdateDownload::cancel(); // idle: nothing happens
    EXPECT_EQ(changes.count(), 0);

    startInBackground(info);
    ASSERT_TRUE(qvtest::spinUntil([] { return UpdateDownload::state().received > 0; }));
    const int before = changes.count();
    QCoro::waitFor(UpdateDownload::start(info)); // running: ignored
    EXPECT_EQ(changes.count(), before);
    UpdateDownload::cancel();
    ASSERT_TRUE(qvtest::spinUntil([] { return UpdateDownload::state().stage != UpdateStage::running; }));
    EXPECT_EQ(UpdateDownload::state(), qv::UpdateDownloadState{});
    EXPECT_TRUE(stagedFiles().isEmpty());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2600)), 1);
}

TEST_F(UpdateDownloadTest, MinimiseAndExpandPublishOnlyChanges)
{
    QSignalSpy changes(UpdateDownload::instance(), &UpdateDownload::stateChanged);
    UpdateDownload::expand();
    EXPECT_EQ(changes.count(), 0);
    UpdateDownload::minimise();
    UpdateDownload::minimise();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(UpdateDownload::state().minimised);
    UpdateDownload::expand();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(UpdateDownload::state().minimised);
}

// The staged image is hashed on a worker: the restore hands the event loop
// back at once and is ready when the hash agrees.
TEST_F(UpdateDownloadTest, RestoreHashesTheStagedImageOffTheEventLoop)
{
    ASSERT_TRUE(stage(info, image));
    UpdateDownload::resetForTest(); // a new launch
    auto restoring = UpdateDownload::restore(info);
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::idle) << "the caller goes on while the image is hashed";
    QCoro::waitFor(std::move(restoring));
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::ready);
}

TEST_F(UpdateDownloadTest, RestoreAtLaunchIsReadyForTheOfferedBuildOnly)
{
    ASSERT_TRUE(stage(info, image));
    UpdateDownload::resetForTest(); // a new launch

    // Another build offered: idle; the offered one: ready without downloading.
    const qv::UpdateInfo other = offer(2601, image);
    QCoro::waitFor(UpdateDownload::restore(other));
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::idle);
    QCoro::waitFor(UpdateDownload::restore(info));
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::ready);
    EXPECT_EQ(UpdateDownload::state().total, image.size());
    EXPECT_TRUE(UpdateDownload::holdsApkFor(info));
    EXPECT_FALSE(UpdateDownload::holdsApkFor(other));
    // Ready for 2600, then 2601 is offered: idle again.
    QCoro::waitFor(UpdateDownload::restore(other));
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::idle);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2600)), 1);

    // A staged image that no longer matches its digest is discarded.
    UpdateDownload::resetForTest();
    qvupdate::writeFile(staging() + QStringLiteral("/quorvane-2600.AppImage"), image + "tampered");
    qvupdate::LogCapture log;
    QCoro::waitFor(UpdateDownload::restore(info));
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::idle);
    EXPECT_TRUE(stagedFiles().isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("[update] cached artefact failed its hash; discarded")));
}

TEST_F(UpdateDownloadTest, APlantedPartLinkIsNotFollowed)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(qvupdate::writeFile(victim, "keep me"));
    ASSERT_TRUE(QFile::link(victim, staging() + QStringLiteral("/quorvane-2600.AppImage.part")));
    ASSERT_TRUE(stage(info, image));
    EXPECT_EQ(qvupdate::readFile(victim), "keep me");
    EXPECT_FALSE(QFileInfo(*UpdateDownload::state().filePath).isSymLink());
}

TEST_F(UpdateDownloadTest, AStagingFolderThatIsALinkIsRefused)
{
    const QString folder = staging();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_FALSE(UpdateDownload::stagingDir());
    qvupdate::LogCapture log;
    service.serveBytes(imagePath(2600), image);
    QCoro::waitFor(UpdateDownload::start(info));
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::failed);
    EXPECT_TRUE(log.has(QStringLiteral("apk download failed: no staging directory")));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(UpdateDownloadTest, ACopyThatCannotUpdateItselfDownloadsNothing)
{
    // APPIMAGE inherited from another program: this program is not inside its APPDIR.
    QTemporaryDir otherMount;
    qputenv("APPDIR", QFile::encodeName(otherMount.path()));
    EXPECT_FALSE(UpdateDownload::canInstall());
    service.serveBytes(imagePath(2600), image);
    QCoro::waitFor(UpdateDownload::start(info));
    EXPECT_EQ(UpdateDownload::state().stage, UpdateStage::idle);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2600)), 0);

    // APPIMAGE as a link, or a file without the mark: no installer either.
    qputenv("APPDIR", QV_BIN_DIR);
    const QString link = appFolder.filePath(QStringLiteral("link.AppImage"));
    ASSERT_TRUE(QFile::link(appImage, link));
    qputenv("APPIMAGE", QFile::encodeName(link));
    EXPECT_FALSE(UpdateDownload::canInstall());
    const QString plain = appFolder.filePath(QStringLiteral("plain.AppImage"));
    qvupdate::writeFile(plain, qvupdate::fakeAppImageBytes("x", false));
    qputenv("APPIMAGE", QFile::encodeName(plain));
    EXPECT_FALSE(UpdateDownload::canInstall());
}

} // namespace
