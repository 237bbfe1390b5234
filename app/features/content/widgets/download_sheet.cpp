/*
 * Opens the download picker by passing the title's values to the "DownloadSheet" content sheet and
 * waiting until it closes.
 */
#include "download_sheet.h"

#include "content_sheet.h"

namespace qv {

QCoro::Task<> showDownloadSheet(QQuickItem *context, qint64 contentId, bool isSeries, QString imageUrl,
                                std::optional<int> runtimeMinutes, QString title)
{
    // A missing runtime travels as -1, which DownloadSheetState::setRuntimeMinutesValue turns back
    // into no value.
    auto sheet = runContentSheet(context, QStringLiteral("DownloadSheet"),
                                 {{QStringLiteral("contentId"), contentId},
                                  {QStringLiteral("isSeries"), isSeries},
                                  {QStringLiteral("posterUrl"), imageUrl},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("runtimeMinutes"), runtimeMinutes.value_or(-1)}});
    co_await sheet;
}

} // namespace qv
