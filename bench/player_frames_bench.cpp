// Frame pacing over playing video, under Xvfb with OpenGL. Floor: clip-720
// in a bare VideoView with one small item animating all the time, in the
// window size of each case. Cases: the floating controls laid over it and
// hovered (480x270); the episode browser open over it at 1280x720 with its
// grid scrolling up and down at a fixed speed, its cards filled from the
// test service's guide of series 201. Prints frames/s, the 95th-percentile
// frame interval, the video frames libmpv dropped, and case / floor.
// Run: bench_player_frames_bench (DISPLAY set, LIBGL_ALWAYS_SOFTWARE=1).
#include "app_fonts.h"
#include "bench_support.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "desktop_shell.h"
#include "episode_browser_state.h"
#include "mpv_player.h"
#include "qml_module.h"
#include "test_service.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Each measurement builds a scene from QML text, plays a looping clip in it and turns the window's
// swap times over five seconds into figures. main() calls playerFramesMeasure four times on one
// engine, in pairs: the bare scene, then the same scene with something laid over it at the same
// window size. Each call publishes its own player as the context property benchPlayer, the name
// the scene text refers to. A PlayerFramesCase carries what differs between cases. A measurement
// that gives up early returns zeros, which main() still prints.
struct PlayerFramesFigures {
    double fps = 0;
    double p95Ms = 0;
    // Growth of libmpv's counter during the measured stretch, so drops while the scene was
    // starting are left out.
    qint64 dropped = 0;
};

// What a case does besides the picture: ready() says when its scene is
// settled (checked once the video plays), tick(ms) runs between frames while
// measuring.
struct PlayerFramesCase {
    QSize size{480, 270};
    bool hover = false;
    // Both functions may be left empty. playerFramesMeasure tests them before use, because calling
    // an empty std::function throws.
    std::function<bool(QQuickItem *root)> ready;
    std::function<void(QQuickItem *root, qint64 ms)> tick;
};

// Goes through fixed stages: renderer ready, clip playing, scene settled, pointer placed, then
// measuring. A wait that times out in the first three ends the call with zero figures.
PlayerFramesFigures playerFramesMeasure(QQmlEngine &engine, const QByteArray &qml, const PlayerFramesCase &run)
{
    PlayerFramesFigures out;
    const bool hover = run.hover;
    // The null audio output needs no sound device, and endless looping keeps the picture moving
    // however long the stages take.
    auto player = std::make_unique<MpvPlayer>(nullptr, QVariantMap{{QStringLiteral("ao"), QStringLiteral("null")},
                                                                       {QStringLiteral("loop-file"), QStringLiteral("inf")}});
    // Must come before component.create(), since the scene's bindings look up benchPlayer while it
    // is being created.
    engine.rootContext()->setContextProperty(QStringLiteral("benchPlayer"), player.get());
    QQuickWindow window;
    window.resize(run.size);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return out;
    }
    // This sets only the visual parent; the unique_ptr still owns the item.
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(run.size));
    window.show();
    QQuickItem *video = root->findChild<QQuickItem *>(QStringLiteral("benchVideo"));
    if (!video || !qvbench::spinUntil([&] { return video->property("renderReady").toBool(); }, 10000))
        return out;
    // The result is held but not awaited; the wait on position() below shows whether the file
    // opened.
    auto opening = player->open(QDir(QStringLiteral(QV_TEST_MEDIA_DIR)).filePath(QStringLiteral("clip-720.mp4")));
    Q_UNUSED(opening);
    if (!qvbench::spinUntil([&] { return player->position() > 1.0; }, 15000))
        return out;
    if (run.ready && !qvbench::spinUntil([&] { return run.ready(root.get()); }, 20000)) {
        std::fprintf(stderr, "the scene did not settle\n");
        return out;
    }
    if (hover) {
        // The point lies inside the 480x270 window of the hover case. The event goes straight to
        // the window, so no real pointer has to move.
        const QPointF at(120, 190);
        QMouseEvent move(QEvent::MouseMove, at, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&window, &move);
        // The condition is never true, so this just runs the event loop for 400 ms and lets the
        // hover take effect.
        qvbench::spinUntil([] { return false; }, 400);
        QQuickItem *controls = root->findChild<QQuickItem *>(QStringLiteral("pipControls"));
        // A missing pipControls item also prints "no". The measurement goes on either way, so this
        // line tells what the figures stand for.
        std::printf("controls hovered: %s\n", controls && controls->property("hovered").toBool() ? "yes" : "no");
    }
    const QVariant droppedBefore = player->playerProperty(QStringLiteral("frame-drop-count"));
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    // A direct connection takes the stamp in the thread that emits the signal, at the swap itself,
    // not when the main thread next handles events. The vector is read only after the disconnect.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { stamps.push_back(clock.nsecsElapsed()); },
                     Qt::DirectConnection);
    QElapsedTimer ticking;
    ticking.start();
    // The condition serves as a hook: it calls tick at each check and returns false, so the full
    // 5000 ms pass. tick is not tied to frames and should work from the elapsed time, not from a
    // count of calls.
    qvbench::spinUntil([&] {
        if (run.tick)
            run.tick(root.get(), ticking.elapsed());
        return false;
    }, 5000);
    QObject::disconnect(&window, &QQuickWindow::frameSwapped, nullptr, nullptr);
    out.dropped = player->playerProperty(QStringLiteral("frame-drop-count")).toLongLong() - droppedBefore.toLongLong();
    // At least two intervals are needed. 301 stamps spanning 5 s make 300 intervals, and 300 * 1e9
    // / 5e9 gives 60 frames/s.
    if (stamps.size() > 2) {
        std::vector<double> intervals;
        for (size_t i = 1; i < stamps.size(); ++i)
            intervals.push_back(double(stamps[i] - stamps[i - 1]) / 1e6);
        out.fps = double(stamps.size() - 1) * 1e9 / double(stamps.back() - stamps.front());
        std::sort(intervals.begin(), intervals.end());
        // The index is rounded down and stays within the sorted list: for 300 intervals, 299 *
        // 0.95 = 284.05 picks index 284.
        out.p95Ms = intervals[size_t(double(intervals.size() - 1) * 0.95)];
    }
    // The scene, with the view that draws from the player, goes before the player is disposed of.
    root.reset();
    player->dispose();
    return out;
}

void playerFramesPrint(const char *name, const PlayerFramesFigures &f)
{
    std::printf("%-6s %6.1f frames/s  p95 %6.2f ms  dropped video frames %lld\n", name, f.fps, f.p95Ms,
                static_cast<long long>(f.dropped));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt Quick needs the graphics API chosen before the first window is created.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    qvtest::TestService service;
    if (!service.start()) {
        std::fprintf(stderr, "the test service did not start\n");
        return 1;
    }
    qputenv("QUORVANE_GUIDE", service.origin().toUtf8());
    qputenv("QUORVANE_TVMAZE", service.origin().toUtf8());
    qv::loadAppFonts();
    qv::installAppTheme();
    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);

    // The picture with the small item that keeps every frame drawn, and
    // what a case lays over it.
    const auto sceneWith = [](const QByteArray &over) {
        // The extra text lands before the outer Rectangle's closing brace, so it becomes the last
        // child and is stacked above the video. Empty text gives the floor scene.
        return QByteArray(R"(
import QtQuick
import Quorvane
Rectangle {
    color: "black"
    VideoView { objectName: "benchVideo"; anchors.fill: parent; player: benchPlayer }
    Rectangle { x: 10; y: 10; width: 12; height: 12; color: "white"
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }
)") + over + "\n}\n";
    };
    const QByteArray floorScene = sceneWith({});
    const PlayerFramesFigures floor = playerFramesMeasure(engine, floorScene, {});
    PlayerFramesCase pipCase;
    pipCase.hover = true;
    const PlayerFramesFigures hovered = playerFramesMeasure(
        engine, sceneWith(R"(PipControls { anchors.fill: parent; player: benchPlayer; label: "S01E05" })"), pipCase);

    // The browser over the player at 1280x720 (the wide layout, three
    // columns): one season of 24 episodes whose labels take the guide's three
    // season-1 entries in turn, so every card has a still, a title and a plot.
    qv::DesktopShell::instance().setWindowWidth(1280);
    PlayerFramesCase wideFloorCase;
    wideFloorCase.size = QSize(1280, 720);
    // This size has about seven times the pixels of 480x270 (921600 against 129600), so the
    // browser needs a floor of its own.
    const PlayerFramesFigures wideFloor = playerFramesMeasure(engine, floorScene, wideFloorCase);

    qv::SeasonVariant season;
    season.key = QStringLiteral("s1");
    season.label = QStringLiteral("Season 1 English Hindi");
    season.season = 1;
    qv::EpisodeBrowserArgs args;
    args.title = QStringLiteral("The Quiet Orchard");
    args.catalogue.seasons = {season};
    args.contentId = 201;
    args.initialSeasonKey = QStringLiteral("s1");
    args.playingSeasonKey = QStringLiteral("s1");
    args.playingIndex = 0;
    // The key is ignored because there is only one season. The lambda captures nothing, so the
    // coroutine does not depend on the lambda object staying alive.
    args.loadSeason = [](QString) -> QCoro::Task<QList<qv::StreamEpisode>> {
        QList<qv::StreamEpisode> list;
        for (int i = 0; i < 24; ++i) {
            qv::StreamEpisode e;
            e.channelId = 9001;
            e.messageId = 30000 + i;
            e.sizeBytes = 350000000 + i;
            // The number repeats 1, 2, 3: i = 4 gives 4 % 3 + 1 = 2, so the name has S01E02 and
            // the label is S1 E2. The message ids stay distinct.
            e.name = QStringLiteral("The.Quiet.Orchard.S01E%1.720p.mp4").arg(i % 3 + 1, 2, 10, QLatin1Char('0'));
            e.label = QStringLiteral("S1 E%1").arg(i % 3 + 1);
            list.append(e);
        }
        co_return list;
    };
    auto browserState = std::make_unique<qv::EpisodeBrowserState>(std::move(args));
    engine.rootContext()->setContextProperty(QStringLiteral("benchBrowser"), browserState.get());
    browserState->begin();
    // Scrolls the grid down and back at 600 pixels a second.
    constexpr double kBrowserScrollPixelsPerSecond = 600;
    // -1 means the cards have not been seen yet; the first successful check replaces it with the
    // time.
    qint64 stillsSeenAt = -1;
    QElapsedTimer settling;
    settling.start();
    PlayerFramesCase browserCase;
    browserCase.size = QSize(1280, 720);
    browserCase.ready = [&](QQuickItem *root) {
        auto *grid = root->findChild<QQuickItem *>(QStringLiteral("episodeGrid"));
        // Three entries are awaited because the episode labels refer to three guide entries.
        if (!grid || browserState->paneState() != u"cards" || browserState->meta().size() < 3)
            return false;
        // Lets the first row's stills arrive and fade in.
        if (stillsSeenAt < 0)
            stillsSeenAt = settling.elapsed();
        // If the cards are first seen at 4200 ms, the scene counts as settled once the clock
        // passes 5700 ms.
        return settling.elapsed() - stillsSeenAt > 1500;
    };
    browserCase.tick = [&](QQuickItem *root, qint64 ms) {
        auto *grid = root->findChild<QQuickItem *>(QStringLiteral("episodeGrid"));
        if (!grid)
            return;
        const double top = grid->property("topMargin").toDouble();
        // The whole scroll range, margins included: contentY runs from -top to -top + extent.
        const double extent = grid->property("contentHeight").toDouble() + top
            + grid->property("bottomMargin").toDouble() - grid->height();
        // With nothing to scroll, the fmod below would divide by zero or work on a negative range.
        if (extent <= 0)
            return;
        // The position goes down and back in a triangle. With an extent of 900, 1 s gives 600; 2 s
        // gives 1200, folded back to 1800 - 1200 = 600; 3 s is at the top again.
        const double travelled = std::fmod(double(ms) / 1000.0 * kBrowserScrollPixelsPerSecond, 2 * extent);
        grid->setProperty("contentY", -top + (travelled <= extent ? travelled : 2 * extent - travelled));
    };
    const PlayerFramesFigures browser = playerFramesMeasure(
        engine, sceneWith(R"(EpisodeBrowser { anchors.fill: parent; browserState: benchBrowser })"), browserCase);

    // The load stays at zeros if the file cannot be opened, and a partial read is set back to
    // zeros.
    double load[3] = {0, 0, 0};
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(f);
    }
    playerFramesPrint("floor", floor);
    playerFramesPrint("pip", hovered);
    // A floor without frames prints a ratio of 0 instead of dividing by zero.
    std::printf("pip / floor frames/s: %.3f (target >= 0.9 and >= 60 frames/s)\n",
                floor.fps > 0 ? hovered.fps / floor.fps : 0.0);
    playerFramesPrint("floor-720", wideFloor);
    playerFramesPrint("browser", browser);
    std::printf("browser / floor-720 frames/s: %.3f (target >= 0.9 and >= 60 frames/s)\n",
                wideFloor.fps > 0 ? browser.fps / wideFloor.fps : 0.0);
    std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    // The targets are only printed; missing them does not change the exit status.
    return 0;
}
