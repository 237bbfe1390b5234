#include "liquid_menu.h"
#include "widget_test_support.h"

#include <QtTest/QTest>

using namespace qv;

TEST(LiquidMenuPlacement, OpensBesideTheAnchorNearEveryEdge)
{
    const QSizeF window(800, 600);
    struct Case {
        const char *what;
        QRectF anchor;
        bool below;
        bool rightAligned;
        double minWidth;
        double maxHeight;
        QRectF panel; // for a 160 x 150 panel
    };
    const Case cases[] = {
        // Top left: plenty of room below, left-aligned at the anchor's left.
        {"top left", QRectF(20, 20, 40, 30), true, false, 0, 420 - 8 - 0 + 0 > 420 ? 420 : 420,
         QRectF(20, 58, 160, 150)},
        // Near the bottom: 142 below (600 - 442 - 8 - 8 = 142... see below), 392 above: opens above.
        {"bottom, more room above", QRectF(100, 400, 40, 50), false, false, 0, 0.7 * 600,
         QRectF(100, 392 - 150, 160, 150)},
        // 210 below: opens below even with more room above.
        {"bottom, enough below", QRectF(100, 332, 40, 50), true, false, 0, 202,
         QRectF(100, 390, 160, 150)},
        // Left edge 150 px from the right edge: right-aligned to the anchor's right.
        {"right edge", QRectF(650, 20, 40, 30), true, true, 0, 0.7 * 600,
         QRectF(690 - 160, 58, 160, 150)},
        // A wide pill: at least as wide as the pill.
        {"wide pill", QRectF(200, 100, 240, 36), true, false, 240, 0.7 * 600,
         QRectF(200, 144, 240, 150)},
        // Hard against the left edge: kept 8 px in.
        {"left edge", QRectF(-10, 100, 40, 30), true, false, 0, 0.7 * 600, QRectF(8, 138, 160, 150)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LiquidMenuPlacement p = placeLiquidMenu(c.anchor, window);
        EXPECT_EQ(p.below, c.below);
        EXPECT_EQ(p.rightAligned, c.rightAligned);
        EXPECT_DOUBLE_EQ(p.minWidth, c.minWidth);
        const QRectF r = p.panelRect(160, 150, window.width());
        EXPECT_EQ(r, c.panel);
        // The panel grows from the corner nearest the anchor.
        EXPECT_EQ(p.originX, c.rightAligned ? 1 : 0);
        EXPECT_EQ(p.originY, c.below ? 0 : 1);
    }

    // The spaces of the "bottom" cases: 600 - 450 - 8 = 142 below, 400 - 8 = 392 above.
    const LiquidMenuPlacement above = placeLiquidMenu(QRectF(100, 400, 40, 50), window);
    EXPECT_DOUBLE_EQ(above.maxHeight, std::min(392.0 - 8, 0.7 * 600));
    const LiquidMenuPlacement below = placeLiquidMenu(QRectF(100, 332, 40, 50), window);
    EXPECT_DOUBLE_EQ(below.maxHeight, 210 - 8);
    // Safe-area paddings count against the space.
    EXPECT_FALSE(placeLiquidMenu(QRectF(100, 332, 40, 50), window, 0, 20).below);

    // Height limits: never above 70 % of the window, never below 120 px,
    // also in a window too small for both.
    EXPECT_DOUBLE_EQ(placeLiquidMenu(QRectF(10, 10, 40, 20), QSizeF(400, 1000)).maxHeight, 700);
    EXPECT_DOUBLE_EQ(placeLiquidMenu(QRectF(10, 100, 40, 20), QSizeF(400, 240)).maxHeight, 120);
    EXPECT_DOUBLE_EQ(placeLiquidMenu(QRectF(10, 40, 40, 20), QSizeF(400, 150)).maxHeight, 120);
    // Width: at most to 8 px from the far edge, but never under the minimum.
    const LiquidMenuPlacement pill = placeLiquidMenu(QRectF(200, 100, 240, 36), window);
    EXPECT_DOUBLE_EQ(pill.maxWidth, 800 - 200 - 8);
    EXPECT_DOUBLE_EQ(pill.panelRect(900, 100, 800).width(), 592);
    EXPECT_DOUBLE_EQ(pill.panelRect(100, 100, 800).width(), 240);
}

TEST(LiquidMenuPlacement, BadgeTexts)
{
    struct Case {
        int count;
        const char *text;
    };
    for (const Case &c : {Case{-1, ""}, Case{0, ""}, Case{1, "1"}, Case{99, "99"}, Case{100, "99+"}})
        EXPECT_EQ(liquidMenuBadgeText(c.count), QLatin1String(c.text)) << c.count;
}

namespace {

// A count that notifies through a signal every QObject has.
struct Counter : QObject {
    int value = 0;
    void set(int v)
    {
        value = v;
        setObjectName(QString::number(v));
    }
};

struct MenuRun {
    std::optional<std::optional<QString>> result;
    QCoro::Task<> task;
};

QCoro::Task<> runMenu(MenuRun *run, QQuickItem *context, QRectF anchor, QList<LiquidMenuItem> items,
                      QString selected, LiquidMenuOptions options)
{
    run->result = co_await showLiquidMenu(context, anchor, std::move(items), std::move(selected),
                                          std::move(options));
}

const char *kMenuScene = R"(
    import QtQuick
    Item {
        width: 600; height: 400
        Rectangle { objectName: "anchor"; x: 40; y: 40; width: 40; height: 30; color: "#444" }
        Rectangle { objectName: "pill"; x: 40; y: 300; width: 240; height: 36; color: "#444" }
    })";

QList<LiquidMenuItem> sortItems()
{
    return {{"sort", "Sort"}, {"size", "Size"}, {"name", "Name"}};
}

QQuickItem *menuItemNamed(QQuickItem *panel, const QString &label)
{
    for (QQuickItem *labelItem : qvtest::findVisual(panel, QStringLiteral("menuItemLabel"))) {
        if (labelItem->property("text").toString() == label)
            return labelItem->parentItem()->parentItem();
    }
    return nullptr;
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

TEST(LiquidMenu, PickingAnItemAnswersItsValue)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kMenuScene, QSize(600, 400)));
    QQuickItem *anchor = scene.item("anchor");
    MenuRun run;
    run.task = runMenu(&run, anchor, QRectF(40, 40, 40, 30), sortItems(), QStringLiteral("size"), {});
    QQuickItem *panel = scene.window->contentItem()->findChild<QQuickItem *>(QStringLiteral("menuPanel"));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(run.result);
    // Below the small anchor, left-aligned; as wide as its widest item.
    EXPECT_DOUBLE_EQ(panel->x(), 40);
    EXPECT_DOUBLE_EQ(panel->y(), 78);
    EXPECT_LT(panel->width(), 190);

    // The selected item shows the check, the others an empty slot.
    QQuickItem *size = menuItemNamed(panel, QStringLiteral("Size"));
    QQuickItem *name = menuItemNamed(panel, QStringLiteral("Name"));
    ASSERT_TRUE(size && name);
    EXPECT_TRUE(size->findChild<QQuickItem *>(QStringLiteral("menuItemCheck"), Qt::FindChildrenRecursively)->isVisible());
    EXPECT_FALSE(name->findChild<QQuickItem *>(QStringLiteral("menuItemCheck"), Qt::FindChildrenRecursively)->isVisible());

    ASSERT_TRUE(qvtest::spinUntil([&] { return panel->opacity() == 1.0; }));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(name));
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, std::optional<QString>(QStringLiteral("name")));
    // The panel leaves and goes.
    QPointer<QQuickItem> gone(panel);
    ASSERT_TRUE(qvtest::spinUntil([&] { return gone.isNull(); }));

    // Picking the selected item still answers its value.
    MenuRun again;
    again.task = runMenu(&again, anchor, QRectF(40, 40, 40, 30), sortItems(), QStringLiteral("size"), {});
    panel = scene.window->contentItem()->findChild<QQuickItem *>(QStringLiteral("menuPanel"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(qvtest::spinUntil([&] { return panel->opacity() == 1.0 && panel->scale() == 1.0; }));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, centreOf(menuItemNamed(panel, QStringLiteral("Size"))));
    ASSERT_TRUE(again.result);
    EXPECT_EQ(*again.result, std::optional<QString>(QStringLiteral("size")));
}

TEST(LiquidMenu, DismissingAnswersNothing)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kMenuScene, QSize(600, 400)));
    MenuRun run;
    run.task = runMenu(&run, scene.item("anchor"), QRectF(40, 40, 40, 30), sortItems(), QString(), {});
    ASSERT_TRUE(scene.window->contentItem()->findChild<QQuickItem *>(QStringLiteral("menuPanel")));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(500, 350));
    ASSERT_TRUE(run.result);
    EXPECT_FALSE(*run.result);

    MenuRun byKey;
    byKey.task = runMenu(&byKey, scene.item("anchor"), QRectF(40, 40, 40, 30), sortItems(), QString(), {});
    QTest::keyClick(scene.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(byKey.result);
    EXPECT_FALSE(*byKey.result);

    // Without a window there is nothing to show.
    QQuickItem loose;
    MenuRun nowhere;
    nowhere.task = runMenu(&nowhere, &loose, QRectF(0, 0, 10, 10), sortItems(), QString(), {});
    ASSERT_TRUE(nowhere.result);
    EXPECT_FALSE(*nowhere.result);
}

TEST(LiquidMenu, WidePillsLongListsIconsAndLiveBadges)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kMenuScene, QSize(600, 400)));
    Counter unread;
    unread.value = 0;
    LiquidMenuOptions options;
    options.icons = {{"browse", QStringLiteral("grid")}, {"circles", QStringLiteral("people")}};
    options.badges = {{"circles", [&] { return unread.value; }}};
    options.badgeListenable = &unread;
    options.badgeSignal = SIGNAL(objectNameChanged(QString));
    MenuRun run;
    run.task = runMenu(&run, scene.item("pill"), QRectF(40, 300, 240, 36),
                       {{"browse", "Browse"}, {"circles", "Circles"}}, QString(), options);
    QQuickItem *panel = scene.window->contentItem()->findChild<QQuickItem *>(QStringLiteral("menuPanel"));
    ASSERT_TRUE(panel);
    // Near the bottom (400 - 336 - 8 = 56 below, 292 above): above the pill, at least its width.
    EXPECT_TRUE(qvtest::spinUntil([&] { return panel->y() + panel->height() == 300 - 8; }, 30000))
        << panel->y() + panel->height();
    EXPECT_GE(panel->width(), 240);

    QQuickItem *circles = menuItemNamed(panel, QStringLiteral("Circles"));
    ASSERT_TRUE(circles);
    QQuickItem *badge = circles->findChild<QQuickItem *>(QStringLiteral("menuItemBadge"));
    EXPECT_TRUE(circles->findChild<QQuickItem *>(QStringLiteral("menuItemIcon"))->isVisible());
    EXPECT_FALSE(circles->findChild<QQuickItem *>(QStringLiteral("menuItemCheck"), Qt::FindChildrenRecursively)->isVisible());
    EXPECT_FALSE(badge->isVisible()); // a count of 0 shows nothing
    unread.set(100);
    // The items were rebuilt: look the badge up again.
    circles = menuItemNamed(panel, QStringLiteral("Circles"));
    badge = circles->findChild<QQuickItem *>(QStringLiteral("menuItemBadge"));
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->childItems().value(0)->property("text").toString(), QStringLiteral("99+"));
    EXPECT_GE(badge->width(), 18);
    // Keys reach the menu only while its window is active, and windows of
    // tests running beside this one can take the focus: make the window
    // active again and press Escape until the menu has closed.
    auto escapeUntil = [&](const MenuRun &menu) {
        return qvtest::spinUntil(
            [&] {
                if (menu.result)
                    return true;
                if (!scene.window->isActive())
                    scene.window->requestActivate();
                else
                    QTest::keyClick(scene.window.get(), Qt::Key_Escape);
                return menu.result.has_value();
            },
            30000);
    };
    ASSERT_TRUE(escapeUntil(run));

    // A long list in a small window: 70 % of its height at most, and it scrolls.
    scene.window->resize(600, 300);
    scene.root->setSize(QSizeF(600, 300));
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.window->contentItem()->height() == 300; }));
    QList<LiquidMenuItem> many;
    for (int i = 0; i < 30; ++i)
        many.append({QString::number(i), QStringLiteral("Year %1").arg(2000 + i)});
    MenuRun longRun;
    longRun.task = runMenu(&longRun, scene.item("anchor"), QRectF(40, 40, 40, 30), many, QString(), {});
    QQuickItem *longPanel = nullptr;
    for (QQuickItem *p : scene.window->contentItem()->findChildren<QQuickItem *>(QStringLiteral("menuPanel"))) {
        if (p->childItems().size() && !p->property("opacity").isNull() && p->parentItem()->property("route").value<QObject *>()
            && !p->parentItem()->property("route").value<QObject *>()->property("finished").toBool())
            longPanel = p;
    }
    ASSERT_TRUE(longPanel);
    // (the column lays its items out before the next frame)
    EXPECT_TRUE(qvtest::spinUntil([&] { return longPanel->height() == 0.7 * 300; }, 30000)) << longPanel->height();
    EXPECT_TRUE(longPanel->findChild<QQuickItem *>(QStringLiteral("menuScroller"))->property("interactive").toBool());
    EXPECT_TRUE(escapeUntil(longRun));
}

