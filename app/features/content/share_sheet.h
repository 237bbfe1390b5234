#pragma once
// The share sheet of a title, review, person, studio or profile.
#include "app_export.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

class QQuickItem;

namespace qv {

// Opens the share sheet for `link` under `title` (copy the link, or hand both
// to the mail program) and completes when it closes.
QV_APP_EXPORT QCoro::Task<> showShareSheet(QQuickItem *context, QString title, QString link);

} // namespace qv
