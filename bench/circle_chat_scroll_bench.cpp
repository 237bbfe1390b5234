// A circle chat paged back to 5,000 messages from the test service (texts of
// every length, replies, shared titles with posters, watch proposals, polls,
// reactions, system lines, about 70 days), scrolled top to bottom at a fixed
// speed, beside the floor: plain rectangles of the same row heights in a
// list of the same place and size, scrolled the same way in the same run.
//
// Prints, for the chat and the floor: median and 10th-percentile frames per
// second, frames over 33 ms, the ratio (targets: median at least 60 and at
// least 0.9 of the floor); this process's PSS before opening and after the
// pass, and the chat's growth beyond the floor's per message (target under
// 2 KiB), both taken after a short chat was opened, scrolled and closed
// (what that set up once is printed apart); the row items alive (built,
// shown or pooled) at 500 messages and at 5,000 while the same newest
// messages are in view (target: the same), and over the whole pass beside
// the floor's list of the same heights; the PSS after a second pass beside
// the first (target within 2 %); the decoded poster bytes beside rows alive
// x (46 x ratio) x (69 x ratio) x 4. The machine's load average is printed
// before and after: frame rates mean little on a busy machine.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_circle_chat_scroll_bench [pixels per second]
#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "auth_service.h"
#include "bench_support.h"
#include "cdn_image_provider.h"
#include "circle_chat_screen_state.h"
#include "decoded_image_cache.h"
#include "qml_module.h"
#include "social_routes.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int kChatMessages = 5000;
constexpr int kChatEarlyCount = 500;
constexpr int kChatWarmUp = 120;
constexpr int kChatEdgeRows = 30;
constexpr int kChatWidth = 900;
constexpr int kChatHeight = 900;

// This process's PSS in KiB after the heap returned its free pages: all of
// it, and its own part (anonymous and shared-memory pages; the pages of
// mapped libraries move whenever another process maps or drops them).
struct ChatBenchPss {
    qint64 total = 0;
    qint64 own = 0;
    qint64 heap = 0; // of `own`: what malloc has handed out and not had back
};

ChatBenchPss chatBenchPss()
{
    ChatBenchPss best{0, -1};
    // The least of five readings 100 ms apart: a reading can catch a moment's
    // buffers of the threads that draw and load.
    for (int i = 0; i < 5; ++i) {
        qvbench::spinUntil([] { return false; }, i ? 100 : 0);
        malloc_trim(0);
        QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
        if (!rollup.open(QIODevice::ReadOnly))
            return {};
        ChatBenchPss r;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts[0] == "Pss:")
                r.total = parts[1].toLongLong();
            else if (parts[0] == "Pss_Anon:" || parts[0] == "Pss_Shmem:")
                r.own += parts[1].toLongLong();
        }
        const struct mallinfo2 heap = mallinfo2();
        r.heap = qint64(heap.uordblks + heap.hblkhd) / 1024;
        if (best.own < 0 || r.own < best.own)
            best = r;
    }
    return best;
}

QString chatBenchLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

// The row items of a list view built so far, whether shown or waiting in
// the list's pool for reuse: its delegates, or the item a delegate loaded.
// Only the top of each delegate is looked at: the passes count them while
// they are timed, and a walk of every item of the chat would weigh on its
// frames and not on the floor's.
QList<QQuickItem *> chatBenchRows(QQuickItem *list)
{
    const auto isRow = [](const QQuickItem *item) {
        const QString name = item->objectName();
        return name == u"circleChatBubble" || name == u"circleChatDaySeparator" || name == u"circleChatSystemLine"
               || name == u"floorRow";
    };
    QList<QQuickItem *> rows;
    auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *delegate : content ? content->childItems() : QList<QQuickItem *>()) {
        if (isRow(delegate)) {
            rows.append(delegate);
            continue;
        }
        for (QQuickItem *loaded : delegate->childItems())
            if (isRow(loaded))
                rows.append(loaded);
    }
    return rows;
}

int chatBenchRowsAlive(QQuickItem *list) { return int(chatBenchRows(list).size()); }

void chatBenchCollect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem *child : item->childItems())
        chatBenchCollect(child, name, out);
}

struct ChatBenchPass {
    qvbench::FramePacing pacing;
    int mostAlive = 0;
    // The most while the first row in view was one of the list's last
    // `lastRows` rows but their first few.
    int mostAliveAtEnd = 0;
};

// Scrolls the list view `list` from its top to its end at `speed` pixels
// per second, one step per frame. The list's length is an estimate until
// every row has been laid out, so the end is read again each frame. Each
// row's height goes to `heights` (by row) and each poster painted to
// `posters` (source and decode size) when given. The rows alive are
// counted over the pass, and apart while the first row in view is one of
// the last `lastRows` but their first kChatEdgeRows (the list builds rows
// ahead of the view on both sides: near the stretch's start the longer
// list holds rows above it that the shorter one does not have).
ChatBenchPass chatBenchScroll(QQuickWindow &window, QQuickItem *list, double speed, std::map<int, double> *heights,
                              QHash<QString, std::pair<QString, QSize>> *posters, int lastRows = 0)
{
    // First whatever the view still had to do (after a page of earlier
    // messages it puts back what was in view), then the top.
    qvbench::spinUntil([] { return false; }, 800);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    qvbench::spinUntil([] { return false; }, 800);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    qvbench::spinUntil([] { return false; }, 200);
    const auto endOf = [list] {
        return list->property("originY").toDouble() + list->property("contentHeight").toDouble() - list->height();
    };
    const double from = list->property("contentY").toDouble();
    ChatBenchPass pass;
    qvbench::FrameIntervals frames(window);
    QElapsedTimer run;
    run.start();
    bool atEnd = false;
    const QMetaObject::Connection c = QObject::connect(&window, &QQuickWindow::beforeSynchronizing, list, [&] {
        const double end = endOf();
        const double y = std::min(end, from + double(run.elapsed()) * speed / 1000.0);
        list->setProperty("contentY", y);
        atEnd = y >= end;
        if (!atEnd)
            window.update();
    }, Qt::DirectConnection);
    window.update();
    int frame = 0;
    QElapsedTimer tail;
    while (!tail.isValid() || tail.elapsed() < 300) {
        // As the client's own loop does: the objects handed to deleteLater go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (atEnd && !tail.isValid())
            tail.start();
        ++frame;
        if (frame % 10 == 0) {
            const int alive = chatBenchRowsAlive(list);
            pass.mostAlive = std::max(pass.mostAlive, alive);
            int first = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, first), Q_ARG(qreal, 1),
                                      Q_ARG(qreal, list->property("contentY").toDouble()));
            if (lastRows <= 0 || first >= list->property("count").toInt() - lastRows + kChatEdgeRows)
                pass.mostAliveAtEnd = std::max(pass.mostAliveAtEnd, alive);
        }
        // Every fifth frame, as the posters below: a row stays in view for
        // twenty frames or more at the passes' speed.
        if (heights && frame % 5 == 0) {
            const double top = list->property("contentY").toDouble();
            int first = -1, last = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, first), Q_ARG(qreal, 1), Q_ARG(qreal, top));
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, last), Q_ARG(qreal, 1),
                                      Q_ARG(qreal, top + list->height() - 1));
            if (first < 0)
                first = 0;
            if (last < 0)
                last = list->property("count").toInt() - 1;
            for (int i = first; i <= last; ++i) {
                QQuickItem *row = nullptr;
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
                if (row)
                    (*heights)[i] = row->height();
            }
        }
        if (posters && frame % 5 == 0) {
            QList<QQuickItem *> images;
            for (QQuickItem *row : chatBenchRows(list))
                if (row->isVisible() && !row->property("refPoster").toString().isEmpty())
                    chatBenchCollect(row, QStringLiteral("shareCardPosterImage"), images);
            for (QQuickItem *image : images) {
                const QString source = image->property("source").toUrl().toString();
                const QSize size = image->property("sourceSize").toSize();
                if (!source.isEmpty())
                    posters->insert(source + u' ' + QString::number(size.width()) + u'x' + QString::number(size.height()),
                                    {source, size});
            }
        }
    }
    QObject::disconnect(c);
    pass.mostAlive = std::max(pass.mostAlive, chatBenchRowsAlive(list));
    pass.mostAliveAtEnd = std::max(pass.mostAliveAtEnd, chatBenchRowsAlive(list));
    pass.pacing = qvbench::framePacing(frames.intervals);
    return pass;
}

// Pages the chat back until it holds at least `count` messages or has no
// more; false when a page does not come.
bool chatBenchPageBack(qv::CircleChatScreenState *state, int count)
{
    while (state->messageCount() < count && state->hasMore()) {
        state->earlier();
        if (!qvbench::spinUntil([state] { return !state->loadingEarlier(); }, 30000))
            return false;
    }
    return true;
}

void chatBenchPrint(const char *name, const qvbench::FramePacing &p)
{
    std::printf("  %-22s frames %6d  median %6.1f fps  p10 %6.1f fps  over 33 ms %5d\n", name, p.frames, p.medianFps,
                p.p10Fps, p.over33);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const double speed = argc > 1 ? std::max(100.0, std::atof(argv[1])) : 6000;
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    QStandardPaths::setTestModeEnabled(true);
    const QString loadBefore = chatBenchLoad();

    qvtest::TestService service;
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qputenv("QUORVANE_CDN", service.origin().toUtf8());
    const qint64 circleId = qvtest::seedSocialBenchmarkCircle(service, kChatMessages);
    auto signIn = qv::AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password"));
    if (!qvbench::spinUntil([] { return qv::AuthService::instance().signedIn(); }, 10000)) {
        std::printf("could not sign in\n");
        return 1;
    }

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    QQuickWindow window;
    window.resize(kChatWidth, kChatHeight);
    window.show();
    qvbench::spinUntil([] { return false; }, 500);

    QQmlComponent chatComponent(&engine);
    chatComponent.setData("import QtQuick\nimport Quorvane\nCircleChatScreen { name: \"Long Haul\"; memberCount: 5 }\n",
                          QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_circle_chat.qml")));
    // Opens the chat of `id` in the window, loaded; none when it does not load.
    const auto openChat = [&](qint64 id) -> std::unique_ptr<QObject> {
        QVariantMap properties{{QStringLiteral("circleId"), QString::number(id)}};
        std::unique_ptr<QObject> object(chatComponent.createWithInitialProperties(properties));
        auto *item = qobject_cast<QQuickItem *>(object.get());
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(chatComponent.errorString()));
            return nullptr;
        }
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(kChatWidth, kChatHeight));
        auto *opened = item->property("chatState").value<qv::CircleChatScreenState *>();
        if (!opened || !qvbench::findItem(item, QStringLiteral("chatMessages"))
            || !qvbench::spinUntil([opened] { return opened->bodyView() == u"list"; }, 20000)) {
            std::printf("the chat did not load\n");
            return nullptr;
        }
        return object;
    };
    // Draws the window a few times: after a chat left it, until then the
    // scene still holds the chat's textures and buffers.
    const auto drawWithout = [&window] {
        int drawn = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { ++drawn; });
        for (int frame = 0; frame < 3; ++frame) {
            const int before = drawn;
            window.update();
            qvbench::spinUntil([&] { return drawn > before; }, 2000);
        }
        QObject::disconnect(counting);
        qvbench::spinUntil([] { return false; }, 300);
    };

    // ---- first, a short chat opened, scrolled and closed ----
    // What the first chat of a session sets up once, whatever its length
    // (its types compiled, the drawing of text, glyphs and shapes ready, the
    // first rows' images) is no cost of the messages: as a user comes to a
    // long chat from the inbox, another chat or any screen of text, the
    // measured chat finds it set up.
    const ChatBenchPss coldBefore = chatBenchPss();
    {
        const qint64 shortId = qvtest::seedSocialBenchmarkCircle(service, kChatWarmUp);
        std::unique_ptr<QObject> warm = openChat(shortId);
        auto *warmState = warm ? warm->property("chatState").value<qv::CircleChatScreenState *>() : nullptr;
        if (!warmState || !chatBenchPageBack(warmState, kChatWarmUp))
            return 1;
        chatBenchScroll(window, qvbench::findItem(qobject_cast<QQuickItem *>(warm.get()), QStringLiteral("chatMessages")),
                        speed, nullptr, nullptr);
        qobject_cast<QQuickItem *>(warm.get())->setParentItem(nullptr);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drawWithout();

    // ---- the chat: opened, paged back to 500, a pass; then to 5,000 ----
    const ChatBenchPss chatBefore = chatBenchPss();
    std::unique_ptr<QObject> chatObject = openChat(circleId);
    if (!chatObject)
        return 1;
    auto *chat = qobject_cast<QQuickItem *>(chatObject.get());
    auto *state = chat->property("chatState").value<qv::CircleChatScreenState *>();
    QQuickItem *list = qvbench::findItem(chat, QStringLiteral("chatMessages"));
    QElapsedTimer paging;
    paging.start();
    if (!chatBenchPageBack(state, kChatEarlyCount)) {
        std::printf("paging back stopped at %d messages\n", state->messageCount());
        return 1;
    }
    const int earlyCount = state->messageCount();
    const int earlyRows = list->property("count").toInt();
    const ChatBenchPass early = chatBenchScroll(window, list, speed, nullptr, nullptr, earlyRows);
    const ChatBenchPss chatEarly = chatBenchPss();
    if (!chatBenchPageBack(state, kChatMessages)) {
        std::printf("paging back stopped at %d messages\n", state->messageCount());
        return 1;
    }
    const qint64 pagingMs = paging.elapsed();
    const int count = state->messageCount();
    const int rows = list->property("count").toInt();

    std::map<int, double> heights;
    QHash<QString, std::pair<QString, QSize>> posters;
    const ChatBenchPass chat1 = chatBenchScroll(window, list, speed, &heights, &posters, earlyRows);
    const ChatBenchPss chatAfter = chatBenchPss();
    const double listX = list->mapToScene(QPointF(0, 0)).x(), listY = list->mapToScene(QPointF(0, 0)).y();
    const double listW = list->width(), listH = list->height();
    chat->setParentItem(nullptr);

    // ---- the floor: plain rectangles of the same heights ----
    QVariantList floorHeights;
    for (int i = 0; i < rows; ++i) {
        const auto it = heights.find(i);
        floorHeights.append(it != heights.end() ? it->second : 0.0);
    }
    // The window draws without the chat before the floor's start is taken:
    // the release of the chat's textures and buffers during the floor's pass
    // would count against the floor.
    drawWithout();
    const ChatBenchPss floorBefore = chatBenchPss();
    QQmlComponent floorComponent(&engine);
    floorComponent.setData(R"(
import QtQuick
import Quorvane
Rectangle {
    property alias heights: floorList.model
    property alias listX: floorList.x
    property alias listY: floorList.y
    property alias listWidth: floorList.width
    property alias listHeight: floorList.height
    color: AppColors.background
    ListView {
        id: floorList
        objectName: "floorList"
        reuseItems: true
        cacheBuffer: 600
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        header: Item { width: 1; height: 8 }
        delegate: Rectangle {
            objectName: "floorRow"
            required property var modelData
            width: ListView.view.width
            height: modelData
            radius: 16
            color: AppColors.surface
        }
    }
})", QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_circle_chat_floor.qml")));
    std::unique_ptr<QObject> floorObject(floorComponent.create());
    auto *floor = qobject_cast<QQuickItem *>(floorObject.get());
    if (!floor) {
        std::fprintf(stderr, "%s\n", qPrintable(floorComponent.errorString()));
        return 1;
    }
    floor->setProperty("heights", floorHeights);
    floor->setProperty("listX", listX);
    floor->setProperty("listY", listY);
    floor->setProperty("listWidth", listW);
    floor->setProperty("listHeight", listH);
    floor->setParentItem(window.contentItem());
    floor->setSize(QSizeF(kChatWidth, kChatHeight));
    QQuickItem *floorList = qvbench::findItem(floor, QStringLiteral("floorList"));
    const ChatBenchPass floor1 = chatBenchScroll(window, floorList, speed, nullptr, nullptr);
    const ChatBenchPss floorAfter = chatBenchPss();

    // ---- second passes, the chat's memory after it ----
    floor->setParentItem(nullptr);
    chat->setParentItem(window.contentItem());
    const ChatBenchPass chat2 = chatBenchScroll(window, list, speed, nullptr, nullptr);
    const ChatBenchPss chatAfter2 = chatBenchPss();
    // Not part of any figure: how much of the chat's memory the QML engine's
    // garbage collector would give back, to tell its heap from the rest.
    engine.collectGarbage();
    const ChatBenchPss chatCollected = chatBenchPss();
    chat->setParentItem(nullptr);
    floor->setParentItem(window.contentItem());
    const ChatBenchPass floor2 = chatBenchScroll(window, floorList, speed, nullptr, nullptr);
    floor->setParentItem(nullptr);

    // Decoded poster bytes: every poster painted in the pass, as the image
    // cache holds it.
    const auto decoded = qv::AppImageCache::decodedImages();
    qint64 posterBytes = 0;
    int postersHeld = 0;
    for (const auto &[source, size] : std::as_const(posters)) {
        const QUrl url(source);
        if (url.scheme() != u"image")
            continue;
        const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        if (const std::optional<QImage> image = decoded->find(qv::CdnImageProvider::memoryKeyFor(id, size))) {
            posterBytes += image->sizeInBytes();
            ++postersHeld;
        }
    }
    const double ratio = window.devicePixelRatio();
    const int alive = chat1.mostAlive;
    const qint64 posterBound = qint64(alive * std::round(46 * ratio) * std::round(69 * ratio) * 4);

    const auto median2 = [](double a, double b) { return qvbench::median({a, b}); };
    const double chatFps = median2(chat1.pacing.medianFps, chat2.pacing.medianFps);
    const double floorFps = median2(floor1.pacing.medianFps, floor2.pacing.medianFps);
    const double fpsRatio = floorFps > 0 ? chatFps / floorFps : 0;
    const qint64 chatGrowth = chatAfter.own - chatBefore.own;
    const qint64 floorGrowth = floorAfter.own - floorBefore.own;
    const double perMessage = double(chatGrowth - floorGrowth) * 1024.0 / std::max(1, count);
    // The growth from 500 messages to 5,000, both after a pass, per further
    // message: it leaves out what the chat holds whatever its length
    // (compiled shaders, the rows' textures). It still holds whatever grows
    // with the frames drawn:
    // the pass over 5,000 messages draws ten times the frames of the first.
    const double slope = double(chatAfter.own - chatEarly.own) * 1024.0 / std::max(1, count - earlyCount);
    const double secondPass = chatAfter.own > 0 ? double(chatAfter2.own - chatAfter.own) / double(chatAfter.own) : 0;

    std::printf("circle chat, %d messages in %d rows (paged back in %.1f s), list %.0f x %.0f px, scrolled top to "
                "bottom at %.0f px/s\n",
                count, rows, pagingMs / 1000.0, listW, listH, speed);
    std::printf("load average before %s, after %s\n", qPrintable(loadBefore), qPrintable(chatBenchLoad()));
    chatBenchPrint("chat, pass 1", chat1.pacing);
    chatBenchPrint("chat, pass 2", chat2.pacing);
    chatBenchPrint("floor, pass 1", floor1.pacing);
    chatBenchPrint("floor, pass 2", floor2.pacing);
    std::printf("median of passes: chat %.1f fps, floor %.1f fps, ratio %.3f\n", chatFps, floorFps, fpsRatio);
    std::printf("  median >= 60 fps: %s; >= 0.9 x floor: %s\n", chatFps >= 60 ? "met" : "NOT MET",
                fpsRatio >= 0.9 ? "met" : "NOT MET");
    std::printf("PSS KiB (own = anonymous + shared memory; all in brackets)\n");
    std::printf("  chat:  before opening %lld (%lld), after the pass %lld (%lld), grew %lld; malloc's part grew %lld\n",
                chatBefore.own, chatBefore.total, chatAfter.own, chatAfter.total, chatGrowth,
                chatAfter.heap - chatBefore.heap);
    std::printf("  floor: before opening %lld (%lld), after the pass %lld (%lld), grew %lld; malloc's part grew %lld\n",
                floorBefore.own, floorBefore.total, floorAfter.own, floorAfter.total, floorGrowth,
                floorAfter.heap - floorBefore.heap);
    std::printf("  before it, a chat of %d messages opened, scrolled and closed, set up once: %lld\n", kChatWarmUp,
                chatBefore.own - coldBefore.own);
    std::printf("  growth beyond the floor per message: %.0f bytes (target under 2048): %s\n", perMessage,
                perMessage < 2048 ? "met" : "NOT MET");
    std::printf("  from %d to %d messages, each further message: %.0f bytes\n", earlyCount, count, slope);
    std::printf("  after a second pass %lld (%lld): %+.2f %% of the first (target within 2 %%): %s\n", chatAfter2.own,
                chatAfter2.total, secondPass * 100, std::abs(secondPass) <= 0.02 ? "met" : "NOT MET");
    std::printf("  after the engine's garbage collection %lld (malloc's part %lld; before it %lld)\n",
                chatCollected.own, chatCollected.heap, chatAfter2.heap);
    // The most rows a pass holds follows the shortest stretch of rows it
    // meets, which a longer chat is likelier to hold. So the two lengths are
    // compared over the same messages: the newest ones, all the shorter
    // chat holds. Over the whole pass, the floor's list of the same row
    // heights says what those heights alone ask for.
    std::printf("rows alive over the same %d newest messages: %d at %d messages, %d at %d messages: %s\n", earlyCount,
                early.mostAliveAtEnd, earlyCount, chat1.mostAliveAtEnd, count,
                early.mostAliveAtEnd == chat1.mostAliveAtEnd ? "the same" : "NOT THE SAME");
    std::printf("  over the whole pass: %d at %d messages; the floor's list, the same heights: %d\n", chat1.mostAlive,
                count, floor1.mostAlive);
    std::printf("decoded poster bytes %lld (%d posters, %d painted at a size), bound %lld (%d rows x (46 x %.1f) x "
                "(69 x %.1f) x 4): %s\n",
                posterBytes, postersHeld, int(posters.size()), posterBound, alive, ratio, ratio,
                posterBytes <= posterBound ? "within" : "OVER");
    Q_UNUSED(signIn);
    return 0;
}
