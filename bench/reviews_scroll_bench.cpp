// Frame pacing of the reviews block with 60 review cards (avatars loading
// through the image cache) and one open thread of 20 replies, scrolled top to
// bottom at a fixed speed, beside the floor: plain rectangles of the same
// heights scrolled the same way in the same run. Prints median and
// 10th-percentile frames per second, frames over 33 ms, the ratio to the
// floor, and the decoded avatar bytes beside their bound (cards built x
// (36 x ratio)^2 x 4).
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_reviews_scroll_bench
#include "app_fonts.h"
#include "bench_support.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "qml_module.h"
#include "review_api.h"
#include "review_card_state.h"
#include "reviews_block_state.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// At 60 frames per second this moves the content 25 pixels a frame.
constexpr double kReviewsBenchSpeed = 1500; // pixels per second
constexpr int kReviewsBenchCards = 60;
constexpr int kReviewsBenchReplies = 20;

using ReviewsBenchPacing = qvbench::FramePacing;

// Shows `qml` (a Flickable named "benchFlick" at its root), lets `prepare`
// run, then scrolls it top to bottom and records the frame intervals.
ReviewsBenchPacing reviewsBenchScroll(QQmlEngine &engine, const QByteArray &qml,
                                      const std::function<void(QQuickItem *)> &prepare)
{
    QQmlComponent component(&engine);
    // The text has no location of its own, so this URL serves as the base for resolving relative
    // names in it.
    component.setData(qml, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_reviews.qml")));
    // Declared before the window, so the window goes first at return. setParentItem below sets
    // only the visual parent; this pointer keeps ownership of the item.
    std::unique_ptr<QObject> object(component.create());
    auto *root = qobject_cast<QQuickItem *>(object.get());
    // Null when the QML fails to compile and also when its root is not a visual item. The caller
    // then gets a default result, and the benchmark goes on.
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    QQuickWindow window;
    window.resize(720, 900);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(720, 900));
    window.show();
    // Runs with the window already shown but before the settling wait, so layout and loading that
    // it sets off have time to finish outside the measured scroll.
    if (prepare)
        prepare(root);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QQuickItem *flick = qvbench::findItem(root, QStringLiteral("benchFlick"));
    if (!flick)
        return {};
    qvbench::FrameIntervals frames(window);
    // The largest contentY, where the bottom of the content meets the bottom of the view: 6900
    // pixels of content in a 900 pixel view end at 6000, four seconds of scrolling.
    const double end = flick->property("contentHeight").toDouble() - flick->height();
    QElapsedTimer run;
    run.start();
    // Runs inside the frame, just before the scene is synchronized, so the new position shows in
    // that same frame. The direct connection is needed for that, and the basic render loop set in
    // main keeps it on the GUI thread, where items may be changed. The position comes from elapsed
    // time, not a frame count, so a slow frame makes a longer jump and the speed holds.
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, flick, [&] {
        const double y = std::min(end, run.elapsed() * kReviewsBenchSpeed / 1000.0);
        flick->setProperty("contentY", y);
        // Each frame asks for the next until the end is reached; the update() after the connection
        // starts this chain.
        if (y < end)
            window.update();
    }, Qt::DirectConnection);
    window.update();
    // The 300 is in pixels, not milliseconds: at 1500 pixels per second the loop runs 200 ms past
    // the end, leaving time for the last frames.
    while (run.elapsed() * kReviewsBenchSpeed / 1000.0 < end + 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return qvbench::framePacing(frames.intervals);
}

void reviewsBenchPrint(const char *name, const ReviewsBenchPacing &p)
{
    std::printf("%-8s frames %5d  median %6.1f fps  p10 %6.1f fps  over 33 ms %d\n", name, p.frames, p.medianFps,
                p.p10Fps, p.over33);
}

} // namespace

int main(int argc, char **argv)
{
    // Rendering on the GUI thread is what lets the scroll handler touch items. This and the
    // graphics API must be chosen before the first window exists.
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    // Declared ahead of the service and the engine, so the directory is removed only after both
    // are gone.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);

    qvtest::TestService service;
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qputenv("QUORVANE_CDN", service.origin().toUtf8());
    // The open thread: 20 replies with avatars.
    service.route(QStringLiteral("GET"), QStringLiteral("/svc/api/reviews/900001/replies"),
                  [origin = service.origin()](const qvtest::RecordedRequest &) {
                      QJsonArray items;
                      for (int n = 0; n < kReviewsBenchReplies; ++n) {
                          // Reply ids start at 990000, clear of the review ids 900001 to 900060.
                          items.append(QJsonObject{
                              {QStringLiteral("id"), 990000 + n},
                              {QStringLiteral("name"), QStringLiteral("Replier %1").arg(n + 1)},
                              {QStringLiteral("username"), QStringLiteral("replier%1").arg(n + 1)},
                              {QStringLiteral("image"), origin + QStringLiteral("/d/400/reply-avatar/%1.png").arg(n)},
                              {QStringLiteral("body"), QStringLiteral("Agreed, the second half is where it lands.")},
                              {QStringLiteral("score"), n},
                              {QStringLiteral("createdAt"), QStringLiteral("2024-03-05T22:10:00Z")}});
                      }
                      // The total equals the number of items sent, so this one answer describes
                      // the whole thread.
                      return qvtest::ScriptedResponse::json(
                          200, QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), kReviewsBenchReplies}});
                  });

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    // Installed before any component is created, so the avatars go through the cache whose decoded
    // bytes are read after the scroll.
    qv::AppImageCache::installAsDefault(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    QVariantList items;
    for (int n = 0; n < kReviewsBenchCards; ++n) {
        qv::ReviewItem r;
        // The first card gets 900001, the id that the replies route answers for and whose thread
        // is opened below; the three must change together.
        r.id = 900001 + n;
        r.authorName = QStringLiteral("Reviewer %1").arg(n + 1);
        r.authorHandle = QStringLiteral("reviewer%1").arg(n + 1);
        // Every card has its own avatar address, so no two cards share a picture and the bound can
        // count one per card.
        r.avatarUrl = service.origin() + QStringLiteral("/d/400/avatar/%1.png").arg(n);
        r.dateText = QStringLiteral("Mar 5, 2024");
        // One to four repeats in turn, so the cards differ in text length.
        r.body = QStringLiteral("A slow burn that pays off if you let it. ").repeated(1 + n % 4);
        r.rating = 1 + n % 10;
        // Runs from 40 down to -19, so negative scores are drawn as well.
        r.score = 40 - n;
        // The first count matches what the route returns; the others cycle through 0, 1 and 2.
        r.replyCount = n == 0 ? kReviewsBenchReplies : n % 3;
        items << qv::reviewItemToValues(r);
    }
    // Set before the block's component is created, because its items binding looks this name up in
    // the root context.
    engine.rootContext()->setContextProperty(QStringLiteral("benchReviews"), items);

    // The reviews block first, so that its card heights give the floor's.
    QVariantList heights;
    const ReviewsBenchPacing block = reviewsBenchScroll(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    Flickable {
        objectName: "benchFlick"
        anchors.fill: parent
        contentHeight: block.height + 48
        ReviewsBlock {
            id: block
            objectName: "benchBlock"
            x: 32; y: 24; width: 576
            title: "The Lighthouse Keeper"
            summary: ({ buckets: [0, 0, 1, 2, 4, 9, 20, 31, 12, 5], average: 3.8, ratingCount: 1284 })
            myReview: ({ rating: 7, hasSpoilers: false })
            items: benchReviews
        }
    }
})",
                                                        [&](QQuickItem *root) {
        auto *blockItem = qvbench::findItem(root, QStringLiteral("benchBlock"));
        if (blockItem)
            blockItem->setProperty("contentId", 101);
        // If the block, its state or the card is not found, no thread is opened and the scroll is
        // still measured, only without replies.
        auto *state = blockItem ? blockItem->property("blockState").value<qv::ReviewsBlockState *>() : nullptr;
        if (qv::ReviewCardState *first = state ? state->card(900001) : nullptr)
            first->toggleReplies();
        // A fixed wait for the replies to arrive and the cards to take their final heights, which
        // are read right after it.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A std::function because the lambda has to call itself by name. It walks depth first and
        // goes on below a match, adding heights in the order of the child items.
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName() == u"reviewCard")
                heights << item->height();
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(root);
    });
    // Read before the floor runs, so the figure belongs to the reviews block.
    const qint64 decoded = qv::AppImageCache::decodedImages()->usedBytes();
    engine.rootContext()->setContextProperty(QStringLiteral("benchHeights"), heights);
    // The column starts at 644, which is 24 + 620, and the content adds 48 + 620 to its height, so
    // 24 pixels stay free below the last rectangle, as below the block.
    const ReviewsBenchPacing floor = reviewsBenchScroll(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    Flickable {
        objectName: "benchFlick"
        anchors.fill: parent
        contentHeight: column.height + 48 + 620
        Column {
            id: column
            x: 32; y: 644; width: 576
            spacing: 12
            Repeater {
                model: benchHeights
                Rectangle { width: 576; height: modelData; radius: 18; color: AppColors.surface }
            }
        }
    }
})",
                                                        {});
    reviewsBenchPrint("floor", floor);
    reviewsBenchPrint("reviews", block);
    const double ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    const int avatars = kReviewsBenchCards + kReviewsBenchReplies;
    // Four bytes a pixel, with the side rounded to whole device pixels. For the 80 avatars a ratio
    // of 1 gives 80 x 36 x 36 x 4 = 414,720 bytes; 1.25 gives a side of 45 and 648,000 bytes.
    const qint64 bound = qint64(avatars * std::pow(std::round(36 * ratio), 2) * 4);
    // The count of cards found in the item tree, not the constant, so it shows how many the block
    // had really created.
    std::printf("cards built %d  replies %d\n", int(heights.size()), kReviewsBenchReplies);
    std::printf("reviews / floor median fps: %.3f (target >= 0.95 and median >= 60 fps)\n",
                floor.medianFps > 0 ? block.medianFps / floor.medianFps : 0.0);
    std::printf("decoded image bytes %lld, bound %lld (%d avatars x (36 x %.1f)^2 x 4): %s\n", decoded, bound, avatars,
                ratio, decoded <= bound ? "within" : "OVER");
    // Missed targets show only in the printed text; the exit code stays 0.
    return 0;
}
