#pragma once
// DownloadFile: a title's file as the download order sees it, and that order.
#include "app_export.h"
#include "content_records.h"
#include "release_ranking.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

namespace qv {

struct QV_APP_EXPORT DownloadFile {
    // Link to the file through the chat bot, when the caller has one.
    std::optional<QString> telegramUrl;
    qint64 id = 0;
    QString fileName;
    std::optional<QString> resolutionLabel;
    qint64 sizeBytes = 0;
    // The first of the file's audio languages, as the service gives it.
    std::optional<QString> audioLanguage;
    // Its first two characters, upper-cased.
    std::optional<QString> audioShort;
    bool engSubtitle = false;
    bool isHdr = false;
    bool forTv = false;
    // The service's source label is "LOW" (any case).
    bool lowTrust = false;
    std::optional<QString> source;
    // Badges: "BluRay", "For TV", "x264", "x265", "Subtitle".
    QStringList tags;
    std::optional<qint64> channelId;
    std::optional<qint64> messageId;
    std::optional<qint64> duration;

    static DownloadFile fromApiFile(const ApiFile &file,
                                    const std::optional<QString> &telegramUrl = std::nullopt);

    // Both service ids are known, or there is a chat-bot link.
    bool deliverable() const;
    // "1.50 KB", "700.00 MB", up to TB.
    QString sizeLabel() const;
    // Height in pixels from the resolution label, else from the file name.
    std::optional<int> height() const;

    bool operator==(const DownloadFile &other) const = default;
};

// The labels of a file row's badges. The release source ("BluRay", "WEB-DL",
// "WEBRip", "HDRip") or none.
QV_APP_EXPORT std::optional<QString> sourceLabel(const DownloadFile &file);
// "x265" or "x264" from the tags, else "H.264", "HEVC" or "AV1" from the name.
QV_APP_EXPORT std::optional<QString> codecLabel(const DownloadFile &file);
// The length, rounded to whole minutes, as "1h 52m"; none without a length.
QV_APP_EXPORT std::optional<QString> runtimeLabel(const DownloadFile &file);
// The file is clearly longer than the catalogue runtime, or, with either
// length unknown, its name says it is a longer cut.
QV_APP_EXPORT bool isLongerCut(const DownloadFile &file, std::optional<int> runtimeMinutes);

// A file as the sheet's views hold it: keys named as the members ("size" for
// sizeBytes), plus "sizeLabel"; members without a value are left out.
QV_APP_EXPORT QVariantMap downloadFileValues(const DownloadFile &file);
// The file back from such values.
QV_APP_EXPORT DownloadFile downloadFileFromValues(const QVariantMap &values);

QV_APP_EXPORT RankTerms downloadRankTerms(const DownloadFile &file, qint64 index,
                                          std::optional<qint64> runtimeMinutes);
// The files in download order; `runtimeMinutes` is the title's runtime.
QV_APP_EXPORT QList<DownloadFile> rankedForDownload(const QList<DownloadFile> &files,
                                                    std::optional<qint64> runtimeMinutes);

} // namespace qv
