// Cold start of the quorvane program beside its floor, a bare Qt Quick
// window with one rectangle that opens libmpv after its first frame (as the
// client's start-up does), timed by what the X server shows: a watcher grabs
// the new top-level window's pixels from the screen again and again.
//   - exec to first paint: the floor's window showing its colour; the
//     client's window showing the shell (the sidebar and Home: many colours;
//     the host's empty window before it is one colour and does not count).
//   - exec to settled: the last change of the window's pixels before they
//     stay still for 2 s (Home's answers, pictures and sections all in). Its
//     floor is the floor's first paint.
//   - idle Pss: once settled and at least 4 s after the first paint; the
//     share of the libraries opened after the first paint (libmpv's) and the
//     anonymous share are shown too.
// Goals: first paint at most 1.5 times the floor's, settled at most 2 times,
// idle Pss at most 1.6 times. Each program is started N times (3 unless
// given), alternating; every run and the medians are printed with the load.
// The client runs with the fonts it loads in use (the folder scripts/fonts
// fills, or $QUORVANE_FONT_DIR), from empty preferences and caches (a new
// image cache each launch), against the test service when it was built.
// Every launch shares one shader cache of the OpenGL driver, warmed by a
// first launch, as on a machine where anything has drawn before; Qt's own
// caches (compiled QML, linked shader programs) are new for each launch.
//
// With QV_BENCH_FIRST_PAINT=<folder> the client's first painted shell and
// its settled picture of each run are saved there (first-paint-<run>.png,
// settled-<run>.png), and the times of its pixel changes are printed.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_startup_bench [runs]
#include "bench_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const char *const kShellMarker = "qv-shell-frame";
constexpr int kTimeoutMs = 60000;
// Settled: the window's pixels unchanged for this long.
constexpr int kQuietMs = 2000;
// A launch still changing pixels this long after its first paint is noted.
constexpr int kSettleCapMs = 20000;
constexpr int kIdleAfterMs = 4000;
constexpr quint32 kFloorColour = 0x0e0e0d;
// The shell: a window of at least this many colours (text, icons, skeletons).
constexpr int kShellColours = 8;

// The floor: what any Qt Quick program pays for one window with one
// rectangle, plus libmpv opened on a worker thread after its first frame.
int runFloor(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { visible: true; width: 1440; height: 900; title: \"floor\"\n"
                    "  Rectangle { anchors.fill: parent; color: \"#0e0e0d\" } }");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
        QObject::disconnect(*connection);
        // Kept open, as the client keeps it.
        std::thread([] { QLibrary(QStringLiteral("mpv"), 2).load(); }).detach();
    }, Qt::QueuedConnection);
    return app.exec();
}

// The X server's view of the screen.
class ScreenWatch {
public:
    ScreenWatch() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~ScreenWatch() { xcb_disconnect(m_connection); }
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    bool isOpen() const { return m_root != 0; }

    // The mapped top-level windows of at least 400 x 300, by id.
    QSet<quint32> bigWindows()
    {
        QSet<quint32> found;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (bigMapped(children[i]))
                found.insert(children[i]);
        }
        std::free(tree);
        return found;
    }

    QRect rectOf(quint32 window)
    {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!g)
            return {};
        const QRect rect(g->x, g->y, g->width, g->height);
        std::free(g);
        return rect;
    }

    struct Shot {
        quint64 hash = 0;
        int colours = 0;     // distinct colours, counted up to 16
        quint32 colour = 0;  // the first pixel's
    };

    // The pixels of `rect` of the screen as the X server holds them; the
    // picture goes to `keep` when given and `wanted` holds for the shot.
    std::optional<Shot> grab(const QRect &rect, QImage *keep = nullptr,
                             const std::function<bool(const Shot &)> &wanted = {})
    {
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(rect.x()), qint16(rect.y()),
                          quint16(rect.width()), quint16(rect.height()), ~0u),
            nullptr);
        if (!image)
            return std::nullopt;
        const int length = xcb_get_image_data_length(image);
        const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image));
        Shot shot;
        // FNV-1a over 64-bit words.
        quint64 hash = 1469598103934665603ull;
        const auto *words = reinterpret_cast<const quint64 *>(pixels);
        for (int i = 0; i < length / 8; ++i)
            hash = (hash ^ words[i]) * 1099511628211ull;
        shot.hash = hash;
        quint32 seen[16];
        const int count = length / 4;
        if (count > 0)
            shot.colour = pixels[0] & 0xffffff;
        for (int i = 0; i < count && shot.colours < 16; i += 7) {
            const quint32 c = pixels[i] & 0xffffff;
            if (std::find(seen, seen + shot.colours, c) == seen + shot.colours)
                seen[shot.colours++] = c;
        }
        if (keep && (!wanted || wanted(shot)))
            *keep = QImage(reinterpret_cast<const uchar *>(pixels), rect.width(), rect.height(),
                           QImage::Format_RGB32).copy();
        std::free(image);
        return shot;
    }

private:
    bool bigMapped(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (!viewable)
            return false;
        const QRect rect = rectOf(window);
        return rect.width() >= 400 && rect.height() >= 300;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

struct Sample {
    double firstPaintMs = 0;
    double settledMs = 0;
    bool settleCapped = false;
    // The client's own report of its first shell frame swapped.
    std::optional<double> shellMarkerMs;
    double idlePssMiB = 0;
    double idleAnonPssMiB = 0;
    // Of the idle Pss: the shared libraries mapped after the first paint
    // (libmpv and what it loads).
    double idleLateLibPssMiB = 0;
    int lateLibCount = 0;
    QImage firstPaint;
    // When the window's pixels changed after the first paint, and its last picture.
    std::vector<double> changesMs;
    QImage settled;
};

// The figure of a "<key>: <n> kB" line, in KiB.
double lineKiB(const QByteArray &line)
{
    return line.simplified().split(' ').value(1).toDouble();
}

// A "<key>: <n> kB" figure of one of the process's /proc files, in MiB.
std::optional<double> procFigureMiB(qint64 pid, const char *file, const QByteArray &key)
{
    QFile proc(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!proc.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : proc.readAll().split('\n')) {
        if (line.startsWith(key))
            return lineKiB(line) / 1024.0;
    }
    return std::nullopt;
}

std::optional<double> pssMiB(qint64 pid)
{
    return procFigureMiB(pid, "smaps_rollup", "Pss:");
}

// The shared library a mapping's header line ("start-end perms offset dev
// inode [path]") maps, or nothing.
QByteArray mappedLibrary(const QByteArray &header)
{
    const int slash = header.indexOf('/');
    const QByteArray path = slash > 0 ? header.mid(slash) : QByteArray();
    return path.contains(".so") ? path : QByteArray();
}

// The files of shared libraries the process has mapped.
QSet<QByteArray> mappedLibraries(qint64 pid)
{
    QSet<QByteArray> libraries;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (const QByteArray library = mappedLibrary(line); !library.isEmpty())
            libraries.insert(library);
    }
    return libraries;
}

// Pss of the shared libraries mapped now that are not in `earlier`, in MiB,
// and how many there are.
std::pair<double, int> laterLibrariesPssMiB(qint64 pid, const QSet<QByteArray> &earlier)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return {0, 0};
    double kiB = 0;
    QSet<QByteArray> later;
    bool counting = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        // A mapping's header ("start-end ...") is followed by its figures
        // ("Name: value kB").
        const int space = line.indexOf(' ');
        if (space > 0 && line.lastIndexOf('-', space) > 0) {
            const QByteArray library = mappedLibrary(line);
            counting = !library.isEmpty() && !earlier.contains(library);
            if (counting)
                later.insert(library);
        } else if (counting && line.startsWith("Pss:")) {
            kiB += lineKiB(line);
        }
    }
    return {kiB / 1024.0, int(later.size())};
}

enum class Kind { Floor, Client };

std::optional<Sample> measure(ScreenWatch &screen, const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment, Kind kind)
{
    const QSet<quint32> before = screen.bigWindows();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(kTimeoutMs))
        return std::nullopt;

    Sample sample;
    QByteArray out;
    std::optional<quint32> window;
    QRect rect;
    bool painted = false;
    quint64 lastHash = 0;
    double lastChangeMs = 0;
    QSet<QByteArray> librariesAtPaint;
    const bool keepSettled = kind == Kind::Client && qEnvironmentVariableIsSet("QV_BENCH_FIRST_PAINT");
    QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(0);
        out += process.readAllStandardOutput();
        if (!sample.shellMarkerMs && out.contains(kShellMarker))
            sample.shellMarkerMs = double(clock.nsecsElapsed()) / 1e6;
        if (!window) {
            for (quint32 w : screen.bigWindows()) {
                if (!before.contains(w)) {
                    window = w;
                    rect = screen.rectOf(w);
                }
            }
            if (!window) {
                QThread::msleep(2);
                continue;
            }
        }
        const auto paints = [kind](const ScreenWatch::Shot &shot) {
            return kind == Kind::Floor ? shot.colours == 1 && shot.colour == kFloorColour
                                       : shot.colours >= kShellColours;
        };
        QImage picture;
        const auto shot = screen.grab(rect, painted ? nullptr : &picture, paints);
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (!shot)
            break;
        if (shot->hash != lastHash) {
            lastHash = shot->hash;
            lastChangeMs = now;
            if (painted) {
                sample.changesMs.push_back(now);
                if (keepSettled)
                    screen.grab(rect, &sample.settled);
            }
        }
        if (!painted) {
            painted = paints(*shot);
            if (painted) {
                sample.firstPaintMs = now;
                sample.firstPaint = picture;
                librariesAtPaint = mappedLibraries(process.processId());
            }
            continue;
        }
        if (now - lastChangeMs >= kQuietMs && now - sample.firstPaintMs >= kIdleAfterMs)
            break;
        if (now - sample.firstPaintMs >= kSettleCapMs) {
            sample.settleCapped = true;
            break;
        }
        QThread::msleep(3);
    }
    if (!painted || process.state() != QProcess::Running) {
        process.kill();
        process.waitForFinished(kTimeoutMs);
        return std::nullopt;
    }
    sample.settledMs = lastChangeMs;
    if (const auto pss = pssMiB(process.processId()))
        sample.idlePssMiB = *pss;
    if (const auto anon = procFigureMiB(process.processId(), "smaps_rollup", "Pss_Anon:"))
        sample.idleAnonPssMiB = *anon;
    std::tie(sample.idleLateLibPssMiB, sample.lateLibCount) =
        laterLibrariesPssMiB(process.processId(), librariesAtPaint);
    process.kill();
    process.waitForFinished(kTimeoutMs);
    // The window has gone before the next launch looks for its own.
    QDeadlineTimer gone(5000);
    while (!gone.hasExpired() && screen.bigWindows().contains(*window))
        QThread::msleep(5);
    return sample;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Starts the test service when it was built; answers its origin.
QString startService(QProcess &service)
{
    const QString program = QStringLiteral(QV_BIN_DIR "/quorvane-test-service");
    if (!QFileInfo(program).isExecutable())
        return {};
    const QString data = QStringLiteral(QV_TEST_DATA_DIR);
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                            QDir::cleanPath(data), QStringLiteral("--media"), QStringLiteral(QV_TEST_MEDIA_DIR)});
    if (!service.waitForStarted(kTimeoutMs))
        return {};
    QDeadlineTimer deadline(kTimeoutMs);
    while (!service.canReadLine() && !deadline.hasExpired() && service.state() == QProcess::Running)
        service.waitForReadyRead(100);
    const QString origin = QString::fromUtf8(service.readLine()).trimmed();
    return origin.startsWith(QLatin1String("http://127.0.0.1:")) ? origin : QString();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--floor") == 0)
        return runFloor(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    QTextStream out(stdout);

    ScreenWatch screen;
    if (!screen.isOpen()) {
        out << "startup bench: no X display; run it under xvfb-run\n";
        return 1;
    }
    // QV_BENCH_CLIENT: another build of the client to start (a copy of the
    // program with its libApp.so beside it), e.g. the one before a change.
    const QString client = qEnvironmentVariableIsSet("QV_BENCH_CLIENT") ? qEnvironmentVariable("QV_BENCH_CLIENT")
                                                                        : QStringLiteral(QV_BIN_DIR "/quorvane");
    if (!QFileInfo(client).isExecutable()) {
        out << "startup bench: " << client << " was not built\n";
        return 1;
    }

    QProcess service;
    const QString origin = startService(service);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    // Read before XDG_DATA_HOME moves to the empty home below.
    const QString fonts = qvbench::clientFontDir();
    if (!fonts.isEmpty())
        environment.insert(QStringLiteral("QUORVANE_FONT_DIR"), fonts);
    if (!origin.isEmpty()) {
        environment.insert(QStringLiteral("QUORVANE_SITE"), origin);
        environment.insert(QStringLiteral("QUORVANE_CDN"), origin);
    }
    // Each run starts from empty preferences and caches.
    QTemporaryDir home;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // The OpenGL driver keeps its compiled shaders in a cache of the machine
    // (by default below XDG_CACHE_HOME): one folder for every launch, floor
    // and client alike.
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), home.filePath(QStringLiteral("driver-cache")));
    // A runtime folder of its own, so that a client the user has open does not take the start over.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    const auto withCache = [&](const QString &name) {
        QProcessEnvironment e = environment;
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(name));
        return e;
    };
    // Warms the driver's shader cache for every launch after it.
    measure(screen, client, {}, withCache(QStringLiteral("warm-up")), Kind::Client);

    const QString loadBefore = loadAverage();
    std::vector<Sample> floors, clients;
    out << "run  floor paint  shell drawn (own report)  settled   floor idle Pss  quorvane idle Pss (anon, late libs)\n";
    for (int i = 0; i < runs; ++i) {
        const auto floor = measure(screen, QCoreApplication::applicationFilePath(), {QStringLiteral("--floor")},
                                   withCache(QStringLiteral("floor-cache-%1").arg(i)), Kind::Floor);
        const auto started = measure(screen, client, {}, withCache(QStringLiteral("cache-%1").arg(i)), Kind::Client);
        if (!floor || !started) {
            out << "startup bench: run " << i + 1 << " did not reach its first paint ("
                << (floor ? "quorvane" : "floor") << ")\n";
            return 1;
        }
        // QV_BENCH_FIRST_PAINT=<folder>: the client's first painted shell and
        // its settled picture, as PNG, and when its pixels changed.
        if (const QString folder = qEnvironmentVariable("QV_BENCH_FIRST_PAINT"); !folder.isEmpty()) {
            started->firstPaint.save(QDir(folder).filePath(QStringLiteral("first-paint-%1.png").arg(i + 1)));
            started->settled.save(QDir(folder).filePath(QStringLiteral("settled-%1.png").arg(i + 1)));
            out << "     changes after the first paint (ms):";
            for (double t : started->changesMs)
                out << " " << qRound(t);
            out << "\n";
        }
        floors.push_back(*floor);
        clients.push_back(*started);
        out << qSetFieldWidth(3) << i + 1 << qSetFieldWidth(0) << Qt::fixed << qSetRealNumberPrecision(0) << "  "
            << floor->firstPaintMs << " ms     " << started->firstPaintMs << " ms ("
            << started->shellMarkerMs.value_or(0) << " ms)       " << started->settledMs << " ms"
            << (started->settleCapped ? " (still changing)" : "") << qSetRealNumberPrecision(1) << "   "
            << floor->idlePssMiB << " MiB       " << started->idlePssMiB << " MiB (" << started->idleAnonPssMiB
            << ", " << started->idleLateLibPssMiB << ")\n";
        out.flush();
    }
    const QString loadAfter = loadAverage();
    if (service.state() != QProcess::NotRunning) {
        service.kill();
        service.waitForFinished();
    }

    const auto med = [](const std::vector<Sample> &samples, double Sample::*field) {
        std::vector<double> values;
        for (const Sample &s : samples)
            values.push_back(s.*field);
        return median(values);
    };
    const double fPaint = med(floors, &Sample::firstPaintMs), cPaint = med(clients, &Sample::firstPaintMs);
    const double cSettled = med(clients, &Sample::settledMs);
    const double fIdle = med(floors, &Sample::idlePssMiB), cIdle = med(clients, &Sample::idlePssMiB);
    const double fAnon = med(floors, &Sample::idleAnonPssMiB), cAnon = med(clients, &Sample::idleAnonPssMiB);
    const double fLate = med(floors, &Sample::idleLateLibPssMiB), cLate = med(clients, &Sample::idleLateLibPssMiB);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };

    out << "\ncold start of " << client << " seen by the X server, " << runs << " runs each, medians"
        << (origin.isEmpty() ? QStringLiteral(" (no test service)") : QStringLiteral(" against ") + origin)
        << (fonts.isEmpty() ? QStringLiteral(", without the client's fonts (run scripts/fonts)")
                            : QStringLiteral(", fonts from ") + fonts)
        << "; load " << loadBefore << " before, " << loadAfter << " after\n";
    out << qSetFieldWidth(34) << Qt::left << "" << qSetFieldWidth(12) << Qt::right << "floor" << "quorvane"
        << "ratio" << "goal" << qSetFieldWidth(0) << "\n";
    const auto row = [&](const char *name, double floor, double client, const char *goal) {
        out << qSetFieldWidth(34) << Qt::left << name << qSetFieldWidth(12) << Qt::right << Qt::fixed
            << qSetRealNumberPrecision(1) << floor << client << qSetRealNumberPrecision(2) << ratio(client, floor)
            << goal << qSetFieldWidth(0) << "\n";
    };
    row("exec to shell drawn (ms)", fPaint, cPaint, "<= 1.5");
    row("exec to Home settled (ms)", fPaint, cSettled, "<= 2");
    row("idle Pss (MiB)", fIdle, cIdle, "<= 1.6");
    row("idle anonymous Pss (MiB)", fAnon, cAnon, "");
    row("idle Pss of libmpv's libraries", fLate, cLate, "");
    for (const Sample &s : clients) {
        if (s.settleCapped) {
            out << "a launch's pixels were still changing " << kSettleCapMs / 1000
                << " s after its first paint: its settled time is its last change then\n";
            break;
        }
    }
    return 0;
}
