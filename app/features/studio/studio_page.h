#pragma once
// The studio page: the titles of one studio under its logo.
#include "app_export.h"

#include <QtCore/QString>

#include <optional>

class QQuickItem;

namespace qv {

// Pushes the studio page as a plain page onto the navigator nearest to
// `context`. For now it shows the studio's name; the studio page fills it.
QV_APP_EXPORT QQuickItem *openStudio(QQuickItem *context, const QString &photo, const QString &title,
                                     std::optional<qint64> studioId);

} // namespace qv
