// Frame pacing of the floating player's controls over playing video, under
// Xvfb with OpenGL. Floor: clip-720 in a bare VideoView with one small item
// animating all the time. Case: the same with the floating controls laid
// over it and hovered. Prints frames/s, the 95th-percentile frame interval,
// the video frames libmpv dropped, and case / floor.
// Run: bench_player_frames_bench (DISPLAY set, LIBGL_ALWAYS_SOFTWARE=1).
#include "mpv_player.h"
#include "qml_module.h"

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
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct PlayerFramesFigures {
    double fps = 0;
    double p95Ms = 0;
    qint64 dropped = 0;
};

bool playerFramesSpin(const std::function<bool()> &done, int capMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > capMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

PlayerFramesFigures playerFramesMeasure(QQmlEngine &engine, const QByteArray &qml, bool hover)
{
    PlayerFramesFigures out;
    auto player = std::make_unique<MpvPlayer>(nullptr, QVariantMap{{QStringLiteral("ao"), QStringLiteral("null")},
                                                                       {QStringLiteral("loop-file"), QStringLiteral("inf")}});
    engine.rootContext()->setContextProperty(QStringLiteral("benchPlayer"), player.get());
    QQuickWindow window;
    window.resize(480, 270);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return out;
    }
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(480, 270));
    window.show();
    QQuickItem *video = root->findChild<QQuickItem *>(QStringLiteral("benchVideo"));
    if (!video || !playerFramesSpin([&] { return video->property("renderReady").toBool(); }, 10000))
        return out;
    auto opening = player->open(QDir(QStringLiteral(QV_TEST_MEDIA_DIR)).filePath(QStringLiteral("clip-720.mp4")));
    Q_UNUSED(opening);
    if (!playerFramesSpin([&] { return player->position() > 1.0; }, 15000))
        return out;
    if (hover) {
        const QPointF at(120, 190);
        QMouseEvent move(QEvent::MouseMove, at, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&window, &move);
        playerFramesSpin([] { return false; }, 400);
        QQuickItem *controls = root->findChild<QQuickItem *>(QStringLiteral("pipControls"));
        std::printf("controls hovered: %s\n", controls && controls->property("hovered").toBool() ? "yes" : "no");
    }
    const QVariant droppedBefore = player->playerProperty(QStringLiteral("frame-drop-count"));
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { stamps.push_back(clock.nsecsElapsed()); },
                     Qt::DirectConnection);
    playerFramesSpin([] { return false; }, 5000);
    QObject::disconnect(&window, &QQuickWindow::frameSwapped, nullptr, nullptr);
    out.dropped = player->playerProperty(QStringLiteral("frame-drop-count")).toLongLong() - droppedBefore.toLongLong();
    if (stamps.size() > 2) {
        std::vector<double> intervals;
        for (size_t i = 1; i < stamps.size(); ++i)
            intervals.push_back(double(stamps[i] - stamps[i - 1]) / 1e6);
        out.fps = double(stamps.size() - 1) * 1e9 / double(stamps.back() - stamps.front());
        std::sort(intervals.begin(), intervals.end());
        out.p95Ms = intervals[size_t(double(intervals.size() - 1) * 0.95)];
    }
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
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QQmlEngine engine;
    qv::registerQmlModule(engine);

    const PlayerFramesFigures floor = playerFramesMeasure(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: "black"
    VideoView { objectName: "benchVideo"; anchors.fill: parent; player: benchPlayer }
    Rectangle { x: 10; y: 10; width: 12; height: 12; color: "white"
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }
})", false);
    const PlayerFramesFigures hovered = playerFramesMeasure(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: "black"
    VideoView { objectName: "benchVideo"; anchors.fill: parent; player: benchPlayer }
    Rectangle { x: 10; y: 10; width: 12; height: 12; color: "white"
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } }
    PipControls { anchors.fill: parent; player: benchPlayer; label: "S01E05" }
})", true);
    playerFramesPrint("floor", floor);
    playerFramesPrint("pip", hovered);
    std::printf("pip / floor frames/s: %.3f (target >= 0.9 and >= 60 frames/s)\n",
                floor.fps > 0 ? hovered.fps / floor.fps : 0.0);
    return 0;
}
