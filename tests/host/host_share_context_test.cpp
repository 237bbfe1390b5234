#include "host_share_context.h"

#include <QtCore/QThread>
#include <QtGui/QOpenGLContext>
#include <gtest/gtest.h>

// The shared context is made on a thread of its own, lives on the thread
// that asked for it, becomes the program's shared one and the scene's kind of
// context shares with it. It outlives its maker: the web engine, which shares
// it too, stops only in the application object's last steps, and the context
// goes after that (see the trailer exit test).
TEST(HostShareContext, MakesTheSharedContextOnItsOwnThreadAndHandsItOver)
{
    QOpenGLContext *before = QOpenGLContext::globalShareContext();
    QOpenGLContext *installed = nullptr;
    {
        HostShareContext shared;
        shared.start();
        ASSERT_TRUE(shared.install());
        QOpenGLContext *global = QOpenGLContext::globalShareContext();
        ASSERT_NE(global, nullptr);
        EXPECT_NE(global, before);
        EXPECT_TRUE(global->isValid());
        EXPECT_EQ(global->thread(), QThread::currentThread());

        QOpenGLContext scene;
        scene.setShareContext(global);
        ASSERT_TRUE(scene.create());
        EXPECT_TRUE(QOpenGLContext::areSharing(&scene, global));

        // Asked again, it stays the same context.
        EXPECT_TRUE(shared.install());
        EXPECT_EQ(QOpenGLContext::globalShareContext(), global);
        installed = global;
    }
    EXPECT_EQ(QOpenGLContext::globalShareContext(), installed);
    EXPECT_TRUE(installed->isValid());
}
