// Frame pacing of the Downloads screen holding 600 finished downloads (30
// series of 20 episodes, every series open) while two more files download
// from the test service at a rate that moves each of their rows one percent
// about every 100 ms, scrolled at 600 px/s, beside the floor: a ListView of
// plain rectangles with the same row heights, scrolled the same way in the
// same run. Prints median and 10th-percentile frames per second, the ratio
// to the floor (target >= 0.9), and the longest stall of the UI thread
// outside the frames' own synchronising and rendering, the screen's 900 ms
// poll ticks and the transfers' progress included (target < 16 ms), as the
// thread's own CPU time and as wall time beside the floor's (the wall time
// also holds what else the machine ran).
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_downloads_screen_bench
#include "app_fonts.h"
#include "app_storage.h"
#include "app_theme.h"
#include "bench_support.h"
#include "desktop_download_engine.h"
#include "download_location.h"
#include "download_manager.h"
#include "download_queue.h"
#include "download_routes.h"
#include "downloads_screen_state.h"
#include "qml_module.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

constexpr double kDownloadsBenchSpeed = 600; // pixels per second
constexpr qint64 kDownloadsBenchScrollMs = 12000;
constexpr int kDownloadsBenchSeries = 30;
constexpr int kDownloadsBenchEpisodes = 20;
constexpr int kDownloadsBenchLive = 6; // moving films, two at a time
constexpr qint64 kDownloadsBenchLiveBytes = 16LL << 20;

struct DownloadsBenchRun {
    qvbench::FramePacing pacing;
    double longestStallMs = 0; // UI thread, frames' own work left out
    double p99StallMs = 0;
    int stallsOver16 = 0;
    double longestGapMs = 0;   // UI thread, everything included
    double longestBusyMs = 0;  // the UI thread's own CPU time in a stall
};

// The UI thread's CPU time so far: what it worked, without the time the
// system gave its cores to other threads.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The stalls of the UI thread: the gaps between turns of a zero timer,
// without the time the window spent synchronising, rendering and swapping
// in them (the basic render loop does that on this thread). Each stall is
// taken twice: as wall time, and as the thread's own CPU time in it (a
// stall of the screen's work; the wall time also holds whatever else the
// machine ran, which the floor's figure shows).
class DownloadsBenchStalls {
public:
    explicit DownloadsBenchStalls(QQuickWindow &window)
    {
        m_clock.start();
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &m_timer, [this] {
            m_frameStart = m_clock.nsecsElapsed();
            m_frameCpuStart = threadCpuNs();
        }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &m_timer, [this] {
            if (m_frameStart >= 0) {
                m_frameNs += m_clock.nsecsElapsed() - m_frameStart;
                m_frameCpuNs += threadCpuNs() - m_frameCpuStart;
            }
            m_frameStart = -1;
        }, Qt::DirectConnection);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (m_last >= 0) {
                const double gap = double(now - m_last) / 1e6;
                longestGapMs = std::max(longestGapMs, gap);
                stalls.push_back(gap - double(m_frameNs - m_frameAtLast) / 1e6);
                longestStallMs = std::max(longestStallMs, stalls.back());
                const double busy = double((cpu - m_cpuLast) - (m_frameCpuNs - m_frameCpuAtLast)) / 1e6;
                longestBusyMs = std::max(longestBusyMs, busy);
            }
            m_last = now;
            m_cpuLast = cpu;
            m_frameAtLast = m_frameNs;
            m_frameCpuAtLast = m_frameCpuNs;
        });
        m_timer.start(0);
    }

    double longestStallMs = 0;
    double longestGapMs = 0;
    double longestBusyMs = 0;
    std::vector<double> stalls;

    double stallAt(double q) const
    {
        std::vector<double> sorted = stalls;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_frameStart = -1;
    qint64 m_frameNs = 0;
    qint64 m_frameAtLast = 0;
    qint64 m_cpuLast = 0;
    qint64 m_frameCpuStart = 0;
    qint64 m_frameCpuNs = 0;
    qint64 m_frameCpuAtLast = 0;
};

// Shows `qml` (a ListView named "downloadsList" inside), lets it settle,
// then scrolls it at a fixed speed and records frames and stalls.
DownloadsBenchRun downloadsBenchScroll(QQmlEngine &engine, const QByteArray &qml,
                                       const std::function<void(QQuickItem *)> &prepare = {},
                                       const std::function<void(QQuickItem *)> &whileScrolling = {})
{
    qvbench::ShownQml shown =
        qvbench::showQml(engine, qml, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_downloads.qml")), 900, 1000);
    if (!shown.root)
        return {};
    QQuickItem *root = shown.root;
    QQuickWindow &window = *shown.window;
    QQuickItem *list = nullptr;
    qvbench::spinUntil([&] {
        list = qvbench::findItem(root, QStringLiteral("downloadsList"));
        return list && list->isVisible() && list->property("count").toInt() > 0;
    }, 20000);
    if (prepare)
        prepare(root);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!list) {
        std::fprintf(stderr, "no list\n");
        return {};
    }
    DownloadsBenchRun out;
    {
        qvbench::FrameIntervals frames(window);
        DownloadsBenchStalls stalls(window);
        QElapsedTimer run;
        run.start();
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, list, [&] {
            const double end = list->property("contentHeight").toDouble() - list->height();
            list->setProperty("contentY", std::min(end, run.elapsed() * kDownloadsBenchSpeed / 1000.0) - 20);
            if (whileScrolling)
                whileScrolling(list);
            window.update();
        }, Qt::DirectConnection);
        window.update();
        while (run.elapsed() < kDownloadsBenchScrollMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        out.pacing = qvbench::framePacing(frames.intervals);
        out.longestStallMs = stalls.longestStallMs;
        out.p99StallMs = stalls.stallAt(0.99);
        out.stallsOver16 = int(std::count_if(stalls.stalls.begin(), stalls.stalls.end(), [](double ms) { return ms > 16; }));
        out.longestGapMs = stalls.longestGapMs;
        out.longestBusyMs = stalls.longestBusyMs;
    }
    QObject::disconnect(&window, &QQuickWindow::beforeSynchronizing, list, nullptr);
    return out;
}

void downloadsBenchPrint(const char *name, const DownloadsBenchRun &r)
{
    std::printf("%-10s frames %5d  median %6.1f fps  p10 %6.1f fps  over 33 ms %d  stalls: longest %.1f ms, "
                "p99 %.1f ms, %d over 16 ms (longest gap with frames %.1f ms); the thread's own work in a stall: "
                "longest %.1f ms\n",
                name, r.pacing.frames, r.pacing.medianFps, r.pacing.p10Fps, r.pacing.over33, r.longestStallMs,
                r.p99StallMs, r.stallsOver16, r.longestGapMs, r.longestBusyMs);
}

// 600 finished episodes as the engine and the metadata store keep them.
void downloadsBenchStore(const QString &folder)
{
    QJsonArray tasks;
    QJsonObject meta;
    int n = 0;
    for (int s = 0; s < kDownloadsBenchSeries; ++s) {
        for (int e = 1; e <= kDownloadsBenchEpisodes; ++e, ++n) {
            const QString id = QStringLiteral("dt_%1_%2").arg(n + 1).arg(n);
            const QString name = QStringLiteral("Series.%1.S01E%2.1080p.mkv").arg(s + 1).arg(e, 2, 10, QLatin1Char('0'));
            tasks.append(QJsonObject{{"id", id}, {"url", "http://127.0.0.1:9/x"}, {"dir", folder}, {"name", name},
                                     {"status", 3}, {"progress", 100}, {"t", double(1000 + n)}});
            qv::DownloadMeta m;
            m.contentId = 5000 + s;
            m.title = QStringLiteral("Bench Series %1").arg(s + 1);
            m.series = true;
            m.seasonLabel = QStringLiteral("Season 1");
            m.episodeLabel = QStringLiteral("S01E%1").arg(e, 2, 10, QLatin1Char('0'));
            m.bytes = (700LL + n) << 20;
            meta.insert(id, m.toJson());
        }
    }
    std::optional<qv::Prefs> prefs = qv::AppStorage::prefs();
    if (!prefs)
        return;
    prefs->setValue(QString::fromLatin1(qv::DownloadLocation::kMigratedKey), true);
    prefs->setValue(QString::fromLatin1(qv::DesktopDownloadEngine::kKey),
                    QString::fromUtf8(QJsonDocument(tasks).toJson(QJsonDocument::Compact)));
    prefs->sync();
    qv::writeStoredObject(QString::fromLatin1(qv::DownloadMetaStore::kKey), meta);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    if (!qv::AppStorage::prefs()) {
        std::fprintf(stderr, "no preferences store\n");
        return 1;
    }

    qvtest::TestService service;
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    const QString root = home.path() + QStringLiteral("/Downloads/Quorvane");
    QDir().mkpath(root);
    qv::AppStorage::prefs()->setValue(QString::fromLatin1(qv::DownloadLocation::kRootKey), root);
    downloadsBenchStore(root);

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    // The moving films: a percent about every 100 ms, two lanes at a time.
    for (int m = 1; m <= kDownloadsBenchLive; ++m) {
        qvtest::setDownloadRate(service, QStringLiteral("7:%1").arg(m), kDownloadsBenchLiveBytes / 10);
        qv::DownloadRequest r;
        r.channelId = 7;
        r.messageId = m;
        r.fileName = QStringLiteral("Moving.Film.%1.mkv").arg(m);
        r.expectedBytes = kDownloadsBenchLiveBytes;
        r.contentId = 100 + m;
        r.title = QStringLiteral("Moving Film %1").arg(m);
        auto starting = qv::DownloadManager::start(r);
        QCoro::waitFor(std::move(starting));
    }

    // The screen first, every series opened, so that its row heights give the floor's.
    QHash<QString, double> heightOf;
    QStringList kinds;
    qv::DownloadsScreenState *state = nullptr;
    const DownloadsBenchRun screen = downloadsBenchScroll(
        engine, R"(
import QtQuick
import Quorvane
DownloadsScreen {}
)",
        [&](QQuickItem *root) {
            state = root->findChild<qv::DownloadsScreenState *>();
            if (!state)
                return;
            for (const qv::DownloadGroup &g : state->groups()) {
                if (g.tasks.size() > 1 && !state->isExpanded(g))
                    state->toggleFold(qv::DownloadsScreenState::groupKey(g));
            }
        },
        [&](QQuickItem *list) {
            for (QQuickItem *slot : list->property("contentItem").value<QQuickItem *>()->childItems()) {
                const QString kind = slot->property("kind").toString();
                if (!kind.isEmpty() && slot->height() > 0)
                    heightOf[kind] = std::max(heightOf.value(kind), slot->height());
            }
            if (state && kinds.size() != state->rowsModel()->count()) {
                kinds.clear();
                for (const auto &e : state->rowsModel()->entries())
                    kinds << e.kind;
            }
        });
    QVariantList heights;
    for (const QString &k : std::as_const(kinds))
        heights << heightOf.value(k, 60.0);
    engine.rootContext()->setContextProperty(QStringLiteral("benchHeights"), heights);
    const DownloadsBenchRun floor = downloadsBenchScroll(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    ListView {
        objectName: "downloadsList"
        anchors.fill: parent
        leftMargin: 16; rightMargin: 16; topMargin: 20; bottomMargin: 120
        model: benchHeights
        delegate: Item {
            required property var modelData
            width: ListView.view.width - 32
            height: modelData
            Rectangle { anchors.fill: parent; anchors.topMargin: 8; radius: 16; color: AppColors.surface }
        }
    }
}
)");
    int moving = 0;
    for (const qv::DownloadRecord &r : qv::DesktopDownloadEngine::instance().records())
        moving += r.fileName && r.fileName->startsWith(QStringLiteral("Moving.")) ? 1 : 0;
    downloadsBenchPrint("floor", floor);
    downloadsBenchPrint("downloads", screen);
    std::printf("rows %d (600 episodes in 30 open series, %d moving films handed to the engine)\n",
                int(kinds.size()), moving);
    std::printf("downloads / floor median fps: %.3f (target >= 0.9)\n",
                floor.pacing.medianFps > 0 ? screen.pacing.medianFps / floor.pacing.medianFps : 0.0);
    std::printf("longest UI-thread stall of the screen, poll ticks included: %.1f ms of the thread's own work "
                "(target < 16 ms); %.1f ms of wall time, beside the floor's %.1f ms\n",
                screen.longestBusyMs, screen.longestStallMs, floor.longestStallMs);
    return 0;
}
