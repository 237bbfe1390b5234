/*
 * Claims, renews and closes playback sessions over POST, and keeps at most one pending claim made
 * ahead of the player. prewarm starts such a claim and stores its entry in the pending slot. claim
 * either moves that entry to the handed-out slot and awaits its shared result, or releases it and
 * asks the service afresh. dropPrewarm empties both slots and closes sessions nobody will play.
 * The slots are function statics without a lock, so these calls belong on one thread, and they are
 * emptied before a wait because other calls can run during it.
 */
#include "stream_api.h"

#include "api_client.h"
#include "api_exception.h"
#include "clock.h"
#include "log.h"
#include "shared_result.h"
#include "site.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <memory>
#include <utility>

namespace qv {

namespace {

// The running claim and the slots share ownership of an entry, so emptying a slot does not end a
// claim in flight.
struct Prewarmed {
    QString key;
    SharedResult<StreamSession> claim;
    // Lets dropPrewarm tell a handed-out claim still in flight from one whose outcome has already
    // been delivered.
    bool settled = false;
};

using StreamApiSlot = std::shared_ptr<Prewarmed>;

StreamApiSlot &pendingSlot()
{
    static StreamApiSlot slot;
    return slot;
}

// The entry last taken over by claim, kept so that dropPrewarm can still release it if the player
// leaves before the answer comes.
StreamApiSlot &handedOutSlot()
{
    static StreamApiSlot slot;
    return slot;
}

// Bodies are built outside the coroutines: a braced list of literals held
// across a suspension trips GCC 12.
QJsonObject claimBody(qint64 channelId, std::optional<qint64> contentId, qint64 messageId, qint64 sizeBytes,
                      const QString &title)
{
    QJsonObject body{{QStringLiteral("channelId"), channelId}, {QStringLiteral("messageId"), messageId}};
    // Without a content id the key is left out of the body rather than sent as null.
    if (contentId)
        body.insert(QStringLiteral("contentId"), *contentId);
    body.insert(QStringLiteral("title"), title);
    body.insert(QStringLiteral("sizeBytes"), sizeBytes);
    return body;
}

QJsonObject renewBody(const QString &token) { return {{QStringLiteral("sessionToken"), token}}; }

QJsonObject closeBody(const QString &token, StreamCloseReason reason)
{
    return {{QStringLiteral("sessionToken"), token}, {QStringLiteral("reason"), streamCloseReasonText(reason)}};
}

// Request and parse failures pass through to the awaiting caller, and a refused link becomes an
// ApiException of the malformed kind. The title is taken by value because the coroutine outlives
// the call that started it.
QCoro::Task<StreamSession> freshClaim(qint64 channelId, std::optional<qint64> contentId, qint64 messageId,
                                      qint64 sizeBytes, QString title)
{
    const QJsonObject body = claimBody(channelId, contentId, messageId, sizeBytes, title);
    const QJsonValue answer = co_await api().postJson(QStringLiteral("/api/premium/stream/claim"), body, false);
    // The clock is read after the answer has arrived, so a fallback expiry counts from then and
    // not from the request.
    StreamSession session = StreamSession::fromClaimJson(answer, Clock::instance().now());
    if (!StreamApi::acceptableLink(session.url)) {
        log(u"api", QStringLiteral("refused a stream link that is not an http(s) address"));
        throw ApiException(QStringLiteral("The stream link cannot be played"), std::nullopt, std::nullopt,
                           ApiFailure::malformed);
    }
    co_return session;
}

QCoro::Task<> runPrewarm(StreamApiSlot entry, qint64 channelId, std::optional<qint64> contentId, qint64 messageId,
                         qint64 sizeBytes, QString title)
{
    std::optional<StreamSession> session;
    std::exception_ptr error;
    try {
        session = co_await freshClaim(channelId, contentId, messageId, sizeBytes, title);
    } catch (...) {
        error = std::current_exception(); // kept for whoever takes it over, never reported here
    }
    // resolve and reject resume the waiters before they return, so the flag has to be set first
    // for the code they run to see the claim as settled.
    entry->settled = true;
    if (session)
        entry->claim.resolve(*session);
    else
        entry->claim.reject(error);
}

// Waits for the entry's claim and closes what it got as abandoned.
QCoro::Task<> release(StreamApiSlot entry)
{
    QString token;
    try {
        token = (co_await entry->claim).sessionToken;
    } catch (...) {
        // A failed claim gave no token, so there is nothing to close.
        co_return;
    }
    co_await StreamApi::close(token, StreamCloseReason::abandoned);
}

} // namespace

QString streamCloseReasonText(StreamCloseReason reason)
{
    // There is no default case, which lets the compiler warn about a reason added without a text;
    // the return below covers values outside the enum.
    switch (reason) {
    case StreamCloseReason::closed: return QStringLiteral("closed");
    case StreamCloseReason::retry: return QStringLiteral("retry");
    case StreamCloseReason::qualitySwitch: return QStringLiteral("quality-switch");
    case StreamCloseReason::abandoned: return QStringLiteral("abandoned");
    case StreamCloseReason::linkLapsed: return QStringLiteral("link-lapsed");
    case StreamCloseReason::deadLink: return QStringLiteral("dead-link");
    case StreamCloseReason::deadEnd: return QStringLiteral("dead-end");
    case StreamCloseReason::stallRetry: return QStringLiteral("stall-retry");
    case StreamCloseReason::noPictureRetry: return QStringLiteral("no-picture-retry");
    case StreamCloseReason::episodeSwitch: return QStringLiteral("episode-switch");
    }
    return QStringLiteral("closed");
}

bool StreamApi::acceptableLink(const QString &url)
{
    const QUrl link(url);
    // A relative link such as "/file/1" has no host and is refused here, before the scheme is
    // looked at.
    if (!link.isValid() || link.host().isEmpty())
        return false;
    const QString scheme = link.scheme().toLower();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && QUrl(site::origin()).scheme().toLower() == u"http";
}

QCoro::Task<StreamSession> StreamApi::claim(qint64 channelId, std::optional<qint64> contentId, qint64 messageId,
                                            qint64 sizeBytes, QString title)
{
    // The slot is emptied before any wait, so one entry never has two owners.
    if (StreamApiSlot entry = std::exchange(pendingSlot(), nullptr)) {
        if (entry->key == streamFileKey(channelId, messageId)) {
            // Recorded before the wait, since dropPrewarm may run while this claim is still in
            // flight.
            handedOutSlot() = entry;
            co_return co_await entry->claim;
        }
        // The pending claim was for another file. Its release runs on by itself, so the fresh
        // claim below does not wait for the old one to arrive and be closed.
        auto background = release(entry);
        Q_UNUSED(background);
    }
    co_return co_await freshClaim(channelId, contentId, messageId, sizeBytes, title);
}

QCoro::Task<std::optional<StreamSession>> StreamApi::renew(QString sessionToken)
{
    try {
        const QJsonObject body = renewBody(sessionToken);
        const QJsonValue answer = co_await api().postJson(QStringLiteral("/api/premium/stream/renew"), body);
        StreamSession session = StreamSession::fromRenewJson(answer, sessionToken, Clock::instance().now());
        // A renewed link passes the same test as a claimed one. Refusal comes back as none, just
        // like a failed request, so callers cannot tell the two apart.
        if (!acceptableLink(session.url)) {
            log(u"api", QStringLiteral("refused a renewed stream link that is not an http(s) address"));
            co_return std::nullopt;
        }
        co_return session;
    } catch (const std::exception &e) {
        log(u"api", QStringLiteral("stream renew failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<> StreamApi::close(QString sessionToken, StreamCloseReason reason)
{
    try {
        const QJsonObject body = closeBody(sessionToken, reason);
        co_await api().postJson(QStringLiteral("/api/premium/stream/close"), body);
    } catch (...) {
        // A session that cannot be closed lapses on its own.
    }
}

void StreamApi::prewarm(qint64 channelId, std::optional<qint64> contentId, qint64 messageId, qint64 sizeBytes,
                        QString title)
{
    // Must come before the new entry is stored: the task runs at once up to its first wait and has
    // emptied both slots by then, so it cannot drop the new entry.
    auto dropping = dropPrewarm();
    Q_UNUSED(dropping);
    auto entry = std::make_shared<Prewarmed>();
    entry->key = streamFileKey(channelId, messageId);
    pendingSlot() = entry;
    auto claiming = runPrewarm(entry, channelId, contentId, messageId, sizeBytes, title);
    Q_UNUSED(claiming);
}

QCoro::Task<> StreamApi::dropPrewarm()
{
    // Both slots are emptied before the first wait, so a pre-warm started meanwhile is left alone.
    StreamApiSlot pending = std::exchange(pendingSlot(), nullptr);
    StreamApiSlot handedOut = std::exchange(handedOutSlot(), nullptr);
    // Once settled, the session belongs to whoever claimed it, and closing it here would cut off a
    // running player.
    if (handedOut && handedOut->settled)
        handedOut.reset();
    if (pending)
        co_await release(pending);
    if (handedOut)
        co_await release(handedOut);
}

bool StreamApi::hasPendingPrewarm() { return pendingSlot() != nullptr; }

// Only forgets the entries: a claim in flight runs to its end and its session is not closed.
void StreamApi::resetPrewarm()
{
    pendingSlot().reset();
    handedOutSlot().reset();
}

} // namespace qv
