/*
 * Keeps two replaceable callbacks in one process-wide object and runs them when QML calls escape()
 * or search(). Each change of a callback emits handlersChanged(), so that QML reads the enabled
 * flags again; a call with no callback set does nothing.
 */
#include "desktop_actions.h"

#include <QtQml/QQmlEngine>

namespace qv {

DesktopActions &DesktopActions::instance()
{
    static DesktopActions *actions = new DesktopActions;
    return *actions;
}

DesktopActions *DesktopActions::create(QQmlEngine *, QJSEngine *)
{
    // Otherwise the engine could delete the singleton along with itself, while instance() goes on
    // handing out the same pointer.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void DesktopActions::setEscapeHandler(Handler handler)
{
    m_escape = std::move(handler);
    Q_EMIT handlersChanged();
}

void DesktopActions::setSearchHandler(Handler handler)
{
    m_search = std::move(handler);
    Q_EMIT handlersChanged();
}

void DesktopActions::setHandlers(const QObject *owner, Handler escape, Handler search)
{
    m_owner = owner;
    m_escape = std::move(escape);
    m_search = std::move(search);
    Q_EMIT handlersChanged();
}

void DesktopActions::clearHandlers(const QObject *owner)
{
    // A late clear from a former owner must not take away the handlers a newer owner has set.
    if (m_owner != owner)
        return;
    m_owner = nullptr;
    m_escape = nullptr;
    m_search = nullptr;
    Q_EMIT handlersChanged();
}

void DesktopActions::escape()
{
    // Copies: a handler may replace the handlers while it runs.
    if (const Handler h = m_escape)
        h();
}

void DesktopActions::search()
{
    if (const Handler h = m_search)
        h();
}

} // namespace qv
