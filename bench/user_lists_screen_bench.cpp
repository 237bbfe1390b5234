// A profile's all-lists page (UserListsScreen) with 300 public lists at
// 1280 x 800, their poster fans loading from the test service's image CDN,
// scrolled at a fixed speed beside plain rectangles of the same row heights
// scrolled the same way in the same run (real and floor runs alternate).
// Targets: median at least 60 frames per second and at least 0.9 x the
// floor; list cards built at most the rows in view plus one screen.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_user_lists_screen_bench [runs]
#include "app_image_cache.h"
#include "bench_support.h"
#include "content_api.h"
#include "lists_logic.h"
#include "qml_module.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLists = 300;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// At this speed the 9000 px take six seconds, so each run spends about twelve seconds scrolling,
// half on the real page and half on the floor.
constexpr double kScrollSpeed = 1500; // pixels per second
constexpr double kScrollDistance = 9000;

// Keeps the program alive for a while without a running event loop. processEvents() alone would
// leave objects passed to deleteLater() in place, so their deletion is sent explicitly; otherwise
// discarded cards would pile up and be counted.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Walks the visual tree, the item itself included, so cards that exist outside the visible area
// count as well.
int countNamed(QQuickItem *item, const QString &name)
{
    int n = item->objectName() == name ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        n += countNamed(child, name);
    return n;
}

// Scrolls `flick` from the top by kScrollDistance at kScrollSpeed, one step
// per frame; the most cards alive at once goes to `mostCards`.
qvbench::FramePacing scroll(QQuickWindow &window, QQuickItem *flick, QQuickItem *page, int *mostCards)
{
    // A ListView with a header can start at a negative originY, so a plain 0 might already be past
    // the top. The start is read back after the pause, once the view has settled, and the frame
    // recorder is made only then.
    flick->setProperty("contentY", flick->property("originY").toDouble());
    settle(800);
    const double from = flick->property("contentY").toDouble();
    qvbench::FrameIntervals frames(window);
    QElapsedTimer run;
    run.start();
    const double end = from + kScrollDistance;
    // The position comes from the elapsed time, not from a count of frames: after 2 s it is 3000
    // px down, however many frames were drawn. A slow frame is followed by a longer jump, which
    // keeps the load per second equal for both pages. The direct connection moves the content
    // before the frame being prepared is synchronized.
    const QMetaObject::Connection c = QObject::connect(&window, &QQuickWindow::beforeSynchronizing, flick, [&] {
        const double y = std::min(end, from + double(run.elapsed()) * kScrollSpeed / 1000.0);
        flick->setProperty("contentY", y);
        // Each frame asks for the next one, and the update() after the connection starts the
        // chain. At the end position no more are requested.
        if (y < end)
            window.update();
    }, Qt::DirectConnection);
    window.update();
    int frame = 0;
    // The extra 200 px are about 0.13 s in which the last frames can still be drawn.
    while (double(run.elapsed()) * kScrollSpeed / 1000.0 < kScrollDistance + 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // This counts passes of the loop, not drawn frames. Walking the tree takes time on the
        // thread that also renders, so only every twentieth pass does it, and a short peak between
        // two samples can be missed.
        if (mostCards && ++frame % 20 == 0)
            *mostCards = std::max(*mostCards, countNamed(page, QStringLiteral("userListsCard")));
    }
    // The handler refers to local variables of this function, so it has to be gone before they
    // are.
    QObject::disconnect(c);
    return qvbench::framePacing(frames.intervals);
}

// The rows vary so that cards differ in content: every third list has no description, item counts
// run from 4 to 12, and fans hold 2 to 5 posters. That makes 14 posters for every four lists, 1050
// in all.
QVariantList sampleLists(const QString &origin)
{
    QVariantList out;
    for (int i = 0; i < kLists; ++i) {
        qv::ApiList l;
        l.id = 10000 + i;
        l.name = QStringLiteral("List number %1").arg(i + 1);
        if (i % 3)
            l.description = QStringLiteral("Films and series collected over a long winter, number %1.").arg(i + 1);
        l.itemCount = 4 + i % 9;
        l.owner = QStringLiteral("u-2");
        l.ownerName = QStringLiteral("Tomas");
        l.saves = i % 40;
        l.score = i % 25;
        l.editedAt = QStringLiteral("2026-11-02T10:00:00Z");
        // Distinct posters for every list, so each fan is fetched and decoded.
        for (int k = 0; k < 2 + i % 4; ++k)
            l.previewPosters.append(origin + QStringLiteral("/poster/bench-%1-%2.jpg").arg(i).arg(k));
        out.append(qv::ListItem::fromApi(l).toValues());
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // The render loop and the graphics API have to be chosen before the first window exists. The
    // basic loop renders on the GUI thread, which is also what lets scroll() change item
    // properties from a signal of the window.
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    QStandardPaths::setTestModeEnabled(true);

    qvtest::TestService service;
    if (!service.start())
        return 1;
    // Set before the engine exists, so nothing created through it can see other addresses.
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qputenv("QUORVANE_CDN", service.origin().toUtf8());

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);

    QQmlComponent pageComponent(&engine);
    pageComponent.setData("import QtQuick\nimport Quorvane\nUserListsScreen { title: \"@Reel\" }\n",
                          QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_user_lists.qml")));
    // The page has no QObject parent; this pointer owns it and, being declared after the engine,
    // releases it first.
    std::unique_ptr<QObject> pageObject(pageComponent.create());
    auto *page = qobject_cast<QQuickItem *>(pageObject.get());
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(pageComponent.errorString()));
        return 1;
    }
    page->setProperty("lists", sampleLists(service.origin()));
    page->setSize(QSizeF(kWidth, kHeight));
    QQuickItem *view = qvbench::findItem(page, QStringLiteral("userListsView"));
    if (!view)
        return 1;

    // The floor has the scrolling and the row layout but none of the content: each card is one
    // rounded rectangle, with no text or image. Its cache of one view height builds rows ahead as
    // a real list would.
    QQmlComponent floorComponent(&engine);
    floorComponent.setData(R"(
import QtQuick
import Quorvane
Rectangle {
    id: root
    property int rows: 0
    property int columns: 3
    property real gridWidth: 1100
    property real cellWidth: 100
    property real cellHeight: 100
    color: AppColors.background
    ListView {
        objectName: "floorList"
        anchors.fill: parent
        model: root.rows
        spacing: 20
        cacheBuffer: height
        header: Item { width: 1; height: 100 }
        delegate: Row {
            x: (ListView.view.width - root.gridWidth) / 2
            height: root.cellHeight
            spacing: 20
            Repeater {
                model: root.columns
                Rectangle { width: root.cellWidth; height: root.cellHeight; radius: 16; color: AppColors.surface }
            }
        }
    }
})", QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_user_lists_floor.qml")));
    std::unique_ptr<QObject> floorObject(floorComponent.create());
    auto *floorPage = qobject_cast<QQuickItem *>(floorObject.get());
    if (!floorPage) {
        std::fprintf(stderr, "%s\n", qPrintable(floorComponent.errorString()));
        return 1;
    }
    // Read only after the page has its lists and size, since the floor copies the resulting
    // layout. A change to the page's cards then carries over to the floor by itself.
    const int columns = page->property("columns").toInt();
    const double cellHeight = page->property("cellHeight").toDouble();
    floorPage->setProperty("columns", columns);
    floorPage->setProperty("gridWidth", page->property("gridWidth"));
    floorPage->setProperty("cellWidth", page->property("cellWidth"));
    floorPage->setProperty("cellHeight", cellHeight);
    floorPage->setProperty("rows", page->property("rowCount"));
    floorPage->setSize(QSizeF(kWidth, kHeight));
    QQuickItem *floorList = qvbench::findItem(floorPage, QStringLiteral("floorList"));

    QQuickWindow window;
    window.resize(kWidth, kHeight);
    window.show();
    page->setParentItem(window.contentItem());
    settle(1500);

    std::vector<double> realFps, floorFps, realP10, floorP10;
    int realOver = 0, floorOver = 0, mostCards = 0;
    for (int r = 0; r < runs; ++r) {
        // Only one page is in the window at a time, so the other adds nothing to the frames being
        // timed. Alternating them spreads a slow phase of the machine over both.
        floorPage->setParentItem(nullptr);
        page->setParentItem(window.contentItem());
        const qvbench::FramePacing p = scroll(window, view, page, &mostCards);
        realFps.push_back(p.medianFps);
        realP10.push_back(p.p10Fps);
        realOver += p.over33;
        page->setParentItem(nullptr);
        floorPage->setParentItem(window.contentItem());
        settle(300);
        const qvbench::FramePacing f = scroll(window, floorList, floorPage, nullptr);
        floorFps.push_back(f.medianFps);
        floorP10.push_back(f.p10Fps);
        floorOver += f.over33;
    }
    // Each is the median of the runs' own medians. A floor without a measurable rate gives ratio
    // 0, which reads as not met.
    const double m = qvbench::median(realFps), f = qvbench::median(floorFps);
    const double ratio = f > 0 ? m / f : 0;
    // Rows in view plus one screen (the view's cache), each of `columns` cards.
    const double rowPitch = cellHeight + 20;
    // With cells 300 px high the pitch is 320, two screens hold 1600 / 320 = 5 rows, and one more
    // covers a row cut by the edge: 6 rows, or 18 cards in 3 columns.
    const int allowed = int(std::ceil(2.0 * kHeight / rowPitch) + 1) * columns;
    std::printf("UserListsScreen, %d lists, %d columns, cells %.0f px high, scrolled at %.0f px/s over %.0f px, %d runs\n",
                kLists, columns, cellHeight, kScrollSpeed, kScrollDistance, runs);
    std::printf("%8s %8s %8s %8s %8s %8s %7s\n", "median", "p10", ">33ms", "floor", "floor p10", "fl >33ms", "ratio");
    std::printf("%8.1f %8.1f %8d %8.1f %8.1f %8d %7.2f\n", m, qvbench::median(realP10), realOver, f,
                qvbench::median(floorP10), floorOver, ratio);
    // The verdicts are only printed; a missed target does not change the exit code.
    std::printf("median >= 60 fps: %s; >= 0.9 x floor: %s; most cards alive %d, allowed %d: %s\n",
                m >= 60 ? "met" : "NOT MET", ratio >= 0.9 ? "met" : "NOT MET", mostCards, allowed,
                mostCards <= allowed ? "met" : "NOT MET");
    // Parenting here is visual only, and the unique_ptrs still own both pages. They are taken out
    // while the window, which is destroyed before them, still exists.
    page->setParentItem(nullptr);
    floorPage->setParentItem(nullptr);
    return 0;
}
