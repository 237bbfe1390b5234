// A card tap on Home to the first frame that shows the title page's title and
// backdrop, beside the floor: a bare page holding only that text and that
// image (same address, decode size and box) pushed by the same tap onto the
// same navigator, in the same run. Both with a cold image cache (titles never
// shown before) and a warm one (the same title again, three times). Every
// sample is printed beside the medians: a warm frame that uploads the picture
// again is a mode of its own. The test service
// answers at once; trailer autoplay is on (the stand-in trailer of the test
// service). Goal: warm at most 1.25 times the floor.
// Also printed: tap to the first frame showing the action bar; trailer
// attempt start to playing; the longest frame gap while the web view starts;
// Pss of this process with the web engine's processes after ten trailer pages
// against after one.
//
// Run by hand under a display, as root with the engine's sandbox off, e.g.
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_title_page_bench
#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "auth_service.h"
#include "bench_support.h"
#include "card_flight.h"
#include "content_routes.h"
#include "hero_state.h"
#include "home_routes.h"
#include "qml_module.h"
#include "stack_navigation.h"
#include "test_service.h"
#include "web_trailer_player.h"

#include <QCoro/QCoroTask>

#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <memory>
#include <iterator>
#include <functional>
#include <optional>
#include <cstdio>
#include <vector>

namespace {

// Each title is opened this many times again once its images are cached.
constexpr int kTitleBenchWarmTaps = 3;

const char *const kTitleBenchPage = "qrc:/qt/qml/Quorvane/features/content/ContentDetailScreen.qml";

// The floor page: the title and the backdrop as the title page asks for them,
// the picture in the box the wide title page's stage gives it (as wide as the
// page's capped column less the stage's margins, as tall as the stage) and the
// title where the stage's lede puts it, so both draw the same picture at the
// same size.
const char *const kTitleBenchBare = R"qml(
import QtQuick
import QtQuick.Window
import Quorvane
Rectangle {
    id: bare
    property var contentId
    property string title
    property string backdropUrl
    readonly property int pixels: Math.round((Screen.width > 0 ? Screen.width : 1920) * Screen.devicePixelRatio)
    readonly property real column: Math.min(width, 1100)
    color: AppColors.background
    Item {
        id: stage
        x: (bare.width - bare.column) / 2 + 16
        y: 12 + 46 + 10 + 16
        width: bare.column - 32
        height: DetailLayout.stageHeight(bare.height, 0)
        clip: true
        Image {
            objectName: "backdropImage"
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: bare.pixels
            source: bare.backdropUrl.length > 0 ? CdnImages.source(bare.backdropUrl, bare.pixels) : ""
        }
        Text {
            objectName: "detailTitle"
            x: 32
            y: parent.height - 32 - 200
            width: parent.width - 64
            text: bare.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.family: AppTypography.headFamily
            font.pixelSize: 48
            font.weight: Font.Bold
        }
    }
}
)qml";

QQuickItem *titleBenchFind(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *hit = titleBenchFind(child, name))
            return hit;
    return nullptr;
}

qv::HeroState *titleBenchHero(QQuickItem *page)
{
    QQuickItem *hero = titleBenchFind(page, QStringLiteral("trailerHero"));
    return hero ? hero->property("heroState").value<qv::HeroState *>() : nullptr;
}

void titleBenchClick(QQuickWindow &window, const QPointF &at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QGuiApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, {}, {});
    QGuiApplication::sendEvent(&window, &release);
}

// Proportional set size of a process and all its descendants, in KiB.
qint64 titleBenchPss(qint64 pid)
{
    qint64 total = 0;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool number = false;
        const qint64 child = it.fileName().toLongLong(&number);
        if (!number)
            continue;
        QFile stat(it.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            total += titleBenchPss(child);
    }
    return total;
}

struct TitleBenchRun {
    double titleMs = -1;   // tap to the first frame with the title and the backdrop
    double actionsMs = -1; // tap to the first frame with the action bar
    double pushMs = -1;    // the tap's own handling (the page made and pushed)
    double recordMs = -1;  // tap to the first frame after the record arrived
};

// Hears a window's frames from QML. A window's frameSwapped reaches its QML
// handlers before any C++ connection, and those handlers in the order they
// were made; a page's own handlers make its next parts (the title page makes
// its top bar and hero after its first frame). Made before any page, this one
// runs first, so a frame is timed when it was swapped, not after that work.
class TitleBenchSwapProbe : public QObject {
    Q_OBJECT
public:
    TitleBenchSwapProbe(QQmlEngine &engine, QQuickWindow &window, std::function<void()> onSwap)
        : m_onSwap(std::move(onSwap))
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Connections { property QtObject probe; function onFrameSwapped() { probe.swapped() } }",
                          QUrl(QStringLiteral("qrc:/bench_swap_probe.qml")));
        m_connections.reset(component.createWithInitialProperties(
            {{QStringLiteral("target"), QVariant::fromValue<QObject *>(&window)},
             {QStringLiteral("probe"), QVariant::fromValue<QObject *>(this)}}));
        if (!m_connections)
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    }
    bool listening() const { return m_connections != nullptr; }

public Q_SLOTS:
    void swapped() { m_onSwap(); }

private:
    std::function<void()> m_onSwap;
    std::unique_ptr<QObject> m_connections;
};

class TitleBench {
public:
    TitleBench(QQmlEngine &engine, QQuickWindow &window, QQuickItem *home)
        : m_window(window), m_home(home), m_probe(engine, window, [this] { onFrame(); })
    {
        m_clock.start();
    }
    bool listening() const { return m_probe.listening(); }

    // Taps the card and waits for the title and backdrop (and, with
    // `actions`, the action bar); returns the times from the tap.
    TitleBenchRun tap(const qv::FlightSpot &card, bool actions)
    {
        m_run = {};
        m_wantActions = actions;
        m_page = nullptr;
        QQuickItem *navigator = qv::nav::nearestNavigator(m_home);
        const QRectF rect = card.sceneRect();
        m_tapped = m_clock.nsecsElapsed();
        titleBenchClick(m_window, rect.center());
        m_run.pushMs = double(m_clock.nsecsElapsed() - m_tapped) / 1e6;
        m_page = navigator->property("currentItem").value<QQuickItem *>();
        const bool titlePage = m_page && m_page->property("detailState").value<QObject *>();
        qvbench::spinUntil([&] {
            return m_run.titleMs >= 0 && (!actions || m_run.actionsMs >= 0) && (!titlePage || m_run.recordMs >= 0);
        }, 20000);
        return m_run;
    }
    QQuickItem *page() const { return m_page; }

    void back()
    {
        QQuickItem *navigator = qv::nav::nearestNavigator(m_home);
        qv::nav::pop(navigator);
        qvbench::spinUntil([&] { return !navigator->property("busy").toBool(); }, 5000);
        qvbench::spinUntil([] { return false; }, 400);
    }

    // The longest gap between frames over the next `ms` milliseconds.
    double longestGap(int ms)
    {
        qvbench::FrameIntervals frames(m_window);
        qvbench::spinUntil([] { return false; }, ms);
        return frames.intervals.empty() ? 0 : *std::max_element(frames.intervals.begin(), frames.intervals.end());
    }

private:
    void onFrame()
    {
        if (!m_page)
            return;
        const double ms = double(m_clock.nsecsElapsed() - m_tapped) / 1e6;
        if (m_run.titleMs < 0) {
            QQuickItem *title = titleBenchFind(m_page, QStringLiteral("detailTitle"));
            QQuickItem *backdrop = titleBenchFind(m_page, QStringLiteral("backdropImage"));
            if (title && !title->property("text").toString().isEmpty() && backdrop
                && backdrop->property("status").toInt() == 1 && backdrop->opacity() > 0)
                m_run.titleMs = ms;
        }
        if (m_run.recordMs < 0) {
            const QObject *state = m_page->property("detailState").value<QObject *>();
            if (state && state->property("loaded").toBool())
                m_run.recordMs = ms;
        }
        if (m_wantActions && m_run.actionsMs < 0 && titleBenchFind(m_page, QStringLiteral("streamPill")))
            m_run.actionsMs = ms;
    }

    QQuickWindow &m_window;
    QQuickItem *m_home;
    QElapsedTimer m_clock;
    qint64 m_tapped = 0;
    QPointer<QQuickItem> m_page;
    bool m_wantActions = false;
    TitleBenchRun m_run;
    TitleBenchSwapProbe m_probe;
};

// Swaps the title page's component on the navigator for the bare page (the
// navigator keeps one component per page address) and back.
class TitleBenchFloor {
public:
    TitleBenchFloor(QQmlEngine &engine, QQuickItem *navigator) : m_navigator(navigator)
    {
        const QString name = QStringLiteral("page:") + QString::fromLatin1(kTitleBenchPage);
        m_real = navigator->findChild<QQmlComponent *>(name, Qt::FindDirectChildrenOnly);
        if (m_real)
            m_real->setObjectName(QStringLiteral("bench:real"));
        m_bare = new QQmlComponent(&engine, navigator);
        m_bare->setData(kTitleBenchBare, QUrl(QStringLiteral("qrc:/bench_bare_title.qml")));
        if (m_bare->isError())
            std::fprintf(stderr, "%s\n", qPrintable(m_bare->errorString()));
        m_bare->setObjectName(name);
    }
    ~TitleBenchFloor()
    {
        delete m_bare;
        if (m_real)
            m_real->setObjectName(QStringLiteral("page:") + QString::fromLatin1(kTitleBenchPage));
    }

private:
    QQuickItem *m_navigator;
    QPointer<QQmlComponent> m_real;
    QQmlComponent *m_bare;
};

// Where the title page's time goes: the tap's own handling (making and
// pushing the page) and the first frame after the record arrived.
void titleBenchPrintParts(const char *name, const std::vector<TitleBenchRun> &runs)
{
    std::vector<double> push, record;
    for (const TitleBenchRun &r : runs) {
        push.push_back(r.pushMs);
        record.push_back(r.recordMs);
    }
    std::printf("%-5s title page: tap handled (page made and pushed) median %.1f ms; record shown median %.1f ms\n", name,
                qvbench::median(push), qvbench::median(record));
}

// A tap whose frame never came (-1) is left out of the median and counted.
void titleBenchPrint(const char *name, const std::vector<double> &page, const std::vector<double> &floor)
{
    const auto reached = [](const std::vector<double> &all) {
        std::vector<double> kept;
        std::copy_if(all.begin(), all.end(), std::back_inserter(kept), [](double v) { return v >= 0; });
        std::sort(kept.begin(), kept.end());
        return kept;
    };
    const std::vector<double> pageKept = reached(page);
    const std::vector<double> floorKept = reached(floor);
    const double p = qvbench::median(pageKept);
    const double f = qvbench::median(floorKept);
    std::printf("%-5s title page median %7.1f ms (n=%zu)  bare page median %7.1f ms (n=%zu)  ratio %.2f\n", name, p,
                pageKept.size(), f, floorKept.size(), f > 0 ? p / f : 0.0);
    const auto samples = [](const char *side, const std::vector<double> &kept, size_t all) {
        std::printf("      %s:", side);
        for (const double v : kept)
            std::printf(" %.1f", v);
        if (kept.size() < all)
            std::printf("  (%zu taps never showed it)", all - kept.size());
        std::printf("\n");
    };
    samples("title page", pageKept, page.size());
    samples("bare page ", floorKept, floor.size());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);

    qvtest::TestService service;
    qvtest::installHomeRoutes(service);
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    qputenv("QUORVANE_CDN", service.origin().toUtf8());
    qputenv("QUORVANE_TRAILER", service.origin().toUtf8());
    qvtest::setHomeImageOrigin(service.origin());
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   qvtest::ScriptedResponse::json(200, QByteArray("null")).withTimes(-1));
    {
        // The guest's session is known, so the hero may start its trailer.
        auto session = qv::AuthService::instance().refresh();
        try {
            QCoro::waitFor(session);
        } catch (...) {
        }
    }

    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::AppImageCache::installAsDefault(engine);
    // Title pages play their trailers in a web view, as in the client.
    qv::HeroState::setPlayerFactory([](QQuickItem *parent) -> qv::TrailerPlayer * {
        return qv::WebTrailerPlayer::create(parent);
    });
    qv::loadAppFonts();
    qv::installAppTheme();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/QuorvaneApp.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *root = qobject_cast<QQuickItem *>(object.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1440, 1400);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1440, 1400));
    window.show();

    QQuickItem *homeScreen = nullptr;
    qvbench::spinUntil([&] {
        homeScreen = titleBenchFind(window.contentItem(), QStringLiteral("homeScreen"));
        return homeScreen && homeScreen->property("homeState").value<QObject *>()
            && homeScreen->property("homeState").value<QObject *>()->property("phase").toString() == u"loaded";
    }, 20000);
    if (!homeScreen) {
        std::fprintf(stderr, "no home feed\n");
        return 1;
    }
    qvbench::spinUntil([] { return false; }, 2500); // the rails' posters come in
    // The rail cards in the window, in a fixed order.
    const QHash<QString, qv::FlightSpot> spots = qv::flightSpots(homeScreen, QStringLiteral("expand/"), true);
    QStringList tags = spots.keys();
    tags.sort();
    QList<qv::FlightSpot> cards;
    QSet<QString> seen;
    // The service's own full record of a sample title: credits, studios,
    // outside ratings and a trailer link the stand-in player plays.
    qvtest::RecordedRequest sampleRequest;
    sampleRequest.method = QStringLiteral("GET");
    sampleRequest.path = QStringLiteral("/svc/api/content/101");
    const std::optional<qvtest::ScriptedResponse> sampleAnswer =
        qvtest::contentRoute(sampleRequest, QStringLiteral(QV_TEST_DATA_DIR), service.origin());
    const QJsonObject sample =
        sampleAnswer ? QJsonDocument::fromJson(sampleAnswer->body).object() : QJsonObject();
    if (!sample.contains(u"trailer_url")) {
        std::fprintf(stderr, "no sample record with a trailer\n");
        return 1;
    }
    for (const QString &tag : tags) {
        const QString id = tag.section(u'/', -1);
        // Only cards wholly in the window: a tap on a card cut by the
        // window's edge lands outside it and opens nothing.
        const QRectF rect = spots.value(tag).sceneRect();
        if (!seen.contains(id) && QRectF(0, 0, window.width(), window.height()).contains(rect)) {
            seen.insert(id);
            // Every title tapped has a full record (the sample's first, renamed).
            QJsonObject record = sample;
            record.insert(QStringLiteral("content_id"), id.toLongLong());
            record.insert(QStringLiteral("title"), QStringLiteral("Title %1").arg(id));
            record.insert(QStringLiteral("trailer_url"),
                          QStringLiteral("https://www.youtube.com/watch?v=qvplay%1").arg(id.toInt(), 5, 10, QLatin1Char('0')));
            // The backdrop the home card hands to the page.
            record.insert(QStringLiteral("backdrop"), service.origin() + QStringLiteral("/backdrop/%1.jpg").arg(id));
            service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/") + id,
                           qvtest::ScriptedResponse::json(200, record).withTimes(-1));
            cards.append(spots.value(tag));
        }
    }
    const int rounds = std::min<int>(6, int(cards.size()) / 2);
    if (rounds < 2) {
        std::fprintf(stderr, "too few cards on screen (%lld)\n", qlonglong(cards.size()));
        return 1;
    }
    QQuickItem *navigator = qv::nav::nearestNavigator(homeScreen);
    TitleBench bench(engine, window, homeScreen);
    if (!bench.listening())
        return 1;

    // Warm the page's component and the web engine once, on a title not measured.
    bench.tap(cards.last(), true);
    bench.back();

    std::vector<double> coldPage, coldFloor, warmPage, warmFloor, actions;
    std::vector<TitleBenchRun> coldRuns, warmRuns;
    for (int i = 0; i < rounds; ++i) {
        // Cold: titles whose images were never asked for; then warm: the same again.
        std::fprintf(stderr, "round %d of %d\n", i + 1, rounds);
        const TitleBenchRun page = bench.tap(cards.at(i), true);
        coldPage.push_back(page.titleMs);
        coldRuns.push_back(page);
        actions.push_back(page.actionsMs);
        bench.back();
        for (int k = 0; k < kTitleBenchWarmTaps; ++k) {
            const TitleBenchRun again = bench.tap(cards.at(i), false);
            warmPage.push_back(again.titleMs);
            warmRuns.push_back(again);
            bench.back();
        }
        {
            TitleBenchFloor floor(engine, navigator);
            const TitleBenchRun bare = bench.tap(cards.at(rounds + i), false);
            coldFloor.push_back(bare.titleMs);
            bench.back();
            for (int k = 0; k < kTitleBenchWarmTaps; ++k) {
                const TitleBenchRun bareAgain = bench.tap(cards.at(rounds + i), false);
                warmFloor.push_back(bareAgain.titleMs);
                bench.back();
            }
        }
    }
    std::printf("title page: card tap on Home to the first frame with the title and the backdrop, 1440x1400\n");
    titleBenchPrint("cold", coldPage, coldFloor);
    titleBenchPrint("warm", warmPage, warmFloor);
    titleBenchPrintParts("cold", coldRuns);
    titleBenchPrintParts("warm", warmRuns);
    std::printf("tap to the action bar: median %.1f ms\n", qvbench::median(actions));

    // The trailer: attempt start to playing, the longest frame gap while the
    // web view starts, and Pss after one trailer page and after ten.
    double attemptMs = -1;
    double gapMs = 0;
    {
        bench.tap(cards.at(0), true);
        qv::HeroState *hero = titleBenchHero(bench.page());
        QElapsedTimer t;
        t.start();
        qvbench::FrameIntervals frames(window);
        // The window draws every frame while this is measured, so a long gap
        // is the UI thread held up, never a still page with nothing to draw.
        const QMetaObject::Connection redraw =
            QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&window] { window.update(); },
                             Qt::QueuedConnection);
        window.update();
        if (hero && qvbench::spinUntil([&] { return hero->hasPlayer(); }, 8000)) {
            t.restart();
            if (qvbench::spinUntil([&] { return hero->playing(); }, 20000))
                attemptMs = double(t.elapsed());
        }
        QObject::disconnect(redraw);
        if (!frames.intervals.empty())
            gapMs = *std::max_element(frames.intervals.begin(), frames.intervals.end());
        bench.back();
    }
    std::printf("trailer: attempt start to playing %s%.0f ms; longest frame gap while the web view starts %.1f ms\n",
                attemptMs < 0 ? "(did not play) " : "", attemptMs, gapMs);
    qvbench::spinUntil([] { return false; }, 1500);
    const qint64 pssOne = titleBenchPss(QCoreApplication::applicationPid());
    for (int i = 1; i < 10; ++i) {
        bench.tap(cards.at(i % cards.size()), true);
        if (qv::HeroState *hero = titleBenchHero(bench.page()))
            qvbench::spinUntil([&] { return hero->playing(); }, 8000);
        bench.back();
    }
    qvbench::spinUntil([] { return false; }, 1500);
    const qint64 pssTen = titleBenchPss(QCoreApplication::applicationPid());
    std::printf("Pss with the engine's processes: after one trailer page %.1f MiB, after ten %.1f MiB, ratio %.2f\n",
                pssOne / 1024.0, pssTen / 1024.0, pssOne > 0 ? double(pssTen) / double(pssOne) : 0.0);
    return 0;
}

#include "title_page_bench.moc"
