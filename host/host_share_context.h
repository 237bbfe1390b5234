#pragma once
// The OpenGL context that the scene and the trailer's web view share. Qt
// makes it inside the application object's constructor when asked to share
// contexts, on the window's thread, and opening the OpenGL driver is the
// longest single step of a start. Made on a thread of its own instead, it
// opens while App's library, the fonts and the window's QML load. install()
// hands it to Qt before the window is made: nothing on the window's thread
// touches OpenGL before that, and the scene's context, made once the window
// shows, shares with it as before.
#include <QtCore/QThread>
#include <QtGui/QOpenGLContext>

#include <memory>
#include <thread>

class HostShareContext {
public:
    HostShareContext() = default;
    HostShareContext(const HostShareContext &) = delete;
    HostShareContext &operator=(const HostShareContext &) = delete;
    // Joins the thread. An installed context stays the program's shared one
    // until the application object's last steps (the web engine, which
    // shares it, stops only then); the one before install() comes back then.
    ~HostShareContext();

    // Starts making the context on a thread of its own.
    void start();
    // Waits for the context and makes it the program's shared one
    // (QOpenGLContext::globalShareContext()). False when none could be made.
    bool install();

private:
    std::thread m_worker;
    std::unique_ptr<QOpenGLContext> m_context;
    // Once installed, the context belongs to the application's last steps.
    QOpenGLContext *m_installed = nullptr;
};
