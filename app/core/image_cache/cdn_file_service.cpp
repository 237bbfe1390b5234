#include "cdn_file_service.h"

#include "capped_reply_body.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroFuture>

#include <QtCore/QPointer>

#include <memory>

namespace qv {

namespace {

// A fetch that sends nothing for this long is abandoned, so that a stuck
// answer never holds one of the few fetch slots for good.
constexpr int kTransferTimeoutMs = 30'000;

} // namespace

CdnFileService::CdnFileService(int maxConcurrent, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_maxConcurrent(qMax(1, maxConcurrent))
{
}

CdnFileService::~CdnFileService()
{
    // Waiters resume, find the service gone and give up.
    for (const auto &turn : m_waiting)
        turn->finish();
}

QCoro::Task<> CdnFileService::acquire()
{
    if (m_active < m_maxConcurrent && m_waiting.empty()) {
        ++m_active;
        co_return;
    }
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    m_waiting.push_back(turn);
    co_await turn->future(); // release() hands its slot over
}

void CdnFileService::release()
{
    if (m_waiting.empty()) {
        --m_active;
        return;
    }
    const auto next = m_waiting.front();
    m_waiting.pop_front();
    next->finish(); // its waiter resumes from the event loop
}

QCoro::Task<QByteArray> CdnFileService::get(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        throw ImageFetchError("not an http(s) image address: " + url.toString().toStdString());

    QPointer<CdnFileService> self(this);
    co_await acquire();
    if (!self)
        throw ImageFetchError("image fetches closed");
    struct SlotGuard {
        QPointer<CdnFileService> service;
        ~SlotGuard()
        {
            if (service)
                service->release();
        }
    } guard{this};

    QNetworkRequest request(url);
    // Replaces any Accept a caller may have set.
    request.setRawHeader("Accept", kAccept);
    request.setTransferTimeout(kTransferTimeoutMs);
    // The manager owns its replies; a reply it took down with it is no answer.
    QPointer<QNetworkReply> reply = m_network->get(request);
    struct ReplyGuard {
        QPointer<QNetworkReply> &reply;
        ~ReplyGuard()
        {
            if (reply)
                reply->deleteLater();
        }
    } replyGuard{reply};
    // An image larger than any poster is refused as soon as its size shows.
    CappedReplyBody image(reply.data(), kMaxImageBytes);
    co_await reply.data();
    if (!reply)
        throw ImageFetchError("image fetch abandoned");
    if (image.tooLarge())
        throw ImageFetchError(QStringLiteral("image too large: more than %1 bytes").arg(kMaxImageBytes).toStdString());

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        throw ImageFetchError(QStringLiteral("image fetch failed (%1): %2")
                                  .arg(status)
                                  .arg(reply->errorString())
                                  .toStdString());
    }
    if (status < 200 || status >= 300)
        throw ImageFetchError(QStringLiteral("image fetch answered %1").arg(status).toStdString());
    QByteArray body = image.take();
    // A connection closed early can end a reply without an error: a body
    // shorter than it was announced is a cut image.
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    const QByteArray encoding = reply->rawHeader("content-encoding").trimmed().toLower();
    if (announced && (encoding.isEmpty() || encoding == "identity") && body.size() < length) {
        throw ImageFetchError(
            QStringLiteral("image cut short: %1 of %2 bytes").arg(body.size()).arg(length).toStdString());
    }
    co_return body;
}

} // namespace qv
