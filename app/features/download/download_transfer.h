#pragma once
// One attempt of one file: a GET of its link streamed into the partial file,
// resumed by range from the partial file's length when allowed. Reports to
// the engine that started it; the engine owns the task's state.
#include "desktop_download_engine.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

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

    DownloadTransfer(DesktopDownloadEngine *engine, QString taskId, QString url, QString folder, QString name,
                     bool resume);
    ~DownloadTransfer() override;

    QString taskId() const { return m_taskId; }
    void begin();
    // Ends the attempt as a failure without fetching anything.
    void refuse(const QString &error) { fail(error, TransferFailure::answer); }
    // Ends the attempt without reporting anything; the partial file stays.
    void stop();
    bool stopped() const { return m_stopped; }

private:
    void onRedirected(const QUrl &url);
    void onHead();
    void onReadyRead();
    void onFinished();
    bool drain();
    void fail(const QString &error, TransferFailure failure, std::optional<int> refused = std::nullopt,
              std::optional<qint64> retryAfterMs = std::nullopt);
    void restart(const QString &why);
    // The value sent as If-Range: a strong ETag, else the Last-Modified date.
    QByteArray ifRangeValue() const;
    void flushThenComplete();
    void completeWithPart();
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
    int m_fd = -1;
    qint64 m_offset = 0;
    qint64 m_received = 0;
    std::optional<qint64> m_expected;
    std::optional<qint64> m_total;
    // What the task knew of the file when this attempt began.
    std::optional<qint64> m_recordedTotal;
    QByteArray m_etag;
    QByteArray m_lastModified;
    std::optional<qint64> m_listed;
    int m_progress = -1;
    QByteArray m_buffer;
};

} // namespace qv
