#include "download_transfer.h"

#include "app_storage.h"
#include "clock.h"
#include "desktop_download_engine.h"
#include "download_files.h"
#include "site.h"

#include <algorithm>
#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <unistd.h>

namespace qv {

namespace {

bool transferSchemeAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

struct TransferContentRange {
    std::optional<qint64> first;
    std::optional<qint64> last;
    std::optional<qint64> total;
};

// "bytes a-b/t", "bytes a-b/*" or "bytes */t".
std::optional<TransferContentRange> parseTransferContentRange(const QByteArray &header)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*bytes\\s+(?:(\\d+)-(\\d+)|\\*)/(\\d+|\\*)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = pattern.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return std::nullopt;
    TransferContentRange range;
    if (m.capturedLength(1) > 0) {
        range.first = m.captured(1).toLongLong();
        range.last = m.captured(2).toLongLong();
    }
    if (m.captured(3) != u"*")
        range.total = m.captured(3).toLongLong();
    return range;
}

} // namespace

DownloadTransfer::DownloadTransfer(DesktopDownloadEngine *engine, QString taskId, QString url, QString folder,
                                   QString name, bool resume)
    : QObject(engine)
    , m_engine(engine)
    , m_taskId(std::move(taskId))
    , m_url(std::move(url))
    , m_folder(std::move(folder))
    , m_name(std::move(name))
    , m_resume(resume)
{
}

DownloadTransfer::~DownloadTransfer()
{
    closeNetwork();
    closeFile();
}

void DownloadTransfer::begin()
{
    if (!AppStorage::ensureSync(m_folder)) {
        fail(QStringLiteral("download folder unavailable"));
        return;
    }
    const QUrl url(m_url);
    if (!transferSchemeAllowed(url)) {
        fail(QStringLiteral("download link refused: only http and https links are fetched"));
        return;
    }
    const QString part = DesktopDownloadEngine::partFile(m_folder, m_name);
    m_offset = 0;
    if (m_resume) {
        const qint64 size = DownloadFiles::sizeOf(part);
        m_offset = size > 0 ? size : 0;
    }

    m_client = new QNetworkAccessManager(this);
    m_client->setTransferTimeout(0);
    m_client->setAutoDeleteReplies(false);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(site::kUserAgent));
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + '-');
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    m_headTimer = new ClockTimer(this);
    m_headTimer->setSingleShot(true);
    connect(m_headTimer, &ClockTimer::timeout, this,
            [this] { fail(QStringLiteral("download timed out waiting for the server")); });
    m_idleTimer = new ClockTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &ClockTimer::timeout, this,
            [this] { fail(QStringLiteral("download stalled: no data for 30 seconds")); });

    m_reply = m_client->get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::redirected, this, &DownloadTransfer::onRedirected);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &DownloadTransfer::onHead);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadTransfer::onFinished);
    m_headTimer->start(DesktopDownloadEngine::kHeadTimeoutMs);
}

void DownloadTransfer::onRedirected(const QUrl &url)
{
    if (m_ended)
        return;
    if (!transferSchemeAllowed(url)) {
        fail(QStringLiteral("download redirect refused: only http and https links are fetched"));
        return;
    }
    Q_EMIT m_reply->redirectAllowed();
}

void DownloadTransfer::onHead()
{
    if (m_ended || m_headSeen || !m_reply)
        return;
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    if (status >= 300 && status < 400 && m_reply->hasRawHeader("Location"))
        return; // a redirect: its target's head follows
    m_headSeen = true;
    m_headTimer->stop();

    const std::optional<qint64> retryAfter = DesktopDownloadEngine::parseRetryAfter(m_reply->rawHeader("Retry-After"));
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        fail(QStringLiteral("download sent in the encoding ") + QString::fromLatin1(encoding.left(32)));
        return;
    }
    bool lengthOk = false;
    const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthOk);
    const std::optional<TransferContentRange> range = parseTransferContentRange(m_reply->rawHeader("Content-Range"));

    bool append = false;
    if (m_offset > 0 && status == 416 && range && !range->first && range->total == m_offset) {
        // The partial file already holds the whole file.
        m_total = m_offset;
        closeNetwork();
        completeWithPart();
        return;
    }
    if (m_offset > 0 && status == 206) {
        if (!range || range->first != m_offset) {
            fail(QStringLiteral("download responded 206 from another offset than %1").arg(m_offset), 206, retryAfter);
            return;
        }
        append = true;
    } else if (status == 200) {
        m_offset = 0;
    } else {
        fail(QStringLiteral("download responded %1").arg(status), status, retryAfter);
        return;
    }
    if (lengthOk && length > 0)
        m_expected = length;
    if (append && range && range->total)
        m_total = *range->total;
    else if (m_expected)
        m_total = m_offset + *m_expected;

    QString error;
    m_fd = DownloadFiles::openPart(DesktopDownloadEngine::partFile(m_folder, m_name), append, &error);
    if (m_fd < 0) {
        fail(error);
        return;
    }
    m_progress = -1;
    m_engine->transferAccepted(m_taskId, m_total);
    if (m_ended)
        return;
    m_idleTimer->start(DesktopDownloadEngine::kIdleTimeoutMs);
    // Bytes that arrived with the head.
    if (m_reply && m_reply->bytesAvailable() > 0)
        onReadyRead();
}

void DownloadTransfer::onReadyRead()
{
    if (m_ended)
        return;
    if (!m_headSeen)
        onHead();
    if (m_ended || !m_headSeen || m_fd < 0)
        return;
    if (drain())
        m_idleTimer->start(DesktopDownloadEngine::kIdleTimeoutMs);
}

// Moves what the reply holds into the partial file; false when nothing came
// or the attempt ended.
bool DownloadTransfer::drain()
{
    bool any = false;
    while (!m_ended && !m_stopped && m_reply && m_reply->bytesAvailable() > 0) {
        m_buffer.resize(kChunkBytes);
        const qint64 n = m_reply->read(m_buffer.data(), kChunkBytes);
        if (n <= 0)
            break;
        QString error;
        if (!DownloadFiles::writeAll(m_fd, m_buffer.constData(), n, &error)) {
            fail(error);
            return false;
        }
        any = true;
        m_received += n;
        if (m_total && *m_total > 0) {
            const int progress = int(std::clamp<qint64>((m_offset + m_received) * 100 / *m_total, 0, 100));
            if (progress != m_progress) {
                m_progress = progress;
                m_engine->transferProgress(m_taskId, progress);
            }
        }
    }
    return any;
}

void DownloadTransfer::onFinished()
{
    if (m_ended)
        return;
    if (!m_headSeen && m_reply && m_reply->error() == QNetworkReply::NoError)
        onHead();
    if (m_ended)
        return;
    if (m_reply && m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    if (!m_headSeen) {
        fail(QStringLiteral("download ended without a response"));
        return;
    }
    drain();
    if (m_ended)
        return;
    m_idleTimer->stop();
    // A connection cut mid-body can end without an error: count the bytes.
    if (m_expected && m_received != *m_expected) {
        fail(QStringLiteral("download truncated at %1 of %2 bytes").arg(m_received).arg(*m_expected));
        return;
    }
    closeNetwork();
    const int fd = m_fd;
    m_fd = -1;
    // Flushing a large file to the disk can take a second: a worker does it,
    // and the file takes its name once it is on the disk.
    auto *flushed = new QFutureWatcher<QString>(this);
    connect(flushed, &QFutureWatcher<QString>::finished, this, [this, flushed] {
        flushed->deleteLater();
        const QString error = flushed->result();
        if (m_ended)
            return; // stopped meanwhile
        if (!error.isEmpty()) {
            fail(error);
            return;
        }
        completeWithPart();
    });
    flushed->setFuture(QtConcurrent::run([fd] {
        QString error;
        if (DownloadFiles::syncAndClose(fd, &error))
            return QString();
        return error.isEmpty() ? QStringLiteral("download could not be written to the disk") : error;
    }));
}

void DownloadTransfer::completeWithPart()
{
    const QString part = DesktopDownloadEngine::partFile(m_folder, m_name);
    if (m_total) {
        const qint64 size = DownloadFiles::sizeOf(part);
        if (size != *m_total) {
            fail(QStringLiteral("download truncated at %1 of %2 bytes").arg(size).arg(*m_total));
            return;
        }
    }
    QString error;
    const std::optional<QString> finalName = DownloadFiles::moveToFreeName(part, m_folder, m_name, &error);
    if (!finalName) {
        fail(error);
        return;
    }
    DownloadFiles::syncFolder(m_folder);
    m_ended = true;
    m_engine->transferComplete(this, *finalName);
}

void DownloadTransfer::fail(const QString &error, std::optional<int> refused, std::optional<qint64> retryAfterMs)
{
    if (m_ended)
        return;
    end();
    if (!m_stopped)
        m_engine->transferFailed(this, error, refused, retryAfterMs);
}

void DownloadTransfer::stop()
{
    m_stopped = true;
    end();
}

void DownloadTransfer::end()
{
    m_ended = true;
    if (m_headTimer)
        m_headTimer->stop();
    if (m_idleTimer)
        m_idleTimer->stop();
    closeNetwork();
    closeFile();
}

void DownloadTransfer::closeNetwork()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_client) {
        m_client->deleteLater();
        m_client = nullptr;
    }
}

void DownloadTransfer::closeFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace qv
