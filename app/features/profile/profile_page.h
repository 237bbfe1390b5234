#pragma once
// A user's public profile page.
#include "app_export.h"

#include <QtCore/QString>

class QQuickItem;

namespace qv {

// Pushes the profile of the user with `handle` (trimmed, its first "@"
// dropped) onto the navigator nearest to `context`; nothing for an empty
// handle. For now the page shows the handle.
QV_APP_EXPORT QQuickItem *openUserProfile(QQuickItem *context, const QString &name, const QString &handle,
                                          const QString &avatarUrl = QString());
// The handle as the profile page takes it.
QV_APP_EXPORT QString profileHandle(const QString &handle);

} // namespace qv
