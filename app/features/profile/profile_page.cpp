#include "profile_page.h"

#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

QString profileHandle(const QString &handle)
{
    QString h = handle.trimmed();
    if (h.startsWith(QLatin1Char('@')))
        h.remove(0, 1);
    return h;
}

QQuickItem *openUserProfile(QQuickItem *context, const QString &name, const QString &handle, const QString &avatarUrl)
{
    Q_UNUSED(name)
    Q_UNUSED(avatarUrl)
    const QString h = profileHandle(handle);
    if (h.isEmpty())
        return nullptr;
    return nav::pushUrl(nav::nearestNavigator(context),
                        QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/shell/PlaceholderPage.qml")),
                        {{QStringLiteral("objectName"), QStringLiteral("profilePage")},
                         {QStringLiteral("name"), h},
                         {QStringLiteral("showBack"), true}});
}

} // namespace qv
