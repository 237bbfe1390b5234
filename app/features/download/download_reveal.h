#pragma once
// Shows a downloaded file in the user's file manager: asks
// org.freedesktop.FileManager1 to show the item over the session bus without
// waiting on it, and opens the file's folder when there is no bus, no file
// manager on it, or the call fails. Failures are ignored.
#include "app_export.h"

#include <QtCore/QString>

namespace qv {

QV_APP_EXPORT void revealDownload(const QString &path);

} // namespace qv
