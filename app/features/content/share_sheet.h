#pragma once
// The share sheet of a title, review, person, studio or profile.
#include "app_export.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

class QQuickItem;

namespace qv {

// Shares `link` under `title`. For now it only copies the link to the
// clipboard and says so; the sheet itself comes with the reviews.
QV_APP_EXPORT QCoro::Task<> showShareSheet(QQuickItem *context, QString title, QString link);

} // namespace qv
