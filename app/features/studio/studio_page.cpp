#include "studio_page.h"

#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

QQuickItem *openStudio(QQuickItem *context, const QString &photo, const QString &title, std::optional<qint64> studioId)
{
    Q_UNUSED(photo)
    if (!studioId)
        return nullptr;
    return nav::pushUrl(nav::nearestNavigator(context),
                        QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/shell/PlaceholderPage.qml")),
                        {{QStringLiteral("objectName"), QStringLiteral("studioPage")},
                         {QStringLiteral("name"), title},
                         {QStringLiteral("showBack"), true}});
}

} // namespace qv
