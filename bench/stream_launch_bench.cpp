// Opening a stream to its first picture: MpvPlayer + VideoView in a Qt Quick
// window (what the player screen does from open() on) beside the floor of a
// bare libmpv render-API view in the same kind of window, both opening the
// same test-service media link at the same position in the same window
// size. Runs alternate; the medians and their ratio are printed.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_stream_launch_bench [runs]
#include "mpv_library.h"
#include "mpv_player.h"
#include "test_service.h"
#include "video_view.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QLibrary>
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

namespace {

constexpr int kBenchWidth = 1280;
constexpr int kBenchHeight = 720;
constexpr double kBenchStartAt = 5.0;
constexpr int kBenchTimeoutMs = 30000;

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
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kBenchTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::unique_ptr<QQuickWindow> benchWindow()
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(kBenchWidth, kBenchHeight);
    window->show();
    return window;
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
        const QByteArray start = "start=" + QByteArray::number(kBenchStartAt);
        const char *args[] = {"loadfile", u.constData(), "replace", "-1", start.constData(), nullptr};
        QElapsedTimer clock;
        clock.start();
        floorMpv().command(h, args);
        if (spinBench([&] { return view->pictureDrawn.load(); }))
            ms = double(clock.nsecsElapsed()) / 1e6;
    }
    delete view;
    window.reset();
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
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 7;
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
    const QString url = service.origin() + QStringLiteral("/media/clip-720.mp4");
    // One of each first, unmeasured: libmpv's own start-up costs.
    floorRun(url);
    playerRun(url);
    std::vector<double> floor, player;
    for (int i = 0; i < runs; ++i) {
        if (const auto f = floorRun(url))
            floor.push_back(*f);
        if (const auto p = playerRun(url))
            player.push_back(*p);
    }
    const double f = benchMedian(floor);
    const double p = benchMedian(player);
    out << QStringLiteral("open to first picture, %1 runs at %2x%3 from %4 s:\n").arg(runs).arg(kBenchWidth).arg(kBenchHeight).arg(kBenchStartAt);
    out << QStringLiteral("  floor (bare libmpv render view): %1 ms\n").arg(f, 0, 'f', 1);
    out << QStringLiteral("  MpvPlayer + VideoView:           %1 ms\n").arg(p, 0, 'f', 1);
    out << QStringLiteral("  ratio: %1 (target at most 1.1)\n").arg(f > 0 ? p / f : 0, 0, 'f', 2);
    return floor.empty() || player.empty() ? 1 : 0;
}
