#pragma once
// One attempt of one file: a GET of its link streamed into the partial file,
// resumed by range from the partial file's length when allowed. Reports to
// the engine that started it; the engine owns the task's state. The network
// is read on the UI thread; every step on the disk (measuring, opening,
// writing, flushing the partial file) runs on the disk worker in order, with
// at most kMaxQueuedBytes waiting there: a slow disk slows the reading, never
// the UI thread.
#include "desktop_download_engine.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qv {

class ClockTimer;
class DesktopDownloadEngine;

class DownloadTransfer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kChunkBytes = 256 * 1024;
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    static constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024;

    DownloadTransfer(DesktopDownloadEngine *engine, QString taskId, QString url, QString folder, QString name,
                     bool resume);
    ~DownloadTransfer() override;

    QString taskId() const { return m_taskId; }
    void begin();
    // Ends the attempt as a failure without fetching anything.
    void refuse(const QString &error) { fail(error, TransferFailure::answer); }
    // Ends the attempt without reporting anything; the partial file stays.
    // Answers the name the file took when it had already been given its
    // final name on the disk worker (the end of a whole file, not yet told).
    std::optional<QString> stop();
    bool stopped() const { return m_stopped; }

private:
    // The partial file as the disk worker holds it; touched only there,
    // but for `gate`'s members.
    struct PartFile {
        int fd = -1;
        QString error;
        // Between giving the file its final name (on the worker) and the
        // end of the attempt (on the UI thread): either the name is taken
        // before the end, and the end learns it, or never after it.
        std::mutex gate;
        bool ended = false;
        std::optional<QString> landed;
    };
    // What the disk worker answers at the end of a whole body.
    struct Landing {
        QString error;
        TransferFailure failure = TransferFailure::none;
        QString finalName;
    };
    static Landing land(PartFile &file, const QString &folder, const QString &name, std::optional<qint64> total,
                        std::optional<qint64> listed);

    void send();
    void onRedirected(const QUrl &url);
    void onHead();
    void onReadyRead();
    void onFinished();
    void openPart(bool append);
    void onOpened(const QString &error);
    void pump();
    void onWritten(qint64 bytes, const QString &error);
    void fail(const QString &error, TransferFailure failure, std::optional<int> refused = std::nullopt,
              std::optional<qint64> retryAfterMs = std::nullopt);
    void restart(const QString &why);
    // The value sent as If-Range: a strong ETag, else the Last-Modified date.
    QByteArray ifRangeValue() const;
    void flushThenComplete();
    void end();
    void closeNetwork();
    void closeFile();

    DesktopDownloadEngine *m_engine;
    QString m_taskId;
    QString m_url;
    QString m_folder;
    QString m_name;
    bool m_resume;
    bool m_stopped = false;
    bool m_ended = false;
    bool m_headSeen = false;
    QNetworkAccessManager *m_client = nullptr;
    QNetworkReply *m_reply = nullptr;
    ClockTimer *m_headTimer = nullptr;
    ClockTimer *m_idleTimer = nullptr;
    std::shared_ptr<PartFile> m_part;
    // The final name the file took before the attempt ended.
    std::optional<QString> m_landed;
    bool m_open = false;
    bool m_replyDone = false;
    QString m_replyError;
    bool m_backedUp = false;
    qint64 m_queued = 0;
    qint64 m_offset = 0;
    qint64 m_received = 0;
    std::optional<qint64> m_expected;
    std::optional<qint64> m_total;
    // What the task knew of the file when this attempt began.
    std::optional<qint64> m_recordedTotal;
    QByteArray m_etag;
    QByteArray m_lastModified;
    // The answer's validators; when it starts the file from zero (`m_fresh`)
    // they are recorded with its total.
    QByteArray m_answerEtag;
    QByteArray m_answerLastModified;
    bool m_fresh = false;
    std::optional<qint64> m_listed;
    int m_progress = -1;
};

} // namespace qv
