#pragma once
// DownloadManager: between the user's requests and the engine. A request
// goes into the queue; a single-flight pump claims a short-lived link for
// each queued file (two transfers at a time), hands it to the engine, and
// reacts to the end of every transfer: finish, retry with back-off, or give
// up. It survives restarts by repairing the queue against the engine.
#include "app_export.h"
#include "desktop_download_engine.h"
#include "download_queue.h"
#include "download_record.h"
#include "shared_result.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class ClockTimer;
struct DesktopDownloadEvent;

enum class DownloadRefusal { noSpace, noPermission, noFolder };

struct QV_APP_EXPORT DownloadResult {
    std::optional<QString> id;
    std::optional<DownloadRefusal> refusal;
    std::optional<QString> message;
};

struct DownloadProgress {
    QString taskId;
    DownloadStatus status = DownloadStatus::undefined;
    int progress = 0;
};

// One file to download and what is shown about it.
struct QV_APP_EXPORT DownloadRequest {
    qint64 channelId = 0;
    qint64 messageId = 0;
    QString fileName;
    qint64 expectedBytes = 0; // 0 or less: unknown
    std::optional<qint64> contentId;
    std::optional<QString> title;
    std::optional<QString> posterUrl;
    bool isSeries = false;
    std::optional<QString> episodeLabel;
    std::optional<QString> seasonLabel;
};

enum class TransferVerdict { retriable, permanent };

class QV_APP_EXPORT DownloadManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kLanes = 2;
    static constexpr int kMaxAttempts = 6;
    static constexpr const char *kSizesKey = "download_sizes";
    static constexpr const char *kPostersKey = "download_posters";
    // The file key (channel, message, name, size, title) of a task whose
    // queue item is gone, so that a Retry past a lapsed link can claim anew.
    static constexpr const char *kKeysKey = "download_keys";

    // The object that carries the progress broadcast.
    static DownloadManager &instance();
    static void resetForTest();

    static QCoro::Task<> ensureReady();
    static QCoro::Task<DownloadResult> start(DownloadRequest request);
    static QCoro::Task<> pump();

    static QCoro::Task<QList<DownloadRecord>> tasks();
    // An engine task whose bytes wait for its queue item's next claim (a busy
    // service, a cut, a stall) is waiting its turn, not paused by the user:
    // it is shown as queued.
    static DownloadStatus shownStatus(const QString &taskId, DownloadStatus status);
    // True when that engine task waits for its queue item's next claim.
    static bool waitsForClaim(const QString &taskId);
    static QCoro::Task<QSet<QString>> downloadedEpisodeLabels(qint64 contentId);
    static QCoro::Task<std::optional<QString>> localNameStem(qint64 contentId, std::optional<QString> episodeLabel);

    // Commands of the Downloads screen.
    static QCoro::Task<> pause(QString taskId);
    static QCoro::Task<std::optional<QString>> resume(QString taskId);
    static QCoro::Task<std::optional<QString>> retry(QString taskId);
    static QCoro::Task<> retryQueued(QString queueId);
    static bool hasFreeLane();
    static QCoro::Task<> removeAll(QStringList ids);
    // removeAll of one id.
    static QCoro::Task<> remove(QString id);
    static void forget(const QStringList &ids);
    static QHash<QString, qint64> sizes();
    static QHash<QString, QString> posters();
    static QCoro::Task<> removeRecord(QString taskId);

    static QString permanentDetail(int progress, std::optional<int> refused, std::optional<qint64> retryAfterMs);
    static TransferVerdict verdictFor(const QueuedDownload &item, int progress, std::optional<int> refused,
                                      std::optional<qint64> retryAfterMs);
    // verdictFor, of a transfer's end as the engine told it.
    static TransferVerdict verdictForEvent(const QueuedDownload &item, const DesktopDownloadEvent &event);
    static qint64 backoffFor(const QueuedDownload &item, std::optional<qint64> retryAfterMs = std::nullopt);
    static double jitterFor(const QString &queueId);
    static QString safeName(const QString &fileName);
    // A name for `fileName` in `folder` that no file, partial file or engine
    // task holds.
    static QString freeTargetName(const QString &folder, const QString &fileName);

    // Downloads that are queued, running or paused (after ensureReady).
    static int unfinishedCount();
    static bool retryArmed();

Q_SIGNALS:
    void progress(const qv::DownloadProgress &event);

private:
    enum class PumpOutcome { started, skip, stopQueue };

    DownloadManager();
    static QCoro::Task<> startUp(SharedResult<bool> done);
    static QCoro::Task<PumpOutcome> claimAndEnqueue(QueuedDownload item);
    static PumpOutcome deferOrFail(const QueuedDownload &item);
    static void giveUpOn(const QueuedDownload &item, TransferFailure failure = TransferFailure::network);
    static void keepVerifiedSizes(const QStringList &taskIds);
    static void armRetry();
    static std::optional<int> activeTransfers();
    static void adoptOrphanedTransfers(const QList<DownloadRecord> &engineTasks);
    static QCoro::Task<> onTerminal(DesktopDownloadEvent event);
    static QCoro::Task<bool> relinkLapsed(QueuedDownload item, QString taskId);
    static void keepFileKey(const QueuedDownload &item, const QString &taskId);
    static std::optional<QueuedDownload> fileKeyOf(const QString &taskId);
    static void rememberSide(const char *key, const QString &id, const QJsonValue &value);
    static void rekeySide(const char *key, const QString &oldId, const QString &newId);
    static void refreshCount();
    static void followNewTask(const QString &oldId, const QString &newId);

    std::optional<SharedResult<bool>> m_ready;
    bool m_pumping = false;
    bool m_runAgain = false;
    bool m_stopped = false;
    ClockTimer *m_retry = nullptr;
    QSet<QString> m_relinked;
    // Tasks the user retried: a lapsed link gets one fresh claim.
    QSet<QString> m_retried;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::DownloadProgress)
