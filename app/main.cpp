// App's entry: the host's engine loads this library and calls
// quorvane_app_main with the window, the QML engine and App's messenger end.
// main() then runs the start-up sequence in its fixed order.
#include "app_context.h"
#include "app_export.h"
#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_loader.h"
#include "app_motion.h"
#include "app_storage.h"
#include "app_theme.h"
#include "auth_service.h"
#include "circle_unread.h"
#include "clock.h"
#include "continue_watching.h"
#include "desktop_shell.h"
#include "download_count.h"
#include "download_manager.h"
#include "error_box.h"
#include "file_pick.h"
#include "interactions_store.h"
#include "hero_state.h"
#include "log.h"
#include "mac_window.h"
#include "mpv_library.h"
#include "playback_progress_sync.h"
#include "player_render_prefs.h"
#include "qml_module.h"
#include "resume_cache_store.h"
#include "root_view.h"
#include "startup_watchdog.h"
#include "update_check.h"
#include "update_download.h"
#include "web_trailer_player.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtNetwork/QSslSocket>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How long after the media engine has opened the start's passing work
// (views built and dropped, answers decoded) is taken as done.
constexpr int kStartupSettleMs = 1000;

// Once the start's passing work is done: what idle does not need goes. The
// QML engine drops the compiled types no view uses any more (the loading
// placeholders, the parts of the start built and thrown away), and the heap
// pages freed by then go back to the system.
QCoro::Task<> releaseStartupLeftovers(QPointer<QQmlEngine> engine)
{
    try {
        auto opened = MpvLibrary::load(); // the one attempt the start made
        co_await opened;
        auto settled = qv::sleepFor(kStartupSettleMs);
        co_await settled;
    } catch (...) {
        // Freeing what is left goes ahead all the same.
    }
    if (engine)
        engine->trimComponentCache();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// What the start puts behind Home's first screen: none of it is needed to
// show it, and each would compete with it for the processor (and, opening
// libmpv's couple of hundred libraries, for the dynamic loader that the
// picture decoders' plugins also need).
void behindFirstScreen(QQmlEngine *engine)
{
    // libmpv is opened on a worker thread; its failure is logged and
    // left to the players to report when they are opened.
    MpvLibrary::load();
    qv::loadAppFonts(qv::AppFontSet::All);
    qv::DownloadCount::instance().refresh();
    qv::AppImageCache::sweepLegacyCache();
    qv::ResumeCacheStore::instance().sweep();
    qv::UpdateDownload::firstFrameShown();
    // The desktop's animation switch: its helper process would compete
    // with the first screen.
    qv::AppMotion::instance()->followDesktopSetting();
    releaseStartupLeftovers(engine); // catches everything itself
}

// Work that waits until the first frame has been drawn, so that it never
// delays it, and then until Home's first screen is in (at most a few seconds).
void afterFirstFrame(QQuickWindow &window, QQmlEngine &engine)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<QQmlEngine> guarded(&engine);
    *connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [connection, guarded] {
        QObject::disconnect(*connection);
        qv::FirstScreen::whenSettled(QCoreApplication::instance(), [guarded] { behindFirstScreen(guarded); });
    }, Qt::QueuedConnection);
}

QCoro::Task<> runStartup(QQuickWindow *window, QQmlEngine *engine)
{
    try {
        // 2-4: telemetry first, so everything after it is covered; pending
        // reports reach the disk when the window closes. The client's own
        // folders are for this user alone.
        qv::AppStorage::tightenOwnFolders();
        qv::ErrorBox::init();
        qv::ErrorBox::setUserIdProvider([] { return qv::AuthService::instance().userId(); });
        qv::StartupWatchdog::arm(window);
        qv::MacWindow::addWillCloseListener(&qv::ErrorBox::flushToDiskNow);

        // 5-6: network images go through the disk cache, decoded ones stay
        // within 64 MiB.
        qv::AppImageCache::installAsDefault(*engine);
        qv::FilePick::setPicker(qv::makeQuickFilePicker(engine, window));
        // Title pages play their trailers in a web view.
        qv::HeroState::setPlayerFactory([](QQuickItem *parent) -> qv::TrailerPlayer * { return qv::WebTrailerPlayer::create(parent); });

        // 7-8: launch work, bounded so that the first frame never waits
        // for more than five seconds.
        qv::AuthService::setLaunchCheck([] { auto check = qv::UpdateCheck::checkOnLaunch(); Q_UNUSED(check); });
        std::vector<QCoro::Task<>> launch;
        launch.push_back(qv::DownloadManager::ensureReady());
        launch.push_back(qv::AuthService::instance().restore());
        launch.push_back(qv::ContinueWatching::instance().load());
        co_await qv::StartupWatchdog::bound(std::move(launch));
        qv::StartupWatchdog::setStage(QStringLiteral("runapp"));

        // 10-12: background stores, and the unread count following sign-in.
        qv::PlaybackProgressSync::instance().start();
        qv::InteractionsStore::instance().load();
        qv::PlayerRenderPrefs::instance().load();
        if (qv::AuthService::instance().signedIn())
            qv::CircleUnread::instance().refresh();
        qv::CircleUnread::instance().followSignIn();

        // 13-14: the root view, then what can wait behind its first frame.
        if (!qv::showRootView(*window, *engine))
            co_return;
        afterFirstFrame(*window, *engine);
    } catch (const std::exception &error) {
        qv::log(u"startup", QStringLiteral("start-up failed: %1").arg(QString::fromUtf8(error.what())));
        qv::ErrorBox::record(error, QStringLiteral("startup"), qv::ErrorBox::Fatal);
    } catch (...) {
        qv::log(u"startup", QStringLiteral("start-up failed"));
    }
}

// Text scale and the controls' style: they must be in place before any QML
// imports QtQuick.Controls, the host's window included. The font files are
// added on a worker thread meanwhile (the host's window compiles while they
// load); fontsBeforeWindow() finishes them before any text is laid out.
void prepareOnce()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    qv::DesktopShell::instance().setSystemTextScale(qv::DesktopShell::systemTextScale());
    qv::beginAppFonts(qv::AppFontSet::Start);
    // The TLS library loads and initialises on a worker thread meanwhile;
    // the launch's first secure request would otherwise wait for it on the
    // UI thread.
    auto tls = QtConcurrent::run([] { return QSslSocket::supportsSsl(); });
    Q_UNUSED(tls);
    qv::installAppTheme();
}

void fontsBeforeWindow()
{
    prepareOnce();
    qv::loadAppFonts(qv::AppFontSet::Start);
}

int start(const QuorvaneAppContext &context)
{
    // 1: bind to the host's engine and window.
    fontsBeforeWindow();
    qv::registerQmlModule(*context.qmlEngine);
    qv::AppContext::set(context.window, context.qmlEngine, context.messenger);
    runStartup(context.window, context.qmlEngine);
    return 0;
}

} // namespace

extern "C" QV_APP_EXPORT void quorvane_app_prepare()
{
    prepareOnce();
}

extern "C" QV_APP_EXPORT void quorvane_app_before_window(QQmlEngine *engine)
{
    // The root view's types compile on the engine's loader thread while the
    // host makes its window and the start's launch work runs.
    if (engine)
        qv::beginRootView(*engine);
    fontsBeforeWindow();
}

extern "C" QV_APP_EXPORT int quorvane_app_main(const QuorvaneAppContext *context)
{
    if (!context || context->size < sizeof(QuorvaneAppContext) || !context->window || !context->qmlEngine
        || !context->messenger) {
        qv::log(u"startup", QStringLiteral("incomplete start-up context"));
        return 2;
    }
    return start(*context);
}
