#include "download_sheet.h"

#include "app_snack_bar.h"

namespace qv {

QCoro::Task<> showDownloadSheet(QQuickItem *context, qint64 contentId, bool isSeries, QString imageUrl,
                                std::optional<int> runtimeMinutes, QString title)
{
    Q_UNUSED(context)
    Q_UNUSED(contentId)
    Q_UNUSED(isSeries)
    Q_UNUSED(imageUrl)
    Q_UNUSED(runtimeMinutes)
    Q_UNUSED(title)
    // The download picker is not wired up yet.
    showAppSnackBar(QStringLiteral("Downloads are not available yet"));
    co_return;
}

} // namespace qv
