/*
 * Fetches one JSON answer per getJson() call through a network manager made on first use. Two
 * timers and a size limit watch the transfer; the first to trip records its reason and aborts the
 * reply, which ends the wait. Then the outcome is judged in order: recorded reason, missing
 * status, status, size, UTF-8, JSON. Each failure leaves as an OutsideFetchError.
 */
#include "outside_json_client.h"

#include "api_client.h"
#include "clock.h"

#include <QtCore/QStringDecoder>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroSignal>

#include <memory>

namespace qv {

namespace {

// A jar that keeps nothing and sends nothing.
class OutsideNoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Deletes through the event loop, because the coroutine can resume from the reply's own finished
// signal and must not destroy the sender while it is still emitting.
struct OutsideReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

OutsideJsonClient::OutsideJsonClient(QByteArray userAgent, QObject *parent)
    : QObject(parent), m_userAgent(std::move(userAgent))
{
}

QNetworkAccessManager *OutsideJsonClient::manager()
{
    // Qt's ownership frees everything: the client is the manager's parent, and the manager owns
    // the jar.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        m_manager->setCookieJar(new OutsideNoCookies(m_manager));
        m_manager->setCache(nullptr);
    }
    return m_manager;
}

QCoro::Task<QJsonValue> OutsideJsonClient::getJson(QUrl url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kIdleSeconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(m_userAgent));
    request.setRawHeader("accept", "application/json");
    std::unique_ptr<QNetworkReply, OutsideReplyDeleter> reply(manager()->get(request));

    // The phase timer (connect until the request is sent, then the head) and
    // the whole-transfer timer.
    ClockTimer phaseTimer;
    phaseTimer.setSingleShot(true);
    ClockTimer transferTimer;
    transferTimer.setSingleShot(true);
    QString failure;
    bool headSeen = false;
    // Keeps the first reason only. It is stored before abort(), since abort() makes the reply emit
    // finished and the code after the wait reads the reason.
    auto fail = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    QString phase = QStringLiteral("connection");
    QObject::connect(&phaseTimer, &ClockTimer::timeout, reply.get(),
                     [&] { fail(QStringLiteral("Timed out waiting for the %1").arg(phase)); });
    QObject::connect(&transferTimer, &ClockTimer::timeout, reply.get(),
                     [&] { fail(QStringLiteral("Timed out: the transfer took over %1 ms").arg(kTransferTimeoutMs)); });
    // The phase timer is the context of this and the next two connections, so they end when it is
    // destroyed with the coroutine's locals. The reply outlives those locals until its deferred
    // deletion, and must not call lambdas whose captures are gone.
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &phaseTimer, [&] {
        // Qt can emit requestSent again, for instance after a redirect. Only the first one moves
        // on to the response phase, so repeats do not extend the head's time limit.
        if (headSeen || phase != QLatin1String("connection"))
            return;
        phase = QStringLiteral("response");
        phaseTimer.start(kHeadTimeoutMs);
    });
    auto refuseAbove = [&](qint64 bytes) {
        if (bytes > kMaxBodyBytes)
            fail(QStringLiteral("Answer too large: more than %1 bytes").arg(kMaxBodyBytes));
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &phaseTimer, [&] {
        // Metadata without an HTTP status is not yet the response head, so the phase timer keeps
        // running.
        if (headSeen || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        headSeen = true;
        phaseTimer.stop();
        // Refuses a declared oversize before the body is read. A missing length reads as 0 and
        // passes here; the progress check then counts the real bytes.
        refuseAbove(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    // The total is -1 while unknown, so the larger of the two is then the number of bytes
    // received.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &phaseTimer,
                     [&](qint64 received, qint64 total) { refuseAbove(qMax(received, total)); });
    phaseTimer.start(kConnectTimeoutMs);
    transferTimer.start(kTransferTimeoutMs);

    // Awaiting a reply that has already finished would wait for a signal that does not come again.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    phaseTimer.stop();
    transferTimer.stop();
    // Comes first because an aborted reply also carries an error of its own, which would hide the
    // time-out or size reason.
    if (!failure.isEmpty())
        throw OutsideFetchError(failure);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP head arrived, so only the transport's error text can explain
    // it. A 404 does have a status and is reported below as "HTTP 404".
    if (!status.isValid())
        throw OutsideFetchError(reply->errorString());
    const QByteArray body = reply->readAll();
    if (status.toInt() != 200)
        throw OutsideFetchError(QStringLiteral("HTTP %1").arg(status.toInt()));
    // Exactly 8388608 bytes are accepted, one more is refused.
    if (body.size() > kMaxBodyBytes)
        throw OutsideFetchError(QStringLiteral("Answer too large: more than %1 bytes").arg(kMaxBodyBytes));
    // This decoding serves only as a check; the parser below is given the raw bytes.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(body);
    if (strict.hasError())
        throw OutsideFetchError(QStringLiteral("Malformed UTF-8"));
    QJsonValue value;
    try {
        auto decoding = ApiClient::decode(body);
        value = co_await decoding;
    } catch (const std::exception &error) {
        // Rewrapped so that callers see a parse failure as the same type as the other failures.
        throw OutsideFetchError(QString::fromUtf8(error.what()));
    }
    if (value.isUndefined())
        throw OutsideFetchError(QStringLiteral("Empty answer"));
    co_return value;
}

} // namespace qv
