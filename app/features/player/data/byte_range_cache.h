#pragma once
// The records of the resume cache's manifest: one entry per cached file, with
// the byte runs kept of it (the head, the part holding the seek index, or a
// window of bytes), each run in a file of its own in the cache folder.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qv {

enum class CachedRunKind { head, seekIndex, window };

QV_APP_EXPORT QString cachedRunKindName(CachedRunKind kind);
// "head" for any name it does not know.
QV_APP_EXPORT CachedRunKind cachedRunKindFromName(const QString &name);

struct QV_APP_EXPORT CachedRun {
    CachedRunKind kind = CachedRunKind::head;
    qint64 start = -1;
    qint64 length = -1;
    QString fileName;

    // Missing or mistyped members take their defaults; numbers of any JSON
    // form are truncated to integers.
    static CachedRun fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    // The compact JSON text of toJson(), members in the manifest's order
    // (kind, start, length, fileName).
    QByteArray toJsonText() const;

    bool operator==(const CachedRun &) const = default;
};

struct QV_APP_EXPORT CacheEntry {
    QString fileKey;
    qint64 totalBytes = 0;
    QList<CachedRun> runs;
    qint64 createdAtMs = 0;
    qint64 touchedAtMs = 0;
    std::optional<qint64> servingSinceMs;

    // The sum of the runs' lengths (held within the 64-bit range).
    qint64 bytesOnDisk() const;

    // Missing or mistyped members take their defaults; elements of "runs"
    // that are not objects are skipped.
    static CacheEntry fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    // The compact JSON text of toJson(), members in the manifest's order
    // (fileKey, totalBytes, runs, createdAtMs, touchedAtMs, servingSinceMs).
    QByteArray toJsonText() const;

    bool operator==(const CacheEntry &) const = default;
};

// a + b, held within the 64-bit range.
QV_APP_EXPORT qint64 saturatingAdd(qint64 a, qint64 b);

} // namespace qv
