#include "desktop_actions.h"
#include "app_typography.h"
#include "desktop_shell.h"
#include "qml_module.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct RootView {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    explicit RootView(int width)
    {
        registerQmlModule(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/QuorvaneApp.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            ADD_FAILURE() << component.errorString().toStdString();
        else
            root->setParentItem(window.contentItem());
        resize(width);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void resize(int width)
    {
        window.resize(width, 700);
        if (root)
            root->setSize(QSizeF(width, 700));
    }
};

} // namespace

TEST(RootView, WideFromNineHundredPixelsAndNotifiesOnlyOnChange)
{
    RootView view(899);
    EXPECT_FALSE(DesktopShell::instance().wide());

    QSignalSpy changed(&DesktopShell::instance(), &DesktopShell::wideChanged);
    view.resize(900);
    EXPECT_TRUE(DesktopShell::instance().wide());
    view.resize(1400);
    EXPECT_TRUE(DesktopShell::instance().wide());
    view.resize(899);
    EXPECT_FALSE(DesktopShell::instance().wide());
    EXPECT_EQ(changed.count(), 2);
}

TEST(RootView, EscapeAndFindReachTheirHandlersOnlyWhileSet)
{
    RootView view(1200);
    int escapes = 0, searches = 0;

    QTest::keyClick(&view.window, Qt::Key_Escape);
    QTest::keyClick(&view.window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(escapes + searches, 0);

    DesktopActions::instance().setEscapeHandler([&] { ++escapes; });
    DesktopActions::instance().setSearchHandler([&] { ++searches; });
    QTest::keyClick(&view.window, Qt::Key_Escape);
    QTest::keyClick(&view.window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(searches, 1);

    DesktopActions::instance().setEscapeHandler(nullptr);
    QTest::keyClick(&view.window, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
}

TEST(DesktopShell, TextScaleIsClampedToOnePointTwo)
{
    const struct {
        double system;
        double shown;
    } cases[] = {{2.0, 1.2}, {1.2, 1.2}, {1.0, 1.0}, {0.8, 0.8}, {0.0, 1.0}};
    const AppTextStyle body = AppTypography::instance()->bodyStyle(10);
    const double pointsAtOne = body.font().pointSizeF();
    for (const auto &c : cases) {
        DesktopShell::instance().setSystemTextScale(c.system);
        EXPECT_DOUBLE_EQ(DesktopShell::instance().textScale(), c.shown) << c.system;
        // Every text style is drawn at the clamped scale.
        EXPECT_NEAR(body.font().pointSizeF(), pointsAtOne * c.shown, 1e-9) << c.system;
    }
}
