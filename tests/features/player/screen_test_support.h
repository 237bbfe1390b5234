#pragma once
// The player screen in the real root view under Xvfb: the launch tests'
// service and stores, libmpv drawing into the view (no sound device), the
// link probe answered at once, and the screen's state found in the window.
#include "launch_test_support.h"
#include "player_test_support.h"
#include "../shell/shell_test_support.h"

#include "player_screen_state.h"
#include "stream_fault_routes.h"

#include <QtCore/QFileInfo>
#include <QtQuick/QQuickWindow>

#include <iostream>

namespace qvtest {

class PlayerViewFixture : public LaunchFixture {
protected:
    void SetUp() override
    {
        if (!playertest::haveMedia())
            GTEST_SKIP() << "test media missing";
        LaunchFixture::SetUp();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        qv::PlayerScreenState::setPlayerOptionsForTest(playertest::viewTestOptions());
        service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"),
                       ScriptedResponse::error(404).withTimes(-1));
    }
    void TearDown() override
    {
        qv::PlayerScreenState::setWatchFilterForTest({});
        clearStreamFaults(service);
        qv::PlayerScreenState::setPlayerOptionsForTest({});
        LaunchFixture::TearDown();
    }
    // The state of the player screen the window shows, if any.
    static qv::PlayerScreenState *stateOf(ShellWindow &w)
    {
        QQuickItem *page = w.find(QStringLiteral("playerScreen"));
        return page ? page->property("screenState").value<qv::PlayerScreenState *>() : nullptr;
    }
    // Notes a screenshot written under build/screenshots.
    static void report(const QString &path)
    {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }
};

} // namespace qvtest
