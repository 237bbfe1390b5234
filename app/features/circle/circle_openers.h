#pragma once
// The ways into the circle screens from anywhere.
#include "app_export.h"

#include <QtCore/QString>

class QQuickItem;

namespace qv {

// Pushes the chat page of a circle or direct chat onto the navigator nearest
// to `context` (not embedded: it draws its own way back). An empty name and
// a member count of 0 mean not known yet. Returns the page, or nothing when
// it could not be pushed.
QV_APP_EXPORT QQuickItem *openCircleChat(QQuickItem *context, qint64 circleId, const QString &name = {},
                                         qint64 memberCount = 0);

// Pushes the activity feed. Returns the page, or nothing.
QV_APP_EXPORT QQuickItem *openCircleActivity(QQuickItem *context);

} // namespace qv
