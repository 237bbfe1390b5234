#include "list_membership_sheet.h"

namespace qv {

QCoro::Task<std::optional<bool>> showListMembershipSheet(QQuickItem *context, qint64 contentId)
{
    Q_UNUSED(context)
    Q_UNUSED(contentId)
    co_return std::nullopt;
}

} // namespace qv
