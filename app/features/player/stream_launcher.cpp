#include "stream_launcher.h"

#include "app_snack_bar.h"

namespace qv {

QCoro::Task<> startStream(QQuickItem *context, qint64 contentId, QString imageUrl, QString title,
                          std::optional<QString> seasonKey, std::optional<int> episodeIndex,
                          std::function<void()> onSettled)
{
    Q_UNUSED(context)
    Q_UNUSED(contentId)
    Q_UNUSED(imageUrl)
    Q_UNUSED(title)
    Q_UNUSED(seasonKey)
    Q_UNUSED(episodeIndex)
    // Streaming is not wired up yet.
    showAppSnackBar(QStringLiteral("Nothing to stream"));
    if (onSettled)
        onSettled();
    co_return;
}

QCoro::Task<> prefetchStreamCatalogue(qint64 contentId, bool isSeries)
{
    Q_UNUSED(contentId)
    Q_UNUSED(isSeries)
    co_return;
}

} // namespace qv
