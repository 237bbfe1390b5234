#pragma once
// The common record of one download, queued or transferring, and its status.
#include "app_export.h"

#include <QtCore/QString>

#include <optional>

namespace qv {

// The numbers are the stored form.
enum class DownloadStatus { undefined = 0, enqueued = 1, running = 2, complete = 3, failed = 4, canceled = 5, paused = 6 };

QV_APP_EXPORT std::optional<DownloadStatus> downloadStatusFromNumber(qint64 n);

struct QV_APP_EXPORT DownloadRecord {
    QString id;
    DownloadStatus status = DownloadStatus::undefined;
    int progress = 0;
    QString url;
    std::optional<QString> fileName;
    QString folder;
    qint64 createdAt = 0;
    bool cellularAllowed = true;

    bool operator==(const DownloadRecord &) const = default;
};

} // namespace qv
