#include "cdn_file_service.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroFuture>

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

CdnFileService::~CdnFileService() = default;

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

    co_await acquire();
    struct SlotGuard {
        CdnFileService *service;
        ~SlotGuard() { service->release(); }
    } guard{this};

    QNetworkRequest request(url);
    // Replaces any Accept a caller may have set.
    request.setRawHeader("Accept", kAccept);
    request.setTransferTimeout(kTransferTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    co_await reply.get();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        throw ImageFetchError(QStringLiteral("image fetch failed (%1): %2")
                                  .arg(status)
                                  .arg(reply->errorString())
                                  .toStdString());
    }
    if (status < 200 || status >= 300)
        throw ImageFetchError(QStringLiteral("image fetch answered %1").arg(status).toStdString());
    co_return reply->readAll();
}

} // namespace qv
