#include "desktop_actions.h"
#include "app_theme.h"
#include "app_typography.h"
#include "desktop_shell.h"
#include "error_box.h"
#include "qml_module.h"
#include "root_view.h"
#include "startup_watchdog.h"
#include "test_support.h"
#include "virtual_clock.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>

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

// Items of that name in the item tree below `item` (pages that a StackView
// or a Repeater made have no QObject parent).
int rootViewItemsNamed(QQuickItem *item, const QString &name)
{
    int found = item->objectName() == name ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        found += rootViewItemsNamed(child, name);
    return found;
}

} // namespace

TEST(RootView, OnlyAppsOwnFirstFrameSettlesTheWatchdogAndAFailedViewIsReportedAndSaidSo)
{
    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
    ErrorBox::init();
    auto messages = [] {
        QStringList out;
        for (const QJsonObject &e : ErrorBox::pendingEnvelopes())
            out << e.value(QStringLiteral("message")).toString();
        return out;
    };
    QDir().mkpath(home.path() + QStringLiteral("/broken"));
    QFile broken(home.path() + QStringLiteral("/broken/Broken.qml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("import QtQuick\nItem { width: no such thing }\n");
    broken.close();

    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failing view" : "real view");
        QQmlEngine engine;
        registerQmlModule(engine);
        QQuickWindow window;
        window.resize(900, 600);
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        StartupWatchdog::arm(&window);
        window.show();
        // The window's own frames, before App's view is in it, settle nothing.
        ASSERT_TRUE(swapped.wait(10000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(StartupWatchdog::isWatching());

        const QUrl url = fails ? QUrl::fromLocalFile(broken.fileName()) : kRootViewUrl;
        EXPECT_EQ(showRootView(window, engine, url), !fails);
        if (fails) {
            // Reported at once, and the window says so.
            const QStringList reported = messages().filter(QStringLiteral("root view failed"));
            ASSERT_EQ(reported.size(), 1) << messages().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(reported.first().contains(QStringLiteral("Expected token"))) << reported.first().toStdString();
            auto *notice = window.contentItem()->findChild<QQuickItem *>(QStringLiteral("rootViewFailed"));
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->property("text").toString(), QString::fromUtf8(kRootViewFailedNotice));
            EXPECT_TRUE(qvtest::spinUntil([&] { return notice->width() == window.width(); }));
            const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
            QDir().mkpath(dir);
            EXPECT_TRUE(qvtest::spinUntil([&] { return swapped.count() > 1; }));
            EXPECT_TRUE(window.grabWindow().save(dir + QStringLiteral("/root-view-failed.png")));
        } else {
            // App's own frame settles the watchdog.
            EXPECT_TRUE(qvtest::spinUntil([] { return !StartupWatchdog::isWatching(); }));
            EXPECT_FALSE(StartupWatchdog::hasFired());
        }
        clock->advance(StartupWatchdog::kFirstFrameMs);
        EXPECT_TRUE(messages().filter(QStringLiteral("startup_no")).isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
        StartupWatchdog::resetForTest();
    }
    ErrorBox::resetForTest();
}

// Begun once the host's window has compiled and before it is made, the
// view's types compile on the engine's loader thread while this thread is
// busy elsewhere and never runs its event loop (as while the host makes its
// window); the view is then made from them.
TEST(RootView, ItsTypesCompileInTheBackgroundOnceBegun)
{
    // App's preparation (the controls' style), then a window like the host's.
    installAppTheme();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent hostWindow(&engine);
    hostWindow.setData(QByteArrayLiteral("import QtQuick\n"
                                         "import QtQuick.Controls\n"
                                         "ApplicationWindow {\n"
                                         "    menuBar: MenuBar { Menu { title: \"File\"; Action { text: \"Close\" }\n"
                                         "                              MenuSeparator {} } }\n"
                                         "}\n"),
                       QUrl(QStringLiteral("qrc:/probe/HostWindow.qml")));
    ASSERT_TRUE(hostWindow.isReady()) << hostWindow.errorString().toStdString();
    beginRootView(engine);
    // Asking again for the same view, in the background too, finds it
    // compiled once the loader thread is done with it.
    const auto compiled = [&engine] {
        QQmlComponent probe(&engine, kRootViewUrl, QQmlComponent::Asynchronous);
        return probe.isReady();
    };
    QElapsedTimer waited;
    waited.start();
    while (!compiled() && waited.elapsed() < 60000)
        QThread::msleep(10);
    EXPECT_TRUE(compiled()) << "the view did not compile without this thread's event loop";

    QQuickWindow window;
    window.resize(1280, 700);
    ASSERT_TRUE(showRootView(window, engine));
    EXPECT_TRUE(window.contentItem()->findChild<QQuickItem *>(QStringLiteral("quorvaneApp")));
}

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

// The host's window is sized but not yet shown when App puts its view in:
// the view is laid out for that size from its first binding, so the shell
// builds its wide layout (sidebar, Home) once and never a narrow one first.
TEST(RootView, AViewPutIntoAWindowNotYetShownIsBuiltForTheWindowsSize)
{
    qvtest::PrivateHome home;
    for (const int width : {1440, 700}) {
        SCOPED_TRACE(width);
        QQmlEngine engine;
        registerQmlModule(engine);
        QQuickWindow window;
        window.resize(width, 900);
        ASSERT_TRUE(showRootView(window, engine));
        auto *root = window.contentItem()->findChild<QQuickItem *>(QStringLiteral("quorvaneApp"));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->size(), QSizeF(width, 900));
        const bool wide = width >= 900;
        EXPECT_EQ(root->findChildren<QObject *>(QStringLiteral("wideLayout")).size(), wide ? 1 : 0);
        EXPECT_EQ(root->findChildren<QObject *>(QStringLiteral("compactLayout")).size(), wide ? 0 : 1);
        EXPECT_EQ(rootViewItemsNamed(root, QStringLiteral("homeScreen")), 1);
    }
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
