// Memory per playback: the player screen is opened on a generated clip,
// played until its picture shows, and closed, ten times in one window. The
// proportional set size (Pss of /proc/self/smaps_rollup, after returning the
// heap's free pages with malloc_trim) is read after the first close and after
// the tenth; what it grew by is what the nine later cycles kept.
//
// The floor: the same ten cycles of a bare libmpv render context in a Qt Quick
// item (one mpv handle, one render context, the same clip, nothing else), so
// that what the OpenGL driver and libmpv keep of their own is not counted.
// Each side runs in a process of its own, alternating, N times (5 unless
// given); the medians of both growths and their ratio are printed. With
// QV_BENCH_VERBOSE set, each cycle's Pss and heap figures go to stderr. Goal: the player's growth within
// 5 % of the floor's (ratio at most 1.05).
//
// Run by hand under a display with Mesa, e.g.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_playback_memory_bench [runs]
#include "mpv_library.h"
#include "player_screen_state.h"
#include "qml_module.h"
#include "video_view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickFramebufferObject>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <mpv/render_gl.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr int kPlaybackCycles = 10;
constexpr int kPlaybackCapMs = 30000;
// Time given to every close before memory is read, on both sides alike.
constexpr int kPlaybackSettleMs = 600;

QString playbackClip()
{
    return QDir(QStringLiteral(QV_TEST_MEDIA_DIR)).filePath(QStringLiteral("clip-720.mp4"));
}

const MpvApi &benchMpv()
{
    return *MpvLibrary::api();
}

bool spinPlayback(const std::function<bool()> &done, int capMs = kPlaybackCapMs)
{
    QDeadlineTimer deadline(capMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void settlePlayback()
{
    QDeadlineTimer until(kPlaybackSettleMs);
    while (!until.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Pss of this process in KiB, after the heap returned its free pages.
qint64 playbackPssKiB()
{
    malloc_trim(0);
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.simplified().split(' ').value(1).toLongLong();
    }
    return -1;
}

bool loadPlaybackEngine()
{
    auto loaded = std::make_shared<std::optional<bool>>();
    [](std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        auto loading = MpvLibrary::load();
        *out = co_await loading;
    }(loaded);
    return spinPlayback([&] { return loaded->has_value(); }) && **loaded;
}

// ------------------------------------------------------------------ floor

// The bare item: one mpv handle and one render context drawing into the
// item's framebuffer object, freed with the item's renderer.
struct BareMpvShared {
    mpv_handle *handle = nullptr;
    std::atomic<bool> contextReady{false};
    std::atomic<int> frames{0};
    std::mutex mutex;
    QQuickItem *item = nullptr;   // under mutex; cleared when the item goes
    static void onUpdate(void *self)
    {
        auto *shared = static_cast<BareMpvShared *>(self);
        std::lock_guard lock(shared->mutex);
        if (shared->item)
            QMetaObject::invokeMethod(shared->item, &QQuickItem::update, Qt::QueuedConnection);
    }
    ~BareMpvShared()
    {
        // Ended as the player ends its core: the freed pages go back at once.
        if (handle)
            benchMpv().mpv_terminate_destroy(handle);
        malloc_trim(0);
    }
};

class BareMpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit BareMpvRenderer(std::shared_ptr<BareMpvShared> shared) : m_shared(std::move(shared)) {}
    ~BareMpvRenderer() override
    {
        if (m_ctx)
            benchMpv().mpv_render_context_free(m_ctx);
        // The handle goes on the application's thread, after its context.
        auto shared = std::move(m_shared);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [shared] { Q_UNUSED(shared); },
                                  Qt::QueuedConnection);
    }

    void render() override
    {
        if (!m_ctx) {
            mpv_opengl_init_params gl{};
            gl.get_proc_address = [](void *, const char *name) -> void * {
                QOpenGLContext *c = QOpenGLContext::currentContext();
                return c ? reinterpret_cast<void *>(c->getProcAddress(name)) : nullptr;
            };
            char api[] = MPV_RENDER_API_TYPE_OPENGL;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                         {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            if (benchMpv().mpv_render_context_create(&m_ctx, m_shared->handle, params) < 0) {
                m_ctx = nullptr;
                return;
            }
            benchMpv().mpv_render_context_set_update_callback(m_ctx, &BareMpvShared::onUpdate, m_shared.get());
            m_shared->contextReady = true;
        }
        QOpenGLFramebufferObject *fbo = framebufferObject();
        const uint64_t flags = benchMpv().mpv_render_context_update(m_ctx);
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int block = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (benchMpv().mpv_render_context_render(m_ctx, params) >= 0 && (flags & MPV_RENDER_UPDATE_FRAME))
            ++m_shared->frames;
    }

private:
    std::shared_ptr<BareMpvShared> m_shared;
    mpv_render_context *m_ctx = nullptr;
};

class BareMpvItem : public QQuickFramebufferObject {
public:
    explicit BareMpvItem(std::shared_ptr<BareMpvShared> shared) : m_shared(std::move(shared))
    {
        m_shared->item = this;
    }
    ~BareMpvItem() override
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->item = nullptr;
    }
    Renderer *createRenderer() const override { return new BareMpvRenderer(m_shared); }

private:
    std::shared_ptr<BareMpvShared> m_shared;
};

double bareTimePos(mpv_handle *handle)
{
    double value = 0;
    if (benchMpv().mpv_get_property(handle, "time-pos", MPV_FORMAT_DOUBLE, &value) < 0)
        return 0;
    return value;
}

bool floorCycle(QQuickWindow &window)
{
    auto shared = std::make_shared<BareMpvShared>();
    shared->handle = benchMpv().mpv_create();
    if (!shared->handle)
        return false;
    // The player's own playback settings that decide what libmpv holds in
    // memory (decoding, demuxer cache, probing), so that both sides ask
    // libmpv for the same work.
    static const char *const options[][2] = {
        {"config", "no"}, {"vo", "libmpv"}, {"ao", "null"}, {"idle", "yes"}, {"keep-open", "yes"}, {"ytdl", "no"},
        {"load-scripts", "no"}, {"osc", "no"}, {"input-default-bindings", "no"}, {"hwdec", "auto-safe"},
        {"cache", "yes"}, {"cache-secs", "60"}, {"demuxer-max-bytes", "67108864"},
        {"demuxer-max-back-bytes", "50331648"}, {"demuxer-readahead-secs", "8"},
        {"demuxer-lavf-analyzeduration", "2"}, {"demuxer-lavf-probesize", "8388608"}};
    for (const auto &option : options)
        benchMpv().mpv_set_option_string(shared->handle, option[0], option[1]);
    if (benchMpv().mpv_initialize(shared->handle) < 0)
        return false;
    auto *item = new BareMpvItem(shared);
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    if (!spinPlayback([&] { return shared->contextReady.load(); }))
        return false;
    const QByteArray file = playbackClip().toUtf8();
    const char *load[] = {"loadfile", file.constData(), nullptr};
    benchMpv().mpv_command(shared->handle, load);
    mpv_handle *handle = shared->handle;
    const bool played = spinPlayback([&] { return shared->frames > 0 && bareTimePos(handle) > 1.0; });
    const char *stop[] = {"stop", nullptr};
    benchMpv().mpv_command(handle, stop);
    shared.reset();
    delete item;
    return played;
}

// ------------------------------------------------------------------ player

// One open and close of the player screen, as its route does it.
bool playerCycle(QQuickWindow &window, QQmlEngine &engine)
{
    qv::PlayerOpenArgs args;
    args.localPath = playbackClip();
    args.title = QStringLiteral("Bench clip");
    auto *state = new qv::PlayerScreenState(args);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/player/PlayerScreen.qml")));
    auto *page = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("screenState"), QVariant::fromValue(state)}}));
    if (!page) {
        QTextStream(stderr) << component.errorString() << '\n';
        delete state;
        return false;
    }
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    state->begin();
    auto *video = page->findChild<VideoView *>(QStringLiteral("playerVideo"));
    const bool played = video && spinPlayback([&] {
        return video->hasPicture() && state->player() && state->player()->position() > 1.0;
    });
    page->deleteLater();
    state->dispose();
    state->deleteLater();
    return played;
}

// Runs the ten cycles of one side in this process and prints its figures.
int runPlaybackSide(int argc, char **argv, bool floor)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (!loadPlaybackEngine()) {
        std::fprintf(stderr, "playback memory bench: libmpv could not be opened\n");
        return 1;
    }
    QQmlEngine engine;
    if (!floor) {
        qv::registerQmlModule(engine);
        // No sound device is assumed here; the floor uses the null output too.
        qv::PlayerScreenState::setPlayerOptionsForTest({{QStringLiteral("ao"), QStringLiteral("null")}});
    }
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    spinPlayback([&] { return window.isExposed(); });

    std::vector<qint64> pss;
    for (int i = 0; i < kPlaybackCycles; ++i) {
        const bool ok = floor ? floorCycle(window) : playerCycle(window, engine);
        if (!ok) {
            std::fprintf(stderr, "playback memory bench: cycle %d did not play\n", i + 1);
            return 1;
        }
        settlePlayback();
        pss.push_back(playbackPssKiB());
        if (qEnvironmentVariableIsSet("QV_BENCH_VERBOSE")) {
            const struct mallinfo2 heap = mallinfo2();
            QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
            rollup.open(QIODevice::ReadOnly);
            QByteArray anon;
            for (const QByteArray &line : rollup.readAll().split('\n'))
                if (line.startsWith("Pss_Anon") || line.startsWith("Pss_File"))
                    anon += line.simplified() + ' ';
            std::fprintf(stderr, "%s cycle %d: pss %lld KiB, %s heap in use %zu KiB, arena %zu KiB, mmapped %zu KiB, threads %d\n",
                         floor ? "floor" : "player", i + 1, static_cast<long long>(pss.back()), anon.constData(),
                         (heap.uordblks + heap.hblkhd) / 1024, heap.arena / 1024, heap.hblkhd / 1024,
                         int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()));
        }
    }
    std::printf("pss-after-first %lld\npss-after-last %lld\n", static_cast<long long>(pss.front()),
                static_cast<long long>(pss.back()));
    std::fflush(stdout);
    return 0;
}

struct PlaybackSample {
    double firstMiB = 0;
    double lastMiB = 0;
    double growth() const { return lastMiB - firstMiB; }
};

std::optional<PlaybackSample> measurePlaybackSide(const QString &mode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (qEnvironmentVariableIsSet("QV_BENCH_VERBOSE"))
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {mode});
    if (!process.waitForFinished(10 * kPlaybackCycles * kPlaybackCapMs / 10) || process.exitCode() != 0)
        return std::nullopt;
    PlaybackSample sample;
    bool first = false, last = false;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "pss-after-first")
            sample.firstMiB = parts[1].toDouble() / 1024.0, first = true;
        else if (parts[0] == "pss-after-last")
            sample.lastMiB = parts[1].toDouble() / 1024.0, last = true;
    }
    if (!first || !last)
        return std::nullopt;
    return sample;
}

double playbackMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--floor") == 0)
        return runPlaybackSide(argc, argv, true);
    if (argc > 1 && qstrcmp(argv[1], "--player") == 0)
        return runPlaybackSide(argc, argv, false);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    QTextStream out(stdout);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        out << "playback memory bench: no display; run it under xvfb-run\n";
        return 1;
    }
    if (!QFileInfo::exists(playbackClip())) {
        out << "playback memory bench: " << playbackClip() << " was not generated\n";
        return 1;
    }
    std::vector<double> floorFirst, floorGrowth, playerFirst, playerGrowth;
    for (int i = 0; i < runs; ++i) {
        const auto floor = measurePlaybackSide(QStringLiteral("--floor"));
        const auto player = measurePlaybackSide(QStringLiteral("--player"));
        if (!floor || !player) {
            out << "playback memory bench: run " << i + 1 << " failed (" << (floor ? "player" : "floor") << ")\n";
            return 1;
        }
        floorFirst.push_back(floor->firstMiB);
        floorGrowth.push_back(floor->growth());
        playerFirst.push_back(player->firstMiB);
        playerGrowth.push_back(player->growth());
    }
    const double fGrowth = playbackMedian(floorGrowth), pGrowth = playbackMedian(playerGrowth);
    out << kPlaybackCycles << " open/close cycles, " << runs << " runs each, medians (PSS after malloc_trim)\n";
    out << qSetFieldWidth(30) << Qt::left << "" << qSetFieldWidth(24) << Qt::right << "after 1st close (MiB)"
        << "growth to 10th (MiB)" << qSetFieldWidth(0) << "\n";
    const auto row = [&](const char *name, double first, double growth) {
        out << qSetFieldWidth(30) << Qt::left << name << qSetFieldWidth(24) << Qt::right << Qt::fixed
            << qSetRealNumberPrecision(1) << first << growth << qSetFieldWidth(0) << "\n";
    };
    row("bare libmpv render context", playbackMedian(floorFirst), fGrowth);
    row("player screen", playbackMedian(playerFirst), pGrowth);
    // A floor that did not grow at all still leaves the player's growth readable.
    const double ratio = pGrowth / std::max(fGrowth, 0.1);
    out << "ratio of growths player / floor: " << Qt::fixed << qSetRealNumberPrecision(2) << ratio << "\n";
    out << "goal: at most 1.05 (growth within 5 % of the floor's)\n";
    return 0;
}
