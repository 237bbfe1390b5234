#pragma once
// The claim of a short-lived download link, and the episode labels that tie
// files, subtitles and finished downloads together.
#include "app_export.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

struct QV_APP_EXPORT DownloadQuota {
    std::optional<qint64> usedTodayBytes;
    std::optional<qint64> usedMonthBytes;
    std::optional<qint64> dailyLimitBytes;
    std::optional<qint64> monthlyLimitBytes;
    std::optional<bool> unlimited;
};

struct QV_APP_EXPORT DownloadClaim {
    QString url;
    std::optional<bool> counted;
    DownloadQuota quota;

    // Throws ApiException when the answer is not an object or a member has
    // the wrong type.
    static DownloadClaim fromJson(const QJsonValue &json);
};

class QV_APP_EXPORT DownloadApi {
public:
    // The JSON body of a claim, members in the order the service reads them.
    static QByteArray claimBody(qint64 channelId, qint64 messageId, const QString &fileName,
                                std::optional<qint64> bytes, std::optional<qint64> contentId);
    // One POST of "/api/premium/download/claim", never retried.
    static QCoro::Task<DownloadClaim> claim(qint64 channelId, qint64 messageId, QString fileName,
                                            std::optional<qint64> bytes = std::nullopt,
                                            std::optional<qint64> contentId = std::nullopt);
    // Claims a link for the file and puts it on the clipboard: nothing when
    // it was copied, else what to tell the user under kCopyFailedTitle (the
    // clipboard then stays as it was).
    static QCoro::Task<std::optional<QString>> copyClaimedLink(qint64 channelId, qint64 messageId, QString fileName,
                                                               std::optional<qint64> bytes);
    static constexpr const char *kCopyFailedTitle = "Could not prepare that link";
};

// "S01E02" from a file name or label, or nothing.
QV_APP_EXPORT std::optional<QString> episodeLabelOf(const QString &text);
// "S01E05", "S10E100".
QV_APP_EXPORT QString episodeLabelFor(int season, int episode);

} // namespace qv
