// Quitting the client while a title page plays its trailer in the web
// engine: the program ends cleanly, every time. Each run is a child process
// that starts the host as the program does (the shared OpenGL context made
// and installed before the window, App loaded into it), opens a title page
// of the sample catalogue, waits for the trailer to play, closes the window
// and lets the program end: the web engine shuts down in the application
// object's last steps, after the host's own objects are gone.
#include "../features/auth/auth_test_support.h"

#include "catalogue_routes.h"
#include "content_detail.h"
#include "hero_state.h"
#include "host_share_context.h"
#include "mac_window.h"
#include "main_window.h"

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

namespace {

constexpr auto kExitChild = "QV_TRAILER_EXIT_CHILD";

QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Off in the suite: under a loaded machine the web engine's GPU process may
// fail to start, so the trailer never plays and the run proves nothing, and
// each run takes minutes. Run it by hand with --gtest_also_run_disabled_tests.
TEST(TrailerExit, DISABLED_QuittingWithTheTrailerPlayingEndsCleanlyEveryTime)
{
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kExitChild), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TrailerExitChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted(20000));
        ASSERT_TRUE(child.waitForFinished(240000)) << "the child did not end";
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.right(4000).toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.right(4000).toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("trailer playing, closing"))) << output.right(4000).toStdString();
        if (HasFailure())
            return;
    }
}

TEST(TrailerExitChild, DISABLED_ClosesTheWindowWhileTheTrailerPlays)
{
    if (qEnvironmentVariable(kExitChild).isEmpty())
        GTEST_SKIP();
    qvtest::PrivateHome home;
    qvtest::TestService service;
    ASSERT_TRUE(service.start());
    qvtest::installSampleCatalogueRoutes(service);
    for (const char *name : {"QUORVANE_SITE", "QUORVANE_CDN", "QUORVANE_GUIDE", "QUORVANE_TVMAZE", "QUORVANE_TRAILER"})
        qputenv(name, service.origin().toUtf8());
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    MainWindow::settings()->setValue(MainWindow::kFullScreenKey, false);

    // As the program's main: the shared context first, then the window.
    HostShareContext shareContext;
    shareContext.start();
    MainWindow host;
    host.setBeforeWindow([&shareContext] { shareContext.install(); });
    QSignalSpy finished(&host, &MainWindow::finished);
    ASSERT_TRUE(host.start(QStringLiteral(QV_BIN_DIR "/libApp.so"))) << host.errorString().toStdString();
    QQuickWindow *window = host.window();
    QQuickItem *nested = nullptr;
    ASSERT_TRUE(qvtest::spinUntil([&] { return (nested = findItem(window->contentItem(), QStringLiteral("shellNavigator"))); },
                                  60000));
    ASSERT_TRUE(qv::openContentDetail(nested, 101, QStringLiteral("The Lighthouse Keeper")));
    ASSERT_TRUE(qvtest::spinUntil(
        [&] {
            QQuickItem *hero = findItem(window->contentItem(), QStringLiteral("trailerHero"));
            auto *state = hero ? hero->property("heroState").value<qv::HeroState *>() : nullptr;
            return state && state->property("playing").toBool();
        },
        120000))
        << "the trailer never played";
    std::printf("trailer playing, closing\n");
    std::fflush(stdout);
    host.performClose(false);
    ASSERT_TRUE(qvtest::spinUntil([&] { return finished.size() > 0; }, 60000));
    qv::MacWindow::resetForTest();
    // The program ends here as the real one does: the host's objects go,
    // then the application object with the web engine.
}
