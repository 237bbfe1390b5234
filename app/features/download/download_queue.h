#pragma once
// DownloadQueue: every requested file from the moment it is picked until the
// engine has taken it over or it failed for good; it survives restarts.
// Three lists, each stored whole under its own preference key: pending
// (waiting for a claim), active (claimed, usually attached to an engine
// task) and failed (given up, newest first), kept together in one file
// written whole on the disk worker at every change.
#include "app_export.h"
#include "download_record.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

#include <optional>

namespace qv {

struct QV_APP_EXPORT QueuedDownload {
    QString id;
    qint64 channelId = 0;
    qint64 messageId = 0;
    QString fileName;
    std::optional<qint64> bytes;
    std::optional<qint64> contentId;
    std::optional<QString> poster;
    std::optional<QString> title;
    bool series = false;
    qint64 createdAt = 0;
    std::optional<QString> taskId;
    int attempts = 0;
    std::optional<qint64> notBefore;
    // The name picked for it in its folder when it was handed to the engine.
    std::optional<QString> target;

    QJsonObject toJson() const;
    // Nothing when a required member is missing or mistyped.
    static std::optional<QueuedDownload> fromJson(const QJsonValue &json);
};

class QV_APP_EXPORT DownloadQueue : public QObject {
    Q_OBJECT
public:
    // The names of the three lists (also the preference keys earlier versions kept them under).
    static constexpr const char *kPendingKey = "qv:downloadQueue:v1";
    static constexpr const char *kActiveKey = "qv:downloadQueueActive:v1";
    static constexpr const char *kFailedKey = "qv:downloadQueueFailed:v1";
    static constexpr const char *kFileName = "download-queue.json";

    static DownloadQueue &instance();
    static void resetForTest();
    static bool isQueuedId(const QString &id) { return id.startsWith(QStringLiteral("q_")); }
    // Where the lists are kept; nothing without a support folder.
    static std::optional<QString> storePath();

    void load();
    QList<QueuedDownload> pending() const { return m_pending; }
    QList<QueuedDownload> active() const { return m_active; }
    QList<QueuedDownload> failed() const { return m_failed; }

    QueuedDownload add(qint64 channelId, qint64 messageId, const QString &fileName, std::optional<qint64> bytes,
                       std::optional<qint64> contentId, std::optional<QString> poster, std::optional<QString> title,
                       bool series);
    std::optional<QueuedDownload> takeFirst();
    void attach(const QueuedDownload &item, const QString &taskId, const std::optional<QString> &target = {});
    // With `keepTask`, the item keeps the engine task whose partial file its
    // next claim continues by range; the task's row stands for it meanwhile.
    void requeue(const QueuedDownload &item, qint64 delayMs, bool keepTask = false);
    void markFailed(const QueuedDownload &item);
    void finish(const QString &taskId);
    std::optional<QueuedDownload> activeFor(const QString &taskId) const;
    void rekeyActive(const QString &oldTaskId, const QString &newTaskId);
    // A pending or failed item that holds an engine task for its next claim.
    std::optional<QueuedDownload> holding(const QString &taskId) const;
    // Forgets the pending and failed items that hold these engine tasks.
    void dropHolding(const QStringList &taskIds);
    QList<QueuedDownload> reclaimStranded(const QSet<QString> &engineTaskIds);
    std::optional<qint64> earliestDue() const;
    QList<DownloadRecord> asTasks() const;
    std::optional<QueuedDownload> existingFor(qint64 channelId, qint64 messageId) const;
    void removeAll(const QStringList &queueIds);
    void retry(const QString &queueId);

Q_SIGNALS:
    void changed();

private:
    DownloadQueue() = default;
    QString newId();
    static QList<QueuedDownload> listFrom(const QJsonArray &array);
    static std::optional<QList<QueuedDownload>> readPrefsList(const char *key);
    void store();
    void insertInOrder(const QueuedDownload &item);

    QList<QueuedDownload> m_pending;
    QList<QueuedDownload> m_active;
    QList<QueuedDownload> m_failed;
    bool m_loaded = false;
    QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
};

struct QV_APP_EXPORT DownloadMeta {
    std::optional<qint64> contentId;
    std::optional<QString> title;
    bool series = false;
    std::optional<QString> seasonLabel;
    std::optional<QString> episodeLabel;
    std::optional<QString> poster;
    std::optional<qint64> bytes;

    QJsonObject toJson() const;
    static DownloadMeta fromJson(const QJsonObject &o);
    bool operator==(const DownloadMeta &) const = default;
};

// What the engine does not know about a download, in the side store
// "download_meta", keyed by queue id and later by engine task id.
class QV_APP_EXPORT DownloadMetaStore {
public:
    static constexpr const char *kKey = "download_meta";
    static QHash<QString, DownloadMeta> all();
    // False when "download_meta" holds text that is not a JSON object: it is
    // then left alone rather than overwritten.
    static bool readable();
    static void remember(const QString &key, const DownloadMeta &meta);
    static void rekey(const QString &oldKey, const QString &newKey, const std::optional<DownloadMeta> &record = {});
    static void forget(const QStringList &keys);
};

// A side store of downloads by name (see DownloadSideStore); nothing when
// what is stored is not an object. Absent counts as an empty object.
QV_APP_EXPORT std::optional<QJsonObject> readStoredObject(const QString &key);
QV_APP_EXPORT void writeStoredObject(const QString &key, const QJsonObject &object);

} // namespace qv
