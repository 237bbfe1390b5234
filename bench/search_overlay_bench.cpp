// Key press to frame in the search overlay: from a key press in the search
// field to the first frame that shows the character, and to the first frame
// that shows the results of the search it starts (the test service answers
// at once; the 300 ms wait before a search runs on a virtual clock, moved on
// right after the press, so it is not part of the figure). Measured over the
// home feed in the shell, beside the same overlay over a plain tinted
// backdrop (the floor). Prints median and 95th percentile of both and the
// ratio of each to the floor.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_search_overlay_bench
#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "auth_service.h"
#include "home_routes.h"
#include "qml_module.h"
#include "search_overlay.h"
#include "search_overlay_state.h"
#include "search_routes.h"
#include "test_service.h"
#include "virtual_clock.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSearchRounds = 12;

struct SearchBenchFigures {
    std::vector<double> charMs;
    std::vector<double> resultsMs;
};

double searchBenchQuantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

bool searchBenchSpin(const std::function<bool()> &cond, int capMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > capMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// The first item of that name in the item tree under `item`.
QQuickItem *searchBenchFind(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *hit = searchBenchFind(child, name))
            return hit;
    return nullptr;
}

void searchBenchKey(QQuickWindow &window, Qt::Key key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QGuiApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QGuiApplication::sendEvent(&window, &release);
}

// Opens the overlay over `root` in a window, types "dune" letter by letter
// and clears it again, kSearchRounds times; times the letters.
SearchBenchFigures searchBenchMeasure(QQmlEngine &engine, const QUrl &rootUrl, const QByteArray &rootQml,
                                      qv::VirtualClock &clock)
{
    SearchBenchFigures out;
    QQmlComponent component(&engine);
    if (rootQml.isEmpty())
        component.loadUrl(rootUrl);
    else
        component.setData(rootQml, rootUrl);
    std::unique_ptr<QObject> object(component.create());
    auto *root = qobject_cast<QQuickItem *>(object.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return out;
    }
    QQuickWindow window;
    window.resize(1280, 860);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1280, 860));
    window.show();
    window.requestActivate();
    searchBenchSpin([] { return false; }, 1500); // the feed loads and settles

    auto opening = qv::showSearchOverlay(root);
    QQuickItem *overlay = nullptr;
    searchBenchSpin([&] {
        overlay = searchBenchFind(window.contentItem(), QStringLiteral("searchOverlay"));
        return overlay != nullptr;
    });
    QQuickItem *field = searchBenchFind(overlay, QStringLiteral("searchField"));
    auto *state = overlay ? overlay->property("searchState").value<qv::SearchOverlayState *>() : nullptr;
    if (!field || !state) {
        std::fprintf(stderr, "no search overlay\n");
        return out;
    }
    searchBenchSpin([] { return false; }, 800); // the backdrop is captured and blurred

    QElapsedTimer clockRun;
    clockRun.start();
    qint64 lastFrame = -1;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { lastFrame = clockRun.nsecsElapsed(); });
    const QString word = QStringLiteral("dune");
    for (int round = 0; round < kSearchRounds; ++round) {
        for (const QChar c : word) {
            searchBenchSpin([&] {
                window.requestActivate();
                return field->hasActiveFocus();
            });
            const qint64 pressed = clockRun.nsecsElapsed();
            searchBenchKey(window, Qt::Key(Qt::Key_A + (c.unicode() - 'a')), QString(c));
            if (!searchBenchSpin([&] { return lastFrame > pressed; }))
                return out;
            out.charMs.push_back(double(lastFrame - pressed) / 1e6);
            clock.advance(300); // the search starts now
            if (!searchBenchSpin([&] { return !state->resultsPending() || state->failed(); }))
                return out;
            const qint64 answered = clockRun.nsecsElapsed();
            if (!searchBenchSpin([&] { return lastFrame > answered; }))
                return out;
            out.resultsMs.push_back(double(lastFrame - pressed) / 1e6);
        }
        for (int i = 0; i < word.size(); ++i)
            searchBenchKey(window, Qt::Key_Backspace, QString());
        clock.advance(300);
        searchBenchSpin([] { return false; }, 100);
    }
    QMetaObject::invokeMethod(overlay, "close");
    searchBenchSpin([] { return false; }, 300);
    return out;
}

void searchBenchPrint(const char *name, const SearchBenchFigures &f)
{
    std::printf("%-6s presses %3zu  character median %6.2f ms p95 %6.2f ms  results median %6.2f ms p95 %6.2f ms\n",
                name, f.charMs.size(), searchBenchQuantile(f.charMs, 0.5), searchBenchQuantile(f.charMs, 0.95),
                searchBenchQuantile(f.resultsMs, 0.5), searchBenchQuantile(f.resultsMs, 0.95));
}

double searchBenchRatio(const std::vector<double> &a, const std::vector<double> &b, double q)
{
    const double floor = searchBenchQuantile(b, q);
    return floor > 0 ? searchBenchQuantile(a, q) / floor : 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);

    qvtest::TestService service;
    qvtest::installHomeRoutes(service);
    qvtest::installSearchRoutes(service);
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qputenv("QUORVANE_CDN", service.origin().toUtf8());
    qvtest::setHomeImageOrigin(service.origin());

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);
    qv::loadAppFonts();
    qv::installAppTheme();

    // The sign-in state resolves as the client's start resolves it (a guest
    // here): until then Home's personal rows show their loading faces, whose
    // shimmer a user never sees past the first moments.
    auto restoring = qv::AuthService::instance().restore();
    if (!searchBenchSpin([] { return !qv::AuthService::instance().loading(); })) {
        std::fprintf(stderr, "the sign-in state did not resolve\n");
        return 1;
    }

    qv::VirtualClock clock;
    qv::Clock::setInstance(&clock);

    const SearchBenchFigures floor = searchBenchMeasure(engine, QUrl(QStringLiteral("qrc:/bench_search_floor.qml")), R"(
import QtQuick
Rectangle { color: "#737373" }
)", clock);
    const SearchBenchFigures feed =
        searchBenchMeasure(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/QuorvaneApp.qml")), {}, clock);
    qv::Clock::setInstance(nullptr);

    searchBenchPrint("floor", floor);
    searchBenchPrint("feed", feed);
    std::printf("feed / floor: character median %.3f p95 %.3f, results median %.3f p95 %.3f (target <= 1.1)\n",
                searchBenchRatio(feed.charMs, floor.charMs, 0.5), searchBenchRatio(feed.charMs, floor.charMs, 0.95),
                searchBenchRatio(feed.resultsMs, floor.resultsMs, 0.5),
                searchBenchRatio(feed.resultsMs, floor.resultsMs, 0.95));
    return feed.charMs.empty() || floor.charMs.empty() ? 1 : 0;
}
