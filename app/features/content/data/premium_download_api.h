#pragma once
// The service's download file tree of a title: listings of one node (further
// nodes, or one page of files), the top-level nodes of a series, and the
// folder and season rows that the download sheet builds from them.
#include "app_export.h"
#include "detail_api.h"
#include "download_file.h"

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

struct QV_APP_EXPORT PremiumNode {
    QString buttonId;
    QString label;
    std::optional<QString> kind;
    std::optional<QString> token;
    std::optional<qint64> fileCount;
    std::optional<qint64> totalBytes;
    bool operator==(const PremiumNode &) const = default;
};

struct QV_APP_EXPORT PremiumNodeFile {
    QString fileId;
    qint64 channelId = 0;
    qint64 messageId = 0;
    QString name;
    qint64 sizeBytes = 0;
    bool operator==(const PremiumNodeFile &) const = default;
};

// One listing answer: further nodes, or one page of files.
struct QV_APP_EXPORT PremiumListing {
    bool isNodes = true;
    QList<PremiumNode> nodes;       // isNodes
    QList<PremiumNodeFile> files;   // !isNodes
    qint64 total = 0;
    qint64 offset = 0;
    qint64 pageSize = 0;

    // Reads an answer; a non-object is an empty node list. Throws ApiException
    // when a member has the wrong type.
    static PremiumListing fromJson(const QJsonValue &answer, qint64 requestedOffset);
};

class QV_APP_EXPORT PremiumDownloadApi {
public:
    static constexpr int kPageSize = 50;
    // GET "/api/premium/download/node/<buttonId>?contentId=&offset=&limit=50".
    static QCoro::Task<PremiumListing> node(QString buttonId, qint64 contentId, qint64 offset = 0);
    // GET "/api/premium/download/<contentId>?type=SERIES": the top-level nodes.
    static QCoro::Task<PremiumListing> forContent(qint64 contentId);
};

// A folder row of the sheet's browser.
struct QV_APP_EXPORT DownloadNode {
    QString id;
    QString label;
    std::optional<qint64> fileCount;
    std::optional<qint64> totalBytes;
    bool isMenu = false;

    // "<n> files · <size>", either part alone, or nothing.
    std::optional<QString> subtitle() const;
    // "1.5 GB"; nothing without a size.
    std::optional<QString> sizeLabel() const;
    bool operator==(const DownloadNode &) const = default;
};

// A season row of a series' sheet.
struct QV_APP_EXPORT DownloadSeason {
    QString label;
    QString url;
    std::optional<DownloadNode> node;
    bool operator==(const DownloadSeason &) const = default;
};

QV_APP_EXPORT DownloadNode toDownloadNode(const PremiumNode &node);
// A file of the tree as the sheet lists it.
QV_APP_EXPORT DownloadFile toDownloadFile(const PremiumNodeFile &file);
// "<channelId>:<messageId>", the key that tells repeated files apart.
QV_APP_EXPORT QString downloadFileKey(const DownloadFile &file);

// Season rows from the season links and the top-level nodes. A link whose
// start token cannot be read is matched by its label alone.
QV_APP_EXPORT QList<DownloadSeason> matchSeasonRows(const QList<SeasonButton> &buttons,
                                                    const QList<PremiumNode> &nodes);

} // namespace qv
