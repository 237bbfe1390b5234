#include "host_share_context.h"

#include <QtCore/QThread>
#include <QtGui/QOpenGLContext>
#include <gtest/gtest.h>

// The shared context is made on a thread of its own, lives on the thread
// that asked for it, becomes the program's shared one, the scene's kind of
// context shares with it, and the one before comes back when it goes.
TEST(HostShareContext, MakesTheSharedContextOnItsOwnThreadAndHandsItOver)
{
    QOpenGLContext *before = QOpenGLContext::globalShareContext();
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
    }
    EXPECT_EQ(QOpenGLContext::globalShareContext(), before);
}
