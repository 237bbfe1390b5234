/*
 * Passes the two texts to the sheet as properties and waits for it to close, ignoring its answer.
 */
#include "share_sheet.h"

#include "content_sheet.h"

namespace qv {

QCoro::Task<> showShareSheet(QQuickItem *context, QString title, QString link)
{
    auto sheet = runContentSheet(context, QStringLiteral("ShareSheet"),
                                 {{QStringLiteral("title"), title}, {QStringLiteral("link"), link}});
    co_await sheet;
}

} // namespace qv
