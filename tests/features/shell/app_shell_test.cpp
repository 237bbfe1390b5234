#include "shell_test_support.h"
#include "../auth/auth_test_support.h"

#include "app_storage.h"
#include "deep_links.h"
#include "desktop_actions.h"
#include "desktop_shell.h"
#include "downloads_tab_opener.h"
#include "mac_window.h"
#include "share_sheet.h"
#include "virtual_clock.h"

#include <QtCore/QPointer>

using namespace qv;
using namespace qvtest;

namespace {

class AppShellTest : public ::testing::Test {
protected:
    PrivateHome home;
};

QString libraryKey(const ShellWindow &w) { return w.state()->libraryKey(); }

bool selectedIn(const QVariantList &entries, const QString &label)
{
    for (const QVariant &v : entries) {
        const QVariantMap e = v.toMap();
        if (e.value(QStringLiteral("label")).toString() == label)
            return e.value(QStringLiteral("selected")).toBool();
    }
    ADD_FAILURE() << "no entry " << label.toStdString();
    return false;
}

} // namespace

TEST_F(AppShellTest, ShellIsTheHomeAndLayoutFollowsTheWidth)
{
    ShellWindow w(899);
    ASSERT_TRUE(w.state());
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
    EXPECT_EQ(w.rootNavigator()->property("currentItem").value<QQuickItem *>(), w.shell());

    const struct {
        int width;
        bool wide;
    } cases[] = {{899, false}, {900, true}, {1400, true}, {640, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        w.resize(c.width);
        EXPECT_EQ(w.state()->wide(), c.wide);
        EXPECT_EQ(w.find(QStringLiteral("desktopSidebar")) != nullptr, c.wide);
        EXPECT_EQ(w.find(QStringLiteral("shellNavigator")) != nullptr, c.wide);
        EXPECT_EQ(w.find(QStringLiteral("app-dock")) != nullptr, !c.wide);
        // Escape and Ctrl+F belong to the shell only in the wide layout.
        EXPECT_EQ(DesktopActions::instance().escapeEnabled(), c.wide);
        EXPECT_EQ(DesktopActions::instance().searchEnabled(), c.wide);
        EXPECT_EQ(DockMetrics::clearanceFor(DesktopShell::instance().wide()), c.wide ? 0.0 : 92.0);
    }
}

// While a player is open over the shell, its floating window is small: the
// shell keeps its wide layout and the pages in it, so closing the player
// returns to the page it was opened from.
TEST_F(AppShellTest, APlayerInTheSmallFloatingWindowKeepsTheLayoutAndItsPages)
{
    ShellWindow w(1280, 800);
    AppShellState *s = w.state();
    ASSERT_TRUE(w.click(QStringLiteral("sidebarRow:Browse")));
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 2; }));
    QPointer<QQuickItem> page = w.find(QStringLiteral("browseScreen"));
    ASSERT_TRUE(page);

    QObject player;
    MacWindow::attachPlayer([](const QString &) {}, &player);
    EXPECT_TRUE(MacWindow::instance()->playerOpen());
    w.resize(480, 270); // the floating window
    EXPECT_TRUE(s->wide());
    EXPECT_TRUE(page) << "the page under the player was dropped";
    w.resize(1280, 800); // back to full size, then the player closes
    MacWindow::detachPlayer(&player);
    EXPECT_FALSE(MacWindow::instance()->playerOpen());
    w.settle();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(s->nestedDepth(), 2);

    // Once the player is gone, the width rules again.
    w.resize(480, 270);
    EXPECT_FALSE(s->wide());
    EXPECT_FALSE(page);
    // And a player opened in a narrow window keeps the compact layout when it grows.
    MacWindow::attachPlayer([](const QString &) {}, &player);
    w.resize(1280, 800);
    EXPECT_FALSE(s->wide());
    MacWindow::detachPlayer(&player);
    EXPECT_TRUE(s->wide());
    MacWindow::resetForTest();
}

// Ctrl+F over a player opens no search (it would open over the film, and a
// Stream from it a second player); once the player is gone it opens again.
TEST_F(AppShellTest, CtrlFOpensNoSearchOverAPlayer)
{
    ShellWindow w(1280, 800);
    ASSERT_TRUE(w.state()->wide());
    QObject player;
    MacWindow::attachPlayer([](const QString &) {}, &player);
    EXPECT_FALSE(DesktopActions::instance().searchEnabled());
    EXPECT_TRUE(DesktopActions::instance().escapeEnabled());
    w.key(Qt::Key_F, Qt::ControlModifier);
    w.settle();
    EXPECT_TRUE(w.findAll(QStringLiteral("searchOverlay")).isEmpty()) << "the search opened over the player";

    MacWindow::detachPlayer(&player);
    EXPECT_TRUE(DesktopActions::instance().searchEnabled());
    w.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w.waitFor([&] { return w.findAll(QStringLiteral("searchOverlay")).size() == 1; }));
    MacWindow::resetForTest();
}

TEST_F(AppShellTest, EachTabIsBuiltOnItsFirstVisitAndKept)
{
    for (int width : {1200, 700}) {
        SCOPED_TRACE(width);
        ShellWindow w(width);

        ASSERT_TRUE(w.find(QStringLiteral("homeScreen")));
        for (const char *name : {"downloadsScreen", "listsScreen", "meScreen"})
            EXPECT_FALSE(w.find(QString::fromLatin1(name))) << name;

        QPointer<QQuickItem> homeView = w.find(QStringLiteral("homeScreen"));
        // The compact dock selects every tab; the sidebar reaches Collections
        // and Me (Downloads is a library page there).
        if (width < 900) {
            ASSERT_TRUE(w.click(QStringLiteral("dockItem:Me")));
            ASSERT_TRUE(w.click(QStringLiteral("dockItem:Downloads")));
        } else {
            ASSERT_TRUE(w.click(QStringLiteral("sidebarRow:Collections")));
            w.state()->go(QStringLiteral("me"));
            w.settle();
        }
        QPointer<QQuickItem> meView = w.find(QStringLiteral("meScreen"));
        ASSERT_TRUE(meView);
        ASSERT_TRUE(w.click(width < 900 ? QStringLiteral("dockItem:Home") : QStringLiteral("sidebarRow:Home")));
        EXPECT_EQ(w.state()->currentTab(), QStringLiteral("home"));
        EXPECT_TRUE(homeView) << "home view rebuilt";
        EXPECT_TRUE(homeView->isVisible());
        EXPECT_TRUE(meView) << "me view dropped";
        EXPECT_FALSE(meView->isVisible());
        if (width < 900)
            EXPECT_TRUE(w.find(QStringLiteral("downloadsScreen")));
        else
            EXPECT_TRUE(w.find(QStringLiteral("listsScreen")));
    }
}

TEST_F(AppShellTest, LibraryPagesPushAndPopInTheContentArea)
{
    ShellWindow w(1200);
    AppShellState *s = w.state();
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 1; }));

    ASSERT_TRUE(w.click(QStringLiteral("sidebarRow:Browse")));
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 2; }));
    EXPECT_EQ(libraryKey(w), QStringLiteral("browse"));
    EXPECT_TRUE(w.find(QStringLiteral("browseScreen")));
    EXPECT_TRUE(selectedIn(s->libraryEntries(), QStringLiteral("Browse")));
    EXPECT_FALSE(selectedIn(s->primaryEntries(), QStringLiteral("Home")));
    // The sidebar stays beside the page.
    EXPECT_TRUE(w.visibleItem(QStringLiteral("desktopSidebar")));

    // A second page goes on top; closing it clears the selection although the
    // first is still showing.
    ASSERT_TRUE(w.click(QStringLiteral("sidebarRow:Circles")));
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 3; }));
    EXPECT_EQ(libraryKey(w), QStringLiteral("circles"));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 2 && libraryKey(w).isEmpty(); }));
    EXPECT_TRUE(w.find(QStringLiteral("browseScreen")));

    // Home closes every page in the content area and clears the selection.
    ASSERT_TRUE(w.click(QStringLiteral("sidebarRow:Downloads")));
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 3; }));
    ASSERT_TRUE(w.click(QStringLiteral("sidebarRow:Home")));
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 1 && libraryKey(w).isEmpty(); }));
    EXPECT_TRUE(selectedIn(s->primaryEntries(), QStringLiteral("Home")));
    EXPECT_FALSE(w.find(QStringLiteral("browseScreen")));
}

TEST_F(AppShellTest, EscapeLeavesTheFieldThenClosesThePageOverTheShellThenGoesBack)
{
    ShellWindow w(1200);
    AppShellState *s = w.state();
    // The account footer opens the login page while signed out.
    ASSERT_TRUE(w.click(QStringLiteral("accountFooter")));
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 2; }));
    EXPECT_EQ(libraryKey(w), QStringLiteral("signin"));
    auto *email = w.find(QStringLiteral("loginEmail"));
    ASSERT_TRUE(email);

    // A page over the whole window (a title page).
    QPointer<QQuickItem> cover = nav::pushUrl(
        w.rootNavigator(), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/content/ContentDetailScreen.qml")),
        {{QStringLiteral("contentId"), 7}}, true);
    ASSERT_TRUE(cover);
    w.settle();
    email->property("input").value<QQuickItem *>()->forceActiveFocus();
    w.settle();
    ASSERT_TRUE(w.window.activeFocusItem()->inherits("QQuickTextInput"));

    w.key(Qt::Key_Escape); // leaves the field only
    EXPECT_FALSE(w.window.activeFocusItem() && w.window.activeFocusItem()->inherits("QQuickTextInput"));
    EXPECT_EQ(nav::depth(w.rootNavigator()), 2);
    EXPECT_EQ(s->nestedDepth(), 2);

    w.key(Qt::Key_Escape); // closes the page over the shell
    ASSERT_TRUE(w.waitFor([&] { return nav::depth(w.rootNavigator()) == 1 && !cover; }));
    EXPECT_EQ(s->nestedDepth(), 2);

    w.key(Qt::Key_Escape); // back one page in the content area
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 1 && libraryKey(w).isEmpty(); }));

    w.key(Qt::Key_Escape); // nothing left to close
    EXPECT_EQ(s->nestedDepth(), 1);
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
    EXPECT_TRUE(w.find(QStringLiteral("homeScreen")));
}

TEST_F(AppShellTest, EscapeClosesAnOpenSheetOnlyThenThePageBehindIt)
{
    ShellWindow w(1200);
    QPointer<QQuickItem> cover = nav::pushUrl(
        w.rootNavigator(), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/content/ContentDetailScreen.qml")),
        {{QStringLiteral("contentId"), 7}}, true);
    ASSERT_TRUE(cover);
    ASSERT_TRUE(w.idle());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TaskRun sheet(showShareSheet(cover, QStringLiteral("Paper Moons"), QStringLiteral("https://quorvane.app/content/7")));
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("shareCopy")) != nullptr; }));
        w.settle(200);
        w.key(Qt::Key_Escape); // the sheet only
        ASSERT_TRUE(sheet.wait());
        EXPECT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("shareCopy")) == nullptr; }));
        w.settle(200);
        EXPECT_TRUE(cover);
        EXPECT_EQ(nav::depth(w.rootNavigator()), 2);
    }
    w.key(Qt::Key_Escape); // then the page behind it
    ASSERT_TRUE(w.waitFor([&] { return nav::depth(w.rootNavigator()) == 1 && !cover; }));
}

TEST_F(AppShellTest, BackGoesBackInTheContentAreaFirst)
{
    ShellWindow w(1200);
    AppShellState *s = w.state();
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 1; }));
    EXPECT_FALSE(s->handleBack()); // one page: the request passes on

    ASSERT_TRUE(w.click(QStringLiteral("sidebarRow:Browse")));
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 2; }));
    EXPECT_TRUE(s->handleBack()); // taken: the nested page closes
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 1; }));
    EXPECT_FALSE(s->handleBack());
}

TEST_F(AppShellTest, FindOpensOneSearchOverlayAtATime)
{
    ShellWindow w(1200);
    w.key(Qt::Key_F, Qt::ControlModifier);
    w.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w.findAll(QStringLiteral("searchOverlay")).size(), 1);
    EXPECT_TRUE(w.state()->searchOpen());

    w.key(Qt::Key_Escape); // the overlay takes Escape itself
    ASSERT_TRUE(w.waitFor([&] { return !w.state()->searchOpen(); }));
    EXPECT_TRUE(w.findAll(QStringLiteral("searchOverlay")).isEmpty());

    w.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w.findAll(QStringLiteral("searchOverlay")).size(), 1);
    // The barrier closes it too.
    QQuickItem *barrier = w.find(QStringLiteral("searchBarrier"));
    ASSERT_TRUE(barrier);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(10, w.window.height() - 10));
    ASSERT_TRUE(w.waitFor([&] { return !w.state()->searchOpen(); }));

    // Compact: Ctrl+F is not the shell's.
    w.resize(700);
    w.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(w.state()->searchOpen());
    // The dock's Search entry opens the overlay directly.
    ASSERT_TRUE(w.click(QStringLiteral("dockItem:Search")));
    EXPECT_EQ(w.findAll(QStringLiteral("searchOverlay")).size(), 1);
}

TEST_F(AppShellTest, RailCollapseIsRememberedAcrossARestart)
{
    {
        ShellWindow w(1200);
        auto *sidebar = w.find(QStringLiteral("desktopSidebar"));
        ASSERT_TRUE(sidebar);
        EXPECT_EQ(sidebar->width(), 240);
        EXPECT_TRUE(w.find(QStringLiteral("libraryHeading"))->isVisible());
        ASSERT_TRUE(w.click(QStringLiteral("railToggle")));
        EXPECT_EQ(sidebar->width(), 62);
        EXPECT_FALSE(w.find(QStringLiteral("libraryHeading"))->isVisible());
        EXPECT_FALSE(w.find(QStringLiteral("accountLabel"))->isVisible());
    }
    ASSERT_TRUE(AppStorage::prefs());
    EXPECT_TRUE(AppStorage::prefs()->value(AppShellState::kRailKey).toBool());
    {
        ShellWindow w(1200);
        EXPECT_TRUE(w.state()->railCollapsed());
        EXPECT_EQ(w.find(QStringLiteral("desktopSidebar"))->width(), 62);
        ASSERT_TRUE(w.click(QStringLiteral("railToggle")));
        EXPECT_EQ(w.find(QStringLiteral("desktopSidebar"))->width(), 240);
    }
    EXPECT_FALSE(AppStorage::prefs()->value(AppShellState::kRailKey).toBool());
}

TEST_F(AppShellTest, DownloadsOpenerClosesPagesThenShowsDownloads)
{
    ShellWindow w(700);
    AppShellState *s = w.state();
    EXPECT_EQ(DownloadsTabOpener::owner(), s);

    // Compact: the search layer and the pages over the shell close, Downloads
    // becomes the tab.
    s->openSearch();
    w.settle();
    ASSERT_EQ(w.findAll(QStringLiteral("searchOverlay")).size(), 1);
    nav::pushUrl(w.rootNavigator(), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/content/ContentDetailScreen.qml")),
                 {{QStringLiteral("contentId"), 3}}, true);
    w.settle();
    ASSERT_EQ(nav::depth(w.rootNavigator()), 2);
    EXPECT_TRUE(DownloadsTabOpener::open());
    w.settle();
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
    EXPECT_TRUE(w.findAll(QStringLiteral("searchOverlay")).isEmpty());
    EXPECT_EQ(s->currentTab(), QStringLiteral("downloads"));

    // Wide: Downloads opens as the library page beside the sidebar.
    w.resize(1200);
    s->go(QStringLiteral("home"));
    EXPECT_TRUE(DownloadsTabOpener::open());
    ASSERT_TRUE(w.waitFor([&] { return s->nestedDepth() == 2; }));
    EXPECT_EQ(libraryKey(w), QStringLiteral("downloads"));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("downloadsScreen")));
}

TEST_F(AppShellTest, HooksAreClearedOnDisposalOnlyWhileTheyAreTheShells)
{
    QObject other;
    {
        ShellWindow w(1200);
        AppShellState *s = w.state();
        EXPECT_EQ(DownloadsTabOpener::owner(), s);
        EXPECT_EQ(DeepLinks::linkHandlerOwner(), s);
        EXPECT_EQ(DesktopActions::instance().owner(), s);
    }
    EXPECT_FALSE(DownloadsTabOpener::isSet());
    EXPECT_EQ(DeepLinks::linkHandlerOwner(), nullptr);
    EXPECT_FALSE(DesktopActions::instance().escapeEnabled());

    {
        ShellWindow w(1200);
        // Someone else takes the hooks over while the shell lives.
        DownloadsTabOpener::set(&other, [] {});
        DeepLinks::setLinkHandler(&other, [](qint64) {});
        DesktopActions::instance().setHandlers(&other, [] {}, [] {});
    }
    EXPECT_EQ(DownloadsTabOpener::owner(), &other);
    EXPECT_EQ(DeepLinks::linkHandlerOwner(), &other);
    EXPECT_TRUE(DesktopActions::instance().escapeEnabled());
    DesktopActions::instance().clearHandlers(&other);
    DeepLinks::stop();
    DownloadsTabOpener::clear(&other);
}

TEST_F(AppShellTest, LinkedTitleOpensOverTheShellOrPastThePlayer)
{
    ScopedVirtualClock clock;
    ShellWindow w(1200, 700);
    AppShellState *s = w.state();
    const QUrl detail(QStringLiteral("qrc:/qt/qml/Quorvane/features/content/ContentDetailScreen.qml"));

    // Nothing over the shell: the title page goes onto the root navigator.
    s->openLinkedTitle(42);
    w.settle();
    ASSERT_EQ(nav::depth(w.rootNavigator()), 2);
    auto *top = w.rootNavigator()->property("currentItem").value<QQuickItem *>();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->property("contentId").toLongLong(), 42);

    // A page (the player) covers the shell in a landscape window: it closes
    // at once and the title opens after at most 600 ms.
    s->openLinkedTitle(43);
    w.settle();
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
    clock.clock.advance(550);
    w.settle();
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
    clock.clock.advance(50);
    ASSERT_TRUE(w.waitFor([&] { return nav::depth(w.rootNavigator()) == 2; }));
    top = w.rootNavigator()->property("currentItem").value<QQuickItem *>();
    EXPECT_EQ(top->property("contentId").toLongLong(), 43);
    Q_UNUSED(detail);
}

TEST_F(AppShellTest, DockItemsAreSeventyTwoWideDownToFourHundredTenPixels)
{
    ShellWindow w(700);
    const struct {
        int width;
        double item;
    } cases[] = {{700, 72}, {410, 72}, {360, 62}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        w.resize(c.width);
        auto *item = w.visibleItem(QStringLiteral("dockItem:Home"));
        ASSERT_TRUE(item);
        EXPECT_DOUBLE_EQ(item->width(), c.item);
    }
}

