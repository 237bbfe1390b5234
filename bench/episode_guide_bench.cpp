// Frame pacing of the desktop episode guide's rail: 30 episode cards with
// stills loading through the image cache, paged end to end by arrow presses
// and scrolled back by wheel at a fixed speed, beside the floor: the same
// rail of plain 264 x 148.5 rectangles in 276 px slots moved the same way in
// the same run. Prints median and 10th-percentile frames per second, frames
// over 33 ms, the ratio to the floor, and the decoded still bytes at the end
// beside the painted size of the cards built.
//
// Qt paces a window's frames with its update timer (5 ms), which holds both
// rails near the same rate on a quiet machine and hides what a frame costs.
// So the same measurement runs again in a child process with the timer at 0
// (QT_QPA_UPDATE_IDLE_TIME is read once per process) and its figures follow
// on a second line marked as a diagnostic.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_episode_guide_bench
#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "bench_support.h"
#include "episode_guide_state.h"
#include "qml_module.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr double kGuideBenchWheelSpeed = 1500; // pixels per second
constexpr int kGuideBenchPageMs = 330;
// Set in the child that measures with the update timer at 0.
constexpr char kGuideBenchUncappedChild[] = "QV_GUIDE_BENCH_UNCAPPED_CHILD";
constexpr char kGuideBenchUncappedTag[] = "uncapped";

QQuickItem *guideBenchFind(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = guideBenchFind(child, name))
            return found;
    }
    return nullptr;
}

void guideBenchSpin(qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct GuideBenchRun {
    qvbench::FramePacing pacing;
    int cardsBuilt = 0;
    qint64 stillBytesShown = 0; // the decoded stills the built cards hold
};

// Shows `qml`; once `ready` holds, pages the item "benchRail" (its
// scrollBy(direction)) to the end, then scrolls its list "benchList" back
// to the start at a fixed speed, recording the frame intervals.
GuideBenchRun guideBenchRun(QQmlEngine &engine, const QByteArray &qml, const std::function<bool(QQuickItem *)> &ready)
{
    GuideBenchRun out;
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_guide.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *root = qobject_cast<QQuickItem *>(object.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return out;
    }
    QQuickWindow window;
    window.resize(1100, 420);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1100, 420));
    window.show();
    if (!qvbench::spinUntil([&] { return ready(root); }, 20000)) {
        std::fprintf(stderr, "the rail did not come\n");
        return out;
    }
    guideBenchSpin(500);
    QQuickItem *rail = guideBenchFind(root, QStringLiteral("benchRail"));
    QQuickItem *list = guideBenchFind(root, QStringLiteral("benchList"));
    if (!rail || !list)
        return out;
    const auto offset = [list] { return list->property("contentX").toDouble() - list->property("originX").toDouble(); };
    const double end = list->property("contentWidth").toDouble() - list->width();

    qvbench::FrameIntervals frames(window);
    // Keep frames coming while the pages animate.
    QElapsedTimer run;
    run.start();
    bool wheel = false;
    double wheelFrom = 0;
    qint64 wheelStart = 0;
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, list, [&] {
        if (wheel) {
            const double x = std::max(0.0, wheelFrom - (run.elapsed() - wheelStart) * kGuideBenchWheelSpeed / 1000.0);
            list->setProperty("contentX", list->property("originX").toDouble() + x);
        }
        window.update();
    }, Qt::DirectConnection);
    window.update();
    while (offset() < end - 0.5 && run.elapsed() < 60000) {
        QMetaObject::invokeMethod(rail, "scrollBy", Q_ARG(QVariant, QVariant(1)));
        guideBenchSpin(kGuideBenchPageMs);
    }
    wheelFrom = offset();
    wheelStart = run.elapsed();
    wheel = true;
    while (offset() > 0.5 && run.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    wheel = false;
    guideBenchSpin(200);
    out.pacing = qvbench::framePacing(frames.intervals);
    int built = 0;
    qint64 shown = 0;
    std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
        static const QRegularExpression card(QStringLiteral("^guideCard\\d+$"));
        if (card.match(item->objectName()).hasMatch())
            built += item->isVisible();
        if (item->objectName() == u"guideStill" && item->isVisible() && item->property("loaded").toBool()) {
            const QQuickItem *image = item->property("image").value<QQuickItem *>();
            const qreal dpr = item->window()->devicePixelRatio();
            shown += qint64(std::round(image->implicitWidth() * dpr)) * qint64(std::round(image->implicitHeight() * dpr)) * 4;
        }
        for (QQuickItem *child : item->childItems())
            count(child);
    };
    count(root);
    out.cardsBuilt = built;
    out.stillBytesShown = shown;
    return out;
}

void guideBenchPrint(const char *name, const qvbench::FramePacing &p)
{
    std::printf("%-8s frames %5d  median %6.1f fps  p10 %6.1f fps  over 33 ms %d\n", name, p.frames, p.medianFps,
                p.p10Fps, p.over33);
}

double guideBenchRatio(const GuideBenchRun &floor, const GuideBenchRun &guide)
{
    return floor.pacing.medianFps > 0 ? guide.pacing.medianFps / floor.pacing.medianFps : 0.0;
}

// Runs this program again with the update timer at 0 and returns the line of
// figures it prints, or why there is none.
QString guideBenchUncappedLine()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_UPDATE_IDLE_TIME"), QStringLiteral("0"));
    env.insert(QString::fromLatin1(kGuideBenchUncappedChild), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("%1: not measured (the child run did not finish)").arg(QLatin1String(kGuideBenchUncappedTag));
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith(kGuideBenchUncappedTag))
            return QString::fromUtf8(line);
    }
    return QStringLiteral("%1: not measured (the child run exited with %2)")
        .arg(QLatin1String(kGuideBenchUncappedTag))
        .arg(child.exitCode());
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

    qvtest::TestService service;
    if (!service.start())
        return 1;
    for (const char *name : {"QUORVANE_SITE", "QUORVANE_CDN", "QUORVANE_GUIDE", "QUORVANE_TVMAZE"})
        qputenv(name, service.origin().toUtf8());

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    // The floor first, so that the stills of the guide are not yet decoded.
    const GuideBenchRun floor = guideBenchRun(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    Item {
        id: rail
        objectName: "benchRail"
        x: 32; y: 44; width: 1036; height: EpisodeGuideLayout.railHeight(1)
        function scrollBy(direction) {
            slide.to = list.originX + EpisodeGuideLayout.pagingTarget(list.contentX - list.originX,
                Math.max(0, list.contentWidth - list.width), list.width, direction)
            slide.restart()
        }
        ListView {
            id: list
            objectName: "benchList"
            anchors.fill: parent
            orientation: ListView.Horizontal
            cacheBuffer: 0
            clip: true
            model: 30
            delegate: Item {
                width: 276; height: list.height
                Rectangle { width: 264; height: 148.5; radius: 12; color: AppColors.placeholder }
            }
        }
        NumberAnimation { id: slide; target: list; property: "contentX"; duration: 300; easing.type: Easing.OutCubic }
    }
})",
                                              [](QQuickItem *) { return true; });

    const GuideBenchRun guide = guideBenchRun(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    DesktopEpisodeGuide {
        objectName: "benchGuide"
        x: 32; y: 0; width: 1036
        contentId: 2201; title: "Long Night Radio"; seasonCount: 3; episodeCount: 36
    }
})",
                                              [](QQuickItem *root) {
        QQuickItem *rail = guideBenchFind(root, QStringLiteral("guideRail"));
        if (!rail)
            return false;
        rail->setObjectName(QStringLiteral("benchRail"));
        if (QQuickItem *list = guideBenchFind(rail, QStringLiteral("guideRailList")))
            list->setObjectName(QStringLiteral("benchList"));
        return true;
    });

    if (qEnvironmentVariableIsSet(kGuideBenchUncappedChild)) {
        std::printf("%s (diagnostic, update timer 0): floor median %.1f fps p10 %.1f fps, "
                    "guide median %.1f fps p10 %.1f fps over 33 ms %d, guide / floor %.3f\n",
                    kGuideBenchUncappedTag, floor.pacing.medianFps, floor.pacing.p10Fps, guide.pacing.medianFps,
                    guide.pacing.p10Fps, guide.pacing.over33, guideBenchRatio(floor, guide));
        return 0;
    }
    const qint64 decoded = qv::AppImageCache::decodedImages()->usedBytes();
    const double ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    const qint64 cardBytes = qint64(std::round(264 * ratio) * std::round(148.5 * ratio) * 4);
    guideBenchPrint("floor", floor.pacing);
    guideBenchPrint("guide", guide.pacing);
    std::printf("guide / floor median fps: %.3f (target >= 0.95 and median >= 60 fps)\n", guideBenchRatio(floor, guide));
    // The image cache's decoded copies, and the stills the built cards hold
    // besides (the same pixels when both keep one still).
    std::printf("decoded still bytes %lld in the image cache, %lld held by the built cards; "
                "cards built %d x %lld painted bytes = %lld: %s\n",
                decoded, guide.stillBytesShown, guide.cardsBuilt, cardBytes, guide.cardsBuilt * cardBytes,
                decoded <= guide.cardsBuilt * cardBytes && guide.stillBytesShown <= guide.cardsBuilt * cardBytes ? "within"
                                                                                                            : "OVER");
    std::fflush(stdout);
    std::printf("%s\n", qPrintable(guideBenchUncappedLine()));
    return 0;
}
