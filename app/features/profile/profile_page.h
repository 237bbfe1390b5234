#pragma once
// The way other screens open a user's public profile.
#include "app_export.h"

#include <QtCore/QString>

class QQuickItem;

namespace qv {

// Pushes the profile page of the user with `handle` (trimmed, its first "@"
// dropped wherever it stands) onto the navigator nearest to `context`, the
// opener's name and avatar shown until the profile arrives; nothing for a
// handle that leaves nothing. Returns the page.
QV_APP_EXPORT QQuickItem *openUserProfile(QQuickItem *context, const QString &name, const QString &handle,
                                          const QString &avatarUrl = QString());
// The handle as the profile page takes it.
QV_APP_EXPORT QString profileHandle(const QString &handle);

} // namespace qv
