#include "host_share_context.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtGui/QSurfaceFormat>

// QtGui's hook for the context every other OpenGL context of the program
// shares with (what Qt::AA_ShareOpenGLContexts makes at start); exported by
// QtGui, declared only in its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// The installed contexts the application object's last steps let go of,
// each with the shared context it replaced.
struct HostShareContextHanded {
    QOpenGLContext *context;
    QOpenGLContext *previous;
};

QList<HostShareContextHanded> &hostShareContextsHanded()
{
    static QList<HostShareContextHanded> handed;
    return handed;
}

// Lets go of every handed context, the last installed first.
void hostShareContextsRelease()
{
    QList<HostShareContextHanded> &handed = hostShareContextsHanded();
    while (!handed.isEmpty()) {
        const HostShareContextHanded last = handed.takeLast();
        if (QOpenGLContext::globalShareContext() == last.context)
            qt_gl_set_global_share_context(last.previous);
        delete last.context;
    }
}

} // namespace

HostShareContext::~HostShareContext()
{
    if (m_worker.joinable())
        m_worker.join();
    // Without an application object no post routine runs: let go now.
    if (m_installed && !QCoreApplication::instance())
        hostShareContextsRelease();
}

void HostShareContext::start()
{
    if (m_worker.joinable() || m_context || m_installed)
        return;
    QThread *ownerThread = QThread::currentThread();
    m_worker = std::thread([this, ownerThread] {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (!context->create())
            return;
        context->moveToThread(ownerThread);
        m_context = std::move(context);
    });
}

bool HostShareContext::install()
{
    if (m_worker.joinable())
        m_worker.join();
    if (m_installed)
        return true;
    if (!m_context)
        return false;
    QOpenGLContext *previous = QOpenGLContext::globalShareContext();
    QOpenGLContext *context = m_context.release();
    qt_gl_set_global_share_context(context);
    m_installed = context;
    // The web engine (the trailer) shares this context from its own threads
    // and shuts down only in a post routine of the application object, added
    // when its first view is made. Post routines run last added first: this
    // one, added before any web view, lets go of the context after the web
    // engine has stopped, never under it.
    hostShareContextsHanded().append(HostShareContextHanded{context, previous});
    if (QCoreApplication::instance())
        qAddPostRoutine(hostShareContextsRelease);
    return true;
}
