#pragma once
// The sheet that puts a title into the user's lists.
#include "app_export.h"

#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

// Answers whether the title is in at least one list after the sheet closed,
// or none when that is not known. For now no sheet opens and the answer is
// none; the sheet comes with the list issue.
QV_APP_EXPORT QCoro::Task<std::optional<bool>> showListMembershipSheet(QQuickItem *context, qint64 contentId);

} // namespace qv
