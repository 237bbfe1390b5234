// Frames of the player's picture with the overlay controls over it, beside
// the floor of the bare VideoView in the same window: clip-720 playing at
// 1280x720, a small spinner keeping both windows drawing every frame. The
// overlay case keeps the chrome shown with the seek row moving for the
// first half and runs a scripted scrub (the pill following a sliding
// fraction) for the second. Runs alternate; medians of frames/s and of
// libmpv's dropped video frames are printed with the ratio to the floor.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_player_frames_overlay_bench [runs] [seconds]
#include "app_fonts.h"
#include "bench_support.h"
#include "app_theme.h"
#include "mpv_library.h"
#include "mpv_player.h"
#include "qml_module.h"
#include "video_view.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Plays one clip in a window with or without the player controls on top, and compares window frame
// rates and dropped video frames. main() loads libmpv first, then calls framesRun once for each
// setting in every round and collects the successful results in separate lists for framesMedian.
// Each run builds its own scene, window and player, drives the controls from its own event loop
// and tears everything down again, so runs share the QML engine but no player state. A run that
// never shows a picture gives an empty optional, not zeros.
constexpr int kFramesWidth = 1280;
// The scene text repeats both sizes as plain numbers. They must change together, because framesRun
// resizes the window but not the root item.
constexpr int kFramesHeight = 720;

// The Loader creates the controls only when overlay is true, so the floor case does not carry
// hidden controls.
const char *const kFramesScene = R"QML(
import QtQuick
import Quorvane

Item {
    id: root
    property var player: null
    property bool overlay: false
    width: 1280
    height: 720

    VideoView {
        objectName: "framesVideo"
        anchors.fill: parent
        player: root.player
    }
    Loader {
        objectName: "framesOverlay"
        anchors.fill: parent
        active: root.overlay
        sourceComponent: PlayerControls {
            player: root.player
            title: "The Lighthouse Keeper"
            hasQuality: true
        }
    }
    // Keeps the window drawing every frame in both cases.
    Rectangle {
        width: 2
        height: 2
        color: "#101010"
        NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
    }
}
)QML";

struct FramesRun {
    double fps = 0;
    qint64 dropped = 0;
};

// Adds the drops at video output to those in the decoder. A property that cannot be read counts as
// 0, as an invalid QVariant converts to 0.
qint64 framesDropped(MpvPlayer *player)
{
    return player->playerProperty(QStringLiteral("frame-drop-count")).toLongLong()
        + player->playerProperty(QStringLiteral("decoder-frame-drop-count")).toLongLong();
}

// Once the player exists, success and timeout both reach the teardown at the end, which a new
// early return would skip.
std::optional<FramesRun> framesRun(QQmlEngine &engine, const QString &clip, bool overlay, int seconds)
{
    QQmlComponent component(&engine);
    // The data is given directly; the URL only names the scene in messages and serves as its base
    // address.
    component.setData(kFramesScene, QUrl(QStringLiteral("qrc:/player_frames_bench.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *root = qobject_cast<QQuickItem *>(object.get());
    if (!root) {
        QTextStream(stderr) << component.errorString();
        return std::nullopt;
    }
    QQuickWindow window;
    window.resize(kFramesWidth, kFramesHeight);
    window.setColor(Qt::black);
    root->setParentItem(window.contentItem());
    auto *player = new MpvPlayer(nullptr, {{QStringLiteral("ao"), QStringLiteral("null")}});
    root->setProperty("player", QVariant::fromValue<QObject *>(player));
    // Set after the player, so the controls are created with a player already in place.
    root->setProperty("overlay", overlay);
    window.show();
    auto *video = root->findChild<VideoView *>(QStringLiteral("framesVideo"));
    std::optional<FramesRun> result;
    if (video && qvbench::spinUntil([&] { return video->isRenderReady(); }, 20000)) {
        auto opening = player->open(clip, 0, true);
        // Swallows a failed open, which then shows up as a timeout in the wait for a picture. The
        // task is passed as a parameter, not captured, so it lives in the coroutine's own frame.
        [](QCoro::Task<> t) -> QCoro::Task<> {
            try {
                co_await t;
            } catch (...) {
            }
        }(std::move(opening));
        if (qvbench::spinUntil([&] { return video->hasPicture() && player->position() > 0.2; }, 20000)) {
            QObject *controls = nullptr;
            if (overlay) {
                // A missing link anywhere in this chain leaves controls null, and the loop below
                // then sends no calls.
                auto *loader = root->findChild<QObject *>(QStringLiteral("framesOverlay"));
                QObject *item = loader ? loader->property("item").value<QObject *>() : nullptr;
                controls = item ? item->property("controls").value<QObject *>() : nullptr;
            }
            int frames = 0;
            // The lambda refers to a local counter, so the connection is cut through its handle
            // before that counter goes out of scope.
            const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
            const qint64 droppedBefore = framesDropped(player);
            QElapsedTimer clock;
            clock.start();
            const qint64 total = qint64(seconds) * 1000;
            bool scrubbing = false;
            // Starting at -1000 makes the first pass call wake at once instead of after a second.
            qint64 lastWake = -1000;
            while (clock.elapsed() < total) {
                const qint64 at = clock.elapsed();
                // With 6 s in total, wake is called at about 0, 1 and 2 s, and scrubbing takes
                // over at 3 s.
                if (controls && at < total / 2 && at - lastWake >= 1000) {
                    // The chrome stays up while the seek row follows playback.
                    QMetaObject::invokeMethod(controls, "wake");
                    lastWake = at;
                } else if (controls && at >= total / 2) {
                    // The bar is pressed once; later passes only move the scrub position.
                    if (!scrubbing) {
                        QMetaObject::invokeMethod(controls, "barPressed", Q_ARG(bool, true));
                        scrubbing = true;
                    }
                    // Swings between 0.1 and 0.9, one full sweep taking about 2.5 s. At 3000 ms,
                    // sin(7.5) is about 0.94, which gives about 0.875.
                    const double fraction = 0.5 + 0.4 * std::sin(double(at) / 400.0);
                    QMetaObject::invokeMethod(controls, "scrubTo", Q_ARG(double, fraction));
                }
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            }
            // Uses the time really spent, since the last pass can overrun the planned total.
            const double elapsed = double(clock.nsecsElapsed()) / 1e9;
            QObject::disconnect(counting);
            result = FramesRun{frames / elapsed, framesDropped(player) - droppedBefore};
        }
    }
    // The scene is destroyed first, so its view and controls are gone before their player is
    // disposed of and deleted.
    object.reset();
    player->dispose();
    delete player;
    QCoreApplication::processEvents();
    return result;
}

// Takes a copy because it sorts. An even count averages the middle two as doubles, so drops of 1
// and 2 give 1.5; an empty list gives 0.
template<typename T>
double framesMedian(std::vector<T> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? double(v[mid]) : (double(v[mid - 1]) + double(v[mid])) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    // Text that is not a number converts to 0 and is raised to the minimum of 1; without an
    // argument there are 3 runs.
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    // The minimum of 2 leaves at least one second for each half of the overlay case.
    const int seconds = argc > 2 ? qMax(2, QByteArray(argv[2]).toInt()) : 6;
    auto loading = MpvLibrary::load();
    // waitFor runs an event loop until the task ends, so the application object has to exist by
    // now.
    if (!QCoro::waitFor(std::move(loading))) {
        out << "player frames bench: the player cannot load libmpv\n";
        return 1;
    }
    qv::loadAppFonts();
    qv::installAppTheme();
    QQmlEngine engine;
    qv::registerQmlModule(engine);
    const QString clip = QDir(QStringLiteral(QV_TEST_MEDIA_DIR)).filePath(QStringLiteral("clip-720.mp4"));
    std::vector<double> floorFps, overlayFps;
    std::vector<qint64> floorDrops, overlayDrops;
    for (int i = 0; i < runs; ++i) {
        // Pairing the two cases in each round spreads slow changes in machine load over both.
        const auto f = framesRun(engine, clip, false, seconds);
        const auto o = framesRun(engine, clip, true, seconds);
        if (f) {
            floorFps.push_back(f->fps);
            floorDrops.push_back(f->dropped);
        }
        if (o) {
            overlayFps.push_back(o->fps);
            overlayDrops.push_back(o->dropped);
        }
        // A failed run prints -1 dropped, which tells it apart from a run that dropped nothing.
        out << QStringLiteral("  run %1: floor %2 frames/s (%3 dropped), overlay %4 frames/s (%5 dropped)\n")
                   .arg(i + 1)
                   .arg(f ? f->fps : 0, 0, 'f', 1).arg(f ? f->dropped : -1)
                   .arg(o ? o->fps : 0, 0, 'f', 1).arg(o ? o->dropped : -1);
        out.flush();
    }
    const double f = framesMedian(floorFps);
    const double o = framesMedian(overlayFps);
    out << QStringLiteral("clip-720 at %1x%2, %3 s per run, medians of %4 runs:\n")
               .arg(kFramesWidth).arg(kFramesHeight).arg(seconds).arg(runs);
    out << QStringLiteral("  floor (bare VideoView):         %1 frames/s, %2 video frames dropped\n")
               .arg(f, 0, 'f', 1).arg(framesMedian(floorDrops), 0, 'f', 1);
    out << QStringLiteral("  overlay (chrome, seek row, scrub): %1 frames/s, %2 video frames dropped\n")
               .arg(o, 0, 'f', 1).arg(framesMedian(overlayDrops), 0, 'f', 1);
    out << QStringLiteral("  ratio: %1 (target at least 0.9, and at least 60 frames/s)\n").arg(f > 0 ? o / f : 0, 0, 'f', 2);
    out.flush();
    // Fails only when one side has no successful run at all; the ratio does not affect the status.
    return floorFps.empty() || overlayFps.empty() ? 1 : 0;
}
