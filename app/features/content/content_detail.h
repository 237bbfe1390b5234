#pragma once
// Opening the title page of a content id from anywhere.
#include "app_export.h"

#include <QtCore/QString>

class QQuickItem;

namespace qv {

// Pushes the title page onto the navigator nearest to `context` (the root
// one when there is none) and returns at once. The page is capped at 1100
// pixels wide. Returns the page, or nothing when it could not be pushed.
QV_APP_EXPORT QQuickItem *openContentDetail(QQuickItem *context, qint64 contentId, const QString &title = {},
                                            const QString &backdropUrl = {});

} // namespace qv
