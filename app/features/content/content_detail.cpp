/*
 * Finds the navigator for the given item and pushes the QML title page onto it, handing over the
 * id, the title and the backdrop address as named values.
 */
#include "content_detail.h"

#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

QQuickItem *openContentDetail(QQuickItem *context, qint64 contentId, const QString &title, const QString &backdropUrl)
{
    QQuickItem *navigator = nav::nearestNavigator(context);
    return nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/content/ContentDetailScreen.qml")),
                        {{QStringLiteral("contentId"), contentId},
                         {QStringLiteral("title"), title},
                         {QStringLiteral("backdropUrl"), backdropUrl}});
}

} // namespace qv
