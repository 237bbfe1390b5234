// The application's lifecycle seam: resumed() when the state reaches Active
// from any other state, once per return, and the application object's own
// signal feeding it.
#include "app_lifecycle.h"

#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace qv;

TEST(AppLifecycle, ResumedOnlyWhenActiveFollowsAnotherState)
{
    AppLifecycle &life = AppLifecycle::instance();
    life.apply(Qt::ApplicationActive);
    QSignalSpy resumed(&life, &AppLifecycle::resumed);
    QSignalSpy changed(&life, &AppLifecycle::stateChanged);

    life.apply(Qt::ApplicationActive);
    EXPECT_EQ(resumed.size(), 0);
    EXPECT_EQ(changed.size(), 0);

    for (Qt::ApplicationState away : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
        resumed.clear();
        life.apply(away);
        EXPECT_EQ(life.state(), away);
        EXPECT_EQ(resumed.size(), 0);
        life.apply(Qt::ApplicationActive);
        EXPECT_EQ(resumed.size(), 1) << int(away);
    }
    // Moving between states away from the app is no return.
    resumed.clear();
    life.apply(Qt::ApplicationInactive);
    life.apply(Qt::ApplicationHidden);
    EXPECT_EQ(resumed.size(), 0);
    life.apply(Qt::ApplicationActive);
    EXPECT_EQ(resumed.size(), 1);
}

TEST(AppLifecycle, FollowsTheApplicationObject)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        GTEST_SKIP() << "this test program has no GUI application object";
    AppLifecycle &life = AppLifecycle::instance();
    life.apply(Qt::ApplicationActive);
    QSignalSpy resumed(&life, &AppLifecycle::resumed);
    // The signal the windowing system's report raises, as the platform raises it.
    Q_EMIT app->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(life.state(), Qt::ApplicationInactive);
    Q_EMIT app->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(resumed.size(), 1);
}
