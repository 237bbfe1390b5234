// Opening a stream to its first picture: MpvPlayer + VideoView in a Qt Quick
// window (what the player screen does from open() on) beside the floor of a
// bare libmpv render-API view in the same kind of window, both opening the
// same test-service media link at the same position in the same window
// size. Runs alternate; the medians and their ratio are printed.
//
// Second figure: press play on a card (PosterActionsState::play) to the
// player's open call (openPlayer, replaced here by a recorder), beside the
// floor of the same service round trips made bare in the launcher's shape
// (the link probe and the progress refresh beside the catalogue read, then
// the file list once all three ended); on loopback and with the probe
// throttled to its 2.5 s limit. The route's 160 ms fade and everything after
// open() are the first figure's. QV_BENCH_PRESS_ONLY=1 runs this one alone.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_stream_launch_bench [runs]
#include "bench_support.h"
#include "content_api.h"
#include "mpv_library.h"
#include "mpv_player.h"
#include "playback_progress_sync.h"
#include "player_route.h"
#include "poster_actions_state.h"
#include "premium_stream_api.h"
#include "stream_launch_rules.h"
#include "test_service.h"
#include "video_view.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QLibrary>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtQuick/QQuickFramebufferObject>
#include <QtQuick/QQuickWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

namespace {

constexpr int kBenchWidth = 1280;
constexpr int kBenchHeight = 720;
constexpr double kBenchStartAt = 5.0;
constexpr int kBenchTimeoutMs = 15000;
// Measuring stops after this long; the medians of the runs made are printed.
constexpr qint64 kBenchBudgetMs = 70000;

// libmpv's functions the floor needs, from the library itself.
struct FloorMpv {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_set_option_string) setOption = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_terminate_destroy) destroy = nullptr;
    decltype(&mpv_render_context_create) renderCreate = nullptr;
    decltype(&mpv_render_context_render) render = nullptr;
    decltype(&mpv_render_context_update) renderUpdate = nullptr;
    decltype(&mpv_render_context_set_update_callback) setUpdate = nullptr;
    decltype(&mpv_render_context_free) renderFree = nullptr;
    decltype(&mpv_get_property) getProperty = nullptr;

    bool load()
    {
        static QLibrary library(QStringLiteral("mpv"), 2);
        if (!library.load())
            return false;
        create = reinterpret_cast<decltype(create)>(library.resolve("mpv_create"));
        setOption = reinterpret_cast<decltype(setOption)>(library.resolve("mpv_set_option_string"));
        initialize = reinterpret_cast<decltype(initialize)>(library.resolve("mpv_initialize"));
        command = reinterpret_cast<decltype(command)>(library.resolve("mpv_command"));
        destroy = reinterpret_cast<decltype(destroy)>(library.resolve("mpv_terminate_destroy"));
        renderCreate = reinterpret_cast<decltype(renderCreate)>(library.resolve("mpv_render_context_create"));
        render = reinterpret_cast<decltype(render)>(library.resolve("mpv_render_context_render"));
        renderUpdate = reinterpret_cast<decltype(renderUpdate)>(library.resolve("mpv_render_context_update"));
        setUpdate = reinterpret_cast<decltype(setUpdate)>(library.resolve("mpv_render_context_set_update_callback"));
        renderFree = reinterpret_cast<decltype(renderFree)>(library.resolve("mpv_render_context_free"));
        getProperty = reinterpret_cast<decltype(getProperty)>(library.resolve("mpv_get_property"));
        return create && setOption && initialize && command && destroy && renderCreate && render && renderUpdate
            && setUpdate && renderFree && getProperty;
    }
};

FloorMpv &floorMpv()
{
    static FloorMpv api;
    return api;
}

void *floorGlAddress(void *, const char *name)
{
    QOpenGLContext *gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void *>(gl->getProcAddress(name)) : nullptr;
}

// The floor: a framebuffer item drawing one libmpv handle, nothing more.
class FloorView : public QQuickFramebufferObject {
public:
    mpv_handle *handle = nullptr;
    std::atomic<bool> contextReady{false};
    std::atomic<bool> pictureDrawn{false};

    class FloorRenderer : public Renderer {
    public:
        explicit FloorRenderer(FloorView *view) : m_view(view) {}
        ~FloorRenderer() override
        {
            if (m_ctx)
                floorMpv().renderFree(m_ctx);
        }
        QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
        {
            if (!m_ctx) {
                mpv_opengl_init_params gl{floorGlAddress, nullptr};
                int advanced = 1;
                mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                             {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                             {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
                if (floorMpv().renderCreate(&m_ctx, m_view->handle, params) >= 0) {
                    floorMpv().setUpdate(m_ctx, [](void *item) {
                        QMetaObject::invokeMethod(static_cast<FloorView *>(item), &QQuickItem::update, Qt::QueuedConnection);
                    }, m_view);
                    m_view->contextReady = true;
                }
            }
            return new QOpenGLFramebufferObject(size);
        }
        void render() override
        {
            if (!m_ctx)
                return;
            const bool frame = floorMpv().renderUpdate(m_ctx) & MPV_RENDER_UPDATE_FRAME;
            QOpenGLFramebufferObject *fbo = framebufferObject();
            mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
            int flip = 0;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                         {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            floorMpv().render(m_ctx, params);
            if (frame) {
                int64_t width = 0;
                if (floorMpv().getProperty(m_view->handle, "width", MPV_FORMAT_INT64, &width) >= 0 && width > 0)
                    m_view->pictureDrawn = true;
            }
        }

    private:
        FloorView *m_view;
        mpv_render_context *m_ctx = nullptr;
    };

    Renderer *createRenderer() const override { return new FloorRenderer(const_cast<FloorView *>(this)); }
};

bool spinBench(const std::function<bool()> &done)
{
    return qvbench::spinUntil(done, kBenchTimeoutMs);
}

std::unique_ptr<QQuickWindow> benchWindow()
{
    return qvbench::shownWindow(kBenchWidth, kBenchHeight);
}

// One floor run: ms from loadfile to the first frame drawn with a picture.
std::optional<double> floorRun(const QString &url)
{
    auto window = benchWindow();
    mpv_handle *h = floorMpv().create();
    floorMpv().setOption(h, "vo", "libmpv");
    floorMpv().setOption(h, "ao", "null");
    floorMpv().initialize(h);
    auto *view = new FloorView;
    view->handle = h;
    view->setParentItem(window->contentItem());
    view->setSize(QSizeF(kBenchWidth, kBenchHeight));
    std::optional<double> ms;
    if (spinBench([&] { return view->contextReady.load(); })) {
        const QByteArray u = url.toUtf8();
        // libmpv 0.35: loadfile <url> <flags> <options> (no index argument).
        const QByteArray start = "start=" + QByteArray::number(kBenchStartAt, 'f', 3) + ",pause=no";
        const char *args[] = {"loadfile", u.constData(), "replace", start.constData(), nullptr};
        QElapsedTimer clock;
        clock.start();
        if (floorMpv().command(h, args) >= 0 && spinBench([&] { return view->pictureDrawn.load(); }))
            ms = double(clock.nsecsElapsed()) / 1e6;
    }
    // The window first: its scene graph takes the renderer, and with it the
    // render context, while the view and the handle still exist.
    window.reset();
    delete view;
    QCoreApplication::processEvents();
    floorMpv().destroy(h);
    return ms;
}

// One run of the player screen's parts: ms from open() to VideoView's picture.
std::optional<double> playerRun(const QString &url)
{
    auto window = benchWindow();
    auto *player = new MpvPlayer(nullptr, {{QStringLiteral("ao"), QStringLiteral("null")}});
    auto *view = new VideoView;
    view->setParentItem(window->contentItem());
    view->setSize(QSizeF(kBenchWidth, kBenchHeight));
    view->setPlayer(player);
    std::optional<double> ms;
    if (spinBench([&] { return view->isRenderReady(); })) {
        QElapsedTimer clock;
        clock.start();
        auto opening = player->open(url, kBenchStartAt, true);
        [](QCoro::Task<> t) -> QCoro::Task<> {
            try {
                co_await t;
            } catch (...) {
            }
        }(std::move(opening));
        if (spinBench([&] { return view->hasPicture(); }))
            ms = double(clock.nsecsElapsed()) / 1e6;
    }
    delete view;
    player->dispose();
    delete player;
    window.reset();
    QCoreApplication::processEvents();
    return ms;
}

double benchMedian(std::vector<double> v)
{
    return qvbench::median(std::move(v));
}

// ---- press play to open()

struct PressMarks {
    QElapsedTimer clock;
    double probeMs = -1;
    double refreshMs = -1;
    double catalogueMs = -1;
    double filesMs = -1;
    double openedMs = -1;
    double at() const { return double(clock.nsecsElapsed()) / 1e6; }
};

PressMarks &pressMarks()
{
    static PressMarks marks;
    return marks;
}

QCoro::Task<> pressProbe()
{
    try {
        auto probing = qv::estimateLinkKbps();
        co_await probing;
    } catch (...) {
    }
    pressMarks().probeMs = pressMarks().at();
}

QCoro::Task<> pressRefresh()
{
    try {
        auto refreshing = qv::PlaybackProgressSync::instance().refresh();
        co_await refreshing;
    } catch (...) {
    }
    pressMarks().refreshMs = pressMarks().at();
}

QCoro::Task<> pressReads(qint64 contentId)
{
    try {
        auto reading = qv::PremiumStreamApi::catalogue(contentId);
        co_await reading;
    } catch (...) {
    }
    pressMarks().catalogueMs = pressMarks().at();
    // As the launcher: the file list after the refresh and the probe ended.
    while (pressMarks().refreshMs < 0 || pressMarks().probeMs < 0) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await pause;
    }
    try {
        auto reading = qv::fetchFiles(contentId);
        co_await reading;
    } catch (...) {
    }
    pressMarks().filesMs = pressMarks().at();
}

QCoro::Task<> pressOpened()
{
    pressMarks().openedMs = pressMarks().at();
    co_return;
}

// The floor: the round trips alone; ms until the last one ended.
std::optional<double> pressFloorRun(qint64 contentId, PressMarks &out)
{
    pressMarks() = PressMarks();
    pressMarks().clock.start();
    auto probing = pressProbe();
    auto refreshing = pressRefresh();
    auto reading = pressReads(contentId);
    const bool done = spinBench([] { return pressMarks().probeMs >= 0 && pressMarks().filesMs >= 0; });
    Q_UNUSED(probing);
    Q_UNUSED(refreshing);
    Q_UNUSED(reading);
    out = pressMarks();
    if (!done)
        return std::nullopt;
    return std::max(out.probeMs, out.filesMs);
}

// The launch: ms from the press to the player's open call.
std::optional<double> pressLaunchRun(qint64 contentId)
{
    QQuickItem card;
    qv::PosterActionsState actions;
    actions.setView(&card);
    actions.setContentId(contentId);
    actions.setContentType(QStringLiteral("movie"));
    actions.setTitle(QStringLiteral("The Lighthouse Keeper"));
    pressMarks() = PressMarks();
    pressMarks().clock.start();
    actions.play();
    const bool opened = spinBench([] { return pressMarks().openedMs >= 0; });
    spinBench([&] { return !actions.streaming(); });
    if (!opened)
        return std::nullopt;
    return pressMarks().openedMs;
}

void pressFigures(QTextStream &out, const QString &label, int runs, qint64 contentId)
{
    std::vector<double> floor, launch, probe, catalogue, files;
    pressLaunchRun(contentId);  // unmeasured: first connections and caches
    for (int i = 0; i < runs; ++i) {
        PressMarks marks;
        if (const auto f = pressFloorRun(contentId, marks)) {
            floor.push_back(*f);
            probe.push_back(marks.probeMs);
            catalogue.push_back(marks.catalogueMs);
            files.push_back(marks.filesMs - std::max({marks.catalogueMs, marks.refreshMs, marks.probeMs}));
        }
        if (const auto l = pressLaunchRun(contentId))
            launch.push_back(*l);
    }
    const double f = benchMedian(floor);
    const double l = benchMedian(launch);
    out << QStringLiteral("press play to open(), %1, medians of %2 and %3 runs:\n").arg(label).arg(floor.size()).arg(launch.size());
    out << QStringLiteral("  round trips: probe %1 ms, catalogue %2 ms, files %3 ms\n")
               .arg(benchMedian(probe), 0, 'f', 1).arg(benchMedian(catalogue), 0, 'f', 1).arg(benchMedian(files), 0, 'f', 1);
    out << QStringLiteral("  floor (the round trips alone): %1 ms\n").arg(f, 0, 'f', 1);
    out << QStringLiteral("  press to open():               %1 ms (%2 ms beyond the floor; target under 100)\n")
               .arg(l, 0, 'f', 1).arg(l - f, 0, 'f', 1);
    out << QStringLiteral("  ratio: %1\n").arg(f > 0 ? l / f : 0, 0, 'f', 2);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // A private home: the launch reads and writes the client's stores.
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    if (!floorMpv().load()) {
        out << "stream launch bench: libmpv not found\n";
        return 1;
    }
    auto loading = MpvLibrary::load();
    if (!QCoro::waitFor(std::move(loading))) {
        out << "stream launch bench: the player cannot load libmpv\n";
        return 1;
    }
    qvtest::TestService service;
    if (!service.start()) {
        out << "stream launch bench: the test service did not start\n";
        return 1;
    }
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qv::setPlayerOpenerForTest([](QQuickItem *, qv::PlayerOpenArgs) { return pressOpened(); });
    const bool pressOnly = qEnvironmentVariableIsSet("QV_BENCH_PRESS_ONLY");
    if (pressOnly) {
        pressFigures(out, QStringLiteral("loopback"), runs, 101);
        service.setThrottle(QStringLiteral("/app/probe.bin"), 512 * 1024);
        pressFigures(out, QStringLiteral("probe throttled to its 2.5 s limit"), runs, 101);
        return 0;
    }
    const QString url = service.origin() + QStringLiteral("/media/clip-720.mp4");
    QElapsedTimer budget;
    budget.start();
    // One of each first, unmeasured: libmpv's own start-up costs.
    floorRun(url);
    playerRun(url);
    std::vector<double> floor, player;
    for (int i = 0; i < runs && budget.elapsed() < kBenchBudgetMs; ++i) {
        const auto f = floorRun(url);
        const auto p = playerRun(url);
        if (f)
            floor.push_back(*f);
        if (p)
            player.push_back(*p);
        out << QStringLiteral("  run %1: floor %2, player %3\n")
                   .arg(i + 1)
                   .arg(f ? QStringLiteral("%1 ms").arg(*f, 0, 'f', 1) : QStringLiteral("no picture"))
                   .arg(p ? QStringLiteral("%1 ms").arg(*p, 0, 'f', 1) : QStringLiteral("no picture"));
        out.flush();
    }
    const double f = benchMedian(floor);
    const double p = benchMedian(player);
    out << QStringLiteral("open to first picture, medians of %1 and %2 runs at %3x%4 from %5 s:\n")
               .arg(floor.size()).arg(player.size()).arg(kBenchWidth).arg(kBenchHeight).arg(kBenchStartAt);
    out << QStringLiteral("  floor (bare libmpv render view): %1 ms\n").arg(f, 0, 'f', 1);
    out << QStringLiteral("  MpvPlayer + VideoView:           %1 ms\n").arg(p, 0, 'f', 1);
    out << QStringLiteral("  ratio: %1 (target at most 1.1)\n").arg(f > 0 ? p / f : 0, 0, 'f', 2);
    out.flush();

    pressFigures(out, QStringLiteral("loopback"), runs, 101);
    service.setThrottle(QStringLiteral("/app/probe.bin"), 512 * 1024);
    pressFigures(out, QStringLiteral("probe throttled to its 2.5 s limit"), runs, 101);
    return floor.empty() || player.empty() ? 1 : 0;
}
