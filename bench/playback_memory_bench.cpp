// Memory per playback: the player screen is opened on a generated clip,
// played until its picture shows, and closed, ten times in one window. The
// proportional set size (/proc/self/smaps_rollup, after returning the heap's
// free pages with malloc_trim) is read after the first close and after the
// tenth; what it grew by is what the nine later cycles kept. The goal is read
// on the process's own pages (anonymous and shared memory): the share of the
// libraries' mapped files moves with every other process on the machine.
//
// The floor: the same ten cycles with libmpv alone, none of our code between
// its calls: the same options and properties, the same render context in a
// Qt Quick item of the same window, the same clip, the same end (stop, render
// context freed, core ended on the application's thread, heap trimmed), in a
// process set up the same way (libmpv opened through MpvLibrary, which also
// pins the heap's thresholds), so that what the OpenGL driver and libmpv keep
// of their own is not counted. Both sides check that every cycle played:
// frames drawn, the position past one second and the clip's colours in the
// window. Each side runs in a process of its own, alternating, N times (5
// unless given); the medians of both growths and their ratio are printed.
// With QV_BENCH_VERBOSE set, each cycle's figures (Pss, heap, threads, live
// QObjects, the mappings that grew) go to stderr; with QV_BENCH_SMAPS_DIR set,
// each cycle's /proc/self/smaps is saved there. Goal: the player's growth
// within 5 % of the floor's (ratio at most 1.05).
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
#include <QtCore/QThread>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/qguiapplication_platform.h>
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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Qt's table of hooks for debugging tools (qhooks_p.h, not installed here).
extern Q_CORE_EXPORT quintptr qtHookData[];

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

// This process's proportional set size in KiB (from /proc/self/smaps_rollup),
// read after the heap returned its free pages. `own` leaves out the pages of
// mapped files (the libraries' code and data): their share moves whenever
// another process on the machine maps or drops the same libraries, so only
// the memory of this process's own (anonymous and shared-memory pages)
// tells what a cycle kept.
struct PlaybackPss {
    qint64 total = -1;
    qint64 own = -1;
};

PlaybackPss playbackPss()
{
    malloc_trim(0);
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    PlaybackPss pss;
    if (!rollup.open(QIODevice::ReadOnly))
        return pss;
    qint64 anon = 0, shmem = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "Pss:")
            pss.total = parts[1].toLongLong();
        else if (parts[0] == "Pss_Anon:")
            anon = parts[1].toLongLong();
        else if (parts[0] == "Pss_Shmem:")
            shmem = parts[1].toLongLong();
    }
    pss.own = anon + shmem;
    return pss;
}

// The median of five readings 100 ms apart: a reading can catch a moment's
// buffers of the threads that keep drawing the window.
PlaybackPss settledPlaybackPss()
{
    std::vector<PlaybackPss> readings;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            QDeadlineTimer pause(100);
            while (!pause.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        readings.push_back(playbackPss());
    }
    std::sort(readings.begin(), readings.end(), [](const PlaybackPss &a, const PlaybackPss &b) { return a.own < b.own; });
    return readings[readings.size() / 2];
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

// The window shows a moving picture: the clip's test pattern is colourful, a
// window without video is black or grey.
bool showsPlaybackPicture(QQuickWindow &window)
{
    const QImage image = window.grabWindow();
    if (image.isNull())
        return false;
    int coloured = 0, samples = 0;
    for (int y = image.height() / 8; y < image.height() * 7 / 8; y += image.height() / 16) {
        for (int x = image.width() / 8; x < image.width() * 7 / 8; x += image.width() / 16) {
            const QColor c = image.pixelColor(x, y);
            ++samples;
            if (c.hsvSaturation() > 80 && c.value() > 60)
                ++coloured;
        }
    }
    return coloured * 4 >= samples;
}

// ------------------------------------------------------------------ floor

// The floor makes the same libmpv calls as the player screen, without any of
// our own code between them: the same options and properties, the same
// observed properties and log level, the same render context (OpenGL into the
// item's framebuffer object, with the X11 display, swaps reported), the same
// open command, and the same end: "stop", the render context freed on the
// render thread, then the core ended on the application's thread and the
// heap trimmed.

// Options set before the core starts (the player's fixed ones, then the
// bench's sound output).
const char *const kFloorOptions[][2] = {
    {"config", "no"}, {"load-scripts", "no"}, {"ytdl", "no"}, {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"}, {"osc", "no"}, {"vo", "libmpv"}, {"idle", "yes"}, {"keep-open", "yes"},
    {"load-stats-overlay", "no"}, {"load-auto-profiles", "no"}, {"ao", "null"}};
// Properties the player screen sets once the core runs.
const char *const kFloorProperties[][2] = {
    {"hwdec", "auto-safe"}, {"sub-visibility", "no"}, {"sub-auto", "fuzzy"}, {"subs-with-matching-audio", "yes"},
    {"sub-filter-regex-enable", "yes"}, {"sub-filter-sdh", "no"}, {"sub-codepage", "auto"}, {"cache", "yes"},
    {"cache-secs", "60"}, {"cache-pause-initial", "no"}, {"cache-pause", "yes"}, {"cache-pause-wait", "2"},
    {"demuxer-max-bytes", "67108864"}, {"demuxer-max-back-bytes", "50331648"}, {"demuxer-readahead-secs", "8"},
    {"hr-seek", "no"}, {"hr-seek-framedrop", "yes"}, {"demuxer-lavf-analyzeduration", "2"},
    {"demuxer-lavf-probesize", "8388608"},
    {"stream-lavf-o", "reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,multiple_requests=1"}};
const char *const kFloorObserved[] = {"time-pos", "duration", "pause", "eof-reached", "idle-active",
                                      "paused-for-cache", "track-list", "video-params", "demuxer-cache-time"};

void endFloorCore(mpv_handle *handle)
{
    benchMpv().mpv_terminate_destroy(handle);
    malloc_trim(0);
}

// The core, shared by the item (application's thread) and its renderer
// (render thread); whoever lets go last ends it on the application's thread.
struct FloorCore {
    mpv_handle *handle = nullptr;
    std::atomic<bool> contextReady{false};
    std::atomic<int> frames{0};
    std::mutex mutex;
    QQuickItem *item = nullptr;   // under mutex; cleared when the item goes

    static void onUpdate(void *self)
    {
        auto *core = static_cast<FloorCore *>(self);
        std::lock_guard lock(core->mutex);
        if (core->item)
            QMetaObject::invokeMethod(core->item, &QQuickItem::update, Qt::QueuedConnection);
    }
    ~FloorCore()
    {
        if (!handle)
            return;
        mpv_handle *h = handle;
        QCoreApplication *app = QCoreApplication::instance();
        if (QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, [h] { endFloorCore(h); }, Qt::QueuedConnection);
        else
            endFloorCore(h);
    }
};

class FloorRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit FloorRenderer(std::shared_ptr<FloorCore> core) : m_core(std::move(core)) {}
    ~FloorRenderer() override
    {
        QObject::disconnect(m_swap);
        if (m_ctx) {
            benchMpv().mpv_render_context_set_update_callback(m_ctx, nullptr, nullptr);
            benchMpv().mpv_render_context_free(m_ctx);
        }
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        if (!m_swap && item->window()) {
            m_swap = QObject::connect(item->window(), &QQuickWindow::frameSwapped, item->window(), [this] {
                if (m_ctx && std::exchange(m_rendered, false))
                    benchMpv().mpv_render_context_report_swap(m_ctx);
            }, Qt::DirectConnection);
        }
    }

    void render() override
    {
        if (!m_ctx && !create())
            return;
        QOpenGLFramebufferObject *fbo = framebufferObject();
        const uint64_t flags = benchMpv().mpv_render_context_update(m_ctx);
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flip = 0;
        int block = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (benchMpv().mpv_render_context_render(m_ctx, params) >= 0) {
            m_rendered = true;
            if (flags & MPV_RENDER_UPDATE_FRAME)
                ++m_core->frames;
        }
    }

private:
    bool create()
    {
        mpv_opengl_init_params gl{};
        gl.get_proc_address = [](void *, const char *name) -> void * {
            QOpenGLContext *c = QOpenGLContext::currentContext();
            return c ? reinterpret_cast<void *>(c->getProcAddress(name)) : nullptr;
        };
        char api[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_INVALID, nullptr},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (x11->display())
                params[2] = {MPV_RENDER_PARAM_X11_DISPLAY, x11->display()};
        }
        if (benchMpv().mpv_render_context_create(&m_ctx, m_core->handle, params) < 0) {
            m_ctx = nullptr;
            return false;
        }
        benchMpv().mpv_render_context_set_update_callback(m_ctx, &FloorCore::onUpdate, m_core.get());
        m_core->contextReady = true;
        return true;
    }

    std::shared_ptr<FloorCore> m_core;
    mpv_render_context *m_ctx = nullptr;
    bool m_rendered = false;
    QMetaObject::Connection m_swap;
};

class FloorItem : public QQuickFramebufferObject {
public:
    explicit FloorItem(std::shared_ptr<FloorCore> core) : m_core(std::move(core))
    {
        m_core->item = this;
    }
    ~FloorItem() override
    {
        std::lock_guard lock(m_core->mutex);
        m_core->item = nullptr;
    }
    Renderer *createRenderer() const override { return new FloorRenderer(m_core); }

private:
    std::shared_ptr<FloorCore> m_core;
};

// Reads what libmpv has to say, as any client must (the player turns these
// into its signals); answers the playback position seen last.
void drainFloorEvents(mpv_handle *handle, double &position)
{
    for (;;) {
        const mpv_event *event = benchMpv().mpv_wait_event(handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE)
            continue;
        const auto *property = static_cast<const mpv_event_property *>(event->data);
        if (qstrcmp(property->name, "time-pos") == 0 && property->format == MPV_FORMAT_NODE) {
            const auto *node = static_cast<const mpv_node *>(property->data);
            if (node->format == MPV_FORMAT_DOUBLE)
                position = node->u.double_;
        }
    }
}

mpv_handle *startFloorCore(std::atomic<bool> &wake)
{
    mpv_handle *handle = benchMpv().mpv_create();
    if (!handle)
        return nullptr;
    for (const auto &option : kFloorOptions)
        benchMpv().mpv_set_option_string(handle, option[0], option[1]);
    benchMpv().mpv_request_log_messages(handle, "warn");
    for (const char *name : kFloorObserved)
        benchMpv().mpv_observe_property(handle, 0, name, MPV_FORMAT_NODE);
    if (benchMpv().mpv_initialize(handle) < 0) {
        benchMpv().mpv_terminate_destroy(handle);
        return nullptr;
    }
    benchMpv().mpv_set_wakeup_callback(handle, [](void *flag) { static_cast<std::atomic<bool> *>(flag)->store(true); },
                                       &wake);
    for (const auto &property : kFloorProperties) {
        char *value = const_cast<char *>(property[1]);
        benchMpv().mpv_set_property(handle, property[0], MPV_FORMAT_STRING, &value);
    }
    return handle;
}

bool floorCycle(QQuickWindow &window)
{
    std::atomic<bool> wake{true};
    auto core = std::make_shared<FloorCore>();
    core->handle = startFloorCore(wake);
    if (!core->handle)
        return false;
    mpv_handle *handle = core->handle;
    double position = 0;
    auto *item = new FloorItem(core);
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    const auto drained = [&] {
        if (wake.exchange(false))
            drainFloorEvents(handle, position);
    };
    bool played = spinPlayback([&] {
        drained();
        return core->contextReady.load();
    });
    if (played) {
        const QByteArray file = playbackClip().toUtf8();
        const char *load[] = {"loadfile", file.constData(), "replace", "pause=no", nullptr};
        benchMpv().mpv_command(handle, load);
        played = spinPlayback([&] {
            drained();
            return core->frames > 0 && position > 1.0;
        });
    }
    played = played && showsPlaybackPicture(window);
    // Closed as the player closes: no more wake-ups, "stop", then the item
    // (and with it the render context) goes; the core ends after it.
    benchMpv().mpv_set_wakeup_callback(handle, nullptr, nullptr);
    const char *stop[] = {"stop", nullptr};
    benchMpv().mpv_command(handle, stop);
    core.reset();
    item->deleteLater();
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
    }) && showsPlaybackPicture(window);
    page->deleteLater();
    state->dispose();
    state->deleteLater();
    return played;
}

// ------------------------------------------------------------------ figures

// Live QObjects, counted through Qt's object hooks (verbose runs only).
std::atomic<qint64> g_playbackObjects{0};

void countPlaybackObjects()
{
    // Slots 3 and 4 of Qt's hook table: called for every QObject made and
    // destroyed (the table debugging tools use).
    qtHookData[3] = reinterpret_cast<quintptr>(+[](QObject *) { ++g_playbackObjects; });
    qtHookData[4] = reinterpret_cast<quintptr>(+[](QObject *) { --g_playbackObjects; });
}

// Pss in KiB per mapping name ("[anon]" for unnamed ones) from /proc/self/smaps.
std::map<QByteArray, qint64> playbackMappings()
{
    std::map<QByteArray, qint64> sizes;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return sizes;
    QByteArray name;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.isEmpty() || parts[0].isEmpty())
            continue;
        if (parts[0].contains('-') && !parts[0].endsWith(':')) {
            name = parts.size() > 5 ? parts.mid(5).join(' ') : QByteArray("[anon]");
            continue;
        }
        if (parts[0] == "Pss:")
            sizes[name] += parts.value(1).toLongLong();
    }
    return sizes;
}

// One cycle's figures to stderr; from the second cycle on, the mappings that
// grew most since the first.
void notePlaybackCycle(const char *side, int cycle, PlaybackPss pss, std::map<QByteArray, qint64> &first)
{
    const struct mallinfo2 heap = mallinfo2();
    std::fprintf(stderr,
                 "%s cycle %d: pss %lld KiB, own %lld KiB, heap in use %zu KiB, free in heap %zu KiB, mmapped %zu KiB, "
                 "threads %d, objects %lld\n",
                 side, cycle, static_cast<long long>(pss.total), static_cast<long long>(pss.own), (heap.uordblks + heap.hblkhd) / 1024,
                 heap.fordblks / 1024, heap.hblkhd / 1024,
                 int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()),
                 static_cast<long long>(g_playbackObjects.load()));
    const std::map<QByteArray, qint64> now = playbackMappings();
    if (first.empty()) {
        first = now;
        return;
    }
    std::vector<std::pair<qint64, QByteArray>> grown;
    for (const auto &[name, size] : now) {
        const auto was = first.find(name);
        const qint64 delta = size - (was == first.end() ? 0 : was->second);
        if (std::abs(delta) >= 256)
            grown.emplace_back(delta, name);
    }
    std::sort(grown.begin(), grown.end(), std::greater<>());
    for (const auto &[delta, name] : grown)
        std::fprintf(stderr, "    %+lld KiB %s\n", static_cast<long long>(delta), name.constData());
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

    const bool verbose = qEnvironmentVariableIsSet("QV_BENCH_VERBOSE");
    if (verbose)
        countPlaybackObjects();
    std::map<QByteArray, qint64> mappings;
    std::vector<PlaybackPss> pss;
    for (int i = 0; i < kPlaybackCycles; ++i) {
        const bool ok = floor ? floorCycle(window) : playerCycle(window, engine);
        if (!ok) {
            std::fprintf(stderr, "playback memory bench: cycle %d did not play\n", i + 1);
            return 1;
        }
        settlePlayback();
        pss.push_back(settledPlaybackPss());
        if (verbose)
            notePlaybackCycle(floor ? "floor" : "player", i + 1, pss.back(), mappings);
        if (const QString dir = qEnvironmentVariable("QV_BENCH_SMAPS_DIR"); !dir.isEmpty()) {
            QFile from(QStringLiteral("/proc/self/smaps"));
            QFile to(QStringLiteral("%1/%2-%3.txt").arg(dir, floor ? u"floor" : u"player").arg(i + 1));
            if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly))
                to.write(from.readAll());
        }
    }
    std::printf("first %lld %lld\nlast %lld %lld\n", static_cast<long long>(pss.front().total),
                static_cast<long long>(pss.front().own), static_cast<long long>(pss.back().total),
                static_cast<long long>(pss.back().own));
    std::fflush(stdout);
    return 0;
}

// One side's figures in MiB: Pss and own Pss after the first and the last close.
struct PlaybackSample {
    double first[2] = {0, 0};
    double last[2] = {0, 0};
    double growth(int which) const { return last[which] - first[which]; }
};

std::optional<PlaybackSample> measurePlaybackSide(const QString &mode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (qEnvironmentVariableIsSet("QV_BENCH_VERBOSE"))
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {mode});
    if (!process.waitForFinished(kPlaybackCycles * kPlaybackCapMs) || process.exitCode() != 0)
        return std::nullopt;
    PlaybackSample sample;
    int seen = 0;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3 || (parts[0] != "first" && parts[0] != "last"))
            continue;
        double *into = parts[0] == "first" ? sample.first : sample.last;
        into[0] = parts[1].toDouble() / 1024.0;
        into[1] = parts[2].toDouble() / 1024.0;
        ++seen;
    }
    if (seen != 2)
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
    // [side][0 Pss, 1 own Pss] per run
    std::vector<double> first[2][2], growth[2][2];
    for (int i = 0; i < runs; ++i) {
        const auto floor = measurePlaybackSide(QStringLiteral("--floor"));
        const auto player = measurePlaybackSide(QStringLiteral("--player"));
        if (!floor || !player) {
            out << "playback memory bench: run " << i + 1 << " failed (" << (floor ? "player" : "floor") << ")\n";
            return 1;
        }
        for (int which = 0; which < 2; ++which) {
            first[0][which].push_back(floor->first[which]);
            growth[0][which].push_back(floor->growth(which));
            first[1][which].push_back(player->first[which]);
            growth[1][which].push_back(player->growth(which));
        }
    }
    out << kPlaybackCycles << " open/close cycles, " << runs << " runs each, medians (after malloc_trim)\n";
    out << qSetFieldWidth(30) << Qt::left << "" << qSetFieldWidth(16) << Qt::right << "Pss 1st close" << "growth to 10th"
        << "own 1st close" << "growth to 10th" << qSetFieldWidth(0) << " (MiB)\n";
    const char *const names[] = {"bare libmpv render context", "player screen"};
    for (int side = 0; side < 2; ++side) {
        out << qSetFieldWidth(30) << Qt::left << names[side] << qSetFieldWidth(16) << Qt::right << Qt::fixed
            << qSetRealNumberPrecision(1) << playbackMedian(first[side][0]) << playbackMedian(growth[side][0])
            << playbackMedian(first[side][1]) << playbackMedian(growth[side][1]) << qSetFieldWidth(0) << "\n";
    }
    // The goal is read on the process's own pages; the growth of the whole
    // Pss is shown beside it. A floor that shrank or hardly moved makes a
    // ratio meaningless: the difference is printed in every case, and the
    // goal reads as the player's growth at most the floor's plus 5 % of it.
    const double floorOwn = playbackMedian(growth[0][1]), playerOwn = playbackMedian(growth[1][1]);
    out << "own growth, player minus floor: " << Qt::forcesign << Qt::fixed << qSetRealNumberPrecision(1)
        << playerOwn - floorOwn << Qt::noforcesign << " MiB over " << kPlaybackCycles - 1 << " cycles";
    if (floorOwn > 1.0)
        out << ", ratio " << qSetRealNumberPrecision(2) << playerOwn / floorOwn;
    out << "\n";
    const bool met = playerOwn <= floorOwn + 0.05 * std::abs(floorOwn);
    out << "goal: the player's growth within 5 % of the floor's: " << (met ? "met" : "not met") << "\n";
    return 0;
}
