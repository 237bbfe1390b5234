// The screens a newcomer sees with the data scripts/run serves: Home, a
// film's title page, a series' episode guide, the search overlay with text
// typed, and Downloads, each saved under build/screenshots (demo-*.png) to be
// looked at; and what they show is checked: every picture they draw loaded.
#include "../auth/auth_test_support.h"
#include "shell_test_support.h"

#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "auth_service.h"
#include "catalogue_routes.h"
#include "content_detail.h"
#include "content_detail_screen_state.h"

#include <QtQuick/QQuickItem>

#include <iostream>

using namespace qvtest;

namespace {

// Starts each test from the same state: sample routes on the test service, the addresses pointing
// at it, fonts and theme in place and the demo account signed in. The two static helpers are what
// the tests share for checking a screen and then saving it.
class SampleCatalogueScreensTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, since the routes and the addresses below are taken from its
        // service.
        ServiceFixture::SetUp();
        installSampleCatalogueRoutes(service);
        // The addresses are set before the sign-in and before a test makes its window, so nothing
        // started later sees them unset.
        for (const char *name : {"QUORVANE_CDN", "QUORVANE_GUIDE", "QUORVANE_TVMAZE", "QUORVANE_TRAILER"})
            qputenv(name, service.origin().toUtf8());
        qv::loadAppFonts();
        qv::installAppTheme();
        finish(qv::AuthService::instance().restore());
        finish(qv::AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password")));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no screen is checked
        // without a session. TearDown still runs.
        ASSERT_TRUE(qv::AuthService::instance().signedIn());
    }
    void TearDown() override
    {
        // The environment belongs to the process, not to the fixture: left set, these would point
        // later tests at this test's service.
        for (const char *name : {"QUORVANE_CDN", "QUORVANE_GUIDE", "QUORVANE_TVMAZE", "QUORVANE_TRAILER"})
            qunsetenv(name);
        ServiceFixture::TearDown();
    }

    // Every Image of the window that shows an address is ready, none failed.
    static void picturesLoaded(ShellWindow &w, const QString &screen)
    {
        QStringList failed, loading;
        // The lambda calls itself, which is why it is held in a named std::function. Hidden
        // branches are walked too, but isVisible() is false for an item below a hidden parent, so
        // their pictures are not counted.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->inherits("QQuickImage") && item->isVisible()) {
                const QString source = item->property("source").toUrl().toString();
                const int status = item->property("status").toInt(); // 1 ready, 2 loading, 3 error
                if (!source.isEmpty() && status == 3)
                    failed.append(source);
                if (!source.isEmpty() && status == 2)
                    loading.append(source);
            }
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        // Both lists are cleared on each pass, so after the wait they describe the last pass
        // alone. A failed picture does not end the wait; with one failed and one loading, it goes
        // on until the second settles or 20 seconds are over.
        const bool settled = spinUntil([&] {
            failed.clear();
            loading.clear();
            walk(w.window.contentItem());
            return loading.isEmpty();
        }, 20000);
        // These are EXPECTs so that both lists are reported and the caller still goes on to save
        // the screenshot, which helps to see what is missing.
        EXPECT_TRUE(settled) << screen.toStdString() << " still loads " << loading.join(u' ').toStdString();
        EXPECT_TRUE(failed.isEmpty()) << screen.toStdString() << " failed " << failed.join(u' ').toStdString();
    }
    static void shot(ShellWindow &w, const char *name)
    {
        // screenshot() settles another 300 ms, so the picture is taken at least 1.5 seconds after
        // the call.
        w.settle(1200);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
};

} // namespace

// One window goes through all the screens in turn. Each part leaves its page or overlay and waits
// until it has gone before the next part opens its own, so the order of the blocks matters.
TEST_F(SampleCatalogueScreensTest, HomeTitlePagesSearchAndDownloads)
{
    // The cache goes in through the constructor's hook because the shell is already created and
    // shown when the constructor returns, and Home may have asked for pictures by then.
    ShellWindow w(1280, 860, [](QQmlEngine &engine) { qv::AppImageCache::installAsDefault(engine); });
    ASSERT_TRUE(w.root);
    ASSERT_TRUE(w.waitFor([&] { return w.find(QStringLiteral("homeFeed")) != nullptr; }));
    // picturesLoaded() sees only items that exist. Called as soon as the feed appears, it could
    // find nothing loading and pass before the pictures were even made.
    w.settle(1500);
    picturesLoaded(w, QStringLiteral("Home"));
    shot(w, "demo-home");

    // A film's title page.
    ASSERT_TRUE(qv::openContentDetail(w.nested(), 101, QStringLiteral("The Lighthouse Keeper")));
    // The page can be visible before its data is there, so the wait also asks its state. A missing
    // page or property gives a null state and the wait simply goes on.
    ASSERT_TRUE(w.waitFor([&] {
        QQuickItem *page = w.visibleItem(QStringLiteral("contentDetailScreen"));
        auto *st = page ? page->property("detailState").value<qv::ContentDetailScreenState *>() : nullptr;
        return st && st->loaded();
    }, 20000));
    w.settle(1500);
    picturesLoaded(w, QStringLiteral("title page"));
    shot(w, "demo-title");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.idle());

    // A series' title page scrolled to its episode guide.
    ASSERT_TRUE(qv::openContentDetail(w.nested(), 201, QStringLiteral("The Quiet Orchard")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("guideCard0")) != nullptr; }, 20000));
    QQuickItem *card = w.visibleItem(QStringLiteral("guideCard0"));
    QQuickItem *scroll = w.visibleItem(QStringLiteral("detailScroll"));
    ASSERT_TRUE(scroll);
    // Mapping into the scroll view's content item gives a position that does not depend on the
    // current scroll, so it can serve as contentY. A card at 900 scrolls to 700, leaving 200
    // pixels above it; one at 150 would give -50 and is held at 0.
    const QPointF at = card->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
    scroll->setProperty("contentY", std::max(0.0, at.y() - 200));
    w.settle(1500);
    // The size line of each episode card fits within the rail.
    QQuickItem *subtitle = card->findChild<QQuickItem *>(QStringLiteral("guideCardSubtitle"));
    QQuickItem *rail = w.visibleItem(QStringLiteral("guideRailList"));
    ASSERT_TRUE(subtitle && rail);
    EXPECT_TRUE(subtitle->isVisible());
    // The lower edge of the line, in the rail's coordinates, must not pass the rail's height: a
    // line at 180 that is 16 high needs a rail of at least 196.
    EXPECT_LE(subtitle->mapToItem(rail, QPointF(0, subtitle->height())).y(), rail->height());
    picturesLoaded(w, QStringLiteral("episode guide"));
    shot(w, "demo-guide");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.idle());

    // The search overlay with a sample name typed.
    w.state()->openSearch();
    ASSERT_TRUE(w.waitFor([&] { return w.find(QStringLiteral("searchField")) != nullptr; }));
    // Setting the property fills the field without needing keyboard focus.
    w.find(QStringLiteral("searchField"))->setProperty("text", QStringLiteral("Star"));
    ASSERT_TRUE(w.waitFor([&] { return w.findAll(QStringLiteral("searchResultRow")).size() >= 3; }, 10000));
    w.settle(1000);
    picturesLoaded(w, QStringLiteral("search"));
    shot(w, "demo-search");
    QMetaObject::invokeMethod(w.find(QStringLiteral("searchOverlay")), "close");
    ASSERT_TRUE(w.waitFor([&] {
        w.settle(50); // runs the overlay's deferred deletion
        return w.find(QStringLiteral("searchOverlay")) == nullptr;
    }));

    // Downloads.
    w.state()->go(QStringLiteral("downloads"));
    // visibleItem() is used because a hidden copy of the page in another tab slot would satisfy
    // find().
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadsScreen")) != nullptr; }));
    w.settle(1500);
    picturesLoaded(w, QStringLiteral("Downloads"));
    shot(w, "demo-downloads");
}

// A title page never draws a placeholder over its loaded synopsis: at every
// frame from opening until it has settled, no visible placeholder meets the
// shown plot, wide or narrow.
TEST_F(SampleCatalogueScreensTest, NoPlaceholderIsDrawnOverTheLoadedSynopsis)
{
    // Each width gets a window of its own, so the page is laid out at that width from its first
    // frame.
    for (const int width : {1280, 700}) {
        SCOPED_TRACE(width);
        ShellWindow w(width, 860, [](QQmlEngine &engine) { qv::AppImageCache::installAsDefault(engine); });
        ASSERT_TRUE(w.root);
        ASSERT_TRUE(w.idle());
        // Every placeholder part is named "...Skeleton".
        QStringList overlaps;
        int plotFrames = 0;
        // Run for the frames shown while the page opens: it gathers the shown plots and
        // placeholders, then compares every pair.
        const auto look = [&] {
            QList<QQuickItem *> plots, placeholders;
            std::function<void(QQuickItem *, bool)> walk = [&](QQuickItem *item, bool shown) {
                // opacity() is an item's own value, not combined with its parents', so a child of
                // a faded-out parent still reports 1. Stopping at the parent keeps such children
                // out.
                shown = shown && item->isVisible() && item->opacity() > 0.01;
                if (!shown)
                    return;
                if (item->objectName() == u"detailPlot" && !item->property("text").toString().isEmpty())
                    plots.append(item);
                else if (item->objectName().endsWith(u"Skeleton") || item->objectName() == u"detailSkeleton")
                    placeholders.append(item);
                for (QQuickItem *child : item->childItems())
                    walk(child, shown);
            };
            walk(w.window.contentItem(), true);
            for (QQuickItem *plot : std::as_const(plots)) {
                ++plotFrames;
                const QRectF at = plot->mapRectToScene(QRectF(0, 0, plot->width(), plot->height()));
                for (QQuickItem *p : std::as_const(placeholders)) {
                    // Both rectangles are in scene coordinates, as the items have different
                    // parents. Rectangles that only share an edge do not count as meeting.
                    const QRectF over = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
                    if (at.intersects(over))
                        overlaps.append(p->objectName());
                }
            }
        };
        // Connected before the page opens, to catch its first frames. frameSwapped can come from
        // the render thread; with the window as context object the walk runs on the window's own
        // thread, where items may be read.
        const QMetaObject::Connection frames = QObject::connect(&w.window, &QQuickWindow::frameSwapped, &w.window, look);
        ASSERT_TRUE(qv::openContentDetail(w.nested() ? w.nested() : w.shell(), 102, QStringLiteral("Northern Lights")));
        ASSERT_TRUE(w.waitFor([&] {
            QQuickItem *page = w.visibleItem(QStringLiteral("contentDetailScreen"));
            auto *st = page ? page->property("detailState").value<qv::ContentDetailScreenState *>() : nullptr;
            return st && st->loaded();
        }, 20000));
        w.settle(2500);
        // The lambda refers to locals that end before the window does, and the window's destructor
        // still processes events, so the connection is dropped here.
        QObject::disconnect(frames);
        // Without a plot ever seen, the overlap check below would pass with nothing compared.
        EXPECT_GT(plotFrames, 0) << "the synopsis never showed";
        overlaps.removeDuplicates();
        EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(u' ').toStdString();
    }
}
