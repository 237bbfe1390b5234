// Installing a staged update with the real replace script on a fake AppImage
// in a temporary folder. The script waits for the client's process id: the
// tests hand it the id of a child that has already ended, and replace the
// client's close with a recorder.
#include "update_test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QCoro/QCoroTask>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qv::UpdateDownload;
using qv::UpdateInstall;

// The id of a process that has ended.
qint64 endedPid()
{
    // The id has to be read while the child is still known to run: QProcess answers 0 once it has
    // seen the child end. waitForFinished() then also reaps it, so no zombie keeps the id alive
    // for the script to wait on.
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    const qint64 pid = child.processId();
    child.waitForFinished();
    return pid;
}

// Each test starts with build 2555 installed as the running AppImage and the bytes of build 2600
// in hand. stage() puts those bytes where install() looks; the script then works in its own
// process, so its effects are polled for through the helpers below, while refusals by install()
// itself can be checked at once.
class UpdateInstallTest : public qvupdate::UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // Mode 0750: group may read and run, others nothing. It is an unusual mode, so the first
        // test can tell a mode carried over to the new build from a default one.
        runAsAppImage("build-2555", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        UpdateDownload::setClientPid(endedPid());
        UpdateDownload::setQuitHandler([this] { ++quits; });
        update = qvupdate::fakeAppImageBytes("build-2600");
        info = offer(2600, update);
    }
    // The script leaves its reason beside the staged image, and reportInstallFault() picks it up
    // from there at the next launch.
    QString faultFile() const { return staging() + u'/' + UpdateDownload::kFaultFile; }
    // Written by the fake build when it is started. It holds the environment that build saw, one
    // NAME=value per line, so it proves both the start and what was passed on.
    QString marker() const { return appImage + QStringLiteral(".launched"); }
    // Scripts written so far (one private folder each).
    int scriptCount() const
    {
        // The script folders are siblings of the staging folder. A folder outlives its script's
        // run and counts until sweepStaging() removes it.
        const QString cache = QFileInfo(staging()).absolutePath();
        return QDir(cache).entryList({QStringLiteral("qv-update-*")}, QDir::Dirs).size();
    }
    // Files beside the AppImage other than itself and the launch marker.
    QStringList leftovers() const
    {
        // Hidden names must be listed too, because a half-made copy is called something like
        // .Quorvane.AppImage.qvnew.abc123. An empty result means the folder is as it was before
        // the install.
        QStringList out;
        for (const QString &name : QDir(appFolder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name != QStringLiteral("Quorvane.AppImage") && !name.endsWith(QStringLiteral(".launched")))
                out << name;
        return out;
    }
    bool waitForSwap() const
    {
        // Compares the content, since a file exists at this path before the swap as well. The 20
        // seconds are only a ceiling for a slow machine.
        return qvtest::spinUntil([&] { return qvupdate::readFile(appImage) == update; }, 20000);
    }
    bool waitForFault() const
    {
        // Waits for text and not for the file alone: a file just created but not yet written would
        // otherwise be read as an empty reason.
        return qvtest::spinUntil([&] { return !qvupdate::readFile(faultFile()).isEmpty(); }, 20000);
    }
    QStringList reportedErrors() const
    {
        // Each envelope becomes one compact JSON string, so a test can search for a reason without
        // knowing which field carries it. Tests that use this call ErrorBox::init() first and
        // resetForTest() at the end.
        QStringList out;
        for (const QJsonObject &envelope : qv::ErrorBox::pendingEnvelopes())
            out << QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
        return out;
    }

    // Calls of the quit handler: one after an install that started, none after a refusal, which
    // must leave the client running.
    int quits = 0;
    QByteArray update;
    qv::UpdateInfo info;
};

TEST_F(UpdateInstallTest, ReplacesTheAppImageKeepsItsModeAndReopensIt)
{
    ASSERT_TRUE(stage(info, update));
    // A reason from an earlier attempt, planted so that the check further down shows the swap
    // removing it.
    ASSERT_TRUE(qvupdate::writeFile(faultFile(), "an old reason\n"));
    // Taken before the install, because afterwards the path holds a different file.
    const QFileDevice::Permissions mode = QFileInfo(appImage).permissions();

    // "started" only says that the script was launched and the client asked to close. The swap
    // comes later in another process, hence the waits that follow.
    EXPECT_EQ(QCoro::waitFor(UpdateDownload::install(true)), UpdateInstall::started);
    EXPECT_FALSE(UpdateDownload::installHint());
    ASSERT_TRUE(qvtest::spinUntil([&] { return quits == 1; }));
    ASSERT_TRUE(waitForSwap());
    EXPECT_EQ(QFileInfo(appImage).permissions(), mode);
    ASSERT_TRUE(qvtest::spinUntil([&] { return QFileInfo::exists(marker()); }, 20000));
    // The previous build stays beside the new one until the new one has
    // drawn its first frame: a build that never starts leaves a working copy.
    const QString old = QStringLiteral("Quorvane.AppImage.qvold");
    // Polled, because the script may still have temporary files beside the AppImage when the new
    // bytes first appear.
    EXPECT_TRUE(qvtest::spinUntil([&] { return leftovers() == QStringList{old}; })) << leftovers().join(u' ').toStdString();
    EXPECT_EQ(qvupdate::readFile(appFolder.filePath(old)), installed);
    // A successful swap clears the reason an earlier attempt left.
    EXPECT_FALSE(QFileInfo::exists(faultFile()));
    EXPECT_EQ(scriptCount(), 1);

    // The new build's launch: the check at launch keeps the previous build
    // and removes the script's folder; the first frame removes the previous build.
    UpdateDownload::sweepStaging();
    // The sweep must not take the previous build: at this point the new one has been launched but
    // has not yet proved that it can draw.
    EXPECT_EQ(leftovers(), QStringList{old});
    EXPECT_EQ(scriptCount(), 0);
    UpdateDownload::firstFrameShown();
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(qvupdate::readFile(appImage), update);
}

// The reopened build reads the same folders, desktop and language as this
// one, and nothing of this copy's libraries or AppImage mount.
TEST_F(UpdateInstallTest, TheReopenedBuildKeepsTheUsersFoldersDesktopAndLanguage)
{
    const QList<std::pair<QByteArray, QByteArray>> kept = {
        {"XDG_CONFIG_HOME", "/tmp/qv-config"}, {"XDG_DATA_HOME", "/tmp/qv-data"},
        {"XDG_CACHE_HOME", "/tmp/qv-cache"},   {"XDG_STATE_HOME", "/tmp/qv-state"},
        {"XDG_CURRENT_DESKTOP", "GNOME"},      {"XDG_SESSION_TYPE", "wayland"},
        {"LANG", "de_DE.UTF-8"},               {"LC_TIME", "en_GB.UTF-8"}};
    // The values before the test, unset ones included, so that they can be put back exactly.
    QList<std::pair<QByteArray, QByteArray>> before;
    for (const auto &[name, value] : kept) {
        before.append({name, qgetenv(name.constData())});
        qputenv(name.constData(), value);
    }
    const QByteArray libraries = qgetenv("LD_LIBRARY_PATH");
    // Set on purpose: without it, the check that the script's environment lacks this variable
    // could pass just because it was never there.
    qputenv("LD_LIBRARY_PATH", "/tmp/qv-libs");
    // Staging folders follow XDG_CACHE_HOME: staged before it changes.
    const QProcessEnvironment env = qv::AppImageInstaller::scriptEnvironment();
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull() decides between removing and writing back. This must happen before the
    // install below, whose staging folder depends on XDG_CACHE_HOME.
    for (const auto &[name, value] : before)
        value.isNull() ? qunsetenv(name.constData()) : qputenv(name.constData(), value);
    libraries.isNull() ? qunsetenv("LD_LIBRARY_PATH") : qputenv("LD_LIBRARY_PATH", libraries);
    for (const auto &[name, value] : kept)
        EXPECT_EQ(env.value(QString::fromLatin1(name)), QString::fromLatin1(value)) << name.constData();
    EXPECT_FALSE(env.contains(QStringLiteral("LD_LIBRARY_PATH")));
    EXPECT_FALSE(env.contains(QStringLiteral("APPIMAGE")));

    // Through a real install: the reopened build records what it was started with.
    qputenv("LC_TIME", "en_GB.UTF-8");
    ASSERT_TRUE(stage(info, update));
    EXPECT_EQ(QCoro::waitFor(UpdateDownload::install(true)), UpdateInstall::started);
    // Safe to drop once install() has returned: a process keeps the environment it was started
    // with, so the script still passes LC_TIME on.
    qunsetenv("LC_TIME");
    // Two waits, because the marker can be seen while it is still being written: the long one
    // covers the swap and the start, the short one the rest of the lines.
    ASSERT_TRUE(qvtest::spinUntil([&] { return QFileInfo::exists(marker()) && qvupdate::readFile(marker()).contains("\n"); }, 20000));
    ASSERT_TRUE(qvtest::spinUntil([&] { return qvupdate::readFile(marker()).contains("LC_TIME=en_GB.UTF-8\n"); }, 5000))
        << qvupdate::readFile(marker()).constData();
    EXPECT_FALSE(qvupdate::readFile(marker()).contains("APPIMAGE="));
}

TEST_F(UpdateInstallTest, WithoutRelaunchTheNewBuildIsNotStarted)
{
    ASSERT_TRUE(stage(info, update));
    EXPECT_EQ(QCoro::waitFor(UpdateDownload::install(false)), UpdateInstall::started);
    ASSERT_TRUE(waitForSwap());
    // The previous build is kept here too, since whoever opens the new build later may still need
    // a working copy.
    EXPECT_TRUE(qvtest::spinUntil([&] { return leftovers() == QStringList{QStringLiteral("Quorvane.AppImage.qvold")}; }));
    // The script's last step would start it: give it the time it took above.
    qvtest::spinUntil([&] { return QFileInfo::exists(marker()); }, 1500);
    EXPECT_FALSE(QFileInfo::exists(marker()));
}

// Calls launch() directly instead of going through stage() and install(), so that bad images reach
// the checks inside the script itself.
TEST_F(UpdateInstallTest, ScriptRefusalsKeepTheInstalledBuildAndAreReportedOnce)
{
    // digest is what the script is told to expect, not always the digest of staged. reason is the
    // exact text that must turn up in both the log and the error report.
    struct Case {
        const char *name;
        QByteArray staged;
        QString digest;
        QString reason;
    };
    QByteArray otherMachine = update;
    // Flipping one bit always changes the byte, and the script then takes the image for another
    // processor's. The case's digest is computed from the changed bytes, so the digest check
    // passes and the processor check is the one that refuses.
    otherMachine[18] = char(otherMachine[18] ^ 0x40);
    // Built without the AppImage mark but given its true digest, so only the check for the mark
    // can refuse it.
    const QByteArray plain = qvupdate::fakeAppImageBytes("build-2600", false);
    const QList<Case> cases = {
        {"digest", update, qvupdate::sha256Hex("something else"),
         QStringLiteral("the update failed its digest check; kept the installed build")},
        {"no mark", plain, qvupdate::sha256Hex(plain), QStringLiteral("the update is not an AppImage; kept the installed build")},
        {"other processor", otherMachine, qvupdate::sha256Hex(otherMachine),
         QStringLiteral("the update is for another processor; kept the installed build")},
    };
    qv::ErrorBox::init();
    // The cases share one installed build and one fault file. Each must end with the build
    // untouched and the fault file gone, or waitForFault() in the next case would return at once
    // on the old reason.
    for (const Case &c : cases) {
        const QString staged = staging() + QStringLiteral("/quorvane-2600.AppImage");
        ASSERT_TRUE(qvupdate::writeFile(staged, c.staged));
        // The last argument asks for a relaunch, so a missing marker shows that the refusal
        // prevented the start.
        qv::AppImageInstaller::launch(endedPid(), staged, appImage, c.digest, true);
        ASSERT_TRUE(waitForFault()) << c.name;
        EXPECT_EQ(qvupdate::readFile(appImage), installed) << c.name;
        // The reason may be written before the script has finished tidying up, so the clean folder
        // is waited for.
        EXPECT_TRUE(qvtest::spinUntil([&] { return leftovers().isEmpty(); })) << c.name;
        EXPECT_FALSE(QFileInfo::exists(marker())) << c.name;

        // The next launch reports it once.
        qvupdate::LogCapture log;
        QCoro::waitFor(UpdateDownload::reportInstallFault());
        EXPECT_TRUE(log.has(QStringLiteral("[update] previous install failed: ") + c.reason)) << c.name;
        EXPECT_TRUE(reportedErrors().join(u'\n').contains(QStringLiteral("update install did not take: ") + c.reason))
            << c.name;
        // Compared with the count just before, not with a fixed number, because earlier cases may
        // have left reports pending. The first call consumed the fault file, so the second must
        // add nothing.
        const qsizetype reports = qv::ErrorBox::pendingEnvelopes().size();
        QCoro::waitFor(UpdateDownload::reportInstallFault());
        EXPECT_EQ(qv::ErrorBox::pendingEnvelopes().size(), reports) << c.name;
        EXPECT_FALSE(QFileInfo::exists(faultFile()));
    }
    qv::ErrorBox::resetForTest();
}

// Runs the script in the foreground through setpriv instead of launch(), which allows another user
// id and gives an exit code to check.
TEST_F(UpdateInstallTest, TheScriptInAFolderItCannotWriteKeepsTheInstalledBuild)
{
    // Root writes anywhere: the script runs as "nobody", for whom the
    // AppImage's folder is read-only and the staging folder its own.
    if (::getuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root and setpriv to drop privileges";
    QTemporaryDir stagingFolder;
    QTemporaryDir readOnly;
    const QString staged = stagingFolder.filePath(QStringLiteral("quorvane-2600.AppImage"));
    const QString target = readOnly.filePath(QStringLiteral("Quorvane.AppImage"));
    ASSERT_TRUE(qvupdate::writeFile(staged, update));
    ASSERT_TRUE(qvupdate::writeFile(target, installed, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                           | QFileDevice::ExeOther));
    // Both the folder and the image go to the user the script runs as: it must be able to read the
    // image and write its reason beside it.
    ASSERT_EQ(::chown(QFile::encodeName(stagingFolder.path()).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(QFile::encodeName(staged).constData(), 65534, 65534), 0);
    // QTemporaryDir creates folders as 0700, which would shut the script out altogether. With 0755
    // it can enter and read the installed build but cannot create a file next to it, which is the
    // failure wanted here.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly.path()).constData(), 0755), 0);
    const QString script = stagingFolder.filePath(QStringLiteral("replace.sh"));
    // Readable is enough, as the file is passed to /bin/sh and not executed itself.
    ASSERT_TRUE(qvupdate::writeFile(script, qv::AppImageInstaller::scriptText(),
                                    QFileDevice::ReadOwner | QFileDevice::ReadOther));

    QProcess run;
    run.setProcessEnvironment(qv::AppImageInstaller::scriptEnvironment());
    // The script's arguments in order: process id to wait for, staged image, AppImage to replace,
    // expected digest, and 1 for a relaunch.
    run.start(QStringLiteral("/usr/bin/setpriv"),
              {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
               QStringLiteral("/bin/sh"), script, QString::number(endedPid()), staged, target,
               qvupdate::sha256Hex(update), QStringLiteral("1")});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_EQ(qvupdate::readFile(target), installed);
    // Hidden files are listed as well, so a partial copy left behind would show.
    EXPECT_EQ(QDir(readOnly.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Quorvane.AppImage")});
    EXPECT_TRUE(qvupdate::readFile(stagingFolder.filePath(UpdateDownload::kFaultFile))
                    .startsWith("could not stage the new build beside "));
}

TEST_F(UpdateInstallTest, AFailedRenameRollsBack)
{
    ASSERT_TRUE(stage(info, update));
    // The one stand-in here: as root, no folder refuses a rename, so "mv"
    // on the script's PATH fails.
    QTemporaryDir tools;
    ASSERT_TRUE(qvupdate::writeFile(tools.filePath(QStringLiteral("mv")), "#!/bin/sh\nexit 1\n"));
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front, so its "mv" is found first while the script's other tools still
    // come from the real PATH.
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    const UpdateInstall answer = QCoro::waitFor(UpdateDownload::install(true));
    // Put back before the first ASSERT, which would leave the test early and let later tests run
    // with the broken "mv". The running script keeps its own copy of PATH.
    qputenv("PATH", path);
    // The client cannot know of the failure yet: it closes as usual, and the fault file is the
    // only way the reason reaches the next launch.
    EXPECT_EQ(answer, UpdateInstall::started);
    ASSERT_TRUE(waitForFault());
    EXPECT_EQ(qvupdate::readFile(faultFile()).trimmed(),
              QByteArray("the new build did not land; rolled back to the installed one"));
    EXPECT_EQ(qvupdate::readFile(appImage), installed);
    EXPECT_TRUE(qvtest::spinUntil([&] { return leftovers().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(marker()));
}

TEST_F(UpdateInstallTest, AnUnwritableFolderRefusesWithTheHint)
{
    ASSERT_TRUE(stage(info, update));
    qv::ErrorBox::init();
    // Root writes anywhere: the probe stands in for a folder the user cannot write.
    qv::AppImageInstaller::setProbe([](const QString &) { return false; });
    qvupdate::LogCapture log;
    // The folder is checked before a script is written or the client closed, so the refusal comes
    // back as the answer itself and leaves no script folder and no quit.
    EXPECT_EQ(QCoro::waitFor(UpdateDownload::install(true)), UpdateInstall::failed);
    EXPECT_EQ(UpdateDownload::installHint(),
              QStringLiteral("Move the Quorvane AppImage to a folder you can write to, open that copy, then retry. "
                             "Do not create another copy."));
    EXPECT_TRUE(log.has(QStringLiteral("[update] install refused: The existing AppImage cannot be replaced")));
    EXPECT_TRUE(reportedErrors().join(u'\n').contains(QStringLiteral("update_swap_impossible: AppImage at an unwritable path")));
    EXPECT_EQ(scriptCount(), 0);
    EXPECT_EQ(quits, 0);
    qv::ErrorBox::resetForTest();

    // A folder writable by others without the sticky bit is refused before any probe.
    qv::AppImageInstaller::setProbe(nullptr);
    // Adds write permission for others, so a folder at 0700 becomes 0702. The owner can still
    // write there, so a probe alone would not object.
    QFile::setPermissions(appFolder.path(), QFile::permissions(appFolder.path()) | QFileDevice::WriteOther);
    EXPECT_TRUE(qv::AppImageInstaller::cannotSwapIn(appFolder.path()));
    // Back to 0700, where the real probe runs and succeeds. The check after it makes sure that the
    // probe's own file is removed again.
    QFile::setPermissions(appFolder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(qv::AppImageInstaller::cannotSwapIn(appFolder.path()));
    EXPECT_TRUE(QDir(appFolder.path()).entryList({QStringLiteral(".qv-update-probe-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(UpdateInstallTest, NoInstallerGivesTheHintAndAGoneImageGoesBackToIdle)
{
    ASSERT_TRUE(stage(info, update));
    // Without APPIMAGE the client has no image to replace, so install() can only point to the way
    // this copy was installed.
    qunsetenv("APPIMAGE");
    EXPECT_EQ(QCoro::waitFor(UpdateDownload::install(true)), UpdateInstall::failed);
    EXPECT_EQ(UpdateDownload::installHint(),
              QStringLiteral("This copy can't update itself; update it the way you installed it."));
    EXPECT_EQ(scriptCount(), 0);

    // The refusal above kept the staged state, so filePath is still set here. APPIMAGE is still
    // unset too: an empty hint therefore shows that the missing image is noticed before the
    // question of an installer comes up.
    QFile::remove(*UpdateDownload::state().filePath);
    qvupdate::LogCapture log;
    EXPECT_EQ(QCoro::waitFor(UpdateDownload::install(true)), UpdateInstall::failed);
    EXPECT_FALSE(UpdateDownload::installHint());
    EXPECT_EQ(UpdateDownload::state().stage, qv::UpdateStage::idle);
    EXPECT_TRUE(log.has(QStringLiteral("[update] staged artefact is gone; downloading it again")));
}

TEST_F(UpdateInstallTest, LaunchSweepsOldImagesAndLeftovers)
{
    // One build older than the running 2555, the running one and one newer. Only 2600 is still of
    // use, so the sweep must delete the other two.
    for (const char *name : {"quorvane-2500.AppImage", "quorvane-2555.AppImage", "quorvane-2600.AppImage"})
        ASSERT_TRUE(qvupdate::writeFile(staging() + u'/' + QLatin1String(name), "x"));
    ::link(QFile::encodeName(appImage).constData(), QFile::encodeName(appImage + QStringLiteral(".qvold")).constData());
    // What a script that was interrupted while copying would leave; it is never needed again, so
    // the launch sweep takes it without waiting for a frame.
    ASSERT_TRUE(qvupdate::writeFile(appFolder.filePath(QStringLiteral(".Quorvane.AppImage.qvnew.abc123")), "half"));
    const QString script = QFileInfo(staging()).absolutePath() + QStringLiteral("/qv-update-Ab12Cd");
    ASSERT_TRUE(QDir().mkpath(script));
    ASSERT_TRUE(qvupdate::writeFile(script + QStringLiteral("/replace.sh"), "exit 0\n"));
    ASSERT_EQ(scriptCount(), 1);
    UpdateDownload::sweepStaging();
    EXPECT_EQ(QDir(staging()).entryList(QDir::Files), QStringList{QStringLiteral("quorvane-2600.AppImage")});
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Quorvane.AppImage.qvold")}) << "kept until the first frame";
    EXPECT_EQ(scriptCount(), 0) << "an earlier install's script folder goes at launch";
    UpdateDownload::firstFrameShown();
    EXPECT_TRUE(leftovers().isEmpty());
    // The .qvold name was a hard link to this very file, so removing it must drop only that name
    // and leave the content alone.
    EXPECT_EQ(qvupdate::readFile(appImage), installed);
}

} // namespace

// A client whose event loop hangs at close still ends by the deadline, so the
// replace script never waits for it: run in a child whose UI thread blocks.
TEST(UpdateCloseDeadline, DISABLED_ChildWhoseEventLoopHangs)
{
    // No event loop runs here and the only thread of the test is about to sleep, so the deadline
    // has to fire without help from either.
    qv::UpdateDownload::armCloseDeadline(300);
    std::this_thread::sleep_for(std::chrono::seconds(30)); // the hung UI thread
    // Reached only when the deadline did not fire. 7 differs from the 0 the parent expects, and
    // the 30 second sleep outlasts the parent's 20 second wait, so either check would fail.
    std::_Exit(7);
}

// Starts this same test program again with a filter for the one test above. That test is disabled
// so that a normal run skips it, hence the second flag.
TEST(UpdateCloseDeadline, EndsAProcessWhoseEventLoopHangs)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=UpdateCloseDeadline.DISABLED_ChildWhoseEventLoopHangs"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(20000)) << "the deadline did not end the child";
    // NormalExit rules out an end by a signal: the deadline must make the process exit by itself,
    // with code 0.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}
