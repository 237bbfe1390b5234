#pragma once
// The download picker of one title, opened from cards, rows and title pages.
#include "app_export.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <optional>

class QQuickItem;

namespace qv {

// Opens the picker of `contentId` as a modal bottom sheet over the window of
// `context`; completes, without a value, when the sheet is closed. `isSeries`
// is true for every content type but "MOVIE". Needs no sign-in check.
QV_APP_EXPORT QCoro::Task<> showDownloadSheet(QQuickItem *context, qint64 contentId, bool isSeries, QString imageUrl,
                                              std::optional<int> runtimeMinutes, QString title);

} // namespace qv
