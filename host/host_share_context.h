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
    // Joins the thread; the program's shared context is again the one it
    // was before install().
    ~HostShareContext();

    // Starts making the context on a thread of its own.
    void start();
    // Waits for the context and makes it the program's shared one
    // (QOpenGLContext::globalShareContext()). False when none could be made.
    bool install();

private:
    std::thread m_worker;
    std::unique_ptr<QOpenGLContext> m_context;
    QOpenGLContext *m_previous = nullptr;
    bool m_installed = false;
};
