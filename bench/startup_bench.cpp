// Cold start of the quorvane program beside the floor of a bare Qt Quick
// window with one rectangle: time from launch to the first frame swapped to
// the screen that shows the shell (App's root view: the sidebar and Home; the
// host's empty window with its menu bar paints earlier and does not count),
// the proportional set size (Pss) at that frame, and Pss once idle (3 s
// later). Each is started N times, alternating; the medians and their ratio
// are printed. Goals: first frame at most 1.5 times the floor's, idle Pss at
// most 1.6 times.
// The client runs with the fonts it loads in use (the folder scripts/fonts
// fills, or $QUORVANE_FONT_DIR), as a user's start would.
// Against the test service it also times launch to the home feed's first
// poster row painted (its visible posters all in) beside the shell's first
// frame of the same launch, with a cold image cache (a new one each launch)
// and a warm one (filled by an earlier launch); goal: warm at most 1.5 times.
// Every launch shares one shader cache of the OpenGL driver, warmed by the
// first launch, as on a machine where anything has drawn before. Qt's own
// caches (compiled QML, linked shader programs) sit in the program's cache
// folder, so the floor gets a new one for each launch too, as the client's
// cold launch does (the home table's warm row is the client's shell frame
// with its caches filled).
// Of the client's idle Pss, the libraries opened after its first frame (the
// media engine's, as the start-up order asks) are shown apart.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_startup_bench [runs]
// When the test service is built, the client runs against it.
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const char *const kMarker = "qv-first-frame";
const char *const kShellMarker = "qv-shell-frame";
const char *const kPosterRowMarker = "qv-first-poster-row";
constexpr int kPosterRowTimeoutMs = 30000;
constexpr int kTimeoutMs = 60000;
constexpr int kIdleAfterMs = 3000;

// The floor: what any Qt Quick program pays for one window with one rectangle.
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
    static std::atomic_bool reported{false};
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        if (reported.exchange(true))
            return;
        std::printf("%s\n", kMarker);
        std::fflush(stdout);
    }, Qt::DirectConnection);
    return app.exec();
}

struct Sample {
    double firstFrameMs = 0;
    double peakRssMiB = 0;
    double pssMiB = 0;
    double idlePssMiB = 0;
    double idleAnonPssMiB = 0;
    // Of the idle Pss: the shared libraries mapped after the first frame
    // (libmpv and what it loads, opened once the first frame is up).
    double idleLateLibPssMiB = 0;
    int lateLibCount = 0;
    std::optional<double> posterRowMs;
};

// A "<key>: <n> kB" figure of one of the process's /proc files, in MiB.
// The figure of a "<key>: <n> kB" line, in KiB.
double lineKiB(const QByteArray &line)
{
    return line.simplified().split(' ').value(1).toDouble();
}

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

std::optional<double> peakRssMiB(qint64 pid)
{
    return procFigureMiB(pid, "status", "VmHWM:");
}

// The fonts the client loads at start, as scripts/fonts installs them.
QString clientFontDir()
{
    QString dir = qEnvironmentVariable("QUORVANE_FONT_DIR");
    if (dir.isEmpty()) {
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (dataHome.isEmpty())
            dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        dir = dataHome + QStringLiteral("/quorvane/fonts");
    }
    return QDir(dir).entryList({QStringLiteral("*.woff2"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                               QDir::Files).isEmpty() ? QString() : dir;
}

std::optional<Sample> measure(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment, const char *marker, bool posterRow = false)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(kTimeoutMs))
        return std::nullopt;

    std::optional<Sample> sample;
    QSet<QByteArray> librariesAtFrame;
    QByteArray out;
    QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
        if (out.contains(marker)) {
            Sample s;
            s.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
            if (const auto pss = pssMiB(process.processId()))
                s.pssMiB = *pss;
            if (const auto rss = peakRssMiB(process.processId()))
                s.peakRssMiB = *rss;
            librariesAtFrame = mappedLibraries(process.processId());
            sample = s;
            break;
        }
    }
    if (sample && posterRow) {
        QDeadlineTimer rowDeadline(kPosterRowTimeoutMs);
        while (!rowDeadline.hasExpired() && process.state() == QProcess::Running && !out.contains(kPosterRowMarker)) {
            process.waitForReadyRead(50);
            out += process.readAllStandardOutput();
        }
        if (out.contains(kPosterRowMarker))
            sample->posterRowMs = double(clock.nsecsElapsed()) / 1e6;
    }
    if (sample) {
        // Idle: left alone for a while after its first frame.
        const qint64 idleAt = qint64(sample->firstFrameMs) + kIdleAfterMs;
        while (process.state() == QProcess::Running && clock.elapsed() < idleAt) {
            process.waitForReadyRead(int(qMax<qint64>(1, idleAt - clock.elapsed())));
            process.readAllStandardOutput();
        }
        if (const auto pss = pssMiB(process.processId()))
            sample->idlePssMiB = *pss;
        if (const auto anon = procFigureMiB(process.processId(), "smaps_rollup", "Pss_Anon:"))
            sample->idleAnonPssMiB = *anon;
        std::tie(sample->idleLateLibPssMiB, sample->lateLibCount) =
            laterLibrariesPssMiB(process.processId(), librariesAtFrame);
    }
    process.kill();
    process.waitForFinished(kTimeoutMs);
    return sample;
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
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    QTextStream out(stdout);

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        out << "startup bench: no display; run it under xvfb-run\n";
        return 1;
    }
    const QString client = QStringLiteral(QV_BIN_DIR "/quorvane");
    if (!QFileInfo(client).isExecutable()) {
        out << "startup bench: " << client << " was not built\n";
        return 1;
    }

    QProcess service;
    const QString origin = startService(service);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    // Read before XDG_DATA_HOME moves to the empty home below.
    const QString fonts = clientFontDir();
    if (!fonts.isEmpty())
        environment.insert(QStringLiteral("QUORVANE_FONT_DIR"), fonts);
    if (!origin.isEmpty())
        environment.insert(QStringLiteral("QUORVANE_SITE"), origin);
    // Each run starts from empty preferences and caches.
    QTemporaryDir home;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // The OpenGL driver keeps its compiled shaders in a cache of the machine
    // (by default below XDG_CACHE_HOME): one folder for every launch, floor
    // and client alike, so that a new image cache does not also give the
    // client a cold driver while the floor's stays warm.
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), home.filePath(QStringLiteral("driver-cache")));
    // A runtime folder of its own, so that a client the user has open does not take the start over.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    // Poster rows are timed against the service only; the warm image cache is
    // filled by one launch first, the cold one is new for every launch.
    const bool rows = !origin.isEmpty();
    if (rows)
        environment.insert(QStringLiteral("QUORVANE_CDN"), origin);
    QProcessEnvironment warm = environment;
    warm.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("warm-cache")));
    if (rows)
        measure(client, {}, warm, kShellMarker, true);

    std::vector<double> floorMs, floorRss, clientMs, clientRss, floorPss, clientPss, floorIdle, clientIdle;
    std::vector<double> floorAnon, clientAnon, clientLateLibs, clientLateLibCount;
    std::vector<double> coldFrame, coldRow, warmFrame, warmRow;
    bool rowsMissing = false;
    for (int i = 0; i < runs; ++i) {
        QProcessEnvironment cold = environment;
        cold.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache-%1").arg(i)));
        QProcessEnvironment floorEnvironment = environment;
        floorEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"),
                                home.filePath(QStringLiteral("floor-cache-%1").arg(i)));
        const auto floor = measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor")},
                                   floorEnvironment, kMarker);
        const auto started = measure(client, {}, cold, kShellMarker, rows);
        if (!floor || !started) {
            out << "startup bench: run " << i + 1 << " did not reach its first frame ("
                << (floor ? "quorvane" : "floor") << ")\n";
            return 1;
        }
        floorMs.push_back(floor->firstFrameMs);
        floorRss.push_back(floor->peakRssMiB);
        clientMs.push_back(started->firstFrameMs);
        clientRss.push_back(started->peakRssMiB);
        floorPss.push_back(floor->pssMiB);
        clientPss.push_back(started->pssMiB);
        floorIdle.push_back(floor->idlePssMiB);
        clientIdle.push_back(started->idlePssMiB);
        floorAnon.push_back(floor->idleAnonPssMiB);
        clientAnon.push_back(started->idleAnonPssMiB);
        clientLateLibs.push_back(started->idleLateLibPssMiB);
        clientLateLibCount.push_back(started->lateLibCount);
        if (!rows || rowsMissing)
            continue;
        const auto again = measure(client, {}, warm, kShellMarker, true);
        if (!started->posterRowMs || !again || !again->posterRowMs) {
            // The shell's figures stand on their own; the rows are left out.
            rowsMissing = true;
            continue;
        }
        coldFrame.push_back(started->firstFrameMs);
        coldRow.push_back(*started->posterRowMs);
        warmFrame.push_back(again->firstFrameMs);
        warmRow.push_back(*again->posterRowMs);
    }
    if (service.state() != QProcess::NotRunning) {
        service.kill();
        service.waitForFinished();
    }

    const double fMs = median(floorMs), fRss = median(floorRss), fPss = median(floorPss), fIdle = median(floorIdle);
    const double cMs = median(clientMs), cRss = median(clientRss), cPss = median(clientPss), cIdle = median(clientIdle);
    const double fAnon = median(floorAnon), cAnon = median(clientAnon);
    out << "cold start, " << runs << " runs each, medians"
        << (origin.isEmpty() ? QStringLiteral(" (no test service)") : QStringLiteral(" against ") + origin)
        << (fonts.isEmpty() ? QStringLiteral(", without the client's fonts (run scripts/fonts)")
                            : QStringLiteral(", fonts from ") + fonts)
        << "\n";
    out << qSetFieldWidth(28) << Qt::left << "" << qSetFieldWidth(18) << Qt::right << "first frame (ms)"
        << "Pss at it (MiB)" << "idle Pss (MiB)" << "idle anon (MiB)" << "peak RSS (MiB)" << qSetFieldWidth(0)
        << "\n";
    const auto row = [&](const char *name, double a, double b, double c, double anon, double d, int precision) {
        out << qSetFieldWidth(28) << Qt::left << name << qSetFieldWidth(18) << Qt::right << Qt::fixed
            << qSetRealNumberPrecision(precision) << a << b << c << anon << d << qSetFieldWidth(0) << "\n";
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    row("bare Qt Quick window", fMs, fPss, fIdle, fAnon, fRss, 1);
    row("quorvane (shell drawn)", cMs, cPss, cIdle, cAnon, cRss, 1);
    row("ratio quorvane / floor", ratio(cMs, fMs), ratio(cPss, fPss), ratio(cIdle, fIdle), ratio(cAnon, fAnon),
        ratio(cRss, fRss), 2);
    // The anonymous share is the heap: the program's own and the OpenGL
    // driver's (with a software driver its textures and layers live there).
    if (cIdle > 0)
        out << "idle anonymous share of idle Pss: quorvane " << Qt::fixed << qSetRealNumberPrecision(2)
            << cAnon / cIdle << ", floor " << (fIdle > 0 ? fAnon / fIdle : 0) << "\n";
    // The media engine is opened right after the first frame, as the start-up
    // order asks; what its libraries hold is shown apart.
    const double lateLibs = median(clientLateLibs);
    if (lateLibs > 0)
        out << "of quorvane's idle Pss, " << Qt::fixed << qSetRealNumberPrecision(1) << lateLibs << " MiB is "
            << int(median(clientLateLibCount)) << " libraries opened after its first frame (libmpv and its own); "
            << "without them the idle ratio is " << qSetRealNumberPrecision(2) << ratio(cIdle - lateLibs, fIdle)
            << "\n";
    out << "goals: first frame at most 1.5 times the floor's, idle Pss at most 1.6 times\n";
    if (rowsMissing)
        out << "\nhome poster rows: a launch painted no poster row within 30 s; rows not timed\n";
    if (!coldRow.empty() && !rowsMissing) {
        out << "\n" << qSetFieldWidth(28) << Qt::left << "home, medians" << qSetFieldWidth(18) << Qt::right
            << "first frame (ms)" << "poster row (ms)" << "ratio" << qSetFieldWidth(0) << "\n";
        const auto rowLine = [&](const char *name, double frame, double posters) {
            out << qSetFieldWidth(28) << Qt::left << name << qSetFieldWidth(18) << Qt::right << Qt::fixed
                << qSetRealNumberPrecision(1) << frame << posters << qSetRealNumberPrecision(2)
                << (frame > 0 ? posters / frame : 0) << qSetFieldWidth(0) << "\n";
        };
        rowLine("cold image cache", median(coldFrame), median(coldRow));
        rowLine("warm image cache", median(warmFrame), median(warmRow));
        out << "goal: warm poster row at most 1.5 times the first frame\n";
    }
    return 0;
}
