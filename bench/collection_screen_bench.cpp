// The title-list page over the 5,000 generated titles of the test service's
// title set, at 1280 x 800, in three parts, each beside a floor measured in
// the same run:
//  1. The filter step alone: applyCollectionFilters for each sort in both
//     orders and for a genre, a rating and a type filter (thread CPU time),
//     beside a std::stable_sort of the same records by a key computed
//     beforehand. Target: every run under 16 ms.
//  2. Tap to frame: each sort chip in both orders, a genre, rating and type
//     chip, the clear cross and a watched mark from a row, tapped with the
//     mouse, from the press to the first swapped frame after the page shows
//     the result (median, p95), beside the same page whose filter step is
//     handed the result (the titles' positions) computed beforehand. Target: at most 1.5 x the floor.
//  3. Scrolling: the grid and the list scrolled at a fixed speed, beside
//     plain rectangles of the same sizes scrolled the same way (median frames
//     per second). Target: at least 0.9 x the floor. A third line, not
//     judged, scrolls the grid's rectangles with the page's posters in them:
//     the pictures' own cost under the renderer in use.
// Real and floor runs alternate.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_collection_screen_bench [runs] [parts]
// where parts names the parts to run, e.g. "scroll" or "filter,tap" (all
// three when left out).
#include "app_fonts.h"
#include "app_image_cache.h"
#include "api_client.h"
#include "app_theme.h"
#include "auth_service.h"
#include "bench_support.h"
#include "collection_filter_state.h"
#include "collection_screen.h"
#include "collection_screen_state.h"
#include "home_api.h"
#include "interactions_store.h"
#include "qml_module.h"
#include "search_routes.h"
#include "test_service.h"
#include "title_set_routes.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The rows built locally for part 1 and the count the page asks the service for both come from
// this constant, so the filter step and the page work on equally many titles.
constexpr int kTitles = 5000;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Together with the distance below this sets the length of one scroll: 9000 px at 1500 px/s is 6
// seconds, and at 60 frames per second each frame moves 25 px.
constexpr double kScrollSpeed = 1500; // pixels per second
constexpr double kScrollDistance = 9000;

// Counts only the processor time of the calling thread, so waiting and the work of other threads
// stay out of it. The value has no meaningful zero; only the difference of two calls made on the
// same thread is a duration.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Takes the values by copy because it sorts them; callers keep their order. The index is q times
// the count, rounded down and held within the last element: with 15 values the median is index 7
// and the p95 index 14, the largest; with 30 values the p95 is index 28, the second largest. An
// even count gives the upper of the two middle values, not their mean. An empty vector gives 0.
double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

QString stateLabel(const qv::CollectionFilterState &s)
{
    return s.sort + (s.order == qv::SortOrder::asc ? QStringLiteral(" asc") : QStringLiteral(" desc"));
}

// Runs a task to its end on the event loop; false when it threw or took
// longer than `capMs`.
template <typename T>
bool finishTask(QCoro::Task<T> task, int capMs = 20000)
{
    // Held on the heap and shared with the coroutine, since after a timeout the coroutine can
    // still be running and will write the flag when this function has long returned.
    auto done = std::make_shared<int>(0); // 1 done, 2 failed
    // The task and the flag are passed as parameters and not captured: parameters are moved into
    // the coroutine's frame, whereas captures live in the lambda object, which is gone once
    // finishTask returns.
    auto run = [](QCoro::Task<T> t, std::shared_ptr<int> flag) -> QCoro::Task<> {
        try {
            co_await t;
            *flag = 1;
        } catch (...) {
            *flag = 2;
        }
    };
    // A QCoro task starts at once and carries on after its handle is dropped, so the returned task
    // need not be kept.
    run(std::move(task), done);
    // A timeout leaves the flag at 0 and an exception sets it to 2; both give false, and the
    // caller can't tell them apart.
    return qvbench::spinUntil([done] { return *done != 0; }, capMs) && *done == 1;
}

// Searches depth first, the item itself before its children, and gives the first match in child
// order. isVisible also takes the ancestors into account, so a chip inside a hidden panel isn't
// found; the panel has to be open before the search.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *hit = findItem(child, name))
            return hit;
    return nullptr;
}

// Clicks the item's centre in window coordinates, rounded to whole pixels. The click goes through
// the window's normal delivery, so it reaches the item only if its centre lies inside the window
// and nothing above it takes the press.
void tap(QQuickWindow &window, QQuickItem *item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, at.toPoint());
}

// Runs the event loop for a fixed time, whether or not there is work. It can't end early, so the
// calls to it set much of the bench's running time.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // Objects released with deleteLater are normally freed by a running event loop. The bench
        // never enters exec(), and processEvents alone leaves such events pending, so old
        // delegates would pile up between runs without this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Milliseconds from a tap on `target` to the first frame swapped once
// `shown` holds; negative when no such frame came within 5 s.
double tapToFrame(QQuickWindow &window, QQuickItem *target, const std::function<bool()> &shown)
{
    QElapsedTimer clock;
    double at = -1;
    // Connected before the tap so that no frame is missed. Frames swapped before the result holds
    // are passed over, and once `at` is set later frames can't overwrite it. The basic render loop
    // chosen in main swaps on the GUI thread, so `shown` may read the page's state here without
    // locking.
    const QMetaObject::Connection c = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (at < 0 && shown())
            at = double(clock.nsecsElapsed()) / 1e6;
    });
    // Started directly before the tap, so the time covers the delivery of the press and release,
    // the page's handling of them and the drawing of the frame.
    clock.start();
    tap(window, target);
    qvbench::spinUntil([&] { return at >= 0; }, 5000);
    // The handler refers to locals of this function, so it must be gone before they are.
    QObject::disconnect(c);
    return at;
}

// Scrolls `flick` from `from` by kScrollDistance at kScrollSpeed, one step
// per frame, and gives the frame pacing.
qvbench::FramePacing scroll(QQuickWindow &window, QQuickItem *flick, double from)
{
    flick->setProperty("contentY", from);
    // The jump to the start creates delegates and may start picture loads. This wait comes before
    // the frame recorder is made, so that work isn't counted as scrolling.
    settle(800);
    qvbench::FrameIntervals frames(window);
    QElapsedTimer run;
    run.start();
    const double end = from + kScrollDistance;
    // The position follows from the time elapsed, not from a fixed step per frame. A slow frame is
    // therefore followed by a larger jump: after 100 ms the list stands 150 px on, however many
    // frames were drawn. The real page and the floor thus cover the same distance in the same
    // time, and only their frame counts differ.
    const QMetaObject::Connection c = QObject::connect(&window, &QQuickWindow::beforeSynchronizing, flick, [&] {
        const double y = std::min(end, from + double(run.elapsed()) * kScrollSpeed / 1000.0);
        flick->setProperty("contentY", y);
        // Each frame asks for the next one until the end is reached; without this the window would
        // stop drawing as soon as nothing else changed.
        if (y < end)
            window.update();
    }, Qt::DirectConnection);
    // Asks for the first frame, from which the handler keeps the chain going.
    window.update();
    // Waits 200 px worth of time, about 0.13 s, beyond the end, so that the last step is drawn
    // before the recording stops.
    while (double(run.elapsed()) * kScrollSpeed / 1000.0 < kScrollDistance + 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QObject::disconnect(c);
    return qvbench::framePacing(frames.intervals);
}

// 1. applyCollectionFilters alone.
bool filterStepAlone(const QList<qv::ApiContent> &items, int runs)
{
    struct Case {
        QString name;
        qv::CollectionFilterState state;
    };
    std::vector<Case> cases;
    for (const QString &sort : qv::FilterOptions::sorts()) {
        if (sort == u"Default")
            continue;
        for (const bool asc : {true, false}) {
            const auto state = qv::CollectionFilterState{}.editSort(sort).editOrder(asc);
            // The label is read from the finished state, so the printed name shows the order the
            // state really holds.
            cases.push_back({stateLabel(state), state});
        }
    }
    cases.push_back({QStringLiteral("genre Drama"), qv::CollectionFilterState{}.editGenre(QStringLiteral("Drama"))});
    cases.push_back({QStringLiteral("rating 7+"), qv::CollectionFilterState{}.editMinRating(7)});
    cases.push_back({QStringLiteral("type Anime"), qv::CollectionFilterState{}.editType(QStringLiteral("Anime"))});

    // The floor: the same records sorted by a key computed beforehand.
    std::vector<std::pair<double, qsizetype>> keyed;
    // A title without a rating gets the key 0 and so sorts behind the rated ones. The same keys
    // serve as the floor for each case, the genre, rating and type filters included.
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.push_back({items[i].meanRating.value_or(0), i});

    std::printf("\n1. filter step: applyCollectionFilters over %d titles, %d runs each (thread CPU ms)\n",
                int(items.size()), runs);
    std::printf("(order: collectionFilterOrder alone, the positions the page uses, no record copied)\n");
    std::printf("%-16s %9s %9s %9s %9s %9s %9s\n", "case", "median", "p95", "floor", "ratio", "order", "order p95");
    bool under16 = true, orderUnder16 = true;
    for (const Case &c : cases) {
        std::vector<double> times, floors, orders;
        for (int r = 0; r < runs; ++r) {
            double t0 = threadCpuMs();
            const QList<qsizetype> order = qv::collectionFilterOrder(items, c.state);
            orders.push_back(threadCpuMs() - t0);
            // Filtering can only drop or reorder titles, so a longer result means the step is
            // broken and its time worthless. The check also gives the result a use, so the call
            // can't be dropped as dead work.
            if (order.size() > items.size())
                std::abort();
            t0 = threadCpuMs();
            const QList<qv::ApiContent> out = qv::applyCollectionFilters(items, c.state);
            times.push_back(threadCpuMs() - t0);
            if (out.size() > items.size())
                std::abort();
            // A fresh copy for each run, because the sort works in place and a second run would
            // otherwise meet sorted keys. It is made before the clock starts, so copying the keys
            // isn't part of the floor.
            auto copy = keyed;
            QList<qv::ApiContent> sorted;
            t0 = threadCpuMs();
            std::stable_sort(copy.begin(), copy.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
            // Building the list of records belongs to the floor's time, since
            // applyCollectionFilters also returns whole records.
            sorted.reserve(items.size());
            for (const auto &k : copy)
                sorted.append(items[k.second]);
            floors.push_back(threadCpuMs() - t0);
        }
        const double median = quantile(times, 0.5), p95 = quantile(times, 0.95), floor = quantile(floors, 0.5);
        std::printf("%-16s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", qPrintable(c.name), median, p95, floor,
                    floor > 0 ? median / floor : 0, quantile(orders, 0.5), quantile(orders, 0.95));
        // main asks for at least 30 runs, and at 30 the p95 is the second largest time, so a
        // single outlier doesn't fail a case.
        under16 = under16 && p95 < 16;
        orderUnder16 = orderUnder16 && quantile(orders, 0.95) < 16;
    }
    std::printf("every filter run under 16 ms (p95): %s; every order alone under 16 ms (p95): %s\n",
                under16 ? "yes" : "NO", orderUnder16 ? "yes" : "NO");
    return under16;
}

// One tap to measure. prepare runs first and must leave the page in a state where shown is false;
// otherwise the first frame after the press would count as the result. A null item from prepare
// means there is nothing to tap, and ends the program.
struct TapCase {
    QString name;
    // Sets the page up before the tap (not timed) and names what to tap.
    std::function<QQuickItem *()> prepare;
    // The page shows the tap's result.
    std::function<bool()> shown;
};

} // namespace

int main(int argc, char **argv)
{
    // The render loop and the graphics API must be chosen before the first window is made. With
    // the basic loop, rendering happens on the GUI thread, which the frame handlers above rely on
    // when they read and set properties.
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    // At least 3 runs; an argument that isn't a number reads as 0 and so also gives 3.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    // Parts are found by substring, so their order and the separator don't matter. The page is
    // loaded whichever parts are named.
    const QString parts = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("filter,tap,scroll");
    const bool runFilter = parts.contains(u"filter"), runTap = parts.contains(u"tap"),
               runScroll = parts.contains(u"scroll");
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    QStandardPaths::setTestModeEnabled(true);

    qvtest::TestService service;
    if (!service.start())
        return 1;
    qvtest::installTitleSetRoutes(service);
    qvtest::installSearchRoutes(service); // the genre list
    // The origin is known only once the service has started, and the first request is the session
    // refresh further down, so the addresses are set between the two.
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qputenv("QUORVANE_CDN", service.origin().toUtf8());

    // Part 1 works on the rows parsed directly, with no request and no page involved.
    const QList<qv::ApiContent> items =
        qv::ApiPage::fromJson(QJsonObject{{QStringLiteral("items"), qvtest::titleSetRows(kTitles)}}, u"items").items;
    // A part that was left out counts as met in the closing summary, here and for the other two,
    // so only the parts named in the run say anything there.
    const bool filterOk = !runFilter || filterStepAlone(items, std::max(runs, 30));

    // Signed in, nothing watched yet; marks are accepted.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   qvtest::ScriptedResponse::json(200, QJsonObject{{QStringLiteral("user"), QJsonObject{
                       {QStringLiteral("id"), QStringLiteral("u1")}, {QStringLiteral("name"), QStringLiteral("Ada")},
                       {QStringLiteral("email"), QStringLiteral("ada@example.com")}}}}));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/interactions"),
                   qvtest::ScriptedResponse::json(200, QByteArray(R"({"watched":[],"watchlist":[]})")));
    service.scriptPrefix(QStringLiteral("POST"), QStringLiteral("/svc/api/interactions/"),
                         qvtest::ScriptedResponse::json(200, QByteArray("{}")));
    service.scriptPrefix(QStringLiteral("DELETE"), QStringLiteral("/svc/api/interactions/"),
                         qvtest::ScriptedResponse::json(200, QByteArray("{}")));
    // The refresh must both finish and give the user id scripted above; an answer without that
    // user would leave the watched-mark case without a signed-in user.
    if (!finishTask(qv::AuthService::instance().refresh()) || qv::AuthService::instance().userId() != u"u1") {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // The task's own result is ignored; whether the store is loaded decides below.
    finishTask(qv::InteractionsStore::instance().load());
    if (!qv::InteractionsStore::instance().isLoaded()) {
        std::fprintf(stderr, "interactions did not load\n");
        return 1;
    }

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/collection/CollectionScreen.qml")));
    std::unique_ptr<QObject> object(component.create());
    // create() gives null on an error and the cast keeps null, so the one check covers a component
    // that failed to load as well as a root that isn't an item.
    auto *page = qobject_cast<QQuickItem *>(object.get());
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(kWidth, kHeight);
    // This sets the visual parent only. `object` still owns the page, which is why the page can be
    // taken out of the window and put back in part 3 without being destroyed.
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(kWidth, kHeight));
    window.show();
    qv::startCollectionScreen(page, QStringLiteral("Bench"), [] () -> QCoro::Task<qv::ApiPage> {
        auto request = qv::ApiClient::instance().getJson(QStringLiteral("/api/test/titles"),
                                                         {{QStringLiteral("count"), QString::number(kTitles)}});
        const QJsonValue answer = co_await request;
        co_return qv::ApiPage::fromJson(answer, u"items");
    });
    auto *st = page->property("collectionState").value<qv::CollectionScreenState *>();
    // The genres are waited for as well as the titles, because the genre case needs its chip to
    // exist.
    if (!st || !qvbench::spinUntil([&] { return st->loaded() && !st->genres().isEmpty(); }, 30000)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    settle(1500);
    QQuickItem *toolbar = findItem(page, QStringLiteral("collectionToolbar"));
    auto *list = findItem(page, QStringLiteral("collectionList"));
    if (!toolbar || !list)
        return 1;

    // 2. Tap to frame.
    const qv::CollectionFilterState none;
    // The floor's step: results computed beforehand for every state a case
    // shows (looked up, not computed).
    std::vector<std::pair<qv::CollectionFilterState, QList<qsizetype>>> precomputed;
    // Stores positions into the page's current list, so it may only be called once the titles are
    // loaded, and the results hold only while that list stays as it is.
    const auto remember = [&](const qv::CollectionFilterState &s) {
        precomputed.push_back({s, qv::collectionFilterOrder(*st->items(), s)});
    };
    // Looks the state up by equality in a short list, which costs next to nothing beside a sort. A
    // state that was never remembered ends the program instead of being computed, since computing
    // it would quietly raise the floor and flatter the ratio. A new case must therefore pass the
    // state it shows to `remember`.
    const auto floorStep = [&precomputed](const QList<qv::ApiContent> &, const qv::CollectionFilterState &s) {
        for (const auto &[state, result] : precomputed)
            if (state == s)
                return result;
        std::fprintf(stderr, "no precomputed result for a state\n");
        std::abort();
        return QList<qsizetype>{};
    };
    // Puts the page into a known starting state before each tap. The panels are opened after the
    // filters are set, and the view is moved to the top only after a wait; the second wait lets
    // that move finish, so its frames don't fall into the timed span.
    const auto from = [&](const qv::CollectionFilterState &base, bool filterOpen, bool sortOpen, bool listView) {
        if (st->listShown() != listView)
            st->setListView(listView);
        st->setFilters(base);
        toolbar->setProperty("filterOpen", filterOpen);
        toolbar->setProperty("sortOpen", sortOpen);
        settle(150);
        // The page's top, header included, once the panels have their height.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        settle(250);
    };
    const auto showing = [st](const qv::CollectionFilterState &want) {
        return [st, want] { return st->filters() == want; };
    };

    std::vector<TapCase> cases;
    for (const QString &sort : qv::FilterOptions::sorts()) {
        if (sort == u"Default")
            continue;
        const auto desc = none.editSort(sort);
        const auto asc = desc.editOrder(true);
        remember(desc);
        remember(asc);
        // Two cases per sort. The first starts with no filters and taps the sort's chip; the
        // second starts from that sort already applied and taps only the order chip, so each tap
        // changes one thing.
        cases.push_back({stateLabel(desc), [=] {
                             from(none, false, true, false);
                             return findItem(toolbar, QStringLiteral("toolbarSort:") + sort);
                         }, showing(desc)});
        cases.push_back({stateLabel(asc), [=] {
                             from(desc, false, true, false);
                             return findItem(toolbar, QStringLiteral("toolbarOrder:Asc"));
                         }, showing(asc)});
    }
    const auto genre = none.editGenre(QStringLiteral("Drama"));
    const auto rating = none.editMinRating(7);
    const auto type = none.editType(QStringLiteral("Anime"));
    const auto busy = none.editSort(QStringLiteral("Rating")).editGenre(QStringLiteral("Drama"));
    const auto byRating = none.editSort(QStringLiteral("Rating"));
    // `busy` is no tap's result but the starting state of the clear cross, which the floor's step
    // can also be asked for. `byRating` is remembered only through the loop above, so a sort named
    // Rating has to stay in the list of sorts.
    for (const auto &s : {genre, rating, type, busy})
        remember(s);
    cases.push_back({QStringLiteral("genre Drama"), [=] {
                         from(none, true, false, false);
                         return findItem(toolbar, QStringLiteral("toolbarGenre:Drama"));
                     }, showing(genre)});
    cases.push_back({QStringLiteral("rating 7+"), [=] {
                         from(none, true, false, false);
                         return findItem(toolbar, QStringLiteral("toolbarRating:7"));
                     }, showing(rating)});
    cases.push_back({QStringLiteral("type Anime"), [=] {
                         from(none, true, false, false);
                         return findItem(toolbar, QStringLiteral("toolbarType:Anime"));
                     }, showing(type)});
    // Starts from a sort and a genre together with both panels closed, so the tap has to drop both
    // to reach the empty state.
    cases.push_back({QStringLiteral("clear cross"), [=] {
                         from(busy, false, false, false);
                         return findItem(toolbar, QStringLiteral("toolbarClear"));
                     }, showing(none)});
    // A watched mark from the first row of the list sorted by rating; it
    // marks and unmarks in turn.
    std::shared_ptr<qint64> markedId = std::make_shared<qint64>(0);
    // Shared pointers because prepare and shown each capture by copy: both copies point to the
    // same values, so shown sees what prepare wrote. Plain values would stay at 0 and false.
    std::shared_ptr<bool> markedWant = std::make_shared<bool>(false);
    // The return type is spelled out because one branch returns nullptr, which would clash with
    // the deduced pointer type.
    cases.push_back({QStringLiteral("watched mark"), [=]() -> QQuickItem * {
                         from(byRating, false, false, true);
                         QQuickItem *row = findItem(list, QStringLiteral("collectionRow"));
                         if (!row)
                             return nullptr;
                         *markedId = row->property("contentId").toLongLong();
                         *markedWant = !qv::InteractionsStore::instance().has(qv::Interaction::watched, *markedId);
                         return findItem(row, QStringLiteral("rowWatched"));
                     },
                     [=] {
                         // The store and the page must both show the new mark before a frame
                         // counts; the store alone could change before the page has followed.
                         return qv::InteractionsStore::instance().has(qv::Interaction::watched, *markedId) == *markedWant
                             && st->isWatched(*markedId) == *markedWant && st->visibleCount() > 0;
                     }});

    std::vector<std::vector<double>> real(cases.size()), floors(cases.size());
    for (int r = 0; r < (runTap ? runs : 0); ++r) {
        for (size_t i = 0; i < cases.size(); ++i) {
            // Each real tap is followed at once by its floor tap, so a slow drift of the machine
            // touches both about equally.
            for (const bool atFloor : {false, true}) {
                // Set before prepare, so the starting state is built with the same step as the
                // tap. An empty step stands for the page's own.
                st->setFilterStep(atFloor ? qv::CollectionFilterStep(floorStep) : qv::CollectionFilterStep());
                // The item is looked up again for each run and no pointer is kept, since changing
                // the filters or the layout may replace the delegates.
                QQuickItem *target = cases[i].prepare();
                if (!target) {
                    std::fprintf(stderr, "%s: nothing to tap\n", qPrintable(cases[i].name));
                    return 1;
                }
                const double ms = tapToFrame(window, target, cases[i].shown);
                if (ms < 0) {
                    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
                    std::fprintf(stderr, "%s: the tap at %.0f,%.0f showed nothing (filters now: %s)\n", qPrintable(cases[i].name),
                                 at.x(), at.y(), qPrintable(st->filters().chipLabels().join(u',')));
                    return 1;
                }
                (atFloor ? floors : real)[i].push_back(ms);
            }
        }
    }
    // The scrolling part must run on the page's own step again, not on the lookup.
    st->setFilterStep({});
    double worstTap = 0;
    if (runTap) {
        std::printf("\n2. tap to frame at %d x %d over %d titles, %d runs each (ms, wall clock)\n", kWidth, kHeight, kTitles,
                    runs);
        std::printf("%-16s %9s %9s %9s %9s %9s\n", "case", "median", "p95", "floor", "floor p95", "ratio");
        for (size_t i = 0; i < cases.size(); ++i) {
            // The ratio compares medians; the p95 columns are printed for reading and not judged.
            // The case with the highest ratio decides the verdict.
            const double m = quantile(real[i], 0.5), f = quantile(floors[i], 0.5);
            const double ratio = f > 0 ? m / f : 0;
            worstTap = std::max(worstTap, ratio);
            std::printf("%-16s %9.1f %9.1f %9.1f %9.1f %9.2f\n", qPrintable(cases[i].name), m, quantile(real[i], 0.95), f,
                        quantile(floors[i], 0.95), ratio);
        }
        std::printf("worst tap-to-frame ratio %.2f (target <= 1.5): %s\n", worstTap, worstTap <= 1.5 ? "met" : "NOT MET");
    }

    // 3. Scrolling, the grid and the list, beside rectangles of their sizes.
    from(none, false, false, false);
    // The scroll position at which the first row touches the top of the view, so the header is
    // left out of the scroll. A list with a header 300 px high and an originY of -300 gives 0.
    const double gridStart = list->property("originY").toDouble() + list->property("headerItem").value<QQuickItem *>()->height();
    // The tile sizes and the column count are read while the grid is shown, before the next call
    // switches to the list.
    const double tileWidth = page->property("tileWidth").toDouble();
    const double tileHeight = page->property("tileHeight").toDouble();
    const int columns = page->property("columns").toInt();
    from(none, false, false, true);
    double rowHeight = 0;
    if (QQuickItem *row = findItem(list, QStringLiteral("collectionRow")))
        rowHeight = row->height();
    // Worked out anew for the list, since originY and the header may differ from the grid's.
    const double listStart = list->property("originY").toDouble() + list->property("headerItem").value<QQuickItem *>()->height();
    if (rowHeight <= 0)
        return 1;

    engine.rootContext()->setContextProperty(QStringLiteral("benchRows"), int(st->model()->rowCount()));
    QQmlComponent floorComponent(&engine);
    // The text is compiled as given; the address passed after it isn't loaded but serves as the
    // base for relative names and in error messages.
    floorComponent.setData(R"(
import QtQuick
import Quorvane
Rectangle {
    id: root
    property bool grid: true
    property int columns: 6
    property real tileWidth: 100
    property real tileHeight: 100
    property real rowHeight: 100
    property int rows: 0
    // Each grid rectangle shows a poster of the page's posters over its
    // upper part, asked and decoded as the page's are (the share of the
    // pictures alone; not part of the floor).
    property bool posters: false
    property string posterOrigin
    color: AppColors.background
    ListView {
        objectName: "floorList"
        anchors.fill: parent
        model: root.rows
        spacing: root.grid ? 20 : 0
        clip: true
        reuseItems: true
        cacheBuffer: 400
        delegate: Item {
            id: floorRow
            required property int index
            width: ListView.view.width
            height: root.grid ? root.tileHeight : root.rowHeight
            Repeater {
                model: root.grid ? root.columns : 1
                Rectangle {
                    required property int index
                    x: 16 + index * (root.tileWidth + 12)
                    width: root.grid ? root.tileWidth : parent.width - 32
                    height: parent.height
                    radius: 14
                    color: AppColors.surface
                    Image {
                        visible: root.posters
                        width: parent.width
                        height: parent.width * 22 / 15
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        source: root.posters ? CdnImages.source(root.posterOrigin + "/images/poster-"
                                                                + ((floorRow.index * root.columns + index) % 24) + ".jpg", 320) : ""
                        sourceSize.width: 320
                    }
                }
            }
        }
    }
})", QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_collection_floor.qml")));
    std::unique_ptr<QObject> floorObject(floorComponent.create());
    auto *floorPage = qobject_cast<QQuickItem *>(floorObject.get());
    if (!floorPage) {
        std::fprintf(stderr, "%s\n", qPrintable(floorComponent.errorString()));
        return 1;
    }
    // The page's measured sizes replace the defaults, so the rectangles cover the same area as the
    // real tiles and rows.
    floorPage->setProperty("columns", columns);
    floorPage->setProperty("tileWidth", tileWidth);
    floorPage->setProperty("tileHeight", tileHeight);
    floorPage->setProperty("rowHeight", rowHeight);
    floorPage->setProperty("posterOrigin", service.origin());
    floorPage->setSize(QSizeF(kWidth, kHeight));
    // The search works although the floor page isn't in a window yet, because an item without a
    // parent is visible by its own flag alone.
    QQuickItem *floorList = findItem(floorPage, QStringLiteral("floorList"));

    struct ScrollCase {
        const char *name;
        bool grid;
        double start;
        bool posters; // the rectangles with posters in place of the page
    };
    const ScrollCase scrolls[] = {{"grid", true, gridStart, false},
                                  {"list", false, listStart, false},
                                  {"posters", true, gridStart, true}};
    std::printf("\n3. scrolling at %.0f px/s over %.0f px (frames per second)\n", kScrollSpeed, kScrollDistance);
    std::printf("%-6s %8s %8s %8s %8s %8s %8s %7s\n", "layout", "median", "p10", ">33ms", "floor", "floor p10",
                "fl >33ms", "ratio");
    // A start value above any real ratio, so the first judged case replaces it.
    double worstScroll = 1e9;
    for (const ScrollCase &sc : scrolls) {
        if (!runScroll)
            break;
        std::vector<double> realFps, floorFps, realP10, floorP10;
        int realOver = 0, floorOver = 0;
        // Three rounds of two scrolls for each of the three cases make 18 scrolls. At about 6.9 s
        // each, the wait at the start included, the part takes a little over two minutes.
        for (int r = 0; r < 3; ++r) {
            // The page (or, for "posters", the rectangles with posters).
            qvbench::FramePacing p;
            if (sc.posters) {
                // Only one of the two pages is in the window at a time, so the other costs no
                // drawing during a scroll.
                page->setParentItem(nullptr);
                floorPage->setProperty("grid", true);
                floorPage->setProperty("posters", true);
                floorPage->setProperty("rows", st->model()->rowCount());
                floorPage->setParentItem(window.contentItem());
                settle(300);
                p = scroll(window, floorList, floorList->property("originY").toDouble());
                // Switched off before the plain rectangles are scrolled in the same round;
                // otherwise the floor would carry the pictures too.
                floorPage->setProperty("posters", false);
            } else {
                floorPage->setParentItem(nullptr);
                page->setParentItem(window.contentItem());
                from(none, false, false, !sc.grid);
                // The page starts below its header, while the rectangles, having no header, start
                // at their originY; both thus begin with the first row at the top.
                p = scroll(window, list, sc.start);
            }
            realFps.push_back(p.medianFps);
            realP10.push_back(p.p10Fps);
            realOver += p.over33;
            // The rectangles.
            page->setParentItem(nullptr);
            floorPage->setProperty("grid", sc.grid);
            floorPage->setProperty("rows", st->model()->rowCount());
            floorPage->setParentItem(window.contentItem());
            settle(300);
            const qvbench::FramePacing f = scroll(window, floorList, floorList->property("originY").toDouble());
            floorFps.push_back(f.medianFps);
            floorP10.push_back(f.p10Fps);
            floorOver += f.over33;
        }
        // The median over the three rounds of each round's median rate. The counts of frames over
        // 33 ms are sums over all three rounds.
        const double m = qvbench::median(realFps), f = qvbench::median(floorFps);
        const double ratio = f > 0 ? m / f : 0;
        // The poster run compares rectangles with rectangles, so it doesn't touch the page's
        // verdict.
        if (!sc.posters)
            worstScroll = std::min(worstScroll, ratio);
        std::printf("%-6s %8.1f %8.1f %8d %8.1f %8.1f %8d %7.2f\n", sc.name, m, qvbench::median(realP10), realOver, f,
                    qvbench::median(floorP10), floorOver, ratio);
    }
    floorPage->setParentItem(nullptr);
    page->setParentItem(window.contentItem());
    std::printf("worst scrolling ratio %.2f (target >= 0.9): %s\n", worstScroll, worstScroll >= 0.9 ? "met" : "NOT MET");
    std::printf("\nfilter step under 16 ms: %s; tap to frame <= 1.5 x floor: %s; scrolling >= 0.9 x floor: %s\n",
                filterOk ? "met" : "NOT MET", worstTap <= 1.5 ? "met" : "NOT MET", worstScroll >= 0.9 ? "met" : "NOT MET");
    // A missed target still exits with 0 and shows only in the printed text; 1 is returned when
    // the bench could not be set up or a tap had no result.
    return 0;
}
