/*
 * Opens the sheet for one title and narrows its untyped answer to an optional bool.
 */
#include "list_membership_sheet.h"

#include "content_sheet.h"

namespace qv {

QCoro::Task<std::optional<bool>> showListMembershipSheet(QQuickItem *context, qint64 contentId)
{
    auto sheet = runContentSheet(context, QStringLiteral("ListMembershipSheet"), {{QStringLiteral("contentId"), contentId}});
    const QVariant answer = co_await sheet;
    // None stays distinct from false, which is a real answer.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toBool();
}

} // namespace qv
