/*
 * Pushes the circle pages by URL onto the navigator nearest to the caller's item, so callers need
 * no link to the pages' own types.
 */
#include "circle_openers.h"

#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

QQuickItem *openCircleChat(QQuickItem *context, qint64 circleId, const QString &name, qint64 memberCount)
{
    // A null context skips the lookup and ends in the same null return as finding no navigator.
    QQuickItem *navigator = context ? nav::nearestNavigator(context) : nullptr;
    if (!navigator)
        return nullptr;
    // The keys are plain strings, so a misspelt one still compiles.
    return nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/circle/CircleChatScreen.qml")),
                        {{QStringLiteral("circleId"), circleId},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("memberCount"), memberCount},
                         {QStringLiteral("embedded"), false}});
}

QQuickItem *openCircleActivity(QQuickItem *context)
{
    QQuickItem *navigator = context ? nav::nearestNavigator(context) : nullptr;
    if (!navigator)
        return nullptr;
    return nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/circle/CircleActivityScreen.qml")));
}

} // namespace qv
