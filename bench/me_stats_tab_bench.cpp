// Frame pacing of the Me screen's Stats tab at its fullest (40 actor faces
// loading through the image cache, every milestone ring of 14 shown), scrolled
// top to bottom at a fixed speed, beside the floor: plain rectangles of the
// same heights scrolled the same way in the same run. Prints median and
// 10th-percentile frames per second, frames over 33 ms, the ratio to the
// floor, and the decoded face bytes beside their bound (cells built x (cell
// width x ratio)^2 x 4).
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_me_stats_tab_bench
#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "auth_service.h"
#include "bench_support.h"
#include "me_routes.h"
#include "me_screen_state.h"
#include "qml_module.h"
#include "stats_tab_state.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <QCoro/QCoroTask>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The position is worked out from elapsed time, not from a frame count, so a late frame jumps
// further instead of lengthening the run: 16 ms moves the page 24 px, 33 ms moves it 49.5 px.
constexpr double kStatsBenchSpeed = 1500; // pixels per second

// Shows `qml` (a Flickable named "benchFlick" in it), lets `prepare` run,
// then scrolls it top to bottom and records the frame intervals.
qvbench::FramePacing statsBenchScroll(QQmlEngine &engine, const QByteArray &qml,
                                      const std::function<void(QQuickItem *)> &prepare)
{
    qvbench::ShownQml shown =
        qvbench::showQml(engine, qml, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_me_stats.qml")), 760, 900);
    if (!shown.root)
        return {};
    // Preparation comes before the recorder is made and before contentHeight is read, so loading
    // frames stay out of the figures and the scroll covers the final height.
    if (prepare)
        prepare(shown.root);
    QQuickItem *flick = qvbench::findItem(shown.root, QStringLiteral("benchFlick"));
    if (!flick)
        return {};
    QQuickWindow &window = *shown.window;
    qvbench::FrameIntervals frames(window);
    const double end = flick->property("contentHeight").toDouble() - flick->height();
    QElapsedTimer run;
    run.start();
    // beforeSynchronizing fires just before the scene graph copies item state, so the position set
    // here is the one the coming frame shows. The direct connection runs the handler on the
    // emitting thread, which may touch the item because main selects the basic render loop. Each
    // frame requests the next until the end is reached.
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, flick, [&] {
        const double y = std::min(end, run.elapsed() * kStatsBenchSpeed / 1000.0);
        flick->setProperty("contentY", y);
        if (y < end)
            window.update();
    }, Qt::DirectConnection);
    window.update();
    // The extra 300 px amount to 200 ms after arrival: with an end of 3000 the bottom is reached
    // at 2000 ms and the loop leaves at 2200 ms.
    while (run.elapsed() * kStatsBenchSpeed / 1000.0 < end + 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return qvbench::framePacing(frames.intervals);
}

void statsBenchPrint(const char *name, const qvbench::FramePacing &p)
{
    std::printf("%-8s frames %5d  median %6.1f fps  p10 %6.1f fps  over 33 ms %d\n", name, p.frames, p.medianFps,
                p.p10Fps, p.over33);
}

} // namespace

// The tab is measured before the floor because the floor's blocks take their heights from the
// tab's laid-out cards. The exit status reports only whether the test service started and sign-in
// succeeded; a slow result still returns 0.
int main(int argc, char **argv)
{
    // Both the render loop and the graphics API have to be chosen before the first Qt Quick window
    // exists. The basic loop renders on the GUI thread, which the scroll handler relies on.
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    QStandardPaths::setTestModeEnabled(true);

    qvtest::TestService service;
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qputenv("QUORVANE_CDN", service.origin().toUtf8());
    qvtest::setMeStatsShape(service, qvtest::MeStatsShape::actors40);
    qvtest::setMilestonesShape(service, qvtest::MilestonesShape::fourteen);

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    auto signIn = qv::AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password"));
    // Completion is judged by polling signedIn() for up to ten seconds, not by the value signIn
    // returned.
    if (!qvbench::spinUntil([] { return qv::AuthService::instance().signedIn(); }, 10000)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    qv::MeScreenState screen;
    // The name must be on the root context before the QML below is created, since its screenState
    // binding looks it up there.
    engine.rootContext()->setContextProperty(QStringLiteral("benchScreen"), &screen);

    QVariantList heights;
    int faces = 0;
    double cellWidth = 0;
    const qvbench::FramePacing tab = statsBenchScroll(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    Flickable {
        id: flick
        objectName: "benchFlick"
        anchors.fill: parent
        contentHeight: tab.height + 48
        MeStatsTab {
            id: tab
            objectName: "benchTab"
            x: 20; y: 24; width: 720
            screenState: benchScreen
            viewport: flick // as the Me screen gives it its scroller
        }
    }
})",
                                                      [&](QQuickItem *root) {
        QQuickItem *tabItem = qvbench::findItem(root, QStringLiteral("benchTab"));
        auto *state = tabItem ? tabItem->property("tabState").value<qv::StatsTabState *>() : nullptr;
        if (!state || !qvbench::spinUntil([&] { return state->hasStats() && state->milestonesLoaded(); }, 10000)) {
            std::fprintf(stderr, "the stats did not load\n");
            return;
        }
        // Every ring and every face.
        state->pressRingsButton();
        state->toggleCast();
        state->toggleDirectors();
        // This fixed three-second wait keeps events running so that opened sections can lay out
        // and faces can load before heights and cells are read.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The floor's blocks: the tab's cards (its column's children) as they stand.
        QQuickItem *column = nullptr;
        // The column is recognised only by being visible and having more than three children; if
        // several items qualify, the last wins. A change to the tab's structure can therefore
        // change what the floor copies.
        for (QQuickItem *child : tabItem->childItems())
            if (child->isVisible() && child->childItems().size() > 3)
                column = child;
        if (column)
            for (QQuickItem *card : column->childItems())
                if (card->isVisible() && card->height() > 0)
                    heights << card->height();
        // A std::function lets the lambda call itself. It walks visual children, counting the
        // cells that exist at this moment and keeping the widest width for the bound.
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName() == u"statPersonCell") {
                faces += 1;
                cellWidth = std::max(cellWidth, item->width());
            }
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(root);
    });
    // Read after the tab's scroll, so faces decoded on the way down count, and before the floor's
    // run.
    const qint64 decoded = qv::AppImageCache::decodedImages()->usedBytes();
    // Each height becomes one rectangle: 200 and 300 give a column of 520 with its 20 px gap, and
    // a contentHeight of 568.
    engine.rootContext()->setContextProperty(QStringLiteral("benchHeights"), heights);
    const qvbench::FramePacing floor = statsBenchScroll(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    Flickable {
        objectName: "benchFlick"
        anchors.fill: parent
        contentHeight: column.height + 48
        Column {
            id: column
            x: 20; y: 24; width: 720
            spacing: 20
            Repeater {
                model: benchHeights
                Rectangle { width: 720; height: modelData; radius: 18; color: AppColors.surface }
            }
        }
    }
})",
                                                        {});
    statsBenchPrint("floor", floor);
    statsBenchPrint("stats", tab);
    const double ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    // The side is rounded to whole device pixels before squaring: 10 cells 96.4 wide at ratio 1.5
    // give 145 px, 84100 bytes each and 841000 in all.
    const qint64 bound = qint64(faces * std::pow(std::round(cellWidth * ratio), 2) * 4);
    std::printf("cards %d  face cells built %d (width %.1f)\n", int(heights.size()), faces, cellWidth);
    // The targets are only printed, not checked. A tab at 57 fps against a floor of 60 shows
    // 0.950, which meets the ratio but not the 60 fps. A floor median of zero prints 0.000 instead
    // of dividing.
    std::printf("stats / floor median fps: %.3f (target >= 0.9 and median >= 60 fps)\n",
                floor.medianFps > 0 ? tab.medianFps / floor.medianFps : 0.0);
    std::printf("decoded face bytes %lld, bound %lld (%d cells x (%.1f x %.1f)^2 x 4): %s\n", decoded, bound, faces,
                cellWidth, ratio, decoded <= bound ? "within" : "OVER");
    Q_UNUSED(signIn);
    return 0;
}
