/*
 * Drops repeated states and stores the new one before signalling, so slots that read state()
 * already see it.
 */
#include "app_lifecycle.h"

#include <QtGui/QGuiApplication>

namespace qv {

AppLifecycle::AppLifecycle()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_state = QGuiApplication::applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::apply);
    }
}

AppLifecycle &AppLifecycle::instance()
{
    // Allocated once and not deleted here, so no destructor runs at exit, after the application
    // object may be gone.
    static AppLifecycle *lifecycle = new AppLifecycle();
    return *lifecycle;
}

void AppLifecycle::apply(Qt::ApplicationState state)
{
    if (state == m_state)
        return;
    const Qt::ApplicationState before = m_state;
    m_state = state;
    Q_EMIT stateChanged(state);
    if (state == Qt::ApplicationActive && before != Qt::ApplicationActive)
        Q_EMIT resumed();
}

} // namespace qv
