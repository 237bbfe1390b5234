// Frame pacing of a home poster rail of 200 titles scrolled end to end at a
// fixed speed while its posters load through the image cache, beside the
// floor: 200 plain rectangles in the same strip scrolled the same way.
// Prints median and 10th-percentile frames per second, the 95th-percentile
// frame time, the share of frames over 33 ms, and the ratio to the floor.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_home_rail_bench
// Launch to the first poster row is measured by bench_startup_bench.
#include "app_fonts.h"
#include "bench_support.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "home_api.h"
#include "home_routes.h"
#include "qml_module.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kSpeedPxPerSecond = 1200;

using Pacing = qvbench::FramePacing;

// Scrolls the strip named "railList" from start to end and records frame intervals.
Pacing scrollAndMeasure(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench_rail.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *root = qobject_cast<QQuickItem *>(object.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    QQuickWindow window;
    window.resize(1440, 420);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1440, 420));
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QQuickItem *list = root->findChild<QQuickItem *>(QStringLiteral("railList"));
    if (!list)
        return {};
    qvbench::FrameIntervals frames(window);
    // Fixed speed: the offset follows the clock, set once per frame.
    const double end = list->property("contentWidth").toDouble() - list->width();
    QElapsedTimer run;
    run.start();
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, list, [&] {
        const double x = std::min(end, run.elapsed() * kSpeedPxPerSecond / 1000.0);
        list->setProperty("contentX", x - 16);
        if (x < end)
            window.update();
    }, Qt::DirectConnection);
    window.update();
    while (run.elapsed() * kSpeedPxPerSecond / 1000.0 < end + 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return qvbench::framePacing(frames.intervals);
}

void print(const char *name, const Pacing &p)
{
    std::printf("%-8s frames %5d  median %6.1f fps  p10 %6.1f fps  p95 %6.2f ms  over 33 ms %5.2f %%\n", name,
                p.frames, p.medianFps, p.p10Fps, p.p95Ms, p.over33Share() * 100);
}

} // namespace

int main(int argc, char **argv)
{
    // The scroll offset is set before each frame on the UI thread.
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);

    qvtest::TestService service;
    qvtest::installHomeRoutes(service);
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qputenv("QUORVANE_CDN", service.origin().toUtf8());

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    // The posters are served by the service itself.
    qvtest::setHomeImageOrigin(service.origin());
    QVariantList titles;
    for (const QJsonValue &v : qvtest::homeTitles(50000, 200, QStringLiteral("MOVIE")))
        titles.append(QVariant::fromValue(qv::ApiContent::fromJson(v.toObject())));
    engine.rootContext()->setContextProperty(QStringLiteral("benchTitles"), titles);

    const Pacing floor = scrollAndMeasure(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    ListView {
        objectName: "railList"
        y: 40; width: parent.width; height: 310
        orientation: ListView.Horizontal
        leftMargin: 16; rightMargin: 16
        model: 200
        delegate: Item { width: 163.6; height: 310
            Rectangle { width: 153.6; height: 225.28; radius: 14; color: AppColors.placeholder } }
    }
})");
    const Pacing rail = scrollAndMeasure(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    PosterRailSection {
        width: parent.width
        wide: false
        title: "The big list"
        titles: benchTitles
        itemCount: benchTitles.length
    }
})");
    print("floor", floor);
    print("rail", rail);
    std::printf("rail / floor median fps: %.3f (target >= 0.95, median >= 60 fps, < 1 %% over 33 ms)\n",
                floor.medianFps > 0 ? rail.medianFps / floor.medianFps : 0.0);
    return 0;
}
