// The silent update: a newer build is staged in the background and installed,
// without reopening the client, when the host says the window will close.
#include "../update_check/update_test_support.h"

#include "app_context.h"
#include "binary_messenger.h"
#include "mac_window.h"
#include "method_channel.h"

#include <QtCore/QProcess>
#include <QCoro/QCoroTask>

namespace {

using qv::UpdateDownload;

// Each test starts as an AppImage with build 2600 on offer and its bytes served, so the tests
// differ only in how the build gets staged and what the close then does.
class SilentUpdateTest : public qvupdate::UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // The client gets the app end of the link and the fixture keeps the host end, so
        // host.invoke plays the part of the window.
        qv::AppContext::setMessenger(link.app());
        host.setMethodCallHandler([](const qv::MethodCall &, const qv::MethodChannel::Result &reply) {
            reply(qv::MethodResponse::success());
        });
        runAsAppImage();
        QProcess child;
        child.start(QStringLiteral("/bin/true"), {});
        // The id is read before waitForFinished because QProcess answers 0 once the child has
        // ended. The exited child stands in for the client, whose real process is the test itself.
        UpdateDownload::setClientPid(child.processId());
        child.waitForFinished();
        UpdateDownload::setQuitHandler([this] { ++quits; });
        update = qvupdate::fakeAppImageBytes("build-2600");
        info = offer(2600, update);
        service.serveBytes(imagePath(2600), update);
    }
    void TearDown() override
    {
        UpdateTest::TearDown();
        qv::MacWindow::resetForTest();
        qv::AppContext::reset();
    }
    void windowWillClose() { QCoro::waitFor(host.invoke(QStringLiteral("willClose"))); }
    // Counts the qv-update-* folders beside the staging folder; the tests take one such folder as
    // one started install.
    int scriptCount() const
    {
        const QString cache = QFileInfo(staging()).absolutePath();
        return QDir(cache).entryList({QStringLiteral("qv-update-*")}, QDir::Dirs).size();
    }
    // Polls because the file is replaced some time after the close call has returned; the whole
    // content is compared with the served bytes.
    bool waitForSwap() const
    {
        return qvtest::spinUntil([&] { return qvupdate::readFile(appImage) == update; }, 20000);
    }

    qv::MessengerLink link;
    qv::MethodChannel host{qv::MacWindow::kChannel, link.host()};
    int quits = 0;
    QByteArray update;
    qv::UpdateInfo info;
};

TEST_F(SilentUpdateTest, WindowCloseInstallsOnceWithoutReopening)
{
    QCoro::waitFor(qv::SilentUpdate::stage(info));
    ASSERT_EQ(UpdateDownload::state().stage, qv::UpdateStage::ready);
    EXPECT_TRUE(UpdateDownload::state().minimised);
    EXPECT_TRUE(qv::SilentUpdate::armed());
    // A second offer of the same build neither downloads nor arms again.
    QCoro::waitFor(qv::SilentUpdate::stage(info));
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2600)), 1);

    // The close may be announced twice, yet only the first call may start a script.
    windowWillClose();
    windowWillClose();
    EXPECT_EQ(scriptCount(), 1);
    ASSERT_TRUE(waitForSwap());
    EXPECT_EQ(quits, 0); // the window is closing already
    // Absence can only be shown by waiting, so a passing run spends the full 1500 ms here.
    qvtest::spinUntil([&] { return QFileInfo::exists(appImage + QStringLiteral(".launched")); }, 1500);
    EXPECT_FALSE(QFileInfo::exists(appImage + QStringLiteral(".launched")));
}

TEST_F(SilentUpdateTest, ASkippedBuildIsInstalledQuietly)
{
    qv::UpdateCheck::skip(2600);
    QCoro::waitFor(qv::UpdateCheck::offer(info));
    EXPECT_FALSE(qv::UpdateCheck::available());
    // Arming is polled for, as it need not be complete when offer returns.
    ASSERT_TRUE(qvtest::spinUntil([] { return qv::SilentUpdate::armed(); }));
    windowWillClose();
    EXPECT_TRUE(waitForSwap());
}

TEST_F(SilentUpdateTest, NothingIsInstalledWhenAnotherBuildIsStagedOrTheUserInstalled)
{
    QCoro::waitFor(qv::SilentUpdate::stage(info));
    ASSERT_TRUE(qv::SilentUpdate::armed());
    // The card moved on to 2601, whose image is not on disk.
    QCoro::waitFor(UpdateDownload::restore(offer(2601, update)));
    // 2600 was armed but the card now holds 2601, so the close must install neither.
    windowWillClose();
    EXPECT_EQ(scriptCount(), 0);

    // Back to 2600, installed by the user: the close adds no second script.
    QCoro::waitFor(UpdateDownload::restore(info));
    ASSERT_EQ(UpdateDownload::state().stage, qv::UpdateStage::ready);
    EXPECT_EQ(QCoro::waitFor(UpdateDownload::install(true)), qv::UpdateInstall::started);
    windowWillClose();
    EXPECT_EQ(scriptCount(), 1);
    // Unlike the silent path, an install by the user asks the client to quit.
    ASSERT_TRUE(qvtest::spinUntil([&] { return quits == 1; }));
    EXPECT_TRUE(waitForSwap());
}

TEST_F(SilentUpdateTest, ACopyThatCannotUpdateItselfStagesNothing)
{
    // Without APPDIR, stage still completes normally but must not fetch, stage or arm anything.
    qunsetenv("APPDIR");
    QCoro::waitFor(qv::SilentUpdate::stage(info));
    EXPECT_EQ(UpdateDownload::state().stage, qv::UpdateStage::idle);
    EXPECT_FALSE(qv::SilentUpdate::armed());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), imagePath(2600)), 0);
}

} // namespace
