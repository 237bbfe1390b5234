#include "download_transfer.h"

#include "app_storage.h"
#include "clock.h"
#include "desktop_download_engine.h"
#include "disk_worker.h"
#include "download_files.h"
#include "site.h"

#include <algorithm>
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
        fail(QStringLiteral("download folder unavailable"), TransferFailure::disk);
        return;
    }
    if (!transferSchemeAllowed(QUrl(m_url))) {
        fail(QStringLiteral("download link refused: only http and https links are fetched"), TransferFailure::answer);
        return;
    }
    if (const DesktopDownloadEngine::Task *task = m_engine->find(m_taskId)) {
        m_recordedTotal = task->total;
        m_etag = task->etag;
        m_lastModified = task->lastModified;
        m_listed = task->listed;
    }
    // Bytes are continued only onto the file they came from: with its total
    // and a validator known. Anything else starts again from zero.
    m_offset = 0;
    if (!m_resume || !m_recordedTotal || ifRangeValue().isEmpty()) {
        send();
        return;
    }
    // Measured behind every write an earlier attempt queued for this file.
    const QString part = DesktopDownloadEngine::partFile(m_folder, m_name);
    DiskWorker::instance().post<qint64>(
        this, [part] { return DownloadFiles::sizeOf(part); },
        [this](qint64 size) {
            if (m_ended)
                return;
            if (size > 0 && size <= *m_recordedTotal)
                m_offset = size;
            send();
        });
}

void DownloadTransfer::send()
{
    m_client = new QNetworkAccessManager(this);
    m_client->setTransferTimeout(0);
    m_client->setAutoDeleteReplies(false);
    QNetworkRequest request{QUrl(m_url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(site::kUserAgent));
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_offset > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + '-');
        request.setRawHeader("If-Range", ifRangeValue());
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    m_headTimer = new ClockTimer(this);
    m_headTimer->setSingleShot(true);
    connect(m_headTimer, &ClockTimer::timeout, this,
            [this] { fail(QStringLiteral("download timed out waiting for the server"), TransferFailure::network); });
    m_idleTimer = new ClockTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &ClockTimer::timeout, this,
            [this] { fail(QStringLiteral("download stalled: no data for 30 seconds"), TransferFailure::network); });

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
        fail(QStringLiteral("download redirect refused: only http and https links are fetched"), TransferFailure::answer);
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
        fail(QStringLiteral("download sent in the encoding ") + QString::fromLatin1(encoding.left(32)),
             TransferFailure::answer);
        return;
    }
    const QByteArray etag = m_reply->rawHeader("ETag").trimmed();
    const QByteArray lastModified = m_reply->rawHeader("Last-Modified").trimmed();
    // The answer names the file the partial bytes came from (what it does not
    // name, its If-Range already vouched for).
    const bool sameValidators = (etag.isEmpty() || m_etag.isEmpty() || etag == m_etag)
                             && (lastModified.isEmpty() || m_lastModified.isEmpty() || lastModified == m_lastModified);
    bool lengthOk = false;
    const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthOk);
    const std::optional<TransferContentRange> range = parseTransferContentRange(m_reply->rawHeader("Content-Range"));

    bool append = false;
    if (m_offset > 0 && status == 416) {
        // The partial file holds the whole file only when the server's file
        // is the one recorded, of the recorded size.
        if (range && !range->first && range->total == m_offset && m_recordedTotal == m_offset && sameValidators) {
            m_total = m_offset;
            closeNetwork();
            // Bytes an earlier process wrote may still be in the cache: on
            // the disk before the file takes its name.
            openPart(true);
            flushThenComplete();
        } else {
            restart(QStringLiteral("416 for another file than the partial one"));
        }
        return;
    }
    if (m_offset > 0 && status == 206) {
        if (!range || range->first != m_offset || range->total != m_recordedTotal || !sameValidators) {
            restart(QStringLiteral("206 for another file or offset than the partial one"));
            return;
        }
        append = true;
    } else if (status == 200) {
        // The whole file, from zero (also when a range was asked for).
        m_offset = 0;
    } else {
        fail(QStringLiteral("download responded %1").arg(status), TransferFailure::answer, status, retryAfter);
        return;
    }
    if (lengthOk && length > 0)
        m_expected = length;
    if (append)
        m_total = m_recordedTotal;
    else if (m_expected)
        m_total = *m_expected;
    if (!append && m_total && m_listed && *m_total != *m_listed) {
        fail(QStringLiteral("download is %1 bytes where the listing gave %2").arg(*m_total).arg(*m_listed),
             TransferFailure::size);
        return;
    }
    m_answerEtag = etag;
    m_answerLastModified = lastModified;
    m_fresh = !append;
    // The body waits in the reply until the file is open.
    openPart(append);
    DiskWorker::instance().post<QString>(
        this, [file = m_part] { return file->error; }, [this](const QString &error) { onOpened(error); });
}

// Opens (or creates) the partial file on the disk worker: kept and
// continued when `append`, else emptied.
void DownloadTransfer::openPart(bool append)
{
    m_part = std::make_shared<PartFile>();
    DiskWorker::instance().post([file = m_part, path = DesktopDownloadEngine::partFile(m_folder, m_name), append] {
        file->fd = DownloadFiles::openPart(path, append, &file->error);
    });
}

void DownloadTransfer::onOpened(const QString &error)
{
    if (m_ended)
        return;
    if (!error.isEmpty()) {
        fail(error, TransferFailure::disk);
        return;
    }
    m_open = true;
    m_progress = -1;
    m_engine->transferAccepted(m_taskId, m_total, m_fresh, m_answerEtag, m_answerLastModified);
    if (m_ended)
        return;
    m_idleTimer->start(DesktopDownloadEngine::kIdleTimeoutMs);
    // Bytes that arrived meanwhile, and an end that came with them.
    pump();
}

void DownloadTransfer::onReadyRead()
{
    if (m_ended)
        return;
    if (!m_headSeen)
        onHead();
    pump();
}

void DownloadTransfer::onFinished()
{
    if (m_ended)
        return;
    if (!m_headSeen && m_reply && m_reply->error() == QNetworkReply::NoError)
        onHead();
    if (m_ended)
        return;
    if (!m_headSeen) {
        const QNetworkReply::NetworkError error = m_reply ? m_reply->error() : QNetworkReply::NoError;
        // A redirect to a link of another kind (a local file) is refused
        // before it reaches onRedirected: a refusal of the answer, final.
        if (error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::InsecureRedirectError) {
            fail(QStringLiteral("download redirect refused: only http and https links are fetched"),
                 TransferFailure::answer);
            return;
        }
        fail(error != QNetworkReply::NoError ? m_reply->errorString() : QStringLiteral("download ended without a response"),
             TransferFailure::network);
        return;
    }
    m_replyDone = true;
    if (m_reply && m_reply->error() != QNetworkReply::NoError)
        m_replyError = m_reply->errorString();
    pump();
}

// Hands what the reply holds to the disk worker, as far as the queue there
// has room; ends the attempt once the reply is done and read.
void DownloadTransfer::pump()
{
    if (m_ended || !m_open || !m_reply)
        return;
    bool any = false;
    while (m_queued < kMaxQueuedBytes && m_reply->bytesAvailable() > 0) {
        QByteArray chunk(qsizetype(std::min(kChunkBytes, m_reply->bytesAvailable())), Qt::Uninitialized);
        const qint64 n = m_reply->read(chunk.data(), chunk.size());
        if (n <= 0)
            break;
        chunk.resize(qsizetype(n));
        DiskWorker::instance().post<QString>(
            this,
            [file = m_part, chunk] {
                if (file->fd < 0)
                    return QString(); // ended meanwhile
                if (!file->error.isEmpty() || DownloadFiles::writeAll(file->fd, chunk.constData(), chunk.size(), &file->error))
                    return QString();
                return file->error;
            },
            [this, n](const QString &error) { onWritten(n, error); });
        any = true;
        m_queued += n;
        m_received += n;
        if (m_total && *m_total > 0) {
            const int progress = int(std::clamp<qint64>((m_offset + m_received) * 100 / *m_total, 0, 100));
            if (progress != m_progress) {
                m_progress = progress;
                m_engine->transferProgress(m_taskId, progress);
                if (m_ended)
                    return;
            }
        }
    }
    if (m_replyDone) {
        if (m_reply->bytesAvailable() > 0)
            return; // read on as the disk worker catches up
        m_idleTimer->stop();
        if (!m_replyError.isEmpty()) {
            fail(m_replyError, TransferFailure::network);
            return;
        }
        // A connection cut mid-body can end without an error: count the bytes.
        if (m_expected && m_received != *m_expected) {
            fail(QStringLiteral("download truncated at %1 of %2 bytes").arg(m_received).arg(*m_expected),
                 TransferFailure::network);
            return;
        }
        closeNetwork();
        flushThenComplete();
        return;
    }
    // Waiting on our own disk is no stall of the server's.
    if (m_queued >= kMaxQueuedBytes) {
        m_backedUp = true;
        m_idleTimer->stop();
    } else if (any || m_backedUp) {
        m_backedUp = false;
        m_idleTimer->start(DesktopDownloadEngine::kIdleTimeoutMs);
    }
}

void DownloadTransfer::onWritten(qint64 bytes, const QString &error)
{
    m_queued -= bytes;
    if (m_ended)
        return;
    if (!error.isEmpty()) {
        fail(error, TransferFailure::disk);
        return;
    }
    pump();
}

void DownloadTransfer::flushThenComplete()
{
    // Flushing a large file to the disk can take a second, and a busy disk
    // holds up a rename too: after the last write, the disk worker flushes
    // the file, measures it and gives it its name once it is on the disk.
    DiskWorker::instance().post<Landing>(
        this,
        [file = m_part, folder = m_folder, name = m_name, total = m_total, listed = m_listed] {
            return land(*file, folder, name, total, listed);
        },
        [this](Landing landing) {
            if (m_ended)
                return; // stopped meanwhile; the stop learnt any name taken
            if (!landing.error.isEmpty()) {
                fail(landing.error, landing.failure);
                return;
            }
            m_part.reset();
            m_ended = true;
            m_engine->transferComplete(this, landing.finalName);
        });
}

// On the disk worker.
DownloadTransfer::Landing DownloadTransfer::land(PartFile &file, const QString &folder, const QString &name,
                                                 std::optional<qint64> total, std::optional<qint64> listed)
{
    Landing out;
    out.failure = TransferFailure::disk;
    if (!file.error.isEmpty()) {
        out.error = file.error;
        return out;
    }
    const int fd = file.fd;
    file.fd = -1;
    QString error;
    if (fd < 0 || !DownloadFiles::syncAndClose(fd, &error)) {
        out.error = error.isEmpty() ? QStringLiteral("download could not be written to the disk") : error;
        return out;
    }
    const QString part = DesktopDownloadEngine::partFile(folder, name);
    const qint64 size = DownloadFiles::sizeOf(part);
    if (total && size != *total) {
        out.error = QStringLiteral("download truncated at %1 of %2 bytes").arg(size).arg(*total);
        out.failure = TransferFailure::network;
        return out;
    }
    // Without a length from the server, the listing's size is the only
    // measure of a cut: a file of another size is never shown as finished.
    if (listed && size != *listed) {
        out.error = QStringLiteral("download is %1 bytes where the listing gave %2").arg(size).arg(*listed);
        out.failure = TransferFailure::size;
        return out;
    }
    {
        std::lock_guard lock(file.gate);
        if (file.ended) {
            out.error = QStringLiteral("download stopped");
            return out;
        }
        const std::optional<QString> finalName = DownloadFiles::moveToFreeName(part, folder, name, &error);
        if (!finalName) {
            out.error = error;
            return out;
        }
        file.landed = finalName;
        out.finalName = *finalName;
    }
    // A process that ends before the folder is flushed finds the file whole
    // under one of its two names.
    DownloadFiles::syncFolder(folder);
    out.failure = TransferFailure::none;
    return out;
}

void DownloadTransfer::fail(const QString &error, TransferFailure failure, std::optional<int> refused,
                            std::optional<qint64> retryAfterMs)
{
    if (m_ended)
        return;
    const bool queuedWrites = bool(m_part);
    end();
    if (m_stopped)
        return;
    if (!queuedWrites) {
        m_engine->transferFailed(this, error, failure, refused, retryAfterMs);
        return;
    }
    // Told once the bytes queued before are in the partial file, so that
    // what is kept is measured whole.
    DiskWorker::instance().post<bool>(
        this, [] { return true; },
        [this, error, failure, refused, retryAfterMs](bool) {
            if (!m_stopped)
                m_engine->transferFailed(this, error, failure, refused, retryAfterMs);
        });
}

void DownloadTransfer::restart(const QString &why)
{
    if (m_ended)
        return;
    end();
    if (!m_stopped)
        m_engine->transferRestart(this, why);
}

QByteArray DownloadTransfer::ifRangeValue() const
{
    if (!m_etag.isEmpty() && !m_etag.startsWith("W/"))
        return m_etag;
    return m_lastModified;
}

std::optional<QString> DownloadTransfer::stop()
{
    m_stopped = true;
    end();
    return m_landed;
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

// Closed on the disk worker behind the writes queued before: they all land.
void DownloadTransfer::closeFile()
{
    m_open = false;
    if (!m_part)
        return;
    {
        std::lock_guard lock(m_part->gate);
        m_part->ended = true;
        m_landed = m_part->landed;
    }
    DiskWorker::instance().post([file = std::move(m_part)] {
        if (file->fd >= 0)
            ::close(file->fd);
        file->fd = -1;
    });
    m_part.reset();
}

} // namespace qv
