#pragma once
// DesktopDownloadEngine: moves the bytes of downloads. It keeps a persisted
// list of transfer tasks, runs one streamed GET per file into
// "<final path>.part", resumes with a range request, and gives the partial
// file its final name (never replacing another file) once it is whole.
// Every change of a task is announced through taskEvent().
#include "app_export.h"
#include "download_record.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLockFile;

namespace qv {

class DownloadTransfer;

// Why an attempt failed: the server's answer (see `refused`), the
// connection (cut, stalled, timed out), the local disk or folder, or a whole
// file whose size is not the one it was listed with.
enum class TransferFailure { none, answer, network, disk, size };

struct DesktopDownloadEvent {
    QString taskId;
    DownloadStatus status = DownloadStatus::undefined;
    int progress = 0;
    std::optional<int> refused;
    std::optional<qint64> retryAfterMs;
    TransferFailure failure = TransferFailure::none;
};

class QV_APP_EXPORT DesktopDownloadEngine : public QObject {
    Q_OBJECT
public:
    // The preference key earlier versions kept the list under.
    static constexpr const char *kKey = "qv:desktopDownloads:v1";
    // The file in the support folder that keeps it now.
    static constexpr const char *kFileName = "download-transfers.json";
    static constexpr qint64 kHeadTimeoutMs = 20000;
    static constexpr qint64 kIdleTimeoutMs = 30000;

    static DesktopDownloadEngine &instance();
    // Drops the process-wide engine (tests that simulate a restart).
    static void resetForTest();

    QCoro::Task<> load();
    QCoro::Task<QList<DownloadRecord>> loadTasks();
    // `listedBytes`: the size the listing gave, which the finished file must have.
    QCoro::Task<QString> enqueue(QString fileName, QString folder, QString url,
                                 std::optional<qint64> listedBytes = std::nullopt);
    QCoro::Task<> updateSavedDir(QString taskId, QString folder);
    QCoro::Task<> remove(QString taskId, bool deleteContent);

    // Commands of the Downloads screen.
    QCoro::Task<> pause(QString taskId);
    QCoro::Task<> cancel(QString taskId);
    QCoro::Task<std::optional<QString>> resume(QString taskId);
    QCoro::Task<std::optional<QString>> retry(QString taskId);
    // A failed or paused task continues, by range, from a fresh link.
    QCoro::Task<std::optional<QString>> relink(QString taskId, QString url);
    // A failed task whose partial file waits for its next attempt: shown as
    // paused; nothing is fetched meanwhile.
    void hold(const QString &taskId);
    // A held task the manager gave up on: failed again, its bytes kept.
    void giveUp(const QString &taskId, TransferFailure failure);

    // Synchronous views (after load).
    QList<DownloadRecord> records() const;
    std::optional<DownloadRecord> record(const QString &taskId) const;
    bool isTransferring(const QString &taskId) const { return m_transfers.contains(taskId); }
    // The size a finished file was checked against (the server's total).
    std::optional<qint64> verifiedTotal(const QString &taskId) const;

    static QString partFile(const QString &folder, const QString &name);
    // Where the list is kept; nothing without a support folder.
    static std::optional<QString> storePath();
    static QString targetFile(const QString &folder, const QString &name);
    // A non-negative whole number of seconds, in ms; nothing otherwise.
    static std::optional<qint64> parseRetryAfter(const QByteArray &header);

Q_SIGNALS:
    void taskEvent(const qv::DesktopDownloadEvent &event);

private:
    friend class DownloadTransfer;
    struct Task {
        QString id;
        QString url;
        QString dir;
        QString name;
        DownloadStatus status = DownloadStatus::enqueued;
        int progress = 0;
        qint64 createdAt = 0;
        std::optional<int> refused;
        // Whole size of the file, once a response told it, and the
        // validators of that response: a range continues only onto the
        // same file.
        std::optional<qint64> total;
        QByteArray etag;
        QByteArray lastModified;
        // The size the listing gave.
        std::optional<qint64> listed;
        TransferFailure failure = TransferFailure::none;
    };

    DesktopDownloadEngine();
    ~DesktopDownloadEngine() override;
    void loadNow();
    bool takeLock();
    Task *find(const QString &id);
    const Task *find(const QString &id) const;
    QString newId() const;
    void persist();
    static QByteArray storeText(const QList<Task> &tasks);
    void emitTask(const Task &task, std::optional<qint64> retryAfterMs = std::nullopt);
    static void forgetFile(Task &task);
    void start(const QString &taskId, bool resume);
    // Stops the task's transfer; answers the final name its file took when
    // the transfer had finished it on the disk worker before it was stopped.
    std::optional<QString> abort(const QString &taskId);
    void markComplete(Task &task, const QString &finalName);
    // Removes files on the disk worker, behind the writes queued before.
    static void removeOnWorker(const QStringList &paths);
    std::optional<QString> replaceTask(const QString &taskId, std::optional<QString> url, bool keepPart);
    static DownloadRecord toRecord(const Task &task);

    // Called by the transfer.
    Task *endTransfer(DownloadTransfer *transfer);
    void transferAccepted(const QString &taskId, std::optional<qint64> total, bool fresh, const QByteArray &etag,
                          const QByteArray &lastModified);
    // The server now has another file than the partial one: it is deleted
    // and the task starts again from zero.
    void transferRestart(DownloadTransfer *transfer, const QString &why);
    void transferProgress(const QString &taskId, int progress);
    void transferComplete(DownloadTransfer *transfer, const QString &finalName);
    void transferFailed(DownloadTransfer *transfer, const QString &error, TransferFailure failure,
                        std::optional<int> refused, std::optional<qint64> retryAfterMs);

    QList<Task> m_tasks;
    QHash<QString, QPointer<DownloadTransfer>> m_transfers;
    bool m_loaded = false;
    // Held for the life of the engine: one engine per user owns the list and
    // the partial files. Without it nothing is read, written or fetched.
    std::unique_ptr<QLockFile> m_lock;
    bool m_locked = false;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::DesktopDownloadEvent)
