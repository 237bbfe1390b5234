#pragma once
// The person page of a credited director or actor.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class QQuickItem;

namespace qv {

// Pushes the person page onto the navigator nearest to `context`. With a
// hero scope the portrait of that scope flies into the page. Returns the page.
// For now the page is a plain page with the person's name; the person page
// itself fills it.
QV_APP_EXPORT QQuickItem *openPerson(QQuickItem *context, const QString &photo, const QString &name,
                                     std::optional<qint64> personId, const QString &heroScope = {},
                                     const QStringList &roles = {});

} // namespace qv
