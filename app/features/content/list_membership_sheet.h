#pragma once
// The sheet that puts a title into the user's lists.
#include "app_export.h"

#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

// Opens the list sheet of the title. Answers, when the sheet's close button
// closed it, whether the title is in at least one list; none when it was
// dismissed otherwise (the barrier, Escape, a drag down).
QV_APP_EXPORT QCoro::Task<std::optional<bool>> showListMembershipSheet(QQuickItem *context, qint64 contentId);

} // namespace qv
