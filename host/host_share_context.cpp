#include "host_share_context.h"

#include <QtGui/QSurfaceFormat>

// QtGui's hook for the context every other OpenGL context of the program
// shares with (what Qt::AA_ShareOpenGLContexts makes at start); exported by
// QtGui, declared only in its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

HostShareContext::~HostShareContext()
{
    if (m_worker.joinable())
        m_worker.join();
    if (m_installed)
        qt_gl_set_global_share_context(m_previous);
}

void HostShareContext::start()
{
    if (m_worker.joinable() || m_context)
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
    if (!m_context)
        return false;
    if (!m_installed) {
        m_previous = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(m_context.get());
        m_installed = true;
    }
    return true;
}
