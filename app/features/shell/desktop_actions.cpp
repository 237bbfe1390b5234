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

void DesktopActions::escape()
{
    if (m_escape)
        m_escape();
}

void DesktopActions::search()
{
    if (m_search)
        m_search();
}

} // namespace qv
