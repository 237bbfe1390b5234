#include "person_page.h"

#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

QQuickItem *openPerson(QQuickItem *context, const QString &photo, const QString &name,
                       std::optional<qint64> personId, const QString &heroScope, const QStringList &roles)
{
    Q_UNUSED(photo)
    Q_UNUSED(heroScope)
    Q_UNUSED(roles)
    if (!personId)
        return nullptr;
    return nav::pushUrl(nav::nearestNavigator(context),
                        QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/shell/PlaceholderPage.qml")),
                        {{QStringLiteral("objectName"), QStringLiteral("personPage")},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("showBack"), true}});
}

} // namespace qv
