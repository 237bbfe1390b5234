#pragma once
// Records of a title's files and of the user's interaction sets, as the
// service's content endpoints answer them.
#include "app_export.h"
#include "json_member_order.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qv {

// One downloadable or streamable file of a title.
struct QV_APP_EXPORT ApiFile {
    qint64 id = 0;
    QString fileName;
    QString resolutionLabel;
    qint64 fileSizeBytes = 0;
    std::optional<qint64> channelId;
    std::optional<qint64> messageId;
    // Release source; "LOW" marks a low-trust upload.
    std::optional<QString> source;
    std::optional<QString> encoderName;
    bool isHdr = false;
    bool engSubtitle = false;
    bool forTv = false;
    QStringList languages;
    std::optional<QString> downloadUrl;
    // Running time in seconds; none when the service sends less than 1.
    std::optional<qint64> duration;
    // The service's display order.
    qint64 position = 0;

    // Reads one file object; `listedLabel` is the label the file was listed
    // under, used when the file names no "resolution_label". Throws
    // JsonTypeError for a mistyped key.
    static ApiFile fromJson(const QJsonObject &object, const QString &listedLabel = QString());

    // Both service ids are known: the file can be streamed and claimed.
    bool streamable() const { return channelId.has_value() && messageId.has_value(); }
    // "<channelId>:<messageId>" for a streamable file, else empty.
    QString fileKey() const;

    bool operator==(const ApiFile &other) const = default;
};

// Reads the files answer of a title: groups mapping resolution labels to lists
// of files. A non-object answer is an empty list; group values that are not
// objects are passed over; a label value that is not a list, or a file that is
// not an object or has a mistyped key, throws JsonTypeError.
// Files are de-duplicated by id in reading order (the first of each non-zero
// id wins; files without an id are all kept) and ordered by position; equal
// positions keep reading order. Reading order is the answer's member order
// when it is given, else name order.
QV_APP_EXPORT QList<ApiFile> readFilesAnswer(const QJsonValue &answer);
QV_APP_EXPORT QList<ApiFile> readFilesAnswer(const OrderedJson &answer);

// The user's watched, watchlist and liked sets of content ids.
struct QV_APP_EXPORT ApiInteractions {
    QSet<qint64> watched;
    QSet<qint64> watchlist;
    QSet<qint64> liked;

    // A non-object answer gives three empty sets. Elements that are numbers are
    // ids, objects give their "content_id"; other elements are passed over; id
    // 0 is never kept. A non-list set or a mistyped "content_id" throws
    // JsonTypeError.
    static ApiInteractions fromJson(const QJsonValue &answer);

    bool operator==(const ApiInteractions &other) const = default;
};

} // namespace qv
